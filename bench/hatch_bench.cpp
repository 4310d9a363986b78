/*
 * Times the evaluation of hatch patterns and divides by the number of pattern lines produced, then
 * compares that with the cost of creating one line entity. The hatches are built and appended
 * first, outside the timing, and are reopened by id to be evaluated. Model space stays open for
 * writing from the setup until the yardstick's lines are in it.
 */
#include "drawing_support.h"
#include "harness.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/runtime/host/host_services.h>

#include <cstdlib>
#include <vector>

// Evaluating the pattern lines of hatches of one rectangle with a circular island, about a hundred lines each (a
// 100 by 100 rectangle, user-defined lines one apart). The yardstick, taken in the same run:
// making, appending and closing a line in the same drawing; the limit is twice that per pattern line. The count
// comes from KODB_BENCH_HATCHES (10000).

namespace {

using namespace kodbbench;

int count()
{
    const char* text = std::getenv("KODB_BENCH_HATCHES");
    return text != nullptr && *text != '\0' ? std::atoi(text) : 10000;
}

// The outer loop is a square with its lower left corner at (0, y); the island is a circle of
// radius 10 about its centre, (50, y + 50). The hatch is returned without having been added to a
// drawing; the caller appends and closes it.
KoDbHatch* islandHatch(double y)
{
    auto* hatch = new KoDbHatch;
    KoGePoint2dArray vertices;
    // The first corner is repeated at the end to close the outline.
    for (const KoGePoint2d& p : {KoGePoint2d(0, y), KoGePoint2d(100, y), KoGePoint2d(100, y + 100),
                                 KoGePoint2d(0, y + 100), KoGePoint2d(0, y)})
        vertices.append(p);
    check(hatch->appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, vertices, KoGeDoubleArray()) == Tarn::eOk);
    KoArray<KoGeCurve2d*> edges;
    // Runs parallel to the edges: the kind at an index describes the edge at the same index.
    KoArray<std::int32_t> kinds;
    edges.append(new KoGeCircArc2d(KoGePoint2d(50, y + 50), 10.0));
    kinds.append(KoDbHatch::kCirArc);
    check(hatch->appendLoop(KoDbHatch::kOutermost, edges, kinds) == Tarn::eOk);
    check(hatch->setPatternSpace(1.0) == Tarn::eOk);
    check(hatch->setPattern(KoDbHatch::kUserDefined, u"_U") == Tarn::eOk);
    return hatch;
}

std::vector<Row> measureHatches()
{
    Host host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    drawing.disableUndoRecording(true);
    const int n = count();
    // Sized up front because appending writes each hatch's id straight into its slot.
    std::vector<KoDbObjectId> ids(static_cast<std::size_t>(n));
    KoDbBlockTable* table = nullptr;
    check(drawing.getSymbolTable(table, KoDb::kForRead) == Tarn::eOk);
    KoDbBlockTableRecord* space = nullptr;
    check(table->getAt(u"*Model_Space", space, KoDb::kForWrite) == Tarn::eOk);
    check(table->close() == Tarn::eOk);
    for (int i = 0; i < n; ++i) {
        // Hatches are 100 high and start 200 apart, which leaves a gap of 100 between neighbours.
        KoDbHatch* hatch = islandHatch(200.0 * i);
        check(space->appendKoDbEntity(ids[static_cast<std::size_t>(i)], hatch) == Tarn::eOk);
        check(hatch->close() == Tarn::eOk);
    }

    // Counted from the hatches themselves, not assumed to be a hundred each, and reset inside the
    // timed call so that it belongs to one run.
    long long patternLines = 0;
    const double evaluate = bestSeconds(
        [&] {
            patternLines = 0;
            for (const KoDbObjectId id : ids) {
                KoDbHatch* hatch = nullptr;
                // Opening and closing the hatch are part of the time measured, as they are for the
                // lines of the yardstick.
                check(kodbOpenKoDbObject(hatch, id, KoDb::kForWrite) == Tarn::eOk);
                check(hatch->evaluateHatch(true) == Tarn::eOk);
                patternLines += hatch->numHatchLines();
                check(hatch->close() == Tarn::eOk);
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
    // The yardstick appends through this pointer, so the space can be closed only now.
    check(space->close() == Tarn::eOk);
    drawing.disableUndoRecording(false);
    // Unset while the drawing still exists; it is destroyed on return, before the host.
    host.setWorkingDatabase(nullptr);
    // Guards the division below and shows that the patterns were really made.
    check(patternLines > 0);
    const double perPatternLine = evaluate / static_cast<double>(patternLines);
    const double perLine = create / lines;
    // Evaluating 1,000,000 pattern lines in 2 s gives 2 us a line; creating 10000 lines in 0.03 s
    // gives 3 us, so the limit would be 6 us.
    return {{"hatch_lines", perPatternLine * 1e6, "us", 2.0 * perLine * 1e6, false}};
}

const bool registered = addMeasurement("hatch", measureHatches);

} // namespace
