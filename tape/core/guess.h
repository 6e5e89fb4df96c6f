#pragma once
// Which code table an unknown tape was punched in: every candidate table decodes the tape, and the
// decodings are ranked by how much they look like text (see TableGuess). The channel-8 parity and the
// leaders are reported beside, since they say much about a tape before any table does.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tape {

// How plausible one table's decoding is. score = 100 x printable x (0.4 x layout + 0.6 x language):
// - printable: characters that print (letters, digits, punctuation, blank, line end) per frame decoded
//   (per character when a table makes more characters than frames);
// - layout: half the share of the text in lines of 1 to 160 characters, half how near the share of blanks
//   is to running text (5 to 35 %);
// - language: the share of letters among the printed characters (full marks from one half), times the mean
//   of how near the letter frequencies are to those of English and French text and of the share of words
//   (two letters or more) that have a vowel; that mean is taken as 0.3 when there are too few letters.
struct TableGuess {
    QString name; // the table's name
    QString file;
    bool refused = false; // the table could not be loaded; why says why
    QString why;
    double score = 0;
    double printable = 0;
    double layout = 0;
    double lines = 0; // the share of the text in lines of 1 to 160 characters
    double language = 0;
    QString sample; // the first 60 decoded characters, line ends and controls shown as visible marks
};

// A leader: a run of one frame value at an end of the tape, blank (00) first, then a punched code.
struct Leader {
    qint64 blank = 0;   // 00 frames
    qint64 punched = 0; // frames of the code after (or before, at the end) the blank ones
    quint8 code = 0;    // that code
};

struct TapeGuess {
    QList<TableGuess> ranked; // best first, refused tables last
    QString parity; // "even", "odd" or "none": the holes of each frame of the body, channel 8 included
    bool channel8Always = false; // every frame of the body punches channel 8 (a marking, not a code bit)
    Leader start;
    Leader end;
    qint64 bodyFrames = 0;
    // No table gives plausible text: the tape is most likely a binary image (a loader or memory image).
    bool looksBinary = false;
    // Tables the capture cannot tell from the best one: the same decoding, or a score within the noise
    // of the measure (kTieNoise). Empty when the best stands alone.
    QStringList tiedWithBest;
    bool sameDecoding = false; // every tied table decodes the capture to the very same text
    // Frames that the tied tables decode differently (none of which, in that state, is on the tape): what
    // would tell them apart. One entry per example, such as "after 1b (figures): 05".
    QStringList tellApart;
    bool figuresOnly = false; // every such difference is among the figures-shift characters
    // The loader format the capture holds and its verdict (tape_format.h), when one is recognised.
    QString format;
    QString formatVerdict;
};

// Scores closer than this to the best one are a tie: the measure does not tell them apart.
constexpr double kTieNoise = 1.5;

// Scores below this say the tape looks binary rather than like text in any of the tables.
constexpr double kTextScore = 45.0;
// A best table whose decoding prints and runs in lines of 1 to 160 characters for at least this share is
// text, whatever its score.
constexpr double kPrintedText = 0.95;

TapeGuess guessTable(const QByteArray& frames, const QStringList& tableFiles);

// The report as the companion prints it and the program shows it: one line per table, best first, with
// its score and sample, then the parity, the leaders and the verdict.
QStringList describeGuess(const TapeGuess& g);

// The scores of the text decoded from the given number of frames (exposed for the tests).
TableGuess scoreText(const QString& text, qint64 frames);

} // namespace tape
