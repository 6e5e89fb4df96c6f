// tarvel-cli render: a picture of the tape, drawn as the window's tape panel draws it.
#include "capture_record.h"
#include "cli_common.h"
#include "cli_commands.h"
#include "console_core.h"
#include "picture_file.h"
#include "tape_picture.h"

#include <QPainter>

namespace tapecli {

namespace {

constexpr double kMargin = 10;
constexpr double kPngScale = 1.5;
// The most frames one picture holds: 5,000 frames are a PNG of 351 by 75,066 pixels (130 MB of memory
// while it was drawn) or an SVG of 8 MB (60 MB). Far beyond, a picture takes gigabytes and the PNG library
// gives up; a longer tape is drawn in several pictures, each from its own first frame.
constexpr qint64 kMaxFramesPerPicture = 5000;

bool parseCount(const QString& text, qint64* value) {
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value >= 0;
}

int runRender(const QStringList& args) {
    Options p({
        {QStringLiteral("table"), 0, QStringLiteral("FILE"),
         QStringLiteral("code table file, or a shipped table by name"),
         QStringLiteral("the built-in ASCII7b")},
        {QStringLiteral("first"), 0, QStringLiteral("N"),
         QStringLiteral("first frame to draw, counted from 0"), QStringLiteral("0")},
        captureFromOption(),
        {QStringLiteral("count"), 0, QStringLiteral("N"),
         QStringLiteral("number of frames to draw, at most 5000"), QStringLiteral("2000")},
        {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
         QStringLiteral("the picture: FILE.svg or FILE.png"), QStringLiteral("none: required")},
    });
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("render"), args,
            QStringLiteral("render [OPTIONS] CAPTURE -o FILE.svg|FILE.png"),
            QStringLiteral(
                "Draws the tape: each frame a row of holes across the channels with its feed hole,\n"
                "the character the table gives it beside it; --first and --count choose the frames.\n") +
                captureInputHelp(),
            &status))
        return status;
    const QString output = p.value(QStringLiteral("output"));
    const tvcli::PictureForm form = tvcli::pictureFormFor(output);
    if (form == tvcli::PictureForm::None) {
        printError(QString(), output.isEmpty()
                                  ? QStringLiteral("render needs -o FILE.svg or -o FILE.png")
                                  : QStringLiteral("%1: a picture is written as .svg or .png").arg(output));
        return ExitUsage;
    }
    qint64 first = 0, count = 2000;
    if ((p.isSet(QStringLiteral("first")) && !parseCount(p.value(QStringLiteral("first")), &first)) ||
        (p.isSet(QStringLiteral("count")) &&
         (!parseCount(p.value(QStringLiteral("count")), &count) || count == 0))) {
        printError(QString(),
                   QStringLiteral("--first takes a frame number from 0, --count a number of frames from 1"));
        return ExitUsage;
    }
    QString from;
    if (!checkFrom(p, &from)) return ExitUsage;
    if (count > kMaxFramesPerPicture) {
        printError(QString(),
                   QStringLiteral("--count %1 asks for more frames than one picture holds (at most "
                                  "%2): draw a longer tape in several pictures")
                       .arg(count)
                       .arg(kMaxFramesPerPicture));
        return ExitUsage;
    }
    QStringList inputs = p.positional();
    if (inputs.size() > 1) {
        printError(QString(), QStringLiteral("render draws one capture"));
        return ExitUsage;
    }
    if (inputs.isEmpty()) inputs << QStringLiteral("-");

    tape::ConsoleCore core;
    if (!loadTable(core, p.value(QStringLiteral("table")))) return ExitInput;
    QByteArray frames;
    QString error;
    const QString named =
        inputs.first() == QLatin1String("-") ? QStringLiteral("standard input") : inputs.first();
    if (!readCapture(inputs.first(), from, &frames, &error)) {
        printError(named, error);
        return ExitInput;
    }
    if (first >= frames.size()) {
        printError(named,
                   QStringLiteral("holds %1 frame(s): no frame %2 to draw").arg(frames.size()).arg(first));
        return ExitInput;
    }
    count = std::min<qint64>(count, frames.size() - first);

    tape::TapeStrip strip;
    // The shift in force at the first frame drawn depends on every frame before it.
    strip.labels = tape::frameLabels(core.table(), frames.left(first + count)).mid(first);
    strip.frames = frames.mid(first, count);
    strip.firstOffset = first;
    strip.channels = tape::tapeChannels(core.table());
    const QSizeF inner = tape::tapePictureSize(strip.channels, count);
    const QSizeF size(inner.width() + 2 * kMargin, inner.height() + 2 * kMargin);
    const QByteArray bytes = tvcli::renderPicture(form, size, kPngScale, [&](QPainter& painter) {
        painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
        painter.translate(kMargin, kMargin);
        tape::drawTape(painter, strip);
    });
    if (bytes.isEmpty()) {
        printError(output, QStringLiteral("the picture could not be made"));
        return ExitOutput;
    }
    // A picture is no capture: a record of ours left beside an earlier file of that name goes.
    return tvcli::writeCaptureOutput(kProgram, output, bytes, nullptr);
}

} // namespace

const tvcli::CliCommand renderCommand{"render", kRenderSummary, &runRender};

} // namespace tapecli
