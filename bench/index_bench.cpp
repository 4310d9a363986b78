/*
 * Compares the library's times with each other in two separate measurements, so both rows are
 * ratios and not seconds. The first finds the lines that meet a window once by opening each line
 * of model space and once through a spatial index, and requires equal counts before it reports.
 * The second makes and erases block references in two amounts, each in a database of its own, to
 * see whether the time grows in proportion.
 */
#include "drawing_support.h"
#include "harness.h"

#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

// A window of 1% of a drawing of a million short lines, found through the spatial index and by a plain walk of
// every line; and a hundred thousand references to one block, made and erased, against a quarter as many.
//   KODB_BENCH_LINES     lines of the window figure (1000000)

namespace {

using namespace kodbbench;

// Compares x and y only and counts touching boxes as meeting: x ranges 0 to 5 and 5 to 9 overlap
// at 5.
bool meets(const KoDbExtents& a, const KoDbExtents& b)
{
    return a.minPoint().x <= b.maxPoint().x && b.minPoint().x <= a.maxPoint().x && a.minPoint().y <= b.maxPoint().y &&
           b.minPoint().y <= a.maxPoint().y;
}

// Whether the line of an id meets the window: the test that both ways end with.
bool lineMeets(KoDbObjectId id, const KoDbExtents& window)
{
    KoDbEntity* entity = nullptr;
    // A line that cannot be opened, or whose extents cannot be had, counts as outside the window.
    if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    KoDbExtents extents;
    const bool hit = entity->getGeomExtents(extents) == Tarn::eOk && meets(extents, window);
    check(entity->close() == Tarn::eOk);
    return hit;
}

std::vector<Row> measureWindow()
{
    const char* text = std::getenv("KODB_BENCH_LINES");
    const int count = text && *text ? std::atoi(text) : 1000000;
    check(count > 0);
    KoDbDatabase database(true, true);
    database.disableUndoRecording(true);
    // The fixed seed gives the same drawing on each run with the same standard library, so figures
    // can be compared.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> at(-1.0e5, 1.0e5);
    std::uniform_real_distribution<double> step(-100.0, 100.0);
    KoDbBlockTableRecord* space = openModelSpace(database, KoDb::kForWrite);
    std::vector<KoDbObjectId> ids(static_cast<std::size_t>(count));
    for (KoDbObjectId& id : ids) {
        const KoGePoint3d start(at(random), at(random), 0.0);
        auto* line = new KoDbLine(start, start + KoGeVector3d(step(random), step(random), 0.0));
        check(space->appendKoDbEntity(id, line) == Tarn::eOk);
        check(line->close() == Tarn::eOk);
    }
    KoDbSpatialIndex index;
    // Reads the lines from the open space, so it comes before the close. Building the index is not
    // part of any time taken here.
    check(index.rebuildFrom(*space) == Tarn::eOk);
    check(space->close() == Tarn::eOk);

    // A tenth of each side: 1% of the area.
    const KoDbExtents window(KoGePoint3d(3.0e4, -5.0e4, -1.0), KoGePoint3d(5.0e4, -3.0e4, 1.0));
    // Reset inside the timed call, as are the two counters below: the call runs three times, and
    // each count must be that of one run.
    std::size_t walked = 0;
    const double walk = bestSeconds([&] {
        walked = 0;
        KoDbBlockTableRecord* read = openModelSpace(database, KoDb::kForRead);
        KoDbBlockTableRecordIterator* iterator = nullptr;
        check(read->newIterator(iterator) == Tarn::eOk);
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            check(iterator->getEntityId(id) == Tarn::eOk);
            // Adds 1 for a line that meets the window and 0 otherwise.
            walked += lineMeets(id, window);
        }
        // The iterator is the caller's to delete, and goes before the record it walks is closed.
        delete iterator;
        check(read->close() == Tarn::eOk);
    });
    std::size_t found = 0;
    const double indexed = bestSeconds([&] {
        found = 0;
        const auto query = index.query(window);
        check(query->start() == Tarn::eOk);
        for (; !query->id().isNull(); (void)query->next())
            ++found;
    });
    // The times can be compared only if both ways gave the same number of lines.
    check(found == walked);
    // Timed for the message on stderr alone, to show how much of the index's time goes into
    // finding candidates; it has no part in the row.
    std::size_t candidates = 0;
    const double queryOnly = bestSeconds([&] {
        candidates = 0;
        const auto query = index.candidates(window);
        check(query->start() == Tarn::eOk);
        for (; !query->id().isNull(); (void)query->next())
            ++candidates;
    });
    std::fprintf(stderr,
                 "window: %zu of %d lines, %zu candidates; walk %.4f s, index %.4f s (candidates alone %.4f s)\n",
                 walked, count, candidates, walk, indexed, queryOnly);
    // The index has to finish in a tenth of the walk's time or less: 0.02 s against 0.5 s gives
    // 0.04, which is within the limit.
    return {{"window", indexed / walk, "x", 0.1, false}};
}

// Seconds to make a number of references to one block in model space and to erase them again.
double referenceSeconds(int count)
{
    // A new database for each call keeps the references of the smaller count out of the larger
    // one's time.
    KoDbDatabase database(true, true);
    database.disableUndoRecording(true);
    KoDbBlockTable* table = nullptr;
    check(database.getSymbolTable(table, KoDb::kForWrite) == Tarn::eOk);
    auto* block = new KoDbBlockTableRecord;
    check(block->setName(u"ONE") == Tarn::eOk);
    KoDbObjectId blockId;
    check(table->add(blockId, block) == Tarn::eOk);
    check(block->appendKoDbEntity(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0))) == Tarn::eOk);
    check(block->close() == Tarn::eOk);
    check(table->close() == Tarn::eOk);
    std::vector<KoDbObjectId> ids(static_cast<std::size_t>(count));
    // The block and its line are made beforehand, so just the references are timed. It runs once
    // because the erased references of a first run would still be in the database during a second.
    return bestSeconds(
        [&] {
            KoDbBlockTableRecord* space = openModelSpace(database, KoDb::kForWrite);
            for (std::size_t at = 0; at < ids.size(); ++at) {
                auto* reference = new KoDbBlockReference(KoGePoint3d(double(at), 0, 0), blockId);
                check(space->appendKoDbEntity(ids[at], reference) == Tarn::eOk);
                check(reference->close() == Tarn::eOk);
            }
            check(space->close() == Tarn::eOk);
            // The references were closed after being appended, so each is opened again by its id
            // to be erased.
            for (const KoDbObjectId id : ids) {
                KoDbObject* object = nullptr;
                check(kodbOpenKoDbObject(object, id, KoDb::kForWrite) == Tarn::eOk);
                check(object->erase() == Tarn::eOk);
                check(object->close() == Tarn::eOk);
            }
        },
        1);
}

std::vector<Row> measureReferences()
{
    const double small = referenceSeconds(25000);
    const double large = referenceSeconds(100000);
    std::fprintf(stderr, "references: 25000 in %.3f s, 100000 in %.3f s\n", small, large);
    // Four times the small time is what steady growth would give, so a ratio of 1 means the cost
    // of a reference does not depend on their number. With 0.1 s for 25000 and 0.5 s for 100000
    // the ratio is 0.5 / 0.4 = 1.25, below the limit.
    return {{"references", large / (4.0 * small), "x", 1.5, false}};
}

// Two names, so that the command line can select either measurement without the other.
const bool registeredWindow = addMeasurement("index", measureWindow);
const bool registeredReferences = addMeasurement("references", measureReferences);

} // namespace
