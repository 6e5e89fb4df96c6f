#pragma once
// What every test of Tarvel's shown windows stands on: the program's resources with its English texts,
// settings of the test's own in a folder that goes with it, the recording dialog host, a clean simulated
// bus; and the wait on the event loop through which a reading's batches reach the main thread.
#include "bundle.h"
#include "defaults.h"
#include "uihost.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tapetest {

// The simulated board's identity, as the program's device strings name it.
inline constexpr quint16 kVendor = 0x2a2a;
inline constexpr quint16 kProduct = 0xf00d;

// Lets the event loop run until pred holds or time is up.
inline bool waitUntil(const std::function<bool()>& pred, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A fixture whose TearDown ends the program under test first, then calls this one's.
class TarvelAppEnv : public ::testing::Test {
protected:
    void SetUp() override {
        tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
        tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
        tvcore::Defaults::useFileForTesting(dir.filePath(QStringLiteral("tarvel.conf")));
        tvcore::Defaults::standard().clear();
        tvgui::UiHost::setInstance(&host);
        usbbackend::useSimulator();
        usbsim::resetBus();
    }
    void TearDown() override {
        tvgui::UiHost::setInstance(nullptr);
        usbsim::resetBus();
        tvcore::Defaults::useFileForTesting(QString());
    }

    QTemporaryDir dir;
    tvgui::RecordingUiHost host;
};

} // namespace tapetest
