// The record beside a capture: what it says for a reading, for a capture made from files and for one
// continued after a fault, and that it is never left describing another file, even when two programs
// write the same capture at once.
#include "sha256.h"
#include "provenance.h"
#include "test_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using testsupport::readAll;

// Hex SHA-256 of the given bytes, used to predict the "sha256" field that each record should
// carry.
QString sha(const QByteArray& b) {
    return tvcore::sha256Hex(b);
}

// Bytes that are not a JSON object (such as a missing record read as nothing) give an empty object
// here, so later field checks fail instead of crashing.
QJsonObject json(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// A reading with count 3, an end reason and no list of its own readings, which is the case where
// provenanceJson must make up the single reading checked at the end of the first test.
tvcore::Provenance reading() {
    tvcore::Provenance p;
    p.program = QStringLiteral("tarvel-cli");
    p.version = QStringLiteral("1");
    p.medium = QStringLiteral("tape");
    p.count = 3;
    p.end = QStringLiteral("device error");
    return p;
}

} // namespace

// Each row builds one kind of record and lists keys its JSON must contain and keys it must not.
TEST(Provenance, FieldsOfEachKindOfRecord) {
    QTemporaryDir dir;
    const QString table = testsupport::writeFile(dir, "render.code", "table bytes");
    const QString source = testsupport::writeFile(dir, "in.raw", "ABC");
    const struct {
        const char* name;
        tvcore::Provenance record;
        QStringList present;
        QStringList absent;
    } rows[] = {
        {"Reading",
         reading(),
         {"reader", "end", "alarms", "faults", "readings"},
         {"derived_from", "reading_table"}},
        {"RenderedWithAnotherTable",
         [&] {
             // Built by an immediately called lambda so the row can start from reading() and then
             // add a render table.
             tvcore::Provenance p = reading();
             p.renderTableFile = table;
             return p;
         }(),
         {"reading_table", "table"},
         {}},
        {"DerivedFromFiles",
         [&] {
             // Adds one source file, so the record describes a capture made from files, which
             // drops the reading-only keys.
             tvcore::Provenance p = reading();
             p.derivedFrom << tvcore::sourceOf(source);
             return p;
         }(),
         {"derived_from"},
         {"reader", "end", "faults", "readings"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // "xyz" stands for the capture's bytes, so "sha256" is the digest of the capture, not of
        // the record.
        const QJsonObject o = json(tvcore::provenanceJson(row.record, "xyz"));
        EXPECT_EQ(o["sha256"].toString(), sha("xyz"));
        for (const QString& key : row.present)
            EXPECT_TRUE(o.contains(key)) << key.toStdString();
        for (const QString& key : row.absent)
            EXPECT_FALSE(o.contains(key)) << key.toStdString();
    }
    // rows[2] is DerivedFromFiles; its first source entry carries the digest of in.raw's contents
    // "ABC".
    const QJsonObject derived = json(tvcore::provenanceJson(rows[2].record, "xyz"));
    EXPECT_EQ(derived["derived_from"].toArray()[0].toObject()["sha256"].toString(), sha("ABC"));
    // rows[1] is RenderedWithAnotherTable; its "table" object carries the digest of the table
    // file's bytes.
    const QJsonObject rendered = json(tvcore::provenanceJson(rows[1].record, "xyz"));
    EXPECT_EQ(rendered["table"].toObject()["sha256"].toString(), sha("table bytes"));
    // A reading without a list of its own readings is one reading of the whole capture.
    const QJsonArray readings = json(tvcore::provenanceJson(reading(), "xyz"))["readings"].toArray();
    ASSERT_EQ(readings.size(), 1);
    // The synthesized reading starts at 1 and takes count 3 and the end reason from the record.
    EXPECT_EQ(readings[0].toObject()["start"].toInt(), 1);
    EXPECT_EQ(readings[0].toObject()["count"].toInt(), 3);
    EXPECT_EQ(readings[0].toObject()["end"].toString(), QStringLiteral("device error"));
}

TEST(Provenance, CaptureWrittenWithoutRecordTakesAnOldRecordOfOursAway) {
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("c.srt"));
    const tvcore::Provenance p = reading();
    // Zero is the success result; the first write leaves c.srt.json describing "one".
    ASSERT_EQ(tvcore::writeCaptureAndRecord(capture, "one", &p, nullptr), 0);
    EXPECT_EQ(json(readAll(capture + ".json"))["sha256"].toString(), sha("one"));
    ASSERT_EQ(tvcore::writeCaptureAndRecord(capture, "two", nullptr, nullptr), 0);
    EXPECT_EQ(readAll(capture), QByteArray("two"));
    // Writing without a record removes the stale record this program wrote, so it cannot describe
    // "two".
    EXPECT_FALSE(QFile::exists(capture + ".json"));
    // Someone else's file of that name stays.
    testsupport::writeFile(dir, "c.srt.json",
                           "{\"program\": \"another\", \"sha256\": \"0\", \"medium\": \"tape\"}");
    // The file now has the record's name but was written by "another", so it survives a write
    // without a record.
    ASSERT_EQ(tvcore::writeCaptureAndRecord(capture, "three", nullptr, nullptr), 0);
    EXPECT_TRUE(QFile::exists(capture + ".json"));
}

// Writers racing for one name: whichever wins, the record beside the capture describes it.
TEST(Provenance, TwoWritersOfOneCaptureLeaveAMatchingPair) {
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("race.srt"));
    std::vector<std::thread> writers;
    // Four threads each write 40 times; writer w writes its digit repeated 1000*(w+1) times with
    // count w, for example w=2 gives 3000 "2"s and count 2.
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&capture, w] {
            tvcore::Provenance p = reading();
            p.count = w;
            const QByteArray bytes = QByteArray::number(w).repeated(1000 * (w + 1));
            for (int i = 0; i < 40; ++i)
                tvcore::writeCaptureAndRecord(capture, bytes, &p, nullptr);
        });
    // Join every writer before reading, so the pair checked is the one left by the last completed
    // write.
    for (std::thread& t : writers)
        t.join();
    const QByteArray bytes = readAll(capture);
    const QJsonObject o = json(readAll(capture + ".json"));
    EXPECT_EQ(o["sha256"].toString(), sha(bytes));
    // The record's count names the winning writer, so its bytes can be rebuilt and compared with
    // the capture.
    EXPECT_EQ(QByteArray::number(o["count"].toInt()).repeated(1000 * (o["count"].toInt() + 1)), bytes);
}
