#pragma once
// The card panel of the main window: the card just read, or the card the operator puts the cursor on in
// the console, drawn as a card (the same drawing as zazozid-cli render). It follows the deck at a display
// rate, so a fast reader does not spend the main thread on pictures.
#include "card_code.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace tvgui {
class LineView;
}

namespace card {
class Console;
}

namespace zazozidapp {

class CardPanel : public QWidget {
    Q_OBJECT
public:
    CardPanel(card::Console& console, tvgui::LineView* view, QWidget* parent = nullptr);

    // The card shown, counted from 1 (0: none).
    int shownCard() const { return m_shown; }
    // The cards the deck's sequence numbers name as wrong (from 1), found once the deck stops changing;
    // the console's view marks them too, and a marked card is drawn with what is wrong with it.
    const QList<qint64>& marks() const { return m_marks; }
    QString problemOf(qint64 card) const { return m_problems.value(card); }
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

public slots:
    // Shows the deck's last card and follows the reading again.
    void showLast();
    // Shows this card (from 1) until the deck grows.
    void showCard(int card);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void poll();
    void chooseFromCursor();
    void checkOrder();

    card::Console& m_console;
    tvgui::LineView* m_view;
    QTimer m_timer;
    qsizetype m_seenCards = 0;
    int m_shown = 0;
    bool m_chosen = false;    // the operator chose a card: stay on it until the deck grows
    qsizetype m_polled = -1;  // the deck's size at the last poll
    qsizetype m_checked = -1; // the deck's size when its order was last checked (-1: check again)
    QList<qint64> m_marks;
    QHash<qint64, QString> m_problems;
};

} // namespace zazozidapp
