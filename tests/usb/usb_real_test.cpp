// The production path: with no --simulate, the device libraries' libusb calls reach the system's real
// libusb 0.1, not the simulated bus. These machines have no USB board, so opening answers "not found".
#include "m600.h"
#include "tarvel.h"
#include "usb_backend.h"
#include "usbsim.h"

#include <usb.h>

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(RealLibusb, DefaultBackendIsTheRealLibraryAndFindsNoBoard) {
    ASSERT_FALSE(usbbackend::isSimulated()) << "a program not started with --simulate drives real boards";

    // Boards with both readers' identifiers on the simulated bus must stay out of sight.
    usbsim::plugTapeBoard(0x2a2a, 0xf00d, QByteArray("AB"));
    usbsim::plugCardBoard({usbsim::Card{}});

    vendrID = 0x2a2a;
    lectrID = 0xf00d;
    EXPECT_EQ(tarvel_initialize(), TARVEL_ERROR_SUCCESS);
    tarvel_handle_t* handle = reinterpret_cast<tarvel_handle_t*>(1);
    EXPECT_EQ(tarvel_open(&handle), TARVEL_ERROR_NOT_FOUND);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(find_tarvel_device(), -1);

    EXPECT_EQ(m600_Init(), 0);
    EXPECT_EQ(m600_open(), 0x041u);
    EXPECT_FALSE(isM600Open());
    EXPECT_FALSE(find_m600_device());
    EXPECT_EQ(m600_get_state(), 0x041u);
    EXPECT_EQ(m600_read_alarms(), M600_ERROR_NOT_FOUND);

    const usbsim::BusCounters sim = usbsim::busCounters();
    EXPECT_EQ(sim.inits, 0);
    EXPECT_EQ(sim.rescans, 0);
}

TEST(RealLibusb, CallsResolveInsideTheSystemLibrary) {
    QString error;
    ASSERT_TRUE(usbbackend::useRealLibusb(&error)) << error.toStdString();
    usb_init();
    usb_find_busses();
    usb_find_devices();

    const std::pair<const char*, void*> ours[] = {
        {"usb_init", reinterpret_cast<void*>(&usb_init)},
        {"usb_find_busses", reinterpret_cast<void*>(&usb_find_busses)},
        {"usb_find_devices", reinterpret_cast<void*>(&usb_find_devices)},
        {"usb_open", reinterpret_cast<void*>(&usb_open)},
        {"usb_close", reinterpret_cast<void*>(&usb_close)},
        {"usb_set_configuration", reinterpret_cast<void*>(&usb_set_configuration)},
        {"usb_claim_interface", reinterpret_cast<void*>(&usb_claim_interface)},
        {"usb_bulk_write", reinterpret_cast<void*>(&usb_bulk_write)},
        {"usb_bulk_read", reinterpret_cast<void*>(&usb_bulk_read)},
    };
    for (auto [name, own] : ours) {
        void* real = usbbackend::realFunction(name);
        ASSERT_NE(real, nullptr) << name;
        EXPECT_NE(real, own) << name << " resolved to our own entry point";
        Dl_info info{};
        ASSERT_NE(dladdr(real, &info), 0) << name;
        EXPECT_THAT(info.dli_fname, ::testing::HasSubstr("libusb-0.1.so.4")) << name;
    }

    // The bus list the libraries walk is the real library's own, kept in step after each rescan.
    auto* realBusses = static_cast<struct usb_bus**>(usbbackend::realFunction("usb_busses"));
    ASSERT_NE(realBusses, nullptr);
    EXPECT_NE(static_cast<void*>(realBusses), static_cast<void*>(&usb_busses));
    EXPECT_EQ(usb_busses, *realBusses);
}

// Switching to the simulator (as --simulate does) and back leaves each path working.
TEST(RealLibusb, SwitchingBackendsRoutesToTheChosenBus) {
    usbbackend::useSimulator();
    usbsim::resetBus();
    usbsim::plugCardBoard({usbsim::Card{}});
    EXPECT_TRUE(find_m600_device());
    ASSERT_TRUE(usbbackend::useRealLibusb());
    EXPECT_FALSE(usbbackend::isSimulated());
    EXPECT_FALSE(find_m600_device());
}

} // namespace
