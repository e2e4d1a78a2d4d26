/*
 * Moves nets between PNML files and the program through three menu commands held by one object
 * that the main window owns. Export joins the built net, its initial marking and, when one fits,
 * the drawing into a file. Import parses the whole file before touching the editor, then replaces
 * the text and stores the file's node positions for the next drawing. The file analysis reads the
 * net into a separate report window, and only a file that import could also take gives that report
 * a way to load a marking into the editor.
 */
#include "app/PnmlCommands.h"

#include "app/TFormP.h"
#include "petri/AnalysisWindow.h"
#include "petri/DrawingMemory.h"
#include "petri/NetPanel.h"
#include "petri/core/Pnml.h"
#include "platform/Application.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>
#include <optional>

namespace app {

namespace {

std::vector<platform::FileFilter> pnmlFilters()
{
    return {{QStringLiteral("Сети PNML"), QStringLiteral("*.pnml")},
            {QStringLiteral("Файлы XML"), QStringLiteral("*.xml")},
            {QStringLiteral("Все файлы"), QStringLiteral("*.*")}};
}

// The dialogs live as long as the window, so each remembers its last file.
class PnmlCommands : public QObject
{
public:
    // Being a child of the window, the object is deleted with it, so the reference in m_window
    // stays valid for as long as a command can run.
    explicit PnmlCommands(TFormP& window)
        : QObject(&window), m_window(window),
          m_exportDialog(platform::FileDialog::Kind::Save,
                         {QString::fromUtf8(PnmlExportCaption), pnmlFilters(),
                          QStringLiteral("*.pnml"), QString(), QString(),
                          QStringLiteral("ExportPnmlDialog")}),
          m_importDialog(platform::FileDialog::Kind::Open,
                         {QString::fromUtf8(PnmlImportCaption), pnmlFilters(),
                          QStringLiteral("*.pnml"), QString(), QString(),
                          QStringLiteral("ImportPnmlDialog")}),
          m_analyseDialog(platform::FileDialog::Kind::Open,
                          {QString::fromUtf8(PnmlAnalyseCaption), pnmlFilters(),
                           QStringLiteral("*.pnml"), QString(), QString(),
                           QStringLiteral("AnalysePnmlDialog")})
    {}

    void exportNet();
    void importNet();
    void analyseFile();

private:
    void warn(const std::string& text, const char* caption)
    {
        platform::MessageBox::show(&m_window, QString::fromStdString(text),
                                   QString::fromUtf8(caption), platform::BoxIcon::Warning);
    }

    TFormP& m_window;
    platform::FileDialog m_exportDialog;
    platform::FileDialog m_importDialog;
    platform::FileDialog m_analyseDialog;
};

namespace {

// Where "Схема сети" has drawn the net, when it has: the file then opens in
// another editor looking as it does here. A drawing edited beyond the top
// or the left edge is moved back, since other editors take no negative places.
std::optional<petri::PnmlPositions> drawnPositions(const QWidget& mainWindow,
                                                   const petri::DmManager& net)
{
    // Without a remembered drawing the writer gets no positions and the net is exported without
    // them.
    const petri::DrawingMemory* memory = petri::DrawingMemory::of(&mainWindow);
    if (!memory || !memory->geometry())
        return std::nullopt;
    const petri::NetGeometry& drawn = *memory->geometry();
    // Both counts are compared, not just the sum: a drawing of 5 places and 4 transitions has 9
    // nodes, as has a net of 4 places and 5 transitions, yet its positions would land on the wrong
    // nodes.
    if (drawn.places != net.PosCount || drawn.transitions != net.PerCount ||
        drawn.nodes.size() != std::size_t(net.PosCount) + std::size_t(net.PerCount))
        return std::nullopt; // a drawing of another net
    // Starting from zero means that left and top are never positive: a drawing that lies wholly
    // inside the positive quarter keeps its coordinates and is not pulled to the corner.
    double left = 0, top = 0;
    for (std::size_t i = 0; i < drawn.nodes.size(); ++i) {
        // Nodes are stored with the places first and the transitions after them, so the index
        // alone tells the kind. filePositions builds its list in the same order.
        const bool place = i < std::size_t(net.PosCount);
        const double halfWidth =
            (place ? petri::NetScheme::PlaceSize : petri::NetScheme::BarWidth) / 2;
        const double halfHeight =
            (place ? petri::NetScheme::PlaceSize : petri::NetScheme::BarHeight) / 2;
        // The outer edge counts, not the centre. With a half width of 10, a centre at x = 4 gives
        // left = -6, and the second loop then writes that centre as 4 + 6 = 10.
        left = std::min(left, drawn.nodes[i].centre.x - halfWidth);
        top = std::min(top, drawn.nodes[i].centre.y - halfHeight);
    }
    petri::PnmlPositions positions;
    for (std::size_t i = 0; i < drawn.nodes.size(); ++i) {
        const petri::PnmlPoint at{drawn.nodes[i].centre.x - left, drawn.nodes[i].centre.y - top};
        (i < std::size_t(net.PosCount) ? positions.places : positions.transitions).push_back(at);
    }
    return positions;
}

// The places a file gives for every node, as a drawing the next build of its
// net starts from; none when it leaves out any node's.
std::optional<petri::NetGeometry> filePositions(const petri::PnmlReadResult& read)
{
    // Places are appended before transitions, which is the node order drawnPositions relies on
    // when an imported net is exported again.
    petri::NetGeometry geometry;
    geometry.places = read.net.PosCount;
    geometry.transitions = read.net.PerCount;
    for (const auto* list : {&read.placeAt, &read.transitionAt})
        for (const std::optional<petri::PnmlPoint>& at : *list) {
            // One node without a position drops the whole drawing; a partial one would break the
            // rule that the node count equals places plus transitions.
            if (!at)
                return std::nullopt;
            geometry.nodes.push_back({{at->x, at->y}, std::nullopt});
        }
    // A net without nodes passes the loop untouched, and an empty drawing is not worth keeping.
    if (geometry.nodes.empty())
        return std::nullopt;
    return geometry;
}

} // namespace

// Takes the arcs from the built net and not from the editor, so text changed since the last build
// does not reach the file.
void PnmlCommands::exportNet()
{
    petri::NetPanel& panel = m_window.netPanel();
    const petri::DmManager* net = panel.net();
    if (net == nullptr)
        return;
    // The net as built, with the marking read from the description.
    const petri::NetDescription description{net->PosCount, net->PerCount, net->InArcs, net->OutArcs,
                                            panel.initialMarks()};
    if (!m_exportDialog.execute(&m_window))
        return;
    const QString fileName = m_exportDialog.fileName();
    const std::optional<petri::PnmlPositions> positions = drawnPositions(m_window, *net);
    // The net is named after the file without its last extension: "line.v2.pnml" gives "line.v2".
    // A null pointer tells the writer that there are no positions.
    const petri::PnmlWriteResult written =
        petri::writePnml(description, QFileInfo(fileName).completeBaseName().toStdString(),
                         positions ? &*positions : nullptr);
    if (!written.ok()) {
        warn(written.error, PnmlExportCaption);
        return;
    }
    // Reached only when the writer succeeded, so a refused net leaves a file already under that
    // name as it was.
    platform::saveFile(fileName, QByteArray::fromStdString(written.xml));
}

// The steps run from harmless to destructive: choose, read, parse, and only then replace the text.
// A cancelled dialog or an unreadable model leaves the editor and the built net alone.
void PnmlCommands::importNet()
{
    if (!m_importDialog.execute(&m_window))
        return;
    const QString fileName = m_importDialog.fileName();
    // One byte past the limit is enough for the reader to say the file is too large.
    const QByteArray bytes = platform::readUserFile(fileName, petri::PnmlSizeLimit);
    const petri::PnmlReadResult read =
        petri::readPnml(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                        QFileInfo(fileName).fileName().toStdString());
    if (!read.ok()) {
        warn(read.error, PnmlImportCaption);
        return;
    }
    // False means the user kept the old text when asked about saving; the remembered drawing must
    // then stay too, because it still belongs to that text.
    if (!m_window.replaceDescription(
            QByteArray(read.description.data(), qsizetype(read.description.size()))))
        return;
    // After the text, which forgets the drawing before: the file's own places.
    if (petri::DrawingMemory* memory = petri::DrawingMemory::of(&m_window))
        if (std::optional<petri::NetGeometry> drawn = filePositions(read))
            memory->keep(std::move(*drawn));
}

// The wait cursor while a large file is read, put back on every way out.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Override cursors form a stack, so each set needs exactly one restore; a copy would restore
    // twice and take off a cursor set elsewhere.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Reads the file for the analysis under its own limits and, when it is small enough, a second time
// as import would, to learn whether the editor could hold the net.
void PnmlCommands::analyseFile()
{
    if (!m_analyseDialog.execute(&m_window))
        return;
    const QString fileName = m_analyseDialog.fileName();
    petri::PnmlNetResult read;
    {
        // The block ends before the result is checked, so the warning box below appears with the
        // normal cursor.
        const WaitCursor wait;
        const platform::OpenedFile file = platform::openUserFile(fileName);
        read = petri::readPnmlNet(file.file.get(), petri::PnmlAnalysisLimits);
    }
    if (!read.ok()) {
        warn(read.error, PnmlAnalyseCaption);
        return;
    }
    petri::AnalysedFile analysed;
    analysed.fileName = fileName;
    // The net is moved out here; read.net must not be used after this line.
    analysed.net = petri::analysisNetOf(std::move(read.net));
    // The editor holds the net when "Импорт из PNML…" would take the file.
    petri::PnmlReadResult description;
    if (QFileInfo(fileName).size() <= qint64(petri::PnmlSizeLimit)) {
        const QByteArray bytes = platform::readUserFile(fileName, petri::PnmlSizeLimit);
        description =
            petri::readPnml(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                            QFileInfo(fileName).fileName().toStdString());
    }
    // A file that was too large was not read a second time, so its description is still empty and
    // goTo stays unset.
    if (description.ok() && !description.description.empty()) {
        TFormP& window = m_window;
        // The bytes are copied and captured by value, because the report calls goTo long after
        // this function and its local results are gone.
        const QByteArray text(description.description.data(),
                              qsizetype(description.description.size()));
        // The order matters: replacing the text deletes the old net, the build makes a new one
        // from the new text, and only then is there a net to take the marking. If the user
        // declines the replacement or the build yields no net, the marking is not set.
        analysed.goTo = [&window, text](const std::vector<std::int32_t>& marking) {
            if (!window.replaceDescription(text))
                return;
            window.mNetCreateClick(nullptr);
            if (window.netPanel().net() != nullptr)
                window.netPanel().setCurrentMarking(marking);
        };
    }
    auto* report = new petri::AnalysisWindow(m_window.netPanel(), std::move(analysed), &m_window);
    // The report deletes itself when closed, so no pointer to it is kept and several reports can
    // be open at once.
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->show();
    report->raise();
    report->activateWindow();
    report->start();
}

} // namespace

void installPnmlCommands(TFormP& window)
{
    auto* commands = new PnmlCommands(window);
    QMenu* menu = window.analysisMenu();

    QAction* exportAction = menu->addAction(QStringLiteral("Экспорт в PNML…"));
    exportAction->setObjectName(QStringLiteral("mExportPnml"));
    exportAction->setToolTip(QStringLiteral("Записать построенную сеть в файл PNML"));
    QAction* importAction = menu->addAction(QStringLiteral("Импорт из PNML…"));
    importAction->setObjectName(QStringLiteral("mImportPnml"));
    importAction->setToolTip(QStringLiteral("Прочитать сеть из файла PNML в описание"));

    QAction* analyseAction = menu->addAction(QStringLiteral("Анализ файла PNML…"));
    analyseAction->setObjectName(QStringLiteral("mAnalysePnml"));
    analyseAction->setToolTip(
        QStringLiteral("Свойства сети из файла PNML любого размера, не трогая редактор"));
    // With the commands object as context, the connection ends when that object is destroyed, and
    // the captured pointer is not used after it.
    QObject::connect(analyseAction, &QAction::triggered, commands, [commands] {
        platform::Application::run([commands] { commands->analyseFile(); });
    });

    QObject::connect(exportAction, &QAction::triggered, commands, [commands] {
        platform::Application::run([commands] { commands->exportNet(); });
    });
    QObject::connect(importAction, &QAction::triggered, commands, [commands] {
        platform::Application::run([commands] { commands->importNet(); });
    });

    petri::NetPanel& panel = window.netPanel();
    // Export needs a built net, so its action follows the panel's signal. The direct call at the
    // end sets the first state, since no signal has come yet.
    const auto follow = [exportAction, &panel] {
        exportAction->setEnabled(panel.net() != nullptr);
    };
    QObject::connect(&panel, &petri::NetPanel::netChanged, exportAction, follow);
    follow();
}

} // namespace app
