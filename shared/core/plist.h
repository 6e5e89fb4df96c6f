#pragma once
// Reader for property lists: the old-style text syntax (dictionaries, arrays, quoted and bare strings,
// comments) used by code tables and string tables, and XML property lists. Scalars come back as
// QString; arrays as QVariantList; dictionaries as PlistDict (keys in file order, later duplicates
// replace earlier values in place).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace plist {

// An ordered dictionary: the old format has no key order of its own, but keeping the file's order makes
// error messages and listings predictable.
class PlistDict {
public:
    bool contains(const QString& key) const;
    QVariant value(const QString& key) const; // invalid QVariant when absent
    void insert(const QString& key, const QVariant& value);
    bool remove(const QString& key);
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    QStringList keys() const;
    const QList<QPair<QString, QVariant>>& items() const { return m_items; }

private:
    QList<QPair<QString, QVariant>> m_items;
    // Position of each key in m_items: a table of many thousand keys must not take a search per key.
    QHash<QString, qsizetype> m_index;
};

struct ParseError {
    QString message; // what is wrong, in English, e.g. "expected ';' after value"
    int line = 0;    // 1-based; 0 when the error is not tied to a place (e.g. bad encoding)
    int column = 0;  // 1-based, in characters
};

struct ParseResult {
    bool ok = false;
    QVariant value; // QString, QVariantList or QVariant::fromValue(PlistDict)
    ParseError error;
};

// Decodes the bytes as text: UTF-8 (with or without byte-order mark) or UTF-16 with byte-order mark.
// Answers false when the bytes are not valid in the detected encoding.
bool decodeText(const QByteArray& bytes, QString* text, QString* error = nullptr);

// Parses a whole old-style or XML property list. Never crashes on any input.
ParseResult parse(const QByteArray& bytes);
ParseResult parseText(const QString& text);

// A strings file is a dictionary without the enclosing braces ("key" = "value"; ...). Braces are
// accepted too.
ParseResult parseStrings(const QByteArray& bytes);

// Convenience: the dictionary inside a successful result, or nullptr.
const PlistDict* asDict(const QVariant& v);

// Integer value of a string the way the old tools read it: leading blanks skipped, optional sign, digits
// up to the first other character; no leading digit reads as 0. Saturates instead of overflowing.
qint64 intValue(const QString& s);

} // namespace plist

Q_DECLARE_METATYPE(plist::PlistDict)
