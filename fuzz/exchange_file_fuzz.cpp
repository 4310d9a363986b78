// Feeds any bytes to the exchange-file reader, text or binary as the bytes say. A drawing that reads must draw,
// audit, and write again as an exchange file and as a drawing file. Before that it goes where a host takes a drawing
// it has just read: each dimension lays out its block again, every entity of every block is exploded, and the
// fields of the drawing are evaluated.

#include <kodb/database/core/database.h>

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
    kodbfuzz::rebuildExplodeAndEvaluate(database);
    kodbfuzz::drawAndAudit(database);
    (void)database.ztxOut(kodbfuzz::outputPath("again.ztx").c_str());
    (void)database.saveAs(kodbfuzz::outputPath("again.zsf").c_str(), true, KoDb::kZsfCurrent);
    return 0;
}
