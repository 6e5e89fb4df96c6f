// The card reader's USB interface board: one reader per process, its state in process-wide variables.
// Every operation takes one library lock, so the reading thread and the main thread's presence poll can
// call in at the same time; the lock is never held across the waits of a card-read pass.
#pragma once

#include <cstdint>

struct usb_dev_handle;

enum m600_error {
    M600_ERROR_SUCCESS = 0,
    M600_ERROR_ALREADY_INIT = 1,
    M600_ERROR_LIBUSB = 2, // any failing USB call, time-outs included
    M600_ERROR_NOT_INIT = 3,
    M600_ERROR_NOT_FOUND = 4, // no reader on the bus
    M600_ERROR_MEMORY = 5,
    M600_ERROR_TIMEOUT = 6,
    M600_ERROR_IO = 7,     // a reply shorter than M600_REPLY_SIZE
    M600_ERROR_EINVAL = 8, // used by the reading for a stop asked by the operator
};

// The bits of the alarm word that mean something of their own; a word with none of them is still an alarm.
enum : uint16_t {
    M600_ALARM_1 = 0x1,         // reported as the general alarm only
    M600_ALARM_2 = 0x2,         // reported as M600_BIT_ALARM_2
    M600_ALARM_4 = 0x4,         // reported as M600_BIT_ALARM_4
    M600_ALARM_NOT_READY = 0x8, // the reader is not ready; alone, the card-read pass resets it and waits
};

// Status bitmap bits.
enum : unsigned {
    M600_BIT_ERROR = 0x001,
    M600_BIT_OTHER_ERROR = 0x002,
    M600_BIT_USB_ERROR = 0x004,
    M600_BIT_ALARM = 0x008,
    M600_BIT_ALARM_2 = 0x010,
    M600_BIT_ALARM_4 = 0x020,
    M600_BIT_NOT_FOUND = 0x040,
    M600_BIT_NOT_READY = 0x080,
    M600_BIT_STOPPED = 0x100,
    M600_REPORT_MASK = M600_BIT_ERROR | M600_BIT_ALARM, // something to report to the operator
};

// Wire protocol.
enum : int {
    M600_VENDOR_ID = 0x2A2A,
    M600_PRODUCT_ID = 0xF00F,
    M600_CMD_READ_CARD = 0,
    M600_CMD_READ_ALARMS = 1,
    M600_CMD_RESET = 4,
    M600_REPLY_SIZE = 162, // callers' command/reply buffers hold at least this
    M600_COLUMNS = 80,
    M600_READY_POLLS = 8, // one-second polls after a reset
};

struct m600_handle {
    usb_dev_handle* usb_handle; // null after a failed reopen
    int ep_req;                 // bulk OUT, 1
    int ep_rep;                 // bulk IN, 0x82
};

extern m600_handle* myhandle;
extern uint16_t alarms;
extern uint16_t card_buffer[M600_COLUMNS];
extern int is_mach_le;

int m600_Init();
unsigned m600_open();
void m600_close();
void m600_cleanup();
bool isM600Open();
bool find_m600_device();
// The same probe for the half-second presence poll on the main thread: answers -1 at once, without
// touching the bus, while another thread is inside the library (an exchange and its retry can take
// several seconds when the board fails), 1 when a reader is on the bus, 0 when none is.
int m600_probe_device_nowait();
unsigned m600_get_state();
int m600_reset();
int m600_read_alarms();
unsigned m600_read_card();
int is_m600_ready(bool* ready);

// One exchange with one reopen-and-retry. The buffer holds the command in byte 0 and receives the reply
// (at least M600_REPLY_SIZE bytes). A null handle, or one whose reopen failed, is opened on demand first
// (code 4 when the reader is not on the bus); the missing handle is never used.
// A reply shorter than M600_REPLY_SIZE is a failed exchange (code 7, M600_ERROR_IO, after the retry); for
// the read-card command it is not retried, as the card has already gone through the reader.
int send_recv_cmd_or_reopen(m600_handle* handle, unsigned char* buffer);
// One exchange, no retry; a handle without a USB handle gives code 4, a short reply code 7.
int send_recv_cmd(m600_handle* handle, unsigned char* buffer);

uint16_t le16_to_mach(uint16_t value);
unsigned alarms_to_bitmap(uint16_t alarm_word);
unsigned error_to_bitmap(int code);

// The card-read pass into a destination of 80 columns (stored form, a set bit a hole). Returns the pass's
// error code; *alarm_word receives the alarm word the pass ends with (the value `alarms` takes),
// *columns 80 when a card was stored, else 0. Either out pointer may be null.
// The status bitmap is error_to_bitmap(code) when code is not 0, else alarms_to_bitmap(*alarm_word).
int m600_read_card_into(uint16_t dest[M600_COLUMNS], uint16_t* alarm_word, int* columns);

// What made an exchange fail, as a reading records it.
enum m600_fault {
    M600_FAULT_NONE = 0,
    M600_FAULT_TIMEOUT = 1, // the reply did not come in time
    M600_FAULT_WRITE = 2,   // the command could not be sent
    M600_FAULT_STALE = 3,   // the handle no longer reaches the board
    M600_FAULT_UNPLUG = 4,  // the board left the bus
    M600_FAULT_SHORT = 5,   // the reply came short
};

// The library's count of failed exchanges since it was loaded (retried or not), what made the last one
// fail, and how many card-read exchanges failed after the card had gone through the reader (the card is
// in the stacker, its columns never arrived).
struct m600_fault_tally {
    unsigned failures;
    int last_fault; // an m600_fault
    unsigned cards_lost;
    unsigned by_kind[6]; // failures of each m600_fault kind
};
m600_fault_tally m600_faults();

// The pause between the ready polls after a reset. Null restores the real sleep; tests install one that
// records the request and returns at once.
typedef void (*m600_sleep_function)(unsigned milliseconds);
void m600_set_sleep_function(m600_sleep_function fn);
