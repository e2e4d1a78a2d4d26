#include "batch/core/Batch.h"

#include "graphs/core/Kruskal.h"
#include "graphs/core/MatrixCsv.h"
#include "graphs/core/MatrixReading.h"
#include "graphs/core/Medians.h"
#include "graphs/core/TDimmGraph.h"
#include "petri/core/DescriptionWriter.h"
#include "petri/core/DmManager.h"
#include "petri/core/NetAnalysis.h"
#include "petri/core/Pnml.h"
#include "petri/core/WhyClosed.h"
#include "platform/core/Error.h"
#include "platform/core/IntText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#ifndef KORVALA_VERSION
#define KORVALA_VERSION "?"
#endif

namespace batch {

namespace {

constexpr int DefaultSweeps = 1000;

// At most limit + 1 bytes, so a reader can tell a file is too large.
std::optional<std::string> readFile(const std::string& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(limit + 1, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (in.bad())
        return std::nullopt;
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

std::string cannotOpen(const std::string& path)
{
    return "Cannot open file " + path;
}

void report(Io& io, const std::string& file, const std::string& message)
{
    io.err << file << ": " << message << "\n";
}

// The run's display: only whether a sweep found no open transition.
class RunView : public petri::NetView
{
public:
    void setPerOpen(int, bool) override {}
    void setRunCount(int, std::int32_t) override {}
    void showMarks(const std::vector<petri::DmPos>&) override {}
    void noOpenTransitions() override { noneOpen = true; }
    bool noneOpen = false;
};

// "--name N" or "--name=N" at args[k]: a whole decimal number from minimum
// up; k moves past a separate value.
struct CountOption
{
    bool given = false;   // args[k] is this option
    bool missing = false; // with no value after it
    std::string text;     // the value as written
    std::optional<std::int32_t> value;
};

CountOption readCountOption(const std::vector<std::string>& args, std::size_t& k,
                            const std::string& name, std::int32_t minimum)
{
    CountOption count;
    if (args[k] == name) {
        count.given = true;
        count.missing = k + 1 == args.size();
        if (count.missing)
            return count;
        count.text = args[++k];
    } else if (args[k].rfind(name + "=", 0) == 0) {
        count.given = true;
        count.text = args[k].substr(name.size() + 1);
    } else {
        return count;
    }
    const std::optional<std::int32_t> n = platform::tryStrictInt(count.text);
    if (n && *n >= minimum && count.text.find_first_not_of("0123456789") == std::string::npos)
        count.value = n;
    return count;
}

int runOne(const std::string& file, Io& io, int sweeps, bool explain)
{
    const LoadedDescription loaded = loadDescriptionFile(file);
    if (!loaded.ok()) {
        report(io, file, loaded.error);
        return BadInput;
    }
    RunView view;
    petri::DmManager net(loaded.net, &view);
    petri::CurrentNet = &net;
    int fired = 0;
    for (int k = 0; k < sweeps; ++k) {
        if (!net.TestPers(petri::CycleStep))
            break;
        ++fired;
    }
    petri::CurrentNet = nullptr;
    // The marks grid (heading and tokens), then each transition's row.
    io.out << "Проходов: " << fired << "\n";
    for (int p = 0; p < net.PosCount; ++p)
        io.out << "P" << p + 1 << "\t" << platform::intText(net.Poses[std::size_t(p)].Tokens)
               << "\n";
    for (int t = 0; t < net.PerCount; ++t)
        io.out << "Переход " << t + 1 << "\t" << platform::intText(net.RunCounts[std::size_t(t)])
               << "\n";
    if (view.noneOpen)
        io.out << "Открытых переходов больше нет.\n";
    if (explain)
        for (int t = 0; t < net.PerCount; ++t)
            io.out << "Переход " << t + 1 << ": " << petri::explainTransition(net, t) << "\n";
    return AllWell;
}

int run(const std::vector<std::string>& args, Io& io)
{
    std::vector<std::string> files;
    int sweeps = DefaultSweeps;
    bool explain = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const CountOption count = readCountOption(args, k, "--sweeps", 0);
        if (args[k] == "--explain") {
            explain = true;
        } else if (count.given) {
            if (!count.value)
                return usageError(io, count.missing ? "после --sweeps нужно число проходов"
                                                    : "число проходов «" + count.text +
                                                          "» — не целое число от 0");
            sweeps = *count.value;
        } else if (args[k].rfind("--", 0) == 0) {
            return usageError(io, "неизвестный параметр " + args[k]);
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

int convert(const std::vector<std::string>& args, Io& io)
{
    std::vector<std::string> files;
    std::string to;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "--to" && k + 1 < args.size())
            to = args[++k];
        else if (args[k].rfind("--to=", 0) == 0)
            to = args[k].substr(5);
        else if (args[k].rfind("--", 0) == 0)
            return usageError(io, "неизвестный параметр " + args[k]);
        else
            files.push_back(args[k]);
    }
    if (to != "pnml" && to != "dbr")
        return usageError(io, "convert: нужно --to pnml или --to dbr");
    if (files.size() != 1)
        return usageError(io, "convert: нужен ровно один файл");
    const std::string& file = files[0];
    const std::filesystem::path path(file);

    if (to == "pnml") {
        const LoadedDescription loaded = loadDescriptionFile(file);
        if (!loaded.ok()) {
            report(io, file, loaded.error);
            return BadInput;
        }
        const petri::PnmlWriteResult written = petri::writePnml(loaded.net, path.stem().string());
        if (!written.ok()) {
            report(io, file, written.error);
            return BadInput;
        }
        io.out << written.xml;
        return AllWell;
    }
    const std::optional<std::string> bytes = readFile(file, petri::PnmlSizeLimit);
    if (!bytes) {
        report(io, file, cannotOpen(file));
        return BadInput;
    }
    const petri::PnmlReadResult read = petri::readPnml(*bytes, path.filename().string());
    if (!read.ok()) {
        report(io, file, read.error);
        return BadInput;
    }
    io.out << read.description;
    return AllWell;
}

int graphOne(const std::string& file, Io& io, bool medians)
{
    const std::optional<std::string> bytes = readFile(file, graphs::CsvSizeLimit);
    if (!bytes) {
        report(io, file, cannotOpen(file));
        return BadInput;
    }
    const graphs::CsvReadResult read = graphs::readMatrixCsv(*bytes);
    if (!read.ok()) {
        report(io, file, read.error);
        return BadInput;
    }
    // The cells as the window holds them after loading the same file.
    const graphs::CsvMatrix& m = read.matrix;
    graphs::TDimmGraph graph(m.N);
    const auto cell = [&m](int i, int j) {
        return m.cells[std::size_t(i) * std::size_t(m.N) + std::size_t(j)];
    };
    try {
        std::vector<std::string> lines;
        if (medians) {
            graphs::readDistances(graph, cell, graphs::CellReading::Lenient);
            graphs::readCoefficients(graph, [&m](int i) {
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

int graphCommand(const std::vector<std::string>& args, Io& io, bool medians)
{
    for (const std::string& arg : args) {
        if (arg.rfind("--", 0) == 0)
            return usageError(io, "неизвестный параметр " + arg);
    }
    if (args.empty())
        return usageError(io, std::string(medians ? "medians" : "kruskal") +
                                  ": не указан файл матрицы");
    return forEachFile(args, io, [medians](const std::string& file, Io& io) {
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

// A file name inside a JSON string.
std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(byte));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

struct AnalyseSettings
{
    bool json = false;
    bool invariantsOnly = false; // as "Инварианты…"; else as "Свойства сети…"
    std::uint64_t stateLimit = petri::AnalysisOptions().stateLimit;
};

// The report "Свойства сети…" (or "Инварианты…") shows for the net's initial
// marking, as the same text; or that report as JSON.
std::optional<std::string> analyseOne(const std::string& file, Io& io,
                                      const AnalyseSettings& settings)
{
    const LoadedDescription loaded = loadDescriptionFile(file);
    if (!loaded.ok()) {
        report(io, file, loaded.error);
        return std::nullopt;
    }
    const petri::DmManager model(loaded.net);
    petri::AnalysisOptions options;
    options.stateLimit = settings.stateLimit;
    options.reachability = options.coverability = !settings.invariantsOnly;
    const petri::NetReport result =
        petri::analyseNet(petri::AnalysisNet::fromModel(model), loaded.net.Marks, true, options);
    return settings.json ? petri::formatReportJson(result) : petri::formatReportText(result);
}

int analyse(const std::vector<std::string>& args, Io& io)
{
    AnalyseSettings settings;
    std::vector<std::string> files;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "--json") {
            settings.json = true;
            continue;
        }
        if (args[k] == "--invariants") {
            settings.invariantsOnly = true;
            continue;
        }
        const CountOption count = readCountOption(args, k, "--states", 1);
        if (count.given) {
            if (!count.value)
                return usageError(io, count.missing ? "после --states нужно число разметок"
                                                    : "число разметок «" + count.text +
                                                          "» — не целое число от 1");
            settings.stateLimit = std::uint64_t(*count.value);
        } else if (args[k].rfind("--", 0) == 0) {
            return usageError(io, "неизвестный параметр " + args[k]);
        } else {
            files.push_back(args[k]);
        }
    }
    if (files.empty())
        return usageError(io, "analyse: не указан файл описания");
    if (!settings.json) {
        return forEachFile(files, io, [&settings](const std::string& file, Io& io) {
            const std::optional<std::string> text = analyseOne(file, io, settings);
            if (text)
                io.out << *text;
            return text ? AllWell : BadInput;
        });
    }
    // One JSON document for all files: an array of {"file", "report"}; a file
    // that did not read is left out of it and named on the error stream.
    int code = AllWell;
    bool first = true;
    io.out << "[";
    for (const std::string& file : files) {
        const std::optional<std::string> json = analyseOne(file, io, settings);
        if (!json) {
            code = BadInput;
            continue;
        }
        io.out << (first ? "\n" : ",\n") << "{\"file\": " << jsonString(file)
               << ", \"report\": " << *json << "}";
        first = false;
    }
    io.out << "\n]\n";
    return code;
}

const Subcommand table[] = {
    {"run", "ФАЙЛ... [--sweeps N] [--explain]",
     "строит сеть по каждому описанию, как «Создать из описания», выполняет N проходов "
     "(по умолчанию 1000) или проходит, пока есть открытые переходы, и печатает разметку и "
     "число срабатываний каждого перехода (--explain — ещё и почему каждый переход открыт "
     "или закрыт в конечной разметке: «Переход 2: Закрыт: в P2 1 фишка, нужно 3»)",
     run},
    {"convert", "ФАЙЛ --to pnml|dbr",
     "переводит описание сети в PNML (--to pnml) или сеть PNML в описание (--to dbr) и "
     "печатает результат в стандартный вывод",
     convert},
    {"analyse", "ФАЙЛ... [--json] [--invariants] [--states N]",
     "строит сеть по каждому описанию и печатает то же, что окно «Свойства сети…» для "
     "начальной разметки: число разметок, тупики, границы позиций, живость, инварианты "
     "(--invariants — только инварианты, как «Инварианты…»; --states — предел числа разметок, "
     "по умолчанию 10000000; --json — отчёт в JSON, массив {\"file\", \"report\"})",
     analyse},
    {"medians", "МАТРИЦА.csv...",
     "считает медианы графа и печатает те же строки, что окно «Графы» пишет в журнал", medians},
    {"kruskal", "МАТРИЦА.csv...",
     "строит остовное дерево методом Краскала и печатает те же строки журнала", kruskal},
};

} // namespace

std::span<const Subcommand> subcommands()
{
    return table;
}

int usageError(Io& io, const std::string& message)
{
    io.err << "korvala-batch: " << message << "\nПодробнее: korvala-batch --help\n";
    return WrongUsage;
}

int forEachFile(const std::vector<std::string>& files, Io& io,
                const std::function<int(const std::string& file, Io& io)>& each)
{
    int code = AllWell;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (files.size() > 1)
            io.out << (k > 0 ? "\n" : "") << "==> " << files[k] << " <==\n";
        if (each(files[k], io) != AllWell)
            code = BadInput;
        io.out.flush();
    }
    return code;
}

LoadedDescription loadDescriptionFile(const std::string& path)
{
    LoadedDescription result;
    const std::optional<std::string> bytes = readFile(path, petri::DescriptionLimit);
    if (!bytes) {
        result.error = cannotOpen(path);
        return result;
    }
    // The texts of the window's own boxes.
    if (bytes->size() > petri::DescriptionLimit) {
        result.error = "Размер файла описания превышает допустимый размер - " +
                       std::to_string(petri::DescriptionLimit);
        return result;
    }
    const std::string text = petri::editorBytes(*bytes);
    petri::DescriptionBuffer buffer;
    buffer.assign(text);
    if (buffer.empty()) {
        // The window builds nothing from an empty editor.
        result.error = "Описание пусто: сеть не построена";
        return result;
    }
    petri::ReadResult read = petri::readDescription(buffer);
    if (!read.ok()) {
        result.error = "Проверьте правильность описания сети";
        return result;
    }
    result.net = std::move(read.net);
    return result;
}

std::string helpText()
{
    std::string text =
        "Использование: korvala-batch КОМАНДА АРГУМЕНТЫ...\n"
        "\n"
        "Korvala без окон: сети Петри по файлам описаний и расчёты по матрицам графов.\n"
        "Файлы читаются так же, как в окнах программы, и печатается то же, что показывают окна.\n"
        "\n"
        "Команды:\n";
    for (const Subcommand& command : table) {
        text += "  korvala-batch " + std::string(command.name) + " " +
                std::string(command.synopsis) + "\n";
        text += "      " + std::string(command.description) + ".\n";
    }
    text += "\n"
            "Описание сети — файл Windows-1251 не больше 512 байт, как у команды «Открыть».\n"
            "Матрица — файл CSV в UTF-8: N строк по N расстояний (от 2 до 100 вершин),\n"
            "в конце строки может стоять коэффициент вершины; первая строка может быть\n"
            "заголовком; ячейки разделяются точкой с запятой или запятой.\n"
            "Несколько файлов обрабатываются по очереди, каждый под заголовком «==> ФАЙЛ <==».\n"
            "\n"
            "Коды выхода:\n"
            "  0  всё в порядке;\n"
            "  1  описание отвергнуто или файл не прочитан (сообщение в потоке ошибок\n"
            "     начинается с имени файла); остальные файлы всё равно обработаны;\n"
            "  2  неверный вызов.\n"
            "\n"
            "  korvala-batch --help     эта справка\n"
            "  korvala-batch --version  версия программы\n";
    return text;
}

int runBatch(const std::vector<std::string>& args, Io& io)
{
    if (args.empty())
        return usageError(io, "не указана команда");
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || name == "help") {
        io.out << helpText();
        return AllWell;
    }
    if (name == "--version") {
        io.out << "korvala-batch " KORVALA_VERSION "\n";
        return AllWell;
    }
    for (const Subcommand& command : table) {
        if (command.name == name)
            return command.run(std::vector<std::string>(args.begin() + 1, args.end()), io);
    }
    return usageError(io, "неизвестная команда «" + name + "»");
}

} // namespace batch
