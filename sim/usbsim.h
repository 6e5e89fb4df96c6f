// An in-process USB bus with simulated interface boards that speak the boards' real wire protocol, so that
// the unchanged device libraries, the programs (--simulate) and the tests run without hardware.
//
// The boards take data, not files: a tape board a run of frames, a card board a deck of cards in stored
// form (80 words, a set bit a hole). Everything here is thread-safe; paced replies sleep in short slices
// without holding the bus lock, and end at once when their board is unplugged or the bus is reset.
//
// Programs: call usbbackend::useSimulator() and plug a board before the device library's first open.
#pragma once

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <optional>

struct usb_bus;
struct usb_device;
struct usb_dev_handle;

namespace usbsim {

// The libusb 0.1 entry points of the simulated bus, called by the backend (shared/usb).
namespace wire {
void init();
int findBusses();
int findDevices();
struct usb_bus* busses();
usb_dev_handle* open(struct usb_device* dev);
int close(usb_dev_handle* h);
int setConfiguration(usb_dev_handle* h, int configuration);
int claimInterface(usb_dev_handle* h, int interface);
int releaseInterface(usb_dev_handle* h, int interface);
int bulkWrite(usb_dev_handle* h, int ep, const char* bytes, int size, int timeout);
int bulkRead(usb_dev_handle* h, int ep, char* bytes, int size, int timeout);
struct usb_device* device(usb_dev_handle* h);
// True for any handle this bus ever issued (so the real library is never given one).
bool isSimHandle(const usb_dev_handle* h);
} // namespace wire

// Faults a test can place at the k-th exchange of a board (a write opens an exchange; k counts from 1 over
// the board's whole life, see Board::exchanges()).
enum class Fault {
    Timeout, // the write is taken, no reply comes: the read answers -ETIMEDOUT at once, nothing is consumed
    WriteError,  // the write fails (-EPIPE); nothing is read
    Unplug,      // the board leaves the bus at that write (-ENODEV) and stays away until replug()
    StaleHandle, // the board re-enumerates: open handles turn invalid (-ENODEV), a new open works
};

struct BoardCounters {
    int opens = 0;             // successful usb_open calls
    int closes = 0;            // usb_close calls on this board's handles
    int setConfigurations = 0; // usb_set_configuration calls
    int claims = 0;            // usb_claim_interface calls
    int writes = 0;            // bulk writes, each one exchange
    int reads = 0;             // bulk reads
    int faults = 0;            // exchanges that failed or whose reply was cut short, placed or drawn
};

struct BusCounters {
    int inits = 0;             // usb_init
    int rescans = 0;           // usb_find_busses + usb_find_devices calls
    int invalidHandleUses = 0; // calls with a null, closed or unknown handle: a library fault
};

class Board {
public:
    virtual ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    uint16_t vendorId() const;
    uint16_t productId() const;
    bool isPlugged() const;
    int openHandles() const;
    BoardCounters counters() const;
    int exchanges() const;

    void failAt(int exchange, Fault fault);
    // Faults drawn for every exchange from `seed`: with `probability` (0 to 1) an exchange fails as a
    // time-out, a write error, a stale handle or a reply cut short (to a length drawn below the full
    // reply), the kind drawn evenly. A fault placed with failAt() or shortReplyAt() takes precedence.
    // The same seed faults the same exchanges of the same run; probability 0 turns the draws off.
    void setRandomFaults(uint64_t seed, double probability);
    // Replies cut to `bytes` bytes: every reply, or only the reply of one exchange.
    void setShortReplies(int bytes); // 0 for full replies
    void shortReplyAt(int exchange, int bytes);
    void setRefuseOpen(bool refuse);
    void setRefuseConfiguration(bool refuse);
    void setRefuseInterface(bool refuse);

protected:
    Board(uint16_t vendor, uint16_t product);

    // Called under the bus lock. A write stores the request; replyCostUs() tells how long the board works
    // on it (microseconds, 0 for at once); reply() builds the answer.
    virtual void request(const QByteArray& bytes) = 0;
    virtual qint64 replyCostUs() const { return 0; }
    // The reply is due after the read's time-out: a board that can answer with part of it (what it has
    // by then) shortens it to what fits in budgetUs and answers the shortened reply's cost; -1 when it
    // cannot, and the read times out.
    virtual qint64 shortenReply(qint64 /*budgetUs*/) { return -1; }
    // Answers false when the board has nothing to say (the read then times out).
    virtual bool reply(QByteArray* out) = 0;

private:
    friend struct Bus;
    friend usb_dev_handle* wire::open(struct usb_device*);
    friend int wire::close(usb_dev_handle*);
    friend int wire::setConfiguration(usb_dev_handle*, int);
    friend int wire::claimInterface(usb_dev_handle*, int);
    friend int wire::releaseInterface(usb_dev_handle*, int);
    friend int wire::bulkWrite(usb_dev_handle*, int, const char*, int, int);
    friend int wire::bulkRead(usb_dev_handle*, int, char*, int, int);
    friend ::usb_device* wire::device(usb_dev_handle*);
    struct State;
    State* s;
};

class TapeBoard final : public Board {
public:
    // Position between frames: 0 before the first. Until its first request the tape is not threaded:
    // a first request backward starts from the end of the tape, a first request forward from its start.
    qsizetype position() const;
    void setPosition(qsizetype position);
    qsizetype frameCount() const;
    QByteArray lastRequest() const; // the 36 bytes of the latest write
    void setFramesPerSecond(double fps);

private:
    friend struct Bus;
    TapeBoard(uint16_t vendor, uint16_t product, QByteArray frames, double fps);
    void request(const QByteArray& bytes) override;
    qint64 replyCostUs() const override;
    qint64 shortenReply(qint64 budgetUs) override;
    bool reply(QByteArray* out) override;

    QByteArray frames_;
    qsizetype pos_ = 0;
    bool threaded_ = false;
    double fps_ = 0;
    QByteArray last_;
    int pending_ = -1; // frames asked for by the pending request, -1 when none
    int pendingDir_ = 1;
    int pendingReq_ = 0;
};

using Card = std::array<uint16_t, 80>;

// Commands 0 (read a card: the next card of the deck, or no reply at all once the hopper is empty),
// 1 (alarm word) and 4 (reset: ends the "not ready" state).
class CardBoard final : public Board {
public:
    int cardsLeft() const;
    int resets() const;
    int alarmReads() const;
    int cardReads() const;
    // The "not ready" start: alarm word 8 until the next reset command.
    void setNotReady(bool notReady);
    // Forces the alarm word the board answers (a reset does not clear it); nullopt for the normal word:
    // 8 while not ready, else 0 while cards remain and 2 once the hopper is empty.
    void setAlarmWord(std::optional<uint16_t> word);
    void setCardsPerMinute(double cpm);
    void addCards(const QList<Card>& cards);

private:
    friend struct Bus;
    CardBoard(QList<Card> cards, double cpm);
    void request(const QByteArray& bytes) override;
    qint64 replyCostUs() const override;
    bool reply(QByteArray* out) override;
    uint16_t alarmWord() const;

    QList<Card> cards_;
    double cpm_ = 0;
    bool notReady_ = false;
    std::optional<uint16_t> forced_;
    int pendingCmd_ = -1;
    int resets_ = 0;
    int alarmReads_ = 0;
    int cardReads_ = 0;
};

// Plugs a board on bus `bus` (1, 2, ...), after the boards already there. The board lives until the end of
// the process (resetBus() only unplugs it), so the reference stays valid.
TapeBoard& plugTapeBoard(uint16_t vendor, uint16_t product, QByteArray frames, double framesPerSecond = 0,
                         int bus = 1);
CardBoard& plugCardBoard(QList<Card> cards, double cardsPerMinute = 0, int bus = 1);
// A device of some other kind: it enumerates, and answers no transfer.
Board& plugOtherDevice(uint16_t vendor, uint16_t product, int bus = 1);
void unplug(Board& board);
void replug(Board& board);
// The boards now on the bus, in plug order.
QList<Board*> pluggedBoards();
// Unplugs every board, wakes every paced reply, forgets every handle and zeroes the bus counters.
void resetBus();
BusCounters busCounters();

} // namespace usbsim
