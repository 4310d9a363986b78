// Recovery of the locators of a release 12 drawing whose header is damaged: from the copy of them that the end of
// the file keeps.

#include "formats/release12/messages.h"
#include "formats/release12/read_context.h"
#include "formats/release12/release12_file.h"

#include "runtime/host/fatal.h"

#include <kodb/storage/files/afile.h>

namespace kodb::release12 {

int recoverR12Header(R12ReadContext& context, bool& hasHandles, std::uint8_t (&handseed)[8])
{
    R12Trailer trailer;
    if (!readR12Trailer(context.stream, trailer)) {
        kodb::printMessage(kodb::msg::r12HeaderRecordUnreadable);
        kodb::printMessage(kodb::msg::r12RecoveryGaveUp);
        return -1;
    }
    kodb::printMessage(kodb::msg::r12HeaderRecordFound);
    SectionValues& s = context.sections;
    if (!(trailer.entitiesStart <= trailer.entitiesEnd && trailer.entitiesEnd <= trailer.blocksStart &&
          trailer.blocksStart <= trailer.extraStart && trailer.extraStart <= context.fileSize)) {
        kodb::printMessage(kodb::msg::r12SectionsOutOfOrder);
        kodb::printMessage(kodb::msg::r12RecoveryGaveUp);
        return -1;
    }
    s.entitiesStart = trailer.entitiesStart;
    s.entitiesEnd = trailer.entitiesEnd;
    s.blocksStart = trailer.blocksStart;
    s.extraStart = trailer.extraStart;
    // The sizes are not repeated: each section reaches to the one after it.
    s.blocksSize = trailer.extraStart - trailer.blocksStart;
    s.extraSize = 0;
    for (int i = 0; i < trailer.entryCount; ++i) {
        const R12Trailer::Entry& entry = trailer.entries[i];
        const int slot = slotOfTableType(entry.type);
        if (slot < 0)
            continue;
        old_smdsc& table = context.tables[static_cast<std::size_t>(slot)];
        table.count = entry.count;
        table.recordSize = entry.recordSize;
        table.address = entry.address;
        table.context = context.stream;
    }
    hasHandles = trailer.hasHandles;
    for (int i = 0; i < 8; ++i)
        handseed[i] = trailer.handseed[i];
    return 0;
}

} // namespace kodb::release12
