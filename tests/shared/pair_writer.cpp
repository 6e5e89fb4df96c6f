// Writes captures and their records to one name, generation after generation, until it is killed: the
// other side of the test that kills a pair write at random moments. Generation g is the capture
// "g:" followed by bytes of g, its record counts g. Prints "ready" once the first pair is written.
#include "capture_record.h"
#include "provenance.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 1;
    const QString path = QString::fromLocal8Bit(argv[1]);
    for (long long g = std::atoll(argv[2]);; ++g) {
        tvcore::Provenance record;
        record.program = QStringLiteral("tarvel-cli");
        record.medium = QStringLiteral("tape");
        record.count = g;
        // Sizes that differ from one generation to the next, so that a capture cut short or mixed shows.
        const QByteArray capture =
            QByteArray::number(g) + ':' + QByteArray(1024 * (64 + g % 64), char('a' + g % 26));
        tvcli::writeCaptureOutput("pair_writer", path, capture, &record);
        static bool told = false;
        if (!told) {
            std::puts("ready");
            std::fflush(stdout);
            told = true;
        }
    }
}
