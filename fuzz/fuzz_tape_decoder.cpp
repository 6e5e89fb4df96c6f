// The tape console fed arbitrary frames under arbitrary tables: the input drives a sequence of console
// commands (batches in text, hexadecimal and test display, re-reads, table loads, clears) and ends with
// every rendering of the capture (text, RTF, hexadecimal, binary, raw capture), each checked for its form.
#include "capture_file.h"
#include "console_core.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <map>

namespace {

// A table file in the loader's syntax whose every setting comes from the input, so that masks, shifts,
// special frames, styles, bit orders and character entries reach the decoder in any combination.
QByteArray makeTable(FuzzedDataProvider& in) {
    QByteArray t = "{\n    name = \"fuzz\";\n";
    t += "    mask = " + QByteArray::number(in.ConsumeIntegralInRange<int>(-2, 300)) + ";\n";
    t += "    shon = " + QByteArray::number(in.ConsumeIntegralInRange<int>(-1, 260)) + ";\n";
    t += "    divr = {subs = \"\\U" + QByteArray::number(in.ConsumeIntegral<quint16>(), 16) + "\";";
    for (const char* key : {"FIGu", "LETr", "baks", "soul"})
        t += QByteArray(" ") + key + " = \"" + QByteArray::number(in.ConsumeIntegral<quint8>()) + "\";";
    t += " colr = \"" + QByteArray::number(in.ConsumeIntegralInRange<qint64>(-3, 6)) + "\";};\n";
    if (in.ConsumeBool()) {
        // Digits and their neighbours ('+' to '<'): positions outside 0 to 7 as well, nothing to escape.
        QByteArray order;
        const int length = in.ConsumeIntegralInRange<int>(0, 10);
        for (int i = 0; i < length; ++i)
            order += char('0' + in.ConsumeIntegralInRange<int>(-5, 12));
        t += "    ordre = \"" + order + "\";\n";
    }
    if (in.ConsumeBool()) t += "    pari = " + QByteArray::number(in.ConsumeIntegral<quint8>()) + ";\n";
    for (const char* key : tape::stopKeyNames()) {
        t += QByteArray("    ") + key + " = (" + QByteArray::number(in.ConsumeIntegral<quint8>()) + ", " +
             QByteArray::number(in.ConsumeIntegral<quint8>()) + ");\n";
    }
    t += "/*character*/\n";
    const int entries = in.ConsumeIntegralInRange<int>(0, 96);
    for (int i = 0; i < entries; ++i) {
        const int key = in.ConsumeIntegralInRange<int>(-2, 520);
        if (in.ConsumeBool())
            t += "    " + QByteArray::number(key) + " = \"\\U" +
                 QByteArray::number(in.ConsumeIntegral<quint16>(), 16) + "\";\n";
        else
            t += "    " + QByteArray::number(key) + " = \"" +
                 QByteArray::number(in.ConsumeIntegralInRange<int>(0, 70000)) + "\";\n";
    }
    t += "}\n";
    return t;
}

QByteArray batch(FuzzedDataProvider& in) {
    const std::string b = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 40));
    return QByteArray(b.data(), qsizetype(b.size()));
}

// Braces of an RTF file balance, outside escapes, and never close more than they opened.
bool rtfBalanced(const QByteArray& rtf) {
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf.at(i);
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth < 0) return false;
        } else if (quint8(c) >= 0x80) {
            return false; // everything beyond ASCII goes out as an escape
        }
    }
    return depth == 0;
}

void checkRenderings(tape::ConsoleCore& core) {
    const QByteArray brut = core.brut();
    const tape::DecoderState before = core.state();

    const QByteArray text = core.faitText();
    FUZZ_CHECK(text.size() >= 2 && text.size() % 2 == 0);
    FUZZ_CHECK(quint8(text.at(0)) == 0xFF && quint8(text.at(1)) == 0xFE);

    FUZZ_CHECK(rtfBalanced(core.faitRTF({QStringLiteral("Mono {x}\\;"), 13.0})));

    for (const tape::CaptureWriteOptions opts :
         {tape::CaptureWriteOptions{false, false}, tape::CaptureWriteOptions{true, false},
          tape::CaptureWriteOptions{false, true}, tape::CaptureWriteOptions{true, true}}) {
        const QByteArray srt = core.faitHexa(opts);
        if (!opts.commaAtEnd && !opts.sevenBit) FUZZ_CHECK(tape::readRawCapture(srt) == brut);
    }

    const QByteArray bin = core.faitBin();
    FUZZ_CHECK(bin.size() == brut.size() + 2);
    FUZZ_CHECK(bin.endsWith(QByteArray(2, '\0')));

    // The raw capture is the frames exactly as received.
    FUZZ_CHECK(core.brut() == brut);
    // Renderings for files decode on their own state: the display's stays as it was.
    FUZZ_CHECK(core.state() == before);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // A console as the program starts it, with the default table in force (loaded once).
    static const tape::ConsoleCore fresh = [] {
        tape::ConsoleCore c;
        if (!c.faitTableData(fuzzsupport::resource("tarvel/ASCII7b.code"), QStringLiteral("ASCII7b")))
            std::abort();
        return c;
    }();
    // The console with the input's first table loaded into an empty capture, kept for the inputs that
    // begin with the same table (the mutations of one input mostly do): loading is deterministic, and it
    // was most of an input's cost.
    static std::map<QByteArray, tape::ConsoleCore> loaded;
    const QByteArray firstTable = makeTable(in);
    auto known = loaded.find(firstTable);
    if (known == loaded.end()) {
        if (loaded.size() >= 4096) loaded.clear();
        tape::ConsoleCore c = fresh;
        c.faitTableData(firstTable, QStringLiteral("fuzz.code"));
        known = loaded.emplace(firstTable, std::move(c)).first;
    }
    tape::RecordingSink sink;
    tape::ConsoleCore core = known->second;
    core.setSink(&sink);
    int bells = 0;
    core.setBell([&bells] { ++bells; });
    QString why;

    QByteArray expected; // what the capture must hold
    // Loading a table is most of an input's cost: the property-list parser allocates for every key and
    // value, and under the address sanitizer each allocation records its stack and, through its
    // quarantine, lands on fresh memory. One table changed in the middle of a capture is what this target
    // is after; the loader itself has fuzz_tape_table.
    int tableLoads = 0;
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1: {
            const QByteArray frames = batch(in);
            core.nextChar(frames, false);
            expected += frames;
            break;
        }
        case 2: {
            // A test reading's frames are made by the board, not read from the tape: shown, never kept.
            const QByteArray frames = batch(in);
            core.nextChar(frames, true);
            break;
        }
        case 3:
            core.setHexa(in.ConsumeBool());
            break;
        case 4:
            core.hexade(in.ConsumeBool());
            break;
        case 5: {
            const bool replace = in.ConsumeBool();
            const QByteArray frames = batch(in);
            core.relire(frames, replace);
            expected = replace ? frames : expected + frames;
            break;
        }
        case 6:
            if (tableLoads < 1) {
                ++tableLoads;
                core.faitTableData(makeTable(in), QStringLiteral("fuzz.code"), &why);
            } else {
                core.hexade(in.ConsumeBool()); // a full re-render, as a load makes, without the loading
            }
            break;
        case 7:
            core.efface();
            expected.clear();
            break;
        case 8:
            core.voirTable();
            break;
        default: {
            const tape::StyledText file = core.nextCharForFile(core.brut());
            (void)tape::plainText(file);
            break;
        }
        }
        FUZZ_CHECK(core.brut() == expected);
    }
    checkRenderings(core);
    // Masked hexadecimal lines of every frame, as the console shows them.
    const auto* f = reinterpret_cast<const quint8*>(expected.constData());
    for (qsizetype i = 0; i < expected.size(); i += 16) {
        const QString line = core.hexaLine(f + i, int(qMin<qsizetype>(16, expected.size() - i)), false);
        FUZZ_CHECK(line.size() == 68);
    }
    return 0;
}
