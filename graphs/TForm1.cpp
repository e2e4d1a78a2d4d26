/*
 * Builds the graph window, keeps both grids in step with the vertex count, paints the matrix cells
 * and runs the two calculations. The constructor's order matters: the controls come first, then
 * the grid contents, then the first layout, and the extensions last, when all of these exist.
 * Later, signals lead to the handlers: a new count goes to ResizeGrids, a resize or a splitter
 * move to layoutStep, and a button press to a fresh TDimmGraph, which is filled from the cell
 * texts and turned into log lines. The cell texts are the shared state; no graph outlives its
 * click.
 */
#include "graphs/TForm1.h"

#include "graphs/GraphExtensions.h"

#include "graphs/core/CellColors.h"
#include "graphs/core/Kruskal.h"
#include "graphs/core/MatrixReading.h"
#include "graphs/core/Medians.h"
#include "graphs/core/TDimmGraph.h"
#include "platform/Command.h"
#include "platform/FormLayout.h"
#include "platform/Look.h"
#include "platform/Memo.h"
#include "platform/SpinEdit.h"
#include "platform/Splitter.h"
#include "platform/StringGrid.h"
#include "platform/core/IntText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <string>
#include <vector>

namespace graphs {

namespace {

// Labels size themselves to their caption, keeping their top-left corner.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect bounds,
                  bool autoSize = true)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(bounds);
    // adjustSize() replaces the width and height from bounds, so these two count only with
    // autoSize off, as for LabelVer.
    if (autoSize) {
        label->adjustSize();
        label->move(bounds.topLeft());
    }
    return label;
}

std::int32_t cellValue(const QString& text)
{
    return platform::lenientInt(text.toStdString());
}

// Enter on a focused button presses it, as Space does, without making the
// button the dialog's default one.
class EnterPresses : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // Enter on the numeric keypad arrives with KeypadModifier set, so that flag is masked out
        // before the test. Enter with Ctrl, Alt or Shift is left to the normal handling.
        if (!enter || !button || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        button->click();
        // Stops the key here, so neither the button nor the window handles it a second time.
        return true;
    }
};

// Holds CurrentGraph for the length of one calculation, on every way out.
class CurrentGraphScope
{
public:
    // The destructor sets null rather than the previous graph, so scopes must not be nested: the
    // inner one would leave the outer calculation without its CurrentGraph. Copying is deleted
    // because a copy's end would clear the pointer too early.
    explicit CurrentGraphScope(TDimmGraph& graph) { CurrentGraph = &graph; }
    ~CurrentGraphScope() { CurrentGraph = nullptr; }
    CurrentGraphScope(const CurrentGraphScope&) = delete;
    CurrentGraphScope& operator=(const CurrentGraphScope&) = delete;
};

} // namespace

TForm1::TForm1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Постороение и вычисление графов"));
    setFont(platform::formFont());
    resize(ClientSize);
    setMinimumSize(platform::insideFrame(MinimumOuterSize));
    move(217, 122);

    createControls();
    FormCreate(this);
    // The window's first sizing runs the layout step, as every later resize does.
    FormResize(this);
    installGraphExtensions(*this);
}

void TForm1::createControls()
{
    m_layout = new platform::FormLayout(this);
    using namespace platform;

    MatLabel = makeLabel(this, "MatLabel", QStringLiteral("Матрица расстояний"), {8, 8, 106, 13});
    LabelK = makeLabel(this, "LabelK", QStringLiteral("Коэфф-ты"), {256, 8, 51, 13});

    AutoBox = new QCheckBox(QStringLiteral("Автозаполнение"), this);
    AutoBox->setObjectName(QStringLiteral("AutoBox"));
    AutoBox->setGeometry(136, 8, 105, 17);
    AutoBox->setChecked(true);

    // Both grids: 18-pixel cells, edited in place, Tab moving between cells.
    StringGrid::Settings cells;
    cells.colWidth = 18;
    cells.rowHeight = 18;
    cells.editing = true;
    cells.tabs = true;

    StringGrid::Settings matrix = cells;
    // Ten vertices plus the row and column of vertex numbers.
    matrix.colCount = 11;
    matrix.rowCount = 11;
    matrix.defaultDrawing = false; // the window draws every cell
    SG1 = new StringGrid(matrix, this);
    SG1->setObjectName(QStringLiteral("SG1"));
    SG1->setAccessibleName(MatLabel->text());
    SG1->setGeometry(8, 32, 296, 257);
    SG1->setDrawCellHandler(
        [this](QPainter& painter, int col, int row, const QRect& rect,
               StringGrid::CellState state) { SG1DrawCell(painter, col, row, rect, state); });
    MatLabel->setBuddy(SG1);
    m_layout->anchor(SG1, AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    StringGrid::Settings coefficients = cells;
    coefficients.colCount = 1;
    coefficients.rowCount = 10;
    coefficients.fixedCols = 0;
    coefficients.fixedRows = 0;
    SG2 = new StringGrid(coefficients, this);
    SG2->setObjectName(QStringLiteral("SG2"));
    SG2->setAccessibleName(LabelK->text());
    SG2->setAccessibleDescription(QStringLiteral("Коэффициенты вершин"));
    SG2->setGeometry(290, 32, 50, 257);
    // The fixed width is what layoutStep counts on when it places both grids from the splitter's
    // position.
    SG2->setMinimumWidth(50);
    SG2->setMaximumWidth(50);
    SG2->raise(); // lies above SG1 where the two overlap
    LabelK->setBuddy(SG2);
    m_layout->anchor(SG2, AnchorLeft | AnchorTop | AnchorBottom);

    LabelAl = makeLabel(this, "LabelAl", QStringLiteral("Алгоритмы:"), {12, 304, 60, 13});
    m_layout->anchor(LabelAl, AnchorLeft | AnchorBottom);

    Median = new QPushButton(QStringLiteral("Медианы"), this);
    Median->setObjectName(QStringLiteral("Median"));
    Median->setGeometry(85, 296, 88, 25);
    Kraskal = new QPushButton(QStringLiteral("Краскала"), this);
    Kraskal->setObjectName(QStringLiteral("Kraskal"));
    Kraskal->setGeometry(197, 296, 88, 25);
    // One filter object serves both buttons, since it finds the pressed one through watched.
    auto* enterPresses = new EnterPresses(this);
    for (QPushButton* button : {Median, Kraskal}) {
        button->setAutoDefault(false); // Enter in a grid must not run a calculation
        button->installEventFilter(enterPresses);
        m_layout->anchor(button, AnchorLeft | AnchorBottom);
    }

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(372, 0, 161, 326);
    Panel1->setAutoFillBackground(true); // at the splitter's limit it covers AutoBox
    m_layout->align(Panel1, Align::Right);

    Splitter1 = new Splitter(this, m_layout, Panel1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setGeometry(367, 0, 5, 326);
    Splitter1->setMinSize(160);
    m_layout->align(Splitter1, Align::Right);

    auto* panelLayout = new FormLayout(Panel1);
    // Created before Label1 and SEdit1, so these siblings stack above it. Its 40-pixel strip at
    // the top keeps the memo, which takes the remaining area, clear of the spin box, whose bottom
    // edge is at 8 + 22 = 30.
    LabelVer = makeLabel(Panel1, "LabelVer", QString(), {1, 1, 159, 40}, false);
    LabelVer->setWordWrap(true);
    panelLayout->align(LabelVer, Align::Top);
    Label1 = makeLabel(Panel1, "Label1", QStringLiteral("Вершины "), {16, 16, 50, 13});

    SEdit1 = new SpinEdit(Panel1);
    SEdit1->setObjectName(QStringLiteral("SEdit1"));
    SEdit1->setAccessibleName(Label1->text().trimmed());
    Label1->setBuddy(SEdit1);
    SEdit1->setGeometry(81, 8, 65, 22);
    SEdit1->setMinValue(2);
    SEdit1->setMaxValue(100);
    SEdit1->setMaxLength(3); // the maximum, 100, has three digits
    // Set before the changed signal is bound below, so SEdit1Change does not run for it.
    // FormCreate sizes the grids instead, and its 10 must match this value.
    SEdit1->setValue(10);

    Memo1 = new Memo(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Ход выполнения"));
    Memo1->setLines({QStringLiteral("Ход выполнения"), QString()});
    panelLayout->align(Memo1, Align::Client);

    // Each call puts its second widget after its first, so the pairs must stay in chain order.
    setTabOrder(Median, SG1);
    setTabOrder(SG1, SG2);
    setTabOrder(SG2, Kraskal);
    setTabOrder(Kraskal, SEdit1);
    setTabOrder(SEdit1, Memo1);
    setTabOrder(Memo1, AutoBox);

    bindCommand(SEdit1, &SpinEdit::changed, this, &TForm1::SEdit1Change);
    bindCommand(Median, &QPushButton::clicked, this, &TForm1::MedianClick);
    bindCommand(Kraskal, &QPushButton::clicked, this, &TForm1::KraskalClick);
    connect(m_layout, &FormLayout::resized, this,
            [this] { Application::run([this] { FormResize(this); }); });
    connect(Splitter1, &Splitter::moved, this,
            [this] { Application::run([this] { Splitter1Moved(Splitter1); }); });
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Unlike a dialog, the window neither closes on Escape nor runs a button on Enter.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TForm1::FormCreate(QObject*)
{
    ResizeGrids(10);
}

void TForm1::SEdit1Change(QObject*)
{
    ResizeGrids(SEdit1->value());
}

void TForm1::ResizeGrids(int N)
{
    // A count below 1 while typing leaves the grids at their smallest size.
    SG1->setColCount(qMax(1, N + 1));
    SG1->setRowCount(qMax(1, N + 1));
    SG2->setRowCount(qMax(1, N));
    // Runs over all vertices, not just new ones, so a change of count also puts typed coefficients
    // back to 1 and the diagonal back to 0. Other distances are not written here. With N = 3 the
    // matrix grid is 4 by 4, and vertex 3 has its coefficient in row 2 of SG2.
    for (int k = 1; k <= N; ++k) {
        const QString number = QString::number(k);
        SG1->setCell(k, 0, number);
        SG1->setCell(0, k, number);
        SG1->setCell(k, k, QStringLiteral("0"));
        SG2->setCell(0, k - 1, QStringLiteral("1"));
    }
}

void TForm1::SG1DrawCell(QPainter& painter, int ACol, int ARow, const QRect& Rect, unsigned State)
{
    const QString text = SG1->cell(ACol, ARow);
    const std::int32_t v = cellValue(text);

    // Mirror auto-fill happens here, when the cell is painted.
    if (AutoBox->isChecked()) {
        // The swapped indices name the cell mirrored across the diagonal. Painting therefore
        // changes data: a cell that is not painted does not fill its mirror.
        if (auto mirror = mirrorFill(text.toStdString(), SG1->cell(ARow, ACol).toStdString()))
            SG1->setCell(ARow, ACol, QString::fromStdString(*mirror));
    }

    QColor fill;
    QColor ink = palette().color(QPalette::Text);
    if (ACol == 0 || ARow == 0) {
        fill = platform::clMenu();
    } else {
        const CellFill colour = cellFill(v);
        // A colour integer has red in its low byte while QRgb has blue there, so the value must be
        // converted.
        fill = QColor::fromRgb(platform::rgbFromColorRef(colour.colorRef));
        if (colour.lightText)
            ink = Qt::white;
    }
    painter.fillRect(Rect, fill);

    painter.save();
    // Keeps text wider than the cell out of its neighbours; restore() lifts the clip before the
    // focus frame is drawn.
    painter.setClipRect(Rect);
    painter.setFont(SG1->font());
    painter.setPen(ink);
    painter.drawText(Rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();

    if (State & platform::StringGrid::CellFocused) {
        painter.save();
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is
        // shrunk by one to stay inside the cell.
        painter.drawRect(Rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void TForm1::layoutStep()
{
    // Only horizontal geometry is set here; y and height are kept as they are. With the splitter
    // at x = 367, SG1 is 307 wide and ends at 315, while SG2 starts at 312, so the two overlap by
    // 3 pixels.
    Panel1->move(Splitter1->x() + Splitter1->width(), Panel1->y());
    SG1->resize(Splitter1->x() - SG2->width() - 10, SG1->height());
    SG2->move(Splitter1->x() - SG2->width() - 5, SG2->y());
}

void TForm1::FormResize(QObject*)
{
    layoutStep();
}

void TForm1::Splitter1Moved(QObject*)
{
    layoutStep();
}

void TForm1::readMatrix(TDimmGraph& graph, CellReading reading) const
{
    // The callback gets row i and column j from 0; cell() wants the column first, and + 1 skips
    // the vertex numbers.
    readDistances(
        graph, [this](int i, int j) { return SG1->cell(j + 1, i + 1).toStdString(); }, reading);
}

void TForm1::appendLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        Memo1->addLine(QString::fromStdString(line));
    Memo1->showEnd(); // the newest output in sight
}

void TForm1::MedianClick(QObject*)
{
    const int N = SEdit1->value();
    // The spin box can hold a value below 1 while a number is being typed, and a graph needs at
    // least one vertex.
    if (N <= 0)
        return;
    TDimmGraph graph(N);
    // Declared after graph and so destroyed before it: CurrentGraph is cleared while the graph
    // still exists.
    CurrentGraphScope scope(graph);
    readMatrix(graph, CellReading::Lenient);
    readCoefficients(graph, [this](int i) { return SG2->cell(0, i).toStdString(); });
    appendLines(MedianLines(graph));
}

void TForm1::KraskalClick(QObject*)
{
    const int N = SEdit1->value();
    // SpanningTreeLines reads the smallest element of Dist without checking for an empty matrix,
    // so no graph without vertices may reach it.
    if (N <= 0)
        return;
    TDimmGraph graph(N);
    CurrentGraphScope scope(graph);
    // A cell that is not an integer ends the command here: nothing is logged.
    readMatrix(graph, CellReading::Strict);
    appendLines(SpanningTreeLines(graph));
}

std::string TForm1::distanceText(int i, int j) const
{
    // The index shift must stay the same as in readMatrix, or callers would see other cells than
    // the calculations do.
    return SG1->cell(j + 1, i + 1).toStdString();
}

std::string TForm1::coefficientText(int i) const
{
    return SG2->cell(0, i).toStdString();
}

} // namespace graphs
