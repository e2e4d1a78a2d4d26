#pragma once
// Open and save dialogs with the settings of the original program: title,
// filters (label and pattern pairs, the first selected), a default extension
// written as "*.dbr" (a typed name without one takes the chosen filter's, or
// this one), a start name and the initial folder text, passed on
// unchanged. Neither demands an existing file, the save dialog does not ask
// before replacing one, and each remembers the last name chosen.
//
// Qt's own widget dialog is used, never a native one, so that tests can drive
// it. Tests may also queue answers (a name, or a cancel) through the seam.

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace platform {

struct FileFilter
{
    QString label;
    QString pattern;
};

struct FileDialogSettings
{
    QString title;
    std::vector<FileFilter> filters;
    QString defaultExt;
    QString fileName;
    QString initialDir;
    QString name; // the dialog's object name, for tests and accessibility tools
};

class FileDialog
{
public:
    enum class Kind
    {
        Open,
        Save
    };

    FileDialog(Kind kind, FileDialogSettings settings);

    // True when the user chose a file; fileName() then holds it.
    bool execute(QWidget* owner);
    QString fileName() const { return m_settings.fileName; }
    const FileDialogSettings& settings() const { return m_settings; }
    Kind kind() const { return m_kind; }

    // Test seam: the next execute() of any dialog takes a queued answer
    // (a file name, or std::nullopt for cancel) instead of showing itself.
    static void setNextAnswer(std::optional<QString> fileName);
    static void clearAnswers();
    static int pendingAnswers();

    // The Qt name filter for a label and pattern ("*.*" means every file).
    static QString qtFilter(const FileFilter& filter);

private:
    // A name typed without an extension takes the chosen filter's (the
    // default one under "*.*"); the open dialog keeps the name of an existing file.
    QString withExtension(const QString& fileName, int filter) const;

    Kind m_kind;
    FileDialogSettings m_settings;
};

} // namespace platform
