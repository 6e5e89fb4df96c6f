#pragma once
// What every test of Tarvel's shown windows stands on: the program's resources with its English texts,
// settings of the test's own in a folder that goes with it, the recording dialog host, a clean simulated
// bus; and the wait on the event loop through which a reading's batches reach the main thread.
#include "bundle.h"
#include "defaults.h"
#include "uihost.h"
#include "usb_backend.h"
#include "usbsim.h"
#include "wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tapetest {

// The simulated board's identity, as the program's device strings name it.
inline constexpr quint16 kVendor = 0x2a2a;
inline constexpr quint16 kProduct = 0xf00d;

using testsupport::waitUntil;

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
