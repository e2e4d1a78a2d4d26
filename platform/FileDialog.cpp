/*
 * Shows a file dialog from stored settings, or takes a queued answer in its place. After a choice
 * the typed name is completed with an extension and written back to the settings, where the next
 * execute() finds it as its start name. The queue of answers is shared by all dialogs and used up
 * first in, first out.
 */
#include "platform/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <deque>

namespace platform {

namespace {
std::deque<std::optional<QString>>& answers()
{
    static std::deque<std::optional<QString>> queue;
    return queue;
}

QString suffixOf(QString pattern)
{
    // "*.dbr" in the settings; the name takes the bare "dbr". "*.*" gives none.
    if (pattern.startsWith(QLatin1String("*.")))
        pattern.remove(0, 2);
    else if (pattern.startsWith(QLatin1Char('.')))
        pattern.remove(0, 1);
    // A wildcard still left means there is no single extension to take: "*.a *.b" has become "a
    // *.b" and gives none.
    if (pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?')))
        return QString();
    return pattern;
}

// Which of the filters is chosen; with their details hidden the dialog names
// a filter by its label alone.
int chosenFilter(const QFileDialog& dialog, const std::vector<FileFilter>& filters)
{
    const QString selected = dialog.selectedNameFilter();
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (selected == FileDialog::qtFilter(filters[i]) || selected == filters[i].label.trimmed())
            return int(i);
    }
    // Second try, for a filter name the dialog has cut short. An empty selection is ruled out
    // because every text starts with it.
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (!selected.isEmpty() && FileDialog::qtFilter(filters[i]).startsWith(selected))
            return int(i);
    }
    // Also the result when there are no filters; withExtension checks the range before it uses the
    // index.
    return 0;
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
        // Copied before pop_front() destroys the element. The name is taken as queued, with no
        // extension added, and a queued cancel leaves the stored name alone.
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
    // This is why chosenFilter also compares bare labels.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(m_kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const FileFilter& filter : m_settings.filters)
        filters << qtFilter(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.front());
    // The extension is added below, not by Qt: it follows the chosen filter,
    // and the open dialog takes an existing file by its exact name.
    dialog.setDirectory(m_settings.initialDir);
    // Comes after setDirectory: a name with its own path moves the dialog to that folder, which
    // setting the directory later would undo.
    if (!m_settings.fileName.isEmpty())
        dialog.selectFile(m_settings.fileName);

    // A cancelled dialog keeps the name chosen before.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    m_settings.fileName =
        withExtension(dialog.selectedFiles().front(), chosenFilter(dialog, m_settings.filters));
    return true;
}

// Any dot in the last part of the path counts as an extension, so "net.v2" stays as it is. "net"
// becomes "net.dbr" under "*.dbr"; under "*.*" the filter gives nothing and the default extension
// is tried, and if that is empty too the name stays bare.
QString FileDialog::withExtension(const QString& fileName, int filter) const
{
    const QFileInfo info(fileName);
    if (info.fileName().contains(QLatin1Char('.')) || info.isDir() ||
        (m_kind == Kind::Open && info.exists()))
        return fileName;
    QString suffix;
    if (filter >= 0 && std::size_t(filter) < m_settings.filters.size())
        suffix = suffixOf(m_settings.filters[std::size_t(filter)].pattern);
    if (suffix.isEmpty())
        suffix = suffixOf(m_settings.defaultExt);
    return suffix.isEmpty() ? fileName : fileName + QLatin1Char('.') + suffix;
}

// Answers add up: each call serves one later execute(), and std::nullopt queues a cancel.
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
