#pragma once
// A deck written in one of the console's forms card by card into one output buffer: the same bytes as the
// console's renderings of the same deck under the same table and view options (the text and hexadecimal
// views as UTF-8 or as the UTF-16 text file, the raw capture, column binary, the text-deck form), each card
// rendered once, in memory that does not grow with the deck.
#include "chunked_output.h"

#include <QByteArray>

namespace card {

class ConsoleCore;

enum class DeckForm { Utf8, Text, Hex, Brt, Cbn, Ascii };

// deck: whole cards of 160 bytes; core supplies the table and the mark for patterns it does not define.
void writeDeck(const ConsoleCore& core, const QByteArray& deck, DeckForm form, tvcore::ChunkedOutput& out);

// Punched columns of the deck's whole cards whose pattern the table does not name (as
// ConsoleCore::unknownColumns counts them for its own deck).
qsizetype unknownColumns(const ConsoleCore& core, const QByteArray& deck);

} // namespace card
