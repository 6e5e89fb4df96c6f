#include "tarvel.h"

#include "usb_open.h"

#include <usb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

uint16_t vendrID = 0;
uint16_t lectrID = 0;

uint16_t tarvel_parse_identifier(const char* text, bool* ok) {
    char ascii[29] = {}; // the text's first 28 characters, zero-terminated
    if (text != nullptr) std::memcpy(ascii, text, strnlen(text, sizeof ascii - 1));
    char* end = nullptr;
    const long long value = std::strtoll(ascii, &end, 0);
    const bool read = end != ascii;
    if (ok != nullptr) *ok = read;
    return read ? uint16_t(static_cast<unsigned long long>(value) & 0xFFFF) : 0;
}

namespace {

constexpr int kTimeoutMs = 2000;
constexpr int kConfiguration = 2;
constexpr int kInterface = 0;
constexpr unsigned kEpRequest = 1;
constexpr unsigned kEpReply = 0x82;

bool is_tarvel_device(const struct usb_device* dev) {
    return dev->descriptor.idVendor == vendrID && dev->descriptor.idProduct == lectrID;
}

void close_tarvel_usb_handle(usb_dev_handle* h) {
    usb_close(h);
}

// Finds the first matching board in bus order; with enum_only, stops there. Otherwise opens, configures
// and claims it, and on any failure closes what was opened so that nothing stays open.
tarvel_error_t open_tarvel_usb_handle(usb_dev_handle** out, int enum_only) {
    return tarvel_error_t(usbopen::openAndClaim(
        {&is_tarvel_device, kConfiguration, kInterface},
        {TARVEL_ERROR_SUCCESS, TARVEL_ERROR_NOT_FOUND, TARVEL_ERROR_LIBUSB}, out, enum_only != 0));
}

tarvel_handle_t* alloc_tarvel_handle() {
    return new (std::nothrow) tarvel_handle_t{nullptr, kEpRequest, kEpReply, 0, TARVEL_FAULT_NONE};
}

void free_tarvel_handle(tarvel_handle_t* h) {
    delete h;
}

// Counts a failed exchange and what made it fail, from the libusb status (a negative errno).
tarvel_error_t failed(tarvel_handle_t* h, int status, bool writing) {
    ++h->failures;
    if (status == -ETIMEDOUT)
        h->last_fault = TARVEL_FAULT_TIMEOUT;
    else if (status == -ENODEV)
        h->last_fault = TARVEL_FAULT_STALE;
    else
        h->last_fault = writing ? TARVEL_FAULT_WRITE : TARVEL_FAULT_TIMEOUT;
    return TARVEL_ERROR_LIBUSB;
}

tarvel_error_t send_recv_cmd(tarvel_handle_t* h, tarvel_cmd_t cmd, int* received) {
    *received = 0;
    char* bytes = reinterpret_cast<char*>(cmd);
    if (const int w = usb_bulk_write(h->usb_handle, static_cast<int>(h->ep_req), bytes, TARVEL_REQUEST_SIZE,
                                     kTimeoutMs);
        w < 0)
        return failed(h, w, true);
    const int n =
        usb_bulk_read(h->usb_handle, static_cast<int>(h->ep_rep), bytes, TARVEL_REPLY_SIZE, kTimeoutMs);
    if (n < 0) return failed(h, n, false);
    *received = n < TARVEL_REPLY_SIZE ? n : TARVEL_REPLY_SIZE;
    return TARVEL_ERROR_SUCCESS;
}

} // namespace

tarvel_error_t tarvel_initialize() {
    usb_init();
    return TARVEL_ERROR_SUCCESS;
}

tarvel_error_t tarvel_open(tarvel_handle_t** handle) {
    *handle = nullptr;
    usb_dev_handle* usb = nullptr;
    const tarvel_error_t err = open_tarvel_usb_handle(&usb, 0);
    if (err != TARVEL_ERROR_SUCCESS) return err;
    tarvel_handle_t* h = alloc_tarvel_handle();
    if (!h) {
        close_tarvel_usb_handle(usb);
        return TARVEL_ERROR_MEMORY;
    }
    h->usb_handle = usb;
    *handle = h;
    return TARVEL_ERROR_SUCCESS;
}

int find_tarvel_device() {
    usb_dev_handle* unused = nullptr;
    return open_tarvel_usb_handle(&unused, 1) == TARVEL_ERROR_NOT_FOUND ? -1 : 0;
}

tarvel_error_t send_recv_cmd_or_reopen(tarvel_handle_t* handle, tarvel_cmd_t cmd, int* received) {
    int got = 0;
    if (!received) received = &got;
    *received = 0;
    if (!handle) return TARVEL_ERROR_NOT_FOUND;

    // A failed read may have left part of a reply over the request: the retry sends the request again.
    tarvel_cmd_t request;
    std::memcpy(request, cmd, sizeof request);
    if (handle->usb_handle) {
        if (send_recv_cmd(handle, cmd, received) == TARVEL_ERROR_SUCCESS) return TARVEL_ERROR_SUCCESS;
        // A board that has left the bus keeps its stale handle; the caller decides what to do next.
        if (find_tarvel_device() != 0) {
            handle->last_fault = TARVEL_FAULT_UNPLUG;
            return TARVEL_ERROR_NOT_FOUND;
        }
        close_tarvel_usb_handle(handle->usb_handle);
        handle->usb_handle = nullptr;
        std::memcpy(cmd, request, sizeof request);
    }
    // Also reached when an earlier reopen failed: the missing handle is never given to libusb, the
    // board is opened on demand (TARVEL_ERROR_NOT_FOUND when it is not on the bus).

    const tarvel_error_t err = open_tarvel_usb_handle(&handle->usb_handle, 0);
    if (err != TARVEL_ERROR_SUCCESS) return err;
    return send_recv_cmd(handle, cmd, received);
}

void tarvel_close(tarvel_handle_t* handle) {
    if (!handle) return;
    if (handle->usb_handle) close_tarvel_usb_handle(handle->usb_handle);
    free_tarvel_handle(handle);
}
