#pragma once
// Puts the simulated tape reader on the bus in place of a board, loaded with a tape image.
#include <QByteArray>
#include <QString>

namespace tarvelapp {

// The frames of a tape image: a raw capture file ("srt") read by the capture reading rule, any other file
// taken byte for byte. Answers false with a reason (which file, what is wrong) when it cannot be used.
bool loadTapeImage(const QString& path, QByteArray* frames, QString* error);

// Routes the USB layer to the simulator and plugs a tape board with the identifiers of the "device" table,
// serving frames at framesPerSecond (0: as fast as possible).
void plugSimulatedTape(const QByteArray& frames, double framesPerSecond);

} // namespace tarvelapp
