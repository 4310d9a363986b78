// Feeds any bytes to the linetype-file loader as a file, loading every linetype it names into a new drawing.

#include <kodb/database/core/database.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    static KoDbDatabase* const database = new KoDbDatabase;
    const std::u16string input = kodbfuzz::writeInput("input.lin", data, size);
    // One drawing serves every input: the linetypes loaded before are kept, so names met again take the duplicate
    // path as well.
    (void)database->loadLineTypeFile(u"*", input.c_str());
    return 0;
}
