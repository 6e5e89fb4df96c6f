#pragma once
// The deck that a program started with --simulate puts in the simulated reader's hopper: a raw card
// capture read by the same rule as the console's re-read, whole cards only.
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace zazozidapp {

using SimCard = std::array<uint16_t, 80>;

// Reads the capture at path. False with a message (what is wrong, without the path) when it cannot be read or
// holds no whole card. Words after the last whole card are left out; *leftOver (when given) says how many.
bool loadSimulatedDeck(const QString& path, QList<SimCard>* cards, QString* error, int* leftOver = nullptr);

// Routes the USB calls to the simulated bus and plugs a card board holding the deck of path, paced at
// cardsPerMinute (0: as fast as possible). Call before the card library's first call.
bool plugSimulatedReader(const QString& path, double cardsPerMinute, QString* error, int* cards = nullptr);

// Parses a --sim-rate value: a finite number of cards per minute, 0 or more.
bool parseSimRate(const QString& text, double* rate);

} // namespace zazozidapp
