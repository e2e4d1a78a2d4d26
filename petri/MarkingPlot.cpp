/*
 * Draws token counts against firings from a MarkingHistory and gives the same data as a sentence,
 * a table and a picture. Screen and picture share one painter: paintEvent() and pngBytes() each
 * make a short-lived PlotPainter and hand it their own area. RecentSteps keeps its row and column
 * counts between calls, so historyChanged() has to follow each change of the history, or the table
 * and the spoken description fall behind. paint() settles the outer parts first, the note, the
 * legend's width and the tick labels, and what remains is the rectangle that both axes map into.
 */
#include "petri/MarkingPlot.h"

#include "layout/view/DrawingScene.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace petri {

// p counts from 0. Ten colours repeat, so P11 (p = 10) looks like P1. Curves and legend both ask
// here, which keeps them matched.
QColor PlotPainter::placeColour(int p)
{
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                     QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                     QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
                                     QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
    return colours[std::size_t(p) % std::size(colours)];
}

QString PlotPainter::samplingNote() const
{
    if (!m_history.sampled())
        return {};
    return QStringLiteral("Непрерывный запуск быстрее графика: точки взяты с частотой "
                          "обновления экрана, промежуточные шаги не показаны");
}

// Tries steps of 1, 2, 5 and 10 times a power of ten until few enough multiples fall in the range.
// For 0 to 7 with most = 5 the rough step is 1.75 and the power 1: step 1 gives 8 values, step 2
// gives 4, so the result is 0, 2, 4, 6. An empty or reversed range gives low alone.
std::vector<double> PlotPainter::ticks(double low, double high, int most)
{
    std::vector<double> values;
    // Keeps the division by most - 1 away from zero.
    most = std::max(most, 2);
    if (!(high > low))
        return {low};
    const double rough = (high - low) / double(most - 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    // A step no smaller than rough leaves at most most - 1 gaps, and ten times the power is above
    // rough, so the loop finds a fit.
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (std::floor(high / step) - std::ceil(low / step) + 1 <= most)
            break;
    }
    // Labels are printed as integers, so a step of 0.2 between 0 and 1 would show the same number
    // several times; raised to 1 it gives 0 and 1.
    step = std::max(step, 1.0); // counts are whole numbers
    // The small allowance keeps the last tick when repeated addition ends a hair above high.
    for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9; v += step)
        values.push_back(v);
    // A range can hold fewer than two multiples: from 1 to 9 with most = 2 the step is 5 and only
    // 5 fits, so the ends themselves, 1 and 9, are used.
    if (values.size() < 2) {
        values = {low, high};
    }
    return values;
}

// Goes through all the steps once per place, and relies on each step holding a count for every
// place.
QString PlotPainter::summary() const
{
    const auto& steps = m_history.steps();
    const int places = m_history.placeCount();
    if (steps.empty())
        return QStringLiteral("Сеть не создана");
    QString text = QStringLiteral("Точек: %1, срабатываний от %2 до %3")
                       .arg(steps.size())
                       .arg(steps.front().firings)
                       .arg(steps.back().firings);
    QStringList ranges;
    for (int p = 0; p < places; ++p) {
        // Started at the opposite extremes so that the first step's count replaces both; steps is
        // known not to be empty here.
        std::int32_t low = INT32_MAX, high = INT32_MIN;
        for (const auto& step : steps) {
            low = std::min(low, step.tokens[std::size_t(p)]);
            high = std::max(high, step.tokens[std::size_t(p)]);
        }
        ranges << QStringLiteral("P%1 от %2 до %3").arg(p + 1).arg(low).arg(high);
    }
    if (!ranges.isEmpty())
        text += QStringLiteral("; фишек: ") + ranges.join(QStringLiteral(", "));
    QStringList now;
    for (const std::int32_t t : steps.back().tokens)
        now << QString::number(t);
    text += QStringLiteral("; сейчас (") + now.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString note = samplingNote();
    if (!note.isEmpty())
        text += QStringLiteral(". ") + note;
    return text;
}

// Each way out restores the painter, so the caller gets its pen, font and transform back as they
// were.
void PlotPainter::paint(QPainter& painter, const QRectF& area) const
{
    painter.save();
    painter.fillRect(area, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height();
    const auto& steps = m_history.steps();
    const int places = m_history.placeCount();

    double top = area.top() + 6;
    const QString note = samplingNote();
    if (!note.isEmpty()) {
        // Wrapped, never cut.
        const QRectF room(area.left() + 6, top, area.width() - 12, area.height());
        // Measured with the same wrapping as it is drawn, so top moves below the last line of the
        // note however narrow the area is.
        const QRectF used = metrics.boundingRect(room, Qt::TextWordWrap, note);
        painter.setPen(QColor(0xa0, 0x40, 0x00));
        painter.drawText(room, Qt::TextWordWrap, note);
        top += used.height() + 4;
    }
    if (steps.empty() || places == 0) {
        painter.setPen(Qt::black);
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Сеть не создана"));
        painter.restore();
        return;
    }

    // The legend on the right.
    double legendWidth = 0;
    for (int p = 0; p < places; ++p)
        legendWidth =
            std::max(legendWidth, metrics.horizontalAdvance(QStringLiteral("P%1").arg(p + 1)));
    legendWidth += 30;

    // The range takes in 0 and 1 whatever the counts are: counts from 3 to 7 get an axis from 0 to
    // 7, and a net without tokens still has a range that mapY can divide by.
    std::int32_t low = 0, high = 1;
    for (const auto& step : steps)
        for (const std::int32_t t : step.tokens) {
            low = std::min(low, t);
            high = std::max(high, t);
        }
    const double x0 = double(steps.front().firings);
    // A net just built has one step, so first and last firings are equal; one more firing keeps
    // mapX from dividing by zero.
    const double x1 = std::max(x0 + 1, double(steps.back().firings));

    const double plotTop = top + line / 2;
    const double plotBottom = area.bottom() - 2.5 * line - 6;
    // One tick per two text lines: 200 pixels of height with 16-pixel lines allow 6. These ticks
    // are worked out before the plot's left edge because their widest label decides where that
    // edge is.
    const std::vector<double> yTicks =
        ticks(double(low), double(high), std::max(2, int((plotBottom - plotTop) / (2 * line))));
    double tickWidth = 0;
    for (const double v : yTicks)
        tickWidth = std::max(tickWidth, metrics.horizontalAdvance(QString::number(qint64(v))));
    // The y axis' title, turned, then its tick labels.
    const double axisLeft = area.left() + 6 + line + 4 + tickWidth + 4;
    const QRectF plot(axisLeft, plotTop, area.right() - legendWidth - 10 - axisLeft,
                      plotBottom - plotTop);
    if (plot.width() < 10 || plot.height() < 10) {
        painter.restore();
        return;
    }
    const auto mapX = [&](double x) { return plot.left() + (x - x0) / (x1 - x0) * plot.width(); };
    // Pixels grow downwards, so low lands on the bottom edge and high on the top. The difference
    // is taken in 64 bits, since two 32-bit counts of opposite sign can be further apart than 32
    // bits hold.
    const auto mapY = [&](double y) {
        return plot.bottom() - (y - low) / double(std::int64_t(high) - low) * plot.height();
    };

    const QColor grid(0xe4, 0xe4, 0xe4);
    // Needs the finished plot width. Each label is given seven digits and 12 pixels: with 7-pixel
    // digits and a width of 500 that is 500 / 61, so 8 ticks.
    const std::vector<double> xTicks =
        ticks(x0, x1, std::max(2, int(plot.width() / (metrics.horizontalAdvance("0000000") + 12))));
    for (const double v : yTicks) {
        const double y = mapY(v);
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(plot.left() - 3, y), QPointF(plot.left(), y));
        painter.drawText(QRectF(plot.left() - 4 - tickWidth - 2, y - line / 2, tickWidth + 2, line),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(qint64(v)));
    }
    for (const double v : xTicks) {
        const double x = mapX(v);
        painter.setPen(grid);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        const QString text = QString::number(qint64(v));
        const double w = metrics.horizontalAdvance(text);
        // Centred under its tick, but pushed inwards where it would run over the edge of the area.
        const double left = std::clamp(x - w / 2, area.left(), area.right() - w);
        painter.drawText(QRectF(left, plot.bottom() + 3, w + 1, line), Qt::AlignLeft, text);
    }
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.drawRect(plot);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(plot.left(), plot.bottom() + 3 + line, plot.width(), line),
                     Qt::AlignHCenter, QStringLiteral("срабатываний переходов"));
    // The origin moves to the middle of the title and the axes turn, so the rectangle's width runs
    // along the plot's height and the text reads upwards. The inner restore brings normal
    // coordinates back for the curves.
    painter.save();
    painter.translate(area.left() + 6 + line / 2, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, -line / 2, plot.height(), line), Qt::AlignCenter,
                     QStringLiteral("фишек в позиции"));
    painter.restore();

    // Many more steps than pixels: per pixel column only the lowest and the
    // highest count are drawn, so a repaint costs the same for 100 steps or
    // 10 000 and never holds a continuous run up.
    for (int p = 0; p < places; ++p) {
        QPainterPath path;
        bool first = true;
        const auto to = [&](double x, double tokens) {
            const QPointF at(x, mapY(tokens));
            if (first)
                path.moveTo(at);
            else
                path.lineTo(at);
            first = false;
        };
        // Stands for no column yet, so the first step starts one without drawing anything.
        long column = LONG_MIN;
        std::int32_t lowest = 0, highest = 0, last = 0;
        for (const auto& step : steps) {
            const double x = mapX(double(step.firings));
            const std::int32_t tokens = step.tokens[std::size_t(p)];
            const long here = long(std::floor(x));
            // A finished column is drawn as lowest, highest, then last, all at one x. Counts 3, 7,
            // 1, 4 in a column give 1, 7, 4, and the line goes on to the next column from 4, the
            // count it really ended with.
            if (here != column) {
                if (column != LONG_MIN) {
                    to(double(column), lowest);
                    to(double(column), highest);
                    to(double(column), last);
                }
                column = here;
                // Starts again from this count, or the previous column's extremes would leak into
                // the new one.
                lowest = highest = tokens;
            }
            lowest = std::min(lowest, tokens);
            highest = std::max(highest, tokens);
            last = tokens;
        }
        // No later step closes the last column, so it is drawn here, at the last step's exact x
        // instead of the whole pixel.
        const double end = mapX(double(steps.back().firings));
        to(end, lowest);
        to(end, highest);
        to(end, last);
        painter.setPen(QPen(placeColour(p), 1.6));
        painter.setBrush(Qt::NoBrush);
        // A single step gives a path without length, so a dot is drawn.
        if (steps.size() == 1)
            painter.drawEllipse(path.currentPosition(), 2, 2);
        else
            painter.drawPath(path);
    }
    // Text begins 30 pixels right of the plot, the same 30 that were added to legendWidth, which
    // leaves 10 pixels free at the area's edge.
    double y = plot.top();
    for (int p = 0; p < places; ++p, y += line) {
        painter.setPen(QPen(placeColour(p), 3));
        painter.drawLine(QPointF(plot.right() + 10, y + line / 2),
                         QPointF(plot.right() + 26, y + line / 2));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(plot.right() + 30, y + metrics.ascent()),
                         QStringLiteral("P%1").arg(p + 1));
    }
    painter.restore();
}

// Both counts change between the begin and end of the reset, so a view does not see a mix of old
// and new. An empty history has no columns either.
void RecentSteps::refresh()
{
    beginResetModel();
    m_rows = int(std::min<std::size_t>(Rows, m_history.steps().size()));
    m_columns = m_history.steps().empty() ? 0 : 2 + m_history.placeCount();
    endResetModel();
}

int RecentSteps::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RecentSteps::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant RecentSteps::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows)
        return {};
    const auto& steps = m_history.steps();
    // Rows are counted from the end: with 50 steps and 20 rows, row 0 is steps[30] and row 19 is
    // steps[49]. The stored row count is taken from the present size, so refresh() must have
    // followed the history's last change.
    const auto& step = steps[steps.size() - std::size_t(m_rows) + std::size_t(index.row())];
    if (index.column() == 0)
        return QString::number(step.number);
    if (index.column() == 1)
        return QString::number(step.firings);
    const std::size_t p = std::size_t(index.column() - 2);
    return p < step.tokens.size() ? QString::number(step.tokens[p]) : QString();
}

QVariant RecentSteps::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return QStringLiteral("шаг");
    if (section == 1)
        return QStringLiteral("срабатываний");
    // Two columns precede the places, so section 2 is P1.
    return QStringLiteral("P%1").arg(section - 1);
}

MarkingPlot::MarkingPlot(const MarkingHistory& history, QWidget* parent)
    : QWidget(parent), m_history(history), m_recent(new RecentSteps(history, this))
{
    setObjectName(QStringLiteral("MarkingPlot"));
    setAccessibleName(QStringLiteral("График разметки"));
    setMinimumHeight(160);
}

void MarkingPlot::historyChanged()
{
    setAccessibleDescription(PlotPainter(m_history).summary());
    m_recent->refresh();
    update();
}

void MarkingPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PlotPainter(m_history).paint(painter, rect());
}

// At least 640 by 400, then doubled: a widget of 700 by 300 gives a picture of 1400 by 800. The
// painter is scaled by 2 and given the undoubled area, so the layout stays that of a 700 by 400
// widget with twice the detail.
QByteArray MarkingPlot::pngBytes() const
{
    QImage image(size().expandedTo(QSize(640, 400)) * 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(2, 2);
    // A painter on an image does not take over the widget's font, and the layout is measured with
    // the painter's font.
    painter.setFont(font());
    PlotPainter(m_history).paint(painter, QRectF(QPointF(0, 0), QSizeF(image.size()) / 2));
    // Painting has to be finished before the image is encoded.
    painter.end();
    return layout::pngBytes(image);
}

} // namespace petri
