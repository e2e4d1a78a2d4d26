#pragma once
// "График разметки": the tokens of every place against the firings since the
// net was built or reset, one line per place, with a legend P1..Pn. The
// painting is a small value class over a MarkingHistory; the widget only
// shows it.

#include "petri/scheme/MarkingHistory.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace petri {

class PlotPainter
{
public:
    explicit PlotPainter(const MarkingHistory& history) : m_history(history) {}
    void paint(QPainter& painter, const QRectF& area) const;

    static QColor placeColour(int p);
    // The line saying that a continuous run was sampled, or empty.
    QString samplingNote() const;

private:
    const MarkingHistory& m_history;
};

class MarkingPlot : public QWidget
{
    Q_OBJECT

public:
    explicit MarkingPlot(const MarkingHistory& history, QWidget* parent = nullptr);
    // The plot as a PNG picture, or a null array when it could not be made.
    QByteArray pngBytes() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const MarkingHistory& m_history;
};

} // namespace petri
