#pragma once
// The simulated tape reader of --simulate: a tape image loaded and a tape board plugged.
#include "simulated_reader.h"

#include <QByteArray>

namespace usbsim {
class TapeBoard;
}

namespace simreader {

// The frames of a tape image: a raw capture file ("srt") read by the capture reading rule, any other file
// taken byte for byte. False with the reason (without the path) when it cannot be read or holds no frame.
bool loadTapeImage(const QString& path, QByteArray* frames, QString* error);

// Routes the USB calls to the simulated bus and plugs a tape board loaded with the request's image, with
// the identifiers of the "device" string table, paced at the request's rate or defaultFramesPerSecond.
// Call before the device library's first call.
Result plugTape(const Request& request, double defaultFramesPerSecond, usbsim::TapeBoard** board = nullptr);

} // namespace simreader
