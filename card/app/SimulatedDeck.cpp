/*
 * Reads a raw card capture into whole cards of 80 sixteen-bit words and hands them to a simulated
 * USB card board. loadSimulatedDeck parses the bytes with card::parseCapture and keeps only whole
 * cards. plugSimulatedReader loads the deck first, so a failed load leaves the USB backend
 * untouched; only then does it switch the backend to the simulator and plug in the board.
 * parseSimRate checks the pace passed to it.
 */
#include "SimulatedDeck.h"

#include "card_code.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace zazozidapp {

bool loadSimulatedDeck(const QString& path, QList<SimCard>* cards, QString* error, int* leftOver) {
    QFile file(path);
    const QFileInfo info(path);
    // The existence and folder checks come before the open so that the message can say which case
    // failed.
    if (!info.exists() || info.isDir() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = !info.exists() ? QStringLiteral("no such file")
                     : info.isDir() ? QStringLiteral("is a folder, not a raw card capture")
                                    : QStringLiteral("cannot be read (%1)").arg(file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    const QByteArray words = card::parseCapture(bytes);
    // Integer division drops a trailing partial card.
    const qsizetype whole = words.size() / card::kCardBytes;
    if (whole == 0) {
        if (error)
            *error = QStringLiteral("holds no whole card (a raw card capture has four lines of twenty "
                                    "three-digit hexadecimal patterns per card)");
        return false;
    }
    // The list is cleared only once there is a card to put in it, so a failed load leaves *cards
    // as it was.
    cards->clear();
    cards->reserve(whole);
    for (qsizetype i = 0; i < whole; ++i) {
        SimCard c;
        std::memcpy(c.data(), words.constData() + i * card::kCardBytes, card::kCardBytes);
        cards->append(c);
    }
    // The leftover bytes are halved to count sixteen-bit words: for example, 10 bytes after the
    // last whole card gives 5.
    if (leftOver) *leftOver = int((words.size() - whole * card::kCardBytes) / 2);
    return true;
}

bool plugSimulatedReader(const QString& path, double cardsPerMinute, QString* error, int* count) {
    QList<SimCard> deck;
    if (!loadSimulatedDeck(path, &deck, error)) return false;
    usbbackend::useSimulator();
    usbsim::plugCardBoard(deck, cardsPerMinute);
    if (count) *count = int(deck.size());
    return true;
}

bool parseSimRate(const QString& text, double* rate) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Text that is not a number, NaN, infinity and negative values are refused, and *rate is then
    // left unchanged; 0 is accepted.
    if (!ok || !std::isfinite(v) || v < 0) return false;
    *rate = v;
    return true;
}

} // namespace zazozidapp
