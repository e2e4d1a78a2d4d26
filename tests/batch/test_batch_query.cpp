// korvala-batch on models of the Model Checking Contest and on written
// conditions: "analyse --mcc" and "query --properties … --mcc" print exactly
// the contest's own answer lines (tests/data/mcc); "query" answers a
// condition in words, refuses one that does not read with where it fails,
// and a model of any size is read as a PNML file, not as a description.

#include "batch/core/Batch.h"
#include "support/BatchRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Outcome = testing_support::BatchOutcome;
using testing_support::batchRun;

// The property files sit in the same folder as the model, so passing another file name, such as
// UpperBounds.xml, gives the path of that file next to model.pnml.
std::string model(const std::string& name, const std::string& file = "model.pnml")
{
    return std::string(KORVALA_MCC_MODELS) + "/" + name + "/" + file;
}

// The contest's lines as they come, each with the technique we name.
std::string contestLines(const std::string& name)
{
    // An answers file that does not open yields an empty string here, not an error; the mismatch
    // then shows up in the comparison of the test.
    std::ifstream answers(std::string(KORVALA_MCC_DATA) + "/" + name + ".answers");
    std::string line, out;
    // getline drops the line end, so the suffix and a new line end are put back: a stored line X
    // becomes "X TECHNIQUES EXPLICIT" and a newline.
    while (std::getline(answers, line))
        out += line + " TECHNIQUES EXPLICIT\n";
    return out;
}

// The parameter is a model's name. It picks both the folder with the model and the answers file,
// so a new model needs both under the same name.
class BatchMcc : public testing::TestWithParam<const char*>
{};

TEST_P(BatchMcc, PrintsTheContestsOwnLines)
{
    const std::string name = GetParam();
    const Outcome analysed = batchRun({"analyse", "--mcc", model(name)});
    ASSERT_EQ(analysed.code, batch::AllWell) << analysed.err;
    // The order of the property files matters, because their answers are compared as one text. The
    // middle one is given as --properties=FILE and the others as two arguments, so that both
    // spellings are tried.
    const Outcome asked =
        batchRun({"query", model(name), "--properties", model(name, "UpperBounds.xml"),
                  "--properties=" + model(name, "ReachabilityCardinality.xml"), "--properties",
                  model(name, "ReachabilityFireability.xml"), "--mcc"});
    ASSERT_EQ(asked.code, batch::AllWell) << asked.err;
    // The answers file must hold the lines of "analyse" first, then those of the three property
    // files in the order asked. The comparison is exact, so an extra, missing or swapped line
    // fails it.
    EXPECT_EQ(analysed.out + asked.out, contestLines(name));
    EXPECT_EQ(analysed.err + asked.err, "");
}

INSTANTIATE_TEST_SUITE_P(Contest2021, BatchMcc,
                         testing::Values("Philosophers-PT-000005", "CircularTrains-PT-012",
                                         "GPPP-PT-C0001N0000000001"),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so CircularTrains-PT-012 becomes CircularTrains_PT_012.
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

class BatchQuery : public testing_support::BatchFolderTest
{};

const std::string& sample = testing_support::sampleDescription;

// The sample's deadlock (0, 0, 1, 54, 0) and a count no marking reaches.
TEST_F(BatchQuery, AnswersConditionsInWords)
{
    const std::string net = file("sample.dbr", sample);
    const Outcome o = batchRun({"query", net, "P4 = 54 and deadlock", "P5 > 1000"});
    ASSERT_EQ(o.code, batch::AllWell) << o.err;
    EXPECT_EQ(o.err, "");
    // The expected text breaks off before the list of transitions, so the path to the deadlock may
    // change without failing the test; the marking may not.
    EXPECT_NE(o.out.find("Условие 1: P4 = 54 and deadlock\n  Да: выполняется в разметке "
                         "(0, 0, 1, 54, 0) после срабатываний переходов "),
              std::string::npos)
        << o.out;
    // A "no" needs the whole graph: the second condition keeps the search going through all 522
    // markings even once the first has its witness.
    EXPECT_NE(o.out.find("Условие 2: P5 > 1000\n  Нет: не выполняется ни в одной из 522 "
                         "достижимых разметок."),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Просмотрены все 522 достижимые разметки."), std::string::npos) << o.out;

    const Outcome mcc = batchRun({"query", net, "P4 = 54 and deadlock", "P5 > 1000", "--mcc"});
    // Conditions written on the command line have no names of their own, so the contest lines call
    // them by their numbers, counted from 1.
    EXPECT_EQ(mcc.out, "FORMULA 1 TRUE TECHNIQUES EXPLICIT\nFORMULA 2 FALSE TECHNIQUES EXPLICIT\n");
    // With a single condition that can be met, the search may end at its witness, and "stop" tells
    // so.
    const Outcome json = batchRun({"query", net, "deadlock", "--json"});
    EXPECT_NE(json.out.find("\"stop\":\"found\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"verdict\":\"true\",\"witness\":{\"marking\":[0,0,1,54,0]"),
              std::string::npos)
        << json.out;
}

// A search that stops before it knows says so, and --mcc leaves the line out.
TEST_F(BatchQuery, AStoppedSearchClaimsNothing)
{
    const std::string net = file("sample.dbr", sample);
    // Ten markings of 522 hold no witness, which proves nothing about the rest. Reaching the limit
    // is still a success by exit code.
    const Outcome o = batchRun({"query", net, "P5 > 1000", "--states", "10"});
    ASSERT_EQ(o.code, batch::AllWell) << o.err;
    EXPECT_NE(o.out.find("Не определено: достигнут предел числа разметок (10)"), std::string::npos)
        << o.out;
    EXPECT_EQ(batchRun({"query", net, "P5 > 1000", "--states", "10", "--mcc"}).out, "");
}

TEST_F(BatchQuery, RefusalsSayWhatAndWhere)
{
    const std::string net = file("sample.dbr", sample);
    // The first condition reads well, yet standard output must stay empty: one bad condition
    // refuses the whole run before anything is answered.
    const Outcome bad = batchRun({"query", net, "P1 >= 0", "P1 + Q7 >= 1"});
    EXPECT_EQ(bad.code, batch::BadInput);
    EXPECT_EQ(bad.out, "");
    // Both numbers count from 1: the condition is the second, and in "P1 + Q7" the letter Q is the
    // sixth character, after "P1", a space, the plus and another space.
    EXPECT_EQ(bad.err, net + ": условие 2 «P1 + Q7 >= 1»: Нет позиции «Q7» (символ 6).\n");

    // The net is good here, so the message must name the properties file. The declaration alone is
    // enough for the refusal.
    const std::string doctype =
        file("p.xml", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><property-set/>");
    const Outcome hostile = batchRun({"query", net, "--properties", doctype});
    EXPECT_EQ(hostile.code, batch::BadInput);
    EXPECT_NE(hostile.err.find(doctype + ": В файле свойств есть объявление <!DOCTYPE>"),
              std::string::npos)
        << hostile.err;

    const Outcome missing = batchRun({"query", (m_dir / "none.pnml").string(), "deadlock"});
    EXPECT_EQ(missing.code, batch::BadInput);
    EXPECT_NE(missing.err.find("Cannot open file"), std::string::npos) << missing.err;

    // Each row is wrong as a command line, whatever its files hold: a net, condition or option
    // value is missing, a count is zero, an option is unknown, or --mcc is joined with --json or
    // --structure. Hence WrongUsage and not BadInput.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"query"},
             {"query", net},
             {"query", net, "deadlock", "--mcc", "--json"},
             {"query", net, "--properties"},
             {"query", net, "deadlock", "--states", "0"},
             {"query", net, "deadlock", "--threads", "0"},
             {"query", net, "deadlock", "--fast"},
             {"analyse", "--mcc", "--json", net},
             {"analyse", "--mcc", "--structure", net},
         }) {
        const Outcome o = batchRun(args);
        // The argument count and the last argument tell which row failed.
        EXPECT_EQ(o.code, batch::WrongUsage) << args.size() << " " << args.back();
        EXPECT_NE(o.err.find("korvala-batch:"), std::string::npos);
    }
}

// Fourteen tokens, each moving between its own two places: 16384 markings,
// the widest level 3432 of them, so that a search of several threads has
// work for all. The answers, witnesses and counts must not depend on them.
TEST_F(BatchQuery, ThreadsChangeNothingButTheirCount)
{
    std::string nodes, arcs;
    for (int k = 0; k < 14; ++k) {
        const std::string a = "a" + std::to_string(k), b = "b" + std::to_string(k);
        // Places are written in the order a0, b0, a1, b1 and so on; the marking expected below
        // lists its numbers in this same order.
        nodes += "<place id=\"" + a + "\"><initialMarking><text>1</text></initialMarking></place>" +
                 "<place id=\"" + b + "\"/><transition id=\"go" + std::to_string(k) +
                 "\"/><transition id=\"back" + std::to_string(k) + "\"/>";
        // The four arcs make a ring: for k = 0 the token goes a0, go0, b0, back0 and to a0 again.
        // The ends joined by a dash give each arc its own id, such as a0-go0.
        for (const auto& [from, to] :
             {std::pair{a, "go" + std::to_string(k)}, std::pair{"go" + std::to_string(k), b},
              std::pair{b, "back" + std::to_string(k)}, std::pair{"back" + std::to_string(k), a}})
            arcs += "<arc id=\"" + from + "-" + to + "\" source=\"" + from + "\" target=\"" + to +
                    "\"/>";
    }
    const std::string net = file(
        "toggles.pnml", "<?xml version=\"1.0\"?><pnml xmlns=\"http://www.pnml.org/version-2009/"
                        "grammar/pnml\"><net id=\"n\" type=\"http://www.pnml.org/version-2009/"
                        "grammar/ptnet\"><page id=\"g\">" +
                            nodes + arcs + "</page></net></pnml>");
    // Each b place holds at most one token, so the sum reaches 14 only when all tokens have moved.
    // That marking is 14 firings from the start, the farthest there is.
    std::string all = "b0";
    for (int k = 1; k < 14; ++k)
        all += " + b" + std::to_string(k);
    const auto asked = [&](const char* threads) {
        // a3 and b3 share one token, so their sum stays 1 and the second condition is false. It
        // forces a full search, which makes the count of markings comparable between runs.
        const Outcome o = batchRun(
            {"query", net, all + " >= 14", "a3 + b3 >= 2", "--json", "--threads", threads});
        // An ASSERT would not compile here, since it returns without a value and this lambda
        // returns a string.
        EXPECT_EQ(o.code, batch::AllWell) << o.err;
        return o.out;
    };
    const std::string one = asked("1"), three = asked("3");
    EXPECT_NE(one.find("\"markings\":16384,"), std::string::npos) << one;
    EXPECT_NE(one.find("\"threads\":1,"), std::string::npos) << one;
    EXPECT_NE(three.find("\"threads\":3,"), std::string::npos) << three;
    EXPECT_NE(one.find("\"marking\":[0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1],"),
              std::string::npos)
        << one;
    // Only the thread count is rewritten before the two documents are compared whole, so a
    // difference in verdict, witness, path or count fails the test.
    std::string same = three;
    const std::string count = "\"threads\":3";
    same.replace(same.find(count), count.size(), "\"threads\":1");
    EXPECT_EQ(same, one);
}

// *.pnml and *.xml are models, however large; anything else a description.
TEST_F(BatchQuery, AModelIsReadAsAModel)
{
    // With one token in each place and no transitions there is a single marking, of 600 tokens.
    // The maximum of 600 reported below thus shows that no place was lost.
    std::string places;
    for (int p = 0; p < 600; ++p)
        places += "<place id=\"p" + std::to_string(p) +
                  "\"><initialMarking><text>1</text>"
                  "</initialMarking></place>";
    const std::string xml = "<?xml version=\"1.0\"?><pnml xmlns=\"http://www.pnml.org/"
                            "version-2009/grammar/pnml\"><net id=\"n\" type=\"http://www.pnml.org/"
                            "version-2009/grammar/ptnet\"><page id=\"g\">" +
                            places + "</page></net></pnml>";
    // The second name has its extension in capitals, which must not matter.
    for (const char* name : {"wide.pnml", "wide.XML"}) {
        const Outcome o = batchRun({"analyse", "--mcc", file(name, xml)});
        EXPECT_EQ(o.code, batch::AllWell) << o.err;
        EXPECT_NE(o.out.find("STATE_SPACE MAX_TOKEN_PER_MARKING 600 TECHNIQUES EXPLICIT"),
                  std::string::npos)
            << o.out;
    }
    // The same text under another extension goes to the description reader and is refused there,
    // so the name decides, not the content.
    const Outcome description = batchRun({"analyse", file("wide.txt", xml)});
    EXPECT_EQ(description.code, batch::BadInput);
    EXPECT_NE(description.err.find("512"), std::string::npos) << description.err;
    // Only the extension of the last path component counts: the dot in the folder b.c is passed
    // over, a folder called a.pnml does not make its file a model, and a bare "pnml" has no
    // extension.
    EXPECT_TRUE(batch::isPnmlFileName("a/b.c/model.Pnml"));
    EXPECT_FALSE(batch::isPnmlFileName("a.pnml/model"));
    EXPECT_FALSE(batch::isPnmlFileName("pnml"));
}

} // namespace
