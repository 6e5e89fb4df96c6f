/*
 * Loads a tape image and plugs a simulated tape board for --simulate. plugTape first checks the
 * options through paceOf, then loads the image, then reads the vendor and product identifiers from
 * the "device" string table. After that it routes the USB backend to the simulator, plugs the
 * board, places any faults and reports the frame count.
 */
#include "simulated_tape.h"

#include "bundle.h"
#include "capture_file.h"
#include "tarvel.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <QFileInfo>

namespace simreader {

bool loadTapeImage(const QString& path, QByteArray* frames, QString* error) {
    QByteArray bytes;
    if (const QString why = readMedium(path, QStringLiteral("a tape image"), &bytes); !why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    // The suffix is compared case-insensitively, so "SRT" is also read as capture text. Any other
    // suffix is taken as raw frames.
    const bool capture = QFileInfo(path).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0;
    if (!capture) {
        *frames = bytes;
    } else if (QString why; !tape::parseCaptureText(bytes, frames, &why)) {
        // Bytes that are not capture text would otherwise become invented 00 frames on the simulated tape.
        if (error) *error = why;
        return false;
    }
    // This catches both an empty raw file and capture text that yields no frame.
    if (frames->isEmpty()) {
        if (error) *error = QStringLiteral("the tape image holds no frame");
        return false;
    }
    return true;
}

Result plugTape(const Request& request, double defaultFramesPerSecond, usbsim::TapeBoard** board) {
    Result result;
    double pace = 0;
    // Option errors are reported before the file is read.
    if (!paceOf(request, Medium::Tape, defaultFramesPerSecond, &pace, &result)) return result;
    // Without --simulate, this returns Ok with a count of 0 and plugs nothing.
    if (request.file.isEmpty()) return result;
    QByteArray frames;
    QString why;
    // An unusable medium is an Input error, and it names the file.
    if (!loadTapeImage(request.file, &frames, &why)) return {Status::Input, request.file, why, 0};
    // The identifiers the programs look for, so that the simulated board is found as a real one would be.
    const tvcore::Bundle& b = tvcore::Bundle::main();
    const quint16 vendor = tarvel_parse_identifier(
        b.localizedString(QStringLiteral("vendeur"), QStringLiteral("device")).toLatin1().constData());
    const quint16 product = tarvel_parse_identifier(
        b.localizedString(QStringLiteral("lectRub"), QStringLiteral("device")).toLatin1().constData());
    // The backend switches before the board is plugged, so the device library's first scan sees
    // the simulated bus.
    usbbackend::useSimulator();
    usbsim::TapeBoard& plugged = usbsim::plugTapeBoard(vendor, product, frames, pace);
    applyFaults(request, plugged);
    if (board) *board = &plugged;
    // The count is the number of frame bytes loaded, before any are read.
    result.count = frames.size();
    return result;
}

} // namespace simreader
