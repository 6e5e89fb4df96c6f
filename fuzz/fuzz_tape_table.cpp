// The tape code-table loader, over the table in force (the shipped ASCII7b) as the console loads it: a
// refused file changes nothing; a loaded one keeps its shift within the 512 entries and gives a table view
// and stop lists that fit their buffers.
#include "code_table.h"
#include "fuzz_support.h"

#include <cstring>

namespace {

const tape::CodeTable& inForce() {
    static const tape::CodeTable table = [] {
        tape::CodeTable t;
        if (!tape::loadCodeTable(fuzzsupport::resource("tarvel/ASCII7b.code"), t)) std::abort();
        return t;
    }();
    return table;
}

bool sameTable(const tape::CodeTable& a, const tape::CodeTable& b) {
    return a.nameCode == b.nameCode && a.tmpArray == b.tmpArray && a.shiftHow == b.shiftHow &&
           a.tablmask == b.tablmask && a.tableCd == b.tableCd && a.stops == b.stops && a.lordre == b.lordre &&
           a.order == b.order;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    tape::CodeTable table = inForce();
    tape::TableLoadReport report;
    if (!tape::loadCodeTable(bytes, table, &report)) {
        FUZZ_CHECK(!report.refusal.isEmpty());
        FUZZ_CHECK(sameTable(table, inForce()));
        return 0;
    }
    FUZZ_CHECK(table.shiftHow >= 0 && table.shiftHow <= 256);
    (void)tape::tableViewPieces(table);
    // Every class selected: the longest stop list there is, guarded on both sides.
    struct {
        quint8 before;
        tape::StopList list;
        quint8 after;
    } guarded;
    std::memset(&guarded, 0xA5, sizeof guarded);
    tape::stopList(table, 0x3FF, guarded.list);
    FUZZ_CHECK(guarded.before == 0xA5 && guarded.after == 0xA5);
    FUZZ_CHECK(std::memchr(guarded.list.data(), 0, guarded.list.size()) != nullptr);
    return 0;
}
