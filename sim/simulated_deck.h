#pragma once
// The simulated card reader of --simulate: a raw card capture loaded and a card board plugged.
#include "simulated_reader.h"

#include <QList>

#include <array>
#include <cstdint>

namespace usbsim {
class CardBoard;
}

namespace simreader {

using SimCard = std::array<uint16_t, 80>;

// The cards of a raw card capture, read by the same rule as the console's re-read, whole cards only. Words
// after the last whole card are left out; *leftOver (when given) says how many. False with the reason
// (without the path) when it cannot be read or holds no whole card.
bool loadDeck(const QString& path, QList<SimCard>* cards, QString* error, int* leftOver = nullptr);

// The same for a card board with the request's deck in its hopper, paced in cards per minute.
Result plugDeck(const Request& request, double defaultCardsPerMinute, usbsim::CardBoard** board = nullptr);

} // namespace simreader
