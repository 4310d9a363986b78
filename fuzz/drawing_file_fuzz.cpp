// Feeds any bytes to the drawing-file reader as a file. A read that succeeds has loaded every object (the file is
// let go), and the drawing it gave must draw, audit, rebuild its dimensions, explode, evaluate its fields, and save
// again in the newest version and in the oldest one written. The same bytes are then read again with the file kept and
// opened partially, by layers and then by a box with those layers, so that the entities and blocks left in the file are
// judged from their records.

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/database/core/database.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>

namespace {

void openPartially(const std::u16string& input)
{
    KoDbDatabase database(false, true);
    if (database.readZsfFile(input.c_str(), KoDbDatabase::kOpenReadShareRead) != Tarn::eOk)
        return;
    KoDbLayerFilter layers;
    (void)layers.add(u"Walls");
    (void)layers.add(u"0");
    if (database.applyPartialOpenFilters(nullptr, &layers) != Tarn::eOk)
        return;
    KoDbSpatialFilter box;
    KoGePoint2dArray corners;
    corners.append(KoGePoint2d(-1, -1));
    corners.append(KoGePoint2d(500, 400));
    if (box.setDefinition(corners, KoGeVector3d(0, 0, 1), 0, 1e10, -1e10, false) == Tarn::eOk)
        (void)database.applyPartialOpenFilters(&box, &layers);
    kodbfuzz::drawAndAudit(database);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::u16string input = kodbfuzz::writeInput("input.zsf", data, size);
    {
        KoDbDatabase database(false, true);
        if (database.readZsfFile(input.c_str(), KoDbDatabase::kOpenReadShareAll) != Tarn::eOk)
            return 0;
        kodbfuzz::drawAndAudit(database);
        kodbfuzz::rebuildExplodeAndEvaluate(database);
        (void)database.saveAs(kodbfuzz::outputPath("again.zsf").c_str(), true, KoDb::kZsfCurrent);
        (void)database.saveAs(kodbfuzz::outputPath("older.zsf").c_str(), true, KoDb::kZsfR14);
    }
    openPartially(input);
    return 0;
}
