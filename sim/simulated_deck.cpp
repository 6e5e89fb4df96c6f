/*
 * Loads a raw card capture into a list of simulated cards. It then switches the USB backend to the
 * simulator and plugs a simulated card board carrying that deck at the requested pace.
 */
#include "simulated_deck.h"

#include "card_code.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <cstring>

namespace simreader {

bool loadDeck(const QString& path, QList<SimCard>* cards, QString* error, int* leftOver) {
    QByteArray bytes;
    if (const QString why = readMedium(path, QStringLiteral("a raw card capture"), &bytes); !why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    if (const QString why = card::captureProblem(bytes); !why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    const QByteArray words = card::parseCapture(bytes);
    // Only whole cards are kept. Bytes after the last whole card are dropped and reported through
    // leftOver.
    const qsizetype whole = words.size() / card::kCardBytes;
    if (whole == 0) {
        if (error)
            *error = QStringLiteral("holds no whole card (a raw card capture has four lines of twenty "
                                    "three-digit hexadecimal patterns per card)");
        return false;
    }
    cards->clear();
    cards->reserve(whole);
    for (qsizetype i = 0; i < whole; ++i) {
        SimCard c;
        std::memcpy(c.data(), words.constData() + i * card::kCardBytes, card::kCardBytes);
        cards->append(c);
    }
    // The left-over count is half the remaining bytes: 6 bytes after the last whole card report 3.
    if (leftOver) *leftOver = int((words.size() - whole * card::kCardBytes) / 2);
    return true;
}

Result plugDeck(const Request& request, double defaultCardsPerMinute, usbsim::CardBoard** board) {
    Result result;
    double pace = 0;
    if (!paceOf(request, Medium::Cards, defaultCardsPerMinute, &pace, &result)) return result;
    // With no file there is nothing to plug, so the paced result is returned and the backend is
    // left as it was.
    if (request.file.isEmpty()) return result;
    QList<SimCard> deck;
    QString why;
    if (!loadDeck(request.file, &deck, &why)) return {Status::Input, request.file, why, 0};
    // The simulator is chosen only after the deck has loaded, so a bad file returns before the
    // backend changes.
    usbbackend::useSimulator();
    usbsim::CardBoard& plugged = usbsim::plugCardBoard(deck, pace);
    applyFaults(request, plugged);
    if (board) *board = &plugged;
    result.count = deck.size();
    return result;
}

} // namespace simreader
