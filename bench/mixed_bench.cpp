#include "drawing_support.h"
#include "harness.h"
#include "yardstick.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A drawing of mixed entities, as drawings hold them: of every hundred, 40 lines, 20 lightweight polylines of ten
// vertices, 10 texts, 10 MTexts, 8 rotated dimensions, 5 references to a block with two attributes each, 5 solid
// hatches of a rectangle and 2 multileaders. It is saved as a drawing file of the current version and read back;
// each is judged against the yardstick of the drawing rows (SQLite inserting as many lines), four times it. The
// memory row reports the resident bytes the drawing takes per entity. The count comes from KODB_BENCH_MIXED
// (1000000). The scaling row compares the time per entity at 100,000 entities with that at 10,000.

namespace {

using namespace kodbbench;

int count()
{
    const char* text = std::getenv("KODB_BENCH_MIXED");
    return text != nullptr && *text != '\0' ? std::atoi(text) : 1000000;
}

// A block "TAG" of a line and two attribute definitions, which every reference fills.
KoDbObjectId defineBlock(KoDbDatabase& database)
{
    KoDbBlockTable* table = nullptr;
    check(database.getSymbolTable(table, KoDb::kForWrite) == Tarn::eOk);
    auto* block = new KoDbBlockTableRecord;
    check(block->setName(u"TAG") == Tarn::eOk);
    KoDbObjectId id;
    check(table->add(id, block) == Tarn::eOk);
    check(table->close() == Tarn::eOk);
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    check(block->appendKoDbEntity(line) == Tarn::eOk);
    check(line->close() == Tarn::eOk);
    for (const char16_t* tag : {u"NUMBER", u"ROOM"}) {
        auto* definition = new KoDbAttributeDefinition(KoGePoint3d(0, 0, 0), u"", tag, tag);
        definition->setDatabaseDefaults(&database);
        check(block->appendKoDbEntity(definition) == Tarn::eOk);
        check(definition->close() == Tarn::eOk);
    }
    check(block->close() == Tarn::eOk);
    return id;
}

// Appends the entity of kind `slot` (0 to 99) at place x, y.
void appendOne(KoDbDatabase& database, KoDbBlockTableRecord* space, KoDbObjectId block, int slot, double x, double y)
{
    KoDbEntity* entity = nullptr;
    if (slot < 40) {
        entity = new KoDbLine(KoGePoint3d(x, y, 0), KoGePoint3d(x + 3, y + 1, 0));
    } else if (slot < 60) {
        auto* polyline = new KoDbPolyline;
        for (unsigned int at = 0; at < 10; ++at)
            check(polyline->addVertexAt(at, KoGePoint2d(x + at, y + (at % 2))) == Tarn::eOk);
        entity = polyline;
    } else if (slot < 70) {
        entity = new KoDbText(KoGePoint3d(x, y, 0), u"Room 101");
    } else if (slot < 80) {
        auto* mtext = new KoDbMText;
        check(mtext->setLocation(KoGePoint3d(x, y, 0)) == Tarn::eOk);
        (void)mtext->setContents(u"Living room\\P24 m\\U+00B2");
        entity = mtext;
    } else if (slot < 88) {
        entity =
            new KoDbRotatedDimension(0.0, KoGePoint3d(x, y, 0), KoGePoint3d(x + 4, y, 0), KoGePoint3d(x + 2, y + 1, 0));
    } else if (slot < 93) {
        auto* reference = new KoDbBlockReference(KoGePoint3d(x, y, 0), block);
        reference->setDatabaseDefaults(&database);
        check(space->appendKoDbEntity(reference) == Tarn::eOk);
        for (const char16_t* tag : {u"NUMBER", u"ROOM"}) {
            auto* attribute = new KoDbAttribute(KoGePoint3d(x, y, 0), u"101", tag);
            attribute->setDatabaseDefaults(&database);
            KoDbObjectId id;
            check(reference->appendAttribute(id, attribute) == Tarn::eOk);
            check(attribute->close() == Tarn::eOk);
        }
        check(reference->close() == Tarn::eOk);
        return;
    } else if (slot < 98) {
        auto* hatch = new KoDbHatch;
        KoGePoint2dArray vertices;
        for (const KoGePoint2d& p : {KoGePoint2d(x, y), KoGePoint2d(x + 2, y), KoGePoint2d(x + 2, y + 1),
                                     KoGePoint2d(x, y + 1), KoGePoint2d(x, y)})
            vertices.append(p);
        check(hatch->appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, vertices, KoGeDoubleArray()) == Tarn::eOk);
        check(hatch->setPattern(KoDbHatch::kPreDefined, u"SOLID") == Tarn::eOk);
        entity = hatch;
    } else {
        auto* leader = new KoDbMLeader;
        int index = -1, line = -1;
        check(leader->addLeader(index) == Tarn::eOk);
        check(leader->addLeaderLine(index, line) == Tarn::eOk);
        check(leader->addFirstVertex(line, KoGePoint3d(x + 3, y + 2, 0)) == Tarn::eOk);
        check(leader->addFirstVertex(line, KoGePoint3d(x, y, 0)) == Tarn::eOk);
        KoDbMText text;
        (void)text.setContents(u"Window");
        check(leader->setMText(&text) == Tarn::eOk);
        entity = leader;
    }
    entity->setDatabaseDefaults(&database);
    check(space->appendKoDbEntity(entity) == Tarn::eOk);
    check(entity->close() == Tarn::eOk);
}

void makeDrawing(KoDbDatabase& database, int entities)
{
    database.disableUndoRecording(true);
    const KoDbObjectId block = defineBlock(database);
    KoDbBlockTableRecord* space = openModelSpace(database, KoDb::kForWrite);
    for (int at = 0; at < entities; ++at)
        appendOne(database, space, block, at % 100, 10.0 * (at % 1000), 5.0 * (at / 1000));
    check(space->close() == Tarn::eOk);
    database.disableUndoRecording(false);
}

std::size_t modelSpaceCount(KoDbDatabase& database)
{
    KoDbBlockTableRecord* space = openModelSpace(database, KoDb::kForRead);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    check(space->newIterator(iterator) == Tarn::eOk);
    std::size_t found = 0;
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        check(iterator->getEntity(entity, KoDb::kForRead) == Tarn::eOk);
        check(entity->close() == Tarn::eOk);
        ++found;
    }
    delete iterator;
    check(space->close() == Tarn::eOk);
    return found;
}

/// Seconds of one save and one load of a drawing of n entities, and the resident bytes an entity takes.
struct Figures
{
    double save = 0, load = 0, bytesPerEntity = 0;
};

Figures measureAt(Host& host, int n, const std::filesystem::path& folder)
{
    const std::string path = (folder / ("mixed-" + std::to_string(n) + ".zsf")).string();
    const std::u16string name(path.begin(), path.end());
    Figures figures;
    {
        malloc_trim(0);
        const double before = residentBytes();
        KoDbDatabase drawing;
        host.setWorkingDatabase(&drawing);
        makeDrawing(drawing, n);
        figures.bytesPerEntity = (residentBytes() - before) / n;
        figures.save = bestSeconds([&] { check(drawing.saveAs(name.c_str(), true, KoDb::kZsf2010) == Tarn::eOk); }, 1);
        host.setWorkingDatabase(nullptr);
    }
    KoDbDatabase back(false, true);
    figures.load = bestSeconds(
        [&] {
            check(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll) == Tarn::eOk);
            check(modelSpaceCount(back) == static_cast<std::size_t>(n));
        },
        1);
    return figures;
}

std::vector<Row> measureMixed()
{
    const int n = count();
    check(n >= 100);
    Host host;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kodb-bench-mixed-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    Yardstick yardstick(n);

    const double before = yardstick.once();
    const Figures main = measureAt(host, n, folder);
    const double after = yardstick.once();
    const double y = (before + after) / 2;
    // Nothing may grow faster than the drawing: the time per entity at 100,000 over that at 10,000, the worse of
    // the save and the load, each size's runs taken in turns so that both meet the machine alike.
    double scaling = 0;
    {
        const Figures small1 = measureAt(host, 10000, folder);
        const Figures large = measureAt(host, 100000, folder);
        const Figures small2 = measureAt(host, 10000, folder);
        const double save = large.save / (small1.save + small2.save) * 2 / 10;
        const double load = large.load / (small1.load + small2.load) * 2 / 10;
        scaling = std::max(save, load);
        std::fprintf(stderr, "mixed scaling: save %.2f, load %.2f\n", save, load);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::fprintf(stderr, "mixed: %d entities, yardstick %.3f s before and %.3f s after\n", n, before, after);
    const double perMicro = 1e6 / n;
    return {
        {"mixed_save", main.save * perMicro, "us", 4.0 * y * perMicro, false},
        {"mixed_load", main.load * perMicro, "us", 4.0 * y * perMicro, false},
        {"mixed_scaling", scaling, "x", 1.3, false},
        // Reported: no limit is set for it.
        {"mixed_memory", main.bytesPerEntity, "B", 1e9, false},
    };
}

const bool registered = addMeasurement("mixed", measureMixed);

} // namespace
