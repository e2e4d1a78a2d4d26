#pragma once
// korvala-batch: the program's calculations without a window. Data flow: the
// command line names a subcommand from one table and its arguments; the
// subcommand reads each file as the windows would (a description as
// "Создать из описания" takes it, a matrix as the graph window loads it from
// CSV), runs the same core code and prints what the window would show. Every
// file is reported on its own; a bad one does not stop the rest.

#include "petri/core/DescriptionReader.h"
#include "petri/core/NetAnalysis.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

enum ExitCode : int
{
    AllWell = 0,
    BadInput = 1,   // a refused description or a file that did not read
    WrongUsage = 2, // unknown subcommand, missing or bad arguments
};

struct Io
{
    std::ostream& out;
    std::ostream& err;
};

// A subcommand gets the arguments after its name.
using Command = int (*)(const std::vector<std::string>& args, Io& io);

struct Option
{
    std::string_view name; // as the help shows it: "--sweeps N"
    std::string_view text; // Russian, what it does
};

struct Subcommand
{
    std::string_view name;
    std::string_view synopsis;    // arguments, as the help shows them
    std::string_view description; // Russian, what it does
    Command run;
    std::span<const Option> options;
};

std::span<const Subcommand> subcommands();

// args without the program's own name.
int runBatch(const std::vector<std::string>& args, Io& io);

// The help of the program, and of one subcommand ("korvala-batch run --help");
// no line is wider than HelpWidth columns.
inline constexpr std::size_t HelpWidth = 80;
std::string helpText();
std::string helpText(const Subcommand& command);

// A file name as messages and headers show it: a control character (a line
// break could forge a "==> … <==" header) and the backslash are written as C
// escapes ("\n", "\x1b", "\\"); every other byte is kept.
std::string shownName(std::string_view path);

// Ends a run: flushes out and, when what was printed did not all reach it (a
// closed output, a full disk, a reader that went away), says so on err and
// gives BadInput in place of AllWell.
int finishOutput(int code, Io& io);

// Shared by the subcommands that read descriptions.
struct LoadedDescription
{
    petri::NetDescription net;
    std::string error; // UTF-8, the window's own message; empty on success
    bool ok() const { return error.empty(); }
};

// A description file as Open loads it and "Создать из описания" reads it:
// a regular file of Windows-1251 text, at most 512 bytes, the text up to the
// first zero byte with the file's own line breaks, as the editor keeps them.
LoadedDescription loadDescriptionFile(const std::string& path);
// The same for bytes already read from a file.
LoadedDescription loadDescriptionBytes(std::string_view bytes);

// A net for the analyses: a description file as above, or a PNML model of up
// to 64 MB of any size (a file named *.pnml or *.xml), read as the parser goes.
struct LoadedNet
{
    petri::AnalysisNet net;
    std::string error; // UTF-8; empty on success
    bool ok() const { return error.empty(); }
};
bool isPnmlFileName(std::string_view path);
LoadedNet loadNetFile(const std::string& path);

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
                            const std::string& name, std::int32_t minimum);
// The usage error of a count option that was not a count.
int badCount(Io& io, const CountOption& count, const std::string& name, const std::string& what,
             std::int32_t minimum);

// "--" at args[k] ends the options: the rest go to files as they are, so a
// file may be called "--json" or "-x". True when it was there.
bool endOfOptions(const std::vector<std::string>& args, std::size_t k,
                  std::vector<std::string>& files);

// korvala-batch query (Query.cpp).
int query(const std::vector<std::string>& args, Io& io);

// Reports a usage error on err and gives WrongUsage.
int usageError(Io& io, const std::string& message);

// Runs one file's part of a subcommand; with several files each block is headed
// "==> FILE <==" and separated by an empty line, as head(1) does.
// Gives BadInput when any file's part did, or when the output failed (the
// files after it are then left).
int forEachFile(const std::vector<std::string>& files, Io& io,
                const std::function<int(const std::string& file, Io& io)>& each);

} // namespace batch
