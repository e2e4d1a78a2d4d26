// New, Open and Save on the real main window: the template, loading with its
// limits and errors, saving byte for byte, and the offer to save that never
// loses the editor's text.

#include "app/TFormP.h"
#include "petri/NetPanel.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "support/Files.h"
#include "support/Modal.h"
#include "support/QtTestMain.h"
#include "support/ReadOnlyFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using platform::BoxAnswer;
using platform::FileDialog;
using platform::MessageBox;
using testing_support::readAll;
using testing_support::writeFile;

namespace {

const QStringList TemplateLines{"Pos 0,", "",        "Per 0,", "",        "In {},",
                                "",       "Out {},", "",       "Marks {}"};

} // namespace

class FileCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<app::TFormP> window;
    std::unique_ptr<QTemporaryDir> dir;

    QAction* action(const char* name)
    {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    platform::Memo* editor() { return window->editor(); }
    QString path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }

    void open(const QString& file)
    {
        MessageBox::setNextAnswer(BoxAnswer::No);
        FileDialog::setNextAnswer(file);
        action("FileOpen")->trigger();
    }

private slots:
    void init()
    {
        MessageBox::clearShown();
        FileDialog::clearAnswers();
        dir = std::make_unique<QTemporaryDir>();
        window = std::make_unique<app::TFormP>();
    }
    void cleanup()
    {
        window.reset();
        dir.reset();
        QVERIFY(FileDialog::pendingAnswers() == 0);
    }

    void newAsksThenWritesTheTemplate()
    {
        action("FileNew")->trigger();
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        const auto& box = MessageBox::shown().front();
        QCOMPARE(box.text, QStringLiteral("Сохранить текущий файл?"));
        QCOMPARE(box.caption, QStringLiteral("Внимание"));
        QCOMPARE(box.icon, platform::BoxIcon::None);
        QCOMPARE(box.buttons, platform::BoxButtons::YesNo);
        QCOMPARE(box.owner.data(), static_cast<QWidget*>(window.get()));
        QCOMPARE(editor()->lines(), TemplateLines);
        QCOMPARE(
            editor()->textBytes(),
            QByteArray("Pos 0,\r\n\r\nPer 0,\r\n\r\nIn {},\r\n\r\nOut {},\r\n\r\nMarks {}\r\n"));
    }

    void newWithAnEmptyEditorAsksNothing()
    {
        editor()->clear();
        action("FileNew")->trigger();
        QVERIFY(MessageBox::shown().empty());
        QCOMPARE(editor()->lines(), TemplateLines);
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QByteArray lines512 = QByteArray("abc\r\n").repeated(102) + QByteArray("xy");
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("exactly 512 bytes")
            << lines512 << QString::fromLatin1(lines512).replace("\r\n", "\n");
        QTest::newRow("a NUL inside")
            << QByteArray("Pos 1,\0Per 2,", 13) << QStringLiteral("Pos 1,");
        QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QString();
        QTest::newRow("LF line ends") << QByteArray("a\nb\n") << QStringLiteral("a\nb\n");
        QTest::newRow("CR line ends") << QByteArray("a\rb\r") << QStringLiteral("a\nb\n");
        QTest::newRow("mixed line ends")
            << QByteArray("a\r\nb\nc\rd") << QStringLiteral("a\nb\nc\nd");
        QTest::newRow("Cyrillic") << QByteArray("\xd4\xe8\xf8\xea\xe8") << QStringLiteral("Фишки");
    }
    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QVERIFY(writeFile(path("net.dbr"), bytes));
        open(path("net.dbr"));
        QCOMPARE(editor()->toPlainText(), text);
        QCOMPARE(MessageBox::shown().size(), std::size_t(1)); // only the offer to save
    }

    void fileOverTheLimitIsRefused()
    {
        QVERIFY(writeFile(path("big.dbr"), QByteArray(513, 'a')));
        open(path("big.dbr"));
        QCOMPARE(MessageBox::shown().size(), std::size_t(2));
        const auto& box = MessageBox::shown().back();
        QCOMPARE(box.text,
                 QStringLiteral("Размер файла описания превышает допустимый размер - 512"));
        QCOMPARE(box.caption, QStringLiteral("Ошибка"));
        QCOMPARE(box.icon, platform::BoxIcon::Warning);
        QCOMPARE(box.owner.data(), static_cast<QWidget*>(window.get()));
        QCOMPARE(editor()->lines(), TemplateLines);
    }

    void missingFileGivesTheOpenError()
    {
        open(path("absent.dbr"));
        QCOMPARE(MessageBox::shown().size(), std::size_t(2));
        const auto& box = MessageBox::shown().back();
        QCOMPARE(box.text, QStringLiteral("Cannot open file %1.").arg(path("absent.dbr")));
        QCOMPARE(box.caption, QStringLiteral("Korvala"));
        QCOMPARE(box.icon, platform::BoxIcon::Stop);
        QCOMPARE(editor()->lines(), TemplateLines);
    }

    void folderGivesTheOpenError()
    {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder.dbr")));
        open(path("folder.dbr"));
        QCOMPARE(MessageBox::shown().back().text,
                 QStringLiteral("Cannot open file %1.").arg(path("folder.dbr")));
        QCOMPARE(editor()->lines(), TemplateLines);
    }

    void readOnlyFileLoads()
    {
        QVERIFY(writeFile(path("ro.dbr"), "Pos 1,"));
        if (!testing_support::makeUnwritable(path("ro.dbr")))
            QSKIP("cannot make a file unwritable for this user on this file system");
        QFile probe(path("ro.dbr"));
        QVERIFY(!probe.open(QIODevice::ReadWrite)); // really not writable here
        open(path("ro.dbr"));
        testing_support::makeWritable(path("ro.dbr"));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("Pos 1,"));
    }

    void cancelledOpenKeepsTheTemplate()
    {
        MessageBox::setNextAnswer(BoxAnswer::No);
        FileDialog::setNextAnswer(std::nullopt);
        action("FileOpen")->trigger();
        QCOMPARE(editor()->lines(), TemplateLines);
    }

    void saveThenLoadGivesTheSameText()
    {
        const QString text = editor()->toPlainText();
        FileDialog::setNextAnswer(path("sample.dbr"));
        action("FileSave")->trigger();
        QCOMPARE(readAll(path("sample.dbr")), editor()->textBytes());
        QVERIFY(readAll(path("sample.dbr")).contains("\r\n"));
        open(path("sample.dbr"));
        QCOMPARE(editor()->toPlainText(), text);
    }

    void typedLineBreaksSaveAsCrLf()
    {
        editor()->clear();
        editor()->setFocus();
        QTest::keyClicks(editor(), QStringLiteral("a"));
        QTest::keyClick(editor(), Qt::Key_Return);
        QTest::keyClicks(editor(), QStringLiteral("b"));
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier); // a line separator in Qt
        QTest::keyClicks(editor(), QStringLiteral("c\u00a0d"));
        FileDialog::setNextAnswer(path("typed.dbr"));
        action("FileSave")->trigger();
        QCOMPARE(readAll(path("typed.dbr")), QByteArray("a\r\nb\r\nc\xa0"
                                                        "d"));
    }

    void saveHasNoSizeLimit()
    {
        editor()->setPlainText(QString(600, QLatin1Char('z')));
        FileDialog::setNextAnswer(path("long.dbr"));
        action("FileSave")->trigger();
        QCOMPARE(readAll(path("long.dbr")).size(), 600);
        QVERIFY(MessageBox::shown().empty());
    }

    void savingReplacesAnExistingFileWithoutAQuestion()
    {
        QVERIFY(writeFile(path("old.dbr"), QByteArray(2000, 'o')));
        editor()->setPlainText(QStringLiteral("new"));
        FileDialog::setNextAnswer(path("old.dbr"));
        action("FileSave")->trigger();
        QCOMPARE(readAll(path("old.dbr")), QByteArray("new"));
        QVERIFY(MessageBox::shown().empty());
    }

    void charactersOutsideTheCodePageAreSavedAsQuestionMarks()
    {
        editor()->setPlainText(QStringLiteral("Ж\u00e9"));
        FileDialog::setNextAnswer(path("q.dbr"));
        action("FileSave")->trigger();
        QCOMPARE(readAll(path("q.dbr")), QByteArray("\xc6?"));
    }

    void failedSaveKeepsEverything_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("missing folder") << "no/such/folder/net.dbr";
        QTest::newRow("a folder") << "folder";
    }
    void failedSaveKeepsEverything()
    {
        QFETCH(QString, target);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
        const QString file = dir->filePath(target);
        const QString text = editor()->toPlainText();
        FileDialog::setNextAnswer(file);
        action("FileSave")->trigger();
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(MessageBox::shown().front().text,
                 QStringLiteral("Cannot create file %1.").arg(file));
        QCOMPARE(MessageBox::shown().front().icon, platform::BoxIcon::Stop);
        QCOMPARE(editor()->toPlainText(), text);
    }

    void failedSaveLeavesTheOldFileWhole()
    {
        QVERIFY(writeFile(path("keep.dbr"), "old text"));
        if (!testing_support::makeUnwritable(path("keep.dbr")))
            QSKIP("cannot make a file unwritable for this user on this file system");
        FileDialog::setNextAnswer(path("keep.dbr"));
        action("FileSave")->trigger();
        testing_support::makeWritable(path("keep.dbr"));
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(MessageBox::shown().front().text,
                 QStringLiteral("Cannot create file %1.").arg(path("keep.dbr")));
        QCOMPARE(readAll(path("keep.dbr")), QByteArray("old text"));
    }

    // The offer to save clears the editor only after No or a save that worked.
    void offerToSave_data()
    {
        QTest::addColumn<int>("answer"); // 0 No, 1 Yes and save, 2 Yes and cancel, 3 Yes and fail
        QTest::addColumn<bool>("cleared");
        QTest::newRow("No") << 0 << true;
        QTest::newRow("Yes, saved") << 1 << true;
        QTest::newRow("Yes, dialog cancelled") << 2 << false;
        QTest::newRow("Yes, save failed") << 3 << false;
    }
    void offerToSave()
    {
        QFETCH(int, answer);
        QFETCH(bool, cleared);
        const QString text = editor()->toPlainText();
        const QByteArray bytes = editor()->textBytes();
        window->netPanel().CreateNet();
        QVERIFY(window->netPanel().net());
        MessageBox::setNextAnswer(answer == 0 ? BoxAnswer::No : BoxAnswer::Yes);
        if (answer == 1)
            FileDialog::setNextAnswer(path("saved.dbr"));
        else if (answer == 2)
            FileDialog::setNextAnswer(std::nullopt);
        else if (answer == 3)
            FileDialog::setNextAnswer(path("missing/folder/x.dbr"));
        action("FileNew")->trigger();
        if (cleared) {
            QCOMPARE(editor()->lines(), TemplateLines);
            QVERIFY(!window->netPanel().net());
        } else {
            QCOMPARE(editor()->toPlainText(), text);
            QVERIFY(window->netPanel().net()); // New stopped before tearing the net down
        }
        if (answer == 1)
            QCOMPARE(readAll(path("saved.dbr")), bytes);
    }

    void openStoppedByTheOfferDoesNotShowItsDialog()
    {
        const QString text = editor()->toPlainText();
        MessageBox::setNextAnswer(BoxAnswer::Yes);
        FileDialog::setNextAnswer(std::nullopt); // the save dialog is cancelled
        action("FileOpen")->trigger();
        QCOMPARE(editor()->toPlainText(), text);
        QCOMPARE(FileDialog::pendingAnswers(), 0);
    }

    void fileHandedOverAtStart()
    {
        const QString sample = editor()->toPlainText();
        window->openAtStart(path("gone.dbr"));
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(MessageBox::shown().front().text,
                 QStringLiteral("Cannot open file %1.").arg(path("gone.dbr")));
        QCOMPARE(editor()->toPlainText(), sample);
        MessageBox::clearShown();

        QVERIFY(writeFile(path("given.dbr"), "Pos 3,\r\nPer 1,"));
        window->openAtStart(path("given.dbr"));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("Pos 3,\nPer 1,"));
        QVERIFY(MessageBox::shown().empty()); // no offer to save the sample
    }

    void realOpenDialog()
    {
        QVERIFY(writeFile(path("real.dbr"), "Pos 2,"));
        editor()->clear();
        QString title;
        QString name;
        const auto watch = testing_support::whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            title = dialog->windowTitle();
            name = dialog->objectName();
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(path("real.dbr"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        action("FileOpen")->trigger();
        QCOMPARE(title, QStringLiteral("Файл описания сети Петри"));
        QCOMPARE(name, QStringLiteral("Open1"));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("Pos 2,"));
    }
};

KORVALA_QTEST_MAIN(FileCommands)
#include "tst_file_commands.moc"
