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
#include "support/WindowTest.h"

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

// The editor's text after New, as lines() gives it: nine entries with a blank one between the
// sections. The CR LF that ends the text adds no tenth entry. The failure cases compare with it
// too, because Open puts this template in place before any file is read.
const QStringList TemplateLines{"Pos 0,", "",        "Per 0,", "",        "In {},",
                                "",       "Out {},", "",       "Marks {}"};

} // namespace

// Drives the File actions of a real main window while queued answers stand in for the user. The
// box and dialog answers are static state outside the window, so a case queues them before it
// triggers the action, which returns only when the command is over. The case then looks at the
// boxes recorded, the editor and the files on disk. A case starts with a new window holding the
// sample text and an empty folder of its own.
class FileCommands : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    platform::Memo* editor() { return window->editor(); }
    // Gives a path inside the current case's folder; init() must have made the folder first.
    QString path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }

    // Opens a file as a user who turns down the offer to save. The editor must hold text, because
    // an empty one brings no offer and the No would stay queued. The offer is recorded as well, so
    // after this call a clean load shows one box and a failed one shows two.
    void open(const QString& file)
    {
        MessageBox::setNextAnswer(BoxAnswer::No);
        FileDialog::setNextAnswer(file);
        action("FileOpen")->trigger();
    }

private slots:
    // Runs before each case and each data row. The queues are emptied before the window is made,
    // so nothing left from an earlier case can answer a box or dialog of this one.
    void init()
    {
        MessageBox::setRecording(true); // drops answers a failed case left queued
        MessageBox::clearShown();
        FileDialog::clearAnswers();
        dir = std::make_unique<QTemporaryDir>();
        window = std::make_unique<app::TFormP>();
    }
    // The window goes before the folder its files are in. The check comes last because QVERIFY
    // returns on failure, which would skip the teardown. It catches a case that queued a file name
    // no dialog asked for.
    void cleanup()
    {
        window.reset();
        dir.reset();
        QVERIFY(FileDialog::pendingAnswers() == 0);
    }

    // No answer is queued here, for the box or for a dialog, and New is still expected to go
    // through to the template.
    void newAsksThenWritesTheTemplate()
    {
        action("FileNew")->trigger();
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        const auto& box = MessageBox::shown().front();
        QCOMPARE(box.text, QStringLiteral("Сохранить текущий файл?"));
        QCOMPARE(box.caption, QStringLiteral("Внимание"));
        QCOMPARE(box.icon, platform::BoxIcon::None);
        QCOMPARE(box.buttons, platform::BoxButtons::YesNo);
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(box.owner.data(), static_cast<QWidget*>(window.get()));
        QCOMPARE(editor()->lines(), TemplateLines);
        // Checks the breaks that lines() cannot show: CR LF throughout, and one after the last
        // line.
        QCOMPARE(
            editor()->textBytes(),
            QByteArray("Pos 0,\r\n\r\nPer 0,\r\n\r\nIn {},\r\n\r\nOut {},\r\n\r\nMarks {}\r\n"));
    }

    // With no text there is nothing to lose, so the offer to save is left out and the template
    // comes at once.
    void newWithAnEmptyEditorAsksNothing()
    {
        editor()->clear();
        action("FileNew")->trigger();
        QVERIFY(MessageBox::shown().empty());
        QCOMPARE(editor()->lines(), TemplateLines);
    }

    // Rows pair the raw bytes of a file with the text the editor must show, whose line ends are
    // "\n" whatever the file uses.
    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // 102 times 5 bytes is 510, and "xy" makes 512, the largest size that still loads.
        const QByteArray lines512 = QByteArray("abc\r\n").repeated(102) + QByteArray("xy");
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("exactly 512 bytes")
            << lines512 << QString::fromLatin1(lines512).replace("\r\n", "\n");
        // The length is given because QByteArray would otherwise stop at the NUL: 6 + 1 + 6 = 13
        // bytes. The loaded text ends at the first NUL, so the second half is dropped and no error
        // is shown.
        QTest::newRow("a NUL inside")
            << QByteArray("Pos 1,\0Per 2,", 13) << QStringLiteral("Pos 1,");
        QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QString();
        QTest::newRow("LF line ends") << QByteArray("a\nb\n") << QStringLiteral("a\nb\n");
        QTest::newRow("CR line ends") << QByteArray("a\rb\r") << QStringLiteral("a\nb\n");
        // Five Windows-1251 bytes become five letters; read as UTF-8 they would not be valid text.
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

    // 513 bytes is one more than the limit, so together with the 512-byte row of load() this fixes
    // the exact edge.
    void fileOverTheLimitIsRefused()
    {
        QVERIFY(writeFile(path("big.dbr"), QByteArray(513, 'a')));
        open(path("big.dbr"));
        // The offer to save is the first box and the refusal the second, hence back() below.
        QCOMPARE(MessageBox::shown().size(), std::size_t(2));
        const auto& box = MessageBox::shown().back();
        QCOMPARE(box.text,
                 QStringLiteral("Размер файла описания превышает допустимый размер - 512"));
        QCOMPARE(box.caption, QStringLiteral("Ошибка"));
        QCOMPARE(box.icon, platform::BoxIcon::Warning);
        QCOMPARE(box.owner.data(), static_cast<QWidget*>(window.get()));
        // The old text is gone although nothing was loaded: the offer was answered No, and the
        // template took its place.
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

    // A folder exists but cannot be read as a file, and it must give the same message as a missing
    // one.
    void folderGivesTheOpenError()
    {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder.dbr")));
        open(path("folder.dbr"));
        QCOMPARE(MessageBox::shown().back().text,
                 QStringLiteral("Cannot open file %1.").arg(path("folder.dbr")));
        QCOMPARE(editor()->lines(), TemplateLines);
    }

    // Loading must ask for read access alone; opening for reading and writing would fail on this
    // file.
    void readOnlyFileLoads()
    {
        QVERIFY(writeFile(path("ro.dbr"), "Pos 1,"));
        if (!testing_support::makeUnwritable(path("ro.dbr")))
            QSKIP("cannot make a file unwritable for this user on this file system");
        QFile probe(path("ro.dbr"));
        QVERIFY(!probe.open(QIODevice::ReadWrite)); // really not writable here
        open(path("ro.dbr"));
        // Made writable again before the comparison, since a failing QCOMPARE returns at once and
        // would leave the file locked when the folder is removed.
        testing_support::makeWritable(path("ro.dbr"));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("Pos 1,"));
    }

    // An empty optional stands for a dialog closed without a choice. The template is there all the
    // same, so Open has replaced the text by the time the dialog is answered.
    void cancelledOpenKeepsTheTemplate()
    {
        MessageBox::setNextAnswer(BoxAnswer::No);
        FileDialog::setNextAnswer(std::nullopt);
        action("FileOpen")->trigger();
        QCOMPARE(editor()->lines(), TemplateLines);
    }

    // The round trip starts from the sample text. The file is first compared with textBytes(), the
    // bytes the editor says it holds, and then read back through Open.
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

    // Return makes a new paragraph and Shift+Return a separator inside one; both must reach the
    // file as CR LF. The no-break space must stay byte 0xA0, although Qt's toPlainText() would
    // turn it into an ordinary space.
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
        // The literal is split so that "d" is not taken as a third hex digit of the escape.
        QCOMPARE(readAll(path("typed.dbr")), QByteArray("a\r\nb\r\nc\xa0"
                                                        "d"));
    }

    // The 512-byte limit belongs to loading: 600 characters are saved whole and without a message,
    // though Open would refuse the result.
    void saveHasNoSizeLimit()
    {
        editor()->setPlainText(QString(600, QLatin1Char('z')));
        FileDialog::setNextAnswer(path("long.dbr"));
        action("FileSave")->trigger();
        QCOMPARE(readAll(path("long.dbr")).size(), 600);
        QVERIFY(MessageBox::shown().empty());
    }

    // The old file is much longer than the new text, so three bytes at the end prove that nothing
    // of the old 2000 is left behind.
    void savingReplacesAnExistingFileWithoutAQuestion()
    {
        QVERIFY(writeFile(path("old.dbr"), QByteArray(2000, 'o')));
        editor()->setPlainText(QStringLiteral("new"));
        FileDialog::setNextAnswer(path("old.dbr"));
        action("FileSave")->trigger();
        QCOMPARE(readAll(path("old.dbr")), QByteArray("new"));
        QVERIFY(MessageBox::shown().empty());
    }

    // Characters Windows-1251 has no byte for are named before anything is
    // stored; only "go on" stores them, as "?".
    void unstorableCharactersAreNamedFirst_data()
    {
        QTest::addColumn<bool>("building");
        QTest::addColumn<int>("answer"); // 0 No, 1 Yes, 2 Escape
        QTest::newRow("save, go on") << false << 1;
        QTest::newRow("save, do not") << false << 0;
        QTest::newRow("save, Escape") << false << 2;
        QTest::newRow("build, go on") << true << 1;
        QTest::newRow("build, do not") << true << 0;
    }
    // Saving and building both turn the text into Windows-1251 bytes, so both must ask first. The
    // net's existence or the file's existence then tells whether the command went on.
    void unstorableCharactersAreNamedFirst()
    {
        QFETCH(bool, building);
        QFETCH(int, answer);
        // Three characters outside Windows-1251. The last one lies beyond the basic plane and
        // takes two QChars, so it tests that a pair counts as one character.
        const QString odd = QStringLiteral("\u2265\u4e2d\U0001F600");
        // The text is a complete net followed by a tail. "Ж" and "«" can be stored, and "≥" comes
        // twice to check that a repeated character is named once.
        editor()->setPlainText(QStringLiteral("Pos 1,\nPer 1,\nIn {0},\nOut {1},\nMarks {0}\n"
                                              "Ж\u00ab") +
                               odd + QStringLiteral("\u2265"));
        const QString text = editor()->toPlainText();
        MessageBox::setNextAnswer(answer == 1   ? BoxAnswer::Yes
                                  : answer == 0 ? BoxAnswer::No
                                                : BoxAnswer::Cancel);
        if (building) {
            window->netPanel().CreateNet();
        } else {
            FileDialog::setNextAnswer(path("q.dbr"));
            action("FileSave")->trigger();
            FileDialog::clearAnswers(); // a refusal may leave the dialog unasked
        }
        // front() on an empty list is undefined, so this has to come first. Just the first box is
        // examined, as a build may show more after it.
        QVERIFY(!MessageBox::shown().empty());
        const platform::ShownBox& box = MessageBox::shown().front();
        QCOMPARE(box.buttons, platform::BoxButtons::YesNo);
        QCOMPARE(box.icon, platform::BoxIcon::Warning);
        QCOMPARE(box.caption, QStringLiteral("Внимание"));
        QCOMPARE(box.owner.data(), static_cast<QWidget*>(window.get()));
        // Each character named once; the storable ones (Ж, «) are not.
        for (const QString& ch :
             {QStringLiteral("\u2265"), QStringLiteral("\u4e2d"), QStringLiteral("\U0001F600")})
            QCOMPARE(box.text.count(ch), 1);
        QVERIFY(!box.text.contains(QStringLiteral("Ж")));
        QVERIFY(!box.text.contains(QStringLiteral("\u00ab")));
        // The editor keeps the original characters even after "go on"; the question marks go to
        // the stored bytes alone.
        QCOMPARE(editor()->toPlainText(), text);
        if (building) {
            QCOMPARE(window->netPanel().net() != nullptr, answer == 1);
        } else if (answer == 1) {
            // Four question marks for "≥", "中", the emoji and "≥" again: one for each character,
            // not one for each QChar.
            QCOMPARE(readAll(path("q.dbr")),
                     QByteArray("Pos 1,\r\nPer 1,\r\nIn {0},\r\nOut {1},\r\nMarks {0}\r\n"
                                "\xc6\xab????"));
        } else {
            // A refusal must come before the file is created, so not even an empty one may be
            // left.
            QVERIFY(!QFile::exists(path("q.dbr")));
        }
    }

    // The counterpart: these four are outside ASCII but each has a byte in Windows-1251, "№" being
    // 0xB9 and "€" 0x88, so no question is due.
    void storableTextAsksNothing()
    {
        editor()->setPlainText(QStringLiteral("Ж\u00ab\u2116\u20ac"));
        FileDialog::setNextAnswer(path("ok.dbr"));
        action("FileSave")->trigger();
        QVERIFY(MessageBox::shown().empty());
        QCOMPARE(readAll(path("ok.dbr")), QByteArray("\xc6\xab\xb9\x88"));
    }

    // The document keeps the line breaks it was loaded with, so what loads
    // builds, and saving gives the file back byte for byte.
    void lineBreaksSurviveOpenAndSave_data()
    {
        // The loaded text gets one kind of break. CR or LF characters that do not belong to it are
        // shown as the symbols U+240D and U+240A inside a line, and textBytes() turns them back
        // into the original bytes.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb") << QStringList{"a", "b"};
        QTest::newRow("CR LF") << QByteArray("a\r\n\r\nb") << QStringList{"a", "", "b"};
        // The CR LF pair is the break here, and the extra CR before it stays at the end of the
        // first line as a symbol.
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb\r\n")
                                  << QStringList{QStringLiteral("a\u240d"), "b"};
        QTest::newRow("mixed, CR LF first") << QByteArray("a\r\nb\nc\rd\r\n")
                                            << QStringList{"a", QStringLiteral("b\u240ac\u240dd")};
        // LF is the break here, so the CR of the later CR LF is what is left over and shown.
        QTest::newRow("mixed, LF first")
            << QByteArray("a\nb\r\nc") << QStringList{"a", QStringLiteral("b\u240d"), "c"};
        QTest::newRow("no break") << QByteArray("abc") << QStringList{"abc"};
        // 64 times 8 bytes is 512. Were each LF kept as CR LF, the same text would come to 576
        // bytes and be over the limit.
        QTest::newRow("LF, 512 bytes")
            << QByteArray("abcdefg\n").repeated(64) << QStringList(64, QStringLiteral("abcdefg"));
    }
    void lineBreaksSurviveOpenAndSave()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QVERIFY(writeFile(path("in.dbr"), bytes));
        open(path("in.dbr"));
        QCOMPARE(editor()->lines(), lines);
        QCOMPARE(editor()->textBytes(), bytes);
        FileDialog::setNextAnswer(path("out.dbr"));
        action("FileSave")->trigger();
        QCOMPARE(MessageBox::shown().size(), std::size_t(1)); // only the offer to save
        QCOMPARE(readAll(path("out.dbr")), bytes);
    }

    // The net takes 41 bytes and 471 line feeds fill the file up to 512. With its 476 breaks
    // widened to CR LF the text would be 988 bytes, so the build has to work on the breaks as
    // loaded.
    void fullLfFileBuilds()
    {
        QByteArray bytes("Pos 1,\nPer 1,\nIn {1},\nOut {1},\nMarks {1}\n");
        bytes += QByteArray(512 - bytes.size(), '\n');
        QVERIFY(writeFile(path("lf.dbr"), bytes));
        open(path("lf.dbr"));
        window->netPanel().CreateNet();
        QCOMPARE(MessageBox::shown().size(), std::size_t(1)); // only the offer to save
        QVERIFY(window->netPanel().net());
        QCOMPARE(window->netPanel().net()->PosCount, 1);
    }

    // A break typed after loading takes the form of the file's own breaks, so one file does not
    // end up with two kinds. A file with no break to copy gets CR LF.
    void typedBreaksFollowTheLoadedForm_data()
    {
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("LF file") << QByteArray("a\nb") << QByteArray("a\nb\nz");
        QTest::newRow("CR file") << QByteArray("a\rb") << QByteArray("a\rb\rz");
        QTest::newRow("file without a break") << QByteArray("b") << QByteArray("b\r\nz");
    }
    void typedBreaksFollowTheLoadedForm()
    {
        QFETCH(QByteArray, loaded);
        QFETCH(QByteArray, saved);
        QVERIFY(writeFile(path("in.dbr"), loaded));
        open(path("in.dbr"));
        editor()->setFocus();
        // Moves to the end so that the new break and the "z" come after the loaded text, as the
        // saved column expects.
        editor()->moveCursor(QTextCursor::End);
        QTest::keyClick(editor(), Qt::Key_Return);
        QTest::keyClicks(editor(), QStringLiteral("z"));
        FileDialog::setNextAnswer(path("out.dbr"));
        action("FileSave")->trigger();
        QCOMPARE(readAll(path("out.dbr")), saved);
        // New text starts again with CR LF.
        MessageBox::setNextAnswer(BoxAnswer::No);
        action("FileNew")->trigger();
        QVERIFY(editor()->textBytes().startsWith("Pos 0,\r\n\r\n"));
    }

    // What the program writes into the editor is not something to undo.
    void loadedTextStartsAFreshUndoHistory_data()
    {
        QTest::addColumn<QString>("command"); // empty: the sample at start
        QTest::newRow("sample") << "";
        QTest::newRow("New") << "FileNew";
        QTest::newRow("Open") << "FileOpen";
    }
    void loadedTextStartsAFreshUndoHistory()
    {
        QFETCH(QString, command);
        editor()->setFocus();
        // Typing first gives the undo history something to hold; without it the check below would
        // pass even if the history were kept.
        QTest::keyClicks(editor(), QStringLiteral("typed"));
        if (!command.isEmpty()) {
            QVERIFY(writeFile(path("in.dbr"), "Pos 1,\r\nPer 1,"));
            if (command == QLatin1String("FileOpen"))
                open(path("in.dbr"));
            else {
                MessageBox::setNextAnswer(BoxAnswer::No);
                action("FileNew")->trigger();
            }
        } else {
            // Start again: a fresh window, the sample only.
            window = std::make_unique<app::TFormP>();
        }
        const QString text = editor()->toPlainText();
        QVERIFY(!text.isEmpty());
        // Asks the document directly, and the Ctrl+Z below then checks that the key brings nothing
        // back either.
        QVERIFY(!editor()->document()->isUndoAvailable());
        editor()->setFocus();
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor()->toPlainText(), text);
    }

    // A read that fails after the open worked is an open error too.
    void failedReadIsAnOpenError()
    {
        const QString mem = QStringLiteral("/proc/self/mem");
        QFile probe(mem);
        char byte = 0;
        // On Linux this file opens, but reading at address 0 fails because nothing is mapped
        // there. Where it cannot be opened, or the read gives data or an end of file, the case has
        // nothing to test and is skipped.
        if (!probe.open(QIODevice::ReadOnly) || probe.read(&byte, 1) >= 0)
            QSKIP("/proc/self/mem does not fail its reads here");
        probe.close();
        open(mem);
        QCOMPARE(MessageBox::shown().size(), std::size_t(2));
        QCOMPARE(MessageBox::shown().back().text, QStringLiteral("Cannot open file %1.").arg(mem));
        QCOMPARE(MessageBox::shown().back().icon, platform::BoxIcon::Stop);
        QCOMPARE(editor()->lines(), TemplateLines);

        MessageBox::clearShown();
        // A fresh window is needed because the first one now holds the template and not the
        // sample.
        window = std::make_unique<app::TFormP>();
        const QString sample = editor()->toPlainText();
        window->openAtStart(mem);
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(editor()->toPlainText(), sample);
    }

    // Two ways a file cannot be created: its folder is missing, or the name already belongs to a
    // folder. The second target is the folder made at the start of the case.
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
        // The unsaved text is now the user's only copy, so a failed save must leave it in the
        // editor.
        QCOMPARE(editor()->toPlainText(), text);
    }

    // The target must be opened without harm to what it holds: if the write is refused, the old
    // content has to be there in full.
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
        QTest::addColumn<int>("answer"); // 0 No, 1 Yes and save, 2 Yes and cancel, 3 Yes and fail,
                                         // 4 Escape or the title-bar close
        QTest::addColumn<bool>("cleared");
        QTest::newRow("No") << 0 << true;
        QTest::newRow("box closed") << 4 << false;
        QTest::newRow("Yes, saved") << 1 << true;
        QTest::newRow("Yes, dialog cancelled") << 2 << false;
        QTest::newRow("Yes, save failed") << 3 << false;
    }
    // Follows the offer to each of its ends. The net built beforehand is a second witness: it must
    // go when the text goes and stay when the text stays.
    void offerToSave()
    {
        QFETCH(int, answer);
        QFETCH(bool, cleared);
        // Taken before New, because two of the rows compare against text that New has replaced or
        // could replace.
        const QString text = editor()->toPlainText();
        const QByteArray bytes = editor()->textBytes();
        window->netPanel().CreateNet();
        QVERIFY(window->netPanel().net());
        MessageBox::setNextAnswer(answer == 0   ? BoxAnswer::No
                                  : answer == 4 ? BoxAnswer::Cancel
                                                : BoxAnswer::Yes);
        // No and a closed box lead to no file dialog, so nothing is queued for them; a leftover
        // answer would fail the check in cleanup().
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

    // Stopping at the offer, or at the save dialog it leads to, must end the whole Open command
    // before its own dialog comes up.
    void openStoppedByTheOfferDoesNotShowItsDialog_data()
    {
        QTest::addColumn<bool>("closed"); // the offer closed rather than a save cancelled
        QTest::newRow("save cancelled") << false;
        QTest::newRow("offer closed") << true;
    }
    void openStoppedByTheOfferDoesNotShowItsDialog()
    {
        QFETCH(bool, closed);
        const QString text = editor()->toPlainText();
        MessageBox::setNextAnswer(closed ? BoxAnswer::Cancel : BoxAnswer::Yes);
        FileDialog::setNextAnswer(std::nullopt); // the save dialog, or else the open dialog
        action("FileOpen")->trigger();
        QCOMPARE(editor()->toPlainText(), text);
        if (closed) {
            // The one queued answer is still there, so neither dialog took it. It is dropped here
            // because cleanup() requires an empty queue.
            QCOMPARE(FileDialog::pendingAnswers(), 1); // no dialog was shown
            FileDialog::clearAnswers();
        }
        // In the other row the save dialog has used up the single answer.
        QCOMPARE(FileDialog::pendingAnswers(), 0);
    }

    // A file named at start replaces the sample without the offer to save, and if it cannot be
    // read the sample stays, where Open would have left the template.
    void fileHandedOverAtStart()
    {
        const QString sample = editor()->toPlainText();
        window->openAtStart(path("gone.dbr"));
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(MessageBox::shown().front().text,
                 QStringLiteral("Cannot open file %1.").arg(path("gone.dbr")));
        QCOMPARE(editor()->toPlainText(), sample);
        // Forgets the error box so that the check at the end counts the second call alone.
        MessageBox::clearShown();

        QVERIFY(writeFile(path("given.dbr"), "Pos 3,\r\nPer 1,"));
        window->openAtStart(path("given.dbr"));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("Pos 3,\nPer 1,"));
        QVERIFY(MessageBox::shown().empty()); // no offer to save the sample
    }

    // The one case that goes through a real QFileDialog: no answer is queued, so the dialog itself
    // appears. The editor is cleared first to keep the offer to save out of the way.
    void realOpenDialog()
    {
        QVERIFY(writeFile(path("real.dbr"), "Pos 2,"));
        editor()->clear();
        QString title;
        QString name;
        // Must be set up before the action, since trigger() does not return until the dialog
        // closes. A QVERIFY in here leaves just the lambda; the captured title and name are
        // compared after the dialog is gone.
        const auto watch = testing_support::whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            title = dialog->windowTitle();
            name = dialog->objectName();
            // This is the name Qt gives the input line in its own, non-native dialog, so the case
            // depends on that dialog being used.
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

// The class with Q_OBJECT is defined in this .cpp and not in a header, so its moc output has to be
// included after it.
KORVALA_QTEST_MAIN(FileCommands)
#include "tst_file_commands.moc"
