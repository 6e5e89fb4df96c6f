#pragma once
// A plain set of unstyled widgets wired into a TapeOutlets, without the console: how tests and benchmarks
// drive the tape controller without the program's window. The two widgets own every other one.
#include "AppDelegate.h"

#include <QWidget>

#include <memory>

namespace testsupport {

struct BareTapeWindow {
    std::unique_ptr<QWidget> window; // o_fenetre
    std::unique_ptr<QWidget> panel;  // o_Prefer
    TapeOutlets outlets;
};

// extentColumns: the choices of how far to read (at least one).
std::unique_ptr<BareTapeWindow> makeBareTapeWindow(int extentColumns = 2);

} // namespace testsupport
