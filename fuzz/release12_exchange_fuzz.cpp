// Feeds any bytes to the reader of exchange files of release 12 and older, text or binary as the bytes say. A
// drawing that reads must draw, audit, and be written again as a release 12 exchange file and as a drawing file.

#include <kodb/database/core/database.h>
#include <kodb/formats/ztx/ztx_file.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::u16string input = kodbfuzz::writeInput("input.ztx", data, size);
    KoDbDatabase database(false, true);
    if (database.ztxIn(input.c_str()) != Tarn::eOk)
        return 0;
    kodbfuzz::drawAndAudit(database);
    (void)kodbZtxOutAsR12(&database, kodbfuzz::outputPath("again.ztx").c_str(), 6);
    (void)database.saveAs(kodbfuzz::outputPath("again.zsf").c_str(), true, KoDb::kZsfCurrent);
    return 0;
}
