#include "m600.h"

#include "usb_open.h"

#include <usb.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

m600_handle* myhandle = nullptr;
uint16_t alarms = 0;
uint16_t card_buffer[M600_COLUMNS] = {};
// Known before m600_Init so that a conversion made before it is still right.
int is_mach_le = std::endian::native == std::endian::little ? 1 : 0;

namespace {

constexpr int kTimeoutMs = 2000;
constexpr int kConfiguration = 2;
constexpr int kInterface = 0;
constexpr int kEpRequest = 1;
constexpr int kEpReply = 0x82;
constexpr unsigned kReadyPollMs = 1000;

// Serialises every library operation and libusb's shared bus list: the main thread's presence poll and
// state query run while the reading thread reads cards.
std::mutex g_lock;

void real_sleep(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
std::atomic<m600_sleep_function> g_sleep{&real_sleep};
m600_fault_tally g_faults{0, M600_FAULT_NONE, 0, {}}; // under g_lock

int noteFault(int kind, int code) {
    ++g_faults.failures;
    ++g_faults.by_kind[kind];
    g_faults.last_fault = kind;
    return code;
}

int usbFault(int status, bool writing) {
    if (status == -ETIMEDOUT) return M600_FAULT_TIMEOUT;
    if (status == -ENODEV) return M600_FAULT_STALE;
    return writing ? M600_FAULT_WRITE : M600_FAULT_TIMEOUT;
}

int get_is_mach_le() {
    const uint16_t probe = 0x0102;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 0x02 ? 1 : 0;
}

bool is_m600_device(const struct usb_device* dev) {
    return dev->descriptor.idVendor == M600_VENDOR_ID && dev->descriptor.idProduct == M600_PRODUCT_ID;
}

void close_m600_usb_handle(usb_dev_handle* h) {
    usb_close(h);
}

m600_handle* alloc_m600_handle() {
    return new (std::nothrow) m600_handle{nullptr, kEpRequest, kEpReply};
}

void free_m600_handle(m600_handle* h) {
    delete h;
}

// Finds the first reader in bus order; with probe, stops there. Otherwise opens, configures and claims it,
// and on any failure closes what was opened so that nothing stays open.
int open_m600_usb_handle(usb_dev_handle** out, int probe) {
    return usbopen::openAndClaim({&is_m600_device, kConfiguration, kInterface},
                                 {M600_ERROR_SUCCESS, M600_ERROR_NOT_FOUND, M600_ERROR_LIBUSB}, out,
                                 probe != 0);
}

int find_m600_dev() {
    usb_dev_handle* unused = nullptr;
    return open_m600_usb_handle(&unused, 1) == M600_ERROR_NOT_FOUND ? -1 : 0;
}

// Opens the reader into the library's record when the record or its USB handle is missing, so that no
// transfer ever reaches libusb with a null handle. Answers the record to use, or null with *code set.
m600_handle* usable_handle(m600_handle* h, int* code) {
    if (!h) {
        if (!myhandle) {
            usb_dev_handle* usb = nullptr;
            *code = open_m600_usb_handle(&usb, 0);
            if (*code != M600_ERROR_SUCCESS) return nullptr;
            myhandle = alloc_m600_handle();
            if (!myhandle) {
                close_m600_usb_handle(usb);
                *code = M600_ERROR_MEMORY;
                return nullptr;
            }
            myhandle->usb_handle = usb;
            *code = M600_ERROR_SUCCESS;
            return myhandle;
        }
        h = myhandle;
    }
    if (!h->usb_handle) {
        *code = open_m600_usb_handle(&h->usb_handle, 0);
        if (*code != M600_ERROR_SUCCESS) return nullptr;
    }
    *code = M600_ERROR_SUCCESS;
    return h;
}

int send_recv_cmd_unlocked(m600_handle* h, unsigned char* buffer) {
    if (!h || !h->usb_handle) return M600_ERROR_NOT_FOUND;
    char* bytes = reinterpret_cast<char*>(buffer);
    if (const int w = usb_bulk_write(h->usb_handle, h->ep_req, bytes, 1, kTimeoutMs); w < 0)
        return noteFault(usbFault(w, true), M600_ERROR_LIBUSB);
    const int n = usb_bulk_read(h->usb_handle, h->ep_rep, bytes, M600_REPLY_SIZE, kTimeoutMs);
    if (n < 0) return noteFault(usbFault(n, false), M600_ERROR_LIBUSB);
    // Every reply is 162 bytes. Beyond a short one the buffer holds what it held before (the command,
    // an earlier card), which must never pass for the board's answer.
    if (n < M600_REPLY_SIZE) return noteFault(M600_FAULT_SHORT, M600_ERROR_IO);
    return M600_ERROR_SUCCESS;
}

int send_recv_cmd_or_reopen_unlocked(m600_handle* handle, unsigned char* buffer) {
    m600_handle* const current = handle ? handle : myhandle;
    const bool wasOpen = current && current->usb_handle;
    int code = M600_ERROR_SUCCESS;
    m600_handle* h = usable_handle(handle, &code);
    if (!h) return code;
    if (!wasOpen) return send_recv_cmd_unlocked(h, buffer); // just opened on demand: this is the first try

    const unsigned char command = buffer[0];
    code = send_recv_cmd_unlocked(h, buffer);
    if (code == M600_ERROR_SUCCESS) return M600_ERROR_SUCCESS;
    // A card whose reply came short has gone through the reader: asking again would read the next card
    // in its place, and the deck would lose one without a word.
    if (code == M600_ERROR_IO && command == M600_CMD_READ_CARD) {
        ++g_faults.cards_lost;
        return code;
    }
    if (find_m600_dev() != 0) {
        // The failure was the board leaving the bus, whatever the exchange saw of it.
        --g_faults.by_kind[g_faults.last_fault];
        ++g_faults.by_kind[M600_FAULT_UNPLUG];
        g_faults.last_fault = M600_FAULT_UNPLUG;
        return M600_ERROR_NOT_FOUND;
    }
    close_m600_usb_handle(h->usb_handle);
    h->usb_handle = nullptr;
    code = open_m600_usb_handle(&h->usb_handle, 0);
    if (code != M600_ERROR_SUCCESS) return code;
    // A short reply may have overwritten the command.
    buffer[0] = command;
    return send_recv_cmd_unlocked(h, buffer);
}

int reset_m600_unlocked(m600_handle* handle) {
    int code = M600_ERROR_SUCCESS;
    m600_handle* h = usable_handle(handle, &code);
    if (!h) return code;
    unsigned char buffer[M600_REPLY_SIZE] = {M600_CMD_RESET};
    const int sent = send_recv_cmd_unlocked(h, buffer);
    // The reset's reply says nothing that is used: a short one still means the board took the command.
    return sent == M600_ERROR_IO ? int(M600_ERROR_SUCCESS) : sent;
}

int read_alarms_unlocked() {
    alarms = 0;
    unsigned char buffer[M600_REPLY_SIZE] = {M600_CMD_READ_ALARMS};
    const int code = send_recv_cmd_or_reopen_unlocked(myhandle, buffer);
    if (code != M600_ERROR_SUCCESS) return code;
    uint16_t word = 0;
    std::memcpy(&word, buffer, sizeof word);
    alarms = le16_to_mach(word);
    return M600_ERROR_SUCCESS;
}

} // namespace

int m600_Init() {
    std::lock_guard lock(g_lock);
    is_mach_le = get_is_mach_le();
    usb_init();
    return 0;
}

unsigned m600_open() {
    std::lock_guard lock(g_lock);
    // Opening again (or after an on-demand open) must not strand the earlier record: its interface would
    // stay claimed and the new open could not claim it.
    if (myhandle) {
        if (myhandle->usb_handle) close_m600_usb_handle(myhandle->usb_handle);
        free_m600_handle(myhandle);
    }
    myhandle = nullptr;
    usb_dev_handle* usb = nullptr;
    int code = open_m600_usb_handle(&usb, 0);
    if (code == M600_ERROR_SUCCESS) {
        m600_handle* h = alloc_m600_handle();
        if (h) {
            h->usb_handle = usb;
            myhandle = h;
        } else {
            close_m600_usb_handle(usb);
            code = M600_ERROR_MEMORY;
        }
    }
    return error_to_bitmap(code);
}

void m600_close() {
    std::lock_guard lock(g_lock);
    if (!myhandle) return;
    if (myhandle->usb_handle) close_m600_usb_handle(myhandle->usb_handle);
    free_m600_handle(myhandle);
    myhandle = nullptr;
}

void m600_cleanup() {}

bool isM600Open() {
    std::lock_guard lock(g_lock);
    return myhandle != nullptr;
}

bool find_m600_device() {
    std::lock_guard lock(g_lock);
    return find_m600_dev() == 0;
}

int m600_probe_device_nowait() {
    std::unique_lock lock(g_lock, std::try_to_lock);
    if (!lock.owns_lock()) return -1;
    return find_m600_dev() == 0 ? 1 : 0;
}

unsigned m600_get_state() {
    std::lock_guard lock(g_lock);
    if (find_m600_dev() != 0) return error_to_bitmap(M600_ERROR_NOT_FOUND);
    const int code = read_alarms_unlocked();
    return code != M600_ERROR_SUCCESS ? error_to_bitmap(code) : alarms_to_bitmap(alarms);
}

int m600_reset() {
    std::lock_guard lock(g_lock);
    return reset_m600_unlocked(myhandle);
}

int m600_read_alarms() {
    std::lock_guard lock(g_lock);
    return read_alarms_unlocked();
}

int is_m600_ready(bool* ready) {
    std::lock_guard lock(g_lock);
    const int code = read_alarms_unlocked();
    if (code == M600_ERROR_SUCCESS && ready) *ready = (alarms & M600_ALARM_NOT_READY) == 0;
    return code;
}

int send_recv_cmd_or_reopen(m600_handle* handle, unsigned char* buffer) {
    std::lock_guard lock(g_lock);
    return send_recv_cmd_or_reopen_unlocked(handle, buffer);
}

int send_recv_cmd(m600_handle* handle, unsigned char* buffer) {
    std::lock_guard lock(g_lock);
    return send_recv_cmd_unlocked(handle, buffer);
}

uint16_t le16_to_mach(uint16_t value) {
    return is_mach_le ? value : static_cast<uint16_t>((value >> 8) | (value << 8));
}

unsigned alarms_to_bitmap(uint16_t a) {
    if (a & M600_ALARM_2) return M600_BIT_ALARM | M600_BIT_ALARM_2;
    if (a & M600_ALARM_4) return M600_BIT_ALARM | M600_BIT_ALARM_4;
    if (a & M600_ALARM_NOT_READY) return M600_BIT_ALARM | M600_BIT_NOT_READY;
    if (a & M600_ALARM_1) return M600_BIT_ALARM;
    return 0;
}

unsigned error_to_bitmap(int code) {
    switch (code) {
    case M600_ERROR_SUCCESS:
        return 0;
    case M600_ERROR_LIBUSB:
    case M600_ERROR_TIMEOUT:
    case M600_ERROR_IO:
        return M600_BIT_ERROR | M600_BIT_USB_ERROR;
    case M600_ERROR_NOT_FOUND:
        return M600_BIT_ERROR | M600_BIT_NOT_FOUND;
    case M600_ERROR_EINVAL:
        return M600_BIT_ERROR | M600_BIT_STOPPED;
    default:
        return M600_BIT_ERROR | M600_BIT_OTHER_ERROR;
    }
}

int m600_read_card_into(uint16_t dest[M600_COLUMNS], uint16_t* alarm_word, int* columns) {
    // Each step takes the lock on its own: the presence poll must not wait out the eight-second pause.
    if (columns) *columns = 0;
    uint16_t word = 0;
    auto finish = [&](int code) {
        if (alarm_word) *alarm_word = word;
        return code;
    };

    int code = M600_ERROR_SUCCESS;
    {
        std::lock_guard lock(g_lock);
        code = read_alarms_unlocked();
        word = alarms;
    }
    if (code != M600_ERROR_SUCCESS) return finish(code);

    if (word == M600_ALARM_NOT_READY) {
        code = m600_reset();
        if (code != M600_ERROR_SUCCESS) return finish(code);
        // Readiness does not cut the wait short: the reader needs the whole pause after a reset.
        for (int poll = 0; poll < M600_READY_POLLS; ++poll) {
            bool ready = false;
            code = is_m600_ready(&ready);
            {
                std::lock_guard lock(g_lock);
                word = alarms;
            }
            if (code != M600_ERROR_SUCCESS) return finish(code);
            g_sleep.load()(kReadyPollMs);
        }
    } else if (word != 0) {
        std::lock_guard lock(g_lock);
        alarms &= uint16_t(~M600_ALARM_NOT_READY);
        word &= uint16_t(~M600_ALARM_NOT_READY);
        return finish(M600_ERROR_SUCCESS);
    }

    unsigned char buffer[M600_REPLY_SIZE] = {M600_CMD_READ_CARD};
    {
        // myhandle is read under the lock too: the main thread may open the reader again meanwhile
        // (m600_open frees the record it replaces).
        std::lock_guard lock(g_lock);
        code = send_recv_cmd_or_reopen_unlocked(myhandle, buffer);
    }
    if (code != M600_ERROR_SUCCESS) return finish(code);
    for (int c = 0; c < M600_COLUMNS; ++c) {
        uint16_t w = 0;
        std::memcpy(&w, buffer + 2 + 2 * std::size_t(c), sizeof w);
        dest[c] = static_cast<uint16_t>(le16_to_mach(w) ^ 0xFFFF);
    }
    if (columns) *columns = M600_COLUMNS;
    return finish(M600_ERROR_SUCCESS);
}

unsigned m600_read_card() {
    uint16_t card[M600_COLUMNS];
    uint16_t word = 0;
    int columns = 0;
    const int code = m600_read_card_into(card, &word, &columns);
    if (columns == M600_COLUMNS) {
        std::lock_guard lock(g_lock);
        std::memcpy(card_buffer, card, sizeof card);
    }
    return code != M600_ERROR_SUCCESS ? error_to_bitmap(code) : alarms_to_bitmap(word);
}

m600_fault_tally m600_faults() {
    std::lock_guard lock(g_lock);
    return g_faults;
}

void m600_set_sleep_function(m600_sleep_function fn) {
    g_sleep.store(fn ? fn : &real_sleep);
}
