/*
 * Defines the libusb 0.1 entry points with C linkage and routes each call at run time, on
 * g_simulated, either to a simulated bus or to the real library. The real library is opened with
 * dlopen when first needed, and its functions are resolved with dlsym into g_real. After init and
 * after each rescan, the global usb_busses is set to the list head of whichever backend answered,
 * so callers walking it see that backend's devices. Handles made by the simulator are kept away
 * from the real library.
 */
#include "usb_backend.h"

#include "usbsim.h"

#include <usb.h>

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <mutex>

// The bus list the device libraries walk after each rescan: a copy of the active backend's list.
struct usb_bus* usb_busses = nullptr;

namespace {

constexpr const char* kLibraryName = "libusb-0.1.so.4";

// These are pointers into the opened library. All are null until loadReal succeeds, and all are
// reset to null if any symbol is missing.
struct RealLibusb {
    void* lib = nullptr;
    struct usb_bus** busses = nullptr;
    void (*init)() = nullptr;
    int (*findBusses)() = nullptr;
    int (*findDevices)() = nullptr;
    usb_dev_handle* (*open)(struct usb_device*) = nullptr;
    int (*close)(usb_dev_handle*) = nullptr;
    int (*setConfiguration)(usb_dev_handle*, int) = nullptr;
    int (*claimInterface)(usb_dev_handle*, int) = nullptr;
    int (*releaseInterface)(usb_dev_handle*, int) = nullptr;
    int (*bulkWrite)(usb_dev_handle*, int, const char*, int, int) = nullptr;
    int (*bulkRead)(usb_dev_handle*, int, char*, int, int) = nullptr;
    struct usb_device* (*device)(usb_dev_handle*) = nullptr;
};

// g_loadLock serialises loading. g_loaded is stored only after every symbol resolved, so the
// unlocked check in real() sees either no library or a complete g_real.
std::mutex g_loadLock;
RealLibusb g_real;
QString g_loadError;
std::atomic<bool> g_loaded{false};
std::atomic<bool> g_simulated{false};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TV_SANITIZED 1
#endif
#endif

// Casts the looked-up symbol to the pointer's own type, and returns false when the name is absent.
template <class F> bool resolve(F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(g_real.lib, name));
    return fn != nullptr;
}

// The real library is opened with RTLD_DEEPBIND so that its own internal references (to usb_busses, to
// its own functions) bind inside it and never to the same-named definitions of this file. The sanitizer
// runtimes refuse DEEPBIND; there, the program does not export these names (no -rdynamic), which keeps
// the real library's references inside it as well.
bool loadReal(QString* error) {
    std::lock_guard lock(g_loadLock);
    // Checked again under the lock, so two threads racing to load open the library only once.
    if (g_loaded.load()) return true;
    int flags = RTLD_NOW | RTLD_LOCAL;
#ifndef TV_SANITIZED
    flags |= RTLD_DEEPBIND;
#endif
    void* lib = dlopen(kLibraryName, flags);
    if (!lib) {
        const char* why = dlerror();
        g_loadError =
            QStringLiteral("cannot load %1: %2")
                .arg(QLatin1String(kLibraryName), QString::fromLocal8Bit(why ? why : "unknown error"));
        if (error) *error = g_loadError;
        return false;
    }
    g_real.lib = lib;
    g_real.busses = static_cast<struct usb_bus**>(dlsym(lib, "usb_busses"));
    // resolve stands left of && ok, so every symbol is looked up even after an earlier one failed.
    bool ok = g_real.busses != nullptr;
    ok = resolve(g_real.init, "usb_init") && ok;
    ok = resolve(g_real.findBusses, "usb_find_busses") && ok;
    ok = resolve(g_real.findDevices, "usb_find_devices") && ok;
    ok = resolve(g_real.open, "usb_open") && ok;
    ok = resolve(g_real.close, "usb_close") && ok;
    ok = resolve(g_real.setConfiguration, "usb_set_configuration") && ok;
    ok = resolve(g_real.claimInterface, "usb_claim_interface") && ok;
    ok = resolve(g_real.releaseInterface, "usb_release_interface") && ok;
    ok = resolve(g_real.bulkWrite, "usb_bulk_write") && ok;
    ok = resolve(g_real.bulkRead, "usb_bulk_read") && ok;
    ok = resolve(g_real.device, "usb_device") && ok;
    if (!ok) {
        g_loadError =
            QStringLiteral("%1 lacks part of the libusb 0.1 interface").arg(QLatin1String(kLibraryName));
        // A partial library is closed and g_real cleared, so nothing points into unloaded code.
        // g_loaded stays false, so a later call tries again.
        dlclose(lib);
        g_real = {};
        if (error) *error = g_loadError;
        return false;
    }
    g_loaded.store(true);
    return true;
}

// The real library for this call, or null when it cannot be loaded (the bus then looks empty).
const RealLibusb* real() {
    // A failed load is retried on every call, and its error is discarded here.
    if (!g_loaded.load() && !loadReal(nullptr)) return nullptr;
    return &g_real;
}

bool sim() {
    return g_simulated.load();
}

void publishRealBusses(const RealLibusb* r) {
    // Reads the real library's own usb_busses through its symbol, so this must follow each of its
    // inits and rescans.
    usb_busses = r ? *r->busses : nullptr;
}

// A handle from the other backend (left over from before a switch) is refused, never passed on.
bool foreignToReal(const usb_dev_handle* h) {
    return usbsim::wire::isSimHandle(h);
}

} // namespace

namespace usbbackend {

bool useRealLibusb(QString* error) {
    // Switching clears usb_busses, so a list from the other backend is not walked before the next
    // rescan.
    g_simulated.store(false);
    usb_busses = nullptr;
    return loadReal(error);
}

void useSimulator() {
    g_simulated.store(true);
    usb_busses = nullptr;
}

bool isSimulated() {
    return sim();
}

void* realFunction(const char* name) {
    if (!g_loaded.load() || !name) return nullptr;
    return dlsym(g_real.lib, name);
}

} // namespace usbbackend

extern "C" {

void usb_init(void) {
    if (sim()) return usbsim::wire::init();
    if (auto r = real()) {
        r->init();
        publishRealBusses(r);
    }
}

// After the simulator's rescan its list replaces usb_busses, as publishRealBusses does for the
// real one. A library that cannot be loaded reports 0 busses.
int usb_find_busses(void) {
    if (sim()) {
        const int n = usbsim::wire::findBusses();
        usb_busses = usbsim::wire::busses();
        return n;
    }
    auto r = real();
    if (!r) return 0;
    const int n = r->findBusses();
    publishRealBusses(r);
    return n;
}

int usb_find_devices(void) {
    if (sim()) {
        const int n = usbsim::wire::findDevices();
        usb_busses = usbsim::wire::busses();
        return n;
    }
    auto r = real();
    if (!r) return 0;
    const int n = r->findDevices();
    publishRealBusses(r);
    return n;
}

struct usb_bus* usb_get_busses(void) {
    return usb_busses;
}

usb_dev_handle* usb_open(struct usb_device* dev) {
    if (sim()) return usbsim::wire::open(dev);
    auto r = real();
    return r && dev ? r->open(dev) : nullptr;
}

int usb_close(usb_dev_handle* h) {
    // A simulated handle goes to the simulator even while the real backend is active, so a handle
    // opened before a switch can still be closed. A null handle on the real side gives -EINVAL.
    if (sim() || foreignToReal(h)) return usbsim::wire::close(h);
    auto r = real();
    return r && h ? r->close(h) : -EINVAL;
}

int usb_set_configuration(usb_dev_handle* h, int configuration) {
    if (sim()) return usbsim::wire::setConfiguration(h, configuration);
    auto r = real();
    // A null handle, a simulated handle or a missing library gets -ENODEV without reaching the
    // real library.
    return r && h && !foreignToReal(h) ? r->setConfiguration(h, configuration) : -ENODEV;
}

int usb_claim_interface(usb_dev_handle* h, int interface) {
    if (sim()) return usbsim::wire::claimInterface(h, interface);
    auto r = real();
    return r && h && !foreignToReal(h) ? r->claimInterface(h, interface) : -ENODEV;
}

int usb_release_interface(usb_dev_handle* h, int interface) {
    if (sim()) return usbsim::wire::releaseInterface(h, interface);
    auto r = real();
    return r && h && !foreignToReal(h) ? r->releaseInterface(h, interface) : -ENODEV;
}

int usb_bulk_write(usb_dev_handle* h, int ep, const char* bytes, int size, int timeout) {
    if (sim()) return usbsim::wire::bulkWrite(h, ep, bytes, size, timeout);
    auto r = real();
    return r && h && !foreignToReal(h) ? r->bulkWrite(h, ep, bytes, size, timeout) : -ENODEV;
}

int usb_bulk_read(usb_dev_handle* h, int ep, char* bytes, int size, int timeout) {
    if (sim()) return usbsim::wire::bulkRead(h, ep, bytes, size, timeout);
    auto r = real();
    return r && h && !foreignToReal(h) ? r->bulkRead(h, ep, bytes, size, timeout) : -ENODEV;
}

struct usb_device* usb_device(usb_dev_handle* h) {
    if (sim()) return usbsim::wire::device(h);
    auto r = real();
    return r && h && !foreignToReal(h) ? r->device(h) : nullptr;
}

} // extern "C"
