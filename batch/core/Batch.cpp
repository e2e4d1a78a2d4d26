/*
 * Turns a command line into one subcommand's work on nets or matrices. runBatch finds a row of the
 * table by the first argument and calls its function with the arguments after it. The commands
 * defined here read all their options before they open a file, so wrong usage ends the call with
 * nothing computed. Their per-file workers then load the input, write results to io.out and put
 * failures on io.err. The return values form the exit code: AllWell, BadInput for a file or output
 * that failed, WrongUsage for the arguments.
 */
#include "batch/core/Batch.h"

#include "graphs/core/Kruskal.h"
#include "graphs/core/MatrixCsv.h"
#include "graphs/core/MatrixReading.h"
#include "graphs/core/Medians.h"
#include "graphs/core/TDimmGraph.h"
#include "petri/core/DescriptionLoad.h"
#include "petri/core/DmManager.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/Pnml.h"
#include "petri/core/ReportKind.h"
#include "petri/core/WhyClosed.h"
#include "petri/core/query/Answers.h"
#include "petri/core/structure/Structure.h"
#include "platform/core/Error.h"
#include "platform/core/IntText.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Utf8.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#ifndef KORVALA_VERSION
// Has to be a string literal: "--version" joins it to the text beside it at compile time. A build
// that defines no version prints "korvala-batch ?".
#define KORVALA_VERSION "?"
#endif

namespace batch {

namespace {

// The help text of --sweeps states this number in words, so the two have to change together.
constexpr int DefaultSweeps = 1000;

// At most limit + 1 bytes of a regular file, so a reader can tell a file is
// too large; or the message saying why there are none.
struct FileRead
{
    // Empty when error is set, but also for an empty file, so callers test error and not this.
    std::string bytes;
    std::string error;
};

// Only opening and the kind of file are judged here. A file over the limit comes back with no
// error, and telling that it is too large is left to the code that parses the bytes.
FileRead readFile(const std::string& path, std::size_t limit)
{
    platform::FileBytes file = platform::readRegularFile(path, limit);
    switch (file.fault) {
    case platform::FileFault::CannotOpen:
        return {{}, "Cannot open file " + shownName(path)};
    case platform::FileFault::NotRegular:
        return {{}, platform::notRegularText(shownName(path), file.kind)};
    case platform::FileFault::None:
        break;
    }
    return {std::move(file.bytes), {}};
}

// Failures go to the error stream, so that output redirected to a file holds results alone.
void report(Io& io, const std::string& file, const std::string& message)
{
    io.err << shownName(file) << ": " << message << "\n";
}

// The run's display: only whether a sweep found no open transition.
class RunView : public petri::NetView
{
public:
    // Nothing to do in these three: runOne prints tokens and counts from the net itself once the
    // sweeps are over.
    void setPerOpen(int, bool) override {}
    void setRunCount(int, std::int32_t) override {}
    void showMarks(const std::vector<petri::DmPos>&) override {}
    void noOpenTransitions() override { noneOpen = true; }
    bool noneOpen = false;
};

// "--help" or "-h" among a subcommand's arguments asks for its help.
bool asksForHelp(const std::vector<std::string>& args)
{
    // runBatch asks this before the subcommand parses anything, so help is given even beside a
    // wrong option or with no file named.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

// Builds the net of one description, sweeps it and prints where it ended. The number printed first
// counts the sweeps for which TestPers returned true: if the fourth call returns false, it is 3.
// With a limit of 0 no sweep is made, and the marking printed is the one the net was built with.
int runOne(const std::string& file, Io& io, int sweeps, bool explain)
{
    const LoadedDescription loaded = loadDescriptionFile(file);
    if (!loaded.ok()) {
        report(io, file, loaded.error);
        return BadInput;
    }
    RunView view;
    petri::DmManager net(loaded.net, &view);
    // A pointer shared beyond this function, aimed at a local net for the length of the sweeps.
    petri::CurrentNet = &net;
    int fired = 0;
    for (int k = 0; k < sweeps; ++k) {
        if (!net.TestPers(petri::CycleStep))
            break;
        ++fired;
    }
    // Cleared before net goes out of scope, or the shared pointer would be left aimed at a
    // destroyed object. The printing below works on net directly and does not need it.
    petri::CurrentNet = nullptr;
    // The marks grid (heading and tokens), then each transition's row.
    io.out << "Проходов: " << fired << "\n";
    // Positions and transitions are indexed from 0 and shown from 1: Poses[0] is P1, RunCounts[0]
    // is transition 1.
    for (int p = 0; p < net.PosCount; ++p)
        io.out << "P" << p + 1 << "\t" << platform::intText(net.Poses[std::size_t(p)].Tokens)
               << "\n";
    for (int t = 0; t < net.PerCount; ++t)
        io.out << "Переход " << t + 1 << "\t" << platform::intText(net.RunCounts[std::size_t(t)])
               << "\n";
    if (view.noneOpen)
        io.out << "Открытых переходов больше нет.\n";
    // Comes after the sweeps, so the explanations speak of the final marking and not of the
    // initial one.
    if (explain)
        for (int t = 0; t < net.PerCount; ++t)
            io.out << "Переход " << t + 1 << ": " << petri::explainTransition(net, t) << "\n";
    return AllWell;
}

// The options are gathered first and apply to every file, wherever they stand: "a.dbr --sweeps 5
// b.dbr" gives both files 5 sweeps.
int run(const std::vector<std::string>& args, Io& io)
{
    std::vector<std::string> files;
    int sweeps = DefaultSweeps;
    bool explain = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (endOfOptions(args, k, files))
            break;
        const CountOption count = readCountOption(args, k, "--sweeps", 0);
        if (args[k] == "--explain") {
            explain = true;
        } else if (count.given) {
            // Given but without a value means that the number is missing or was refused; badCount
            // tells which.
            if (!count.value)
                return badCount(io, count, "--sweeps", "число проходов", 0);
            sweeps = *count.value;
        } else if (args[k].rfind("--", 0) == 0) {
            // Only a double dash marks an option, so an argument such as "-x" is taken for a file
            // name.
            return usageError(io, "неизвестный параметр " + shownName(args[k]));
        } else {
            files.push_back(args[k]);
        }
    }
    if (files.empty())
        return usageError(io, "run: не указан файл описания");
    return forEachFile(files, io, [sweeps, explain](const std::string& file, Io& io) {
        return runOne(file, io, sweeps, explain);
    });
}

// XML begins with "<", after a byte-order mark and blanks.
bool looksLikeXml(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // Text of blanks alone finds no position and counts as not XML, which sends it to the
    // description loader.
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

// Both ways to PNML, from a description and from PNML, end here. The net is named after the file
// without folder and extension: "nets/a.dbr" gives "a". If the net cannot be written, only the
// error stream gets anything.
int writePnmlOut(const petri::NetDescription& net, const std::filesystem::path& path,
                 const std::string& file, Io& io)
{
    const petri::PnmlWriteResult written = petri::writePnml(net, path.stem().string());
    if (!written.ok()) {
        report(io, file, written.error);
        return BadInput;
    }
    io.out << written.xml;
    return AllWell;
}

// Takes exactly one file, since the result is a whole document on the standard output and two of
// them would run together.
int convert(const std::vector<std::string>& args, Io& io)
{
    std::vector<std::string> files;
    std::string to;
    // Kept apart from the text of to, because "--to=" gives an empty value and a second --to after
    // it must still be refused.
    bool toGiven = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (endOfOptions(args, k, files))
            break;
        // The test for a following argument is what makes the ++k below stay inside args.
        const bool separate = args[k] == "--to" && k + 1 < args.size();
        if (separate || args[k].rfind("--to=", 0) == 0) {
            // Which of two would be meant is a guess, and a wrong one reads the
            // file in the other format.
            if (toGiven)
                return usageError(io, "convert: --to можно указать только один раз");
            toGiven = true;
            // The prefix "--to=" is five characters long, so "--to=dbr" leaves "dbr". In the
            // separate form ++k also keeps the loop from taking the value for a file.
            to = separate ? args[++k] : args[k].substr(5);
        } else if (args[k].rfind("--", 0) == 0) {
            return usageError(io, "неизвестный параметр " + shownName(args[k]));
        } else {
            files.push_back(args[k]);
        }
    }
    // Also catches a command line without --to, where to is still empty.
    if (to != "pnml" && to != "dbr")
        return usageError(io, "convert: нужно --to pnml или --to dbr");
    if (files.size() != 1)
        return usageError(io, "convert: нужен ровно один файл");
    const std::string& file = files[0];
    const std::filesystem::path path(file);
    // The PNML limit is used for either format, because the format is not known until the bytes
    // are here. The limit for descriptions is applied later, by loadDescription.
    const FileRead read = readFile(file, petri::PnmlSizeLimit);
    if (!read.error.empty()) {
        report(io, file, read.error);
        return BadInput;
    }
    // A PNML file given for --to pnml is read as PNML too: the net Korvala
    // reads from it is written again, as "Экспорт в PNML…" would write it.
    if (to == "pnml" && !looksLikeXml(read.bytes)) {
        const LoadedDescription loaded = loadDescriptionBytes(read.bytes);
        if (!loaded.ok()) {
            report(io, file, loaded.error);
            return BadInput;
        }
        return writePnmlOut(loaded.net, path, file, io);
    }
    // With --to dbr the bytes come here whatever they begin with; looksLikeXml is consulted only
    // for --to pnml.
    const petri::PnmlReadResult pnml = petri::readPnml(read.bytes, path.filename().string());
    if (!pnml.ok()) {
        report(io, file, pnml.error);
        return BadInput;
    }
    if (to == "pnml")
        return writePnmlOut(pnml.net, path, file, io);
    // Written as it stands, with no newline added, so that the output is the description file byte
    // for byte.
    io.out << pnml.description;
    return AllWell;
}

// Loads one matrix and prints the lines of either the medians or the spanning tree. File and CSV
// faults come back as error texts, while the readings and computations on the graph throw
// platform::Error; both end as a report and BadInput.
int graphOne(const std::string& file, Io& io, bool medians)
{
    const FileRead bytes = readFile(file, graphs::CsvSizeLimit);
    if (!bytes.error.empty()) {
        report(io, file, bytes.error);
        return BadInput;
    }
    const graphs::CsvReadResult read = graphs::readMatrixCsv(bytes.bytes);
    if (!read.ok()) {
        report(io, file, read.error);
        return BadInput;
    }
    // The cells as the window holds them after loading the same file.
    const graphs::CsvMatrix& m = read.matrix;
    graphs::TDimmGraph graph(m.N);
    // The cells lie row after row: with N = 4, cell (2, 1) is at 2 * 4 + 1 = 9. Converting to
    // size_t before multiplying keeps the product out of int. The lambda holds a reference to m,
    // so it must not outlive read.
    const auto cell = [&m](int i, int j) {
        return m.cells[std::size_t(i) * std::size_t(m.N) + std::size_t(j)];
    };
    // The lines are collected first and printed after the computation, so an error thrown midway
    // leaves no partial result in the output.
    try {
        std::vector<std::string> lines;
        if (medians) {
            // MedianLines gets nothing but the graph, so distances and coefficients must both be
            // in it by then. The two commands read the cells under different rules, Lenient here
            // and Strict for the spanning tree.
            graphs::readDistances(graph, cell, graphs::CellReading::Lenient);
            graphs::readCoefficients(graph, [&m](int i) {
                // A file without coefficients gives "1" for each index. It is text because the
                // coefficients are handed over as text, as they stand in the file.
                return m.coeffs.empty() ? std::string("1") : m.coeffs[std::size_t(i)];
            });
            lines = graphs::MedianLines(graph);
        } else {
            graphs::readDistances(graph, cell, graphs::CellReading::Strict);
            lines = graphs::SpanningTreeLines(graph);
        }
        for (const std::string& line : lines)
            io.out << line << "\n";
    } catch (const platform::Error& error) {
        report(io, file, platform::errorBoxText(error.what()));
        return BadInput;
    }
    return AllWell;
}

// The argument loop of medians and kruskal, which have no options of their own: anything with a
// double dash before a lone "--" is refused. The flag picks the computation and the name shown in
// the message.
int graphCommand(const std::vector<std::string>& args, Io& io, bool medians)
{
    std::vector<std::string> files;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (endOfOptions(args, k, files))
            break;
        if (args[k].rfind("--", 0) == 0)
            return usageError(io, "неизвестный параметр " + shownName(args[k]));
        files.push_back(args[k]);
    }
    if (files.empty())
        return usageError(io, std::string(medians ? "medians" : "kruskal") +
                                  ": не указан файл матрицы");
    return forEachFile(files, io, [medians](const std::string& file, Io& io) {
        return graphOne(file, io, medians);
    });
}

int medians(const std::vector<std::string>& args, Io& io)
{
    return graphCommand(args, io, true);
}

int kruskal(const std::vector<std::string>& args, Io& io)
{
    return graphCommand(args, io, false);
}

// A file name inside a JSON string; a byte that is not UTF-8 becomes U+FFFD.
using platform::jsonString;

// What the options of analyse have set; untouched, it means a text report of the net's properties.
// analyse refuses mcc together with the three flags above it, so analyseOne can return early for
// mcc without passing over a request.
struct AnalyseSettings
{
    bool json = false;
    bool invariantsOnly = false; // as "Инварианты…"; else as "Свойства сети…"
    bool structure = false;      // and the tab "Структура" after it
    bool mcc = false;            // the contest's lines: state space and global properties
    // Taken from the analysis library, so it follows a change there; the help text of --states
    // repeats the number in words.
    std::uint64_t stateLimit = petri::AnalysisOptions().stateLimit;
    unsigned threads = 0; // every core
};

// Finished text, ready to print. Under --json both members are JSON values, which analyse places
// inside its own object.
struct Analysed
{
    std::string report, structure; // structure: empty unless asked for
};

// The report "Свойства сети…" (or "Инварианты…") shows for the net's initial
// marking, and the structure its tab "Структура" shows, as the same text; or
// both as JSON.
std::optional<Analysed> analyseOne(const std::string& file, Io& io, const AnalyseSettings& settings)
{
    // An empty result means that the failure has already been reported here, so callers only turn
    // it into an exit code.
    const LoadedNet loaded = loadNetFile(file);
    if (!loaded.ok()) {
        report(io, file, loaded.error);
        return std::nullopt;
    }
    petri::AnalysisOptions options = petri::reportOptions(
        settings.invariantsOnly ? petri::ReportKind::Invariants : petri::ReportKind::Properties);
    // Set after reportOptions, which returns a whole options object and would otherwise replace
    // these values.
    options.stateLimit = settings.stateLimit;
    options.threads = settings.threads;
    if (settings.mcc)
        // The contest asks only what the reachability graph tells.
        options.coverability = options.invariants = false;
    const petri::AnalysisNet& net = loaded.net;
    const petri::NetReport result = petri::analyseNet(net, net.marks, true, options);
    Analysed analysed;
    if (settings.mcc) {
        const petri::query::MccAnswers answers = petri::query::mccAnswers(result);
        analysed.report =
            petri::query::formatMccStateSpace(answers) + petri::query::formatMccGlobal(answers);
        return analysed;
    }
    analysed.report =
        settings.json ? petri::formatReportJson(result) : petri::formatReportText(result);
    if (settings.structure) {
        // The structure report takes the finished analysis as input, so analyseNet has to come
        // first.
        const petri::StructureReport structure = petri::analyseStructure(net, result, {});
        analysed.structure = settings.json ? petri::formatStructureJson(structure)
                                           : petri::formatStructureText(structure);
    }
    return analysed;
}

int analyse(const std::vector<std::string>& args, Io& io)
{
    AnalyseSettings settings;
    std::vector<std::string> files;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (endOfOptions(args, k, files))
            break;
        if (args[k] == "--json") {
            settings.json = true;
            continue;
        }
        if (args[k] == "--invariants") {
            settings.invariantsOnly = true;
            continue;
        }
        if (args[k] == "--structure") {
            settings.structure = true;
            continue;
        }
        if (args[k] == "--mcc") {
            settings.mcc = true;
            continue;
        }
        const CountOption count = readCountOption(args, k, "--states", 1);
        // Not tried once --states has matched, because k has then moved. In "--states --threads 4"
        // it stands on "--threads", the refused value of --states, and a second call would take
        // the 4 as well.
        const CountOption threads =
            count.given ? CountOption{} : readCountOption(args, k, "--threads", 1);
        if (count.given) {
            if (!count.value)
                return badCount(io, count, "--states", "число разметок", 1);
            // The minimum of 1 was checked by readCountOption, so the conversion to unsigned
            // cannot wrap a negative number.
            settings.stateLimit = std::uint64_t(*count.value);
        } else if (threads.given) {
            if (!threads.value)
                return badCount(io, threads, "--threads", "число потоков", 1);
            // A typed 0 is refused, which leaves 0 to mean every core, and only by leaving the
            // option out.
            settings.threads = unsigned(*threads.value);
        } else if (args[k].rfind("--", 0) == 0) {
            return usageError(io, "неизвестный параметр " + shownName(args[k]));
        } else {
            files.push_back(args[k]);
        }
    }
    if (files.empty())
        return usageError(io, "analyse: не указан файл описания");
    // Checked after the loop, so the order of the options does not matter. The message names one
    // conflict, in the order written here: "--structure --json --mcc" names --json.
    if (settings.mcc && (settings.json || settings.invariantsOnly || settings.structure))
        return usageError(io, std::string("analyse: --mcc не сочетается с ") +
                                  (settings.json             ? "--json"
                                   : settings.invariantsOnly ? "--invariants"
                                                             : "--structure"));
    if (!settings.json) {
        return forEachFile(files, io, [&settings](const std::string& file, Io& io) {
            const std::optional<Analysed> text = analyseOne(file, io, settings);
            if (!text)
                return BadInput;
            io.out << text->report;
            if (settings.structure)
                io.out << "\n" << text->structure;
            return AllWell;
        });
    }
    // One JSON document for all files: an array of {"file", "report"} (and
    // "structure" when asked); a file that did not read is left out of it and
    // named on the error stream.
    int code = AllWell;
    // Tracks the first object written, not the first file. If the first of three files fails, the
    // second still opens the array without a comma and the third gets one. If all fail, the output
    // is an empty array, still valid JSON.
    bool first = true;
    // forEachFile is not used here, since its "==>" headings between files would break the JSON.
    io.out << "[";
    for (const std::string& file : files) {
        const std::optional<Analysed> json = analyseOne(file, io, settings);
        if (!json) {
            code = BadInput;
            continue;
        }
        io.out << (first ? "\n" : ",\n") << "{\"file\": " << jsonString(file)
               << ", \"report\": " << json->report;
        if (settings.structure)
            io.out << ", \"structure\": " << json->structure;
        io.out << "}";
        first = false;
    }
    io.out << "\n]\n";
    return code;
}

// These arrays only describe. An option takes effect through its branch in the subcommand's own
// loop, so a new one needs both.
constexpr Option runOptions[] = {
    {"--sweeps N", "не больше N проходов (от 0 до 2147483647, по умолчанию 1000)"},
    {"--explain", "ещё по строке на переход: открыт ли он в конечной разметке, а если закрыт, "
                  "то почему, например «Переход 4: Закрыт: в P5 0 фишек, нужно 3»"},
};
constexpr Option convertOptions[] = {
    {"--to pnml", "описание как сеть PNML «позиция — переход» (UTF-8); сеть PNML (файл, "
                  "начинающийся с «<») читается, как «Импорт из PNML…», и пишется заново, так "
                  "что сеть, которую описание выразить не может, отвергается и здесь"},
    {"--to dbr", "сеть PNML как описание (Windows-1251, строки CR LF); сеть, которую описание "
                 "выразить не может (больше 512 байт, ёмкости, цвета, дуги веса 0, проверочные "
                 "и сбрасывающие дуги), отвергается с сообщением, что не так"},
};
// The searches of analyse and query take it alike.
constexpr Option threadsOption = {"--threads N",
                                  "сколько потоков строят граф достижимости (от 1, больше 1024 "
                                  "не бывает; по умолчанию столько, сколько ядер)"};
constexpr Option analyseOptions[] = {
    {"--json", "отчёт в JSON: массив {\"file\", \"report\"}, с --structure ещё и "
               "\"structure\" (поля — в man korvala-batch)"},
    {"--invariants", "только инварианты, как «Инварианты…»"},
    {"--structure", "после отчёта — то, что показывает вкладка «Структура»: матрицы Pre, Post "
                    "и C, классы сети, минимальные сифоны и ловушки, структурная "
                    "ограниченность, уравнение состояния и чем структура объясняет тупики и "
                    "мёртвые переходы"},
    {"--mcc", "ответы в строках конкурса Model Checking Contest: «STATE_SPACE STATES n "
              "TECHNIQUES EXPLICIT» (STATES, TRANSITIONS, MAX_TOKEN_IN_PLACE, "
              "MAX_TOKEN_PER_MARKING) и «FORMULA ReachabilityDeadlock TRUE TECHNIQUES "
              "EXPLICIT» (ReachabilityDeadlock, QuasiLiveness, Liveness, OneSafe, "
              "StableMarking); ответа, который не найден, нет и в выводе"},
    {"--states N", "предел числа разметок (от 1 до 2147483647, по умолчанию 10000000)"},
    threadsOption,
};
constexpr Option queryOptions[] = {
    {"УСЛОВИЕ", "например «P1 + P3 >= 2 and not fireable(4)»: суммы фишек в позициях (имя, id "
                "или P<номер>), сравнения <, <=, =, !=, >=, >, fireable(переходы по номеру, "
                "имени или id), deadlock, true, false, and, or, not и скобки; по-русски и, "
                "или, не, открыт(…), тупик; имя с другими знаками — в кавычках \"…\""},
    {"--properties ФАЙЛ.xml", "вопросы из файла свойств конкурса: "
                              "ReachabilityCardinality.xml, ReachabilityFireability.xml "
                              "(EF и AG) или UpperBounds.xml (наибольшая сумма фишек)"},
    {"--mcc", "ответы в строках конкурса: «FORMULA ИМЯ TRUE|FALSE TECHNIQUES EXPLICIT», для "
              "UpperBounds — число; условие из командной строки названо своим номером"},
    {"--json", "ответы в JSON"},
    {"--states N", "предел числа разметок (от 1 до 2147483647, по умолчанию 10000000)"},
    threadsOption,
};

// A row gives the name, the argument summary, the description, the function and the options for
// the help. runBatch searches it by exact name, so a new row is enough to make a command callable
// and known to "help". medians and kruskal have empty option lists, in step with graphCommand.
const Subcommand table[] = {
    {"run", "ФАЙЛ... [--sweeps N] [--explain]",
     "строит сеть по каждому описанию, как «Создать из описания», выполняет N проходов "
     "или проходит, пока есть открытые переходы, и печатает разметку и число срабатываний "
     "каждого перехода",
     run, runOptions},
    {"convert", "ФАЙЛ --to pnml|dbr",
     "переводит описание сети в PNML или сеть PNML в описание и печатает результат в "
     "стандартный вывод",
     convert, convertOptions},
    {"analyse", "ФАЙЛ... [--json | --mcc] [--invariants] [--structure] [--states N] [--threads N]",
     "строит сеть по каждому описанию или сети PNML (ФАЙЛ.pnml, ФАЙЛ.xml, до 64 МБ) и "
     "печатает то же, что окно «Свойства сети…» для начальной разметки: число разметок, "
     "тупики, границы позиций, живость, инварианты, а с --structure и вкладку «Структура»: "
     "классы сети, сифоны и ловушки, уравнение состояния",
     analyse, analyseOptions},
    {"query",
     "ФАЙЛ [УСЛОВИЕ...] [--properties ФАЙЛ.xml...] [--mcc | --json] [--states N] [--threads N]",
     "ищет по сети из описания или файла PNML достижимую разметку, где выполняется каждое "
     "условие, и печатает её с кратчайшей последовательностью срабатываний или что такой "
     "нет ни в одной достижимой разметке; отвечает и на вопросы файлов свойств конкурса",
     query, queryOptions},
    {"medians",
     "МАТРИЦА.csv...",
     "считает медианы графа и печатает те же строки, что окно «Графы» пишет в журнал",
     medians,
     {}},
    {"kruskal",
     "МАТРИЦА.csv...",
     "строит остовное дерево методом Краскала и печатает те же строки журнала",
     kruskal,
     {}},
};

} // namespace

// A view, not a copy; the table has static storage, so the span stays valid for the whole run.
std::span<const Subcommand> subcommands()
{
    return table;
}

// True tells the caller to leave its loop, as the remaining arguments are already in files. With
// "a -- --b" and k at 1, "--b" is added as a file name; the "--" itself is skipped, and when it is
// last nothing is added.
bool endOfOptions(const std::vector<std::string>& args, std::size_t k,
                  std::vector<std::string>& files)
{
    if (args[k] != "--")
        return false;
    files.insert(files.end(), args.begin() + std::ptrdiff_t(k) + 1, args.end());
    return true;
}

// Recognises "name N" and "name=N". The result has four states: not given; given with the value
// missing; given with a text that was refused; given with a value. k moves only in the separate
// form, onto the value, and the caller's own ++k then steps past it.
CountOption readCountOption(const std::vector<std::string>& args, std::size_t& k,
                            const std::string& name, std::int32_t minimum)
{
    CountOption count;
    if (args[k] == name) {
        count.given = true;
        count.missing = k + 1 == args.size();
        if (count.missing)
            return count;
        // Reached only when a next argument exists, as the return above covers the last position.
        count.text = args[++k];
    } else if (args[k].rfind(name + "=", 0) == 0) {
        count.given = true;
        count.text = args[k].substr(name.size() + 1);
    } else {
        return count;
    }
    const std::optional<std::int32_t> n = platform::tryStrictInt(count.text);
    // The digit test narrows what the parser may accept to plain digits, so a sign or a blank is
    // refused. A number below the minimum is refused too: "--states 0" has the minimum 1, and
    // value stays empty.
    if (n && *n >= minimum && count.text.find_first_not_of("0123456789") == std::string::npos)
        count.value = n;
    return count;
}

// Separates an option with nothing after it from one with a bad number, which is quoted with the
// allowed range. The upper end is that of int32_t, the type the value is read into.
int badCount(Io& io, const CountOption& count, const std::string& name, const std::string& what,
             std::int32_t minimum)
{
    if (count.missing)
        return usageError(io, "после " + name + " нужно " + what);
    return usageError(io, what + " «" + shownName(count.text) + "» — не целое число от " +
                              std::to_string(minimum) + " до " +
                              std::to_string(std::numeric_limits<std::int32_t>::max()));
}

// Keeps a name on one line and its control characters away from the terminal. The backslash is
// doubled so that the result stays unambiguous: a real newline shows as \n, while a backslash
// followed by the letter n shows as \\n.
std::string shownName(std::string_view path)
{
    std::string shown;
    for (const char c : path) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for less
        // than 0x20. As unsigned they do not, and UTF-8 letters are shown unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            shown += "\\\\";
            break;
        case '\n':
            shown += "\\n";
            break;
        case '\r':
            shown += "\\r";
            break;
        case '\t':
            shown += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                // Room for a backslash, x, two hex digits and the closing zero; byte 0x1B becomes
                // \x1b.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", unsigned(byte));
                shown += escape;
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

// Returns the exit code, so a caller can print the message and stop in a single return statement.
int usageError(Io& io, const std::string& message)
{
    io.err << "korvala-batch: " << message << "\nПодробнее: korvala-batch --help\n";
    return WrongUsage;
}

// A failed file does not stop the others: the loop goes on, and one failure is enough to make the
// result BadInput. An empty list would return AllWell, which is why callers check for it first.
int forEachFile(const std::vector<std::string>& files, Io& io,
                const std::function<int(const std::string& file, Io& io)>& each)
{
    int code = AllWell;
    for (std::size_t k = 0; k < files.size(); ++k) {
        // With a single file there is no heading, so its output can be used as it is. From the
        // second file on, a blank line sets it apart.
        if (files.size() > 1)
            io.out << (k > 0 ? "\n" : "") << "==> " << shownName(files[k]) << " <==\n";
        if (each(files[k], io) != AllWell)
            code = BadInput;
        // Output nobody receives is not worth making for the files left.
        if (!io.out.flush())
            return BadInput;
    }
    return code;
}

// Belongs after all output, because buffered text may fail to be written only when it is flushed.
// A lost result turns AllWell into BadInput, while a code that already tells of a failure is kept.
int finishOutput(int code, Io& io)
{
    if (io.out.flush())
        return code;
    io.err << "korvala-batch: не удалось записать результат в стандартный вывод "
              "(он закрыт, диск полон или читатель ушёл)\n";
    io.err.flush();
    return code == AllWell ? BadInput : code;
}

// The net is filled in only when the load ran to its end. Each other stop leaves it at its default
// and sets a message instead.
LoadedDescription loadDescriptionBytes(std::string_view bytes)
{
    LoadedDescription result;
    petri::DescriptionBuffer buffer;
    const petri::LoadResult load = petri::loadDescription(bytes, buffer);
    // The texts of the window's own boxes.
    switch (load.stop) {
    case petri::LoadStop::TooLarge:
        result.error = petri::fileTooLargeText();
        break;
    case petri::LoadStop::Empty:
        // The window builds nothing from an empty editor.
        result.error = "Описание пусто: сеть не построена";
        break;
    case petri::LoadStop::Refused:
        result.error = "Проверьте правильность описания сети";
        break;
    case petri::LoadStop::None:
        result.net = load.read.net;
        break;
    }
    return result;
}

bool isPnmlFileName(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // A dot followed by a slash belongs to a folder: "dir.xml/net" has no extension of its own and
    // is not PNML.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return false;
    std::string extension(path.substr(dot + 1));
    // Lowers ASCII letters by hand, so the locale plays no part: 'X' is 88, and 88 + 32 = 120 is
    // 'x'. "NET.XML" is therefore accepted.
    for (char& c : extension)
        c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return extension == "pnml" || extension == "xml";
}

// Picks the format by the file's name, where convert looks at the content. Either way the caller
// gets the same AnalysisNet, so the analysis does not depend on the source.
LoadedNet loadNetFile(const std::string& path)
{
    LoadedNet result;
    if (!isPnmlFileName(path)) {
        const LoadedDescription loaded = loadDescriptionFile(path);
        result.error = loaded.error;
        if (loaded.ok())
            result.net = petri::AnalysisNet::fromDescription(loaded.net);
        return result;
    }
    const platform::OpenedFile file = platform::openRegularFile(path);
    switch (file.fault) {
    case platform::FileFault::CannotOpen:
        result.error = "Cannot open file " + shownName(path);
        return result;
    case platform::FileFault::NotRegular:
        result.error = platform::notRegularText(shownName(path), file.kind);
        return result;
    case platform::FileFault::None:
        break;
    }
    // Reads from the open file instead of a string in memory. The reader is lent the handle, so
    // file has to stay alive until the call returns.
    petri::PnmlNetResult read = petri::readPnmlNet(file.file.get(), petri::PnmlAnalysisLimits);
    if (!read.ok()) {
        result.error = std::move(read.error);
        return result;
    }
    result.net = petri::analysisNetOf(std::move(read.net));
    return result;
}

// readFile may return one byte more than DescriptionLimit, which lets loadDescription recognise a
// file that is too large.
LoadedDescription loadDescriptionFile(const std::string& path)
{
    const FileRead read = readFile(path, petri::DescriptionLimit);
    if (!read.error.empty())
        return {{}, read.error};
    return loadDescriptionBytes(read.bytes);
}

int runBatch(const std::vector<std::string>& args, Io& io)
{
    if (args.empty())
        return usageError(io, "не указана команда");
    const std::string& name = args[0];
    // "help run" prints the help of that command alone. A plain "help", an unknown name or further
    // arguments end at the general help, also with AllWell.
    if (name == "--help" || name == "-h" || name == "help") {
        for (const Subcommand& command : table) {
            if (name == "help" && args.size() == 2 && command.name == args[1]) {
                io.out << helpText(command);
                return AllWell;
            }
        }
        io.out << helpText();
        return AllWell;
    }
    if (name == "--version") {
        io.out << "korvala-batch " KORVALA_VERSION "\n";
        return AllWell;
    }
    for (const Subcommand& command : table) {
        if (command.name != name)
            continue;
        // The command's name is left out, so a subcommand's index 0 is its own first argument.
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (asksForHelp(rest)) {
            io.out << helpText(command);
            return AllWell;
        }
        return command.run(rest, io);
    }
    return usageError(io, "неизвестная команда «" + shownName(name) + "»");
}

} // namespace batch
