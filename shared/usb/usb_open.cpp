/*
 * Rescans the bus through the libusb 0.1 entry points and picks the first device that the board's
 * matches accepts. It then opens, configures and claims that device, mapping each result onto the
 * caller's own codes.
 */
#include "usb_open.h"

#include <usb.h>

namespace usbopen {

int openAndClaim(const Board& board, const Outcomes& outcomes, usb_dev_handle** out, bool probe) {
    *out = nullptr;
    // Both rescans run first, so usb_busses reflects the bus as it is now.
    usb_find_busses();
    usb_find_devices();

    struct usb_device* found = nullptr;
    for (struct usb_bus* bus = usb_busses; bus && !found; bus = bus->next) {
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next) {
            if (board.matches(dev)) {
                found = dev;
                break;
            }
        }
    }
    if (!found) return outcomes.notFound;
    if (probe) return outcomes.opened;

    *out = usb_open(found);
    if (*out && usb_set_configuration(*out, board.configuration) == 0 &&
        usb_claim_interface(*out, board.interface) == 0)
        return outcomes.opened;
    if (*out) {
        usb_close(*out);
        *out = nullptr;
    }
    return outcomes.failed;
}

} // namespace usbopen
