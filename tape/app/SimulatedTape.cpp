/*
 * Turns a tape image file into frames and plugs them into a simulated tape board, so a reading can
 * run without hardware. The loader treats a file ending in "srt" as capture text and any other
 * file as one frame per byte, and refuses a file that yields no frame.
 */
#include "SimulatedTape.h"

#include <QFile>
#include <QFileInfo>

#include "AppDelegate.h"
#include "bundle.h"
#include "capture_file.h"
#include "usb_backend.h"
#include "usbsim.h"

namespace tarvelapp {

bool loadTapeImage(const QString& path, QByteArray* frames, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // The suffix is compared case-insensitively, so "TAPE.SRT" is read as capture text too.
    const bool capture = QFileInfo(path).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0;
    *frames = capture ? tape::readRawCapture(bytes) : bytes;
    // This catches both an empty file and capture text that parses to no frames.
    if (frames->isEmpty()) {
        *error = QStringLiteral("%1: the tape image holds no frame").arg(path);
        return false;
    }
    return true;
}

void plugSimulatedTape(const QByteArray& frames, double framesPerSecond) {
    usbbackend::useSimulator();
    const tvcore::Bundle& b = tvcore::Bundle::main();
    // The vendor and product numbers come from the bundle's localized "device" strings.
    const quint16 vendor =
        AppDelegate::numIdentifie(b.localizedString(QStringLiteral("vendeur"), QStringLiteral("device")));
    const quint16 product =
        AppDelegate::numIdentifie(b.localizedString(QStringLiteral("lectRub"), QStringLiteral("device")));
    usbsim::plugTapeBoard(vendor, product, frames, framesPerSecond);
}

} // namespace tarvelapp
