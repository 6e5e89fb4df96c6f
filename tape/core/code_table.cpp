/*
 * Turns the bytes of a code-table file into a CodeTable, builds a reading's stop list from it, and
 * renders it for the console. loadCodeTable does every check first (text encoding, property-list
 * syntax, a top-level dictionary of at least 15 keys, the marker, the keys name, mask and divr, a
 * divr dictionary, a shon of 0 to 256), then fills a fresh table and assigns it only at the end.
 * In the character section each line is parsed alone only to learn its key; the value comes from
 * the whole-file dictionary. stopList and tableViewPieces only read a loaded table.
 */
#include "code_table.h"

#include "plist.h"

#include <QRegularExpression>

namespace tape {

namespace {

const QString kMarker = QStringLiteral("/*character*/");

// Numbers in this syntax arrive as strings, so any other type (list, dictionary, missing) counts
// as 0.
qint64 intOf(const QVariant& v) {
    return v.typeId() == QMetaType::QString ? plist::intValue(v.toString()) : 0;
}

// The sequence is zeroed first, so a missing or non-list key gives an empty sequence; the third
// byte is never written and stays the terminator.
void fillStop(const plist::PlistDict& d, const char* key, std::array<quint8, 3>& seq) {
    seq.fill(0);
    const QVariant v = d.value(QString::fromLatin1(key));
    if (v.typeId() != QMetaType::QVariantList) return;
    const QVariantList list = v.toList();
    // Two frames are all a reading can match; a value 0 ends the sequence since it is zero-terminated.
    for (int i = 0; i < list.size() && i < 2; ++i) {
        const quint8 f = quint8(intOf(list.at(i)) & 0xFF);
        seq[i] = f;
        if (f == 0) break;
    }
}

bool refuse(TableLoadReport* report, const QString& why) {
    if (report) report->refusal = why;
    return false;
}

} // namespace

const std::array<const char*, StopCount>& stopKeyNames() {
    static const std::array<const char*, StopCount> names = {"CR", "LF", "ETX", "EOT", "ETB",
                                                             "EM", "FS", "GS",  "RS",  "US"};
    return names;
}

bool loadCodeTable(const QByteArray& bytes, CodeTable& table, TableLoadReport* report) {
    if (report) *report = {};
    QString text;
    QString encodingError;
    if (!plist::decodeText(bytes, &text, &encodingError))
        return refuse(report, encodingError.isEmpty()
                                  ? QStringLiteral("the file is neither UTF-8 nor UTF-16 text")
                                  : encodingError);
    // The parser gets the raw bytes; the decoded text serves only to find the marker and to number
    // lines.
    const plist::ParseResult parsed = plist::parse(bytes);
    if (!parsed.ok) {
        QString where;
        if (parsed.error.line > 0) where = QStringLiteral("line %1: ").arg(parsed.error.line);
        return refuse(report, QStringLiteral("%1%2").arg(where, parsed.error.message));
    }
    const plist::PlistDict* d = plist::asDict(parsed.value);
    if (!d) return refuse(report, QStringLiteral("the file is not a dictionary"));
    if (d->size() < 15)
        return refuse(
            report,
            QStringLiteral("%1 keys at the top level; a code table needs at least 15").arg(d->size()));
    const qsizetype marker = text.indexOf(kMarker);
    if (marker < 0) return refuse(report, QStringLiteral("the marker comment %1 is missing").arg(kMarker));
    for (const char* key : {"name", "mask", "divr"})
        if (!d->contains(QString::fromLatin1(key)))
            return refuse(report, QStringLiteral("the key \"%1\" is missing").arg(QLatin1String(key)));
    const QVariant divrValue = d->value(QStringLiteral("divr"));
    const plist::PlistDict* divr = plist::asDict(divrValue);
    if (!divr) return refuse(report, QStringLiteral("the key \"divr\" is not a dictionary"));
    // A missing shon means no shift.
    const qint64 shon = d->contains(QStringLiteral("shon")) ? intOf(d->value(QStringLiteral("shon"))) : 0;
    // A shifted index is frame + shon; beyond 256 it would leave the 512 entries.
    if (shon < 0 || shon > 256)
        return refuse(report, QStringLiteral("\"shon\" is %1; it must be between 0 and 256").arg(shon));

    // Everything is checked: build the new table from a clean one, so that nothing changes on refusal above
    // and nothing of the table in force carries over on success.
    CodeTable t;
    t.nameCode = d->value(QStringLiteral("name")).toString();
    for (int i = 0; i < StopCount; ++i)
        fillStop(*d, stopKeyNames()[i], t.stops[i]);
    t.tablmask = quint64(intOf(d->value(QStringLiteral("mask"))));
    t.shiftHow = shon;
    t.order = d->contains(QStringLiteral("ordre"));
    // A position the string does not name gives a 0 bit (source 8 and above), never a bit left over from
    // another table or a copy of bit 0: one capture and one table always give one binary file.
    t.lordre.fill(kNoSourceBit);
    if (t.order) {
        const QString s = d->value(QStringLiteral("ordre")).toString();
        for (int i = 0; i < s.size() && i < 8; ++i)
            t.lordre[i] = quint8(s.at(i).unicode() - 0x30);
    }
    t.tablpari = quint16(d->contains(QStringLiteral("pari")) ? intOf(d->value(QStringLiteral("pari"))) : 0);
    const QString subs = divr->value(QStringLiteral("subs")).toString();
    // Only the low byte of the first character is kept; an empty string gives 0.
    t.subs = subs.isEmpty() ? 0 : quint8(subs.at(0).unicode() & 0xFF);
    t.FIGu = quint8(intOf(divr->value(QStringLiteral("FIGu"))) & 0xFF);
    t.LETr = quint8(intOf(divr->value(QStringLiteral("LETr"))) & 0xFF);
    t.baks = quint8(intOf(divr->value(QStringLiteral("baks"))) & 0xFF);
    t.invar = intOf(divr->value(QStringLiteral("invar")));
    t.soul = quint8(intOf(divr->value(QStringLiteral("soul"))) & 0xFF);
    t.colr = intOf(divr->value(QStringLiteral("colr")));

    // Every entry starts as the substitute, the shifted half included: an index this file does not name
    // must decode the same whatever table was loaded before.
    t.tableCd.fill(t.subs);

    t.tmpArray.clear();
    const QString section = text.mid(marker + kMarker.size());
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = section.split(lineBreak);
    // Line numbers in messages count from the top of the file.
    const int firstLine = int(text.left(marker).count(QLatin1Char('\n'))) + 1;
    for (int n = 0; n < lines.size(); ++n) {
        const QString& line = lines.at(n);
        if (line.trimmed().isEmpty()) continue;
        const plist::ParseResult one = plist::parseStrings(line.toUtf8());
        const plist::PlistDict* entry = one.ok ? plist::asDict(one.value) : nullptr;
        // A line that does not parse as one entry is skipped without a report.
        if (!entry || entry->isEmpty()) continue;
        const QString k = entry->keys().constFirst();
        // Look-ups that fail (a key absent from the whole-file dictionary) are skipped silently.
        const QVariant v = d->value(k);
        if (k.isEmpty() || !v.isValid()) continue;
        if (v.typeId() != QMetaType::QString) {
            if (report)
                report->skipped << QStringLiteral(
                                       "line %1: the value of key %2 is not a string; line skipped")
                                       .arg(firstLine + n)
                                       .arg(k);
            continue;
        }
        const QString value = v.toString();
        // An empty value leaves the entry as the substitute.
        if (value.isEmpty()) continue;
        const qint64 index = plist::intValue(k);
        if (index < 0 || index > 511) {
            if (report)
                report->skipped << QStringLiteral("line %1: key %2 lies outside 0 to 511; line skipped")
                                       .arg(firstLine + n)
                                       .arg(k);
            continue;
        }
        // The key is kept even if an earlier line named the same index; the later line's value
        // wins in tableCd.
        t.tmpArray << k;
        // A one-character value is that character's code; a longer one is read as a number by
        // plist::intValue.
        t.tableCd[size_t(index)] =
            value.size() == 1 ? value.at(0).unicode() : quint16(plist::intValue(value));
    }
    table = std::move(t);
    return true;
}

// Bits 10 and up of flags are ignored. Each selected sequence adds at most two codes, so n stays
// within 20 and the terminator fits: CR and LF selected with one frame each give 0D 0A 00.
void stopList(const CodeTable& table, quint32 flags, StopList& dest) {
    int n = 0;
    for (int bit = 0; bit < StopCount; ++bit) {
        if (!(flags & (1u << bit))) continue;
        for (int j = 0; j < 2 && table.stops[bit][j] != 0; ++j)
            dest[n++] = table.stops[bit][j];
    }
    dest[n] = 0;
}

QStringList tableViewPieces(const CodeTable& table) {
    QStringList pieces;
    pieces << QStringLiteral("\n%1\n").arg(table.nameCode);
    QString line;
    for (const QString& k : table.tmpArray) {
        // Keys are read again from tmpArray, so a key listed twice shows its character twice.
        const qint64 index = plist::intValue(k);
        if (index < 0 || index > 511) continue;
        const quint16 c = table.tableCd[size_t(index)];
        // Control codes below 0x20 are left out and do not count towards the 64.
        if (c < 0x20) continue;
        line += QChar(c);
        // A full line is 64 characters plus the carriage return, 65 in all.
        if (line.size() == 64) {
            line += QChar(0x0D);
            pieces << line;
            line.clear();
        }
    }
    if (!line.isEmpty()) {
        line += QStringLiteral("\r\r");
        pieces << line;
    }
    return pieces;
}

} // namespace tape
