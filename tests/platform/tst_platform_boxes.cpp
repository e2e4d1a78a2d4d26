// The modal parts of the platform layer, shown for real and answered from a
// timer: message boxes, the standard error box of the dispatch point, the file
// dialogs; and the desktop's "open" of a document.

#include "platform/Application.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/core/Error.h"
#include "support/Modal.h"
#include "support/QtTestMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace platform;
using testing_support::whenModal;

namespace {

// The buttons the user sees.
QStringList buttonTexts(QMessageBox* box)
{
    // Hidden buttons are left out, the ampersands that mark keyboard shortcuts are removed, and
    // the texts are sorted, because the order of buttons in a box depends on the desktop's style.
    // Expected lists must therefore be written in sorted order too, "Да" before "Нет".
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        if (!button->isHidden())
            texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    return texts;
}

} // namespace

// Tests that show a real box follow one pattern: whenModal is armed first, since the call that
// shows the box blocks until the box is closed; the handler then reads the box into locals and
// closes it, and the test compares the locals after the call returns. The recording switch and the
// queued answers are static, shared by all the tests, so init and cleanup set them around each
// one.
class PlatformBoxes : public QObject
{
    Q_OBJECT

private slots:
    // Real boxes are the default here; a test that wants them recorded instead switches recording
    // on itself.
    void init() { MessageBox::setRecording(false); }
    // Qt Test runs this after each test function and each data row, after a failed one too, so
    // recorded boxes and unused dialog answers do not leak into the next.
    void cleanup()
    {
        MessageBox::setRecording(true);
        MessageBox::clearShown();
        FileDialog::clearAnswers();
    }

    // Qt Test calls the _data function first and then runs the test once for each row. The flag
    // picks both the button to click and the answer expected from it.
    void realYesNoBoxSpeaksRussian_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Да") << true;
        QTest::newRow("Нет") << false;
    }
    void realYesNoBoxSpeaksRussian()
    {
        QFETCH(bool, yes);
        QStringList texts;
        QString caption;
        QString shownText;
        // Starts as an icon the box must not have, so the comparison with NoIcon below passes only
        // if the handler has really read the box.
        QMessageBox::Icon icon = QMessageBox::Information;
        const auto watch = whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // QVERIFY returns from the lambda only: a failure here is recorded, but the enclosing
            // test goes on to its own checks.
            QVERIFY(box);
            texts = buttonTexts(box);
            caption = box->windowTitle();
            shownText = box->text();
            icon = box->icon();
            // The click comes last, because it closes the box and lets show return.
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        const BoxAnswer answer =
            MessageBox::show(nullptr, QStringLiteral("Сохранить текущий файл?"),
                             QStringLiteral("Внимание"), BoxIcon::None, BoxButtons::YesNo);
        QCOMPARE(answer, yes ? BoxAnswer::Yes : BoxAnswer::No);
        QCOMPARE(texts, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
        QCOMPARE(caption, QStringLiteral("Внимание"));
        QCOMPARE(shownText, QStringLiteral("Сохранить текущий файл?"));
        QCOMPARE(icon, QMessageBox::NoIcon);
    }

    // A Yes/No box closed without either answer says so: the asking command
    // must not take it for No.
    void closingAYesNoBoxAnswersNeither_data()
    {
        QTest::addColumn<bool>("escape"); // else the title bar's close
        QTest::newRow("Escape") << true;
        QTest::newRow("title-bar close") << false;
    }
    // By Qt's own rules the single button with the No role is the one Escape activates, so a plain
    // QMessageBox with Yes and No would answer No here. The expected Cancel is what keeps "closed"
    // apart from "No" for the caller.
    void closingAYesNoBoxAnswersNeither()
    {
        QFETCH(bool, escape);
        QStringList texts;
        const auto watch = whenModal([&](QWidget* modal) {
            texts = buttonTexts(qobject_cast<QMessageBox*>(modal));
            if (escape)
                QTest::keyClick(modal, Qt::Key_Escape);
            else
                modal->close();
        });
        QCOMPARE(MessageBox::show(nullptr, QStringLiteral("?"), QStringLiteral("c"), BoxIcon::None,
                                  BoxButtons::YesNo),
                 BoxAnswer::Cancel);
        // The user still sees just the two answers: if the box holds a further button to catch
        // Escape, it has to be hidden, and buttonTexts skips hidden ones.
        QCOMPARE(texts, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    }

    // With a single button there is nothing to tell apart, so Escape counts as Ok. The buttons
    // argument is left out, which gives the OK box.
    void escapeClosesAnOkBox()
    {
        const auto watch =
            whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        QCOMPARE(MessageBox::show(nullptr, QStringLiteral("?"), QStringLiteral("c"),
                                  BoxIcon::Information),
                 BoxAnswer::Ok);
    }

    // A caption longer than the text is not cut: the box leaves room for the
    // caption beside the title bar's icon and buttons.
    void boxIsWideEnoughForItsCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused description")
            << QStringLiteral("Ошибка создания структуры сети")
            << QStringLiteral("Проверьте правильность описания сети");
        QTest::newRow("short text")
            << QStringLiteral("Выполнение сети Петри") << QStringLiteral("Нет.");
    }
    void boxIsWideEnoughForItsCaption()
    {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        // Read while the box is on screen, since its final size is known only once it has been
        // laid out and shown.
        int width = 0;
        const auto watch = whenModal([&](QWidget* modal) {
            width = modal->width();
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
        });
        MessageBox::show(nullptr, text, caption, BoxIcon::Warning);
        // Title bars draw their caption in a bold face, after an icon and
        // before three buttons of about a caption's height each.
        QFont bold = QApplication::font("QMdiSubWindowTitleBar");
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // The icon and the three buttons make four caption heights, and 24 pixels are added on
        // top. A caption 200 pixels long in a font 16 pixels high thus needs a box of at least 200
        // + 64 + 24 = 288 pixels.
        QVERIFY2(width >= metrics.horizontalAdvance(caption) + 4 * metrics.height() + 24,
                 qPrintable(QString::number(width)));
    }

    void dispatchPointShowsTheStandardErrorBox()
    {
        QString text;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList texts;
        bool returned = false;
        // Becomes true only if the handler runs before returned is set below. A box that is put
        // off until after the command, or does not appear at all, leaves it false.
        bool shownWhileRunning = false;
        const auto watch = whenModal([&](QWidget* modal) {
            shownWhileRunning = !returned;
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            texts = buttonTexts(box);
            box->button(QMessageBox::Ok)->click();
        });
        Application::run([] { throw Error("Cannot open file /tmp/x.dbr"); });
        returned = true;
        // The box is modal inside the command, not left for later.
        QVERIFY(shownWhileRunning);
        // The thrown text has no full stop; the dispatch point adds it.
        QCOMPARE(text, QStringLiteral("Cannot open file /tmp/x.dbr."));
        QCOMPARE(caption, QStringLiteral("Korvala"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(texts, QStringList{QStringLiteral("OK")});
    }

    // Recording is on, so no box blocks the test and no handler is needed. The thrown int carries
    // no message, which is why its box is checked by caption and not by text.
    void dispatchPointCatchesEveryException()
    {
        MessageBox::setRecording(true);
        Application::run([] { throw std::runtime_error("plain failure"); });
        Application::run([] { throw 42; });
        QCOMPARE(MessageBox::shown().size(), size_t(2));
        QCOMPARE(MessageBox::shown()[0].text, QStringLiteral("plain failure."));
        QCOMPARE(MessageBox::shown()[0].icon, BoxIcon::Stop);
        QCOMPARE(MessageBox::shown()[1].caption, QStringLiteral("Korvala"));
    }

    // One answer is queued for three boxes. The first takes the Yes; the others find the queue
    // empty and get the default for their buttons, No for a Yes/No box and Ok for an OK box.
    void recordingSeamAnswersFromItsQueue()
    {
        MessageBox::setRecording(true);
        MessageBox::setNextAnswer(BoxAnswer::Yes);
        QWidget owner;
        QCOMPARE(MessageBox::show(&owner, QStringLiteral("a"), QStringLiteral("b"),
                                  BoxIcon::Warning, BoxButtons::YesNo),
                 BoxAnswer::Yes);
        QCOMPARE(MessageBox::show(nullptr, QStringLiteral("c"), QStringLiteral("d"),
                                  BoxIcon::Information, BoxButtons::YesNo),
                 BoxAnswer::No);
        QCOMPARE(MessageBox::show(nullptr, QStringLiteral("e"), QStringLiteral("f"), BoxIcon::Stop),
                 BoxAnswer::Ok);
        const auto& shown = MessageBox::shown();
        QCOMPARE(shown.size(), size_t(3));
        // Compares addresses: the record must point to the very widget that was passed as owner.
        QCOMPARE(shown[0].owner.data(), &owner);
        QVERIFY(shown[0].hadOwner);
        QVERIFY(!shown[1].hadOwner);
        QCOMPARE(shown[0].icon, BoxIcon::Warning);
    }

    void openDialogAcceptsAMissingFileAndRemembersIt()
    {
        QTemporaryDir dir;
        // An absolute path, so the result does not depend on the folder the dialog starts in. The
        // file is deliberately not created.
        const QString wanted = dir.filePath(QStringLiteral("absent.dbr"));
        FileDialog dialog(FileDialog::Kind::Open,
                          {QStringLiteral("Файл описания сети Петри"),
                           {{QStringLiteral("Файлы описания сети Петри"), QStringLiteral("*.dbr")},
                            {QStringLiteral("Все файлы"), QStringLiteral("*.*")}},
                           QStringLiteral("*.dbr"),
                           QString(),
                           QStringLiteral("%PATH%"),
                           QStringLiteral("Open1")});
        QString title;
        QStringList filters;
        QString selectedFilter;
        const auto watch = whenModal([&](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            QVERIFY(fd);
            title = fd->windowTitle();
            filters = fd->nameFilters();
            selectedFilter = fd->selectedNameFilter();
            // This is the object name Qt gives the name field in its own dialog. A native dialog
            // of the desktop has no such child, so these tests need the Qt one.
            auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(wanted);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QVERIFY(dialog.execute(nullptr));
        QCOMPARE(dialog.fileName(), wanted);
        QCOMPARE(title, QStringLiteral("Файл описания сети Петри"));
        // The pattern *.* reaches Qt as a bare *, because as a wildcard *.* would leave out names
        // without a dot.
        QCOMPARE(filters, (QStringList{QStringLiteral("Файлы описания сети Петри (*.dbr)"),
                                       QStringLiteral("Все файлы (*)")}));
        QCOMPARE(selectedFilter,
                 QStringLiteral("Файлы описания сети Петри")); // first one, label only

        // The next use starts from the name chosen last.
        QString startName;
        QStringList buttons;
        const auto again = whenModal([&](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            QVERIFY(fd);
            // value(0) gives an empty string when nothing is selected, so the comparison below
            // fails cleanly instead of reading past the list.
            startName = fd->selectedFiles().value(0);
            for (QAbstractButton* button : fd->findChildren<QAbstractButton*>())
                buttons << button->text().remove(QLatin1Char('&'));
            // Cancelling must make execute return false and leave the name from the first use in
            // place, as the last check confirms.
            fd->reject();
        });
        QVERIFY(!dialog.execute(nullptr));
        QCOMPARE(startName, wanted);
        QVERIFY2(buttons.contains(QStringLiteral("Открыть")), qPrintable(buttons.join(',')));
        QVERIFY2(buttons.contains(QStringLiteral("Отмена")), qPrintable(buttons.join(',')));
        QCOMPARE(dialog.fileName(), wanted);
    }

    void saveDialogAddsTheDefaultExtensionAndNeverAsks()
    {
        QTemporaryDir dir;
        // Created before the dialog runs, so that "net" plus the default extension names a file
        // that already exists, the case in which a save dialog would usually ask about
        // overwriting.
        QFile existing(dir.filePath(QStringLiteral("net.dbr")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        FileDialog dialog(FileDialog::Kind::Save,
                          {QStringLiteral("Сохранение описания сети Петри"),
                           {{QStringLiteral("Файл для программы(*.dbr)"), QStringLiteral("*.dbr")}},
                           QStringLiteral("*.dbr"),
                           QStringLiteral("Dobran1"),
                           QStringLiteral("%PATH%"),
                           QStringLiteral("Save1")});
        QString startName;
        const auto watch = whenModal([&](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            QVERIFY(fd);
            auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            // Read before the field is overwritten: the suggested name is offered as given,
            // without an extension.
            startName = edit->text();
            edit->setText(dir.filePath(QStringLiteral("net")));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QVERIFY(dialog.execute(nullptr));
        QCOMPARE(startName, QStringLiteral("Dobran1"));
        // An existing file is chosen without a question (no second modal box appeared).
        QCOMPARE(dialog.fileName(), dir.filePath(QStringLiteral("net.dbr")));
    }

    // A name typed without an extension takes the one of the chosen filter.
    void saveDialogExtensionFollowsTheFilter_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("first filter") << 0 << "net"
                                      << "net.dbr";
        QTest::newRow("second filter") << 1 << "net"
                                       << "net.txt";
        QTest::newRow("own extension kept") << 1 << "net.dbr"
                                            << "net.dbr";
    }
    void saveDialogExtensionFollowsTheFilter()
    {
        QFETCH(int, filter);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        FileDialog dialog(FileDialog::Kind::Save,
                          {QStringLiteral("Сохранение описания сети Петри"),
                           {{QStringLiteral("Файл для программы(*.dbr)"), QStringLiteral("*.dbr")},
                            {QStringLiteral("Текстовый файл(*.txt)"), QStringLiteral("*.txt")}},
                           QStringLiteral("*.dbr"),
                           QStringLiteral("Dobran1"),
                           dir.path(),
                           QStringLiteral("Save1")});
        const auto watch = whenModal([&](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            QVERIFY(fd);
            auto* types = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            // The filter is chosen with key presses because setCurrentIndex does not emit the
            // combo box's activated signal, while a choice by the user does. Row value 0 sends no
            // key and 1 sends one Down.
            types->setFocus();
            for (int i = 0; i < filter; ++i)
                QTest::keyClick(types, Qt::Key_Down); // as the user picks it
            // Makes sure the keys have moved the selection before the name is typed; otherwise a
            // wrong extension could be blamed on the dialog.
            QCOMPARE(types->currentIndex(), filter);
            auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(dir.filePath(typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QVERIFY(dialog.execute(nullptr));
        // The default extension is *.dbr in each row, so "net.txt" can come only from the second
        // filter. "net.dbr" under that same filter stays as typed and does not become
        // "net.dbr.txt".
        QCOMPARE(dialog.fileName(), dir.filePath(chosen));
    }

    // The open dialog adds the extension only to a name that is not a file.
    void openDialogTakesAnExactExistingName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("existing, no extension") << "plain"
                                                << "plain";
        QTest::newRow("only with the extension") << "net"
                                                 << "net.dbr";
        QTest::newRow("neither exists") << "absent"
                                        << "absent.dbr";
        QTest::newRow("with an extension") << "net.dbr"
                                           << "net.dbr";
    }
    // The typed name is looked up first. "plain" exists and is taken as it is; "net" does not, so
    // it becomes "net.dbr"; "absent" becomes "absent.dbr" although that is missing too; "net.dbr"
    // gains no second extension.
    void openDialogTakesAnExactExistingName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        // Opening for writing creates each file empty, and the QFile closes it at the end of its
        // turn of the loop.
        for (const char* name : {"plain", "net.dbr"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        FileDialog dialog(FileDialog::Kind::Open,
                          {QStringLiteral("Файл описания сети Петри"),
                           {{QStringLiteral("Файлы описания сети Петри"), QStringLiteral("*.dbr")},
                            {QStringLiteral("Все файлы"), QStringLiteral("*.*")}},
                           QStringLiteral("*.dbr"),
                           QString(),
                           dir.path(),
                           QStringLiteral("Open1")});
        const auto watch = whenModal([&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(dir.filePath(typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QVERIFY(dialog.execute(nullptr));
        QCOMPARE(dialog.fileName(), dir.filePath(chosen));
    }

    // Queued answers are used in order and no dialog appears, so no handler is armed. An empty
    // optional stands for Cancel: execute returns false and the name from the first answer is
    // kept.
    void dialogSeamAnswersWithoutShowing()
    {
        FileDialog dialog(FileDialog::Kind::Open, {});
        FileDialog::setNextAnswer(QStringLiteral("/tmp/a.dbr"));
        FileDialog::setNextAnswer(std::nullopt);
        QVERIFY(dialog.execute(nullptr));
        QCOMPARE(dialog.fileName(), QStringLiteral("/tmp/a.dbr"));
        QVERIFY(!dialog.execute(nullptr));
        QCOMPARE(dialog.fileName(), QStringLiteral("/tmp/a.dbr"));
    }

    void shellOpenResolvesAgainstTheCurrentFolder()
    {
        QTemporaryDir dir;
        // Declared after dir and therefore destroyed before it, so the guard ends while the
        // temporary folder still exists.
        const testing_support::CurrentFolder folder(dir.path());
        QString opened;
        // Takes the place of the desktop's opener and notes the path it is handed. It reports
        // success for any path, so a false result from openDocument must come from that function's
        // own check of the file.
        const testing_support::ShellOpener opener([&](const QString& path) {
            opened = path;
            return true;
        });
        QVERIFY(!Shell::openDocument(nullptr, QStringLiteral("Dobran.htm")));
        // For a missing file the opener must not even be called.
        QVERIFY(opened.isEmpty());

        // The relative name works because the current folder is now the temporary one.
        QFile page(QStringLiteral("Dobran.htm"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        QVERIFY(Shell::openDocument(nullptr, QStringLiteral("Dobran.htm")));
        // The opener receives an absolute path although the caller gave a bare file name.
        QCOMPARE(opened, QDir(dir.path()).absoluteFilePath(QStringLiteral("Dobran.htm")));

        // A folder of that name is not a document.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.htm")));
        QVERIFY(!Shell::openDocument(nullptr, QStringLiteral("folder.htm")));
    }
};

// The Q_OBJECT class is defined in this source file and not in a header, so the moc output has to
// be included after it.
KORVALA_QTEST_MAIN(PlatformBoxes)
#include "tst_platform_boxes.moc"
