// Inputs that are not what the companions expect: each is refused with its reason and the right exit
// status, quickly, without reading without end and without writing an output.
#include "cli_run.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <unistd.h>

namespace {

using testsupport::CliRun;
using testsupport::readAll;
using testsupport::writeFile;

// Runs one companion with the given arguments and collects its exit status and output; stdinFile,
// when given, becomes its standard input, which only the device-on-standard-input check below
// uses.
CliRun run(const char* program, const QStringList& args, const QString& stdinFile = QString()) {
    return testsupport::Cli(QString::fromLatin1(program)).withInputFile(stdinFile)(args);
}

TEST(HostileInputs, AreRefusedWithTheirReason) {
    QTemporaryDir dir;
    // Six bytes; the last check of the test makes sure the row naming this file as its own output
    // left it at that size.
    const QString srt = writeFile(dir, QStringLiteral("a.srt"), "41,42\n");
    const QString brt = QStringLiteral(TV_SOURCE_RESOURCES "/zazozid/samples/hello.brt");
    const QString empty = writeFile(dir, QStringLiteral("empty.srt"), QByteArray());
    const QString folder = dir.filePath(QStringLiteral("folder.srt"));
    // A folder whose name ends in .srt, so it is refused for being a folder and not for its
    // extension.
    QDir(dir.path()).mkdir(QStringLiteral("folder.srt"));
    // A file of 1 GB that takes no room: its size alone must refuse it.
    const QString sparse = dir.filePath(QStringLiteral("sparse.code"));
    {
        // The inner scope closes the file before any program looks at its size of 2^30 bytes.
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(1) << 30));
    }
    // 100000 opening braces, never closed; the row expects the refusal to name the file.
    const QString nested = writeFile(dir, QStringLiteral("nested.code"), QByteArray(100000, '{'));
    QByteArray garbage;
    // The same 4096 deterministic bytes serve as both a table and a capture, so any failure
    // repeats from run to run.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) & 0xFF));
    const QString junkTable = writeFile(dir, QStringLiteral("junk.code"), garbage);
    const QString junkCapture = writeFile(dir, QStringLiteral("junk.srt"), garbage);
    // Every row checks that this path still does not exist, so the one output path serves all rows
    // and a row that leaves a file behind also shows up in the rows after it.
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    // An endless character device: as a capture, a table or a simulated reading it must be refused
    // by its kind before any read.
    const QString zero = QStringLiteral("/dev/zero");

    struct Row {
        const char* name;
        const char* program;
        QStringList args;
        // The exit statuses seen in the rows: 1 for usage, such as an output that is also the
        // input; 2 for unusable input; 4 when the output's folder is missing.
        int status;
        const char* says;
    };
    const Row rows[] = {
        {"TapeZeroAsCapture",
         TARVEL_CLI,
         {"decode", "--from", "raw", "-o", out, zero},
         2,
         "not a regular file"},
        {"TapeZeroAsTable", TARVEL_CLI, {"decode", "--table", zero, "-o", out, srt}, 2, "not a regular file"},
        {"TapeZeroSimulated", TARVEL_CLI, {"read", "--simulate", zero, "-o", out}, 2, "not a regular file"},
        {"TapeSparseTable", TARVEL_CLI, {"decode", "--table", sparse, "-o", out, srt}, 2, "more than"},
        {"TapeSparseSimulated", TARVEL_CLI, {"read", "--simulate", sparse, "-o", out}, 2, "more than"},
        {"TapeEmptySimulated", TARVEL_CLI, {"read", "--simulate", empty, "-o", out}, 2, "holds no frame"},
        {"TapeFolderCapture", TARVEL_CLI, {"decode", "-o", out, folder}, 2, "folder"},
        {"TapeNestedTable", TARVEL_CLI, {"decode", "--table", nested, "-o", out, srt}, 2, "nested.code"},
        {"TapeGarbageTable", TARVEL_CLI, {"decode", "--table", junkTable, "-o", out, srt}, 2, "junk.code"},
        {"TapeGarbageCapture", TARVEL_CLI, {"decode", "-o", out, junkCapture}, 2, "junk.srt"},
        {"TapeOutputIsInput", TARVEL_CLI, {"decode", "-o", srt, srt}, 1, "replace the input"},
        {"TapeMissingFolder", TARVEL_CLI, {"decode", "-o", dir.filePath("no/such/x.txt"), srt}, 4, "x.txt"},
        {"CardZeroAsDeck", ZAZOZID_CLI, {"decode", "-o", out, zero}, 2, "not a regular file"},
        {"CardZeroAsTable",
         ZAZOZID_CLI,
         {"decode", "--table", zero, "-o", out, brt},
         2,
         "not a regular file"},
        {"CardZeroSimulated", ZAZOZID_CLI, {"read", "--simulate", zero, "-o", out}, 2, "not a regular file"},
        {"CardSparseTable", ZAZOZID_CLI, {"decode", "--table", sparse, "-o", out, brt}, 2, "more than"},
        {"CardSparseSimulated", ZAZOZID_CLI, {"read", "--simulate", sparse, "-o", out}, 2, "more than"},
        {"CardFolderDeck", ZAZOZID_CLI, {"decode", "-o", out, folder}, 2, "folder"},
        {"CardGarbageTable", ZAZOZID_CLI, {"decode", "--table", junkTable, "-o", out, brt}, 2, "junk.code"},
        {"CardOutputIsInput", ZAZOZID_CLI, {"read", "--simulate", brt, "-o", brt}, 1, "replace the input"},
    };
    for (const Row& row : rows) {
        const CliRun r = run(row.program, row.args);
        // The row name and the program's standard error go with every failed check, so one log
        // shows which input broke which rule.
        EXPECT_EQ(r.status, row.status) << row.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(row.says)) << row.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << row.name << ": nothing written when the command fails";
    }
    // A device on standard input is refused too, rather than read until memory runs out.
    for (const char* program : {TARVEL_CLI, ZAZOZID_CLI}) {
        // No input file is named, so the command reads standard input, here /dev/zero.
        const CliRun r = run(program, {QStringLiteral("decode"), QStringLiteral("-o"), out}, zero);
        EXPECT_EQ(r.status, 2) << program << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("standard input")) << r.err.toStdString();
    }
    // The TapeOutputIsInput row named srt as both output and input; still six bytes means it was
    // not overwritten.
    EXPECT_EQ(QFile(srt).size(), 6) << "the input named as output is untouched";
}

// Numbers beyond what a reading or a picture can take, and Qt's own options: refused as usage errors
// (exit 1) naming the option, before any input is read or any output written.
TEST(HostileInputs, OptionsOutOfRangeAreUsageErrorsNamingTheOption) {
    QTemporaryDir dir;
    const QString srt = writeFile(dir, QStringLiteral("a.srt"), "41,42\n");
    const QString brt = QStringLiteral(TV_SOURCE_RESOURCES "/zazozid/samples/hello.brt");
    // 150 cards: more than one picture holds, though no range says so before the deck is read.
    const QString big = writeFile(dir, QStringLiteral("big.brt"), readAll(brt).repeated(30));
    const QString svg = dir.filePath(QStringLiteral("x.svg"));
    const QString out = dir.filePath(QStringLiteral("out.srt"));
    struct Row {
        const char* name;
        const char* program;
        QStringList args;
        // 1 for every usage error here; the only 2 is -qwindowtitle after "--", where it stands as
        // a positional argument and the message names it.
        int status;
        const char* says;
    };
    const Row rows[] = {
        {"IdleStopInfinite",
         TARVEL_CLI,
         {"read", "--simulate", srt, "--idle-stop", "inf", "-o", out},
         1,
         "--idle-stop"},
        {"IdleStopNotANumber",
         TARVEL_CLI,
         {"read", "--simulate", srt, "--idle-stop", "nan", "-o", out},
         1,
         "--idle-stop"},
        {"IdleStopBeyondADay",
         TARVEL_CLI,
         {"read", "--simulate", srt, "--idle-stop", "1e16", "-o", out},
         1,
         "--idle-stop"},
        {"TapePaceVanishing",
         TARVEL_CLI,
         {"read", "--simulate", srt, "--sim-rate", "1e-300", "-o", out},
         1,
         "--sim-rate"},
        {"TapePaceHuge",
         TARVEL_CLI,
         {"read", "--simulate", srt, "--sim-rate", "1e300", "-o", out},
         1,
         "--sim-rate"},
        {"TapePaceNotANumber",
         TARVEL_CLI,
         {"read", "--simulate", srt, "--sim-rate", "nan", "-o", out},
         1,
         "--sim-rate"},
        {"CardPaceVanishing",
         ZAZOZID_CLI,
         {"read", "--simulate", brt, "--sim-rate", "1e-10", "-o", out},
         1,
         "--sim-rate"},
        {"CardPaceSlowerThanTheTimeOut",
         ZAZOZID_CLI,
         {"read", "--simulate", brt, "--sim-rate", "20", "-o", out},
         1,
         "--sim-rate"},
        {"TapePictureTooLong", TARVEL_CLI, {"render", srt, "--count", "1000000", "-o", svg}, 1, "--count"},
        {"CardPictureRangeTooLarge",
         ZAZOZID_CLI,
         {"render", brt, "--cards", "1-20000", "-o", svg},
         1,
         "--cards"},
        {"CardPictureOpenRangeTooLarge",
         ZAZOZID_CLI,
         {"render", big, "--cards", "1-", "-o", svg},
         1,
         "150 cards"},
        // Qt's options are nobody's in a companion: unknown like any other, never acted on.
        {"QtPlatformOption", TARVEL_CLI, {"render", srt, "-o", svg, "-platform", "xcb"}, 1, "unknown option"},
        {"QtReverseOption", ZAZOZID_CLI, {"render", brt, "-o", svg, "-reverse"}, 1, "unknown option"},
        {"QtOptionAfterDashes", TARVEL_CLI, {"render", "-o", svg, "--", "-qwindowtitle"}, 2, "-qwindowtitle"},
        {"QtOptionToDecode",
         TARVEL_CLI,
         {"decode", srt, "-o", out, "-qwindowtitle", "x"},
         1,
         "unknown option"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun r = run(row.program, row.args);
        EXPECT_EQ(r.status, row.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(row.says)) << r.err.toStdString();
        // Both possible outputs are checked, since the render rows write an SVG and the read rows
        // a .srt file.
        EXPECT_FALSE(QFile::exists(out) || QFile::exists(svg)) << "nothing written";
    }
}

// An output named by -o that is a pipe, a device or standard output is written into, never replaced by
// a regular file (its reader would get nothing); any other special file is refused with exit 4.
TEST(HostileOutputs, PipesAndDevicesAreWrittenIntoAndOtherSpecialFilesRefused) {
    QTemporaryDir dir;
    const QString srt = writeFile(dir, QStringLiteral("a.srt"), "41,42\n");
    const QString brt = QStringLiteral(TV_SOURCE_RESOURCES "/zazozid/samples/hello.brt");
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // A named pipe in the test folder; each row below writes into it while a thread reads it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Row {
        const char* name;
        const char* program;
        QStringList args; // the output is the pipe
        QByteArray expected;
    };
    const Row rows[] = {
        {"TapeDecode", TARVEL_CLI, {"decode", srt, "-o", fifo, "--to", "utf8"}, "AB"},
        {"TapeRead",
         TARVEL_CLI,
         {"read", "--simulate", srt, "--idle-stop", "0.2", "--to", "raw", "-o", fifo},
         "AB"},
        {"CardDecode", ZAZOZID_CLI, {"decode", brt, "--to", "brt", "-o", fifo}, readAll(brt)},
        {"CardRead", ZAZOZID_CLI, {"read", "--simulate", brt, "--to", "brt", "-o", fifo}, readAll(brt)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray received;
        // Opening the pipe for reading blocks until a writer opens it; the thread then reads until
        // the writer closes, collecting every byte the program wrote.
        std::thread reader([&] {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY);
            char buffer[4096];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                received.append(buffer, n);
            if (fd >= 0) ::close(fd);
        });
        // The program runs while the reader waits; it must open the pipe itself and write into it
        // rather than replace it.
        const CliRun r = run(row.program, row.args);
        // A reader still waiting (the program never opened the pipe) is let go with nothing.
        const int release = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (release >= 0) ::close(release);
        // Joining before the checks makes received complete and keeps the thread from writing to
        // it while it is read.
        reader.join();
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(received, row.expected);
        struct stat st;
        // stat on the path after the run shows whether the program swapped the pipe for a regular
        // file.
        ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still a pipe";
        // No file named after the pipe with .json added may be created.
        EXPECT_FALSE(QFile::exists(fifo + QStringLiteral(".json"))) << "no record beside a pipe";
    }

    // Standard output named as a file is the run's own standard output.
    const CliRun named = run(TARVEL_CLI, {"decode", srt, "--to", "utf8", "-o", "/dev/stdout"});
    EXPECT_EQ(named.status, 0) << named.err.toStdString();
    EXPECT_EQ(named.out, "AB");

    // A socket is no output.
    const QString socketPath = dir.filePath(QStringLiteral("socket"));
    // Binding a Unix socket creates a socket file at socketPath, which the programs then get as
    // their output.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    // The path must be shorter than sun_path: the zero-filled address then keeps a terminating
    // zero after the copied bytes.
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Each companion gets one of its own valid inputs, so only the output can be the reason for
    // its refusal.
    for (const auto& [program, input] : {std::pair{TARVEL_CLI, srt}, std::pair{ZAZOZID_CLI, brt}}) {
        SCOPED_TRACE(program);
        const CliRun r = run(program, {"decode", input, "-o", socketPath});
        EXPECT_EQ(r.status, 4) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("a socket")) << r.err.toStdString();
        struct stat st;
        // After the refusal the path is still a socket: nothing replaced it.
        ASSERT_EQ(::stat(native.constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
    }
    ::close(sock);
}

// A report that could not reach standard output (a full disk, here /dev/full) is a failed command, in
// every command; and a file-size limit (ulimit -f) makes a write fail with exit 4 and a word, never a
// death by signal. A reading that cannot be written says how much is lost.
TEST(HostileOutputs, UnwritableStandardOutputAndFileSizeLimitsAreOutputErrors) {
    QTemporaryDir dir;
    const QString srt = writeFile(dir, QStringLiteral("a.srt"), "41,42\n");
    const QString brt = QStringLiteral(TV_SOURCE_RESOURCES "/zazozid/samples/hello.brt");
    struct Row {
        const char* name;
        const char* program;
        QStringList args;
    };
    // Commands whose result goes to standard output, including --version and --help, which must
    // fail as well when that output cannot be written.
    const Row full[] = {
        {"TapeGuess", TARVEL_CLI, {"guess", srt}},       {"TapeCompare", TARVEL_CLI, {"compare", srt, srt}},
        {"TapeTable", TARVEL_CLI, {"table", "ITA2"}},    {"TapeVersion", TARVEL_CLI, {"--version"}},
        {"CardGuess", ZAZOZID_CLI, {"guess", brt}},      {"CardCompare", ZAZOZID_CLI, {"compare", brt, brt}},
        {"CardHelp", ZAZOZID_CLI, {"decode", "--help"}},
    };
    for (const Row& row : full) {
        SCOPED_TRACE(row.name);
        // /dev/full accepts the open but fails every write for lack of space, so the run gets a
        // standard output that cannot be written.
        const CliRun r = testsupport::Cli(QString::fromLatin1(row.program))
                             .withOutputFile(QStringLiteral("/dev/full"))(row.args);
        EXPECT_EQ(r.status, 4) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("standard output")) << r.err.toStdString();
    }

    // 100000 frames with values 1 to 200 repeating, well beyond the 4096-byte limit below.
    QByteArray frames(100000, '\0');
    for (qsizetype i = 0; i < frames.size(); ++i)
        frames[i] = char(1 + i % 200);
    const QString image = writeFile(dir, QStringLiteral("tape.raw"), frames);
    // The sample deck repeated 20 times; the test expects its output to hit the same limit.
    const QString deck = writeFile(dir, QStringLiteral("deck.brt"), readAll(brt).repeated(20));
    const QString out = dir.filePath(QStringLiteral("out.raw"));
    const Row limited[] = {
        {"TapeDecode", TARVEL_CLI, {"decode", image, "--to", "raw", "-o", out}},
        {"TapeRead",
         TARVEL_CLI,
         {"read", "--simulate", image, "--idle-stop", "0.2", "--to", "raw", "-o", out}},
        {"CardDecode", ZAZOZID_CLI, {"decode", deck, "--to", "brt", "-o", out}},
        {"CardRead", ZAZOZID_CLI, {"read", "--simulate", deck, "--to", "brt", "-o", out}},
    };
    for (const Row& row : limited) {
        SCOPED_TRACE(row.name);
        // withFileSizeLimit caps any file the run writes at 4096 bytes, as ulimit -f would.
        const CliRun r = testsupport::Cli(QString::fromLatin1(row.program)).withFileSizeLimit(4096)(row.args);
        EXPECT_EQ(r.status, 4) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("out.raw")) << r.err.toStdString();
        // The system's reason, not Qt's word for a write that stopped part way.
        EXPECT_TRUE(r.err.contains(std::strerror(EFBIG))) << r.err.toStdString();
        // The output path is named in the message yet absent afterwards, though the write began:
        // no partial file remains under its name.
        EXPECT_FALSE(QFile::exists(out)) << "no partial file left";
    }
    // The tape reading is run once more under the same limit to check what the message says about
    // the frames it read.
    const CliRun reading = testsupport::Cli(QStringLiteral(TARVEL_CLI))
                               .withFileSizeLimit(4096)({"read", "--simulate", image, "--idle-stop", "0.2",
                                                         "--to", "raw", "-o", out});
    // The reading itself is not lost: where it is kept is checked with the rescue.
    EXPECT_TRUE(reading.err.contains("(100000 frames) is kept in")) << reading.err.toStdString();
}

} // namespace
