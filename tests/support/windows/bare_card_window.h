#pragma once
// A plain set of unstyled widgets wired into a CardOutlets, without the console: how tests and benchmarks
// drive the card controller without the program's window. `window` owns every widget.
#include "usbControle.h"

#include <QWidget>

#include <memory>

namespace testsupport {

struct BareCardWindow {
    std::unique_ptr<QWidget> window;
    card::CardOutlets outlets;
};

std::unique_ptr<BareCardWindow> makeBareCardWindow();

} // namespace testsupport
