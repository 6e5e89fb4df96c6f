// The property-list reader, old-style and XML: any bytes give a result or an error with a place, and a
// successful result can be walked to its leaves.
#include "fuzz_support.h"
#include "plist.h"

#include <QVariantList>

namespace {

void walk(const QVariant& v, int depth) {
    FUZZ_CHECK(depth <= 1000);
    if (const plist::PlistDict* d = plist::asDict(v)) {
        FUZZ_CHECK(d->keys().size() == d->size());
        for (const auto& [key, value] : d->items()) {
            FUZZ_CHECK(d->contains(key));
            walk(value, depth + 1);
        }
    } else if (v.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : v.toList())
            walk(item, depth + 1);
    } else if (v.typeId() == QMetaType::QString) {
        (void)plist::intValue(v.toString());
    } else {
        FUZZ_CHECK(v.typeId() == QMetaType::QByteArray);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const plist::ParseResult r = plist::parse(bytes);
    if (r.ok)
        walk(r.value, 0);
    else
        FUZZ_CHECK(!r.error.message.isEmpty());
    return 0;
}
