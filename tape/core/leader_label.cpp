/*
 * Punches and reads text drawn as 5 x 7 dot-matrix characters in tape frames. punchLabel turns
 * each character into its five column frames from the shared font plus one blank frame.
 * readLeaderLabel scans up to kSearchFrames frames at each end of the capture in eight ways: from
 * the start or the end, rows flipped or not, and rows on bits 0 to 6 or 1 to 7. For each way it
 * turns frames into row patterns and passes them to readAt, which steps one character pitch at a
 * time and asks matchColumns which letter each character is. The reading with the most letters and
 * then the fewest doubtful characters is kept, with its span mapped back to capture frame numbers
 * for describeLeaderLabel.
 */
#include "leader_label.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tape {

namespace {

constexpr int kColumns = 5;
constexpr int kRows = 7;
// A character therefore takes 6 frames, so a label of n characters and blanks takes 6 x n frames.
constexpr int kPitch = kColumns + 1; // a blank frame after each character
// How far from each end a label is looked for: a leader is a few hundred frames.
constexpr qint64 kSearchFrames = 4096;

// One character's drawing: seven strings of five marks, where column col of every row makes up
// frame col.
struct Glyph {
    char ch;
    const char* rows[kRows]; // top row first, '#' a hole
};

// The matrices, drawn here for this purpose: 5 x 7, the common shape of each letter.
constexpr Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
};

using Columns = std::array<quint8, kColumns>;

// A character's five frames: row r of a column on bit 6 - r (the top of the letter on channel 7).
Columns columnsOf(const Glyph& g) {
    Columns c{};
    // Example: column 0 of 'T' has a hole only in row 0, so that frame is 1 << 6 = 0x40.
    for (int col = 0; col < kColumns; ++col)
        for (int r = 0; r < kRows; ++r)
            if (g.rows[r][col] == '#') c[col] |= quint8(1u << (kRows - 1 - r));
    return c;
}

// The font turned into column frames, built once on first use and shared by punching and reading.
const std::vector<std::pair<char, Columns>>& font() {
    static const std::vector<std::pair<char, Columns>> f = [] {
        std::vector<std::pair<char, Columns>> out;
        for (const Glyph& g : kFont)
            out.emplace_back(g.ch, columnsOf(g));
        return out;
    }();
    return f;
}

// Reverses the seven row bits (bit r goes to bit 6 - r), so a letter read upside down can be
// matched against the font.
quint8 flipRows(quint8 v) {
    quint8 out = 0;
    for (int r = 0; r < kRows; ++r)
        if (v & (1u << r)) out |= quint8(1u << (kRows - 1 - r));
    return out;
}

// The character of five columns: the letter whose matrix they are, else the only letter one hole away
// (*doubtful set), else 0.
char matchColumns(const Columns& c, bool* doubtful) {
    // Counts the glyphs at Hamming distance 1. A match is only returned when exactly one glyph is
    // that close, so a matrix between two letters gives 0.
    char nearest = 0;
    int atOne = 0;
    for (const auto& [ch, cols] : font()) {
        int distance = 0;
        for (int k = 0; k < kColumns; ++k)
            distance += __builtin_popcount(unsigned(c[k] ^ cols[k]));
        if (distance == 0) {
            *doubtful = false;
            return ch;
        }
        if (distance == 1) {
            nearest = ch;
            ++atOne;
        }
    }
    *doubtful = true;
    // *doubtful stays true even when 0 is returned. Callers stop reading on 0, so this does not
    // matter.
    return atOne == 1 ? nearest : 0;
}

// One attempt at reading a label. first and end are positions in the oriented frame sequence, not
// in the capture, and letters counts only A-Z and 0-9.
struct Reading {
    QString text;
    qint64 first = 0, end = 0; // in the sequence read
    int doubtful = 0;
    int letters = 0;
};

// Reads characters at the label's pitch from start: v holds each frame's seven rows, or -1 for a frame
// that punches a channel outside them.
Reading readAt(const std::vector<int>& v, qint64 start) {
    Reading r;
    r.first = start;
    qint64 pos = start;
    int blanks = 0;
    QString text;
    const qint64 n = qint64(v.size());
    // Stops at the first frame that does not fit: a missing blank separator, a frame with a stray
    // channel, an unknown matrix, or two blank characters in a row.
    while (pos + kPitch <= n) {
        Columns c{};
        // The sixth frame of the pitch must be blank. Without this test the reader would drift
        // across a frame that is not a character boundary.
        bool valid = v[pos + kColumns] == 0;
        bool empty = true;
        for (int k = 0; k < kColumns && valid; ++k) {
            if (v[pos + k] < 0) valid = false;
            c[k] = quint8(std::max(0, v[pos + k]));
            if (c[k] != 0) empty = false;
        }
        if (!valid) break;
        // An all-blank character is a space inside the label. Because text and end are only
        // updated after a real character, trailing blanks are never counted in the result.
        if (empty) {
            if (++blanks >= 2) break;
            text += QLatin1Char(' ');
            pos += kPitch;
            continue;
        }
        bool doubtful = false;
        const char ch = matchColumns(c, &doubtful);
        if (ch == 0) break;
        blanks = 0;
        text += QLatin1Char(ch);
        if (doubtful) ++r.doubtful;
        if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) ++r.letters;
        pos += kPitch;
        r.text = text;
        r.end = pos;
    }
    // The first character window always contains the first punched frame, so trimming only guards
    // against stray spaces.
    r.text = r.text.trimmed();
    return r;
}

} // namespace

// Builds the frames in a local buffer, so *frames is left unchanged when a character has no
// matrix. Example: "AB" gives 12 frames, each letter's five columns followed by a zero.
bool punchLabel(const QString& text, QByteArray* frames, QChar* bad) {
    QByteArray out;
    for (const QChar q : text.toUpper()) {
        if (q == QLatin1Char(' ')) {
            // A space is a whole pitch of zero frames, which readAt reads back as a blank
            // character.
            out.append(kPitch, '\0');
            continue;
        }
        const auto& f = font();
        const auto it =
            std::find_if(f.begin(), f.end(), [&](const auto& g) { return QLatin1Char(g.first) == q; });
        if (it == f.end()) {
            if (bad) *bad = q;
            return false;
        }
        for (const quint8 col : it->second)
            out.append(char(col));
        out.append('\0');
    }
    *frames = out;
    return true;
}

LeaderLabel readLeaderLabel(const QByteArray& frames) {
    LeaderLabel best;
    Reading bestReading;
    const qint64 n = frames.size();
    const qint64 span = std::min(n, kSearchFrames);
    // Tries from the start or the end, with rows flipped or not, and with channels 1 to 7 or 2 to
    // 8. On an equal result the earlier combination is kept, because the comparison below is
    // strict.
    for (const bool fromEnd : {false, true}) {
        for (const bool turned : {false, true}) {
            for (const int shift : {0, 1}) {
                // The region read in the order the label's columns run.
                std::vector<int> v(size_t(span), -1);
                for (qint64 i = 0; i < span; ++i) {
                    const quint8 f = quint8(frames[fromEnd ? n - 1 - i : i]);
                    // A frame with a hole outside the seven channels in use is marked -1. For
                    // shift 0 that is bit 7 and for shift 1 it is bit 0 (mask 0x01), and readAt
                    // stops at any such frame.
                    if ((f & ~(0x7Fu << shift) & 0xFFu) != 0) continue;
                    const quint8 rows = quint8((f >> shift) & 0x7F);
                    v[size_t(i)] = turned ? flipRows(rows) : rows;
                }
                // Skips the blank leader up to the first punched frame. A -1 frame also ends this
                // skip.
                qint64 p = 0;
                while (p < span && v[size_t(p)] == 0)
                    ++p;
                if (p >= span) continue;
                // A character may begin with blank columns: the pitch is found from where it fits.
                for (qint64 back = 0; back < kColumns && p - back >= 0; ++back) {
                    const Reading r = readAt(v, p - back);
                    // Rejects readings with fewer than two letters or digits, or with more than a
                    // quarter of their characters doubtful. Example: 2 doubtful out of 8
                    // characters passes, and 3 out of 8 fails.
                    if (r.letters < 2 || r.doubtful * 4 > r.text.size()) continue;
                    if (r.letters > bestReading.letters ||
                        (r.letters == bestReading.letters && r.doubtful < bestReading.doubtful)) {
                        bestReading = r;
                        best.text = r.text;
                        best.doubtful = r.doubtful;
                        best.fromEnd = fromEnd;
                        best.turned = turned;
                        // When reading from the end, sequence index i is capture frame n - 1 - i,
                        // so [first, end) becomes [n - end, n - first). Example: n = 1000, first
                        // 10, end 22 gives capture frames 978 to 989.
                        best.first = fromEnd ? n - r.end : r.first;
                        best.end = fromEnd ? n - r.first : r.end;
                    }
                }
            }
        }
    }
    return best;
}

// Prints the last frame inclusively (end - 1), then adds a note for each reading condition that
// applies.
QString describeLeaderLabel(const LeaderLabel& label) {
    QString s = QStringLiteral("label punched in the leader: %1 (frames %2-%3")
                    .arg(label.text)
                    .arg(label.first)
                    .arg(label.end - 1);
    if (label.fromEnd) s += QStringLiteral(", at the end: the tape went through tail first");
    if (label.turned) s += QStringLiteral(", the letters turned over");
    if (label.doubtful > 0)
        s += QStringLiteral(", %1 character(s) read from a matrix one hole away from the letter's")
                 .arg(label.doubtful);
    return s + QLatin1Char(')');
}

} // namespace tape
