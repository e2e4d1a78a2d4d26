#include "platform/FileDialog.h"

#include <QFileDialog>
#include <QStringList>

#include <deque>

namespace platform {

namespace {
std::deque<std::optional<QString>>& answers()
{
    static std::deque<std::optional<QString>> queue;
    return queue;
}

QString suffixOf(QString defaultExt)
{
    // "*.dbr" in the settings; Qt wants the bare "dbr".
    if (defaultExt.startsWith(QLatin1String("*.")))
        defaultExt.remove(0, 2);
    else if (defaultExt.startsWith(QLatin1Char('.')))
        defaultExt.remove(0, 1);
    return defaultExt;
}
} // namespace

FileDialog::FileDialog(Kind kind, FileDialogSettings settings)
    : m_kind(kind), m_settings(std::move(settings))
{}

QString FileDialog::qtFilter(const FileFilter& filter)
{
    // On Windows "*.*" matches every name; here it would miss names without a dot.
    const QString pattern =
        filter.pattern == QLatin1String("*.*") ? QStringLiteral("*") : filter.pattern;
    return filter.label + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

bool FileDialog::execute(QWidget* owner)
{
    if (!answers().empty()) {
        const std::optional<QString> answer = answers().front();
        answers().pop_front();
        if (!answer)
            return false;
        m_settings.fileName = *answer;
        return true;
    }

    QFileDialog dialog(owner, m_settings.title);
    dialog.setObjectName(m_settings.name);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(m_kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const FileFilter& filter : m_settings.filters)
        filters << qtFilter(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.front());
    dialog.setDefaultSuffix(suffixOf(m_settings.defaultExt));
    dialog.setDirectory(m_settings.initialDir);
    if (!m_settings.fileName.isEmpty())
        dialog.selectFile(m_settings.fileName);

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    m_settings.fileName = dialog.selectedFiles().front();
    return true;
}

void FileDialog::setNextAnswer(std::optional<QString> fileName)
{
    answers().push_back(std::move(fileName));
}

void FileDialog::clearAnswers()
{
    answers().clear();
}

int FileDialog::pendingAnswers()
{
    return static_cast<int>(answers().size());
}

} // namespace platform
