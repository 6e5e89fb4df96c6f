/*
 * Builds a complete RTF document in memory from styled runs: a fixed heading with a one-font table
 * and a color table whose entry 1 is red, then one paragraph of escaped characters. styleWords
 * turns a style number into control words, written again only when a nonempty run's style differs
 * from the last one written. The after-CR flag carries across runs, so a CR LF pair split between
 * two runs still gives one \par.
 */
#include "rtf_writer.h"

#include <cmath>

namespace tape {

namespace {

QByteArray escapeFontName(const QString& name) {
    QByteArray out;
    for (const QChar ch : name) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}' || u == ';') continue; // would end the font table entry
        if (u >= 0x20 && u < 0x7F)
            out.append(char(u));
        else
            out.append("\\u").append(QByteArray::number(qint16(u))).append('?');
    }
    return out;
}

QByteArray styleWords(int style, int halfPoints) {
    QByteArray w = "\\plain\\f0\\fs" + QByteArray::number(halfPoints);
    if (styleUnderlined(style)) w += "\\ul";
    if (styleRed(style)) w += "\\cf1";
    if (styleOblique(style)) w += "\\i";
    return w + ' ';
}

} // namespace

QByteArray writeRtf(const StyledText& text, const RtfFont& font) {
    // Font size in half-points, rounded: 13.0 gives 26, 10.25 gives 21.
    const int halfPoints = int(std::lround(font.pointSize * 2));
    QByteArray out;
    out.reserve(256 + plainText(text).size() * 2);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n";
    out += "{\\fonttbl{\\f0\\fmodern\\fcharset0 " + escapeFontName(font.family) + ";}}\n";
    out += "{\\colortbl;\\red255\\green0\\blue0;}\n";
    out += "\\pard ";
    int current = -1;
    bool afterCR = false; // a CR LF pair is one paragraph end, even across two runs
    for (const StyledRun& run : text) {
        // Empty runs are skipped so they write no style words.
        if (run.text.isEmpty()) continue;
        if (run.style != current) {
            out += styleWords(run.style, halfPoints);
            current = run.style;
        }
        for (const QChar ch : run.text) {
            const ushort u = ch.unicode();
            if (u == '\n' && afterCR) {
                afterCR = false;
                continue;
            }
            afterCR = (u == '\r');
            if (u == '\r' || u == '\n')
                out += "\\par\n";
            else if (u == '\t')
                out += "\\tab ";
            else if (u == '\\' || u == '{' || u == '}')
                out.append('\\').append(char(u));
            else if (u < 0x20) {
                // Other control characters go out as two hex digits, e.g. 0x07 as \'07.
                static const char hex[] = "0123456789abcdef";
                out.append("\\'").append(hex[u >> 4]).append(hex[u & 15]);
            } else if (u < 0x7F)
                out.append(char(u));
            else
                out.append("\\u").append(QByteArray::number(qint16(u))).append('?');
        }
    }
    out += "}\n";
    return out;
}

} // namespace tape
