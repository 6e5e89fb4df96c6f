#pragma once
// The preservation tools of the program's Tools menu: the deck in the console compared with a deck file,
// and the card code tables ranked for it. Both show their result in a window of their own.
class QString;
class QWidget;

namespace card {
class Console;
}
namespace tvgui {
class ResultWindow;
}

namespace zazozidapp {

// Asks for a raw card capture and compares the console's deck with it; nullptr when there is nothing to
// compare or the operator cancelled.
tvgui::ResultWindow* compareWithFile(card::Console& console, const QString& folder, QWidget* parent);
// Ranks the shipped card tables and the one in force for the console's deck.
tvgui::ResultWindow* suggestTable(card::Console& console, const QString& currentTable, QWidget* parent);
// The order of the console's deck checked by its sequence numbers (columns 73-80).
tvgui::ResultWindow* verifySequence(card::Console& console, QWidget* parent);
// Puts the console's deck in the order of its sequence numbers, after asking; answers whether it did.
bool sortBySequence(card::Console& console);

} // namespace zazozidapp
