// korvala-batch's subcommands through its one entry point: exit codes, the
// worked examples of the two graph calculations, the description limits the
// window applies, and files reported each on their own.

#include "batch/core/Batch.h"
#include "petri/core/DescriptionReader.h"
#include "support/BatchRun.h"
#include "support/ReportText.h"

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

// Passes argument lists to the batch entry point and compares the exit code, the output and the
// error text with results worked out by hand. The inputs are small files that the fixture writes
// into its own folder. Results go to the output under a header for each file when several are
// given, while a refused file adds a message to the error text and turns the exit code to BadInput
// without stopping the rest. Wrong arguments give a code of their own and no output.
class Batch : public testing_support::BatchFolderTest
{};

// A reference, not a copy: binding it does not read the string, so it does not matter whether that
// string has been constructed yet when this line runs.
const std::string& sample = testing_support::sampleDescription;

TEST_F(Batch, WrongUsageGivesTwo)
{
    // A readable, valid file, so that in the rows using it only the arguments can be the reason
    // for the refusal.
    const std::string good = file("a.dbr", sample);
    // The rows cover a missing or unknown subcommand, missing files, an option without its value,
    // values out of range, unknown options, two files for convert, and one option given twice in
    // its two spellings.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"nothing"},
                                               {"run"},
                                               {"run", good, "--sweeps"},
                                               {"run", good, "--sweeps", "-1"},
                                               {"run", good, "--sweeps", "x"},
                                               {"run", good, "--fast"},
                                               {"convert", good},
                                               {"convert", good, "--to", "svg"},
                                               {"convert", good, good, "--to", "pnml"},
                                               {"convert", good, "--to", "pnml", "--to=dbr"},
                                               {"analyse"},
                                               {"analyse", good, "--states"},
                                               {"analyse", good, "--states", "0"},
                                               {"analyse", good, "--deep"},
                                               {"medians"},
                                               {"kruskal", "--x", good}}) {
        const Outcome o = batchRun(args);
        // The first row has no arguments at all, hence the test before args[0] is used in the
        // message.
        EXPECT_EQ(o.code, batch::WrongUsage) << (args.empty() ? "" : args[0]);
        EXPECT_NE(o.err.find("korvala-batch --help"), std::string::npos);
        EXPECT_TRUE(o.out.empty());
    }
}

// The two-process mutual exclusion worked by hand: three markings, no
// deadlock, every transition live, P1 + P2 = 1 among its P-invariants.
TEST_F(Batch, AnalyseReportsTheMutexAndGoesOnPastBadFiles)
{
    // P3 is the token both processes need. Transition 1 takes P1 and P3 and gives P2, and
    // transition 2 undoes it; transitions 3 and 4 do the same with P4 and P5. From 1,0,1,1,0 only
    // 0,1,0,1,0 and 1,0,0,0,1 can be reached, which makes the three markings.
    const std::string mutex =
        file("mutex.dbr", "Pos 5, Per 4,\r\n"
                          "In {1,0,1,0,0, 0,1,0,0,0, 0,0,1,1,0, 0,0,0,0,1},\r\n"
                          "Out {0,1,0,0,0, 1,0,1,0,0, 0,0,0,0,1, 0,0,1,1,0},\r\n"
                          "Marks {1,0,1,1,0}");
    const std::string missing = (m_dir / "missing.dbr").string();

    const Outcome text = batchRun({"analyse", mutex, missing});
    EXPECT_EQ(text.code, batch::BadInput);
    EXPECT_NE(text.out.find("==> " + mutex + " <==\nСеть: 5 позиций, 4 перехода\n"),
              std::string::npos);
    // The header is printed for the missing file as well; only the reason goes to the error text.
    EXPECT_NE(text.out.find("==> " + missing + " <==\n"), std::string::npos);
    EXPECT_NE(text.out.find("P1 + P2 = 1 в каждой достижимой разметке"), std::string::npos);
    EXPECT_EQ(text.err, missing + ": Cannot open file " + missing + "\n");

    // The missing file comes first this time, so a report for the second shows that the run went
    // on.
    const Outcome json = batchRun({"analyse", "--json", missing, mutex});
    EXPECT_EQ(json.code, batch::BadInput);
    // rfind from position 0 tests for a prefix. The array opens directly with the mutex, so the
    // missing file before it leaves neither an entry nor a stray comma.
    EXPECT_EQ(json.out.rfind("[\n{\"file\": \"" + mutex + "\", \"report\": {", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"markings\":3,"), std::string::npos);
    EXPECT_NE(json.out.find("\"deadlocks\":0,"), std::string::npos);
    EXPECT_NE(json.out.find("\"live\":[true,true,true,true]"), std::string::npos);
    // The last five characters close the report, its entry and the array, with no comma after the
    // only entry.
    EXPECT_EQ(json.out.substr(json.out.size() - 5), "}}\n]\n");

    // --invariants leaves the reachability graph out, as "Инварианты…" does.
    const Outcome invariants = batchRun({"analyse", "--invariants", mutex});
    EXPECT_EQ(invariants.code, batch::AllWell);
    EXPECT_EQ(invariants.out.find("Граф достижимости"), std::string::npos);
    EXPECT_NE(invariants.out.find("P-инварианты"), std::string::npos);
}

TEST_F(Batch, HelpNamesEverySubcommand)
{
    const Outcome o = batchRun({"--help"});
    EXPECT_EQ(o.code, batch::AllWell);
    // Walks the program's own table, so a subcommand added there without a line in the help fails
    // here. The space after the name keeps a longer name from matching.
    for (const batch::Subcommand& command : batch::subcommands())
        EXPECT_NE(o.out.find("korvala-batch " + std::string(command.name) + " "), std::string::npos)
            << command.name;
    EXPECT_NE(o.out.find("Коды выхода"), std::string::npos);
}

TEST_F(Batch, RunReportsEachFileAndGoesOnPastBadOnes)
{
    const std::string good = file("good.dbr", sample);
    const std::string refused = file("refused.dbr", "Pos 1,\r\nPer -1,");
    const std::string missing = (m_dir / "missing.dbr").string();
    // Its transition needs no token, so it is open in each sweep and adds one to P1. Only the
    // limit ends this run: three sweeps give P1 3 tokens and a count of 3.
    const std::string endless = file("endless.dbr", "Pos 1, Per 1, In {0}, Out {1}, Marks {0}");
    const Outcome o = batchRun({"run", good, refused, missing, endless, "--sweeps=3"});
    EXPECT_EQ(o.code, batch::BadInput);
    // Three sweeps of the sample: marking 0, 6, 11, 15, 0; counts 2, 3, 3, 2.
    EXPECT_EQ(o.out, "==> " + good +
                         " <==\nПроходов: 3\nP1\t0\nP2\t6\nP3\t11\nP4\t15\nP5\t0\n"
                         "Переход 1\t2\nПереход 2\t3\nПереход 3\t3\nПереход 4\t2\n"
                         "\n==> " +
                         refused + " <==\n\n==> " + missing + " <==\n\n==> " + endless +
                         " <==\nПроходов: 3\nP1\t3\nПереход 1\t3\n");
    // Messages come in the order of the arguments, and the two files that ran add none.
    EXPECT_EQ(o.err, refused + ": Проверьте правильность описания сети\n" + missing +
                         ": Cannot open file " + missing + "\n");
}

TEST_F(Batch, RunStopsWhenNoTransitionIsOpen)
{
    // No --sweeps here, so the run goes on to the deadlock and adds a closing line about it. A run
    // cut short by its sweep limit has no such line.
    const Outcome o = batchRun({"run", file("s.dbr", sample)});
    EXPECT_EQ(o.code, batch::AllWell);
    // The sample runs 20 sweeps; the 21st finds nothing open.
    EXPECT_EQ(o.out, "Проходов: 20\nP1\t0\nP2\t0\nP3\t1\nP4\t54\nP5\t0\nПереход 1\t2\n"
                     "Переход 2\t9\nПереход 3\t20\nПереход 4\t2\nОткрытых переходов больше нет.\n");
}

TEST_F(Batch, RunExplainsTheFinalMarking)
{
    // An entry of -n is an inhibitor arc: it closes the transition while the place holds n tokens
    // or more. Transition 2 first empties P1 from 3 to 0, which frees transition 1. That one moves
    // tokens from P2 to P4 until P4 holds 3, so the net stops at 0, 1, 3, 3.
    const std::string inhibitor = "Pos 4, Per 2, In {-1,1,0,-3, 1,0,0,0}, Out {0,0,0,1, 0,0,1,0},"
                                  " Marks {3,4,0,0}";
    const struct
    {
        std::vector<std::string> args;
        // Only the end of the output is given, as the explanation comes last.
        std::string explained;
    } cases[] = {
        // The sample at its deadlock 0, 0, 1, 54, 0.
        {{"run", file("s.dbr", sample), "--explain"},
         "Открытых переходов больше нет.\n"
         "Переход 1: Закрыт: в P1 0 фишек, нужно 1\n"
         "Переход 2: Закрыт: в P2 0 фишек, нужно 1\n"
         "Переход 3: Закрыт: в P3 1 фишка, нужно 2\n"
         "Переход 4: Закрыт: в P5 0 фишек, нужно 3\n"},
        // No sweep: the marking as built.
        {{"run", "--explain", file("s.dbr", sample), "--sweeps", "0"},
         "Переход 4\t0\n"
         "Переход 1: Открыт\nПереход 2: Открыт\nПереход 3: Открыт\n"
         "Переход 4: Закрыт: в P5 0 фишек, нужно 3\n"},
        // Inhibitor arcs: P1's closes transition 1 as built, P4's at the end.
        {{"run", file("i.dbr", inhibitor), "--explain", "--sweeps=0"},
         "Переход 2\t0\n"
         "Переход 1: Закрыт ингибиторной дугой: в P1 3 фишки, допускается меньше 1\n"
         "Переход 2: Открыт\n"},
        {{"run", file("i.dbr", inhibitor), "--explain"},
         "Открытых переходов больше нет.\n"
         "Переход 1: Закрыт ингибиторной дугой: в P4 3 фишки, допускается меньше 3\n"
         "Переход 2: Закрыт: в P1 0 фишек, нужно 1\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = batchRun(c.args);
        EXPECT_EQ(o.code, batch::AllWell);
        // Tests for a suffix. The sizes are compared first because their difference is unsigned:
        // with a shorter output it would wrap and compare() would throw.
        EXPECT_TRUE(
            o.out.size() >= c.explained.size() &&
            o.out.compare(o.out.size() - c.explained.size(), std::string::npos, c.explained) == 0)
            << o.out;
    }
    // Without the option nothing is explained.
    EXPECT_EQ(batchRun({"run", file("s.dbr", sample)}).out.find(": Закрыт"), std::string::npos);
    const Outcome help = batchRun({"--help"});
    EXPECT_NE(help.out.find("[--explain]"), std::string::npos);
}

TEST_F(Batch, DescriptionLimitsAreTheWindows)
{
    // 512 bytes with LF line breaks build as they are: the editor keeps a
    // file's own line breaks.
    std::string lfSample = sample;
    // Each pass erases the carriage return at the place found and searches on from there, where
    // the line feed now stands.
    for (std::size_t at = lfSample.find("\r\n"); at != std::string::npos;
         at = lfSample.find("\r\n", at))
        lfSample.erase(at, 1);
    // Padded with line feeds to exactly the limit, the largest size that must still be accepted.
    // The subtraction is unsigned and relies on the sample being shorter than the limit.
    const std::string lfText =
        file("lf.dbr", lfSample + std::string(petri::DescriptionLimit - lfSample.size(), '\n'));
    // The 600 spaces alone exceed 512 bytes, whatever the length of the sample.
    const std::string tooLarge = file("large.dbr", sample + std::string(600, ' '));
    // An array with its size, because a string made from the bare pointer would end at the zero
    // inside. The -1 drops the terminating zero that the literal adds.
    const char zeroText[] = "Pos 1,\0Per 1, In{1}, Out{1}, Marks{1}";
    const std::string withZero = file("zero.dbr", std::string(zeroText, sizeof zeroText - 1));
    const std::string empty = file("empty.dbr", "");
    const Outcome o = batchRun({"run", tooLarge, lfText, empty});
    EXPECT_EQ(o.code, batch::BadInput);
    EXPECT_NE(o.err.find(tooLarge + ": Размер файла описания превышает допустимый размер - 512\n"),
              std::string::npos)
        << o.err;
    // The file of exactly 512 bytes must not be named in any message.
    EXPECT_EQ(o.err.find(lfText), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("==> " + lfText + " <==\nПроходов: 20\n"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(empty + ": Описание пусто"), std::string::npos) << o.err;
    // Text ends at the first zero byte, as the loader keeps it: no "PER" left.
    EXPECT_EQ(batchRun({"run", withZero}).code, batch::BadInput);
}

// "--" ends the options: a file named like one is read as a file, and each
// subcommand gives what it gives for the file written plainly.
TEST_F(Batch, AfterTwoDashesEveryWordIsAFile)
{
    const struct
    {
        std::vector<std::string> options; // the subcommand first
        std::string content;
        // Used by query alone, whose question follows the file.
        std::vector<std::string> after; // the words after the file
    } rows[] = {
        {{"run", "--sweeps", "3"}, sample, {}},       {{"analyse", "--invariants"}, sample, {}},
        {{"convert", "--to", "pnml"}, sample, {}},    {{"query"}, sample, {"deadlock"}},
        {{"medians"}, "В1;В2;К\n0;5;2\n1;0;3\n", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options[0]);
        // The plain line puts the options behind the file, as in run, file, --sweeps, 3. The
        // dashed line keeps them in front of the two dashes, since behind them they would no
        // longer be read as options.
        std::vector<std::string> plain = {row.options[0], file("plain", row.content)},
                                 dashed = row.options;
        plain.insert(plain.end(), row.after.begin(), row.after.end());
        plain.insert(plain.end(), row.options.begin() + 1, row.options.end());
        dashed.insert(dashed.end(), {"--", file("--json", row.content)});
        dashed.insert(dashed.end(), row.after.begin(), row.after.end());
        const Outcome a = batchRun(plain), b = batchRun(dashed);
        ASSERT_EQ(a.code, batch::AllWell) << a.err;
        ASSERT_EQ(b.code, batch::AllWell) << b.err;
        // Two empty outputs would compare equal below and prove nothing.
        EXPECT_FALSE(a.out.empty());
        // The PNML export writes the file's name into the net, so the two outputs differ there by
        // design. The name is replaced in a copy before the comparison; outputs without it stay as
        // they are.
        std::string out = b.out;
        const std::string name = "<name><text>--json</text>"; // the file's name is the net's
        if (out.find(name) != std::string::npos)
            out.replace(out.find(name), name.size(), "<name><text>plain</text>");
        EXPECT_EQ(testing_support::withoutStorage(out), testing_support::withoutStorage(a.out));
    }
}

TEST_F(Batch, ConvertRoundTrip)
{
    const std::string dbr = file("s.dbr", sample);
    const Outcome pnml = batchRun({"convert", dbr, "--to", "pnml"});
    ASSERT_EQ(pnml.code, batch::AllWell) << pnml.err;
    // The net is named after its file without the extension: s.dbr gives s.
    EXPECT_NE(pnml.out.find("<net id=\"net1\" type=\"http://www.pnml.org/version-2009/grammar/"
                            "ptnet\">\n    <name><text>s</text></name>"),
              std::string::npos);
    const Outcome back = batchRun({"convert", file("s.pnml", pnml.out), "--to=dbr"});
    ASSERT_EQ(back.code, batch::AllWell) << back.err;
    // The description starts with a line naming the PNML file it came from, and only then comes
    // the net, with CRLF line breaks.
    EXPECT_EQ(back.out.rfind("\xC8\xEC\xEF\xEE\xF0\xF2 \xE8\xE7 PNML: s.pnml\r\nPos 5,\r\n", 0),
              0u);

    // The round trip is judged by the nets that both texts describe, arcs and marking, not by the
    // texts, whose layout need not agree.
    petri::DescriptionBuffer a, b;
    ASSERT_TRUE(a.assign(sample));
    ASSERT_TRUE(b.assign(back.out));
    const petri::ReadResult ra = petri::readDescription(a), rb = petri::readDescription(b);
    ASSERT_TRUE(ra.ok() && rb.ok());
    EXPECT_EQ(ra.net.InArcs, rb.net.InArcs);
    EXPECT_EQ(ra.net.OutArcs, rb.net.OutArcs);
    EXPECT_EQ(ra.net.Marks, rb.net.Marks);

    // An unclosed document: the message starts with the file's path, and nothing of a description
    // is printed.
    const Outcome bad = batchRun({"convert", file("bad.pnml", "<pnml>"), "--to", "dbr"});
    EXPECT_EQ(bad.code, batch::BadInput);
    EXPECT_EQ(bad.err.rfind((m_dir / "bad.pnml").string() + ": ", 0), 0u);
    EXPECT_TRUE(bad.out.empty());
}

TEST_F(Batch, MediansWorkedExample)
{
    // d(0,1) = 5, d(1,0) = 1, coefficients 2 and 3.
    const Outcome o = batchRun({"medians", file("m.csv", "В1;В2;К\n0;5;2\n1;0;3\n")});
    EXPECT_EQ(o.code, batch::AllWell) << o.err;
    // Outer: 1 * 3 = 3 for point 1 and 5 * 2 = 10 for point 2, the distances to the point times
    // the other point's coefficient. Inner: 5 * 3 = 15 and 1 * 2 = 2, the distances from it. The
    // sums are 18 and 12, so the minimum is at point 2, counted from 1.
    EXPECT_EQ(o.out, "    \nВнешняя медиана\n3\n10\n    \nВнутренняя медиана\n15\n2\n    \n"
                     "Результирующая медиана\n18\n12\n    \nМинимум по медиане точка: 2\n");
}

TEST_F(Batch, KruskalWorkedExampleAndABadFile)
{
    // The edges weigh 1 for 1-2, 2 for 2-3 and 3 for 1-3. The first two already join the three
    // vertices, so the third is left out and the total is 1 + 2 = 3.
    const std::string good = file("k.csv", "0,1,3\n1,0,2\n3,2,0\n");
    const std::string bad = file("bad.csv", "0,1,3\n1,0,x\n3,2,0\n");
    const Outcome o = batchRun({"kruskal", good, bad});
    EXPECT_EQ(o.code, batch::BadInput);
    // The dash before the 3 belongs to the printed wording and is not a minus sign. The bad file
    // still gets its header, with nothing under it.
    EXPECT_EQ(o.out, "==> " + good + " <==\n (2,1) (3,2)\nМинимальн путь покрытия -3\n\n==> " +
                         bad + " <==\n");
    // Rows and columns in the message count from 1: the x is the third value of the second row.
    EXPECT_EQ(o.err, bad + ": Строка 2, столбец 3: «x» — не целое число от -2147483648 до "
                           "2147483647.\n");
}

} // namespace
