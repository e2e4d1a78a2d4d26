// Korvala's answers on models of the Model Checking Contest against the
// contest's own (tests/data/mcc): the state space, the global properties, the
// upper bounds and every reachability formula of the three property files.
// Each witness is checked apart from the search: fired with the panel's own
// model (DmManager) from the initial marking, it must end where it says, and
// a breadth-first walk written here must find no shorter one.

#include "petri/core/DescriptionReader.h"
#include "petri/core/DmManager.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/Pnml.h"
#include "petri/core/query/Answers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using petri::query::Question;
using petri::query::Verdict;
using Marking = std::vector<std::int32_t>;

// The names are the stems of the answer files. Directory order is unspecified, so sorting keeps
// the order of the tests the same from run to run. The call is made while the tests are being
// registered, before any test body runs.
std::vector<std::string> models()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(KORVALA_MCC_DATA))
        if (entry.path().extension() == ".answers")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// "STATE_SPACE STATES" -> "243", "FORMULA Liveness" -> "FALSE", …
std::map<std::string, std::string> contestAnswers(const std::string& model)
{
    std::map<std::string, std::string> answers;
    std::ifstream file(std::string(KORVALA_MCC_DATA) + "/" + model + ".answers");
    std::string kind, name, value;
    // Words are read three at a time whatever the line breaks, so a value with a space in it would
    // shift every triple after it. A key given twice keeps its last value, and a file that can't
    // be opened gives an empty map.
    while (file >> kind >> name >> value)
        answers[kind + " " + name] = value;
    return answers;
}

// A file that can't be opened gives an empty string here; the reader's own check in the formula
// test then has to catch it.
std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string modelDir(const std::string& model)
{
    return std::string(KORVALA_MCC_MODELS) + "/" + model;
}

petri::AnalysisNet readModel(const std::string& model)
{
    std::FILE* file = std::fopen((modelDir(model) + "/model.pnml").c_str(), "rb");
    // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning a net
    // can't do. The null check below therefore has to leave by itself, with a default net.
    EXPECT_NE(file, nullptr) << model;
    if (file == nullptr)
        return {};
    petri::PnmlNetResult read = petri::readPnmlNet(file, petri::PnmlAnalysisLimits);
    // Closed before the result is looked at, so a failed read releases the file too.
    std::fclose(file);
    EXPECT_TRUE(read.ok()) << read.error;
    return petri::analysisNetOf(std::move(read.net));
}

std::string verdict(Verdict v)
{
    // An undecided verdict becomes a word the contest doesn't use, so it fails the comparison
    // instead of passing for FALSE.
    return v == Verdict::True ? "TRUE" : v == Verdict::False ? "FALSE" : "?";
}

// The panel's model of the same net, and a marking put into it.
class Panel
{
public:
    explicit Panel(const petri::AnalysisNet& net) : m_net(description(net)) {}

    std::size_t transitions() const { return std::size_t(m_net.PerCount); }
    // Transitions count from 0 here. The pointer must lead to one number per place, since load()
    // has no length to check against.
    bool isOpen(std::size_t t, const std::int32_t* marking) const
    {
        load(marking);
        return m_net.IsOpen(int(t));
    }
    // The marking after firing t in it, which must be open.
    Marking fire(const Marking& marking, std::size_t t)
    {
        // The marking is loaded anew even right after isOpen(), so a call never depends on what
        // the model held before. Firing then changes the model in place, and the result is copied
        // out of it.
        load(marking.data());
        EXPECT_TRUE(m_net.IsOpen(int(t)));
        m_net.RunPer(int(t));
        Marking next;
        for (const petri::DmPos& pos : m_net.Poses)
            next.push_back(pos.Tokens);
        return next;
    }

private:
    static petri::NetDescription description(const petri::AnalysisNet& net)
    {
        petri::NetDescription d;
        d.PosCount = net.places;
        d.PerCount = net.transitions;
        // Transitions are the outer loop because the description keeps its matrices row by row,
        // one row per transition. With 3 places the arc of transition 1 and place 2 is entry 1 * 3
        // + 2 = 5; swapping the loops would transpose the net.
        for (int t = 0; t < net.transitions; ++t)
            for (int p = 0; p < net.places; ++p) {
                d.InArcs.push_back(net.inArc(t, p));
                d.OutArcs.push_back(net.outArc(t, p));
            }
        d.Marks = net.marks;
        return d;
    }
    void load(const std::int32_t* marking) const
    {
        // Each place is overwritten, so no tokens stay behind from the marking loaded before.
        for (std::size_t p = 0; p < m_net.Poses.size(); ++p)
            m_net.Poses[p].Tokens = marking[p];
    }

    // Mutable because even the const question isOpen() has to put its marking into the model
    // first. Two threads therefore can't share one Panel.
    mutable petri::DmManager m_net;
};

// Every reachable marking with its distance from the start, the slow way.
std::map<Marking, std::size_t> distances(Panel& panel, const Marking& start)
{
    // The map is both the result and the set of markings already seen. The walk ends only when no
    // new marking turns up, so it needs a net with finitely many.
    std::map<Marking, std::size_t> distance{{start, 0}};
    std::deque<Marking> queue{start};
    while (!queue.empty()) {
        // A copy, not a reference: pop_front() destroys the element it would refer to.
        const Marking m = queue.front();
        queue.pop_front();
        for (std::size_t t = 0; t < panel.transitions(); ++t) {
            if (!panel.isOpen(t, m.data()))
                continue;
            const Marking next = panel.fire(m, t);
            // emplace() does nothing for a marking already in the map. The queue hands markings
            // out in order of distance, so the first distance stored is the shortest: one found at
            // 1 and met again from a marking at 3 keeps its 1.
            if (distance.emplace(next, distance[m] + 1).second)
                queue.push_back(next);
        }
    }
    return distance;
}

// The witness fires from the start to its marking.
void expectReplays(Panel& panel, const Marking& start, const petri::query::Witness& w)
{
    // The ASSERTs below leave only this helper, and the calling test goes on. With no firings at
    // all the witness must be the start itself.
    Marking m = start;
    for (const std::int32_t t : w.firings) {
        // Witnesses number transitions from 1 and the Panel from 0: firing 3 is the Panel's
        // transition 2. The range is checked before the number is used as an index.
        ASSERT_GE(t, 1);
        ASSERT_LE(std::size_t(t), panel.transitions());
        ASSERT_TRUE(panel.isOpen(std::size_t(t - 1), m.data()));
        m = panel.fire(m, std::size_t(t - 1));
    }
    EXPECT_EQ(m, w.marking);
}

class MccModels : public testing::TestWithParam<std::string>
{};

TEST_P(MccModels, StateSpaceAndGlobalPropertiesAsTheContest)
{
    const std::string model = GetParam();
    // Not const, because operator[] inserts a missing key. Its empty value equals no number and no
    // verdict, so an answer absent from the file fails the test.
    auto expected = contestAnswers(model);
    const petri::AnalysisNet net = readModel(model);
    petri::AnalysisOptions options;
    options.coverability = options.invariants = false;
    const petri::NetReport report = petri::analyseNet(net, net.marks, true, options);
    const petri::query::MccAnswers a = petri::query::mccAnswers(report);
    // Stops here if the state space isn't known, instead of going on to compare counts that mean
    // nothing.
    ASSERT_TRUE(a.stateSpaceKnown);
    EXPECT_EQ(std::to_string(a.states), expected["STATE_SPACE STATES"]);
    EXPECT_EQ(std::to_string(a.firings), expected["STATE_SPACE TRANSITIONS"]);
    EXPECT_EQ(std::to_string(a.maxTokenInPlace), expected["STATE_SPACE MAX_TOKEN_IN_PLACE"]);
    EXPECT_EQ(std::to_string(a.maxTokenPerMarking), expected["STATE_SPACE MAX_TOKEN_PER_MARKING"]);
    EXPECT_EQ(verdict(a.deadlock), expected["FORMULA ReachabilityDeadlock"]);
    EXPECT_EQ(verdict(a.quasiLiveness), expected["FORMULA QuasiLiveness"]);
    EXPECT_EQ(verdict(a.liveness), expected["FORMULA Liveness"]);
    EXPECT_EQ(verdict(a.oneSafe), expected["FORMULA OneSafe"]);
    EXPECT_EQ(verdict(a.stableMarking), expected["FORMULA StableMarking"]);

    // The first deadlock is one of the nearest, and real.
    Panel panel(net);
    const auto distance = distances(panel, net.marks);
    // The walk's own count of distinct markings must agree with the search before its distances
    // are used to judge it.
    ASSERT_EQ(distance.size(), a.states);
    // The size stands for "none found": a shortest path meets no marking twice, so with 243
    // markings the greatest distance is 242 and 243 can't occur.
    std::size_t nearest = distance.size();
    for (const auto& [m, d] : distance) {
        bool open = false;
        for (std::size_t t = 0; t < panel.transitions() && !open; ++t)
            open = panel.isOpen(t, m.data());
        if (!open)
            nearest = std::min(nearest, d);
    }
    const auto& deadlocks = report.reachability.deadlockExamples;
    // Checked both ways: a deadlock missed by the search fails as surely as one the walk doesn't
    // find.
    ASSERT_EQ(deadlocks.empty(), nearest == distance.size());
    if (!deadlocks.empty()) {
        expectReplays(panel, net.marks, {deadlocks[0].marking, deadlocks[0].firings});
        // Lengths are compared and not paths, since several shortest paths may lead to deadlocks.
        EXPECT_EQ(deadlocks[0].firings.size(), nearest);
    }
}

TEST_P(MccModels, FormulasAsTheContestWithShortestWitnesses)
{
    const std::string model = GetParam();
    auto expected = contestAnswers(model);
    const petri::AnalysisNet net = readModel(model);
    const petri::query::NetNames names = petri::query::namesOf(net);
    std::vector<Question> questions;
    for (const char* file :
         {"ReachabilityCardinality.xml", "ReachabilityFireability.xml", "UpperBounds.xml"}) {
        petri::query::MccProperties read =
            petri::query::readMccProperties(fileText(modelDir(model) + "/" + file), names);
        ASSERT_TRUE(read.ok()) << file << ": " << read.error;
        EXPECT_EQ(read.questions.size(), 16u) << file;
        for (Question& q : read.questions)
            questions.push_back(std::move(q));
    }
    const petri::query::QueryReport report =
        petri::query::answerQuestions(net, net.marks, questions, {});
    // A search cut short can settle an EF by a marking it found, but neither an AG that holds nor
    // a maximum.
    ASSERT_EQ(report.stop, petri::StopReason::Complete) << "bounds need every marking";

    Panel panel(net);
    const auto distance = distances(panel, net.marks);
    for (std::size_t q = 0; q < questions.size(); ++q) {
        // Questions and answers of the report share one index, in the order in which the questions
        // were asked.
        const Question& question = report.questions[q];
        const petri::query::Answer& answer = report.answers[q];
        SCOPED_TRACE(question.id);
        const std::string contest = expected["FORMULA " + question.id];
        // An id the contest file lacks reads as empty and ends the test here.
        ASSERT_FALSE(contest.empty());
        if (question.kind == Question::Kind::Bound) {
            EXPECT_TRUE(answer.exact);
            EXPECT_EQ(std::to_string(answer.bound), contest);
            ASSERT_TRUE(answer.witness);
            // The bound must be reached, not just stated: the witness's tokens are summed over the
            // question's places. Places 1 and 3 in the marking 1, 2, 0, 3 give 2 + 3 = 5. The sum
            // is 64-bit because several 32-bit counts may not fit in 32.
            std::int64_t sum = 0;
            for (const std::int32_t p : question.places)
                sum += answer.witness->marking[std::size_t(p)];
            EXPECT_EQ(sum, answer.bound);
            // For a bound only the replay is checked, not that the path is the shortest.
            expectReplays(panel, net.marks, *answer.witness);
            continue;
        }
        EXPECT_EQ(verdict(answer.verdict), contest);
        // EF: a marking that satisfies; AG: one that breaks it.
        const bool wanted = question.kind == Question::Kind::Reachable;
        std::size_t nearest = distance.size();
        for (const auto& [m, d] : distance)
            if (petri::query::holds(question.condition, panel, m.data()) == wanted)
                nearest = std::min(nearest, d);
        // An EF that holds and an AG that fails each have a marking to show. The opposite verdicts
        // have none, and then the answer must carry no witness.
        const bool decided = nearest < distance.size();
        ASSERT_EQ(answer.witness.has_value(), decided);
        if (decided) {
            expectReplays(panel, net.marks, *answer.witness);
            // A path may replay correctly and still end in a marking that proves nothing, so the
            // condition is evaluated there as well.
            EXPECT_EQ(
                petri::query::holds(question.condition, panel, answer.witness->marking.data()),
                wanted);
            EXPECT_EQ(answer.witness->firings.size(), nearest);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Contest2021, MccModels, testing::ValuesIn(models()), [](const auto& info) {
    std::string name = info.param;
    // GoogleTest takes only letters, digits and underscores in these names, so "A-PT-05" becomes
    // "A_PT_05".
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
});

// Memory that runs out while the store is repacked leaves the verdicts but not
// the paths to their markings: the text says so instead of reading a path
// that is not there.
TEST(QueryText, AVerdictWhosePathWasLostSaysSo)
{
    // The report is filled in by hand, with no search behind it, because running out of memory at
    // the right moment can't be arranged reliably.
    petri::query::QueryReport report;
    report.places = 1;
    report.transitions = 1;
    report.stop = petri::StopReason::MemoryLimit;
    report.markings = report.explored = 3;
    for (const auto kind : {Question::Kind::Reachable, Question::Kind::Invariant}) {
        Question question;
        question.kind = kind;
        report.questions.push_back(question);
    }
    // The new answers have no witness. Reachable with True and Invariant with False are the two
    // pairs that would normally show one.
    report.answers.resize(2);
    report.answers[0].verdict = Verdict::True;
    report.answers[1].verdict = Verdict::False;
    const std::string lost = petri::query::formatQueryText(report, {"P1 > 0", "P1 < 2"});
    EXPECT_NE(
        lost.find("Да: выполняется в одной из найденных разметок (путь к ней не сохранился)."),
        std::string::npos)
        << lost;
    EXPECT_NE(
        lost.find("Нет: нарушается в одной из найденных разметок (путь к ней не сохранился)."),
        std::string::npos)
        << lost;

    // With a witness, marking {1} after firing transition 1, the first answer must go back to the
    // usual wording.
    report.answers[0].witness = petri::query::Witness{{1}, {1}};
    const std::string found = petri::query::formatQueryText(report, {"P1 > 0", "P1 < 2"});
    EXPECT_NE(found.find("Да: выполняется в разметке ("), std::string::npos) << found;
}

} // namespace
