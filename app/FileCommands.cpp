// The file commands of the main window: New (the template), Open, Save and
// the offer to save that comes before the editor is cleared. Files hold the
// editor's text as Windows-1251 bytes with the line breaks the document was
// loaded with (CR LF for new text), nothing else.

#include "app/Descriptions.h"
#include "app/TFormP.h"
#include "petri/NetPanel.h"
#include "petri/core/DescriptionLoad.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"

namespace app {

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
    const QByteArray bytes = platform::readUserFile(FileName, petri::DescriptionLimit);
    petri::DescriptionBuffer& buffer = m_panel->descriptionBuffer();
    if (petri::fillDescriptionBuffer(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                     buffer) == petri::LoadStop::TooLarge) {
        platform::MessageBox::show(this, QString::fromStdString(petri::fileTooLargeText()),
                                   QStringLiteral("Ошибка"), platform::BoxIcon::Warning);
        return;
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
    platform::saveFile(Save1.fileName(), Memo1->textBytes());
    return true;
}

} // namespace app
