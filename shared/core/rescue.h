#pragma once
// A capture that could not be written where it was asked for is not thrown away: it goes to the user's data
// folder ($XDG_DATA_HOME/PROGRAM/rescued/), with its record beside it, for the operator to put in place.
// A reading may not come again: a fragile tape read twice is a tape worn twice.
#include "provenance.h"

#include <QByteArray>
#include <QString>

namespace tvcore {

// Where a program's captures are rescued: the folder (made when missing), or empty with *why.
QString rescueFolder(const QString& app, QString* why);

struct Rescue {
    QString file;   // the capture's rescue file (or the name its pieces share); empty: nothing rescued
    int pieces = 0; // more than 0: the capture is in that many files FILE.part001, ... (a file-size limit)
    bool recorded = false; // its record is beside it (FILE.json)
    QString why;           // nothing rescued: why
};

// Writes data (and its record, when given) to a new file in rescueFolder(app), named after path (its base
// name and extension, a time and a number when needed), or after "standard-output" with suffix for a
// capture meant for standard output. Under a file-size limit that no file of the whole capture can pass,
// it is kept in pieces that the limit allows.
Rescue rescueCapture(const QString& app, const QString& path, const QByteArray& data,
                     const Provenance* record, const QString& suffix);

} // namespace tvcore
