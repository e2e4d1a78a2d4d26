/*
 * Asks for the limit and the seed of a random run, and keeps the start button in step with the
 * seed field. The validator refuses bad keys as they are typed, so an empty field is the one state
 * left to guard against; followSeed greys the button for it. Every change of the seed, typed or
 * set by a button, passes through the field's text, which seed() parses afresh on each call. The
 * caller reads count() and seed() after the dialog is accepted.
 */
#include "petri/RandomRunDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <charconv>
#include <random>

namespace petri {

namespace {

// Digits of a number of 64 bits: a key that would leave them is refused as
// it is typed, not found out later by a greyed "Запустить".
class SeedValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // Empty is Intermediate, not Invalid, so that the old seed can be deleted before a new one
        // is typed.
        if (input.isEmpty())
            return Intermediate;
        // A character outside Latin-1 comes out as a substitute that is no digit, so the loop
        // below refuses it too.
        const QByteArray digits = input.toLatin1();
        for (const char c : digits)
            if (c < '0' || c > '9')
                return Invalid;
        std::uint64_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // 18446744073709551615 still fits and is accepted; 18446744073709551616 makes from_chars
        // report out of range and is refused.
        return error == std::errc() && end == digits.data() + digits.size() ? Acceptable : Invalid;
    }
};

} // namespace

RandomRunDialog::RandomRunDialog(std::int64_t count, std::uint64_t seed,
                                 std::optional<std::uint64_t> previous, QWidget* parent)
    : QDialog(parent), m_count(new QSpinBox(this)), m_seed(new QLineEdit(this))
{
    setObjectName(QStringLiteral("RandomRunDialog"));
    setWindowTitle(QStringLiteral("Случайный запуск"));

    m_count->setObjectName(QStringLiteral("RandomRunCount"));
    m_count->setRange(1, MaxCount);
    m_count->setGroupSeparatorShown(true);
    // Clamped as 64 bits before narrowing to int: 5000000000 becomes 1000000000 instead of
    // wrapping round.
    m_count->setValue(int(std::clamp<std::int64_t>(count, 1, MaxCount)));
    m_count->setAccessibleName(QStringLiteral("Сколько срабатываний"));

    m_seed->setObjectName(QStringLiteral("RandomRunSeed"));
    m_seed->setValidator(new SeedValidator(this));
    m_seed->setText(QString::number(seed));
    // Room for the largest seed, 20 digits.
    m_seed->setMinimumWidth(m_seed->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 22 + 12);
    m_seed->setAccessibleName(QStringLiteral("Зерно"));
    m_seed->setAccessibleDescription(
        QStringLiteral("Целое от 0 до 18446744073709551615. С тем же зерном от той же разметки "
                       "сработают те же переходы"));
    auto* fresh = new QPushButton(QStringLiteral("&Новое"), this);
    fresh->setObjectName(QStringLiteral("RandomRunNewSeed"));
    // Without this the button would become the default one on taking the focus, and Enter would
    // change the seed instead of starting the run.
    fresh->setAutoDefault(false);
    fresh->setAccessibleName(QStringLiteral("Новое зерно"));
    connect(fresh, &QPushButton::clicked, this,
            [this] { m_seed->setText(QString::number(freshSeed())); });
    auto* seedRow = new QHBoxLayout;
    seedRow->addWidget(m_seed, 1);
    seedRow->addWidget(fresh);
    if (previous) {
        auto* again = new QPushButton(QStringLiteral("&Прежнее: %1").arg(*previous), this);
        again->setObjectName(QStringLiteral("RandomRunPreviousSeed"));
        again->setAutoDefault(false);
        again->setAccessibleName(QStringLiteral("Прежнее зерно %1").arg(*previous));
        // Copied for the lambda, which runs long after the constructor's parameter is gone.
        const std::uint64_t value = *previous;
        connect(again, &QPushButton::clicked, this,
                [this, value] { m_seed->setText(QString::number(value)); });
        seedRow->addWidget(again);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Сколько срабатываний, не больше:"), m_count);
    auto* seedLabel = new QLabel(QStringLiteral("&Зерно:"), this);
    seedLabel->setBuddy(m_seed);
    form->addRow(seedLabel, seedRow);
    auto* note = new QLabel(QStringLiteral("С тем же зерном от той же разметки сработают те же "
                                           "переходы. Esc останавливает запуск."),
                            this);
    note->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    m_start = buttons->addButton(QStringLiteral("Запустить"), QDialogButtonBox::AcceptRole);
    m_start->setObjectName(QStringLiteral("RandomRunStart"));
    m_start->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Written with "this->" because the constructor's parameter of the same name hides the
        // method.
        if (this->seed())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only now because followSeed uses m_start, which did not exist when the first seed
    // was set above. That seed is a valid number, so the button rightly begins enabled.
    connect(m_seed, &QLineEdit::textChanged, this, &RandomRunDialog::followSeed);

    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(note);
    column->addWidget(buttons);
    // The count has the focus and is selected whole, so typing a number replaces it at once.
    m_count->setFocus();
    m_count->selectAll();
}

std::int64_t RandomRunDialog::count() const
{
    return m_count->value();
}

std::optional<std::uint64_t> RandomRunDialog::seed() const
{
    bool ok = false;
    // An empty text fails the conversion, which keeps "no seed" apart from a typed 0.
    const qulonglong value = m_seed->text().toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::uint64_t(value);
}

void RandomRunDialog::followSeed()
{
    m_start->setEnabled(seed().has_value());
}

std::uint64_t RandomRunDialog::freshSeed()
{
    std::random_device device;
    // Each draw gives 32 bits. The first fills the upper half and the second the lower, so the
    // halves do not overlap and XOR simply joins them.
    return (std::uint64_t(device()) << 32) ^ std::uint64_t(device());
}

} // namespace petri
