/*
 * Lets the user pick two nodes, a kind and a weight, and turns the picks into an arc of the net or
 * a refusal. Both node lists hold places first and then transitions, so an index below PosCount
 * means a place and needs no other lookup. A changed choice runs followChoice(), which asks
 * answer() and then shows the refusal or the weight the arc has now. The net is held by reference,
 * so it must outlive the dialog, and the dialog itself does not change it.
 */
#include "petri/ArcDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace petri {

namespace {

// Transitions are shown counting from 1: with PosCount 3, node 3 reads "Переход 1".
QString nodeName(const NetDescription& net, int node)
{
    return node < net.PosCount ? QString::fromStdString(placeName(node))
                               : QStringLiteral("Переход %1").arg(node - net.PosCount + 1);
}

} // namespace

ArcDialog::ArcDialog(const NetDescription& net, int from, int to, QWidget* parent)
    : QDialog(parent), m_net(net), m_from(new QComboBox(this)), m_to(new QComboBox(this)),
      m_kind(new QComboBox(this)), m_weight(new QSpinBox(this)), m_now(new QLabel(this))
{
    setObjectName(QStringLiteral("ArcDialog"));
    setWindowTitle(QStringLiteral("Дуга"));
    const int nodes = net.PosCount + net.PerCount;
    for (int node = 0; node < nodes; ++node) {
        m_from->addItem(nodeName(net, node));
        m_to->addItem(nodeName(net, node));
    }
    // A place's arc goes to a transition, a transition's to a place.
    if (from < 0 || from >= nodes)
        from = 0;
    // A target on the same side as the start moves to the first node of the other side. With
    // PosCount 3, from 1 and to 2 give to 3, while from 4 and to 3 give to 0. The test relies on
    // from being corrected above.
    if (to < 0 || to >= nodes || (to < net.PosCount) == (from < net.PosCount))
        to = from < net.PosCount ? net.PosCount : 0;
    m_from->setCurrentIndex(from);
    m_to->setCurrentIndex(to);
    m_kind->addItem(QStringLiteral("Обычная"));
    m_kind->addItem(QStringLiteral("Ингибиторная"));
    // The range goes first, because a spin box stops at 99 by default and would cut larger
    // weights.
    m_weight->setRange(0, INT_MAX);
    m_weight->setValue(1);
    m_from->setObjectName(QStringLiteral("ArcFrom"));
    m_to->setObjectName(QStringLiteral("ArcTo"));
    m_kind->setObjectName(QStringLiteral("ArcKind"));
    m_weight->setObjectName(QStringLiteral("ArcWeight"));
    m_now->setObjectName(QStringLiteral("ArcNow"));
    m_now->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Откуда:"), m_from);
    form->addRow(QStringLiteral("&Куда:"), m_to);
    form->addRow(QStringLiteral("&Вид:"), m_kind);
    form->addRow(QStringLiteral("В&ес (0 — убрать дугу):"), m_weight);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Провести"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(m_now);
    column->addWidget(buttons);

    // Connected after the lists are filled, since adding the first item already changes the index;
    // the call below then fills the note once.
    for (QComboBox* box : {m_from, m_to, m_kind})
        connect(box, &QComboBox::currentIndexChanged, this, &ArcDialog::followChoice);
    followChoice();
    m_from->setFocus();
}

ArcDialog::Answer ArcDialog::answer() const
{
    Answer answer;
    const int from = m_from->currentIndex(), to = m_to->currentIndex();
    const bool fromPlace = from < m_net.PosCount, toPlace = to < m_net.PosCount;
    const bool inhibitor = m_kind->currentIndex() == 1;
    answer.weight = m_weight->value();
    // A refused choice leaves arc at its default, so callers look at refusal first. Otherwise the
    // arc names its place, then its transition, whichever way it runs: with PosCount 3, from 1 to
    // 4 is an Input arc of place 1 and transition 1, and from 4 to 1 an Output arc of the same
    // pair.
    if (fromPlace == toPlace)
        answer.refusal = QStringLiteral("Дуга соединяет позицию с переходом");
    else if (inhibitor && !fromPlace)
        answer.refusal = QStringLiteral("Ингибиторная дуга идёт только от позиции к переходу");
    else if (fromPlace)
        answer.arc = {inhibitor ? ArcKind::Inhibitor : ArcKind::Input, from, to - m_net.PosCount};
    else
        answer.arc = {ArcKind::Output, to, from - m_net.PosCount};
    return answer;
}

// A refused choice leaves the weight as typed; a valid one replaces it with the arc's own weight,
// or 1 for a new arc.
void ArcDialog::followChoice()
{
    const Answer now = answer();
    if (!now.refusal.isEmpty()) {
        m_now->setText(now.refusal);
        return;
    }
    const std::int64_t weight = arcWeight(m_net, now.arc);
    const QString name = QString::fromStdString(arcName(now.arc));
    if (weight > 0) {
        // The box holds an int, so a larger weight is cut to INT_MAX here, while the note below
        // gives it in full.
        m_weight->setValue(int(std::min<std::int64_t>(weight, INT_MAX)));
        m_now->setText(QStringLiteral("Есть: %1, %2 %3")
                           .arg(name)
                           .arg(now.arc.kind == ArcKind::Inhibitor ? QStringLiteral("порог")
                                                                   : QStringLiteral("вес"))
                           .arg(weight));
    } else {
        m_weight->setValue(1);
        m_now->setText(QStringLiteral("Новая: %1").arg(name));
    }
}

} // namespace petri
