#include "app/PnmlCommands.h"

#include "app/TFormP.h"
#include "petri/AnalysisWindow.h"
#include "petri/NetPanel.h"
#include "petri/NetSchemeWindow.h"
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
// another editor looking as it does here.
std::optional<petri::PnmlPositions> drawnPositions(const QWidget& mainWindow,
                                                   const petri::DmManager& net)
{
    const auto* window = mainWindow.findChild<petri::NetSchemeWindow*>();
    const petri::NetScheme* scheme = window ? window->scheme() : nullptr;
    if (scheme == nullptr)
        return std::nullopt;
    const auto& nodes = scheme->scene().nodes;
    if (nodes.size() != std::size_t(net.PosCount) + std::size_t(net.PerCount))
        return std::nullopt; // a drawing of another net
    petri::PnmlPositions positions;
    for (int p = 0; p < net.PosCount; ++p) {
        const auto& centre = nodes[std::size_t(scheme->placeNode(p))].centre;
        positions.places.push_back({centre.x, centre.y});
    }
    for (int t = 0; t < net.PerCount; ++t) {
        const auto& centre = nodes[std::size_t(scheme->transitionNode(t))].centre;
        positions.transitions.push_back({centre.x, centre.y});
    }
    return positions;
}

} // namespace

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
    const petri::PnmlWriteResult written =
        petri::writePnml(description, QFileInfo(fileName).completeBaseName().toStdString(),
                         positions ? &*positions : nullptr);
    if (!written.ok()) {
        warn(written.error, PnmlExportCaption);
        return;
    }
    platform::saveFile(fileName, QByteArray::fromStdString(written.xml));
}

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
    m_window.replaceDescription(
        QByteArray(read.description.data(), qsizetype(read.description.size())));
}

// The wait cursor while a large file is read, put back on every way out.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void PnmlCommands::analyseFile()
{
    if (!m_analyseDialog.execute(&m_window))
        return;
    const QString fileName = m_analyseDialog.fileName();
    petri::PnmlNetResult read;
    {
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
    analysed.net = petri::analysisNetOf(std::move(read.net));
    // The editor holds the net when "Импорт из PNML…" would take the file.
    petri::PnmlReadResult description;
    if (QFileInfo(fileName).size() <= qint64(petri::PnmlSizeLimit)) {
        const QByteArray bytes = platform::readUserFile(fileName, petri::PnmlSizeLimit);
        description =
            petri::readPnml(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                            QFileInfo(fileName).fileName().toStdString());
    }
    if (description.ok() && !description.description.empty()) {
        TFormP& window = m_window;
        const QByteArray text(description.description.data(),
                              qsizetype(description.description.size()));
        analysed.goTo = [&window, text](const std::vector<std::int32_t>& marking) {
            if (!window.replaceDescription(text))
                return;
            window.mNetCreateClick(nullptr);
            if (window.netPanel().net() != nullptr)
                window.netPanel().setCurrentMarking(marking);
        };
    }
    auto* report = new petri::AnalysisWindow(m_window.netPanel(), std::move(analysed), &m_window);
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
    const auto follow = [exportAction, &panel] {
        exportAction->setEnabled(panel.net() != nullptr);
    };
    QObject::connect(&panel, &petri::NetPanel::netChanged, exportAction, follow);
    follow();
}

} // namespace app
