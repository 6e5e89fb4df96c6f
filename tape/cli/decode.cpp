// tarvel-cli decode: captures decoded as the console would after re-reading them one after another in
// append mode into a fresh console, written in one of the console's renderings.
#include "cli_common.h"
#include "cli_commands.h"
#include "console_core.h"

#include "capture_record.h"
#include "label_notes.h"
#include "leader_label.h"
#include "capture_stream.h"
#include "output_stream.h"
#include "stream_forms.h"

#include "sha256.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace tapecli {

namespace {

// The family the console window settles on under Debian (the system's fixed-pitch font, which Qt names by
// fontconfig's alias); the RTF names it so that a file from the command line matches one saved from the
// program.
constexpr const char* kRtfFamily = "monospace";

// Captures are read, decoded and written a piece at a time, so that memory does not grow with them.
constexpr qsizetype kPieceBytes = qsizetype(1) << 20;

// One input of the command. A regular file is read twice: once to check it (and count its frames) before
// anything is written, once to decode it; standard input and pipes cannot be read again and are held.
struct Capture {
    QString path;
    bool text = false; // capture text, else one frame per byte
    bool held = false; // frames holds the whole capture
    QByteArray frames;
    qint64 count = 0;
    QString sha256; // of the bytes decoded, when a record wants it
};

bool isCaptureText(const QString& path, const QString& from) {
    if (path == QLatin1String("-")) return from != QLatin1String("raw");
    if (from.isEmpty())
        return QFileInfo(path).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0;
    return from == QLatin1String("srt");
}

// Reads the capture's file piece by piece, handing on its frames (frames null: only checks and counts);
// with digest, c.sha256 becomes the digest of the bytes read.
bool passOver(Capture& c, tape::FormStream* frames, QString* error, bool digest = false) {
    QByteArray decoded;
    tape::CaptureTextReader reader;
    qint64 total = 0;
    std::optional<tvcore::PipelinedSha256> hash;
    if (digest) hash.emplace();
    const auto take = [&](const char* piece, qint64 n, qint64) {
        if (hash) hash->add(piece, std::size_t(n));
        if (!c.text) {
            if (frames) frames->frames(reinterpret_cast<const quint8*>(piece), n);
            return true;
        }
        decoded.resize(0);
        if (!reader.feed(piece, n, frames ? &decoded : nullptr)) {
            *error = reader.why();
            return false;
        }
        if (frames) frames->frames(reinterpret_cast<const quint8*>(decoded.constData()), decoded.size());
        return true;
    };
    if (!tvcli::readInPieces(c.path, kPieceBytes, take, error, &total)) return false;
    if (c.text) {
        decoded.resize(0);
        if (!reader.finish(frames ? &decoded : nullptr)) {
            *error = reader.why();
            return false;
        }
        if (frames) frames->frames(reinterpret_cast<const quint8*>(decoded.constData()), decoded.size());
    }
    const qint64 count = c.text ? reader.frames() : total;
    if (!frames) c.count = count;
    if (hash) c.sha256 = hash->hex();
    return true;
}

// Checks one input and learns its frame count, without holding a regular file.
// decode --show-label: the name punched in each capture's leader, one line a capture, and nothing decoded.
int showLabels(const QStringList& inputs, const QString& from) {
    int status = ExitOk;
    for (const QString& path : inputs) {
        QByteArray frames;
        QString error;
        if (!readCapture(path, from, &frames, &error)) {
            printError(tvcli::inputName(path), error);
            status = ExitInput;
            continue;
        }
        const tape::LeaderLabel label = tape::readLeaderLabel(frames);
        tvcli::printLine(QStringLiteral("%1: %2").arg(
            tvcli::inputName(path), label.text.isEmpty() ? QStringLiteral("no label punched in the leader")
                                                         : tape::describeLeaderLabel(label)));
    }
    return status;
}

bool checkCapture(Capture& c, const QString& from, QString* error) {
    c.text = isCaptureText(c.path, from);
    if (c.path != QLatin1String("-")) {
        if (!tvcli::checkInputFile(c.path, error)) return false;
        if (QFileInfo(c.path).isFile()) {
            if (!c.text && from.isEmpty()) {
                QFile file(c.path);
                if (file.open(QIODevice::ReadOnly) && looksLikeCaptureText(file.read(kPieceBytes)))
                    warnCaptureText(c.path);
            }
            return passOver(c, nullptr, error);
        }
    }
    c.held = true;
    if (!readCapture(c.path, from, &c.frames, error)) return false;
    c.count = c.frames.size();
    return true;
}

tape::StreamForm streamForm(const QString& form) {
    if (form == QLatin1String("hex")) return tape::StreamForm::Hex;
    if (form == QLatin1String("raw")) return tape::StreamForm::Raw;
    if (form == QLatin1String("utf8")) return tape::StreamForm::Utf8;
    if (form == QLatin1String("text")) return tape::StreamForm::Text;
    if (form == QLatin1String("rtf")) return tape::StreamForm::Rtf;
    if (form == QLatin1String("bin")) return tape::StreamForm::Bin;
    return tape::StreamForm::Srt;
}

int runDecode(const QStringList& args) {
    Options p(
        QList<tvcli::OptionDef>{
            {QStringLiteral("table"), 0, QStringLiteral("FILE"),
             QStringLiteral("code table file, or a shipped table by name"),
             QStringLiteral("the built-in ASCII7b")},
            {QStringLiteral("to"), 0, QStringLiteral("FORM"),
             QStringLiteral("output form: utf8, text (UTF-16), rtf, bin (the table's binary: masked "
                            "frames, bit order of the table, two zero bytes added), srt, hex, or raw (the "
                            "frames exactly as read, one byte each, nothing masked, added or dropped)"),
             QStringLiteral("utf8, or the form of the -o file's extension (srt, rtf, txt, brt, hex; raw for "
                            "ptp, raw, bin, img)")},
            forceOption(),
            {QStringLiteral("from"), 0, QStringLiteral("srt|raw"),
             QStringLiteral("read every capture as srt (capture text) or raw (one frame per byte)"),
             QStringLiteral("by extension, .srt is capture text")},
            {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
             QStringLiteral("output file, replaced atomically"), QStringLiteral("standard output")},
            {QStringLiteral("seven-bit"), 0, QString(), QStringLiteral("srt: write each frame AND 0x7F"),
             QStringLiteral("off")},
            {QStringLiteral("comma"), 0, QString(), QStringLiteral("srt: a comma before each line end"),
             QStringLiteral("off")},
            {QStringLiteral("no-provenance"), 0, QString(),
             QStringLiteral(
                 "write no FILE.json record (of the files the output was made from) beside the -o FILE"),
             QStringLiteral("the record is written")},
            {QStringLiteral("show-label"), 0, QString(),
             QStringLiteral("print the name punched in each capture's leader as dot-matrix letters (or that "
                            "there is none), one line a capture, and decode nothing"),
             QStringLiteral("off")},
        } +
        tvcli::labelNoteOptions());
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("decode"), args, QStringLiteral("decode [OPTIONS] [CAPTURE...]"),
            QStringLiteral(
                "Decodes tape captures, one after another, as the console would after re-reading them.\n") +
                captureInputHelp(),
            &status))
        return status;
    tvcli::LabelNotes given;
    if (!tvcli::labelNotesOf(p, kProgram, &given)) return ExitUsage;
    const QString from = QStringLiteral("from");
    const QString table = QStringLiteral("table");
    const QString output = QStringLiteral("output");
    const QString sevenBit = QStringLiteral("seven-bit");
    const QString comma = QStringLiteral("comma");
    const QString fromValue = p.value(from);
    if (p.isSet(from) && fromValue != QLatin1String("srt") && fromValue != QLatin1String("raw")) {
        printError(QString(), QStringLiteral("--from takes srt or raw, not '%1'").arg(fromValue));
        return ExitUsage;
    }
    QStringList inputs = p.positional();
    if (inputs.isEmpty()) inputs << QStringLiteral("-");
    if (p.isSet(QStringLiteral("show-label"))) {
        // It reads and writes nothing else: an option of the decoding would be silently ignored.
        for (const char* o :
             {"output", "to", "table", "seven-bit", "comma", "force", "no-provenance", "label", "note"})
            if (p.isSet(QLatin1String(o))) {
                printError(QString(), QStringLiteral("--show-label only prints the label punched in each "
                                                     "capture's leader: it takes no --%1")
                                          .arg(QLatin1String(o)));
                return ExitUsage;
            }
        return showLabels(inputs, fromValue);
    }
    QString form;
    if (!chooseForm(p, QStringLiteral("utf8"), &form)) return ExitUsage;
    for (const QString& in : std::as_const(inputs))
        if (tvcli::sameFile(in, p.value(output))) {
            printError(
                p.value(output),
                QStringLiteral("the output would replace the input it is made from; choose another name"));
            return ExitUsage;
        }

    tape::ConsoleCore core;
    if (!loadTable(core, p.value(table))) return ExitInput;
    // Every input is checked before anything is decoded or written: a bad file leaves no partial output.
    QList<Capture> captures;
    qint64 frames = 0;
    for (const QString& path : inputs) {
        Capture c;
        c.path = path;
        QString error;
        if (!checkCapture(c, fromValue, &error)) {
            printError(tvcli::inputName(path), error);
            return ExitInput;
        }
        frames += c.count;
        captures << std::move(c);
    }
    const tape::StreamForm streamed = streamForm(form);
    // The save command refuses an empty capture; so does its command-line form. An empty image is still
    // the image of an empty input: decode --from raw --to raw copies exactly.
    if (frames == 0 && streamed != tape::StreamForm::Hex && streamed != tape::StreamForm::Raw &&
        streamed != tape::StreamForm::Utf8) {
        printError(inputs.join(QStringLiteral(", ")),
                   QStringLiteral("nothing to save: the capture is empty"));
        return ExitInput;
    }

    // A digest is found only for a record that will hold it.
    const bool recorded = !p.isSet(QStringLiteral("no-provenance")) && tvcli::recordsBeside(p.value(output));
    tvcli::StreamedOutput out(kProgram);
    if (!out.open(p.value(output), recorded)) return ExitOutput;
    if (form == QLatin1String("srt")) out.out().append(tvcli::noteLines(given));
    const auto stream = tape::makeFormStream(streamed, core, out.out(), {p.isSet(sevenBit), p.isSet(comma)},
                                             {QString::fromLatin1(kRtfFamily), 13.0});
    for (Capture& c : captures) {
        if (c.held) {
            stream->frames(reinterpret_cast<const quint8*>(c.frames.constData()), c.frames.size());
            c.frames = QByteArray();
        } else {
            QString error;
            if (!passOver(c, stream.get(), &error, recorded)) {
                out.cancel();
                printError(c.path, error);
                return ExitInput;
            }
        }
        stream->endCapture();
    }
    stream->finish();
    tvcli::PairWrite pair(kProgram, p.value(output));
    if (const int finished = out.finish(); finished != ExitOk) {
        pair.failed();
        return finished;
    }
    if (p.isSet(QStringLiteral("no-provenance"))) return pair.record(nullptr, QString());
    if (!pair.beside()) return pair.record(nullptr, QString());
    // A held capture is standard input or a pipe: there is nothing to read again, and no digest.
    QList<tvcore::Provenance::Source> sources;
    for (const Capture& c : std::as_const(captures))
        sources << tvcli::sourceRead(c.path, c.sha256);
    tvcore::Provenance record = tvcli::derivedRecord(kProgram, QStringLiteral("tape"), sources,
                                                     core.defoCode(), core.nameCode(), form, frames);
    tvcli::addToRecord(given, &record);
    return pair.record(&record, out.sha256());
}

} // namespace

const tvcli::CliCommand decodeCommand{
    "decode", "decode tape captures into text, RTF, binary, srt or hexadecimal lines", &runDecode};

} // namespace tapecli
