// korvala-batch query: is there a reachable marking where a condition holds,
// for conditions written on the command line (as "Найти разметку:" takes
// them) and for the contest's property files; answered by one search.

#include "batch/core/Batch.h"

#include "petri/core/Pnml.h"
#include "petri/core/query/Answers.h"
#include "platform/core/RegularFile.h"

namespace batch {

namespace {

// What readSettings gathers from the command line for query. Conditions and property files keep
// the order they were written in, which becomes the order of the questions; the default limit is
// the analyses' own.
struct QuerySettings
{
    std::string file;
    std::vector<std::string> conditions, properties;
    bool mcc = false, json = false;
    std::uint64_t stateLimit = petri::AnalysisOptions().stateLimit;
    unsigned threads = 0; // every core
};

// The settings, or the usage error's exit code.
std::optional<int> readSettings(const std::vector<std::string>& args, Io& io,
                                QuerySettings& settings)
{
    std::vector<std::string> positional;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // readCountOption may move k onto a separate value, while arg goes on referring to the
        // option's own name. "--threads" is tried only when "--states" did not match, so that a k
        // already moved is not read a second time.
        const CountOption count = readCountOption(args, k, "--states", 1);
        const CountOption threads =
            count.given ? CountOption{} : readCountOption(args, k, "--threads", 1);
        if (count.given) {
            if (!count.value)
                return badCount(io, count, "--states", "число разметок", 1);
            settings.stateLimit = std::uint64_t(*count.value);
        } else if (threads.given) {
            if (!threads.value)
                return badCount(io, threads, "--threads", "число потоков", 1);
            settings.threads = unsigned(*threads.value);
        } else if (arg == "--mcc") {
            settings.mcc = true;
        } else if (arg == "--json") {
            settings.json = true;
        } else if (arg == "--properties") {
            // Tested before ++k, so that "--properties" as the last argument is a usage error and
            // not a read past the end. The argument after it is taken as it is, even when it
            // begins with "--".
            if (k + 1 == args.size())
                return usageError(io, "после --properties нужен файл свойств");
            settings.properties.push_back(args[++k]);
        } else if (arg.rfind("--properties=", 0) == 0) {
            // 13 is the length of "--properties=", so "--properties=a.xml" gives "a.xml".
            settings.properties.push_back(arg.substr(13));
        } else if (endOfOptions(args, k, positional)) {
            // endOfOptions has handed over everything after "--", so the loop must end here or
            // those arguments would be read again as options.
            break;
        } else if (arg.rfind("--", 0) == 0) {
            return usageError(io, "неизвестный параметр " + shownName(arg));
        } else {
            // Only a leading "--" marks an option: an argument such as "-x" comes here.
            positional.push_back(arg);
        }
    }
    if (positional.empty())
        return usageError(io, "query: не указан файл сети");
    // The first positional argument is the net and the rest are conditions: "query net.pnml A B"
    // asks A and B of net.pnml. The check above makes begin() + 1 valid.
    settings.file = positional[0];
    settings.conditions.assign(positional.begin() + 1, positional.end());
    if (settings.conditions.empty() && settings.properties.empty())
        return usageError(io, "query: нужно условие или --properties ФАЙЛ.xml");
    if (settings.mcc && settings.json)
        return usageError(io, "query: --mcc и --json вместе не бывают");
    return std::nullopt;
}

} // namespace

// Reads and parses everything before the one search, so the first bad file or condition ends the
// run with BadInput and nothing on out. AllWell means that the questions were put and the report
// written, whatever the answers are.
int query(const std::vector<std::string>& args, Io& io)
{
    QuerySettings settings;
    if (const std::optional<int> wrong = readSettings(args, io, settings))
        return *wrong;
    const auto refuse = [&io](const std::string& file, const std::string& message) {
        io.err << shownName(file) << ": " << message << "\n";
        return BadInput;
    };
    const LoadedNet loaded = loadNetFile(settings.file);
    if (!loaded.ok())
        return refuse(settings.file, loaded.error);
    // Conditions and property files are both parsed against these names, so both speak of the same
    // net.
    const petri::query::NetNames names = petri::query::namesOf(loaded.net);

    // questions and texts run in parallel: entry i of one belongs to entry i of the other, so each
    // push to one needs a push to the other.
    std::vector<petri::query::Question> questions;
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < settings.conditions.size(); ++k) {
        const petri::query::ParsedCondition parsed =
            petri::query::parseCondition(settings.conditions[k], names);
        // Conditions are counted from 1 in the message, and the net's file name heads it, since a
        // condition has no file of its own.
        if (!parsed.ok())
            return refuse(settings.file, "условие " + std::to_string(k + 1) + " «" +
                                             settings.conditions[k] + "»: " + parsed.error);
        petri::query::Question question;
        question.condition = parsed.condition;
        questions.push_back(std::move(question));
        texts.push_back(settings.conditions[k]);
    }
    for (const std::string& file : settings.properties) {
        const platform::FileBytes bytes =
            platform::readRegularFile(file, petri::PnmlAnalysisSizeLimit);
        if (!bytes.ok())
            return refuse(file, bytes.fault == platform::FileFault::NotRegular
                                    ? platform::notRegularText(shownName(file), bytes.kind)
                                    : "Cannot open file " + shownName(file));
        // Exactly PnmlAnalysisSizeLimit bytes still pass; one more is refused before any parsing.
        if (bytes.bytes.size() > petri::PnmlAnalysisSizeLimit)
            return refuse(file, "файл свойств больше 64 МБ");
        petri::query::MccProperties read = petri::query::readMccProperties(bytes.bytes, names);
        if (!read.ok())
            return refuse(file, read.error);
        for (petri::query::Question& question : read.questions) {
            questions.push_back(std::move(question));
            // A question from a property file has no command-line text; the empty entry keeps the
            // two lists in step.
            texts.emplace_back();
        }
    }

    petri::AnalysisOptions options;
    options.stateLimit = settings.stateLimit;
    options.threads = settings.threads;
    // All questions go into a single call, starting from the net's own marking. They are moved
    // away here, so what follows may use only report and texts.
    const petri::query::QueryReport report =
        petri::query::answerQuestions(loaded.net, loaded.net.marks, std::move(questions), options);
    // readSettings has refused --mcc together with --json, so the order of these tests decides
    // nothing.
    if (settings.mcc)
        io.out << petri::query::formatMccQuestions(report);
    else if (settings.json)
        io.out << petri::query::formatQueryJson(report) << "\n";
    else
        io.out << petri::query::formatQueryText(report, texts);
    return AllWell;
}

} // namespace batch
