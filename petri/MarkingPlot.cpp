#include "petri/MarkingPlot.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace petri {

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
        painter.setPen(QColor(0xa0, 0x40, 0x00));
        painter.drawText(QRectF(area.left() + 6, top, area.width() - 12, line), Qt::AlignLeft,
                         metrics.elidedText(note, Qt::ElideRight, area.width() - 12));
        top += line + 4;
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

    std::int32_t low = 0, high = 1;
    for (const auto& step : steps)
        for (const std::int32_t t : step.tokens) {
            low = std::min(low, t);
            high = std::max(high, t);
        }
    const double x0 = double(steps.front().firings);
    const double x1 = std::max(x0 + 1, double(steps.back().firings));

    const QString highText = QString::number(high);
    const double axisLeft = area.left() + 10 +
                            std::max(metrics.horizontalAdvance(highText),
                                     metrics.horizontalAdvance(QString::number(low)));
    const QRectF plot(axisLeft, top + line / 2, area.right() - legendWidth - 10 - axisLeft,
                      area.bottom() - top - 2.5 * line - 6);
    if (plot.width() < 10 || plot.height() < 10) {
        painter.restore();
        return;
    }
    const auto mapX = [&](double x) { return plot.left() + (x - x0) / (x1 - x0) * plot.width(); };
    const auto mapY = [&](double y) {
        return plot.bottom() - (y - low) / double(std::int64_t(high) - low) * plot.height();
    };

    painter.setPen(QColor(0xc0, 0xc0, 0xc0));
    painter.drawRect(plot);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), mapY(high) - line / 2, axisLeft - area.left() - 4, line),
                     Qt::AlignRight | Qt::AlignVCenter, highText);
    painter.drawText(QRectF(area.left(), mapY(low) - line / 2, axisLeft - area.left() - 4, line),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(low));
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), line), Qt::AlignLeft,
                     QString::number(steps.front().firings));
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), line), Qt::AlignRight,
                     QString::number(steps.back().firings));
    painter.drawText(QRectF(plot.left(), plot.bottom() + 2 + line, plot.width(), line),
                     Qt::AlignHCenter, QStringLiteral("срабатываний переходов"));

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
        long column = LONG_MIN;
        std::int32_t low = 0, high = 0, last = 0;
        for (const auto& step : steps) {
            const double x = mapX(double(step.firings));
            const std::int32_t tokens = step.tokens[std::size_t(p)];
            const long here = long(std::floor(x));
            if (here != column) {
                if (column != LONG_MIN) {
                    to(double(column), low);
                    to(double(column), high);
                    to(double(column), last);
                }
                column = here;
                low = high = tokens;
            }
            low = std::min(low, tokens);
            high = std::max(high, tokens);
            last = tokens;
        }
        const double end = mapX(double(steps.back().firings));
        to(end, low);
        to(end, high);
        to(end, last);
        painter.setPen(QPen(placeColour(p), 1.6));
        painter.setBrush(Qt::NoBrush);
        if (steps.size() == 1)
            painter.drawEllipse(path.currentPosition(), 2, 2);
        else
            painter.drawPath(path);
    }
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

MarkingPlot::MarkingPlot(const MarkingHistory& history, QWidget* parent)
    : QWidget(parent), m_history(history)
{
    setObjectName(QStringLiteral("MarkingPlot"));
    setAccessibleName(QStringLiteral("График разметки"));
}

void MarkingPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PlotPainter(m_history).paint(painter, rect());
}

QByteArray MarkingPlot::pngBytes() const
{
    QImage image(size().expandedTo(QSize(640, 400)) * 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(2, 2);
    painter.setFont(font());
    PlotPainter(m_history).paint(painter, QRectF(QPointF(0, 0), QSizeF(image.size()) / 2));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

} // namespace petri
