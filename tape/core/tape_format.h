#pragma once
// The loader formats a tape can prove itself with: a table of small checkers, each of which reads a
// capture as its format describes, says what the tape holds and lists every problem with its frame offset.
// verify, guess, merge, a reading's record and the desktop programs all go through this table, so a new
// format is one more row in formatCheckers() and nothing else.
//
// Offsets are frame numbers from 0, counted in the capture as given (leaders included). Blocks and
// segments are numbered from 1, in the order they stand on the tape, a damaged one included, so that every
// command and record names the same block alike.
//
// For a merge that takes, block by block, the read whose block verifies:
//     const tape::FormatReport r = tape::checkFormat(frames, tape::recognizeFormat(frames));
//     for (const tape::FormatBlock& b : r.blocks) ... b.start, b.end, b.ok, b.name
//     r.ok: the whole capture verifies.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tape {

// A stretch of the capture that the format checks on its own: a PDP-11 absolute-loader block (with its
// checksum), a PDP-8 BIN or RIM segment (leader to trailer), or for parity the body between the leaders.
struct FormatBlock {
    qint64 start = 0; // first frame of the block
    qint64 end = 0;   // one past its last frame
    bool ok = false;  // the block verifies (its checksum, or its structure where there is no checksum)
    QString name;     // "block 3", "segment 1", as the report names it
};

struct FormatProblem {
    qint64 frame = 0;
    QString what; // names the block or segment it belongs to
};

struct FormatReport {
    QString key;              // "pdp8-bin", ...; empty when no format was recognised
    QString title;            // "PDP-8 binary tape", ...
    bool holds = false;       // the capture has this format's structure (possibly damaged)
    bool ok = false;          // holds, and verifies: no problem at all
    bool hasChecksum = false; // the format proves its data (BIN, absolute loader), not only its layout
    QStringList contents;     // what the tape holds, one line each (segments, blocks, words, addresses)
    QList<FormatBlock> blocks;
    QList<FormatProblem> problems; // the first kMaxStoredProblems, in frame order
    qint64 problemCount = 0;       // every problem, including those not stored
    // What the format's loader passes over and that the check shows without failing the tape: a BIN
    // comment or field setting in a leader, a stray frame in the blank gap between two blocks. The first
    // kMaxStoredProblems, in frame order.
    QList<FormatProblem> notes;
    qint64 noteCount = 0;
    QString missing; // what the tape lacks at its end ("no end block ..."), said in the verdict
    double fit = 0;  // share of the body's frames that fit the format's layout (recognition)
};

// Problems kept in a report (a random file would otherwise give one per frame).
constexpr int kMaxStoredProblems = 1000;

struct FormatChecker {
    const char* key;   // the --format word
    const char* title; // how the verdict names it
    FormatReport (*check)(const QByteArray& frames);
    // A quick pass that answers false only when check() could not find the tape to hold the format (so
    // that recognition need not run a whole check on a 16 MB file of something else); null: always try.
    bool (*mayHold)(const QByteArray& frames) = nullptr;
};

// Every format, in the order recognition prefers them when more than one fits.
const QList<FormatChecker>& formatCheckers();
// The keys of formatCheckers(), for help texts and option checks.
QStringList formatKeys();

// The format the capture holds, recognised from its content: a format whose check passes comes first,
// then one whose layout fits (a damaged tape of that format); empty when none fits (text without parity,
// random data). A BIN tape is never taken for RIM or the reverse: RIM gives an address before every word.
QString recognizeFormat(const QByteArray& frames);

// The report of one format (key from formatKeys()), or of the recognised one for "auto" or an empty key.
// An unknown key, or no recognised format, gives a report whose key is empty.
FormatReport checkFormat(const QByteArray& frames, const QString& key);

// The verdict in one line: "PDP-8 binary tape: checksum verifies", "PDP-8 binary tape: checksum fails: see
// frame 1,234" ("structure fails" when the first problem is no sum: a rubout, a block header), "PDP-8 RIM
// tape: structure verifies", "even parity: fails: see frame 12"; what the tape lacks at its end is said
// too ("...: no end block (...)").
QString verdictLine(const FormatReport& r);

// The report as verify prints it: the format, what it holds, one line per note and per problem (at most
// maxProblems of each, then a count of the rest), and last "verified: ..." or "failed: ...".
QStringList describeFormat(const FormatReport& r, int maxProblems = 50);

// What a capture's record says under "verified": {"format", "ok", "problems", "verdict"}; an empty object
// when no format is recognised (the record then has no "verified").
QJsonObject verifiedRecord(const FormatReport& r);

} // namespace tape
