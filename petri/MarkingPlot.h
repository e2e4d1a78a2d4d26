#pragma once
// "График разметки": the tokens of every place against the firings since the
// net was built or reset, one line per place, with a legend P1..Pn, round
// ticks and a grid on both axes. The painting is a small value class over a
// MarkingHistory; the widget only shows it. For screen readers (and anyone
// who wants the numbers) the widget says what the plot shows in a sentence
// and keeps a table of its last points.

#include "petri/scheme/MarkingHistory.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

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
    // "12 точек, от 0 до 40 срабатываний; P1 от 0 до 7, …; сейчас (1, 6, 7)".
    QString summary() const;
    // Round values (1, 2 or 5 times a power of ten apart) from low to high,
    // at most `most` of them and at least two when low < high.
    static std::vector<double> ticks(double low, double high, int most);

private:
    const MarkingHistory& m_history;
};

// The last points of the plot as a table: step, firings, P1..Pn.
class RecentSteps : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int Rows = 20;

    explicit RecentSteps(const MarkingHistory& history, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_history(history)
    {}
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const MarkingHistory& m_history;
    int m_rows = 0;
    int m_columns = 0;
};

class MarkingPlot : public QWidget
{
    Q_OBJECT

public:
    explicit MarkingPlot(const MarkingHistory& history, QWidget* parent = nullptr);
    // The plot as a PNG picture, or a null array when it could not be made.
    QByteArray pngBytes() const;
    RecentSteps* recentSteps() const { return m_recent; }

    // The history moved on: repaint, and bring the table and the summary up
    // to date.
    void historyChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const MarkingHistory& m_history;
    RecentSteps* m_recent;
};

} // namespace petri
