#pragma once
// A controller over a bare window and a real console, a private settings file, recorded alerts, and the
// simulated bus (no board unless the test plugs one).
#include "AppDelegate.h"
#include "Console.h"
#include "bare_tape_window.h"
#include "bundle.h"
#include "defaults.h"
#include "main_thread.h"
#include "operation_queue.h"
#include "tarvelqe1.h"
#include "uihost.h"
#include "usb_backend.h"
#include "usbsim.h"
#include "wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace controllertest {

constexpr quint16 kVendor = 0x2a2a; // the identifiers of resources/tarvel/device.strings
constexpr quint16 kProduct = 0xf00d;

using testsupport::waitUntil;

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool bundleReady = false;
        if (!bundleReady) {
            tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
            bundleReady = true;
        }
        tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
        ASSERT_TRUE(m_dir.isValid());
        tvcore::Defaults::useFileForTesting(m_dir.filePath(QStringLiteral("tarvel.conf")));
        usbbackend::useSimulator();
        usbsim::resetBus();
        tvgui::UiHost::setInstance(&host);
        stop.store(false);
        beurk.store(TARVEL_ERROR_SUCCESS);
    }

    void TearDown() override {
        app.reset();
        console.reset();
        window.reset();
        tvgui::UiHost::setInstance(nullptr);
        usbsim::resetBus();
        tvcore::Defaults::useFileForTesting(QString());
    }

    usbsim::TapeBoard& plug(const QByteArray& tape, double fps = 0) {
        return usbsim::plugTapeBoard(kVendor, kProduct, tape, fps);
    }

    // Builds the window, the console and the controller, and starts it as the program does.
    void launch(int extentColumns = 2) {
        window = testsupport::makeBareTapeWindow(extentColumns);
        console = std::make_unique<tape::Console>();
        window->outlets.o_consol = console.get();
        app = std::make_unique<AppDelegate>(window->outlets);
        app->setTerminateHandler([this] { ++terminations; });
        app->awakeFromNib();
        app->applicationDidFinishLaunching();
    }

    const TapeOutlets& o() const { return window->outlets; }
    QString text(const char* key) const { return tvcore::tr_key(QString::fromLatin1(key)); }

    // Waits for the running reading to end.
    bool readingEnds() {
        return waitUntil([this] { return !app->enCours() && app->queue()->isIdle(); });
    }

    QTemporaryDir m_dir;
    tvgui::RecordingUiHost host;
    std::unique_ptr<testsupport::BareTapeWindow> window;
    std::unique_ptr<tape::Console> console;
    std::unique_ptr<AppDelegate> app;
    int terminations = 0;
};

} // namespace controllertest
