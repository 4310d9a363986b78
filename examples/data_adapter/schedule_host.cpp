// A host that loads the data adapter module and fills a table from a file of comma-separated values through a data
// link: a door schedule. It changes the file and updates the link, saves the drawing, reads it back and draws the
// table; then it unloads the module again.
//
//   kodb_example_schedule   writes doors.csv, schedule.zsf and schedule.svg into the current folder

#include "../floor_plan/host.h"
#include "../floor_plan/svg_draw.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/engine/setup.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>
#include <kodb/tables/data/data_link.h>
#include <kodb/tables/entity/table.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using floorplan::modelSpaceOf;
using floorplan::narrow;
using floorplan::ok;
using floorplan::widen;

namespace {

constexpr std::uint32_t kEnglish = 1033;

void writeSchedule(const std::filesystem::path& file, const char* rows)
{
    std::ofstream(file, std::ios::binary) << "Door,Width,Room\n" << rows;
}

// The table's cells, one row a line, as the table holds them.
std::string cellsOf(const KoDbTable& table)
{
    std::string out;
    for (std::int32_t r = 0; r < table.numRows(); ++r) {
        for (std::int32_t c = 0; c < table.numColumns(); ++c) {
            const char16_t* text = table.textStringConst(r, c);
            out += (c ? " | " : "  ") + narrow(text ? text : u"");
        }
        out += "\n";
    }
    return out;
}

// A table of four rows and three columns in model space, its cells from the link from the top left on.
KoDbObjectId addLinkedTable(KoDbDatabase& drawing, KoDbObjectId link)
{
    auto* table = new KoDbTable();
    table->setDatabaseDefaults(&drawing);
    if (!ok(table->setSize(4, 3), "size the table") || !ok(table->setRowHeight(0.5), "set the rows' height") ||
        !ok(table->setColumnWidth(2.0), "set the columns' width")) {
        delete table;
        return {};
    }
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(drawing), KoDb::kForWrite);
    KoDbObjectId id;
    if (!ok(space.status(), "open model space") || !ok(space->appendKoDbEntity(id, table), "add the table")) {
        delete table;
        return {};
    }
    const bool linked = ok(table->setDataLink(KoCellRange{0, 0, 0, 0}, link, true), "link the table");
    (void)table->close();
    return linked ? id : KoDbObjectId();
}

int run(const std::filesystem::path& source)
{
    writeSchedule(source, "D1,0.9,Hall\nD2,0.8,Bedroom\n");
    KoDbDatabase drawing;
    // The table's text finds its style through the working drawing.
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    KoDbDatabase* const working = services->workingDatabase();
    services->setWorkingDatabase(&drawing);
    struct Restore
    {
        KoDbHostApplicationServices* services;
        KoDbDatabase* working;
        ~Restore() { services->setWorkingDatabase(working); }
    } restore{services, working};
    KoDbObjectId link;
    if (!ok(drawing.getDataLinkManager()->createDataLink(u"KoExampleCsv", u"Door schedule", u"The doors of the flat",
                                                         widen(source.string()).c_str(), link),
            "make the data link"))
        return 1;
    const KoDbObjectId tableId = addLinkedTable(drawing, link);
    if (tableId.isNull())
        return 1;
    {
        KoDbObjectPointer<KoDbTable> table(tableId, KoDb::kForRead);
        if (!ok(table.status(), "open the table"))
            return 1;
        std::printf("the table as linked:\n%s", cellsOf(*table).c_str());
    }

    // A door more in the file: updating the link brings it into the table.
    writeSchedule(source, "D1,0.9,Hall\nD2,0.8,Bedroom\nD3,1.0,Living room\n");
    {
        KoDbObjectPointer<KoDbDataLink> updated(link, KoDb::kForWrite);
        if (!ok(updated.status(), "open the data link") ||
            !ok(updated->update(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone), "update the link"))
            return 1;
    }
    {
        KoDbObjectPointer<KoDbTable> table(tableId, KoDb::kForWrite);
        if (!ok(table.status(), "open the table") ||
            !ok(table->updateDataLink(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone), "update the table"))
            return 1;
    }
    if (!ok(drawing.saveAs(u"schedule.zsf"), "save schedule.zsf"))
        return 1;

    KoDbDatabase back(false, true);
    if (!ok(back.readZsfFile(u"schedule.zsf", KoDbDatabase::kOpenReadShareAll), "read schedule.zsf"))
        return 1;
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(back), KoDb::kForRead);
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (!ok(space.status(), "open model space") || !ok(space->newIterator(raw), "iterate over model space"))
        return 1;
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    floorplan::SvgDraw draw(back);
    int tables = 0;
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (!ok(walk->getEntity(entity, KoDb::kForRead), "open an entity"))
            return 1;
        if (const KoDbTable* table = KoDbTable::cast(entity)) {
            std::printf("the table read back from schedule.zsf, after the update:\n%s", cellsOf(*table).c_str());
            ++tables;
        }
        (void)draw.drawEntity(*entity);
        (void)entity->close();
    }
    std::ofstream("schedule.svg", std::ios::binary) << draw.svg("schedule");
    if (tables != 1) {
        std::fprintf(stderr, "schedule.zsf holds %d tables\n", tables);
        return 1;
    }
    std::printf("drew the table into schedule.svg\n");
    return 0;
}

} // namespace

int main()
{
    floorplan::Host host;
    if (!ok(kodbValidateSetup(kEnglish), "start the library"))
        return 1;
    const std::u16string module = widen(KODB_EXAMPLE_CSV_MODULE);
    if (!korxLoadModule(module.c_str(), true)) {
        std::fprintf(stderr, "the data adapter module %s does not load\n", KODB_EXAMPLE_CSV_MODULE);
        return 1;
    }
    const int result = run("doors.csv");
    // The drawings that used the adapter are gone: the module may go.
    if (!korxUnloadModule(module.c_str())) {
        std::fprintf(stderr, "the data adapter module does not unload\n");
        return 1;
    }
    if (result == 0)
        std::printf("unloaded the data adapter module\n");
    return result;
}
