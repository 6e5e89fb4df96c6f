/*
 * An in-process bus that answers the usb.h calls with simulated boards. One Bus singleton holds
 * the plugged boards, the published usb_bus and usb_device lists, the open handle records and the
 * bus counters, all under one mutex that every Board accessor also takes. The wire functions stand
 * in for the library calls: open gives out a fake handle pointer that encodes a record id,
 * bulkWrite numbers the exchange, applies any fault and hands the request to the board, and
 * bulkRead waits out the board's pace and then copies the board's reply, shortened if a short is
 * set. A handle stays usable only while its board is plugged and its generation matches.
 */
#include "usbsim.h"

#include <usb.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace usbsim {

using Clock = std::chrono::steady_clock;

struct Board::State {
    uint16_t vendor = 0;
    uint16_t product = 0;
    bool plugged = false;
    int busNumber = 1;
    struct usb_device dev {};
    BoardCounters counters;
    // The number of bulk writes so far. An exchange's number is this count after the increment, so
    // the first exchange is 1. The faults and shortAt maps are keyed by it.
    int exchanges = 0;
    // Faults placed by exchange number; placing one again at the same number replaces the first.
    std::map<int, Fault> faults;
    // The reply length cap for a given exchange. A cap of 0 gives an empty reply.
    std::map<int, int> shortAt;
    // A cap on every reply's length; 0 means no cap.
    int shortAll = 0;
    double randomP = 0; // probability of a drawn fault per exchange, 0 for none
    std::mt19937_64 random;
    int randomShortExchange = 0; // the exchange whose reply a draw cut short, 0 for none
    // The raw draw for a drawn short reply. At the read it is reduced modulo the reply's size.
    uint64_t randomShortDraw = 0;
    bool refuseOpen = false;
    bool refuseConfiguration = false;
    bool refuseInterface = false;
    // Bumped when the board leaves the bus or re-enumerates: handles of an older generation are dead.
    int generation = 0;
    // A write is waiting for its read. A later write or any read clears it.
    bool hasPending = false;
    bool pendingTimesOut = false;
    int pendingExchange = 0;
    quint64 claimedBy = 0;                             // handle id holding interface 0, 0 when free
    std::chrono::steady_clock::time_point busyUntil{}; // end of the paced reply last given
};

namespace {

// Handle pointers are kHandleBase + id × 16, and idOf reverses this. For example, id 3 gives
// kHandleBase + 0x30. Nothing ever dereferences them.
constexpr uintptr_t kHandleBase = 0x51A0000000ull;
constexpr uintptr_t kHandleStep = 16;
// OUT endpoint 1 carries requests; 0x82 is IN endpoint 2 (bit 7 marks IN), which carries replies.
constexpr int kEpRequest = 1;
constexpr int kEpReply = 0x82;
// A paced wait sleeps in 5 ms slices, so it notices an unplug or reset within a slice.
constexpr int kSliceMs = 5;

// One open handle. generation is the board's generation at open, configured is set by
// setConfiguration(2), and claimed is set by claimInterface(0).
struct HandleRec {
    Board* board = nullptr;
    int generation = 0;
    bool configured = false;
    bool claimed = false;
};

} // namespace

struct Bus {
    std::mutex mutex;
    std::vector<std::unique_ptr<Board>> boards; // plug order; never destroyed before the process ends
    // The buses are kept in a std::map, so relink walks them in ascending bus number.
    std::map<int, std::unique_ptr<struct usb_bus>> busStructs;
    struct usb_bus* published = nullptr;
    BusCounters counters;
    std::map<quint64, HandleRec> handles;
    quint64 nextHandleId = 1;
    // Paced reads compare this before and after their wait and give up if it changed.
    int epoch = 0; // bumped by resetBus, wakes every paced reply
    // Device numbers are never reused, so a replug gets a new one. The uint8_t cast wraps after
    // 255.
    int nextDevnum = 1;

    static Board::State* state(Board& b) { return b.s; }
    static std::unique_ptr<TapeBoard> makeTape(uint16_t vendor, uint16_t product, QByteArray frames,
                                               double fps) {
        return std::unique_ptr<TapeBoard>(new TapeBoard(vendor, product, std::move(frames), fps));
    }
    static std::unique_ptr<CardBoard> makeCards(QList<Card> cards, double cpm) {
        return std::unique_ptr<CardBoard>(new CardBoard(std::move(cards), cpm));
    }

    static Bus& instance() {
        // Never destroyed: a reading thread still waiting on a paced reply while the program exits must
        // not find its board gone.
        static Bus* bus = new Bus;
        return *bus;
    }

    // Bus 1 always exists, so the published list has a bus even with nothing plugged.
    Bus() { ensureBus(1); }

    // Creates the bus on first use with a zeroed struct and a directory name like "001" for 1.
    struct usb_bus* ensureBus(int number) {
        auto& slot = busStructs[number];
        if (!slot) {
            slot = std::make_unique<struct usb_bus>();
            std::memset(slot.get(), 0, sizeof(struct usb_bus));
            std::snprintf(slot->dirname, sizeof slot->dirname, "%03d", number);
            slot->location = static_cast<uint32_t>(number);
        }
        return slot.get();
    }

    // Rebuilds the published lists from the boards now plugged, in bus order then plug order.
    void relink() {
        // The lists are rebuilt from scratch, so a board that was unplugged drops out of them
        // while its usb_device stays in memory.
        struct usb_bus* prevBus = nullptr;
        published = nullptr;
        for (auto& [number, bus] : busStructs) {
            bus->prev = prevBus;
            bus->next = nullptr;
            if (prevBus)
                prevBus->next = bus.get();
            else
                published = bus.get();
            prevBus = bus.get();
            struct usb_device* prevDev = nullptr;
            bus->devices = nullptr;
            for (auto& b : boards) {
                Board::State* s = b->s;
                if (!s->plugged || s->busNumber != number) continue;
                s->dev.bus = bus.get();
                s->dev.prev = prevDev;
                s->dev.next = nullptr;
                if (prevDev)
                    prevDev->next = &s->dev;
                else
                    bus->devices = &s->dev;
                prevDev = &s->dev;
            }
        }
    }

    // A bus number below 1 is taken as 1. The board is marked plugged here but appears in busses()
    // only after the next findBusses.
    template <class B> B& plug(std::unique_ptr<B> board, int busNumber) {
        std::lock_guard lock(mutex);
        ensureBus(std::max(1, busNumber));
        B& ref = *board;
        ref.s->busNumber = std::max(1, busNumber);
        plugLocked(ref);
        boards.push_back(std::move(board));
        return ref;
    }

    void plugLocked(Board& b) {
        b.s->plugged = true;
        b.s->dev.devnum = static_cast<uint8_t>(nextDevnum++);
        std::snprintf(b.s->dev.filename, sizeof b.s->dev.filename, "%03u", unsigned(b.s->dev.devnum));
    }

    void unplugLocked(Board& b) {
        b.s->plugged = false;
        // Bumping the generation makes every handle opened before this unplug dead, even after a
        // replug.
        ++b.s->generation;
        b.s->hasPending = false;
        b.s->claimedBy = 0;
    }

    // Returns 0 for any pointer not of the handle shape. Ids start at 1, so 0 never names a
    // record.
    static quint64 idOf(const usb_dev_handle* h) {
        const auto v = reinterpret_cast<uintptr_t>(h);
        if (v < kHandleBase || (v - kHandleBase) % kHandleStep != 0) return 0;
        return (v - kHandleBase) / kHandleStep;
    }

    // The record of a handle that is open, or null (and the misuse counted).
    HandleRec* lookup(usb_dev_handle* h) {
        // A null handle maps to id 0, which has no record, so it too counts as an invalid use.
        auto it = handles.find(idOf(h));
        if (!h || it == handles.end()) {
            ++counters.invalidHandleUses;
            return nullptr;
        }
        return &it->second;
    }

    // A handle is alive only if its board is plugged and nothing has bumped the generation since
    // it was opened.
    static bool alive(const HandleRec& r) {
        return r.board->s->plugged && r.generation == r.board->s->generation;
    }
};

// ---- Board -----------------------------------------------------------------------------------------

Board::Board(uint16_t vendor, uint16_t product) : s(new State) {
    s->vendor = vendor;
    s->product = product;
    // This is an 18-byte device descriptor. bNumConfigurations 2 goes with setConfiguration
    // accepting only configuration 2.
    s->dev.descriptor.bLength = 18;
    s->dev.descriptor.bDescriptorType = USB_DT_DEVICE;
    s->dev.descriptor.bcdUSB = 0x0200;
    s->dev.descriptor.bMaxPacketSize0 = 64;
    s->dev.descriptor.idVendor = vendor;
    s->dev.descriptor.idProduct = product;
    s->dev.descriptor.bNumConfigurations = 2;
}

Board::~Board() {
    delete s;
}

uint16_t Board::vendorId() const {
    return s->vendor;
}
uint16_t Board::productId() const {
    return s->product;
}

bool Board::isPlugged() const {
    std::lock_guard lock(Bus::instance().mutex);
    return s->plugged;
}

// This counts every record of this board, including dead handles that have not yet been closed.
int Board::openHandles() const {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    return int(std::count_if(bus.handles.begin(), bus.handles.end(),
                             [this](const auto& kv) { return kv.second.board == this; }));
}

BoardCounters Board::counters() const {
    std::lock_guard lock(Bus::instance().mutex);
    return s->counters;
}

int Board::exchanges() const {
    std::lock_guard lock(Bus::instance().mutex);
    return s->exchanges;
}

// Exchange numbers start at 1; see exchanges.
void Board::failAt(int exchange, Fault fault) {
    std::lock_guard lock(Bus::instance().mutex);
    s->faults[exchange] = fault;
}

// Re-seeding restarts the draw sequence, so the same seed and exchanges give the same faults. A
// probability that is not finite disables the draws; any other is clamped to the range 0 to 1.
void Board::setRandomFaults(uint64_t seed, double probability) {
    std::lock_guard lock(Bus::instance().mutex);
    s->random.seed(seed);
    s->randomP = std::isfinite(probability) ? std::clamp(probability, 0.0, 1.0) : 0.0;
    s->randomShortExchange = 0;
}

void Board::setShortReplies(int bytes) {
    std::lock_guard lock(Bus::instance().mutex);
    s->shortAll = std::max(0, bytes);
}

void Board::shortReplyAt(int exchange, int bytes) {
    std::lock_guard lock(Bus::instance().mutex);
    s->shortAt[exchange] = std::max(0, bytes);
}

void Board::setRefuseOpen(bool refuse) {
    std::lock_guard lock(Bus::instance().mutex);
    s->refuseOpen = refuse;
}

void Board::setRefuseConfiguration(bool refuse) {
    std::lock_guard lock(Bus::instance().mutex);
    s->refuseConfiguration = refuse;
}

void Board::setRefuseInterface(bool refuse) {
    std::lock_guard lock(Bus::instance().mutex);
    s->refuseInterface = refuse;
}

namespace {

// A device of another kind: present on the bus, silent on every transfer.
class OtherDevice final : public Board {
public:
    OtherDevice(uint16_t vendor, uint16_t product) : Board(vendor, product) {}

private:
    // A reply of false makes bulkRead return -ETIMEDOUT.
    void request(const QByteArray&) override {}
    bool reply(QByteArray*) override { return false; }
};

} // namespace

// ---- Tape board ------------------------------------------------------------------------------------

TapeBoard::TapeBoard(uint16_t vendor, uint16_t product, QByteArray frames, double fps)
    : Board(vendor, product), frames_(std::move(frames)), fps_(std::max(0.0, fps)) {}

qsizetype TapeBoard::position() const {
    std::lock_guard lock(Bus::instance().mutex);
    return pos_;
}

void TapeBoard::setPosition(qsizetype position) {
    std::lock_guard lock(Bus::instance().mutex);
    // Setting a position counts as threading, so the first request will not move it to an end.
    pos_ = std::clamp<qsizetype>(position, 0, frames_.size());
    threaded_ = true;
}

qsizetype TapeBoard::frameCount() const {
    std::lock_guard lock(Bus::instance().mutex);
    return frames_.size();
}

QByteArray TapeBoard::lastRequest() const {
    std::lock_guard lock(Bus::instance().mutex);
    return last_;
}

void TapeBoard::setFramesPerSecond(double fps) {
    std::lock_guard lock(Bus::instance().mutex);
    fps_ = std::max(0.0, fps);
}

// Request bytes: byte 0 is the command (0 reads frames), byte 1 is the frame count capped at 32,
// and byte 2 is the direction (0 means backward). Missing bytes count as 0.
void TapeBoard::request(const QByteArray& bytes) {
    last_ = bytes;
    auto byteAt = [&](int i) { return i < bytes.size() ? uint8_t(bytes[i]) : uint8_t(0); };
    pendingReq_ = byteAt(0);
    pending_ = std::min<int>(byteAt(1), 32);
    pendingDir_ = byteAt(2) == 0 ? 0 : 1;
    if (!threaded_) {
        // The operator threads the tape at the end it is to be read from.
        threaded_ = true;
        // Reading backward starts at the end of the tape; reading forward starts at frame 0.
        pos_ = pendingDir_ == 0 ? frames_.size() : 0;
    }
}

// For example, 32 frames at 1000 fps cost 32,000 µs. A non-read request, an unpaced board or no
// frames left costs 0.
qint64 TapeBoard::replyCostUs() const {
    if (fps_ <= 0 || pending_ <= 0 || pendingReq_ != 0) return 0;
    const qsizetype avail = pendingDir_ == 0 ? pos_ : frames_.size() - pos_;
    const qsizetype n = std::min<qsizetype>(pending_, avail);
    return qint64(std::llround(double(n) * 1e6 / fps_));
}

// Returns -1 when the request cannot be shortened. Otherwise pending_ becomes the frames that fit
// the budget; 10,000 µs at 1000 fps gives 10. It can become 0, and then the reply carries no
// frames.
qint64 TapeBoard::shortenReply(qint64 budgetUs) {
    if (fps_ <= 0 || pending_ <= 0 || pendingReq_ != 0) return -1;
    // A slow reader sends the frames that passed its head by the time-out.
    pending_ = int(std::clamp<qint64>(qint64(double(budgetUs) * fps_ / 1e6), 0, pending_));
    return replyCostUs();
}

bool TapeBoard::reply(QByteArray* out) {
    // 35 bytes, enough for byte 1's count plus up to 32 frames from byte 3 onward.
    out->fill('\0', 35);
    int n = 0;
    if (pendingReq_ == 0 && pending_ > 0) {
        if (pendingDir_ == 0) {
            // A backward read sends the frames nearest the head first, from pos_ - 1 downward.
            n = int(std::min<qsizetype>(pending_, pos_));
            for (int i = 0; i < n; ++i)
                (*out)[3 + i] = frames_[pos_ - 1 - i];
            pos_ -= n;
        } else {
            n = int(std::min<qsizetype>(pending_, frames_.size() - pos_));
            for (int i = 0; i < n; ++i)
                (*out)[3 + i] = frames_[pos_ + i];
            pos_ += n;
        }
    }
    (*out)[1] = char(n);
    // A second read without a new request finds pending_ at -1 and gets an empty reply with a
    // count of 0.
    pending_ = -1;
    return true;
}

// ---- Card board ------------------------------------------------------------------------------------

CardBoard::CardBoard(QList<Card> cards, double cpm)
    : Board(0x2A2A, 0xF00F), cards_(std::move(cards)), cpm_(std::max(0.0, cpm)) {}

int CardBoard::cardsLeft() const {
    std::lock_guard lock(Bus::instance().mutex);
    return int(cards_.size());
}

int CardBoard::resets() const {
    std::lock_guard lock(Bus::instance().mutex);
    return resets_;
}

int CardBoard::alarmReads() const {
    std::lock_guard lock(Bus::instance().mutex);
    return alarmReads_;
}

int CardBoard::cardReads() const {
    std::lock_guard lock(Bus::instance().mutex);
    return cardReads_;
}

void CardBoard::setNotReady(bool notReady) {
    std::lock_guard lock(Bus::instance().mutex);
    notReady_ = notReady;
}

void CardBoard::setAlarmWord(std::optional<uint16_t> word) {
    std::lock_guard lock(Bus::instance().mutex);
    forced_ = word;
}

void CardBoard::setCardsPerMinute(double cpm) {
    std::lock_guard lock(Bus::instance().mutex);
    cpm_ = std::max(0.0, cpm);
}

void CardBoard::addCards(const QList<Card>& cards) {
    std::lock_guard lock(Bus::instance().mutex);
    cards_.append(cards);
}

// Order of precedence: a forced word, then not ready (8), then an empty hopper (2), else 0.
uint16_t CardBoard::alarmWord() const {
    if (forced_) return *forced_;
    if (notReady_) return 8;
    return cards_.isEmpty() ? 2 : 0;
}

void CardBoard::request(const QByteArray& bytes) {
    // An empty request becomes -1, which falls to the default case and gets an all-zero reply.
    pendingCmd_ = bytes.isEmpty() ? -1 : uint8_t(bytes[0]);
}

// Only a card read with cards left is paced. For example, 600 cards per minute gives 60e6 / 600 =
// 100,000 µs per card.
qint64 CardBoard::replyCostUs() const {
    if (pendingCmd_ != 0 || cpm_ <= 0 || cards_.isEmpty()) return 0;
    return qint64(std::llround(60e6 / cpm_));
}

bool CardBoard::reply(QByteArray* out) {
    // 162 bytes: a 2-byte word at offset 0, then 80 column words from offset 2, each
    // little-endian.
    out->fill('\0', 162);
    auto putWord = [out](int offset, uint16_t w) {
        (*out)[offset] = char(w & 0xFF);
        (*out)[offset + 1] = char(w >> 8);
    };
    const int cmd = pendingCmd_;
    pendingCmd_ = -1;
    switch (cmd) {
    case 0: {
        if (cards_.isEmpty()) return false; // no card fed: the board never answers
        ++cardReads_;
        const Card card = cards_.takeFirst();
        // The board sends the columns with a hole as a cleared bit.
        for (int c = 0; c < 80; ++c)
            putWord(2 + 2 * c, uint16_t(~card[size_t(c)]));
        return true;
    }
    case 1:
        ++alarmReads_;
        putWord(0, alarmWord());
        return true;
    // A reset clears not-ready but leaves any forced alarm word in place.
    case 4:
        ++resets_;
        notReady_ = false;
        return true;
    default:
        return true;
    }
}

// ---- Plugging --------------------------------------------------------------------------------------

TapeBoard& plugTapeBoard(uint16_t vendor, uint16_t product, QByteArray frames, double framesPerSecond,
                         int bus) {
    return Bus::instance().plug(Bus::makeTape(vendor, product, std::move(frames), framesPerSecond), bus);
}

CardBoard& plugCardBoard(QList<Card> cards, double cardsPerMinute, int bus) {
    return Bus::instance().plug(Bus::makeCards(std::move(cards), cardsPerMinute), bus);
}

Board& plugOtherDevice(uint16_t vendor, uint16_t product, int bus) {
    return Bus::instance().plug(std::make_unique<OtherDevice>(vendor, product), bus);
}

// Unplugging a board that is already unplugged does nothing, so it does not bump the generation
// twice.
void unplug(Board& board) {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    if (Bus::state(board)->plugged) bus.unplugLocked(board);
}

// The board gets a new device number. Handles opened before the unplug stay dead.
void replug(Board& board) {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    if (!Bus::state(board)->plugged) bus.plugLocked(board);
}

// The boards stay in the list and can be replugged. Only the bus counters are cleared; each board
// keeps its own.
void resetBus() {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    for (auto& b : bus.boards)
        if (Bus::state(*b)->plugged) bus.unplugLocked(*b);
    // Handles stay known, dead, so that a library closing its old handle afterwards is not misuse.
    ++bus.epoch;
    bus.counters = {};
}

QList<Board*> pluggedBoards() {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    QList<Board*> plugged;
    for (auto& b : bus.boards)
        if (Bus::state(*b)->plugged) plugged.append(b.get());
    return plugged;
}

BusCounters busCounters() {
    std::lock_guard lock(Bus::instance().mutex);
    return Bus::instance().counters;
}

// ---- Wire ------------------------------------------------------------------------------------------

namespace wire {

void init() {
    std::lock_guard lock(Bus::instance().mutex);
    ++Bus::instance().counters.inits;
}

// The published lists change only here, so a plug or unplug shows in busses() after the next call.
int findBusses() {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    ++bus.counters.rescans;
    bus.relink();
    return 0;
}

int findDevices() {
    return findBusses();
}

struct usb_bus* busses() {
    std::lock_guard lock(Bus::instance().mutex);
    return Bus::instance().published;
}

// The board is found by the address of its usb_device. Record ids only grow, so a closed handle's
// pointer is never given out again.
usb_dev_handle* open(struct usb_device* dev) {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    for (auto& b : bus.boards) {
        if (&b->s->dev != dev) continue;
        if (!b->s->plugged || b->s->refuseOpen) return nullptr;
        const quint64 id = bus.nextHandleId++;
        bus.handles[id] = HandleRec{b.get(), b->s->generation, false, false};
        ++b->s->counters.opens;
        return reinterpret_cast<usb_dev_handle*>(kHandleBase + id * kHandleStep);
    }
    return nullptr;
}

// Only the record's existence is checked, so closing a dead handle works and frees any claim it
// held.
int close(usb_dev_handle* h) {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    HandleRec* r = bus.lookup(h);
    if (!r) return -EBADF;
    Board::State* s = r->board->s;
    ++s->counters.closes;
    const quint64 id = Bus::idOf(h);
    if (s->claimedBy == id) s->claimedBy = 0;
    bus.handles.erase(id);
    return 0;
}

// The attempt is counted even when it fails. A dead handle gives -ENODEV before a refusal is
// considered.
int setConfiguration(usb_dev_handle* h, int configuration) {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    HandleRec* r = bus.lookup(h);
    if (!r) return -EBADF;
    Board::State* s = r->board->s;
    ++s->counters.setConfigurations;
    if (!Bus::alive(*r)) return -ENODEV;
    if (s->refuseConfiguration) return -EPIPE;
    if (configuration != 2) return -EINVAL;
    r->configured = true;
    return 0;
}

int claimInterface(usb_dev_handle* h, int interface) {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    HandleRec* r = bus.lookup(h);
    if (!r) return -EBADF;
    Board::State* s = r->board->s;
    ++s->counters.claims;
    if (!Bus::alive(*r)) return -ENODEV;
    if (s->refuseInterface) return -EBUSY;
    // The interface can be claimed only after setConfiguration has succeeded on this same handle.
    if (interface != 0 || !r->configured) return -EINVAL;
    // As on a real bus, a second open of the board cannot claim what another handle holds.
    const quint64 id = Bus::idOf(h);
    if (s->claimedBy != 0 && s->claimedBy != id) return -EBUSY;
    s->claimedBy = id;
    r->claimed = true;
    return 0;
}

int releaseInterface(usb_dev_handle* h, int interface) {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    HandleRec* r = bus.lookup(h);
    if (!r) return -EBADF;
    // No liveness check is made, so a handle can release its interface after an unplug.
    if (interface != 0 || !r->claimed) return -EINVAL;
    r->claimed = false;
    if (r->board->s->claimedBy == Bus::idOf(h)) r->board->s->claimedBy = 0;
    return 0;
}

int bulkWrite(usb_dev_handle* h, int ep, const char* bytes, int size, int /*timeout*/) {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    HandleRec* r = bus.lookup(h);
    if (!r) return -EBADF;
    Board* board = r->board;
    Board::State* s = board->s;
    if (!Bus::alive(*r)) return -ENODEV;
    // The write is refused unless it goes to endpoint 1 on a claimed, live handle.
    if (ep != kEpRequest || !r->claimed || size < 0 || (size > 0 && !bytes)) return -EINVAL;

    const int exchange = ++s->exchanges;
    ++s->counters.writes;
    // A new write drops any reply that was never read.
    s->hasPending = false;
    std::optional<Fault> fault;
    if (auto f = s->faults.find(exchange); f != s->faults.end()) fault = f->second;
    if (s->randomP > 0) {
        // Every exchange takes its draws, so that the faults of a seed do not depend on the placed ones.
        const double u = double(s->random() >> 11) * 0x1.0p-53;
        const uint64_t kind = s->random() % 4;
        const uint64_t cut = s->random();
        // A placed fault or placed short takes priority; the drawn one is dropped, though its
        // draws are still spent.
        const bool placed = fault || s->shortAt.count(exchange) != 0;
        if (u < s->randomP && !placed) {
            if (kind == 0)
                fault = Fault::Timeout;
            else if (kind == 1)
                fault = Fault::WriteError;
            else if (kind == 2)
                fault = Fault::StaleHandle;
            else {
                s->randomShortExchange = exchange;
                s->randomShortDraw = cut;
            }
        }
    }
    if (fault) {
        ++s->counters.faults;
        switch (*fault) {
        case Fault::WriteError:
            return -EPIPE;
        case Fault::Unplug:
            bus.unplugLocked(*board);
            return -ENODEV;
        case Fault::StaleHandle:
            // The board stays on the bus, so a fresh open works while the old handles are dead.
            ++s->generation;
            s->claimedBy = 0;
            return -ENODEV;
        case Fault::Timeout:
            // The write appears to succeed, but the board never sees the request, and the next
            // read times out.
            s->hasPending = true;
            s->pendingTimesOut = true;
            s->pendingExchange = exchange;
            return size;
        }
    }
    board->request(QByteArray(bytes, size));
    s->hasPending = true;
    s->pendingTimesOut = false;
    s->pendingExchange = exchange;
    return size;
}

int bulkRead(usb_dev_handle* h, int ep, char* bytes, int size, int timeout) {
    Bus& bus = Bus::instance();
    std::unique_lock lock(bus.mutex);
    HandleRec* r = bus.lookup(h);
    if (!r) return -EBADF;
    Board* board = r->board;
    Board::State* s = board->s;
    if (!Bus::alive(*r)) return -ENODEV;
    if (ep != kEpReply || !r->claimed || size < 0 || (size > 0 && !bytes)) return -EINVAL;
    // Without a pending reply, the read returns -ETIMEDOUT at once instead of waiting out the
    // time-out.
    if (!s->hasPending || s->pendingTimesOut) {
        s->hasPending = false;
        ++s->counters.reads;
        return -ETIMEDOUT;
    }

    // Pace: the board works through its requests one after another, so its replies keep the set rate
    // however promptly they are asked for. It waits without holding the bus, and gives up at once when
    // unplugged or when the bus is reset.
    const qint64 cost = board->replyCostUs();
    if (cost > 0) {
        const auto now = Clock::now();
        // A reader that keeps asking is served on the board's own clock, so that wake-up delays do not
        // add up; one that paused starts afresh from now.
        const bool streaming = now - s->busyUntil < std::chrono::milliseconds(100);
        const auto start = streaming ? s->busyUntil : now;
        auto due = start + std::chrono::microseconds(cost);
        // A time-out of 0 or less means no limit.
        bool timesOut = timeout > 0 && due - now > std::chrono::milliseconds(timeout);
        if (timesOut) {
            // A pace too slow for one whole reply within the time-out: a board that can send what it has
            // by then does, so a slow pace reads slowly instead of failing.
            const auto budget = now + std::chrono::milliseconds(timeout) - start;
            const qint64 shortened =
                board->shortenReply(std::chrono::duration_cast<std::chrono::microseconds>(budget).count());
            if (shortened >= 0) {
                due = start + std::chrono::microseconds(shortened);
                timesOut = false;
            }
        }
        const auto until = timesOut ? now + std::chrono::milliseconds(timeout) : due;
        const int generation = r->generation;
        const int epoch = bus.epoch;
        // The mutex is released for the wait, so other calls and unplugs can proceed.
        lock.unlock();
        for (;;) {
            const auto t = Clock::now();
            if (t >= until) break;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(until - t, std::chrono::milliseconds(kSliceMs)));
            std::lock_guard check(bus.mutex);
            if (bus.epoch != epoch || !s->plugged || s->generation != generation) break;
        }
        lock.lock();
        // The handle may have been closed during the wait, so its record is looked up again.
        r = bus.lookup(h);
        if (!r) return -EBADF;
        if (!Bus::alive(*r) || bus.epoch != epoch) return -ENODEV;
        if (timesOut) {
            s->hasPending = false;
            ++s->counters.reads;
            return -ETIMEDOUT;
        }
        // The next reply is timed from this point when the reader asks again within 100 ms.
        s->busyUntil = due;
    }

    ++s->counters.reads;
    s->hasPending = false;
    QByteArray out;
    // A board with nothing to send, such as an empty hopper or another kind of device, gives
    // -ETIMEDOUT after any pacing.
    if (!board->reply(&out)) return -ETIMEDOUT;
    int n = std::min<int>(size, int(out.size()));
    // Order of precedence for shorts: a placed short, then a drawn one, then the all-replies cap.
    // A drawn cut of a 162-byte reply is the draw modulo 162, so it is always shorter.
    if (auto it = s->shortAt.find(s->pendingExchange); it != s->shortAt.end())
        n = std::min(n, it->second);
    else if (s->randomShortExchange == s->pendingExchange && !out.isEmpty())
        n = std::min(n, int(s->randomShortDraw % uint64_t(out.size())));
    else if (s->shortAll > 0)
        n = std::min(n, s->shortAll);
    // A fault is counted only when the reply really came back shorter. For example, a cap of 200
    // on a 35-byte reply is not counted.
    if (n < std::min<int>(size, int(out.size()))) ++s->counters.faults;
    if (n > 0) std::memcpy(bytes, out.constData(), size_t(n));
    return n;
}

// This works for dead handles too, as long as they are not closed.
struct usb_device* device(usb_dev_handle* h) {
    Bus& bus = Bus::instance();
    std::lock_guard lock(bus.mutex);
    HandleRec* r = bus.lookup(h);
    return r ? &r->board->s->dev : nullptr;
}

// Recognises a handle by its pointer shape and id range alone, so a closed handle still counts as
// a simulated one.
bool isSimHandle(const usb_dev_handle* h) {
    const quint64 id = Bus::idOf(h);
    if (id == 0) return false;
    std::lock_guard lock(Bus::instance().mutex);
    return id < Bus::instance().nextHandleId;
}

} // namespace wire
} // namespace usbsim
