/*
 * Tools-menu commands that work on the console's deck: comparing it with a deck file, ranking the
 * code tables for it, checking its sequence numbers and sorting it by them. Each starts from
 * wholeDeck, which drops a trailing partial card and alerts the operator when no whole card is
 * left. In that case the command returns nullptr or false at once. Results appear in a window from
 * tvgui::showResult, and messages in an alert run by UiHost.
 */
#include "ZazozidTools.h"
#include "deck_forms.h"

#include "Console.h"
#include "atomic_file.h"
#include "bundle.h"
#include "card_code.h"
#include "compare.h"
#include "deck_sequence.h"
#include "guess.h"
#include "result_window.h"
#include "uihost.h"

#include <QDir>
#include <QFileInfo>

namespace zazozidapp {

namespace {

QString text(const char* key) {
    return tvcore::tr_key(QString::fromLatin1(key));
}

void tell(const QString& message) {
    tvgui::AlertSpec spec;
    spec.message = text("defoTitre");
    spec.informative = message;
    spec.buttons = {text("Ok")};
    tvgui::UiHost::instance().runAlert(spec);
}

// The deck's whole cards, or an empty array after telling the operator there are none.
QByteArray wholeDeck(const card::Console& console) {
    const QByteArray& deck = console.core().paquets();
    // Rounds the size down to whole cards: a deck of two and a half cards keeps two.
    const QByteArray whole = deck.left(deck.size() / card::kCardBytes * card::kCardBytes);
    if (whole.isEmpty()) tell(text("erreur06"));
    return whole;
}

} // namespace

tvgui::ResultWindow* compareWithFile(card::Console& console, const QString& folder, QWidget* parent) {
    const QByteArray mine = wholeDeck(console);
    if (mine.isEmpty()) return nullptr;
    tvgui::FilePanelSpec spec;
    spec.kind = tvgui::FilePanelSpec::Open;
    spec.message = text("outil_compareQuoi");
    spec.startFolder = folder;
    spec.nameFilters = {text("filtrePaquets"), text("filtreBrt"), text("filtreCbn"), text("filtreTexteDeck")};
    const QString path = tvgui::UiHost::instance().runFilePanel(spec);
    if (path.isEmpty()) return nullptr;
    QByteArray bytes;
    QString why;
    // A read failure is shown with the native path on the first line and the reason below it.
    if (!tvcore::readWholeFile(path, &bytes, &why)) {
        tell(QDir::toNativeSeparators(path) + QStringLiteral("\n") + why);
        return nullptr;
    }
    // The other deck in whatever form it is kept; a text deck is punched through the table in use.
    QByteArray other;
    // The form is chosen from the file's name. A raw capture is checked with captureProblem before
    // it is parsed, and it is cut to whole cards like the console's deck.
    switch (card::deckInputForName(path)) {
    case card::DeckInput::Brt: {
        why = card::captureProblem(bytes);
        if (!why.isEmpty()) break;
        const QByteArray words = card::parseCapture(bytes);
        other = words.left(words.size() / card::kCardBytes * card::kCardBytes);
        break;
    }
    case card::DeckInput::Cbn:
        if (!card::fromColumnBinary(bytes, &other, &why)) other.clear();
        break;
    case card::DeckInput::Text:
        if (!card::fromTextDeck(bytes,
                                card::KeypunchInverse(console.core().tableCode(), console.core().defined()),
                                &other, &why))
            other.clear();
        break;
    }
    // A failed conversion is reported and stops the command. An empty result with no reason, such
    // as a capture holding no whole card, goes on to the comparison as an empty deck.
    if (other.isEmpty() && !why.isEmpty()) {
        tell(QDir::toNativeSeparators(path) + QStringLiteral("\n") + why);
        return nullptr;
    }
    const card::DeckComparison c = card::compareDecks(mine, other);
    QString report = text("outil_compareAB")
                         .arg(mine.size() / card::kCardBytes)
                         .arg(QDir::toNativeSeparators(path))
                         .arg(other.size() / card::kCardBytes);
    report += QStringLiteral("\n\n");
    report += card::describeComparison(c, mine, other, 500).join(QLatin1Char('\n'));
    return tvgui::showResult(parent, text("outil_compare"), report);
}

tvgui::ResultWindow* suggestTable(card::Console& console, const QString& currentTable, QWidget* parent) {
    const QByteArray deck = wholeDeck(console);
    if (deck.isEmpty()) return nullptr;
    QStringList tables;
    const QDir shipped(tvcore::Bundle::main().resourceFolder());
    // Shipped tables are the .code files of the resource folder, in name order. The table in force
    // is added only if it is not already listed and exists on disk.
    for (const QString& name : shipped.entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name))
        tables << shipped.filePath(name);
    if (!currentTable.isEmpty() && !tables.contains(currentTable) && QFileInfo::exists(currentTable))
        tables << currentTable;
    const QList<card::DeckTableGuess> ranked = card::guessDeckTables(deck, tables);
    const QString report = card::describeDeckGuess(deck, ranked).join(QLatin1Char('\n')) + QLatin1Char('\n');
    return tvgui::showResult(parent, text("outil_suggere"), report, text("outil_scoreAide"));
}

namespace {

QStringList printedCards(const card::Console& console, const QByteArray& deck) {
    QStringList printed;
    // The loop test stops before any partial card, so each card read lies inside the deck.
    for (qsizetype at = 0; at + card::kCardBytes <= deck.size(); at += card::kCardBytes)
        printed << console.core().printedColumns(card::cardFromBytes(deck, at));
    return printed;
}

} // namespace

tvgui::ResultWindow* verifySequence(card::Console& console, QWidget* parent) {
    const QByteArray deck = wholeDeck(console);
    if (deck.isEmpty()) return nullptr;
    const card::SequenceReport r = card::checkSequence(printedCards(console, deck), card::SeqField());
    return tvgui::showResult(parent, text("outil_verifie"),
                             card::describeSequence(r, 500).join(QLatin1Char('\n')),
                             text("outil_verifieAide"));
}

bool sortBySequence(card::Console& console) {
    const QByteArray deck = wholeDeck(console);
    if (deck.isEmpty()) return false;
    const QStringList printed = printedCards(console, deck);
    // Without usable sequence numbers there is no order to sort by, so the operator is told and
    // nothing changes.
    if (!card::holdsSequence(printed, card::SeqField())) {
        tell(text("outil_trierSans"));
        return false;
    }
    const QList<qsizetype> order = card::sequenceOrder(printed, card::SeqField());
    qsizetype moved = 0;
    // Counts the positions whose card would change: for example, the order [0, 2, 1] gives 2.
    for (qsizetype i = 0; i < order.size(); ++i)
        if (order[i] != i) ++moved;
    if (moved == 0) {
        tell(text("outil_trierRien"));
        return false;
    }
    tvgui::AlertSpec ask;
    ask.message = text("defoTitre");
    ask.informative = text("outil_trierQ").arg(order.size()).arg(moved);
    ask.buttons = {text("outil_trier"), text("outil_annuler")};
    // Button 0 is "sort"; cancel and any other answer leave the deck as it is.
    if (tvgui::UiHost::instance().runAlert(ask) != 0) return false;
    QByteArray sorted;
    sorted.reserve(deck.size());
    // Each entry of order is a card index in the old deck, so its bytes are copied into the new
    // position.
    for (const qsizetype i : order)
        sorted.append(deck.constData() + i * card::kCardBytes, card::kCardBytes);
    console.replaceDeck(sorted);
    return true;
}

} // namespace zazozidapp
