#pragma once
// "Случайный запуск…": how many random firings at most, and the seed they
// are drawn from. The seed is shown and can be typed, so that a run can be
// repeated: the same seed from the same marking fires the same transitions.

#include <QDialog>

#include <cstdint>
#include <optional>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace petri {

class RandomRunDialog : public QDialog
{
    Q_OBJECT

public:
    // previous: the seed of the last run, offered again with a button.
    RandomRunDialog(std::int64_t count, std::uint64_t seed, std::optional<std::uint64_t> previous,
                    QWidget* parent);

    std::int64_t count() const;
    // The seed typed; none while the field holds no number of 64 bits.
    std::optional<std::uint64_t> seed() const;

    static constexpr int MaxCount = 1'000'000'000;
    // A seed nobody chose: from the system's random source.
    static std::uint64_t freshSeed();

private:
    void followSeed();

    QSpinBox* m_count;
    QLineEdit* m_seed;
    QPushButton* m_start;
};

} // namespace petri
