// File faults through the real main window: files that cannot be read by the
// user, that vanish or change between the dialog and the load, texts whose
// bytes are not what a UTF-8 world expects, and saves that the file system
// refuses (a full disk) or redirects (symbolic links). Each shows its box,
// keeps what the command's design keeps, and never leaves an old file broken.

#include "app/TFormP.h"
#include "petri/NetPanel.h"
#include "platform/FileDialog.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "support/Files.h"
#include "support/Modal.h"
#include "support/QtTestMain.h"
#include "support/ReadOnlyFile.h"
#include "support/SmallDisk.h"
#include "support/Win1251Iconv.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

using platform::BoxAnswer;
using platform::BoxIcon;
using platform::FileDialog;
using platform::MessageBox;

namespace {

// The text expected in the editor after a failed or refused load. In the Create case below the
// editor is cleared first, so there the template can only have come from the failed command
// itself.
const QStringList TemplateLines{"Pos 0,", "",        "Per 0,", "",        "In {},",
                                "",       "Out {},", "",       "Marks {}"};

// Set in the copy of this test that runs as another user: the folder the
// first copy prepared.
const char* const ChildFolderVariable = "KORVALA_FAULTS_FOLDER";

using testing_support::readAll;
using testing_support::writeFile;

// The exact text of the box. The path must be the one given to the dialog, unresolved: saving
// through a link reports the link, not the file it leads to.
QString cannotOpen(const QString& path)
{
    return QStringLiteral("Cannot open file %1.").arg(path);
}
QString cannotCreate(const QString& path)
{
    return QStringLiteral("Cannot create file %1.").arg(path);
}
// Belongs to the Warning icon, while a file that cannot be opened gives Stop. The limit is
// inclusive: 512 bytes load, and the 600-byte row below gets this box.
const QString TooBig = QStringLiteral("Размер файла описания превышает допустимый размер - 512");

// The editor text the bytes stand for: every byte its Windows-1251 character,
// CR LF a line break.
QString textOf(const QByteArray& bytes)
{
    // The cast to unsigned char matters because char may be signed: 0xd0 would otherwise reach the
    // table as a negative number. Bytes 0xd0 0x96 give two characters, not one Cyrillic letter.
    // Line breaks are joined after decoding, so a CR or LF standing alone stays as it is.
    QString text;
    for (const char byte : bytes)
        text += QChar(testing_support::win1251Char(static_cast<unsigned char>(byte)));
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// Each case gets its own window and temporary folder. A case prepares files, queues the answers
// for the boxes and dialogs, triggers the real menu action, and then compares the recorded boxes,
// the editor and the bytes on disk. Answers must be queued before the action, because the command
// asks for them while trigger() is still running.
class FileFaults : public testing_support::WindowTest<app::TFormP>
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    platform::Memo* editor() { return window->editor(); }
    QString path(const QString& name) const { return dir->filePath(name); }
    // Gives an empty string when no box was shown, so a comparison fails with a readable message
    // instead of reading the back of an empty list.
    QString lastBox() const
    {
        return MessageBox::shown().empty() ? QString() : MessageBox::shown().back().text;
    }

    // Open, declining the offer to save, with the dialog answered by the seam.
    void openThroughTheSeam(const QString& file)
    {
        // The offer to save comes up even in an untouched window, because the editor already holds
        // the template. Without a queued No there would be no answer for it.
        MessageBox::setNextAnswer(BoxAnswer::No);
        FileDialog::setNextAnswer(file);
        action("FileOpen")->trigger();
    }
    void save(const QString& file)
    {
        FileDialog::setNextAnswer(file);
        action("FileSave")->trigger();
    }

    // Runs `command` with its file dialog answered for real: the name typed,
    // then `change` run once the dialog has taken the name and before the
    // command reads the file.
    void withRealOpenDialog(const QString& file, std::function<void()> change, const char* command)
    {
        // The watcher is set up before trigger(), which does not return until the modal dialog has
        // closed. The lambdas run inside that call, so their references to the locals here are
        // still valid.
        bool changed = false;
        const auto watch = testing_support::whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            // The signal comes while the dialog is accepting the name, after its own check that
            // the file exists. Changing the file any earlier would make the dialog refuse the
            // name, and the load would never be reached.
            connect(dialog, &QFileDialog::fileSelected, dialog, [&] {
                change();
                changed = true;
            });
            // This is the object name Qt gives the name field in its own widget dialog, so the
            // helper depends on that dialog being used and not a native one.
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(file);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        // An empty editor has nothing to save, so the answer is queued only when the offer will
        // come.
        if (!editor()->isEmpty())
            MessageBox::setNextAnswer(BoxAnswer::No);
        action(command)->trigger();
        // A failed check here returns from this helper only; the calling test still goes on to its
        // own comparisons.
        QVERIFY2(changed, "the dialog did not take the name");
    }

private slots:
    // Qt Test runs the private slots as tests, and one ending in _data supplies the rows for its
    // namesake. Cases destroy their windows one after another, so closing the last one must not
    // ask the application to quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        // The recorded boxes and queued names are static and outlive a case, so leftovers from the
        // one before are dropped before the new window exists.
        MessageBox::clearShown();
        FileDialog::clearAnswers();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        window = std::make_unique<app::TFormP>();
    }
    void cleanup()
    {
        // The window goes before the folder its files lie in. A name still queued at the end means
        // that a command never asked for a file, which fails the case even if its other checks
        // passed.
        window.reset();
        dir.reset();
        QCOMPARE(FileDialog::pendingAnswers(), 0);
    }

    // Root reads every file, so this case runs in a copy of the test started
    // as an ordinary user, on files that root prepared.
    void unreadableFile_data()
    {
        // The first file can be reached but not read; the second has ordinary permissions but lies
        // in a folder that cannot be passed through.
        QTest::addColumn<QString>("name");
        QTest::newRow("no read permission") << "locked.dbr";
        QTest::newRow("folder without search permission") << "closed/inside.dbr";
    }
    void unreadableFile()
    {
        QFETCH(QString, name);
        // The variable tells the two roles apart. When it is set, this is the copy: it uses the
        // folder prepared by the first process, not the one its own init() made, and returns
        // before it could start another copy.
        const QByteArray childFolder = qgetenv(ChildFolderVariable);
        if (!childFolder.isEmpty()) {
            const QString file = QDir(QString::fromLocal8Bit(childFolder)).filePath(name);
            QVERIFY2(!QFile(file).open(QIODevice::ReadOnly), "the file is readable after all");
            openThroughTheSeam(file);
            QCOMPARE(lastBox(), cannotOpen(file));
            QCOMPARE(MessageBox::shown().back().icon, BoxIcon::Stop);
            QCOMPARE(editor()->lines(), TemplateLines);
            return;
        }

        // The files are written before the permissions are cut, since an ordinary user could no
        // longer create anything in "closed" without its search bit.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("closed")));
        QVERIFY(writeFile(path(QStringLiteral("locked.dbr")), "Pos 1,"));
        QVERIFY(writeFile(path(QStringLiteral("closed/inside.dbr")), "Pos 1,"));
        QFile::setPermissions(path(QStringLiteral("locked.dbr")), QFileDevice::WriteOwner);
        QFile::setPermissions(path(QStringLiteral("closed")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A temporary folder is open to its owner only. Others need read and search permission
        // here, or the other user would be stopped at this folder and the two rows would not test
        // their own obstacles.
        QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
        // Without its search bit an ordinary user could not empty "closed", and cleanup() could
        // not remove the folder. The guard also runs when a check fails or the case is skipped, as
        // both return from the function.
        const auto restore = qScopeGuard([this] {
            QFile::setPermissions(path(QStringLiteral("closed")), QFileDevice::ReadOwner |
                                                                      QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner);
        });
        // An ordinary user is already subject to the permissions, so no second process is needed.
        if (::geteuid() != 0) {
            const QString file = path(name);
            openThroughTheSeam(file);
            QCOMPARE(lastBox(), cannotOpen(file));
            QCOMPARE(editor()->lines(), TemplateLines);
            return;
        }

        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("running as root with no user \"nobody\" or no setpriv: cannot test an "
                  "unreadable file");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The copy needs no display, and gets a home and a working folder that do not depend on
        // what root's own folders allow. Merged channels put the errors of setpriv and the test's
        // report into one output, which is searched below.
        environment.insert(QString::fromLatin1(ChildFolderVariable), dir->path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), dir->path());
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(QDir::tempPath());
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The last argument is Qt Test's "function:row" form, for example "unreadableFile:no read
        // permission", so the copy runs just the current row. Clearing the groups keeps root's
        // supplementary groups from granting access.
        child.start(
            QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
             QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
             QStringLiteral("--"), QCoreApplication::applicationFilePath(),
             QStringLiteral("unreadableFile:%1").arg(QString::fromUtf8(QTest::currentDataTag()))});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        // This combination means that the program could not be started at all, for example because
        // its build folder is closed to the other user. A real test failure prints "FAIL!" and is
        // not skipped.
        if (output.contains("Permission denied") && child.exitCode() != 0 &&
            !output.contains("FAIL!"))
            QSKIP(qPrintable(QStringLiteral("the test cannot run as \"nobody\" here: %1")
                                 .arg(QString::fromLocal8Bit(output.left(300)))));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        // Exit code 0 is not enough, because a skipped run also ends with it. The PASS line shows
        // that the row was really carried out.
        QVERIFY2(output.contains("PASS   : FileFaults::unreadableFile"), output.constData());
    }

    // The dialog has taken an existing name; the file changes before the load.
    void fileChangesBetweenDialogAndLoad_data()
    {
        QTest::addColumn<int>("change"); // 0 removed, 1 a folder now, 2 grown past the limit
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("tooBig");
        QTest::newRow("removed, Open") << 0 << "FileOpen" << false;
        QTest::newRow("removed, Create from an empty editor") << 0 << "mNetCreate" << false;
        QTest::newRow("a folder now") << 1 << "FileOpen" << false;
        QTest::newRow("grown past the limit") << 2 << "FileOpen" << true;
    }
    void fileChangesBetweenDialogAndLoad()
    {
        QFETCH(int, change);
        QFETCH(QString, command);
        QFETCH(bool, tooBig);
        const QString file = path(QStringLiteral("moving.dbr"));
        QVERIFY(writeFile(file, "Pos 1, Per 1, In {0}, Out {1}, Marks {0}"));
        // A net is built first, so that its absence at the end proves something.
        window->netPanel().CreateNet();
        QVERIFY(window->netPanel().net());
        if (command == QLatin1String("mNetCreate"))
            editor()->clear(); // the command opens a file first
        withRealOpenDialog(
            file,
            [&] {
                // The file goes in all three cases: a folder cannot be made while a file holds the
                // name. Case 2 then writes 600 bytes, 88 over the limit.
                QFile::remove(file);
                if (change == 1)
                    QDir().mkdir(file);
                else if (change == 2)
                    writeFile(file, QByteArray(600, 'x'));
            },
            command.toLatin1().constData());
        // A folder under the chosen name is reported just like a missing file.
        QCOMPARE(lastBox(), tooBig ? TooBig : cannotOpen(file));
        QCOMPARE(MessageBox::shown().back().icon, tooBig ? BoxIcon::Warning : BoxIcon::Stop);
        QCOMPARE(editor()->lines(), TemplateLines);
        QVERIFY(!window->netPanel().net()); // Open tore it down; Create built nothing
        QVERIFY(!action("mNetCycle")->isEnabled());
    }

    // Description files are Windows-1251 to us, whatever they were written as:
    // every byte is one character, and saving gives the same bytes back.
    void bytesAreCharactersOfTheCodePage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // These 128 bytes include 0xa0, the no-break space, and 0x98, to which Windows-1251
        // assigns no character; both must survive the round trip.
        QByteArray upper;
        for (int b = 128; b < 256; ++b)
            upper.append(char(b));
        QTest::newRow("bytes 128 to 255") << upper;
        // The next three rows are exactly 512 bytes long: 510 + 2, 509 + 3 and 511 + 1. Each must
        // load as 512 characters, with the last sequence neither joined into one character nor
        // dropped.
        QTest::newRow("512 bytes ending in a 2-byte UTF-8 character")
            << QByteArray(510, 'a') + QByteArray("\xd0\x96");
        QTest::newRow("512 bytes ending in a 3-byte UTF-8 character")
            << QByteArray(509, 'b') + QByteArray("\xe2\x82\xac");
        QTest::newRow("512 bytes ending in half a UTF-8 character")
            << QByteArray(511, 'c') + QByteArray("\xd0");
        // The mark must stay as three ordinary characters. The escape \xbf ends only because P is
        // not a hexadecimal digit; text starting with A to F would have to be a separate literal.
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xef\xbb\xbfPos 1,\r\nPer 1,");
        QTest::newRow("UTF-8 Cyrillic")
            << QByteArray("\xd0\xa4\xd0\xb8\xd1\x88\xd0\xba\xd0\xb8\r\n");
    }
    void bytesAreCharactersOfTheCodePage()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(bytes.size() <= 512);
        QVERIFY(writeFile(path(QStringLiteral("in.dbr")), bytes));
        openThroughTheSeam(path(QStringLiteral("in.dbr")));
        QCOMPARE(MessageBox::shown().size(), std::size_t(1)); // only the offer to save
        // The document's own characters: toPlainText() would show a no-break
        // space as a blank.
        QCOMPARE(
            editor()->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')),
            textOf(bytes));
        // Checks the encoding before the disk is involved: line breaks held as one character must
        // come back as CR LF.
        QCOMPARE(editor()->textBytes(), bytes);
        save(path(QStringLiteral("out.dbr")));
        // The count is still 1, so the save added no box.
        QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        QCOMPARE(readAll(path(QStringLiteral("out.dbr"))), bytes);
    }

    void saveOntoAFullDisk_data()
    {
        QTest::addColumn<bool>("offered"); // the save offered by New, not chosen
        QTest::addColumn<bool>("existing");
        QTest::newRow("over an old file") << false << true;
        QTest::newRow("a new file") << false << false;
        QTest::newRow("offered by New, over an old file") << true << true;
    }
    void saveOntoAFullDisk()
    {
        QFETCH(bool, offered);
        QFETCH(bool, existing);
        // A local object, so it is gone before cleanup() removes the folder it is mounted in.
        testing_support::SmallDisk disk(path(QStringLiteral("small")));
        if (!disk.mounted())
            QSKIP(qPrintable(
                QStringLiteral("cannot mount a small tmpfs here (%1); a full disk is not tested")
                    .arg(disk.error())));
        const QString file = path(QStringLiteral("small/net.dbr"));
        const QByteArray old("Pos 1,\r\nPer 1,\r\n");
        if (existing)
            QVERIFY(writeFile(file, old));
        // Filled after the old file is written, so that file has its space and nothing is left for
        // a new one.
        QVERIFY2(disk.fill(), "the small disk did not fill up");

        editor()->setPlainText(QString(3000, QLatin1Char('n')));
        const QString text = editor()->toPlainText();
        if (offered) {
            MessageBox::setNextAnswer(BoxAnswer::Yes);
            FileDialog::setNextAnswer(file);
            action("FileNew")->trigger();
            QCOMPARE(MessageBox::shown().size(), std::size_t(2)); // the offer, then the error
        } else {
            save(file);
            QCOMPARE(MessageBox::shown().size(), std::size_t(1));
        }
        QCOMPARE(lastBox(), cannotCreate(file));
        QCOMPARE(MessageBox::shown().back().icon, BoxIcon::Stop);
        QCOMPARE(editor()->toPlainText(), text); // New stopped before clearing it
        // readAll() gives "<unreadable>" for a file it cannot open, so the new-file row also
        // proves that no empty file was left under the name.
        QCOMPARE(readAll(file), existing ? old : QByteArray("<unreadable>"));
        // Nothing half-written is left behind.
        QCOMPARE(QDir(path(QStringLiteral("small"))).entryList(QDir::Files | QDir::Hidden),
                 existing ? QStringList({QStringLiteral("filler"), QStringLiteral("net.dbr")})
                          : QStringList({QStringLiteral("filler")}));
    }

    // A folder the user cannot write, holding a file the user can: there is no
    // room for a temporary file beside it, so the file is written in place.
    void saveOverAWritableFileInAFolderThatIsNot_data()
    {
        QTest::addColumn<bool>("throughALink"); // saved through a link in a writable folder
        QTest::newRow("the file itself") << false;
        QTest::newRow("through a link") << true;
    }
    void saveOverAWritableFileInAFolderThatIsNot()
    {
        QFETCH(bool, throughALink);
        const QString folder = path(QStringLiteral("shut"));
        const QString file = folder + QStringLiteral("/net.dbr");
        QVERIFY(QDir().mkdir(folder));
        // The 700 old bytes are far longer than the new text, which is 13 bytes (6 + 2 for the
        // line break + 5). If writing in place did not cut the file, the old tail would show in
        // the comparison.
        QVERIFY(writeFile(file, QByteArray(700, 'o')));
        const QString link = path(QStringLiteral("link.dbr"));
        QVERIFY(QFile::link(file, link));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const bool root = ::geteuid() == 0;
        // Permission bits do not stop root, so for root the folder is made immutable instead. That
        // blocks new entries in it but not writing to the file already there.
        const bool shut = !root || testing_support::setImmutable(folder, true);
        // The immutable flag must go first, because permissions cannot be changed while it is set.
        // The write bit is then needed for cleanup() to delete the file.
        const auto reopen = qScopeGuard([&] {
            if (root)
                testing_support::setImmutable(folder, false);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        });
        // Tries the folder in practice, since some file systems ignore these settings.
        QFile probe(folder + QStringLiteral("/probe"));
        if (!shut || probe.open(QIODevice::WriteOnly))
            QSKIP("cannot make a folder unwritable for this user on this file system");
        // ReadWrite does not truncate, so the old text is still whole when the save begins.
        QFile writable(file);
        QVERIFY2(writable.open(QIODevice::ReadWrite), "the file itself is not writable");
        writable.close();

        editor()->setPlainText(QStringLiteral("Pos 2,\nФишки"));
        const QByteArray bytes = editor()->textBytes();
        save(throughALink ? link : file);
        QVERIFY2(MessageBox::shown().empty(), qPrintable(lastBox()));
        QCOMPARE(readAll(file), bytes);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("net.dbr")});
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // The same folder on a full disk: the file is rewritten in place only when
    // the new text is known to fit, and otherwise keeps every old byte.
    void saveInPlaceOnAFullDisk_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("fits");
        // The old text is 16 + 197 = 213 bytes. With 4096-byte blocks, 5000 bytes need a second
        // block that the full disk cannot give, 300 grow the file inside the block it has, and 20
        // also require it to be shortened.
        QTest::newRow("larger than the file's blocks") << 5000 << false;
        QTest::newRow("within the file's own block") << 300 << true;
        QTest::newRow("shorter than the old text") << 20 << true;
    }
    void saveInPlaceOnAFullDisk()
    {
        QFETCH(int, size);
        QFETCH(bool, fits);
        testing_support::SmallDisk disk(path(QStringLiteral("small")));
        if (!disk.mounted())
            QSKIP(qPrintable(
                QStringLiteral("cannot mount a small tmpfs here (%1); a full disk is not tested")
                    .arg(disk.error())));
        const QString folder = path(QStringLiteral("small/shut"));
        const QString file = folder + QStringLiteral("/net.dbr");
        QVERIFY(QDir().mkdir(folder));
        const QByteArray old = QByteArray("Pos 1,\r\nPer 1,\r\n") + QByteArray(197, 'o');
        QVERIFY(writeFile(file, old));
        QVERIFY2(disk.fill(), "the small disk did not fill up");
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const bool root = ::geteuid() == 0;
        const bool shut = !root || testing_support::setImmutable(folder, true);
        // Declared after the disk and so run before the disk is destroyed, while the folder still
        // exists.
        const auto reopen = qScopeGuard([&] {
            if (root)
                testing_support::setImmutable(folder, false);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        });
        QFile probe(folder + QStringLiteral("/probe"));
        if (!shut || probe.open(QIODevice::WriteOnly))
            QSKIP("cannot make a folder unwritable for this user on this file system");

        editor()->setPlainText(QString(size, QLatin1Char('n')));
        const QByteArray bytes = editor()->textBytes();
        save(file);
        if (fits) {
            QVERIFY2(MessageBox::shown().empty(), qPrintable(lastBox()));
            QCOMPARE(readAll(file), bytes);
        } else {
            QCOMPARE(lastBox(), cannotCreate(file));
            QCOMPARE(MessageBox::shown().back().icon, BoxIcon::Stop);
            // The refusal must come before the first old byte is overwritten, as there is no
            // second copy to restore from.
            QCOMPARE(readAll(file), old);
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("net.dbr")});
    }

    // Saving through a symbolic link writes the file the link leads to and
    // keeps the link.
    void saveOverASymbolicLink_data()
    {
        QTest::addColumn<QString>("linkTo");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("to a file") << "target.dbr" << true;
        QTest::newRow("to a link to a file") << "middle.dbr" << true;
        QTest::newRow("dangling") << "target.dbr" << false;
    }
    void saveOverASymbolicLink()
    {
        QFETCH(QString, linkTo);
        QFETCH(bool, targetExists);
        const QString target = path(QStringLiteral("target.dbr"));
        const QString link = path(QStringLiteral("link.dbr"));
        if (targetExists)
            QVERIFY(writeFile(target, QByteArray(900, 'o')));
        // The middle link always leads to the target, so the second row gives the chain link.dbr,
        // middle.dbr, target.dbr. In the dangling row the target does not exist, and the save has
        // to create it.
        QVERIFY(QFile::link(target, path(QStringLiteral("middle.dbr"))));
        QVERIFY(QFile::link(path(linkTo), link));

        editor()->setPlainText(QStringLiteral("Pos 2,\nФишки"));
        const QByteArray bytes = editor()->textBytes();
        save(link);
        QVERIFY2(MessageBox::shown().empty(), qPrintable(lastBox()));
        QCOMPARE(readAll(target), bytes);
        QVERIFY(QFileInfo(link).isSymLink());
        // symLinkTarget() follows one step only. In the chain it must still give middle.dbr, which
        // shows that the link was not replaced by one straight to the target.
        QCOMPARE(QFileInfo(link).symLinkTarget(), path(linkTo));
        QVERIFY(QFileInfo(path(QStringLiteral("middle.dbr"))).isSymLink());
        QVERIFY(!QFileInfo(target).isSymLink());
        // And the link loads what was saved.
        openThroughTheSeam(link);
        QCOMPARE(editor()->textBytes(), bytes);
    }

    void saveThroughALinkToAnUnwritableFile()
    {
        const QString target = path(QStringLiteral("kept.dbr"));
        const QString link = path(QStringLiteral("link.dbr"));
        QVERIFY(writeFile(target, "old text"));
        QVERIFY(QFile::link(target, link));
        if (!testing_support::makeUnwritable(target))
            QSKIP("cannot make a file unwritable for this user on this file system");
        save(link);
        // Unlocked before the comparisons, because a failing one returns at once and would leave
        // cleanup() with a locked file.
        testing_support::makeWritable(target);
        QCOMPARE(lastBox(), cannotCreate(link));
        QCOMPARE(readAll(target), QByteArray("old text"));
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // Names the file system refuses outright.
    void namesTheFileSystemRefuses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saving");
        // 304 characters, over the 255-byte limit that common Linux file systems set for one name.
        const QString tooLong = QString(300, QLatin1Char('n')) + QStringLiteral(".dbr");
        QTest::newRow("open a name too long") << tooLong << false;
        QTest::newRow("save a name too long") << tooLong << true;
        QTest::newRow("open a file as a folder") << "plain.dbr/inner.dbr" << false;
        QTest::newRow("save under a file as a folder") << "plain.dbr/inner.dbr" << true;
    }
    void namesTheFileSystemRefuses()
    {
        QFETCH(QString, name);
        QFETCH(bool, saving);
        QVERIFY(writeFile(path(QStringLiteral("plain.dbr")), "plain"));
        const QString file = path(name);
        // A failed save leaves the text alone, while a failed open ends with the template. The
        // plain file used as a folder must keep its bytes either way.
        const QString text = editor()->toPlainText();
        if (saving) {
            save(file);
            QCOMPARE(lastBox(), cannotCreate(file));
            QCOMPARE(editor()->toPlainText(), text);
        } else {
            openThroughTheSeam(file);
            QCOMPARE(lastBox(), cannotOpen(file));
            QCOMPARE(editor()->lines(), TemplateLines);
        }
        QCOMPARE(readAll(path(QStringLiteral("plain.dbr"))), QByteArray("plain"));
    }
};

KORVALA_QTEST_MAIN(FileFaults)
#include "tst_file_faults.moc"
