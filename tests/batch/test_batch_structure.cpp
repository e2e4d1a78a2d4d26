// korvala-batch analyse --structure: the structure report follows each
// file's report, after an empty line, in the text; it is the member
// "structure" beside "report" in the JSON; the exploration's deadlocks are
// explained by it only when an exploration ran; and without the option the
// output is what it always was.

#include "batch/core/Batch.h"
#include "support/BatchRun.h"
#include "support/ReportText.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Outcome = testing_support::BatchOutcome;
using testing_support::batchRun;

// Two processes share P3: its minimal siphons, worked by hand, are
// {P1, P2}, {P4, P5} and {P2, P3, P5}; no deadlock.
const std::string mutex = "Pos 5, Per 4,\r\n"
                          "In {1,0,1,0,0, 0,1,0,0,0, 0,0,1,1,0, 0,0,0,0,1},\r\n"
                          "Out {0,1,0,0,0, 1,0,1,0,0, 0,0,0,0,1, 0,0,1,1,0},\r\n"
                          "Marks {1,0,1,1,0}";
// Nothing puts a token into P1, so {P1} is a siphon; the one deadlock
// (0, 0, 1, 54, 0) has it empty.
const std::string& sample = testing_support::sampleDescription;

const std::string behaviourHead = "\nСтруктура и поведение (по графу достижимости)\n";
const std::string sampleDeadlock =
    "    Тупик (0, 0, 1, 54, 0): в тупике пуст сифон {P1}: ни один переход, берущий из него, "
    "больше не откроется.\n";

class BatchStructure : public testing_support::BatchFolderTest
{};

struct TextCase
{
    const char* name;
    const std::string* net;
    std::vector<std::string> options; // besides --structure
    std::vector<std::string> present, absent;
};

// The report is printed as without the option, then an empty line, then the
// structure; an exploration's deadlocks are explained only when it ran.
TEST_F(BatchStructure, TextFollowsTheReport)
{
    const std::vector<TextCase> cases = {
        {"mutex",
         &mutex,
         {},
         {"  Всего: 3.\n    1) {P1, P2} — с фишками; содержит ловушку с фишками {P1, P2}\n"
          "    2) {P4, P5} — с фишками; содержит ловушку с фишками {P4, P5}\n"
          "    3) {P2, P3, P5} — с фишками; содержит ловушку с фишками {P2, P3, P5}\n",
          behaviourHead + "  Тупиков нет.\n  Мёртвых переходов нет.\n"},
         {}},
        {"sample", &sample, {}, {behaviourHead + "  Тупиков найдено: 1.\n" + sampleDeadlock}, {}},
        {"sample, invariants only",
         &sample,
         {"--invariants"},
         {"    1) {P1} — с фишками; ловушки с фишками не содержит\n"},
         {behaviourHead, "Тупик ("}},
        {"sample, ten markings",
         &sample,
         {"--states", "10"},
         {behaviourHead + "  Среди просмотренных разметок тупиков нет.\n"
                          "  Мёртвые переходы не известны: граф достижимости построен не "
                          "полностью.\n"},
         {"Тупик ("}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("net.dbr", *c.net);
        std::vector<std::string> plain = {"analyse", path};
        plain.insert(plain.end(), c.options.begin(), c.options.end());
        std::vector<std::string> withStructure = plain;
        withStructure.push_back("--structure");
        const Outcome report = batchRun(plain), both = batchRun(withStructure);
        ASSERT_EQ(report.code, batch::AllWell) << report.err;
        ASSERT_EQ(both.code, batch::AllWell) << both.err;
        EXPECT_TRUE(both.err.empty());
        // The same report first, but for the memory each process took.
        const std::size_t head = both.out.find("\nСтруктура сети");
        ASSERT_NE(head, std::string::npos) << both.out;
        ASSERT_EQ(testing_support::withoutStorage(both.out.substr(0, head)),
                  testing_support::withoutStorage(report.out));
        const std::string structure = both.out.substr(head);
        EXPECT_EQ(structure.rfind("\nСтруктура сети: 5 позиций, 4 перехода\n"
                                  "Начальная разметка (из описания): (",
                                  0),
                  0u)
            << structure;
        for (const std::string& line : c.present)
            EXPECT_NE(structure.find(line), std::string::npos) << line << "\n" << structure;
        for (const std::string& line : c.absent)
            EXPECT_EQ(structure.find(line), std::string::npos) << line << "\n" << structure;
        EXPECT_EQ(report.out.find("Структура сети"), std::string::npos);
    }
}

// Several files: each block has its own report and structure, and a file
// that does not read is named and the rest go on.
TEST_F(BatchStructure, EachFileHasItsOwnStructure)
{
    const std::string a = file("a.dbr", mutex), b = file("b.dbr", sample);
    const std::string missing = (m_dir / "missing.dbr").string();
    const Outcome o = batchRun({"analyse", "--structure", a, missing, b});
    EXPECT_EQ(o.code, batch::BadInput);
    EXPECT_EQ(o.err, missing + ": Cannot open file " + missing + "\n");
    const std::size_t first = o.out.find("==> " + a + " <==\n"),
                      gone = o.out.find("\n==> " + missing + " <==\n"),
                      second = o.out.find("\n==> " + b + " <==\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(gone, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    const std::string blockA = o.out.substr(first, gone - first), blockB = o.out.substr(second);
    EXPECT_NE(blockA.find("\n    3) {P2, P3, P5} — с фишками"), std::string::npos) << blockA;
    EXPECT_EQ(blockA.find(sampleDeadlock), std::string::npos);
    EXPECT_NE(blockB.find(sampleDeadlock), std::string::npos) << blockB;
    EXPECT_EQ(o.out.substr(gone, second - gone), "\n==> " + missing + " <==\n");
}

QJsonArray placesOf(const QJsonArray& sets)
{
    QJsonArray places;
    for (const QJsonValue& set : sets)
        places.append(set.toObject()["places"]);
    return places;
}

// One JSON document: each file's object has "structure" beside "report",
// read back by Qt's parser; without the option there is no such member.
TEST_F(BatchStructure, JsonHasAStructureMember)
{
    const std::string a = file("a.dbr", mutex), b = file("b.dbr", sample);
    const std::string missing = (m_dir / "missing.dbr").string();
    const Outcome o = batchRun({"analyse", "--json", "--structure", a, missing, b});
    EXPECT_EQ(o.code, batch::BadInput);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(o.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray files = doc.array();
    ASSERT_EQ(files.size(), 2);
    for (const QJsonValue& entry : files)
        EXPECT_EQ(entry.toObject().keys(), (QStringList{"file", "report", "structure"}));

    const QJsonObject m = files[0].toObject()["structure"].toObject();
    EXPECT_EQ(files[0].toObject()["file"].toString().toStdString(), a);
    EXPECT_EQ(m["places"].toInt(), 5);
    EXPECT_EQ(m["transitions"].toInt(), 4);
    EXPECT_EQ(placesOf(m["siphons"].toObject()["sets"].toArray()),
              QJsonDocument::fromJson("[[1,2],[4,5],[2,3,5]]").array());
    EXPECT_EQ(m["behaviour"].toObject()["deadlockCount"].toInt(), 0);

    const QJsonObject s = files[1].toObject()["structure"].toObject();
    EXPECT_EQ(placesOf(s["siphons"].toObject()["sets"].toArray()),
              QJsonDocument::fromJson("[[1]]").array());
    const QJsonArray deadlocks = s["behaviour"].toObject()["deadlocks"].toArray();
    ASSERT_EQ(deadlocks.size(), 1);
    EXPECT_EQ(deadlocks[0].toObject()["marking"].toArray(),
              QJsonDocument::fromJson("[0,0,1,54,0]").array());
    EXPECT_EQ(deadlocks[0].toObject()["emptySiphons"].toArray(),
              QJsonDocument::fromJson("[1]").array());

    const Outcome plain = batchRun({"analyse", "--json", a});
    EXPECT_EQ(plain.code, batch::AllWell);
    EXPECT_EQ(plain.out.find("\"structure\""), std::string::npos);
    EXPECT_EQ(plain.out.substr(plain.out.size() - 5), "}}\n]\n");
    // With --invariants nothing was explored, so nothing is explained.
    const Outcome invariants = batchRun({"analyse", "--json", "--invariants", "--structure", a});
    const QJsonObject i =
        QJsonDocument::fromJson(QByteArray::fromStdString(invariants.out))[0]["structure"]
            .toObject();
    EXPECT_EQ(i["places"].toInt(), 5);
    EXPECT_FALSE(i.contains("behaviour"));
}

// Both helps name the option; a bracketed option with its value is never
// broken across lines.
TEST_F(BatchStructure, HelpNamesTheOption)
{
    const Outcome o = batchRun({"analyse", "--help"});
    EXPECT_EQ(o.code, batch::AllWell);
    EXPECT_NE(o.out.find("[--structure]"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  --structure\n"), std::string::npos) << o.out;
    const Outcome all = batchRun({"--help"});
    EXPECT_NE(all.out.find("[--structure]"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("[--states N]"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("[--sweeps N]"), std::string::npos) << all.out;
}

} // namespace
