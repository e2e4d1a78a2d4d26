// The net classes of a few models of the Model Checking Contest 2021 against
// the contest's own verdicts (GenericPropertiesVerdict.xml beside each
// model, see tests/data/mcc/classes/SOURCE.md). The contest's definitions
// are read as they are written there: its SIMPLE_FREE_CHOICE, STATE_MACHINE
// and MARKED_GRAPH say nothing of weights, while these classes are ones of
// ordinary nets; its CONSERVATIVE keeps the plain sum of tokens, while a
// conservative net here keeps some sum with positive weights, so only its
// "true" is a claim to check. Every witness is checked by multiplication
// over the arcs of the file.

#include "petri/core/Pnml.h"
#include "petri/core/structure/Structure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// reference -> "true", "false" or "unknown".
std::map<std::string, std::string> verdictsOf(const std::string& xml)
{
    std::map<std::string, std::string> verdicts;
    const std::regex verdict(R"re(<verdict category="GENERIC" reference="(\w+)" value="(\w+)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), verdict);
         it != std::sregex_iterator(); ++it)
        verdicts[(*it)[1]] = (*it)[2];
    return verdicts;
}

struct Model
{
    const char* name;
    int places, transitions;
};

void PrintTo(const Model& model, std::ostream* os)
{
    *os << model.name;
}

class MccClasses : public testing::TestWithParam<Model>
{};

struct Pairing
{
    petri::NetClass ours;
    const char* contest;
    bool ordinaryOnly; // ours is a class of ordinary nets, the contest's is not
};

const Pairing pairings[] = {
    {petri::NetClass::Ordinary, "ORDINARY", false},
    {petri::NetClass::Pure, "LOOP_FREE", false},
    {petri::NetClass::StateMachine, "STATE_MACHINE", true},
    {petri::NetClass::MarkedGraph, "MARKED_GRAPH", true},
    {petri::NetClass::FreeChoice, "SIMPLE_FREE_CHOICE", true},
    {petri::NetClass::ExtendedFreeChoice, "EXTENDED_FREE_CHOICE", true},
};

TEST_P(MccClasses, AgreeWithTheContest)
{
    const std::string folder = std::string(KORVALA_MCC_CLASSES_DIR "/") + GetParam().name;
    const petri::PnmlNetResult read = petri::readPnmlNet(readAll(folder + "/model.pnml"));
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(int(read.net.places.size()), GetParam().places);
    ASSERT_EQ(int(read.net.transitions.size()), GetParam().transitions);
    const auto verdicts = verdictsOf(readAll(folder + "/GenericPropertiesVerdict.xml"));
    ASSERT_FALSE(verdicts.empty());

    const petri::AnalysisNet net = petri::analysisNetOf(read.net);
    petri::StructureOptions options;
    options.sets = false; // the classes only
    const petri::StructureReport report =
        petri::analyseStructure(petri::fromAnalysisNet(net), read.net.marks, true, options);
    const bool ordinary = verdicts.at("ORDINARY") == "true";

    int compared = 0;
    for (const Pairing& pairing : pairings) {
        SCOPED_TRACE(pairing.contest);
        const std::string contest = verdicts.at(pairing.contest);
        ASSERT_TRUE(contest == "true" || contest == "false") << contest;
        const petri::ClassAnswer& answer = report.answer(pairing.ours);
        if (pairing.ordinaryOnly && !ordinary) {
            EXPECT_EQ(answer.holds, petri::Verdict::No);
            EXPECT_EQ(answer.reason.kind, petri::ClassReasonKind::NotOrdinary);
            continue;
        }
        EXPECT_EQ(answer.holds, contest == "true" ? petri::Verdict::Yes : petri::Verdict::No);
        ++compared;
    }
    EXPECT_GE(compared, 2);

    // y > 0 with y·C = 0, by the file's own arcs.
    const petri::ClassAnswer& conservative = report.answer(petri::NetClass::Conservative);
    if (verdicts.at("CONSERVATIVE") == "true") {
        EXPECT_EQ(conservative.holds, petri::Verdict::Yes);
    }
    if (conservative.holds == petri::Verdict::Yes) {
        const std::vector<std::int64_t>& y = conservative.witness;
        ASSERT_EQ(int(y.size()), net.places);
        for (const std::int64_t weight : y)
            EXPECT_GT(weight, 0);
        for (int t = 0; t < net.transitions; ++t) {
            std::int64_t change = 0;
            for (int p = 0; p < net.places; ++p)
                change += y[std::size_t(p)] *
                          (std::int64_t(net.outArc(t, p)) - std::max(net.inArc(t, p), 0));
            EXPECT_EQ(change, 0) << "transition " << t + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Contest2021, MccClasses,
    testing::Values(Model{"CircularTrains-PT-012", 24, 12},
                    Model{"NeighborGrid-PT-d2n3m1c12", 9, 40}, Model{"Kanban-PT-00005", 16, 16},
                    Model{"HouseConstruction-PT-00002", 26, 18}, Model{"SwimmingPool-PT-01", 9, 7},
                    Model{"TriangularGrid-PT-1200", 16, 12}, Model{"Eratosthenes-PT-010", 9, 8},
                    Model{"RefineWMG-PT-002002", 14, 11},
                    Model{"SatelliteMemory-PT-X00100Y0003", 13, 10}),
    [](const testing::TestParamInfo<Model>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
