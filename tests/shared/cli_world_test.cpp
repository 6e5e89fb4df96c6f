// A world that misbehaves around a reading: standard error a pipe whose reader is gone, an output that
// cannot be written (a file-size limit, a folder that is none or is read-only), a record whose name is too
// long. Whatever happens, the frames and cards read are on disk and the words say where.
#include "cli_run.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using testsupport::CliRun;
using testsupport::readAll;
using testsupport::writeFile;

// A tape of 100000 frames and a deck, both read through the simulated reader into a raw capture.
struct Reading {
    const char* name;
    const char* program;
    QStringList args; // without -o
};

struct Media {
    QTemporaryDir dir;
    QByteArray frames;
    QByteArray deck;
    QString tape;
    QString cards;
    Media() {
        frames.resize(100000);
        for (qsizetype i = 0; i < frames.size(); ++i)
            frames[i] = char(1 + i % 200);
        tape = writeFile(dir, QStringLiteral("tape.raw"), frames);
        deck = readAll(QStringLiteral(TV_SOURCE_RESOURCES "/zazozid/samples/hello.brt")).repeated(20);
        cards = writeFile(dir, QStringLiteral("deck.brt"), deck);
    }
    std::vector<std::pair<Reading, QByteArray>> readings() const {
        return {
            {{"Tape", TARVEL_CLI, {"read", "--simulate", tape, "--idle-stop", "0.2", "--to", "raw"}}, frames},
            {{"Cards", ZAZOZID_CLI, {"read", "--simulate", cards, "--to", "brt"}}, deck}};
    }
};

QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Runs program with args given byte for byte, standard error into errorFile or, when it is empty, the write
// end of a pipe whose read end is closed, and SIGPIPE as a shell leaves it (its default), whatever this
// test process does with it. Answers the wait status.
int spawnRaw(const char* program, const std::vector<QByteArray>& args, const QString& errorFile = QString()) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(ends[0]);
    std::vector<QByteArray> bytes{QByteArray(program)};
    bytes.insert(bytes.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray errorName = QFile::encodeName(errorFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errorFile.isEmpty())
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorName.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program, &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(ends[1]);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

std::vector<QByteArray> encoded(const QStringList& args) {
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    return bytes;
}

TEST(HostileWorld, AReadingIsWrittenWhenStandardErrorIsAPipeWhoseReaderHasGone) {
    const Media media;
    for (const auto& [reading, expected] : media.readings()) {
        SCOPED_TRACE(reading.name);
        const QString out = media.dir.filePath(QStringLiteral("%1-out.raw").arg(QLatin1String(reading.name)));
        const int status = spawnRaw(reading.program, encoded(reading.args + QStringList{"-o", out}));
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(readAll(out), expected);
        EXPECT_EQ(QJsonDocument::fromJson(readAll(out + ".json")).object()["sha256"].toString(),
                  sha(expected));
    }
}

// The files of the rescue folder put together: one file, or its pieces in order.
QByteArray rescued(const QString& folder, QString* record) {
    const QDir dir(folder);
    QByteArray joined;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QLatin1String(".json")))
            *record = dir.filePath(name);
        else
            joined += readAll(dir.filePath(name));
    }
    return joined;
}

// Reads each medium into out, which cannot be written, and checks that the rescue holds it.
void expectRescued(const Media& media, const QString& out, qint64 sizeLimit) {
    for (const auto& [reading, expected] : media.readings()) {
        SCOPED_TRACE(reading.name);
        QTemporaryDir data;
        testsupport::TextCli cli = testsupport::TextCli(QString::fromLatin1(reading.program))
                                       .withEnv(QStringLiteral("XDG_DATA_HOME"), data.path());
        if (sizeLimit >= 0) cli = cli.withFileSizeLimit(sizeLimit);
        const auto r = cli(reading.args + QStringList{"-o", out});
        EXPECT_EQ(r.status, 4) << r.err.toStdString();
        const QString folder = data.filePath(
            QStringLiteral("%1/rescued")
                .arg(QLatin1String(reading.program == QByteArray(TARVEL_CLI) ? "tarvel" : "zazozid")));
        EXPECT_TRUE(r.err.contains(QStringLiteral("is kept in"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(folder)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("none of"))) << r.err.toStdString();
        QString record;
        EXPECT_EQ(rescued(folder, &record), expected);
        EXPECT_EQ(QJsonDocument::fromJson(readAll(record)).object()["sha256"].toString(), sha(expected));
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST(HostileWorld, AReadingWhoseOutputCannotBeWrittenIsKeptInARescueFile) {
    const Media media;
    {
        SCOPED_TRACE("file-size limit: the rescue comes in pieces the limit allows");
        expectRescued(media, media.dir.filePath(QStringLiteral("out.raw")), 4096);
    }
    {
        SCOPED_TRACE("a folder that is a file");
        const QString notAFolder = writeFile(media.dir, QStringLiteral("plain"), "x");
        expectRescued(media, notAFolder + QStringLiteral("/out.raw"), -1);
    }
}

TEST(HostileWorld, AReadingIntoAReadOnlyFolderIsKeptInARescueFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into a read-only folder all the same";
    const Media media;
    const QString readOnly = media.dir.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    expectRescued(media, readOnly + QStringLiteral("/out.raw"), -1);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(HostileWorld, ACaptureWrittenWithoutItsRecordSaysSoAndNothingElse) {
    const Media media;
    for (const auto& [reading, expected] : media.readings()) {
        SCOPED_TRACE(reading.name);
        // The longest name a folder holds: the record's name, five bytes longer, is too long.
        const QString out = media.dir.filePath(QString(251, QLatin1Char(reading.name[0])) + ".raw");
        const auto r =
            testsupport::TextCli(QString::fromLatin1(reading.program))(reading.args + QStringList{"-o", out});
        EXPECT_EQ(r.status, 4) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("the capture is written; its record is not: ")))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("none of"))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("is kept in"))) << r.err.toStdString();
        EXPECT_EQ(readAll(out), expected);
    }
}

} // namespace

// Names that are not UTF-8 (made under another encoding) cannot be passed on whole through Qt's decoding
// of file names, which would make two of them one file: they are refused, and no file is written or read
// in their place.
TEST(HostileWorld, NamesThatAreNotUtf8AreRefusedRatherThanTakenForAnother) {
    const Media media;
    const QByteArray folder = QFile::encodeName(media.dir.path()) + '/';
    const QByteArray input = folder + "caf\xe9.raw";
    ASSERT_TRUE(QFile::copy(media.tape, QFile::decodeName(folder + "cafe.raw")));
    ASSERT_EQ(::rename((folder + "cafe.raw").constData(), input.constData()), 0);
    const QString err = media.dir.filePath(QStringLiteral("err.txt"));
    for (const QByteArray& out : {folder + "x\xe9.raw", folder + "x\xe8.raw"}) {
        const int status =
            spawnRaw(TARVEL_CLI, {"decode", QFile::encodeName(media.tape), "--to", "raw", "-o", out}, err);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_TRUE(readAll(err).contains("x\\xe")) << readAll(err).toStdString();
    }
    const int status = spawnRaw(ZAZOZID_CLI, {"guess", input}, err);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(readAll(err).contains("caf\\xe9.raw")) << readAll(err).toStdString();
    // Nothing was written under another name.
    std::vector<std::string> left;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') left.emplace_back(e->d_name);
        ::closedir(d);
    }
    EXPECT_EQ(left.size(), 4u) << "tape, deck, input and err.txt only";
}

namespace {

// The generation a capture written by pair_writer holds, or -1 when its bytes are no generation's whole
// capture (cut short, or two mixed).
long long generationOf(const QByteArray& capture) {
    const qsizetype colon = capture.indexOf(':');
    bool ok = false;
    const long long g = capture.left(colon).toLongLong(&ok);
    if (colon < 0 || !ok) return -1;
    const QByteArray whole =
        QByteArray::number(g) + ':' + QByteArray(1024 * (64 + g % 64), char('a' + g % 26));
    return capture == whole ? g : -1;
}

// A writer killed at any moment leaves the last capture written whole with its record, or the capture
// written after it with that one's record or alone; never a capture cut short, never a capture whose own
// record was taken away (the old capture without a record). The one moment between the capture's rename
// and its record's leaves the new capture beside the record before, whose SHA-256 names other bytes: it
// is counted, and allowed.
TEST(HostileWorld, AKillAtAnyMomentOfAPairWriteLeavesACaptureWithItsRecordOrNewAndAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("killed.raw"));
    std::srand(unsigned(::getpid()));
    int pairs = 0, stale = 0, bad = 0;
    constexpr int kKills = 40;
    for (int k = 0; k < kKills; ++k) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const QByteArray start = QByteArray::number(k * 100000LL + 1);
        QByteArray name = QFile::encodeName(path);
        char* argv[] = {const_cast<char*>(PAIR_WRITER), name.data(), const_cast<char*>(start.constData()),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, PAIR_WRITER, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        // Killed once it has written a pair, a random while later: anywhere in the pairs that follow.
        char ready[6];
        const ssize_t got = ::read(ends[0], ready, sizeof ready);
        ::close(ends[0]);
        ::usleep(useconds_t(std::rand() % 15000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_EQ(got, qint64(sizeof ready)) << "the writer never wrote a pair";

        const QByteArray capture = readAll(path);
        const long long g = generationOf(capture);
        const QJsonObject record = QJsonDocument::fromJson(readAll(path + ".json")).object();
        const bool hasRecord = QFile::exists(path + ".json");
        if (g < 0) {
            ADD_FAILURE() << "kill " << k << ": the capture is no whole generation (" << capture.size()
                          << " bytes)";
            ++bad;
        } else if (!hasRecord) {
            ADD_FAILURE() << "kill " << k << ": generation " << g << " without a record";
            ++bad;
        } else if (record["count"].toInteger() == g && record["sha256"].toString() == sha(capture)) {
            ++pairs;
        } else if (record["count"].toInteger() == g - 1 && record["sha256"].toString() != sha(capture)) {
            ++stale;
        } else {
            ADD_FAILURE() << "kill " << k << ": generation " << g << " beside the record of "
                          << record["count"].toInteger();
            ++bad;
        }
    }
    RecordProperty("pairs", pairs);
    RecordProperty("new_beside_stale_record", stale);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(pairs + stale, kKills);
}

} // namespace
