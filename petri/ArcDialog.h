#pragma once
// "Дуга…": an arc from the keyboard. The user chooses where it starts and
// ends (a place and a transition, either way), its kind (an inhibitor arc
// runs from a place to a transition only) and its weight; 0 removes it. The
// weight shown is the arc's own while there is one.

#include "petri/core/NetEdit.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QSpinBox;

namespace petri {

class ArcDialog : public QDialog
{
    Q_OBJECT

public:
    // from, to: the nodes chosen at first (places first, then transitions), or -1.
    ArcDialog(const NetDescription& net, int from, int to, QWidget* parent);

    struct Answer
    {
        ArcRef arc;
        std::int64_t weight = 1;
        QString refusal; // why the choice names no arc; empty when it does
    };
    Answer answer() const;

private:
    void followChoice();

    const NetDescription& m_net;
    QComboBox* m_from;
    QComboBox* m_to;
    QComboBox* m_kind;
    QSpinBox* m_weight;
    QLabel* m_now;
};

} // namespace petri
