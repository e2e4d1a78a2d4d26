// korvala-batch and the files it is given: named pipes and devices refused at
// once by every command, names that could forge a header or break JSON, PNML
// given for --to pnml, and the help of every command.

#include "batch/core/Batch.h"
#include "support/BatchRun.h"
#include "support/Utf8Iconv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Outcome = testing_support::BatchOutcome;
using testing_support::batchRun;

const std::string& sample = testing_support::sampleDescription;

class BatchFiles : public testing_support::BatchFolderTest
{};

// Runs the command on another thread. Should it block on the pipe, the pipe
// gets a writer that goes away again after a while, so a fault shows as a
// failed test and not as a test that never ends.
Outcome runUnblocked(const std::vector<std::string>& args, const std::string& fifo)
{
    auto result = std::async(std::launch::async, [&args] { return batchRun(args); });
    while (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on the pipe";
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    return result.get();
}

TEST_F(BatchFiles, EveryCommandRefusesANamedPipeAndGoesOn)
{
    const std::string fifo = (m_dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string net = file("net.dbr", sample);
    const std::string matrix = file("m.csv", "0;1\n1;0\n");
    const std::string refusal =
        fifo + ": Открываются только обычные файлы, а " + fifo + " — именованный канал (FIFO)\n";
    const struct
    {
        std::vector<std::string> args;
        const char* afterTheNext; // what the next file prints
    } cases[] = {
        {{"run", fifo, net}, "Проходов: 20"},
        {{"analyse", fifo, net}, "Сеть: 5 позиций, 4 перехода"},
        {{"analyse", "--json", fifo, net}, "\"places\":5"},
        {{"medians", fifo, matrix}, "Внешняя медиана"},
        {{"kruskal", fifo, matrix}, "(2,1)"},
        {{"convert", fifo, "--to", "dbr"}, ""},
        {{"convert", fifo, "--to", "pnml"}, ""},
    };
    for (const auto& c : cases) {
        const Outcome o = runUnblocked(c.args, fifo);
        EXPECT_EQ(o.code, batch::BadInput) << c.args[0];
        EXPECT_EQ(o.err, refusal) << c.args[0];
        EXPECT_NE(o.out.find(c.afterTheNext), std::string::npos) << c.args[0] << "\n" << o.out;
    }
}

// A model is opened to be read as the parser goes, not read whole: the same
// checks first, for analyse and for query.
TEST_F(BatchFiles, AModelThatIsAPipeIsRefusedAtOnce)
{
    const std::string fifo = (m_dir / "pipe.pnml").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string refusal =
        fifo + ": Открываются только обычные файлы, а " + fifo + " — именованный канал (FIFO)\n";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"analyse", fifo}, {"query", fifo, "deadlock"}}) {
        const Outcome o = runUnblocked(args, fifo);
        EXPECT_EQ(o.code, batch::BadInput) << args[0];
        EXPECT_EQ(o.err, refusal) << args[0];
    }
}

TEST_F(BatchFiles, DevicesAndFoldersAreNoFiles)
{
    const Outcome device = batchRun({"run", "/dev/null"});
    EXPECT_EQ(device.code, batch::BadInput);
    EXPECT_EQ(device.err,
              "/dev/null: Открываются только обычные файлы, а /dev/null — символьное устройство\n");
    const Outcome folder = batchRun({"run", m_dir.string()});
    EXPECT_EQ(folder.code, batch::BadInput);
    EXPECT_EQ(folder.err, m_dir.string() + ": Cannot open file " + m_dir.string() + "\n");
}

// A line break in a name cannot start a line of its own: every header and
// every message stays one line, the name written with C escapes.
TEST_F(BatchFiles, NamesCannotForgeHeadersOrMessages)
{
    const std::string forged = file("a\n==> forged <==\nb.dbr", sample);
    const std::string bad = file("c\n==> x <==\\.dbr", "Pos -1,");
    const std::string good = file("good.dbr", sample);
    const Outcome o = batchRun({"run", good, forged, bad, "--sweeps", "0"});
    EXPECT_EQ(o.code, batch::BadInput);
    const std::string dir = m_dir.string();
    std::vector<std::string> headers;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("==> ", 0) == 0)
            headers.push_back(line);
    EXPECT_EQ(headers, (std::vector<std::string>{
                           "==> " + good + " <==", "==> " + dir + "/a\\n==> forged <==\\nb.dbr <==",
                           "==> " + dir + "/c\\n==> x <==\\\\.dbr <=="}));
    EXPECT_EQ(o.err, dir + "/c\\n==> x <==\\\\.dbr: Проверьте правильность описания сети\n");
    EXPECT_EQ(batch::shownName("\x1b[2J\t\r\x7f"), "\\x1b[2J\\t\\r\\x7f");
    // Nor can an argument in a usage error.
    EXPECT_EQ(
        batchRun({"run", good, "--x\n==> y <=="}).err,
        "korvala-batch: неизвестный параметр --x\\n==> y <==\nПодробнее: korvala-batch --help\n");
    EXPECT_EQ(batch::shownName("сеть.dbr"), "сеть.dbr");
}

// JSON is UTF-8: a name that is not keeps its place with U+FFFD for each bad
// byte, and the document stays valid UTF-8 with its control characters escaped.
TEST_F(BatchFiles, JsonNamesAreValidWhateverTheBytes)
{
    const std::string latin1 = file("caf\xe9.dbr", sample);
    const std::string withBreak = file("x\ny\".dbr", sample);
    const Outcome o = batchRun({"analyse", "--json", "--invariants", latin1, withBreak});
    ASSERT_EQ(o.code, batch::AllWell) << o.err;
    EXPECT_EQ(testing_support::iconvUtf8(o.out).badAt, std::string::npos);
    const std::string dir = m_dir.string();
    EXPECT_NE(o.out.find("{\"file\": \"" + dir + "/caf\\ufffd.dbr\", \"report\": "),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("{\"file\": \"" + dir + "/x\\u000ay\\\".dbr\", \"report\": "),
              std::string::npos)
        << o.out;
}

// A PNML file converted to PNML is read as PNML, not refused as a
// description too long; its net is written again as the export writes it.
TEST_F(BatchFiles, ConvertReadsPnmlForPnmlToo)
{
    const std::string dbr = file("s.dbr", sample);
    const Outcome exported = batchRun({"convert", dbr, "--to", "pnml"});
    ASSERT_EQ(exported.code, batch::AllWell) << exported.err;
    ASSERT_GT(exported.out.size(), 512u);
    const Outcome again = batchRun({"convert", file("s.pnml", exported.out), "--to", "pnml"});
    EXPECT_EQ(again.code, batch::AllWell) << again.err;
    EXPECT_EQ(again.out, exported.out);
    // With a byte-order mark first.
    const Outcome marked =
        batchRun({"convert", file("s.xml", "\xEF\xBB\xBF" + exported.out), "--to=pnml"});
    EXPECT_EQ(marked.code, batch::AllWell) << marked.err;
    EXPECT_NE(marked.out.find("<name><text>s</text></name>"), std::string::npos);
    // A net the description cannot hold is refused with the reader's reason.
    std::string places;
    for (int p = 0; p < 121; ++p)
        places += "<place id=\"p" + std::to_string(p) + "\"/>";
    const std::string wide = file(
        "wide.pnml", "<?xml version=\"1.0\"?><pnml xmlns=\"http://www.pnml.org/version-2009/"
                     "grammar/pnml\"><net id=\"n\" type=\"http://www.pnml.org/version-2009/grammar/"
                     "ptnet\"><page id=\"g\"><transition id=\"t\"/>" +
                         places + "</page></net></pnml>");
    const Outcome refused = batchRun({"convert", wide, "--to", "pnml"});
    EXPECT_EQ(refused.code, batch::BadInput);
    EXPECT_NE(
        refused.err.find(
            ": Описание сети из 121 позиции и 1 перехода даже в самой короткой записи заняло бы"),
        std::string::npos)
        << refused.err;
}

TEST(BatchHelp, EveryCommandAnswersItsHelp)
{
    for (const batch::Subcommand& command : batch::subcommands()) {
        const std::string name(command.name);
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {name, "--help"}, {name, "-h"}, {name, "x.dbr", "--help"}, {"help", name}}) {
            const Outcome o = batchRun(args);
            EXPECT_EQ(o.code, batch::AllWell) << name;
            EXPECT_EQ(o.err, "") << name;
            EXPECT_EQ(o.out.rfind("Использование: korvala-batch " + name + " ", 0), 0u) << o.out;
            EXPECT_EQ(o.out, batch::helpText(command)) << name;
        }
        for (const batch::Option& option : command.options)
            EXPECT_NE(batch::helpText(command).find(option.name), std::string::npos) << name;
    }
}

// Width as a terminal shows it, by the C library's own reckoning.
std::size_t displayWidth(const std::string& line)
{
    std::vector<wchar_t> wide(line.size() + 1);
    const std::size_t n = std::mbstowcs(wide.data(), line.c_str(), wide.size());
    if (n == std::size_t(-1))
        return std::size_t(-1);
    return std::size_t(::wcswidth(wide.data(), n));
}

TEST(BatchHelp, NoLineIsWiderThanEightyColumns)
{
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::vector<std::string> texts{batch::helpText()};
    for (const batch::Subcommand& command : batch::subcommands())
        texts.push_back(batch::helpText(command));
    for (const std::string& text : texts) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(displayWidth(line), 80u) << line;
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(BatchUsage, CountsNameTheirRange)
{
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"run", "a.dbr", "--sweeps", "99999999999"},
         "число проходов «99999999999» — не целое число от 0 до 2147483647"},
        {{"run", "a.dbr", "--sweeps=-1"},
         "число проходов «-1» — не целое число от 0 до 2147483647"},
        {{"analyse", "a.dbr", "--states", "2147483648"},
         "число разметок «2147483648» — не целое число от 1 до 2147483647"},
        {{"analyse", "a.dbr", "--states", "0"},
         "число разметок «0» — не целое число от 1 до 2147483647"},
        {{"run", "a.dbr", "--sweeps"}, "после --sweeps нужно число проходов"},
    };
    for (const auto& c : cases) {
        const Outcome o = batchRun(c.args);
        EXPECT_EQ(o.code, batch::WrongUsage);
        EXPECT_EQ(o.err, std::string("korvala-batch: ") + c.message +
                             "\nПодробнее: korvala-batch --help\n");
    }
}

} // namespace
