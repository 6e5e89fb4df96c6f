/*
 * Writes small code tables as text from a TableSpec and stores them in a temporary folder. Reads
 * RTF back into RtfChar records, each carrying a character with its underline, red and italic
 * flags, so a test can compare a writer's output with a list. readRtf keeps a stack of group
 * states that follows the braces.
 */
#pragma once
// Small code tables written on the fly for the console tests, and an RTF reader strict enough to check what
// the writer produced character by character.
#include "console_core.h"
#include "test_files.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

namespace tapetest {

// With its defaults the spec gives a table named "test" with mask 0x7F, no shon line, an empty
// divr and the identity character lines.
struct TableSpec {
    QString name = QStringLiteral("test");
    int mask = 0x7F;
    int shon = -1;                        // -1: no key
    QString divr;                         // body of the divr dictionary
    QString extraTop;                     // more top-level lines before the marker
    bool identity = true;                 // character lines for 32..126 as themselves, 7/9/10/13 as controls
    QList<QPair<QString, QString>> chars; // more character lines, key then value as written
};

// The order of lines is the name, the mask, an optional shon, divr, extraTop, the marker line, the
// identity lines, then chars. Controls get two-digit values, so 7 is written as `  7 = "07";`.
inline QByteArray tableText(const TableSpec& s) {
    QString t =
        QStringLiteral("/* test table */\n{\n  name = \"%1\";\n  mask = %2;\n").arg(s.name).arg(s.mask);
    if (s.shon >= 0) t += QStringLiteral("  shon = %1;\n").arg(s.shon);
    t += QStringLiteral("  divr = {%1};\n").arg(s.divr);
    t += s.extraTop;
    t += QStringLiteral("/*character*/\n");
    if (s.identity) {
        for (int c : {7, 9, 10, 13})
            t += QStringLiteral("  %1 = \"%2\";\n").arg(c).arg(c, 2, 10, QLatin1Char('0'));
        for (int c = 32; c < 127; ++c) {
            QString v{QChar(char16_t(c))};
            // A quote or backslash is escaped, so 34 is written as `  34 = "\"";`.
            if (v == QLatin1String("\"") || v == QLatin1String("\\")) v.prepend(QLatin1Char('\\'));
            t += QStringLiteral("  %1 = \"%2\";\n").arg(c).arg(v);
        }
    }
    // Entries are written verbatim after the identity lines, so a key also covered by identity
    // appears twice in the text.
    for (const auto& [k, v] : s.chars)
        t += QStringLiteral("  %1 = \"%2\";\n").arg(k, v);
    t += QStringLiteral("}\n");
    return t.toUtf8();
}

inline QString writeTable(const QTemporaryDir& dir, const QString& file, const QByteArray& text) {
    return testsupport::writeFile(dir, file, text);
}

struct RtfChar {
    QChar ch;
    bool underline = false;
    bool red = false;
    bool italic = false;
    bool operator==(const RtfChar&) const = default;
};

// Reads the body text of an RTF document with its underline, colour index 1 (red) and italic; font and colour
// tables and ignorable destinations are skipped. \par reads as a line feed. Answers false on an unbalanced
// document.
inline bool readRtf(const QByteArray& rtf, QList<RtfChar>* out, QString* fontName = nullptr) {
    // Each brace group gets its own state. A `{` pushes a copy, so the group inherits the
    // enclosing formatting and skip flags, and the matching `}` restores the outer one.
    struct State {
        bool ul = false, red = false, it = false, skip = false;
        bool fonttbl = false;
    };
    QList<State> stack{State{}};
    int depth = 0;
    int ucSkip = 0;
    for (qsizetype i = 0; i < rtf.size();) {
        const char c = rtf[i];
        State& st = stack.last();
        if (c == '{') {
            stack.append(st);
            ++depth;
            ++i;
            continue;
        }
        if (c == '}') {
            // A `}` with only the outermost state left is unbalanced and fails at once. out may
            // already hold characters read before it.
            if (stack.size() < 2) return false;
            stack.removeLast();
            --depth;
            ++i;
            continue;
        }
        // Raw line breaks are layout only. Only \par and \line add a line feed.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '\\') {
            const char n = i + 1 < rtf.size() ? rtf[i + 1] : 0;
            if (n == '\\' || n == '{' || n == '}') {
                if (!st.skip) out->append({QChar(char16_t(n)), st.ul, st.red, st.it});
                i += 2;
                continue;
            }
            // Only the current group is marked, so its `}` pops the skip flag away.
            if (n == '*') {
                st.skip = true;
                i += 2;
                continue;
            }
            if (n == '\'') {
                const int v = rtf.mid(i + 2, 2).toInt(nullptr, 16);
                if (ucSkip > 0)
                    --ucSkip;
                else if (!st.skip)
                    out->append({QChar(char16_t(v)), st.ul, st.red, st.it});
                i += 4;
                continue;
            }
            // A control word is letters, then an optional sign and digits, then one optional space
            // delimiter. For "\cf1 x" that gives word "cf" and num "1", and i ends on 'x'.
            qsizetype j = i + 1;
            while (j < rtf.size() && std::isalpha(uchar(rtf[j])))
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(uchar(rtf[k])))) ++k;
            while (k < rtf.size() && std::isdigit(uchar(rtf[k])))
                ++k;
            const QByteArray num = rtf.mid(j, k - j);
            if (k < rtf.size() && rtf[k] == ' ') ++k;
            i = k;
            // The fonttbl flag is copied into nested groups too, so font text inside them is
            // collected.
            if (word == "fonttbl") {
                st.fonttbl = true;
                st.skip = true;
            } else if (word == "colortbl")
                st.skip = true;
            else if (word == "plain")
                st.ul = st.red = st.it = false;
            else if (word == "ul")
                st.ul = num != "0";
            else if (word == "ulnone")
                st.ul = false;
            else if (word == "cf")
                st.red = num.toInt() == 1;
            else if (word == "i")
                st.it = num != "0";
            else if (!st.skip && (word == "par" || word == "line"))
                out->append({QChar(u'\n'), st.ul, st.red, st.it});
            else if (!st.skip && word == "tab")
                out->append({QChar(u'\t'), st.ul, st.red, st.it});
            else if (word == "u") {
                // The value passes through qint16 so that negative RTF values wrap into 16 bits:
                // -4064 becomes U+F020.
                if (!st.skip) out->append({QChar(char16_t(qint16(num.toInt()))), st.ul, st.red, st.it});
                ucSkip = 1;
            }
            continue;
        }
        if (ucSkip > 0) {
            --ucSkip;
            ++i;
            continue;
        }
        // This collects every plain character of the font table except ';'. Control words such as
        // \f0 never reach this branch.
        if (st.fonttbl && fontName && c != ';') fontName->append(QChar(char16_t(uchar(c))));
        if (!st.skip) out->append({QChar(char16_t(uchar(c))), st.ul, st.red, st.it});
        ++i;
    }
    // The result is true only if every group was closed. out must be non-null, while fontName may
    // be null.
    return depth == 0;
}

} // namespace tapetest
