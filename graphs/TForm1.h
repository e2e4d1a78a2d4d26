#pragma once
// The graph window: a distance matrix (SG1) and one coefficient per vertex
// (SG2) for N vertices (SEdit1), the two calculations, and their log (Memo1).
//
// The cells are the user's input. Each calculation reads them into a
// TDimmGraph workspace (leniently for the medians, strictly for the spanning
// tree), computes with the plain functions of Medians.h and Kruskal.h, and
// appends the lines they return to the log. The window is created once and
// only hidden when closed, so everything typed survives between showings.

#include "graphs/core/MatrixReading.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPainter;
class QPushButton;

namespace platform {
class FormLayout;
class Memo;
class SpinEdit;
class Splitter;
class StringGrid;
} // namespace platform

namespace graphs {

class TDimmGraph;

class TForm1 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // Handlers, named after control and event; each takes the sender.
    void FormCreate(QObject* Sender);
    void FormResize(QObject* Sender);
    void Splitter1Moved(QObject* Sender);
    void SEdit1Change(QObject* Sender);
    void MedianClick(QObject* Sender);
    void KraskalClick(QObject* Sender);
    void SG1DrawCell(QPainter& painter, int ACol, int ARow, const QRect& Rect, unsigned State);

    void ResizeGrids(int N);

    platform::StringGrid* matrix() const { return SG1; }
    platform::StringGrid* coefficients() const { return SG2; }
    platform::SpinEdit* vertexCount() const { return SEdit1; }
    platform::Memo* log() const { return Memo1; }
    QCheckBox* autoFill() const { return AutoBox; }
    // The texts the calculations read: the distance in row i, column j, and
    // vertex i's coefficient (both from 0).
    std::string distanceText(int i, int j) const;
    std::string coefficientText(int i) const;

    static constexpr QSize ClientSize{533, 326};
    static constexpr QSize MinimumOuterSize{490, 360};

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void layoutStep();
    // Fills Dist from the matrix cells; empty cells stay 0.
    void readMatrix(TDimmGraph& graph, CellReading reading) const;
    void appendLines(const std::vector<std::string>& lines);

    platform::FormLayout* m_layout = nullptr;
    QLabel* MatLabel = nullptr;
    QLabel* LabelK = nullptr;
    QCheckBox* AutoBox = nullptr;
    platform::StringGrid* SG1 = nullptr;
    platform::StringGrid* SG2 = nullptr;
    QLabel* LabelAl = nullptr;
    QPushButton* Median = nullptr;
    QPushButton* Kraskal = nullptr;
    platform::Splitter* Splitter1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* LabelVer = nullptr;
    QLabel* Label1 = nullptr;
    platform::SpinEdit* SEdit1 = nullptr;
    platform::Memo* Memo1 = nullptr;
};

} // namespace graphs
