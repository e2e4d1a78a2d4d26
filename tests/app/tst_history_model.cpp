// The history's rows as an item model, under Qt's model tester: after random
// firings, jumps, resets and steps back on a history that forgets its oldest
// rows, every row reads as a record kept here step by step says (what
// happened, the marking after it, what the firing closed), rows dropped after
// a step back read anew, and rows gone at the start leave the model as rows
// removed, not as a new model. The commands replay from a fixed seed.

#include "petri/HistoryModel.h"
#include "petri/token_game.h"
#include "support/QtTestMain.h"
#include "support/SplitMix.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <deque>
#include <string>
#include <vector>

namespace {

using petri::HistoryModel;

// Transitions 2 and 3 want P2's token; 1 needs two in P1 and fewer than two
// in P3; 4 is always open and fills P1.
const petri::NetDescription Net{
    3, 4, {2, 0, -2, 0, 1, 0, 0, 1, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0}, {1, 1, 2}};

QString marking(const petri::DmManager& net)
{
    QStringList parts;
    for (const petri::DmPos& pos : net.Poses)
        parts << QString::number(pos.Tokens);
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// What one row should say, written down as the command happened.
struct Expected
{
    QString event, marks, closed;
};

} // namespace

class HistoryModelTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsReadAsTheyHappened()
    {
        testing_support::Game game(Net, petri::GameHistory::Limits{600, 1 << 20});
        HistoryModel model(game.history);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setNet(&game.net);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        // Step s of the history is record[s - first].
        std::deque<Expected> record{{"Создать из описания", marking(game.net), ""}};
        std::int64_t first = 0, position = 0;
        const auto keep = [&](const Expected& row) {
            record.resize(std::size_t(position - first + 1)); // after a step back, the rest goes
            record.push_back(row);
            ++position;
        };
        testing_support::SplitMix random(20261225);
        int steppedBack = 0, trimmed = 0;
        for (int command = 0; command < 3000; ++command) {
            const int kind = random.between(0, 99);
            if (kind < 80) {
                std::vector<int> open;
                for (int t = 0; t < 4; ++t)
                    if (game.net.IsOpen(t))
                        open.push_back(t);
                const int t = open[std::size_t(random.between(0, int(open.size()) - 1))];
                QStringList closed;
                petri::DmManager after(game.net);
                after.setView(nullptr);
                after.RunPer(t);
                for (int u = 0; u < 4; ++u)
                    if (u != t && game.net.IsOpen(u) && !after.IsOpen(u))
                        closed << QString::number(u + 1);
                game.net.RunPer(t);
                keep({QStringLiteral("Переход %1").arg(t + 1), marking(game.net),
                      closed.join(QStringLiteral(", "))});
            } else if (kind < 85) {
                game.jump({random.between(0, 3), random.between(0, 2), random.between(0, 3)});
                keep({"Перейти к этой разметке", marking(game.net), ""});
            } else if (kind < 88) {
                game.reset();
                keep({"Начальное состояние", marking(game.net), ""});
            } else {
                // Back a few steps, as Alt+Left or a chosen row would.
                const std::int64_t to =
                    std::max(game.history.firstStep(), position - random.between(1, 5));
                game.goTo(to);
                position = to;
                ++steppedBack;
            }
            model.refresh();
            // The history forgets whole spans; so does the record.
            while (first < game.history.firstStep()) {
                record.pop_front();
                ++first;
                trimmed = 1;
            }
            QCOMPARE(game.history.lastStep() - first + 1, std::int64_t(record.size()));
            QCOMPARE(model.rowCount(), int(record.size()));
            QCOMPARE(model.stepOf(0), first);
            QCOMPARE(model.positionRow(), int(position - first));
            // The newest rows and the position's, as a view that follows the
            // net reads them, a few others, and all of them now and then.
            const bool all = command % 250 == 0;
            std::vector<int> rows;
            for (int row = 0; row < model.rowCount(); row += all ? 1 : 37)
                rows.push_back(row);
            for (int back = 1; back <= 3; ++back)
                rows.push_back(std::max(0, model.rowCount() - back));
            rows.push_back(model.positionRow());
            for (const int row : rows) {
                const Expected& want = record[std::size_t(row)];
                const auto text = [&](int column) {
                    return model.index(row, column).data().toString();
                };
                QCOMPARE(text(HistoryModel::StepColumn), QString::number(first + row));
                QCOMPARE(text(HistoryModel::EventColumn), want.event);
                QCOMPARE(text(HistoryModel::MarkingColumn), want.marks);
                // The first kept row has nothing before it to have closed.
                QCOMPARE(text(HistoryModel::ClosedColumn), row == 0 ? QString() : want.closed);
            }
        }
        QVERIFY(steppedBack > 100);
        QVERIFY(trimmed);
        QVERIFY(removed.count() > 0);
        // Rows gone at the start are removals, rows dropped after a step back
        // a new model; the rest come as insertions.
        QVERIFY(resets.count() < steppedBack);
    }
};

KORVALA_QTEST_MAIN(HistoryModelTest)
#include "tst_history_model.moc"
