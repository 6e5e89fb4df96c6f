#pragma once
// The preservation tools of the program's Tools menu: the capture in the console compared with a file, and
// the code tables ranked for it. Both show their result in a window of their own.
class QWidget;

namespace tape {
class Console;
}
namespace tvgui {
class ResultWindow;
}

namespace tarvelapp {

// Asks for a capture file and compares the console's capture with it; nullptr when there is nothing to
// compare or the operator cancelled.
tvgui::ResultWindow* compareWithFile(tape::Console& console, QWidget* parent);
// Ranks the shipped tables and the one in force for the console's capture.
tvgui::ResultWindow* suggestTable(tape::Console& console, QWidget* parent);
// The format check of the console's capture (tape_format.h): the format found, what it holds and every
// problem with its frame offset.
tvgui::ResultWindow* verifyCapture(tape::Console& console, QWidget* parent);

} // namespace tarvelapp
