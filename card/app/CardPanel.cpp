#include "CardPanel.h"

#include "bundle.h"

#include "Console.h"
#include "card_picture.h"
#include "deck_sequence.h"

#include <QPainter>
#include <QPen>

#include <utility>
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
    connect(&m_console, &card::Console::deckChanged, this, [this] { m_checked = -1; });
    connect(&m_console, &card::Console::cleared, this, [this] { m_checked = -1; });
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

void CardPanel::showCard(int card) {
    if (card < 1 || card > m_console.core().wholeCards()) return;
    m_chosen = true;
    m_shown = card;
    update();
}

void CardPanel::poll() {
    const qsizetype cards = m_console.core().wholeCards();
    // The deck has stopped growing (a reading ended, a file was opened, the deck sorted): its order
    // checked once, whether the panel is shown or not.
    if (cards == m_polled && cards != m_checked) checkOrder();
    m_polled = cards;
    if (!isVisible()) return;
    if (cards == m_seenCards && m_shown <= cards) return;
    // A new card (or a deck cleared or replaced) brings the panel back to the reading.
    m_seenCards = cards;
    showLast();
}

void CardPanel::checkOrder() {
    const card::ConsoleCore& core = m_console.core();
    m_checked = core.wholeCards();
    const QList<qint64> before = std::exchange(m_marks, {});
    m_problems.clear();
    QStringList printed;
    const QByteArray& deck = core.paquets();
    for (qsizetype at = 0; at + card::kCardBytes <= deck.size(); at += card::kCardBytes)
        printed << core.printedColumns(card::cardFromBytes(deck, at));
    const card::SequenceReport r = card::checkSequence(printed, card::SeqField());
    if (r.found) {
        for (const card::SeqProblem& p : r.problems) {
            if (m_marks.isEmpty() || m_marks.last() != p.card) m_marks << p.card;
            QString& what = m_problems[p.card];
            what += (what.isEmpty() ? QString() : QStringLiteral("; ")) + p.what;
        }
    }
    if (m_marks != before) m_console.markCards(m_marks);
    update();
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
    const QString problem = m_problems.value(m_shown);
    if (problem.isEmpty()) return;
    // A card the deck's order names as wrong: framed as the view marks it, and what is wrong said on it.
    p.resetTransform();
    const QRectF drawn((width() - size.width() * scale) / 2, (height() - size.height() * scale) / 2,
                       size.width() * scale, size.height() * scale);
    const QColor amber(255, 200, 120);
    p.setPen(QPen(amber, 4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(drawn.adjusted(2, 2, -2, -2));
    const QFontMetrics fm(font());
    const QString shown = fm.elidedText(problem, Qt::ElideRight, int(drawn.width()) - 16);
    const QRectF band(drawn.left() + 4, drawn.bottom() - fm.height() - 8, drawn.width() - 8, fm.height() + 4);
    p.fillRect(band, amber);
    p.setPen(Qt::black);
    p.drawText(band.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace zazozidapp
