/*
 * Turns property-list bytes into QVariant trees. parse rejects binary lists, decodes with
 * decodeText and hands the text to parseText, which sends text that starts like XML to XmlParser
 * and everything else to OldStyleParser; parseStrings always uses the old-style strings-file
 * rules. Both parsers build PlistDict for dictionaries, QVariantList for arrays, QByteArray for
 * data and QString for every other value, numbers, dates and XML booleans included, which intValue
 * can read as integers. Parser failures carry a message, line and column.
 */
#include "plist.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <limits>

namespace plist {

// ---------------------------------------------------------------------------------------------------
// PlistDict

bool PlistDict::contains(const QString& key) const {
    return m_index.contains(key);
}

// A missing key gives an invalid QVariant; contains tells that apart from a stored invalid value.
QVariant PlistDict::value(const QString& key) const {
    const auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? QVariant() : m_items.at(*it).second;
}

// m_index maps each key to its position in m_items, which keeps insertion order; inserting an
// existing key replaces the value in its original position.
void PlistDict::insert(const QString& key, const QVariant& value) {
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        m_items[*it].second = value;
        return;
    }
    m_index.insert(key, m_items.size());
    m_items.append({key, value});
}

// Removal shifts every later item down one place, so each stored position above the removed one is
// decremented: with a, b, c at 0, 1, 2, removing b leaves c at 1.
bool PlistDict::remove(const QString& key) {
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd()) return false;
    const qsizetype at = *it;
    m_items.removeAt(at);
    m_index.erase(it);
    for (auto& position : m_index)
        if (position > at) --position;
    return true;
}

QStringList PlistDict::keys() const {
    QStringList out;
    out.reserve(m_items.size());
    for (const auto& it : m_items)
        out.append(it.first);
    return out;
}

// Null for any value that is not a PlistDict, invalid ones included; the pointer refers into v's
// storage, so it is valid only while v lives unmodified.
const PlistDict* asDict(const QVariant& v) {
    if (v.metaType() != QMetaType::fromType<PlistDict>()) return nullptr;
    return static_cast<const PlistDict*>(v.constData());
}

// ---------------------------------------------------------------------------------------------------
// Text decoding

bool decodeText(const QByteArray& bytes, QString* text, QString* error) {
    // On failure the message goes to error and text is emptied, so a caller never keeps partly
    // decoded text; either pointer may be null.
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        if (text) text->clear();
        return false;
    };
    // Without a byte-order mark the bytes are read as UTF-8; the UTF-8 mark is only skipped.
    QStringConverter::Encoding enc = QStringConverter::Utf8;
    qsizetype skip = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        skip = 3;
    } else if (bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        enc = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        enc = QStringConverter::Utf16BE;
        skip = 2;
    }
    const QByteArrayView body = QByteArrayView(bytes).sliced(skip);
    // Each UTF-16 code unit takes two bytes, so an odd count after the mark cannot be whole text.
    if (enc != QStringConverter::Utf8 && body.size() % 2 != 0)
        return fail(QStringLiteral("invalid UTF-16 text: odd number of bytes"));
    QStringDecoder dec(enc, QStringDecoder::Flag::Stateless);
    QString out = dec.decode(body);
    if (dec.hasError())
        return fail(enc == QStringConverter::Utf8 ? QStringLiteral("invalid UTF-8 text")
                                                  : QStringLiteral("invalid UTF-16 text"));
    // The UTF-16 decoder lets an unpaired surrogate through; such text cannot be a valid table.
    for (qsizetype i = 0; i < out.size(); ++i) {
        // A high surrogate followed by a low one is a pair and both are skipped; a low one alone,
        // or a high one at the end or before anything else, fails.
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return fail(QStringLiteral("invalid text: unpaired surrogate code unit"));
    }
    if (text) *text = out;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Old-style syntax

namespace {

// Bounds the recursion of both parsers, so deeply nested input ends with an error instead of
// exhausting the stack.
constexpr int kMaxDepth = 256;

// Characters of an unquoted string; such a run stays a QString, so 12.5, YES and a/b.c are all
// plain strings.
bool isBareChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u == '/' || u == ':' || u == '.' || u == '-';
}

int hexValue(char16_t u) {
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Names the character at pos for messages: end of text past the last character, a code point for
// control characters and DEL, the quoted character otherwise.
QString describe(const QString& s, qsizetype pos) {
    if (pos >= s.size()) return QStringLiteral("end of text");
    const QChar c = s.at(pos);
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
        return QStringLiteral("character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("'%1'").arg(c);
}

// Recursive-descent parser over a borrowed QString: s is a reference, so the text must outlive the
// parser. error keeps only the latest message and position, which fail turns into a ParseResult.
class OldStyleParser {
public:
    explicit OldStyleParser(const QString& text) : s(text) {}

    // Reads the whole text as one value. In strings-file mode the text is a dictionary body,
    // braced or not, and empty text gives an empty dictionary; otherwise empty text is an error.
    ParseResult parseDocument(bool stringsFile) {
        ParseResult r;
        if (!skipBlank()) return fail();
        if (stringsFile) {
            // A strings file may still wrap its entries in braces.
            if (pos < s.size() && s.at(pos) == u'{') {
                QVariant v;
                if (!parseValue(v, 0)) return fail();
                if (!expectEnd()) return fail();
                r.ok = true;
                r.value = v;
                return r;
            }
            PlistDict d;
            if (!parseDictBody(d, 0, /*braced=*/false, /*stringsFile=*/true)) return fail();
            r.ok = true;
            r.value = QVariant::fromValue(d);
            return r;
        }
        if (pos >= s.size()) return failAt(pos, QStringLiteral("empty property list"));
        const qsizetype start = pos;
        QVariant v;
        if (!parseValue(v, 0)) return fail();
        if (!skipBlank()) return fail();
        // A bare "key = value;" text is a dictionary without its braces, as in a strings file.
        if (pos < s.size() && s.at(pos) == u'=' && v.typeId() == QMetaType::QString) {
            // Example: for a = 1; b = 2; the first value a is followed by '=', so parsing restarts
            // at start as an unbraced body and gives a and b mapped to the strings 1 and 2; a
            // leading array, dictionary or data never takes this path.
            pos = start;
            PlistDict d;
            if (!parseDictBody(d, 0, false, true)) return fail();
            r.ok = true;
            r.value = QVariant::fromValue(d);
            return r;
        }
        if (!expectEnd()) return fail();
        r.ok = true;
        r.value = v;
        return r;
    }

private:
    const QString& s;
    qsizetype pos = 0;
    QString errMsg;
    qsizetype errPos = 0;

    // Returns false so a caller can record the failure and leave in one statement; a later call
    // overwrites an earlier one.
    bool error(qsizetype at, const QString& msg) {
        errPos = at;
        errMsg = msg;
        return false;
    }

    ParseResult failAt(qsizetype at, const QString& msg) {
        error(at, msg);
        return fail();
    }

    ParseResult fail() const {
        ParseResult r;
        r.ok = false;
        r.error.message = errMsg;
        // Lines end at CR, LF or CR LF: old tables were written with bare carriage returns.
        int line = 1, col = 1;
        const qsizetype end = std::min(errPos, s.size());
        for (qsizetype i = 0; i < end; ++i) {
            const char16_t u = s.at(i).unicode();
            if (u == '\r') {
                if (i + 1 < end && s.at(i + 1).unicode() == '\n') ++i;
                ++line;
                col = 1;
            } else if (u == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        r.error.line = line;
        r.error.column = col;
        return r;
    }

    // Skips white space and comments; false on an unterminated comment.
    bool skipBlank() {
        while (pos < s.size()) {
            const QChar c = s.at(pos);
            // U+FEFF is treated as blank wherever it appears, not only at the start.
            if (c.isSpace() || c.unicode() == 0xFEFF) {
                ++pos;
            } else if (c == u'/' && pos + 1 < s.size() && s.at(pos + 1) == u'*') {
                const qsizetype end = s.indexOf(QLatin1String("*/"), pos + 2);
                if (end < 0) return error(pos, QStringLiteral("unterminated comment"));
                pos = end + 2;
            } else if (c == u'/' && pos + 1 < s.size() && s.at(pos + 1) == u'/') {
                // A line comment stops before its line break, which the next pass skips as white
                // space.
                while (pos < s.size() && s.at(pos) != u'\n' && s.at(pos) != u'\r')
                    ++pos;
            } else {
                break;
            }
        }
        return true;
    }

    bool expectEnd() {
        if (!skipBlank()) return false;
        if (pos < s.size())
            return error(pos, QStringLiteral("unexpected %1 after the property list").arg(describe(s, pos)));
        return true;
    }

    // depth counts the containers already open around this value; data and strings do not add to
    // it.
    bool parseValue(QVariant& out, int depth) {
        if (depth > kMaxDepth) return error(pos, QStringLiteral("nesting too deep"));
        if (!skipBlank()) return false;
        if (pos >= s.size()) return error(pos, QStringLiteral("unexpected end of text, expected a value"));
        const QChar c = s.at(pos);
        if (c == u'{') {
            // parseDictBody takes pos - 1 as the opening brace for its unterminated-dictionary
            // error, so the brace must be consumed before the call.
            ++pos;
            PlistDict d;
            if (!parseDictBody(d, depth + 1, true, false)) return false;
            out = QVariant::fromValue(d);
            return true;
        }
        if (c == u'(') return parseArray(out, depth + 1);
        if (c == u'<') return parseData(out);
        if (c == u'"' || c == u'\'') {
            QString str;
            if (!parseQuoted(str)) return false;
            out = str;
            return true;
        }
        if (isBareChar(c)) {
            const qsizetype start = pos;
            while (pos < s.size() && isBareChar(s.at(pos)))
                ++pos;
            out = s.mid(start, pos - start);
            return true;
        }
        return error(pos, QStringLiteral("unexpected %1, expected a value").arg(describe(s, pos)));
    }

    // Containers are rejected before parsing so the error names the key; only a bare or quoted
    // string gets through to parseValue.
    bool parseKey(QString& key) {
        if (pos < s.size() && (s.at(pos) == u'{' || s.at(pos) == u'(' || s.at(pos) == u'<'))
            return error(pos, QStringLiteral("a dictionary key must be a string"));
        QVariant k;
        if (!parseValue(k, 0)) return false;
        key = k.toString();
        return true;
    }

    // Reads key = value; pairs until '}' when braced or until the end of text when not. Values are
    // parsed at this dictionary's own depth, and a repeated key keeps its first position with its
    // last value.
    bool parseDictBody(PlistDict& d, int depth, bool braced, bool stringsFile) {
        const qsizetype open = pos - 1;
        for (;;) {
            if (!skipBlank()) return false;
            if (pos >= s.size()) {
                if (braced) return error(open, QStringLiteral("unterminated dictionary"));
                return true;
            }
            if (s.at(pos) == u'}') {
                if (!braced) return error(pos, QStringLiteral("unexpected '}' without a matching '{'"));
                ++pos;
                return true;
            }
            QString key;
            if (!parseKey(key)) return false;
            if (!skipBlank()) return false;
            if (stringsFile && pos < s.size() && s.at(pos) == u';') {
                // "key"; alone stands for "key" = "key";
                ++pos;
                d.insert(key, key);
                continue;
            }
            if (pos >= s.size() || s.at(pos) != u'=') {
                // Running out of text inside braces is reported at the opening brace, since the
                // closing one is what is missing.
                if (pos >= s.size() && braced) return error(open, QStringLiteral("unterminated dictionary"));
                return error(
                    pos,
                    QStringLiteral("expected '=' after key \"%1\", found %2").arg(key, describe(s, pos)));
            }
            ++pos;
            QVariant v;
            if (!parseValue(v, depth)) return false;
            if (!skipBlank()) return false;
            if (pos >= s.size() || s.at(pos) != u';') {
                if (pos >= s.size() && braced) return error(open, QStringLiteral("unterminated dictionary"));
                return error(pos, QStringLiteral("expected ';' after the value of \"%1\", found %2")
                                      .arg(key, describe(s, pos)));
            }
            ++pos;
            d.insert(key, v);
        }
    }

    // A trailing comma is accepted: in (a, b,) the last ',' is followed by ')' and the list has
    // two items; () gives an empty list and (a b) fails at b.
    bool parseArray(QVariant& out, int depth) {
        const qsizetype open = pos;
        ++pos;
        QVariantList list;
        for (;;) {
            if (!skipBlank()) return false;
            if (pos >= s.size()) return error(open, QStringLiteral("unterminated array"));
            if (s.at(pos) == u')') {
                ++pos;
                break;
            }
            QVariant v;
            if (!parseValue(v, depth)) return false;
            list.append(v);
            if (!skipBlank()) return false;
            if (pos >= s.size()) return error(open, QStringLiteral("unterminated array"));
            if (s.at(pos) == u',') {
                ++pos;
                continue;
            }
            if (s.at(pos) == u')') {
                ++pos;
                break;
            }
            return error(pos, QStringLiteral("expected ',' or ')' in array, found %1").arg(describe(s, pos)));
        }
        out = list;
        return true;
    }

    // Hex digit pairs become bytes, high digit first, with white space ignored: <0a 1B> gives
    // bytes 0x0A and 0x1B, <> gives empty data, and <abc> fails at the '>'.
    bool parseData(QVariant& out) {
        const qsizetype open = pos;
        ++pos;
        QByteArray data;
        int high = -1;
        for (;;) {
            if (pos >= s.size()) return error(open, QStringLiteral("unterminated data"));
            const char16_t u = s.at(pos).unicode();
            if (u == '>') {
                if (high >= 0) return error(pos, QStringLiteral("odd number of hexadecimal digits in data"));
                ++pos;
                break;
            }
            if (QChar(u).isSpace()) {
                ++pos;
                continue;
            }
            const int h = hexValue(u);
            if (h < 0) return error(pos, QStringLiteral("unexpected %1 in data").arg(describe(s, pos)));
            if (high < 0) {
                high = h;
            } else {
                data.append(char((high << 4) | h));
                high = -1;
            }
            ++pos;
        }
        out = data;
        return true;
    }

    // The string ends only at the quote character that opened it, so the other quote may appear
    // unescaped inside; an unterminated string is reported at its opening quote, a bad escape at
    // its backslash.
    bool parseQuoted(QString& out) {
        const qsizetype open = pos;
        const QChar quote = s.at(pos);
        ++pos;
        out.clear();
        for (;;) {
            if (pos >= s.size()) return error(open, QStringLiteral("unterminated string"));
            const QChar c = s.at(pos);
            if (c == quote) {
                ++pos;
                return true;
            }
            if (c != u'\\') {
                out.append(c);
                ++pos;
                continue;
            }
            const qsizetype esc = pos;
            ++pos;
            if (pos >= s.size()) return error(open, QStringLiteral("unterminated string"));
            const char16_t e = s.at(pos).unicode();
            ++pos;
            switch (e) {
            case 'a':
                out.append(QChar(0x07));
                break;
            case 'b':
                out.append(QChar(0x08));
                break;
            case 't':
                out.append(QChar(0x09));
                break;
            case 'n':
                out.append(QChar(0x0A));
                break;
            case 'v':
                out.append(QChar(0x0B));
                break;
            case 'f':
                out.append(QChar(0x0C));
                break;
            case 'r':
                out.append(QChar(0x0D));
                break;
            case '"':
                out.append(QChar(u'"'));
                break;
            case '\'':
                out.append(QChar(u'\''));
                break;
            case '\\':
                out.append(QChar(u'\\'));
                break;
            case '\n':
                out.append(QChar(0x0A));
                break; // an escaped line break continues the string
            // Only the CR is consumed; a following LF is then copied as ordinary text, so a
            // backslash before CR LF keeps both.
            case '\r':
                out.append(QChar(0x0D));
                break;
            case 'u':
            case 'U': {
                int value = 0, n = 0;
                while (n < 4 && pos < s.size() && hexValue(s.at(pos).unicode()) >= 0) {
                    value = value * 16 + hexValue(s.at(pos).unicode());
                    ++pos;
                    ++n;
                }
                if (n == 0)
                    return error(esc,
                                 QStringLiteral("bad escape: \\%1 needs hexadecimal digits").arg(QChar(e)));
                out.append(QChar(char16_t(value)));
                break;
            }
            default:
                // Up to three octal digits: \101 gives U+0041 and \7 gives U+0007; \777 gives 511.
                if (e >= '0' && e <= '7') {
                    int value = e - '0', n = 1;
                    while (n < 3 && pos < s.size() && s.at(pos).unicode() >= '0' &&
                           s.at(pos).unicode() <= '7') {
                        value = value * 8 + (s.at(pos).unicode() - '0');
                        ++pos;
                        ++n;
                    }
                    out.append(QChar(char16_t(value)));
                    break;
                }
                return error(esc, QStringLiteral("bad escape: \\%1").arg(describe(s, esc + 1).remove(u'\'')));
            }
        }
    }
};

// ---------------------------------------------------------------------------------------------------
// XML property lists

class XmlParser {
public:
    explicit XmlParser(const QByteArray& bytes) : x(bytes) {}

    // The root is either a <plist> wrapping one value or a bare <dict> or <array>; any other first
    // element fails. A declaration, DOCTYPE or comment before it is passed over, since only start
    // elements are examined.
    ParseResult parse() {
        ParseResult r;
        // Find the <plist> element, then its one value.
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("plist")) {
                    if (!nextStart()) return fail(QStringLiteral("empty <plist> element"));
                } else if (x.name() != QLatin1String("dict") && x.name() != QLatin1String("array")) {
                    return fail(QStringLiteral("unexpected element <%1>").arg(x.name()));
                }
                QVariant v;
                if (!value(v, 0)) return fail(m_error);
                // Nothing but the closing tags and white space may follow.
                while (!x.atEnd()) {
                    x.readNext();
                    if (x.isStartElement())
                        return fail(
                            QStringLiteral("unexpected element <%1> after the property list").arg(x.name()));
                    if (x.isCharacters() && !x.isWhitespace())
                        return fail(QStringLiteral("unexpected text after the property list"));
                }
                // Malformed markup after the value, such as a mismatched closing tag, shows up
                // only as a reader error here.
                if (x.hasError()) return fail(x.errorString());
                r.ok = true;
                r.value = v;
                return r;
            }
        }
        return fail(x.hasError() ? x.errorString() : QStringLiteral("no <plist> element"));
    }

private:
    QXmlStreamReader x;
    QString m_error;

    ParseResult fail(const QString& msg) {
        ParseResult r;
        r.error.message = msg;
        r.error.line = int(x.lineNumber());
        r.error.column = int(x.columnNumber());
        if (r.error.line < 1) r.error.line = 1;
        if (r.error.column < 1) r.error.column = 1;
        return r;
    }

    // A reader error takes precedence over msg because it names the real cause; m_error is what
    // parse reports.
    bool err(const QString& msg) {
        if (x.hasError())
            m_error = x.errorString();
        else
            m_error = msg;
        return false;
    }

    // Advances to the next start element inside the current one; false at its end.
    bool nextStart() {
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) return true;
            if (x.isEndElement()) return false;
            // Stray text also ends the scan; callers tell a real end from stray text by checking
            // isEndElement.
            if (x.isCharacters() && !x.isWhitespace()) return false;
        }
        return false;
    }

    // Called with the reader on a value's start tag; each branch leaves it on that element's end
    // tag, so the caller's nextStart moves on to the next sibling.
    bool value(QVariant& out, int depth) {
        if (depth > kMaxDepth) return err(QStringLiteral("nesting too deep"));
        const QString tag = x.name().toString();
        if (tag == QLatin1String("dict")) {
            PlistDict d;
            for (;;) {
                if (!nextStart()) {
                    if (x.isEndElement() && x.name() == QLatin1String("dict")) break;
                    return err(QStringLiteral("unterminated <dict>"));
                }
                if (x.name() != QLatin1String("key"))
                    return err(QStringLiteral("expected <key> in <dict>, found <%1>").arg(x.name()));
                const QString key = x.readElementText();
                if (x.hasError()) return err(QString());
                if (!nextStart()) return err(QStringLiteral("missing value for key \"%1\"").arg(key));
                QVariant v;
                if (!value(v, depth + 1)) return false;
                d.insert(key, v);
            }
            out = QVariant::fromValue(d);
            return true;
        }
        if (tag == QLatin1String("array")) {
            QVariantList list;
            for (;;) {
                if (!nextStart()) {
                    if (x.isEndElement() && x.name() == QLatin1String("array")) break;
                    return err(QStringLiteral("unterminated <array>"));
                }
                QVariant v;
                if (!value(v, depth + 1)) return false;
                list.append(v);
            }
            out = list;
            return true;
        }
        if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
            // Booleans become the strings 1 and 0, so every scalar is kept as text.
            out = QString(tag == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0"));
            x.skipCurrentElement();
            return !x.hasError() || err(QString());
        }
        if (tag == QLatin1String("string") || tag == QLatin1String("integer") ||
            tag == QLatin1String("real") || tag == QLatin1String("date")) {
            const QString text = x.readElementText();
            if (x.hasError()) return err(QString());
            out = tag == QLatin1String("string") ? text : text.trimmed();
            return true;
        }
        if (tag == QLatin1String("data")) {
            const QString text = x.readElementText();
            if (x.hasError()) return err(QString());
            // Decoding aborts on malformed base64 instead of skipping the bad characters.
            auto decoded =
                QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return err(QStringLiteral("invalid base64 in <data>"));
            out = *decoded;
            return true;
        }
        return err(QStringLiteral("unknown element <%1>").arg(tag));
    }
};

// Leading white space and U+FEFF are skipped, then <?xml, <!DOCTYPE or <plist selects XML;
// old-style data such as <0a> does not match, and a bare <dict> root without a declaration goes to
// the old-style parser.
bool looksLikeXml(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text.at(i).isSpace() || text.at(i).unicode() == 0xFEFF))
        ++i;
    return text.mid(i, 5) == QLatin1String("<?xml") || text.mid(i, 9) == QLatin1String("<!DOCTYPE") ||
           text.mid(i, 6) == QLatin1String("<plist");
}

// Carries only the message; ok, line and column keep ParseResult's defaults.
ParseResult encodingFailure(const QString& why) {
    ParseResult r;
    r.error.message = why;
    return r;
}

} // namespace

ParseResult parseText(const QString& text) {
    if (looksLikeXml(text)) return XmlParser(text.toUtf8()).parse();
    return OldStyleParser(text).parseDocument(false);
}

ParseResult parse(const QByteArray& bytes) {
    // Binary lists are recognised by their raw prefix before any decoding is tried.
    if (bytes.startsWith("bplist"))
        return encodingFailure(QStringLiteral("binary property lists are not supported"));
    QString text, why;
    if (!decodeText(bytes, &text, &why)) return encodingFailure(why);
    return parseText(text);
}

// Strings files skip both the binary check and XML detection.
ParseResult parseStrings(const QByteArray& bytes) {
    QString text, why;
    if (!decodeText(bytes, &text, &why)) return encodingFailure(why);
    return OldStyleParser(text).parseDocument(true);
}

// Reads leading white space, an optional sign and decimal digits up to the first non-digit: 12abc
// gives 12, 1.5 gives 1, text without digits gives 0, and out-of-range values clamp to the qint64
// limits.
qint64 intValue(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 v = 0; // accumulated with the final sign, so that the minimum is reachable
    for (; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        if (u < '0' || u > '9') break;
        const int d = u - '0';
        if (!negative) {
            // Same test as v * 10 + d > kMax without overflow: with v 922337203685477580 and d 8
            // the bound is 922337203685477579, so 9223372036854775808 clamps to the maximum.
            if (v > (kMax - d) / 10) return kMax;
            v = v * 10 + d;
        } else {
            // Division truncates toward zero, so the bound is exact: for -9223372036854775808 the
            // last step has v -922337203685477580 and d 8, equal to the bound, and v * 10 - d
            // reaches the minimum.
            if (v < (kMin + d) / 10) return kMin;
            v = v * 10 - d;
        }
    }
    return v;
}

} // namespace plist
