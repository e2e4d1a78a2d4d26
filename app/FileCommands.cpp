// The file commands of the main window: New (the template), Open, Save and
// the offer to save that comes before the editor is cleared. Files hold the
// editor's text as Windows-1251 bytes with the line breaks the document was
// loaded with (CR LF for new text), nothing else.

#include "app/Descriptions.h"
#include "app/TFormP.h"
#include "petri/NetPanel.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace app {

namespace {

std::string shownName(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName).toStdString();
}

[[noreturn]] void cannotCreate(const QString& fileName)
{
    throw platform::Error("Cannot create file " + shownName(fileName));
}

} // namespace

void TFormP::FileNewClick(QObject*)
{
    newDescription();
}

void TFormP::FileOpenClick(QObject*)
{
    openDescription();
}

void TFormP::FileSaveClick(QObject*)
{
    saveDescription();
}

bool TFormP::AskSave()
{
    if (!Memo1->isEmpty()) {
        const platform::BoxAnswer answer = platform::MessageBox::show(
            this, QStringLiteral("Сохранить текущий файл?"), QStringLiteral("Внимание"),
            platform::BoxIcon::None, platform::BoxButtons::YesNo);
        // A box closed without an answer, or a save that was cancelled or
        // failed, keeps the text: nothing is lost.
        if (answer == platform::BoxAnswer::Cancel)
            return false;
        if (answer == platform::BoxAnswer::Yes && !saveDescription())
            return false;
    }
    Memo1->clear();
    return true;
}

bool TFormP::newDescription()
{
    if (!AskSave())
        return false;
    Memo1->setLines(templateDescription());
    m_panel->DeleteNet();
    return true;
}

bool TFormP::openDescription()
{
    if (!newDescription())
        return false;
    if (!Open1.execute(this))
        return true;
    LoadDescription(Open1.fileName());
    return true;
}

void TFormP::openAtStart(const QString& fileName)
{
    // When the file cannot be loaded the sample stays, as after a failed Open.
    platform::Application::run([&] { LoadDescription(fileName); });
}

void TFormP::LoadDescription(const QString& FileName)
{
    // Read only: a description that may not be written is still read.
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Error("Cannot open file " + shownName(FileName));

    petri::DescriptionBuffer& buffer = m_panel->descriptionBuffer();
    buffer.clear();
    if (file.size() > qint64(petri::DescriptionLimit)) {
        platform::MessageBox::show(
            this,
            QStringLiteral("Размер файла описания превышает допустимый размер - %1")
                .arg(petri::DescriptionLimit),
            QStringLiteral("Ошибка"), platform::BoxIcon::Warning);
        return;
    }
    // Never more than the buffer holds, even from a file that grows as it is read.
    // A short read passes; a failed one is no file at all, and the editor keeps its text.
    if (file.read(buffer.data(), qint64(petri::DescriptionLimit)) < 0) {
        buffer.clear();
        throw platform::Error("Cannot open file " + shownName(FileName));
    }
    Memo1->setTextBytes(QByteArray(buffer.data()));
}

bool TFormP::replaceDescription(const QByteArray& bytes)
{
    if (!AskSave())
        return false;
    Memo1->setTextBytes(bytes);
    m_panel->DeleteNet();
    return true;
}

bool TFormP::saveDescription()
{
    if (!platform::mayStoreText(this, *Memo1) || !Save1.execute(this))
        return false;
    const QString fileName = Save1.fileName();
    const QFileInfo info(fileName);
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        cannotCreate(fileName);

    const QByteArray bytes = Memo1->textBytes();
    // A folder the user may not write takes no temporary file beside a file
    // the user may: that file is replaced in place, as Qt's direct-write
    // fallback would (which only knows the plain permission refusal).
    // The folder that counts is the one of the file a link leads to.
    if (info.exists() &&
        !QFileInfo(QFileInfo(info.canonicalFilePath()).absolutePath()).isWritable()) {
        QFile direct(fileName);
        if (!direct.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            direct.write(bytes) != bytes.size() || !direct.flush())
            cannotCreate(fileName);
        return true;
    }

    // Elsewhere the old file is replaced only once the new text has been written whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        cannotCreate(fileName);
    // flush() first: a write that failed in the buffer (a full disk) would
    // otherwise still let commit() replace the old file.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        cannotCreate(fileName);
    return true;
}

} // namespace app
