// The strings-file reader (string tables, the device table, the character lines of tape code tables).
#include "fuzz_support.h"
#include "plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const plist::ParseResult r = plist::parseStrings(bytes);
    if (!r.ok) {
        FUZZ_CHECK(!r.error.message.isEmpty());
        return 0;
    }
    // A strings file is a dictionary, or whatever a braced file holds.
    if (const plist::PlistDict* d = plist::asDict(r.value)) {
        for (const auto& [key, value] : d->items()) {
            FUZZ_CHECK(d->value(key).isValid());
            if (value.typeId() == QMetaType::QString) (void)plist::intValue(value.toString());
        }
    }
    return 0;
}
