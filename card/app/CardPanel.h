#pragma once
// The card panel of the main window: the card just read, or the card the operator puts the cursor on in
// the console, drawn as a card (the same drawing as zazozid-cli render). It follows the deck at a display
// rate, so a fast reader does not spend the main thread on pictures.
#include "card_code.h"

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
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

public slots:
    // Shows the deck's last card and follows the reading again.
    void showLast();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void poll();
    void chooseFromCursor();

    card::Console& m_console;
    tvgui::LineView* m_view;
    QTimer m_timer;
    qsizetype m_seenCards = 0;
    int m_shown = 0;
    bool m_chosen = false; // the operator chose a card: stay on it until the deck grows
};

} // namespace zazozidapp
