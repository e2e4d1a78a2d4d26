// Screenshots of the drawing windows (and the tab "Структура") at their
// default sizes, for the README and for looking at what a reader sees:
// korvala-shots <folder> [prefix].
// Each window is filled with a net or a graph that shows one thing a reader
// may stumble on, then grabbed as a PNG.

#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "petri/AnalysisWindow.h"
#include "petri/StructureTab.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/SpinEdit.h"
#include "platform/StringGrid.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

QString folder;
QString prefix;

void settle(int ms = 400)
{
    QTest::qWait(ms);
}

void save(QWidget* widget, const QString& name)
{
    settle();
    const QString path = QDir(folder).filePath(prefix + name + QStringLiteral(".png"));
    widget->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

QAction* action(QWidget* window, const char* name)
{
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

// n places in a ring, k tokens in the first.
QByteArray ring(int n, int k)
{
    QStringList in, out, marks;
    for (int t = 0; t < n; ++t)
        for (int p = 0; p < n; ++p) {
            in << QString::number(p == t ? 1 : 0);
            out << QString::number(p == (t + 1) % n ? 1 : 0);
        }
    for (int p = 0; p < n; ++p)
        marks << QString::number(p == 0 ? k : 0);
    return QStringLiteral("Pos %1,Per %1,In{%2},Out{%3},Marks{%4}")
        .arg(n)
        .arg(in.join(','), out.join(','), marks.join(','))
        .toLatin1();
}

// 10 places, 11 transitions: transition t takes from place t % 10 and gives
// to two others, some arcs weighted; one inhibitor arc beside an output arc.
QByteArray tenByEleven()
{
    QStringList in, out;
    for (int t = 0; t < 11; ++t)
        for (int p = 0; p < 10; ++p) {
            in << QString::number(p == t % 10 ? (t % 3 == 0 ? 2 : 1) : (t == 4 && p == 7 ? -2 : 0));
            out << QString::number(p == (t + 1) % 10 || (p == (t + 4) % 10 && t % 2 == 0) ? 1 : 0);
        }
    return QStringLiteral("Pos 10,Per 11,In{%1},Out{%2},Marks{3,1,0,2,0,1,0,0,1,0}")
        .arg(in.join(','), out.join(','))
        .toLatin1();
}

QByteArray star120()
{
    QStringList in, out;
    for (int t = 0; t < 120; ++t) {
        in << QString::number(t % 2);
        out << QString::number(1 - t % 2);
    }
    return QStringLiteral("Pos 1,Per 120,In{%1},Out{%2},Marks{3}")
        .arg(in.join(','), out.join(','))
        .toLatin1();
}

void build(app::TFormP& main, const QByteArray& text)
{
    main.editor()->setTextBytes(text);
    action(&main, "mNetCreate")->trigger();
}

QWidget* netScheme(app::TFormP& main)
{
    action(&main, "mNetScheme")->trigger();
    QWidget* w = main.findChild<QWidget*>(QStringLiteral("NetScheme"));
    settle(1500);
    return w;
}

QWidget* analysis(app::TFormP& main, bool drawing)
{
    action(&main, "mAnalysisProperties")->trigger();
    QWidget* w = main.findChild<QWidget*>(QStringLiteral("AnalysisProperties"));
    for (int i = 0; i < 100 && !w->findChild<QPushButton*>("RunAnalysis")->isEnabled(); ++i)
        settle(200);
    if (drawing)
        if (auto* tabs = w->findChild<QTabWidget*>("ReportTabs"))
            tabs->setCurrentIndex(tabs->count() - 1);
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::MessageBox::setRecording(true);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(folder);

    auto main = std::make_unique<app::TFormP>();
    main->show();
    settle();

    // The sample after one sweep, then its plot after a few more.
    const QByteArray sample = main->editor()->textBytes();
    build(*main, sample);
    action(main.get(), "mNetCycle")->trigger();
    QWidget* scheme = netScheme(*main);
    save(scheme, QStringLiteral("net-sample"));
    for (int i = 0; i < 6; ++i)
        action(main.get(), "mNetCycle")->trigger();
    auto* tabs = scheme->findChild<QTabWidget*>();
    tabs->setCurrentIndex(1);
    save(scheme, QStringLiteral("net-plot"));
    tabs->setCurrentIndex(0);

    const std::pair<const char*, QByteArray> nets[] = {
        {"net-10x11", tenByEleven()},
        {"net-120-transitions", star120()},
        {"net-big-counts",
         "Pos 4,Per 1,In{1,0,0,0},Out{0,0,0,1},Marks{12345,999,100000,2147483647}"},
        {"net-empty", "Pos 0,Per 0,In{},Out{},Marks{}"},
    };
    for (const auto& [name, text] : nets) {
        build(*main, text);
        settle(1500);
        save(scheme, QString::fromLatin1(name));
    }
    scheme->close();

    const std::pair<const char*, QByteArray> graphs[] = {
        {"reachability-7", ring(2, 6)},
        {"reachability-81", ring(2, 80)},
        {"reachability-300", ring(3, 23)},
    };
    for (const auto& [name, text] : graphs) {
        build(*main, text);
        QWidget* w = analysis(*main, true);
        save(w, QString::fromLatin1(name));
        w->close();
    }

    // The tab "Структура" of the sample: its matrices, its classes, and a
    // marking its P-invariant rules out.
    build(*main, sample);
    auto* structure = static_cast<petri::AnalysisWindow*>(analysis(*main, false));
    structure->tabs()->setCurrentWidget(structure->structureTab());
    QAbstractItemModel* typed = structure->structureTab()->markingEdit()->model();
    const int marking[] = {0, 0, 1, 55, 0};
    for (int p = 0; p < 5; ++p)
        typed->setData(typed->index(0, p), marking[p], Qt::EditRole);
    auto* text = structure->findChild<QPlainTextEdit*>("StructureText");
    text->moveCursor(QTextCursor::End);
    text->find(QStringLiteral("Классы сети"), QTextDocument::FindBackward);
    QTextCursor at = text->textCursor();
    at.clearSelection();
    text->setTextCursor(at);
    save(structure, QStringLiteral("structure"));
    structure->close();

    graphs::TForm1 form;
    form.show();
    const std::vector<std::vector<int>> rows{{0, 4, 6, 5, 0, 0}, {4, 0, 3, 0, 7, 0},
                                             {6, 3, 0, 2, 0, 8}, {5, 0, 2, 0, 9, 0},
                                             {0, 7, 0, 9, 0, 3}, {0, 0, 8, 0, 2, 0}};
    form.vertexCount()->setText(QString::number(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        form.coefficients()->setCell(0, int(i), QString::number(i + 1));
        for (std::size_t j = 0; j < rows.size(); ++j)
            form.matrix()->setCell(int(j) + 1, int(i) + 1,
                                   rows[i][j] ? QString::number(rows[i][j]) : QString());
    }
    action(&form, "GraphSchemeOpen")->trigger();
    form.findChild<QPushButton*>(QStringLiteral("Kraskal"))->click();
    QWidget* graph = form.findChild<QWidget*>(QStringLiteral("GraphScheme"));
    save(graph, QStringLiteral("graph-kruskal"));
    return 0;
}
