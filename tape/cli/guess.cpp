// tarvel-cli guess: which code table an unknown tape was punched in. The ranking is the core's (guess.h).
#include "bundle.h"
#include "cli_common.h"
#include "cli_commands.h"
#include "capture_stream.h"
#include "guess.h"
#include "leader_label.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace tapecli {

namespace {

// A capture larger than this is ranked on a sample: its start and its end whole (where the leaders are) and
// evenly spaced windows between them. Decoding every frame through every table took 20 s and 700 MB for
// 100 MB; the sample ranks it in well under a second, and the file is read a piece at a time.
constexpr qint64 kSampleFrames = qint64(1) << 20;
constexpr qint64 kEndFrames = qint64(256) << 10;
constexpr qint64 kWindows = 32;
constexpr qint64 kWindowFrames = (kSampleFrames - 2 * kEndFrames) / kWindows;
constexpr qsizetype kPieceBytes = qsizetype(1) << 20;

// Keeps the sample of frames given in order; expected is about how many will come (the file's size, or a
// third of it for capture text).
class FrameSample {
public:
    explicit FrameSample(qint64 expected) : m_stride(qMax<qint64>(expected - 2 * kEndFrames, 1) / kWindows) {}
    void add(const char* frames, qint64 n) {
        const qint64 head = qBound<qint64>(0, kEndFrames - m_count, n);
        m_head.append(frames, head);
        m_count += head;
        frames += head;
        n -= head;
        if (n == 0) return;
        m_tail.append(frames, n);
        // Whole while the capture may still fit the sample; only its end once it cannot.
        if (m_tail.size() >= 2 * kSampleFrames) m_tail.remove(0, m_tail.size() - kSampleFrames);
        while (n > 0) {
            const qint64 at = (m_count - kEndFrames) % m_stride;
            const qint64 step = qMin(n, at < kWindowFrames ? kWindowFrames - at : m_stride - at);
            if (at < kWindowFrames && m_stride >= kWindowFrames &&
                m_windows.size() < kWindows * kWindowFrames)
                m_windows.append(frames, qMin(step, kWindows * kWindowFrames - m_windows.size()));
            m_count += step;
            frames += step;
            n -= step;
        }
    }
    qint64 count() const { return m_count; }
    // The sample, and whether it is the whole capture.
    QByteArray frames(bool* whole) const {
        const QByteArray tail = m_tail.right(kEndFrames);
        *whole = m_count <= kSampleFrames;
        if (*whole) return m_head + m_tail;
        // Windows that reach into the kept end would count its frames twice.
        return m_head + m_windows.left(qMax<qint64>(0, m_count - 2 * kEndFrames)) + tail;
    }

private:
    qint64 m_stride;
    qint64 m_count = 0;
    QByteArray m_head, m_windows, m_tail;
};

// Reads a regular file's capture a piece at a time into a sample. False with the reason.
bool sampleCapture(const QString& path, const QString& from, FrameSample* sample, QString* error) {
    const bool text = from.isEmpty()
                          ? QFileInfo(path).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0
                          : from == QLatin1String("srt");
    tape::CaptureTextReader reader;
    QByteArray decoded;
    const auto take = [&](const char* piece, qint64 n, qint64) {
        if (!text) {
            sample->add(piece, n);
            return true;
        }
        decoded.resize(0);
        if (!reader.feed(piece, n, &decoded)) {
            *error = reader.why();
            return false;
        }
        sample->add(decoded.constData(), decoded.size());
        return true;
    };
    if (!tvcli::readInPieces(path, kPieceBytes, take, error)) return false;
    if (text) {
        decoded.resize(0);
        if (!reader.finish(&decoded)) {
            *error = reader.why();
            return false;
        }
        sample->add(decoded.constData(), decoded.size());
    }
    return true;
}

int runGuess(const QStringList& args) {
    Options p({
        {QStringLiteral("table"), 0, QStringLiteral("FILE"),
         QStringLiteral("also rank this table (a file, or a shipped table by name); repeatable"),
         QStringLiteral("the shipped tables only")},
        captureFromOption(),
    });
    int status = ExitOk;
    const QString description =
        QStringLiteral(
            "Ranks the shipped code tables (and any given) for a capture by how much its decoding looks "
            "like\n"
            "text, and reports the channel-8 parity and the leaders. Leaders (runs of one code at the ends)\n"
            "are left out of the decoding. The score, 0 to 100, is\n"
            "  100 x printable x (0.4 x layout + 0.6 x language)\n"
            "where printable is the share of decoded characters that print; layout is half the share of\n"
            "text in lines of 1 to 160 characters and half how near the share of blanks is to running text\n"
            "(5 to 35 %); language is half how near the letter frequencies are to English and French text\n"
            "and half the share of words with a vowel. Below 45 for every table, the tape is said to look\n"
            "binary (a loader or memory image) rather than text in any table, unless the best table's\n"
            "decoding prints and runs in lines of 1 to 160 characters for 95 % of it. Tables that decode\n"
            "the capture to the same text, or score within 1.5 of the best, are a tie: the verdict says so\n"
            "and names the frames that would tell them apart. When channel 8 is parity (or always punched),\n"
            "a 7-bit table that reads the tape ranks above an 8-bit one, whose score then counts only the\n"
            "frames without a channel-8 hole (it reads that hole as code) and stays at or below the 7-bit\n"
            "table's. Rows stand in score order.\n"
            "A loader format the capture holds (see verify) is named with its verdict. A capture of more\n"
            "than 1048576 frames is ranked on a sample: its first and last 262144 frames and 32 windows\n"
            "between them.\n") +
        captureInputHelp();
    if (!tvcli::parseCommand(p, kProgram, QStringLiteral("guess"), args,
                             QStringLiteral("guess [OPTIONS] CAPTURE"), description, &status))
        return status;
    if (p.positional().size() != 1) {
        printError(QString(), QStringLiteral("guess takes one capture"));
        return ExitUsage;
    }
    QString from;
    if (!checkFrom(p, &from)) return ExitUsage;
    QStringList tables;
    const QDir shipped(tvcore::Bundle::main().resourceFolder());
    for (const QString& name : shipped.entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name))
        tables << shipped.filePath(name);
    for (const QString& arg : p.values(QStringLiteral("table"))) {
        const QString file = tvcli::tablePath(arg, QString());
        if (!tables.contains(file)) tables << file;
    }
    QByteArray frames;
    QString error;
    const QString path = p.positional().first();
    const QFileInfo info(path);
    bool whole = true;
    qint64 count = 0;
    if (path != QLatin1String("-") && info.isFile() && info.size() > kSampleFrames) {
        const bool text = from.isEmpty()
                              ? info.suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0
                              : from == QLatin1String("srt");
        FrameSample sample(text ? info.size() / 3 : info.size());
        if (!tvcli::checkInputFile(path, &error) || !sampleCapture(path, from, &sample, &error)) {
            printError(tvcli::inputName(path), error);
            return ExitInput;
        }
        frames = sample.frames(&whole);
        count = sample.count();
    } else if (!readCapture(path, from, &frames, &error)) {
        printError(tvcli::inputName(path), error);
        return ExitInput;
    }
    tape::TapeGuess guess = tape::guessTable(frames, tables);
    if (!whole) {
        // The leaders are in the sample whole; the frames between them are the capture's, not the sample's.
        guess.bodyFrames =
            count - guess.start.blank - guess.start.punched - guess.end.blank - guess.end.punched;
        guess.format.clear();
        guess.formatVerdict.clear();
    }
    QStringList lines = tape::describeGuess(guess);
    if (!whole)
        lines << QStringLiteral("ranked on a sample of %1 of the %2 frames (the first and last %3, and %4 "
                                "windows between); a loader format is not looked for (verify checks the "
                                "whole capture)")
                     .arg(frames.size())
                     .arg(count)
                     .arg(kEndFrames)
                     .arg(kWindows);
    // The name punched into the leader in letters a person reads (leader_label.h), when there is one; a
    // sample holds the leaders whole.
    if (const tape::LeaderLabel label = tape::readLeaderLabel(frames); !label.text.isEmpty())
        lines << tape::describeLeaderLabel(label);
    const QString out = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    std::fputs(out.toUtf8().constData(), stdout);
    return ExitOk;
}

} // namespace

const tvcli::CliCommand guessCommand{"guess", "rank the code tables by how plausible a capture's decoding is",
                                     &runGuess};

} // namespace tapecli
