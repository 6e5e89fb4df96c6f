// The tape reader's USB interface board: finding it on the bus, opening it, and the one command/reply
// exchange the program uses. Plain functions over the libusb 0.1 API; the library keeps no thread and no
// lock, its callers keep two threads from using one handle at once.
#pragma once

#include <cstdint>

struct usb_dev_handle;
struct usb_device;

typedef enum tarvel_error {
    TARVEL_ERROR_SUCCESS = 0,
    TARVEL_ERROR_ALREADY_INIT = 1,
    TARVEL_ERROR_LIBUSB = 2, // any failing libusb call, time-outs included
    TARVEL_ERROR_NOT_INIT = 3,
    TARVEL_ERROR_NOT_FOUND = 4, // no board with vendrID/lectrID on the bus
    TARVEL_ERROR_MEMORY = 5,
    TARVEL_ERROR_TIMEOUT = 6,
    TARVEL_ERROR_IO = 7,
    TARVEL_ERROR_EINVAL = 8,
    TARVEL_ERROR_MAX = 9
} tarvel_error_t;

// What made an exchange fail, as the reading records it.
typedef enum tarvel_fault {
    TARVEL_FAULT_NONE = 0,
    TARVEL_FAULT_TIMEOUT = 1, // the reply did not come in time
    TARVEL_FAULT_WRITE = 2,   // the request could not be sent
    TARVEL_FAULT_STALE = 3,   // the handle no longer reaches the board (it was reset or re-enumerated)
    TARVEL_FAULT_UNPLUG = 4   // the board left the bus
} tarvel_fault_t;

typedef struct tarvel_handle {
    usb_dev_handle* usb_handle; // null after a failed reopen
    unsigned int ep_req;        // bulk OUT, always 1
    unsigned int ep_rep;        // bulk IN, always 0x82
    unsigned int failures;      // exchanges that failed on this handle, retried or not
    int last_fault;             // a tarvel_fault_t: what made the last of them fail
} tarvel_handle_t;

typedef uint8_t tarvel_bitmap_t;

// Request and reply share one buffer: the request is 36 bytes, the reply is read over it (35 bytes).
enum : int {
    TARVEL_REQUEST_SIZE = 36,
    TARVEL_REPLY_SIZE = 35,
    TARVEL_MAX_FRAMES = 32, // frames that fit in one reply, bytes 3 to 34
};

typedef uint8_t tarvel_cmd_t[TARVEL_REQUEST_SIZE];

// The request view of the buffer.
typedef struct tarvel_request {
    uint8_t req;    // 0: read frames
    uint8_t nchars; // frames asked for
    uint8_t dir;    // 1 forward, 0 backward
    uint8_t chars[33];
} tarvel_request_t;
static_assert(sizeof(tarvel_request_t) == TARVEL_REQUEST_SIZE);

// Byte offsets in the reply.
enum : int {
    TARVEL_REPLY_STATUS = 0,
    TARVEL_REPLY_NCHARS = 1,
    TARVEL_REPLY_FRAMES = 3,
};

// The board's identifiers; the controller sets them from its "device" table before the first open.
extern uint16_t vendrID;
extern uint16_t lectrID;

// A board identifier as the "device" table writes it: decimal, 0x-hexadecimal or 0-octal, read as "%i"
// reads it from at most the first 28 characters of text; the low 16 bits are kept. Text without a number
// gives 0 and *ok false (ok may be null).
uint16_t tarvel_parse_identifier(const char* text, bool* ok = nullptr);

tarvel_error_t tarvel_initialize();

// Stores a new handle in *handle on success; leaves it null on any failure.
tarvel_error_t tarvel_open(tarvel_handle_t** handle);

// One exchange (36 bytes written, up to 35 read back into cmd); after a failure, one reopen of the board
// into the same handle and one more exchange of the same request. A handle whose board could not be
// reopened (null usb_handle) is opened again on demand before its exchange; a null handle gives
// TARVEL_ERROR_NOT_FOUND.
// *received (when given) is set to the number of reply bytes that arrived, 0 after a failure: beyond them
// the buffer still holds the request. A short reply is no failure and is not retried (by the time it
// answers, the board has moved the tape past the frames it was sending): the caller takes only frames
// whose bytes arrived.
tarvel_error_t send_recv_cmd_or_reopen(tarvel_handle_t* handle, tarvel_cmd_t cmd, int* received = nullptr);

// 0 when a board with vendrID/lectrID is on the bus, -1 when none is. Rescans the bus, opens nothing.
int find_tarvel_device();

// Closes the board (when its usb_handle is not null) and frees the handle. Null is accepted.
void tarvel_close(tarvel_handle_t* handle);
