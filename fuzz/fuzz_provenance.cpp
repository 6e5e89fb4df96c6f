// The reader of the record beside a capture (what the programs say about a file they open) on any bytes
// as the record, and on records written for fields drawn from the input: a record of any fields reads
// back as describing its own capture, and one whose capture changed says so.
#include "fuzz_support.h"
#include "provenance.h"

#include <QFile>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

QString text(FuzzedDataProvider& in) {
    const std::string s = in.ConsumeRandomLengthString(40);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void putRecord(const QString& capture, const QByteArray& record) {
    QFile f(tvcore::provenancePath(capture));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(record) != record.size()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString capture = dir.filePath(QStringLiteral("capture.srt"));
    FuzzedDataProvider in(data, size);
    const std::string c = in.ConsumeRandomLengthString(64);
    const QByteArray bytes(c.data(), qsizetype(c.size()));
    if (in.ConsumeBool()) {
        // Any bytes as the record: read without fault, whatever they hold.
        const std::string r = in.ConsumeRemainingBytesAsString();
        putRecord(capture, QByteArray(r.data(), qsizetype(r.size())));
        (void)tvcore::describeProvenance(capture, bytes);
        return 0;
    }
    tvcore::Provenance p;
    p.program = text(in);
    p.version = text(in);
    p.medium = text(in);
    p.vendor = in.ConsumeIntegral<quint16>();
    p.product = in.ConsumeIntegral<quint16>();
    p.simulated = in.ConsumeBool();
    p.simulatedFile = text(in);
    p.tableName = text(in);
    p.count = in.ConsumeIntegral<qint64>();
    p.end = text(in);
    for (int i = in.ConsumeIntegralInRange<int>(0, 3); i > 0; --i)
        p.alarms << text(in);
    p.settings.insert(text(in), text(in));
    putRecord(capture, tvcore::provenanceJson(p, bytes));
    const QString said = tvcore::describeProvenance(capture, bytes);
    FUZZ_CHECK(said.contains(QLatin1String("SHA-256 matches")));
    FUZZ_CHECK(tvcore::describeProvenance(capture, bytes + 'x').contains(QLatin1String("does not match")));
    return 0;
}
