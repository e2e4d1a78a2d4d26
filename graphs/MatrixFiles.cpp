/*
 * Moves the graph window's data between its controls and disk files through three context-menu
 * commands. Each command asks a file dialog for a name and returns at once when the dialog is
 * cancelled. Loading parses the whole CSV before it touches the window, then sets the vertex
 * count, the distances and the coefficients; saving gathers the cells or the log lines first and
 * writes them in one call. One helper object, a child of the window, holds the dialogs and serves
 * the three actions.
 */
#include "graphs/MatrixFiles.h"

#include "graphs/TForm1.h"
#include "graphs/core/MatrixCsv.h"
#include "platform/Application.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/SpinEdit.h"
#include "platform/StringGrid.h"

#include <QAction>

namespace graphs {

namespace {

void writeWhole(const QString& fileName, const std::string& bytes)
{
    platform::saveFile(fileName, QByteArray::fromStdString(bytes));
}

platform::FileDialogSettings csvSettings(const char* title, const char* name)
{
    return {QString::fromUtf8(title),
            {{QStringLiteral("Таблицы CSV"), QStringLiteral("*.csv")},
             {QStringLiteral("Все файлы"), QStringLiteral("*.*")}},
            QStringLiteral("*.csv"),
            QString(),
            QString(),
            QString::fromLatin1(name)};
}

// Deleted with the window as its child, so it needs no other owner and m_window needs no null
// check. The dialogs are members, so repeated commands reuse the same objects.
class MatrixFiles : public QObject
{
public:
    explicit MatrixFiles(TForm1& window)
        : QObject(&window), m_window(window),
          m_loadDialog(platform::FileDialog::Kind::Open,
                       csvSettings("Загрузка матрицы из CSV", "LoadMatrixDialog")),
          m_saveDialog(platform::FileDialog::Kind::Save,
                       csvSettings("Сохранение матрицы в CSV", "SaveMatrixDialog")),
          m_logDialog(platform::FileDialog::Kind::Save,
                      {QStringLiteral("Сохранение журнала"),
                       {{QStringLiteral("Текстовые файлы"), QStringLiteral("*.txt")},
                        {QStringLiteral("Все файлы"), QStringLiteral("*.*")}},
                       QStringLiteral("*.txt"),
                       QString(),
                       QString(),
                       QStringLiteral("SaveLogDialog")})
    {}

    void loadMatrix();
    void saveMatrix();
    void saveLog();

private:
    TForm1& m_window;
    platform::FileDialog m_loadDialog, m_saveDialog, m_logDialog;
};

void MatrixFiles::loadMatrix()
{
    if (!m_loadDialog.execute(&m_window))
        return;
    const QString fileName = m_loadDialog.fileName();
    const QByteArray bytes = platform::readUserFile(fileName, CsvSizeLimit);
    // The view borrows its text from bytes, which must therefore live until the parse returns.
    const CsvReadResult read =
        readMatrixCsv(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!read.ok()) {
        platform::MessageBox::show(&m_window, QString::fromStdString(read.error),
                                   QString::fromUtf8(MatrixCsvCaption), platform::BoxIcon::Warning);
        return;
    }
    // The vertex count first: its change resets the diagonal and the
    // coefficients, which the file then overwrites.
    const CsvMatrix& matrix = read.matrix;
    const int N = matrix.N;
    m_window.vertexCount()->setValue(N);
    platform::StringGrid* grid = m_window.matrix();
    // Row 0 and column 0 of the grid hold the vertex numbers, hence the + 1, and setCell takes the
    // column first. With N = 3, the distance for i = 1, j = 2 is matrix.cells[5] and goes to
    // column 3, row 2.
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j)
            grid->setCell(j + 1, i + 1,
                          QString::fromStdString(matrix.cells[std::size_t(i * N + j)]));
        // The coefficient grid has no header row, so i is not shifted. A file without coefficients
        // gives every vertex 1, the value ResizeGrids also starts from.
        m_window.coefficients()->setCell(
            0, i,
            matrix.coeffs.empty() ? QStringLiteral("1")
                                  : QString::fromStdString(matrix.coeffs[std::size_t(i)]));
    }
}

void MatrixFiles::saveMatrix()
{
    if (!m_saveDialog.execute(&m_window))
        return;
    CsvMatrix matrix;
    matrix.N = m_window.vertexCount()->value();
    // Row by row, so that cell (i, j) lands at index i * N + j, where loadMatrix looks for it. The
    // texts are taken as they stand; no number is parsed here.
    for (int i = 0; i < matrix.N; ++i) {
        for (int j = 0; j < matrix.N; ++j)
            matrix.cells.push_back(m_window.matrix()->cell(j + 1, i + 1).toStdString());
        matrix.coeffs.push_back(m_window.coefficients()->cell(0, i).toStdString());
    }
    writeWhole(m_saveDialog.fileName(), writeMatrixCsv(matrix));
}

void MatrixFiles::saveLog()
{
    if (!m_logDialog.execute(&m_window))
        return;
    // UTF-8, each line ended by a line feed, as korvala-batch prints its lines.
    std::string bytes;
    for (const QString& line : m_window.log()->lines())
        bytes += line.toStdString() + "\n";
    writeWhole(m_logDialog.fileName(), bytes);
}

QAction* addCommand(QWidget* widget, MatrixFiles* files, const char* name, const QString& caption,
                    void (MatrixFiles::*command)())
{
    auto* action = new QAction(caption, widget);
    action->setObjectName(QString::fromLatin1(name));
    // With files as the context object, Qt drops the connection when files is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(action, &QAction::triggered, files, [files, command] {
        platform::Application::run([files, command] { (files->*command)(); });
    });
    widget->addAction(action);
    return action;
}

} // namespace

void installMatrixFiles(TForm1& window)
{
    auto* files = new MatrixFiles(window);
    window.matrix()->setContextMenuPolicy(Qt::ActionsContextMenu); // the log has a menu of its own
    addCommand(window.matrix(), files, "mLoadMatrixCsv",
               QStringLiteral("Загрузить матрицу из CSV…"), &MatrixFiles::loadMatrix);
    addCommand(window.matrix(), files, "mSaveMatrixCsv", QStringLiteral("Сохранить матрицу в CSV…"),
               &MatrixFiles::saveMatrix);
    addCommand(window.log(), files, "mSaveLog", QStringLiteral("Сохранить журнал…"),
               &MatrixFiles::saveLog);
}

} // namespace graphs
