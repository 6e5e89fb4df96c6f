#pragma once
// What the controller, preference and window tests of the card program share: the program's bundle, a
// private defaults store, the simulated bus, recorded dialogs and a sleep hook for the reader's ready
// polls (no test waits eight seconds).
#include "bundle.h"
#include "defaults.h"
#include "m600.h"
#include "m600a.h"
#include "main_thread.h"
#include "uihost.h"
#include "usb_backend.h"
#include "usbsim.h"
#include "wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace zztest {

inline std::atomic<int> sleeps{0};
// Runs on the reading thread at the first ready poll's pause of a run.
inline std::function<void()> onFirstSleep;

inline void fakeSleep(unsigned) {
    if (sleeps.fetch_add(1) == 0 && onFirstSleep) onFirstSleep();
}

inline usbsim::Card punchedCard(int n) {
    usbsim::Card c{};
    for (int col = 0; col < 80; ++col)
        c[col] = static_cast<uint16_t>(0x800 >> ((n + col) % 12));
    return c;
}

inline QList<usbsim::Card> deck(int n) {
    QList<usbsim::Card> cards;
    for (int i = 0; i < n; ++i)
        cards.append(punchedCard(i));
    return cards;
}

class AppEnv : public ::testing::Test {
protected:
    void SetUp() override {
        tvcore::Bundle::setupMain(QStringLiteral("zazozid"), QStringLiteral("Localized"));
        tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
        ASSERT_TRUE(dir.isValid());
        tvcore::Defaults::useFileForTesting(dir.filePath(QStringLiteral("store.conf")));
        tvcore::Defaults::standard().clear();
        tvgui::UiHost::setInstance(&ui);
        usbbackend::useSimulator();
        usbsim::resetBus();
        m600_set_sleep_function(&fakeSleep);
        sleeps = 0;
        onFirstSleep = nullptr;
        card::stopit = false;
        card::uneCrt = false;
    }
    void TearDown() override {
        m600_close();
        usbsim::resetBus();
        m600_set_sleep_function(nullptr);
        onFirstSleep = nullptr;
        tvgui::UiHost::setInstance(nullptr);
        tvcore::Defaults::useFileForTesting(QString());
    }

    // Informative texts of the alerts shown so far (the controller's reader messages).
    QStringList informatives() const {
        QStringList out;
        for (const tvgui::AlertSpec& a : ui.alerts)
            out << a.informative;
        return out;
    }
    QStringList messages() const {
        QStringList out;
        for (const tvgui::AlertSpec& a : ui.alerts)
            out << a.message;
        return out;
    }
    static QString text(const char* key) { return tvcore::tr_key(QString::fromLatin1(key)); }

    QTemporaryDir dir;
    tvgui::RecordingUiHost ui;
};

} // namespace zztest
