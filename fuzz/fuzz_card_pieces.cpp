// The card capture and the deck forms in pieces, as the companions handle decks too large to hold
// whole, against the rules for a whole file: the capture's words (and the bytes of its whole cards) read
// from pieces of random sizes, and every deck form written from batches of random sizes through an output
// buffer of random capacity, are the same as read or written at once.
#include "card_code.h"
#include "chunked_output.h"
#include "console_core.h"
#include "deck_stream.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <functional>

#include "fuzz_pieces.h"

namespace {

void cardCapture(const QByteArray& text, const std::vector<size_t>& sizes) {
    qsizetype wholeBytes = 0;
    const QByteArray whole = card::parseCapture(text, &wholeBytes);
    // Bytes no capture holds stop the reader, in whatever piece they come, with the whole file's words.
    const QString problem = card::captureProblem(text);

    card::CaptureWordReader reader;
    QByteArray words;
    size_t at = 0;
    for (const size_t n : sizes) {
        std::vector<quint16> out(n + 1);
        const qsizetype got = reader.feed(text.constData() + at, qsizetype(n), out.data());
        FUZZ_CHECK(got >= 0 && size_t(got) <= n + 1);
        words.append(reinterpret_cast<const char*>(out.data()), got * 2);
        at += n;
        if (reader.failed()) break;
    }
    if (!problem.isEmpty()) {
        FUZZ_CHECK(reader.failed() && reader.why() == problem);
        return;
    }
    FUZZ_CHECK(!reader.failed());
    quint16 last = 0;
    const qsizetype got = reader.finish(&last);
    FUZZ_CHECK(got == 0 || got == 1);
    words.append(reinterpret_cast<const char*>(&last), got * 2);
    FUZZ_CHECK(words == whole);
    FUZZ_CHECK(reader.words() * 2 == whole.size());
    FUZZ_CHECK(reader.wholeCardBytes() == wholeBytes);
}

const card::ConsoleCore& cardConsole() {
    static const card::ConsoleCore core = [] {
        card::ConsoleCore c;
        card::TableFile t;
        QString why;
        if (!card::parseTableData(fuzzsupport::resource("zazozid/IBM029.code"), &t, &why)) std::abort();
        c.tableCodage(t);
        return c;
    }();
    return core;
}

QByteArray written(const std::function<void(tvcore::ChunkedOutput&)>& write, qsizetype capacity) {
    QByteArray bytes;
    tvcore::ChunkedOutput out(
        [&bytes](const char* data, qsizetype n) {
            bytes.append(data, n);
            return true;
        },
        capacity);
    write(out);
    FUZZ_CHECK(out.flush());
    return bytes;
}

void deckWriter(FuzzedDataProvider& in, const QByteArray& text) {
    // Whole cards from the input's bytes: every column word of 16 bits, patterns beyond the 12 rows too.
    const qsizetype cards = std::min<qsizetype>(text.size() / card::kCardBytes, 8);
    const QByteArray deck = text.left(cards * card::kCardBytes);
    const card::ConsoleCore& core = cardConsole();
    const qsizetype capacity = in.ConsumeIntegralInRange<qsizetype>(1, 4096);
    for (const card::DeckForm form : {card::DeckForm::Utf8, card::DeckForm::Text, card::DeckForm::Hex,
                                      card::DeckForm::Brt, card::DeckForm::Cbn, card::DeckForm::Ascii}) {
        const QByteArray whole =
            written([&](tvcore::ChunkedOutput& out) { card::writeDeck(core, deck, form, out); }, 1 << 16);
        const QByteArray batched = written(
            [&](tvcore::ChunkedOutput& out) {
                card::DeckWriter writer(core, form, out);
                for (qsizetype done = 0; done < cards;) {
                    const qsizetype n = in.ConsumeIntegralInRange<qsizetype>(0, cards - done);
                    writer.cards(deck.constData() + done * card::kCardBytes, n);
                    done += n;
                    if (in.remaining_bytes() == 0 && done < cards) {
                        writer.cards(deck.constData() + done * card::kCardBytes, cards - done);
                        done = cards;
                    }
                }
                writer.finish();
            },
            capacity);
        FUZZ_CHECK(batched == whole);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool writer = in.ConsumeBool();
    const uint8_t seed = in.ConsumeIntegral<uint8_t>();
    const std::vector<size_t> sizes = fuzzsupport::pieceSizes(seed, in.remaining_bytes());
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray text(rest.data(), qsizetype(rest.size()));
    if (!writer) {
        cardCapture(text, sizes);
        return 0;
    }
    // The batch sizes come from the deck's own bytes, read again from the start.
    FuzzedDataProvider batches(reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size()));
    deckWriter(batches, text);
    return 0;
}
