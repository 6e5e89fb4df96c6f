// The libusb 0.1 entry points the device libraries call (usb_init, usb_find_busses, usb_find_devices,
// usb_busses, usb_open, usb_close, usb_set_configuration, usb_claim_interface, usb_bulk_write,
// usb_bulk_read, ...) are defined by this library, which hands each call at run time either to the real
// libusb 0.1 (loaded on first use) or to the simulated bus of sim/usbsim.h.
//
// The real library is the default. A program started with --simulate calls useSimulator() before the
// device library's first call, then plugs its board (usbsim::plugTapeBoard / plugCardBoard).
#pragma once

#include <QString>

namespace usbbackend {

// Routes every call to the real libusb 0.1, loading it when needed. False (with the reason in *error)
// when the library cannot be loaded; the entry points then behave as an empty bus.
bool useRealLibusb(QString* error = nullptr);
void useSimulator();
bool isSimulated();

// The address the real library's function `name` was resolved to (null when not loaded or unknown), so a
// test can check where calls really go.
void* realFunction(const char* name);

} // namespace usbbackend
