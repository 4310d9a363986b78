// The floor-plan host: makes a drawing through the library's public interface, changes it and takes the change
// back, saves it, reads it again, audits what it read and draws it into an SVG picture. Given a drawing file, it
// reads, audits and draws that one instead.
//
//   kodb_example            writes floor_plan.zsf, floor_plan.ztx, floor_plan.svg and floor_plan_ztx.svg into the
//                           current folder
//   kodb_example FILE       reads FILE (a drawing or an exchange file, by its extension) and writes NAME.svg,
//                           NAME being the file's name without its extension, into the current folder

#include "host.h"
#include "plan.h"
#include "svg_draw.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/engine/setup.h>
#include <kodb/engine/version.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace floorplan;

namespace {

constexpr std::uint32_t kEnglish = 1033;

// Draws every entity of model space into an SVG file; answers the number drawn.
int drawModelSpace(KoDbDatabase& database, const std::filesystem::path& svgFile)
{
    KoDbBlockTable* blocks = nullptr;
    check(database.getSymbolTable(blocks, KoDb::kForRead), "open the block table");
    KoDbBlockTableRecord* model = nullptr;
    const Tarn::ErrorStatus opened = blocks->getAt(u"*Model_Space", model, KoDb::kForRead);
    check(blocks->close(), "close the block table");
    check(opened, "open model space");
    KoDbObjectPointer<KoDbBlockTableRecord> held;
    check(held.acquire(model), "hold model space");

    KoDbBlockTableRecordIterator* raw = nullptr;
    check(held->newIterator(raw), "iterate over model space");
    std::unique_ptr<KoDbBlockTableRecordIterator> entities(raw);
    SvgDraw draw(database);
    int drawn = 0;
    for (; !entities->done(); entities->step()) {
        KoDbEntity* entity = nullptr;
        check(entities->getEntity(entity, KoDb::kForRead), "open an entity");
        drawn += draw.drawEntity(*entity) ? 1 : 0;
        check(entity->close(), "close an entity");
    }
    std::ofstream(svgFile, std::ios::binary) << draw.svg(svgFile.stem().string());
    std::printf("drew %d entities as %zu paths into %s\n", drawn, draw.pathCount(), svgFile.string().c_str());
    return drawn;
}

// Moves the table and takes the move back through the undo file.
void changeAndUndo(KoDbDatabase& database, KoDbObjectId tableId)
{
    check(kodbiForceUndo(&database), "switch undo on");
    KoDbUndoController* undo = database.undoController();
    KoGePoint3d before;
    {
        KoDbObjectPointer<KoDbCircle> table(tableId, KoDb::kForWrite);
        check(table.status(), "open the table");
        before = table->center();
        undo->writeControl(KoDbUndoController::kCommandBoundary);
        check(table->setCenter(before + KoGeVector3d(1.5, -1, 0)), "move the table");
    }
    check(undo->undoCommand(1), "undo the move");
    KoDbObjectPointer<KoDbCircle> table(tableId, KoDb::kForRead);
    check(table.status(), "open the table again");
    if (table->center() != before)
        throw Failure("the undo left the table where it was moved", Tarn::eInvalidInput);
    std::printf("moved the table and undid the move\n");
    check(kodbiForceUndo(&database, false), "switch undo off");
}

bool isExchangeFile(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".ztx";
}

// The host's meter for one read: a drawing read starts it with the number of objects the file holds, and the host
// stops it when the read is over.
class WorkingMeter
{
public:
    WorkingMeter() : mHost(*kodbHostApplicationServices()), mMeter(mHost.newProgressMeter())
    {
        mHost.setWorkingProgressMeter(mMeter.get());
    }
    ~WorkingMeter()
    {
        mHost.setWorkingProgressMeter(nullptr);
        if (mMeter)
            mMeter->stop();
    }
    WorkingMeter(const WorkingMeter&) = delete;
    WorkingMeter& operator=(const WorkingMeter&) = delete;

private:
    KoDbHostApplicationServices& mHost;
    std::unique_ptr<KoDbHostApplicationProgressMeter> mMeter;
};

// Audits a drawing just read, fixing what it can in memory, and prints what the audit found.
void auditDrawing(KoDbDatabase& database, const std::filesystem::path& file)
{
    KoDbAuditInfo audit;
    const Tarn::ErrorStatus status = kodbAuditDatabase(&database, &audit, true);
    if (status != Tarn::eOk && status != Tarn::eFixedAllErrors && status != Tarn::eLeftErrorsUnfixed)
        check(status, ("audit " + file.string()).c_str());
    static_cast<Host*>(kodbHostApplicationServices())->endLine();
    std::printf("audited %s: %d errors found, %d fixed\n", file.string().c_str(), audit.numErrors(), audit.numFixes());
}

// Reads a drawing or exchange file into a new database and audits it; throws a Failure with the reader's status.
std::unique_ptr<KoDbDatabase> readDrawing(const std::filesystem::path& file)
{
    auto database = std::make_unique<KoDbDatabase>(false, true);
    const std::u16string name = widen(file.string());
    if (isExchangeFile(file)) {
        const Tarn::ErrorStatus status = database->ztxIn(name.c_str());
        if (status != Tarn::eOk && *kodbLastZtxReadMessage())
            std::fprintf(stderr, "%s\n", narrow(kodbLastZtxReadMessage()).c_str());
        check(status, ("read " + file.string()).c_str());
    } else {
        // Every object is read now, so that the file is free again when the read returns.
        const WorkingMeter meter;
        const Tarn::ErrorStatus status = database->readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll);
        if (status != Tarn::eOk && *kodbLastZsfReadMessage())
            std::fprintf(stderr, "%s\n", narrow(kodbLastZsfReadMessage()).c_str());
        check(status, ("read " + file.string()).c_str());
    }
    // The drawing file holds six live objects more than the exchange file of the same drawing: the variable
    // dictionary that keeps the current table style, multileader style and annotation scale, which an exchange file
    // names in its header, and the title block's dimension styles, which an exchange file leaves to the reference to
    // bring when it is resolved. The font and VX tables that an exchange file lacks, its read makes anew.
    std::printf("read %s: %d objects\n", file.string().c_str(), database->approxNumObjects());
    // The external references (the title block) are read when the drawing is drawn; one whose file is missing
    // stays unresolved and draws nothing.
    check(kodbResolveCurrentXRefs(database.get()), ("resolve the references of " + file.string()).c_str());
    auditDrawing(*database, file);
    return database;
}

int makeDrawing()
{
    const std::filesystem::path zsf = "floor_plan.zsf", ztx = "floor_plan.ztx";
    {
        KoDbDatabase database;
        const FloorPlan plan = buildFloorPlan(database, std::filesystem::current_path());
        std::printf("drew a floor plan of %d entities\n", plan.entities);
        changeAndUndo(database, plan.table);
        check(database.saveAs(widen(zsf.string()).c_str()), "save the drawing");
        check(database.ztxOut(widen(ztx.string()).c_str()), "save the exchange file");
        std::printf("saved %s and %s\n", zsf.string().c_str(), ztx.string().c_str());
    }
    // Both files hold the same drawing: each draws the same picture.
    const std::unique_ptr<KoDbDatabase> fromText = readDrawing(ztx);
    const int drawn = drawModelSpace(*fromText, "floor_plan_ztx.svg");
    const std::unique_ptr<KoDbDatabase> back = readDrawing(zsf);
    if (drawModelSpace(*back, "floor_plan.svg") != drawn)
        throw Failure("the two files drew different drawings", Tarn::eInvalidInput);
    return 0;
}

int showDrawing(const std::filesystem::path& file)
{
    const std::unique_ptr<KoDbDatabase> database = readDrawing(file);
    drawModelSpace(*database, file.stem().string() + ".svg");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [DRAWING.zsf]\n", argv[0]);
        return 2;
    }
    Host host;
    if (const Tarn::ErrorStatus status = kodbValidateSetup(kEnglish); status != Tarn::eOk) {
        std::fprintf(stderr, "the library cannot start: %s\n", narrow(tarnErrorStatusText(status)).c_str());
        return 1;
    }
    std::printf("KoDb %s\n", kodb::libraryVersion());
    // The door schedule's count comes from a field evaluator of a module of its own.
    const std::u16string doorCount = widen(KODB_EXAMPLE_DOOR_COUNT_MODULE);
    if (!korxLoadModule(doorCount.c_str(), true)) {
        std::fprintf(stderr, "the door count module %s does not load\n", KODB_EXAMPLE_DOOR_COUNT_MODULE);
        return 1;
    }
    try {
        return argc == 2 ? showDrawing(argv[1]) : makeDrawing();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
