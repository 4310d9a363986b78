// Feeds any bytes to the drawing-file reader as a file. A read that succeeds has loaded every object (the file is
// let go), and the drawing it gave must draw, audit, and save again in the newest version and in the oldest one
// written.

#include <kodb/database/core/database.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::u16string input = kodbfuzz::writeInput("input.zsf", data, size);
    KoDbDatabase database(false, true);
    if (database.readZsfFile(input.c_str(), KoDbDatabase::kOpenReadShareAll) != Tarn::eOk)
        return 0;
    kodbfuzz::drawAndAudit(database);
    (void)database.saveAs(kodbfuzz::outputPath("again.zsf").c_str(), true, KoDb::kZsfCurrent);
    (void)database.saveAs(kodbfuzz::outputPath("older.zsf").c_str(), true, KoDb::kZsfR14);
    return 0;
}
