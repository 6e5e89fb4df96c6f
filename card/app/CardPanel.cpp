#include "CardPanel.h"

#include "bundle.h"

#include "Console.h"
#include "card_picture.h"

#include <QPainter>
#include "line_view.h"

namespace zazozidapp {

namespace {
constexpr int kRefreshMs = 100;
constexpr int kMargin = 6;
} // namespace

CardPanel::CardPanel(card::Console& console, tvgui::LineView* view, QWidget* parent)
    : QWidget(parent), m_console(console), m_view(view) {
    setObjectName(QStringLiteral("o_carte"));
    setMinimumSize(300, 140);
    // Wider than this the card only takes height from the console.
    setMaximumHeight(heightForWidth(740));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CardPanel::poll);
    m_timer.start();
    if (m_view) connect(m_view, &tvgui::LineView::cursorPositionChanged, this, &CardPanel::chooseFromCursor);
    poll();
}

QSize CardPanel::sizeHint() const {
    return {480, heightForWidth(480)};
}

int CardPanel::heightForWidth(int width) const {
    const QSizeF card = card::cardPictureSize();
    return int((width - 2 * kMargin) * card.height() / card.width()) + 2 * kMargin;
}

void CardPanel::showLast() {
    m_chosen = false;
    m_shown = int(m_console.core().wholeCards());
    update();
}

void CardPanel::poll() {
    if (!isVisible()) return;
    const qsizetype cards = m_console.core().wholeCards();
    if (cards == m_seenCards && m_shown <= cards) return;
    // A new card (or a deck cleared or replaced) brings the panel back to the reading.
    m_seenCards = cards;
    showLast();
}

void CardPanel::chooseFromCursor() {
    // Only the operator's own moves: a view filled by a re-read or a clear moves the cursor too.
    if (!m_view || !m_view->hasFocus()) return;
    const qsizetype cards = m_console.core().wholeCards();
    const qsizetype line = m_view->cursorLine();
    // Text: one line per card; hexadecimal: five lines and an empty one.
    const qsizetype card = (m_console.core().lhexa() ? line / 6 : line) + 1;
    if (card < 1 || card > cards) return;
    m_chosen = true;
    m_shown = int(card);
    update();
}

void CardPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Mid));
    const QSizeF size = card::cardPictureSize();
    const double scale =
        std::min((width() - 2.0 * kMargin) / size.width(), (height() - 2.0 * kMargin) / size.height());
    if (scale <= 0) return;
    p.translate((width() - size.width() * scale) / 2, (height() - size.height() * scale) / 2);
    p.scale(scale, scale);
    const card::ConsoleCore& core = m_console.core();
    card::Card c{};
    QString printed;
    if (m_shown >= 1 && m_shown <= core.wholeCards()) {
        c = card::cardFromBytes(core.paquets(), qsizetype(m_shown - 1) * card::kCardBytes);
        printed = core.printedColumns(c);
    }
    card::drawCard(p, c, printed, m_shown, tvcore::tr_key(QStringLiteral("win_carteNumero")));
}

} // namespace zazozidapp
