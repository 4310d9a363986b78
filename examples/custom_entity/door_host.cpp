// A host that loads the door module, makes doors through the class the module registered, without linking to
// the module, and saves, reads and draws them; then it unloads the module again.
//
//   kodb_example_doors      writes doors.zsf, doors.ztx and doors.svg into the current folder

#include "../floor_plan/host.h"
#include "../floor_plan/svg_draw.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/engine/setup.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using floorplan::modelSpaceOf;
using floorplan::narrow;
using floorplan::ok;
using floorplan::widen;

namespace {

constexpr std::uint32_t kEnglish = 1033;

// What a drawing's model space holds: the class name and extents of each entity, and an SVG of them all.
struct Contents
{
    // These lines are what main compares between the drawing in memory and the two files; only the
    // first drawing's SVG is written out.
    std::vector<std::string> lines;
    std::string svg;
};

// Millimetres, the precision at which the doors are compared; a text file's reals may differ below it.
double rounded(double metres)
{
    // Adding 0.0 turns a negative zero into a plain one. Without it -0.0002 would round to -0 and
    // print as "-0.000", and the same door could give two different lines.
    return std::round(metres * 1000) / 1000 + 0.0;
}

// An entity that does not open is reported and left out, and a model space that does not open
// gives empty contents. The caller sees either only through the lines.
Contents contentsOf(KoDbDatabase& database)
{
    Contents contents;
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(database), KoDb::kForRead);
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (!ok(space.status(), "open model space") || !ok(space->newIterator(raw), "iterate over model space"))
        return contents;
    // The caller owns the iterator that newIterator hands out; this frees it on every way out.
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    floorplan::SvgDraw draw(database);
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (!ok(walk->getEntity(entity, KoDb::kForRead), "open an entity"))
            continue;
        KoDbExtents box;
        // A longer text is cut off by snprintf, not written past the end.
        char text[160];
        if (entity->getGeomExtents(box) == Tarn::eOk)
            std::snprintf(text, sizeof(text), "%s from %.3f,%.3f to %.3f,%.3f", narrow(entity->isA()->name()).c_str(),
                          rounded(box.minPoint().x), rounded(box.minPoint().y), rounded(box.maxPoint().x),
                          rounded(box.maxPoint().y));
        else
            std::snprintf(text, sizeof(text), "%s without extents", narrow(entity->isA()->name()).c_str());
        contents.lines.push_back(text);
        (void)draw.drawEntity(*entity);
        (void)ok(entity->close(), "close an entity");
    }
    contents.svg = draw.svg("doors");
    return contents;
}

// Three doors: one as made, one turned a quarter, one mirrored, each moved to a place of its own.
bool addDoors(KoDbDatabase& database, KoRxClass& doorClass)
{
    KoDbObjectPointer<KoDbBlockTableRecord> space(modelSpaceOf(database), KoDb::kForWrite);
    if (!ok(space.status(), "open model space"))
        return false;
    const KoGeVector3d up(0, 0, 1);
    // In each product the right factor acts first: the door is turned or mirrored about the origin
    // and then moved. As made, a door has a leaf of 0.9 along x and a quarter swing, so the turned
    // one spans 1.6,0 to 2.5,0.9 and the mirrored one 4.1,0 to 5,0.9.
    const KoGeMatrix3d placements[] = {
        KoGeMatrix3d::translation(KoGeVector3d(0, 0, 0)),
        KoGeMatrix3d::translation(KoGeVector3d(2.5, 0, 0)) *
            KoGeMatrix3d::rotation(std::numbers::pi / 2, up, KoGePoint3d::kOrigin),
        KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0)) *
            KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d(1, 0, 0))),
    };
    for (const KoGeMatrix3d& placement : placements) {
        // The host knows the door only as a KoDbEntity, since it does not link to ExDoor; the
        // class object makes the instance.
        KoDbEntity* door = KoDbEntity::cast(doorClass.create());
        if (!door)
            return false;
        KoDbObjectId id;
        Tarn::ErrorStatus status = door->transformBy(placement);
        if (status == Tarn::eOk)
            status = door->setColorIndex(3);
        if (status == Tarn::eOk)
            status = space->appendKoDbEntity(id, door);
        // Until the append succeeds the door belongs to this function, which must delete it.
        // Afterwards it belongs to the drawing and is only closed.
        if (status != Tarn::eOk) {
            delete door;
            return ok(status, "add a door");
        }
        if (!ok(door->close(), "close a door"))
            return false;
    }
    return true;
}

void print(const char* title, const Contents& contents)
{
    std::printf("%s:\n", title);
    for (const std::string& line : contents.lines)
        std::printf("  %s\n", line.c_str());
}

} // namespace

int main()
{
    floorplan::Host host;
    if (!ok(kodbValidateSetup(kEnglish), "start the library"))
        return 1;
    const std::u16string module = widen(KODB_EXAMPLE_DOOR_MODULE);
    if (!korxLoadModule(module.c_str(), true)) {
        std::fprintf(stderr, "the door module %s does not load\n", KODB_EXAMPLE_DOOR_MODULE);
        return 1;
    }
    // The lookup works only after the module is loaded, because loading it is what registers the
    // class under this name.
    KoRxClass* doorClass = KoRxClass::cast(korxSysClasses()->getAt(u"ExDoor"));
    if (!doorClass) {
        std::fprintf(stderr, "the door module registered no class ExDoor\n");
        return 1;
    }

    // Contents holds only strings of its own, so it can outlive the drawings it was taken from.
    Contents made, fromZsf, fromZtx;
    {
        // The inner block ends the lives of all three databases, and of the doors in them, before
        // the module is unloaded. A door destroyed later would run code that is no longer loaded.
        KoDbDatabase drawing;
        if (!addDoors(drawing, *doorClass) || !ok(drawing.saveAs(u"doors.zsf"), "save doors.zsf") ||
            !ok(drawing.ztxOut(u"doors.ztx"), "save doors.ztx"))
            return 1;
        made = contentsOf(drawing);
        // Each file is read into a database of its own, so that what was read cannot mix with the
        // drawing in memory.
        KoDbDatabase zsf(false, true), ztx(false, true);
        if (!ok(zsf.readZsfFile(u"doors.zsf", KoDbDatabase::kOpenReadShareAll), "read doors.zsf") ||
            !ok(ztx.ztxIn(u"doors.ztx"), "read doors.ztx"))
            return 1;
        fromZsf = contentsOf(zsf);
        fromZtx = contentsOf(ztx);
    }
    print("made", made);
    std::ofstream("doors.svg", std::ios::binary) << made.svg;
    // Text is compared, not reals: class names and extents to the millimetre, in the order of
    // model space. A door lost, added, reordered or moved by a millimetre or more makes the
    // example fail and print what each file gave.
    if (fromZsf.lines != made.lines || fromZtx.lines != made.lines) {
        print("but doors.zsf holds", fromZsf);
        print("and doors.ztx holds", fromZtx);
        return 1;
    }
    std::printf("doors.zsf and doors.ztx give the same doors back; drawn into doors.svg\n");

    // Every door is gone with its drawing: the module may go.
    if (!korxUnloadModule(module.c_str())) {
        std::fprintf(stderr, "the door module does not unload\n");
        return 1;
    }
    std::printf("unloaded the door module\n");
    return 0;
}
