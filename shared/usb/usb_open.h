// Finding a board on the bus and opening it as both device libraries do. Plain functions over the libusb
// 0.1 entry points: no Qt, so that the device libraries stay plain functions too.
#pragma once

struct usb_dev_handle;
struct usb_device;

namespace usbopen {

// What identifies a board and how it is opened.
struct Board {
    bool (*matches)(const struct usb_device* dev);
    int configuration;
    int interface;
};

// The outcomes, in the device library's own codes.
struct Outcomes {
    int opened;   // or, when probing, found
    int notFound; // no matching board on the bus
    int failed;   // found, but it could not be opened, configured or claimed
};

// Rescans the bus and finds the first board that matches in bus order. With probe, stops there (*out stays
// null). Otherwise opens it, sets its configuration and claims its interface; on any failure closes what
// was opened, so that nothing stays open and *out is null.
int openAndClaim(const Board& board, const Outcomes& outcomes, usb_dev_handle** out, bool probe);

} // namespace usbopen
