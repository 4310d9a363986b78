/*
 * Fills one drawing with rotated dimensions, times a forced rebuild of each one's block, and then
 * times adding as many plain lines to the same model space. The model space record is opened once
 * and stays open for write through all three loops, since the first and last append through it.
 * Undo recording is off throughout, so neither side pays for it.
 */
#include "drawing_support.h"
#include "harness.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/runtime/host/host_services.h>

#include <cstdlib>
#include <string>
#include <vector>

// Rebuilding the blocks of rotated dimensions, each a one-line text between two extension lines (about ten entities
// a block). The yardstick, taken in the same run: making, appending and closing a line in the same drawing, per
// line. The count comes from KODB_BENCH_DIMENSIONS (100000).

namespace {

using namespace kodbbench;

// An unset or empty variable gives the default.
int count()
{
    const char* text = std::getenv("KODB_BENCH_DIMENSIONS");
    return text != nullptr && *text != '\0' ? std::atoi(text) : 100000;
}

// The caller gets the record open for write and has to close it; the table is needed only for the
// lookup and is closed here.
KoDbBlockTableRecord* openModelSpace(KoDbDatabase& database)
{
    KoDbBlockTable* table = nullptr;
    check(database.getSymbolTable(table, KoDb::kForRead) == Tarn::eOk);
    KoDbBlockTableRecord* space = nullptr;
    check(table->getAt(u"*Model_Space", space, KoDb::kForWrite) == Tarn::eOk);
    check(table->close() == Tarn::eOk);
    return space;
}

std::vector<Row> measureDimensions()
{
    // Declared before the drawing, so the host is destroyed after it.
    Host host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    drawing.disableUndoRecording(true);
    const int n = count();

    // The dimensions, each laid out once as it is first closed.
    std::vector<KoDbObjectId> ids(static_cast<std::size_t>(n));
    KoDbBlockTableRecord* space = openModelSpace(drawing);
    for (int i = 0; i < n; ++i) {
        const double y = 10.0 * i;
        // Rows lie 10 apart, and the measured lengths run through 10 to 16, so neighbouring
        // dimensions differ.
        auto* dimension = new KoDbRotatedDimension(0.0, KoGePoint3d(0, y, 0), KoGePoint3d(10.0 + i % 7, y, 0),
                                                   KoGePoint3d(5, y + 3, 0));
        check(space->appendKoDbEntity(ids[static_cast<std::size_t>(i)], dimension) == Tarn::eOk);
        check(dimension->close() == Tarn::eOk);
    }

    const double rebuild = bestSeconds(
        [&] {
            // Opening and closing by id is part of the timed work, as closing is for the lines
            // below.
            for (const KoDbObjectId id : ids) {
                KoDbRotatedDimension* dimension = nullptr;
                check(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite) == Tarn::eOk);
                check(dimension->recomputeDimBlock(true) == Tarn::eOk);
                check(dimension->close() == Tarn::eOk);
            }
        },
        1);

    const int lines = n;
    const double create = bestSeconds(
        [&] {
            for (int i = 0; i < lines; ++i) {
                auto* line = new KoDbLine(KoGePoint3d(0, i, 0), KoGePoint3d(1, i, 0));
                check(space->appendKoDbEntity(line) == Tarn::eOk);
                check(line->close() == Tarn::eOk);
            }
        },
        1);
    check(space->close() == Tarn::eOk);
    drawing.disableUndoRecording(false);
    // Cleared while the drawing still exists, so the host is not left with a pointer to a
    // destroyed database.
    host.setWorkingDatabase(nullptr);
    const double perDimension = rebuild / n;
    const double perLine = create / lines;
    // Both times are per object in microseconds. With 100000 of each, 2 s of rebuilding is 20 us a
    // dimension, and 0.1 s of lines is 1 us a line, which sets the limit at 25 us.
    return {{"dimension_update", perDimension * 1e6, "us", 25.0 * perLine * 1e6, false}};
}

const bool registered = addMeasurement("dimension", measureDimensions);

} // namespace
