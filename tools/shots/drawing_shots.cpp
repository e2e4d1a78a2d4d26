// Screenshots of the drawing windows (and the tab "Структура") at their
// default sizes, for the README and for looking at what a reader sees:
// korvala-shots <folder> [prefix].
// Each window is filled with a net or a graph that shows one thing a reader
// may stumble on, then grabbed as a PNG.

#include "app/TFormP.h"
#include "graphs/TForm1.h"
#include "layout/view/SceneView.h"
#include "petri/AnalysisWindow.h"
#include "petri/NetEditor.h"
#include "petri/NetSchemeWindow.h"
#include "petri/StructureTab.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/SpinEdit.h"
#include "platform/StringGrid.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Both are set once at the start of main, before the first save, and are read by save and
// saveFigure to build the file paths.
QString folder;
QString prefix;

// Waits while the event loop keeps running, so that timers, layout and repaints get their turn; a
// plain sleep would hold them up.
void settle(int ms = 400)
{
    QTest::qWait(ms);
}

// Lets pending work finish first, then renders the widget itself rather than the screen, so
// windows lying over it do not get into the picture.
void save(QWidget* widget, const QString& name)
{
    settle();
    const QString path = QDir(folder).filePath(prefix + name + QStringLiteral(".png"));
    widget->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

// A drawing as a small SVG for the help page, which may load no picture:
// every element closed by its own end tag, as the page's HTML has them.
// The chosen nodes are framed as the editor frames them.
void saveFigure(const layout::Scene& scene, const std::vector<int>& chosen, const QString& name,
                const QString& title)
{
    // The bounds start inside out so that the first node sets all four. Only nodes count, and the
    // margins of 30 and 24 leave room around them for labels and frames.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const auto& n : scene.nodes) {
        left = std::min(left, n.centre.x - n.width / 2 - 30);
        top = std::min(top, n.centre.y - n.height / 2 - 24);
        right = std::max(right, n.centre.x + n.width / 2 + 30);
        bottom = std::max(bottom, n.centre.y + n.height / 2 + 24);
    }
    // QString::number writes a decimal point whatever the locale, which SVG coordinates need.
    const auto num = [](double v) { return QString::number(v, 'f', 1); };
    // The width and height serve twice, in the viewBox and as the size, so one scene unit is one
    // pixel. The arguments are filled in a single pass, so a percent sign with a digit in the
    // title would not be replaced.
    QString svg =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"%1 %2 %3 %4\" "
                       "width=\"%3\" height=\"%4\" role=\"img\" aria-label=\"%5\">\n")
            .arg(num(left), num(top), num(right - left), num(bottom - top), title);
    svg += QStringLiteral("<title>%1</title>\n").arg(title);
    // The baseline goes 4 units below the point to centre the 11-pixel text on it by eye. Labels
    // are escaped because they may hold markup characters.
    const auto text = [&](layout::Point at, const std::string& t, const char* colour) {
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"11\" text-anchor=\"middle\" "
                              "fill=\"%3\">%4</text>\n")
                   .arg(num(at.x), num(at.y + 4), QString::fromLatin1(colour),
                        QString::fromStdString(t).toHtmlEscaped());
    };
    for (const auto& e : scene.edges) {
        const auto& p = e.points;
        // The points are a start followed by groups of three, two control points and an end, so
        // fewer than four make no curve. Seven points give two curves.
        if (p.size() < 4)
            continue;
        const layout::Point end = p.back();
        // The direction of the head comes from the last point more than half a unit away from the
        // end, because a control point lying on the end would give none.
        layout::Point before = end;
        for (auto it = p.rbegin(); it != p.rend(); ++it)
            if (std::hypot(it->x - end.x, it->y - end.y) > 0.5) {
                before = *it;
                break;
            }
        double dx = end.x - before.x, dy = end.y - before.y;
        // The lower limit avoids a division by zero when all the points coincide; the direction
        // then stays zero.
        const double length = std::max(1e-9, std::hypot(dx, dy));
        dx /= length;
        dy /= length;
        // The line stops short by the length of the head: 8 is the diameter of the circle drawn
        // below, 9 the length of the triangle.
        const double head = e.head == layout::Head::Circle ? 8 : 9;
        const layout::Point stop{end.x - dx * head, end.y - dy * head};
        QString d = QStringLiteral("M%1 %2").arg(num(p[0].x), num(p[0].y));
        // Only the last curve ends at stop instead of its own end point. With seven points, i = 1
        // ends at p[3] and i = 4 ends at stop.
        for (std::size_t i = 1; i + 2 < p.size(); i += 3) {
            const layout::Point last = i + 3 >= p.size() ? stop : p[i + 2];
            d += QStringLiteral(" C%1 %2 %3 %4 %5 %6")
                     .arg(num(p[i].x), num(p[i].y), num(p[i + 1].x), num(p[i + 1].y), num(last.x),
                          num(last.y));
        }
        svg += QStringLiteral(
                   "<path d=\"%1\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.2\"></path>\n")
                   .arg(d);
        // The circle's centre lies 4 back from the end, so with radius 4 it touches both the end
        // and the shortened line. The triangle has its tip at the end and its base at stop, 4 to
        // each side along the perpendicular (-dy, dx).
        if (e.head == layout::Head::Circle)
            svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"4\" fill=\"#fff\" "
                                  "stroke=\"#000\"></circle>\n")
                       .arg(num(end.x - dx * 4), num(end.y - dy * 4));
        else
            svg +=
                QStringLiteral("<polygon points=\"%1,%2 %3,%4 %5,%6\" fill=\"#000\"></polygon>\n")
                    .arg(num(end.x), num(end.y), num(stop.x - dy * 4), num(stop.y + dx * 4),
                         num(stop.x + dy * 4), num(stop.y - dx * 4));
        if (!e.label.empty())
            text(e.labelAt, e.label, "#2020a0");
    }
    // Nodes come after the edges because SVG paints in document order, so they cover any line
    // beneath them. The index is needed to match chosen, which holds positions in scene.nodes.
    for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
        const auto& n = scene.nodes[i];
        const double x = n.centre.x, y = n.centre.y;
        if (n.style.shape == layout::Shape::Bar) {
            const bool open = n.style.fill == layout::Fill::Green;
            svg +=
                QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" "
                               "stroke=\"%6\" stroke-width=\"%7\"></rect>\n")
                    .arg(num(x - n.width / 2), num(y - n.height / 2), num(n.width), num(n.height),
                         open ? QStringLiteral("#2e9d3e") : QStringLiteral("#000"),
                         open ? QStringLiteral("#1c5e25") : QStringLiteral("#000"),
                         open ? QStringLiteral("3") : QStringLiteral("1"));
        } else {
            svg +=
                QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#fff\" stroke=\"#000\" "
                               "stroke-width=\"1.5\"></circle>\n")
                    .arg(num(x), num(y), num(n.width / 2));
            // The row is the number of dots and its pairs are offsets from the centre. As y grows
            // downwards, three dots stand as two below and one above.
            static const double offsets[5][4][2] = {{},
                                                    {{0, 0}},
                                                    {{-5, 0}, {5, 0}},
                                                    {{-5, 4}, {5, 4}, {0, -5}},
                                                    {{-5, -5}, {5, -5}, {-5, 5}, {5, 5}}};
            for (int k = 0; k < std::min(n.dots, 4); ++k)
                svg += QStringLiteral(
                           "<circle cx=\"%1\" cy=\"%2\" r=\"2.6\" fill=\"#000\"></circle>\n")
                           .arg(num(x + offsets[n.dots][k][0]), num(y + offsets[n.dots][k][1]));
            if (!n.text.empty())
                text(n.centre, n.text, "#000");
        }
        // Without a place of its own the label goes 8 units above the node's top edge, within the
        // 24 kept free there.
        const layout::Point labelAt = n.labelAt.value_or(layout::Point{x, y - n.height / 2 - 8});
        text(labelAt, n.label, "#000");
        // The frame stands 3 units off the node on each side, hence 6 more in width and height.
        if (std::find(chosen.begin(), chosen.end(), int(i)) != chosen.end())
            svg +=
                QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"none\" "
                               "stroke=\"#2070e0\" stroke-width=\"2\"></rect>\n")
                    .arg(num(x - n.width / 2 - 3), num(y - n.height / 2 - 3), num(n.width + 6),
                         num(n.height + 6));
    }
    svg += QStringLiteral("</svg>\n");
    // UTF-8 is what XML assumes when no encoding is declared, and the title has Cyrillic letters.
    QFile file(QDir(folder).filePath(prefix + name + QStringLiteral(".svg")));
    if (file.open(QIODevice::WriteOnly))
        file.write(svg.toUtf8());
    std::printf("%s\n", qPrintable(file.fileName()));
}

// Searches all descendants by object name and gives null when none matches. The callers trigger
// the result at once, so the name must be one the window has.
QAction* action(QWidget* window, const char* name)
{
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

// n places in a ring, k tokens in the first.
QByteArray ring(int n, int k)
{
    // Both matrices are listed transition by transition. For n = 2 and k = 6 the text is Pos 2,Per
    // 2,In{1,0,0,1},Out{0,1,1,0},Marks{6,0}.
    QStringList in, out, marks;
    for (int t = 0; t < n; ++t)
        for (int p = 0; p < n; ++p) {
            in << QString::number(p == t ? 1 : 0);
            out << QString::number(p == (t + 1) % n ? 1 : 0);
        }
    for (int p = 0; p < n; ++p)
        marks << QString::number(p == 0 ? k : 0);
    // The first arg fills both uses of %1; the second call then fills the three markers that are
    // left.
    return QStringLiteral("Pos %1,Per %1,In{%2},Out{%3},Marks{%4}")
        .arg(n)
        .arg(in.join(','), out.join(','), marks.join(','))
        .toLatin1();
}

// 10 places, 11 transitions: transition t takes from place t % 10 and gives
// to two others, some arcs weighted; one inhibitor arc beside an output arc.
QByteArray tenByEleven()
{
    // Counted from 0, transition 0 takes 2 tokens from place 0, transition 1 takes 1 from place 1,
    // and transition 10 wraps round to place 0. The -2 at transition 4 and place 7 is the
    // inhibitor arc.
    QStringList in, out;
    for (int t = 0; t < 11; ++t)
        for (int p = 0; p < 10; ++p) {
            in << QString::number(p == t % 10 ? (t % 3 == 0 ? 2 : 1) : (t == 4 && p == 7 ? -2 : 0));
            // Even transitions give to places t+1 and t+4, odd ones only to t+1, both modulo 10:
            // transition 0 feeds places 1 and 4, transition 1 only place 2.
            out << QString::number(p == (t + 1) % 10 || (p == (t + 4) % 10 && t % 2 == 0) ? 1 : 0);
        }
    return QStringLiteral("Pos 10,Per 11,In{%1},Out{%2},Marks{3,1,0,2,0,1,0,0,1,0}")
        .arg(in.join(','), out.join(','))
        .toLatin1();
}

// One place with 3 tokens and 120 transitions around it: the 60 even ones each add a token, the 60
// odd ones each take one.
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

// The text goes in before the command is triggered, so that the net is made from it and not from
// what the editor held before.
void build(app::TFormP& main, const QByteArray& text)
{
    main.editor()->setTextBytes(text);
    action(&main, "mNetCreate")->trigger();
}

// The window is looked up by name only after the command has run, then given 1.5 seconds to finish
// drawing.
QWidget* netScheme(app::TFormP& main)
{
    action(&main, "mNetScheme")->trigger();
    QWidget* w = main.findChild<QWidget*>(QStringLiteral("NetScheme"));
    settle(1500);
    return w;
}

// Opens the analysis window and takes the run as finished once its start button is enabled again.
// It polls up to 100 times at 200 ms, about 20 seconds, then goes on with whatever the window
// shows.
QWidget* analysis(app::TFormP& main, bool drawing)
{
    action(&main, "mAnalysisProperties")->trigger();
    QWidget* w = main.findChild<QWidget*>(QStringLiteral("AnalysisProperties"));
    for (int i = 0; i < 100 && !w->findChild<QPushButton*>("RunAnalysis")->isEnabled(); ++i)
        settle(200);
    // The drawing is taken to be the last tab of the report, so a tab added after it would be
    // shown instead.
    if (drawing)
        if (auto* tabs = w->findChild<QTabWidget*>("ReportTabs"))
            tabs->setCurrentIndex(tabs->count() - 1);
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    // A modal box would stop the run until somebody closed it.
    platform::MessageBox::setRecording(true);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(folder);

    auto main = std::make_unique<app::TFormP>();
    main->show();
    settle();

    // The sample after one sweep, then its plot after a few more.
    const QByteArray sample = main->editor()->textBytes();
    // The sample is the text the editor starts with. The copy is kept because the nets below
    // overwrite it and the structure shot needs it again.
    build(*main, sample);
    action(main.get(), "mNetCycle")->trigger();
    QWidget* scheme = netScheme(*main);
    save(scheme, QStringLiteral("net-sample"));
    // With the sweep before the first shot this makes seven for the plot.
    for (int i = 0; i < 6; ++i)
        action(main.get(), "mNetCycle")->trigger();
    auto* tabs = scheme->findChild<QTabWidget*>();
    tabs->setCurrentIndex(1);
    save(scheme, QStringLiteral("net-plot"));
    // Back to the first tab, since the shots that follow reuse this window and are to show the
    // drawing.
    tabs->setCurrentIndex(0);

    // The big counts run from three digits to 2147483647, the largest a signed 32-bit number
    // holds; the empty net has neither places nor transitions.
    const std::pair<const char*, QByteArray> nets[] = {
        {"net-10x11", tenByEleven()},
        {"net-120-transitions", star120()},
        {"net-big-counts",
         "Pos 4,Per 1,In{1,0,0,0},Out{0,0,0,1},Marks{12345,999,100000,2147483647}"},
        {"net-empty", "Pos 0,Per 0,In{},Out{},Marks{}"},
    };
    // The scheme window is not opened again: it stays up while a new net is built, and the wait
    // gives it time to redraw.
    for (const auto& [name, text] : nets) {
        build(*main, text);
        settle(1500);
        save(scheme, QString::fromLatin1(name));
    }

    // The editor on the sample: a sixth place put beside transition 4, given
    // two tokens and an arc from transition 4; the new place chosen.
    build(*main, QByteArray("Pos 5,\r\nPer 4,\r\nIn { 1,0,0,0,0,\r\n 0,1,0,2,0,\r\n"
                            " 0,0,2,0,0,\r\n 0,0,0,0,3},\r\nOut { 0,2,0,0,3,\r\n"
                            " 0,0,4,0,0,\r\n 0,0,0,3,0,\r\n 0,0,0,3,0},\r\n"
                            "Marks {2,5,5,6,0}\r\n"));
    settle(800);
    // The cast is unchecked, so the widget named NetScheme must really be a NetSchemeWindow.
    auto* drawing = static_cast<petri::NetSchemeWindow*>(scheme);
    petri::NetEditor* editor = drawing->editor();
    editor->setEditing(true);
    // Transitions are counted from 0 here, so 3 is transition 4. It is selected before addNode so
    // that the new place is put beside it.
    drawing->view()->select({drawing->scheme()->transitionNode(3)}, {});
    editor->addNode(true);
    editor->changeSelection(+1);
    editor->changeSelection(+1);
    // Node 5 is the new sixth place. The transition's node is asked for again instead of being
    // kept, as adding a node may shift the numbering.
    editor->link(drawing->scheme()->transitionNode(3), 5, false);
    drawing->view()->select({5}, {});
    save(scheme, QStringLiteral("net-editor"));
    saveFigure(
        drawing->view()->drawing(), {5}, QStringLiteral("net-editor-figure"),
        QStringLiteral("Правка сети-примера: позиция P6 с двумя фишками и дугой из перехода 4"));
    editor->setEditing(false);
    scheme->close();

    // Each name gives the number of markings, C(n+k-1, k): ring(2, 6) has 7, ring(2, 80) has 81
    // and ring(3, 23) has C(25, 23) = 300.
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
    // The marking is entered through the model with the edit role, as a cell editor would do it.
    // The sample keeps 22, 8, 3, 2, 2 times its places constant: the start (2,5,5,6,0) gives 111,
    // while (0,0,1,55,0) gives 3 + 110 = 113 and so cannot be reached.
    QAbstractItemModel* typed = structure->structureTab()->markingEdit()->model();
    const int marking[] = {0, 0, 1, 55, 0};
    for (int p = 0; p < 5; ++p)
        typed->setData(typed->index(0, p), marking[p], Qt::EditRole);
    auto* text = structure->findChild<QPlainTextEdit*>("StructureText");
    // Searching backwards from the end finds the last occurrence of the heading and scrolls to it.
    // The match is left selected, so the selection is cleared on a copy of the cursor and set
    // back, keeping the highlight out of the picture.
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
    // The vertex count is set before the cells are filled. Row and column 0 of the matrix are
    // skipped, setCell takes the column first, and a weight of 0 is written as an empty cell.
    form.vertexCount()->setText(QString::number(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        form.coefficients()->setCell(0, int(i), QString::number(i + 1));
        for (std::size_t j = 0; j < rows.size(); ++j)
            form.matrix()->setCell(int(j) + 1, int(i) + 1,
                                   rows[i][j] ? QString::number(rows[i][j]) : QString());
    }
    // The drawing is opened before the button is clicked, so the result of the click is what the
    // grabbed window shows.
    action(&form, "GraphSchemeOpen")->trigger();
    form.findChild<QPushButton*>(QStringLiteral("Kraskal"))->click();
    QWidget* graph = form.findChild<QWidget*>(QStringLiteral("GraphScheme"));
    save(graph, QStringLiteral("graph-kruskal"));
    return 0;
}
