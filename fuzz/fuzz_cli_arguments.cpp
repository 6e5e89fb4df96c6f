// A command line of any bytes (arguments split at NUL) through what every command of both companions
// starts with: the arguments kept for the command and for the drawing program's hand-off, Qt given the
// program's name only, the option parser with the options of read (--sim-faults, the numeric ones), and
// the simulated reader's checks of a pace and a fault list. A value taken is one the reading can use.
#include "cli_application.h"
#include "cli_options.h"
#include "fuzz_support.h"
#include "sim_faults.h"
#include "simulated_reader.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

const QList<tvcli::OptionDef>& readOptions() {
    static const QList<tvcli::OptionDef> defs{
        {QStringLiteral("simulate"), 0, QStringLiteral("FILE"), QStringLiteral("medium"), QString()},
        {QStringLiteral("sim-rate"), 0, QStringLiteral("N"), QStringLiteral("pace"), QStringLiteral("0")},
        {QStringLiteral("sim-faults"), 0, QStringLiteral("LIST"), QStringLiteral("faults"), QString()},
        {QStringLiteral("idle-stop"), 0, QStringLiteral("SECONDS"), QStringLiteral("idle"),
         QStringLiteral("2")},
        {QStringLiteral("char"), 0, QString(), QStringLiteral("character reading"), QString()},
        {QStringLiteral("output"), 'o', QStringLiteral("FILE"), QStringLiteral("output"), QString()},
        {QStringLiteral("count"), 'n', QStringLiteral("N"), QStringLiteral("frames"), QString()},
        {QStringLiteral("quiet"), 'q', QString(), QStringLiteral("flag"), QString()},
    };
    return defs;
}

void checkPace(const tvcli::Options& o, simreader::Medium medium) {
    const simreader::Request request{QStringLiteral("medium"), o.valueIfSet(QStringLiteral("sim-rate")),
                                     o.valueIfSet(QStringLiteral("sim-faults"))};
    simreader::Result result;
    double pace = -1;
    if (simreader::paceOf(request, medium, 7, &pace, &result)) {
        FUZZ_CHECK(result.status == simreader::Status::Ok);
        FUZZ_CHECK(std::isfinite(pace));
        const bool tape = medium == simreader::Medium::Tape;
        FUZZ_CHECK(pace == 7 || pace == 0 ||
                   (pace >= (tape ? simreader::kMinFramesPerSecond : simreader::kMinCardsPerMinute) &&
                    pace <= (tape ? simreader::kMaxFramesPerSecond : simreader::kMaxCardsPerMinute)));
        if (!request.faults.isNull()) {
            SimFaultPlan plan;
            FUZZ_CHECK(parseSimFaults(request.faults, &plan, nullptr));
        }
    } else {
        FUZZ_CHECK(result.status == simreader::Status::Usage && !result.message.isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> given{"tarvel-cli"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            given.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    given.push_back(current);
    if (given.size() > 64) given.resize(64);
    std::vector<char*> argv;
    for (std::string& a : given)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    char** qtArgv = nullptr;
    const int qtArgc = tvcli::keepArguments(int(given.size()), argv.data(), &qtArgv);
    // Qt sees the program's name and nothing else; the hand-off passes every byte on.
    FUZZ_CHECK(qtArgc == 1 && qtArgv[0] == argv[0] && qtArgv[1] == nullptr);
    FUZZ_CHECK(tvcli::keptArguments() == given);
    const QStringList args = tvcli::commandArguments();
    FUZZ_CHECK(args.size() == qsizetype(given.size()) - 1);

    tvcli::Options options(readOptions());
    QString error;
    if (!options.parse(args, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    // After "--" everything is an operand, as given.
    const qsizetype end = args.indexOf(QStringLiteral("--"));
    if (end >= 0 && (end == 0 || !args.at(end - 1).startsWith(QLatin1Char('-')))) {
        const QStringList after = args.mid(end + 1);
        FUZZ_CHECK(options.positional().mid(options.positional().size() - after.size()) == after);
    }
    for (const tvcli::OptionDef& d : readOptions())
        if (!options.isSet(d.longName)) FUZZ_CHECK(options.valueIfSet(d.longName).isNull());
    (void)options.helpText("tarvel-cli", QStringLiteral("read [OPTIONS]"), QStringLiteral("Reads."));
    checkPace(options, simreader::Medium::Tape);
    checkPace(options, simreader::Medium::Cards);
    return 0;
}
