// Entities of a module's class in drawings and exchange files read without the module: they come as proxies
// that draw what the class recorded and write their records back unchanged.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy_counts.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zombie_guts.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_buffer.h"
#include "database/proxies/class_map.h"
#include "formats/zsf/containers/versions.h"
#include "formats/zsf/sections/object_records.h"
#include "operations/cloning/id_mapping_imp.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include <kodb/database/proxies/zsf_zombie_guts.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kodb::test::TestHost;
using kodb::test::widen;

// The module is loaded by its bare name, but asked about and unloaded by its file name, so the two
// constants must go on naming the same module.
constexpr const char16_t* kModule = u"kodbtest_door";
constexpr const char16_t* kModuleFile = u"kodbtest_door.krx";

using Folder = kodb::test::TempFolder;

// Looked up at each use and not kept, because the tests unload and reload the module that
// registers the class.
KoRxClass* doorClass()
{
    return KoRxClass::cast(korxSysClasses()->getAt(u"ExDoor"));
}

// Adds an entity to model space; the database owns it afterwards.
KoDbObjectId addToModelSpace(KoDbDatabase& database, KoDbEntity* entity)
{
    KoDbBlockTable* table = nullptr;
    EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecord* space = nullptr;
    EXPECT_EQ(table->getAt(u"*Model_Space", space, KoDb::kForWrite), Tarn::eOk);
    // The table is needed only to find the record; the record stays open for the append.
    EXPECT_EQ(table->close(), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
    // The append leaves the entity open. It belongs to the database now, so it is closed and not
    // deleted.
    EXPECT_EQ(entity->close(), Tarn::eOk);
    EXPECT_EQ(space->close(), Tarn::eOk);
    return id;
}

// Writes the object's record in memory, in the current format and with the maintenance number a
// save would use. Equal bytes before and after a round trip show that neither the data nor the
// class number of the object changed on the way.
std::vector<std::uint8_t> recordOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    kodb::zsf::ObjectRecord record;
    EXPECT_EQ(kodb::zsf::writeObjectRecord(*object, KoDb::kZsfCurrent, kodb::zsf::saveMaintenance(KoDb::kZsfCurrent),
                                           record, nullptr),
              Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return record.bytes;
}

// The data bits that a proxy keeps of its real class.
std::vector<std::uint8_t> dataBitsOf(const KoDbZombieEntity& proxy)
{
    KoDbMemoryBuffer* data = nullptr;
    KoDbMemoryBuffer* references = nullptr;
    // The cast is unchecked, so callers must pass a proxy whose guts came from binary data; a
    // proxy read from an exchange file can hold guts of another kind.
    static_cast<KoDbZsfZombieGuts*>(proxy.guts())->getDataRef(data, references);
    std::vector<std::uint8_t> bytes;
    if (!data)
        return bytes;
    // Reads through a copy, so that the position in the proxy's own buffer does not move.
    KoDbMemoryBuffer reader = *data;
    (void)reader.seekBits(0);
    // The data need not end at a byte boundary: 13 bits give one value of 8 bits and a last one of
    // 5.
    for (std::uint64_t left = reader.bitEnd(); left > 0;) {
        const int take = left >= 8 ? 8 : static_cast<int>(left);
        bytes.push_back(static_cast<std::uint8_t>(reader.readBits(take)));
        left -= static_cast<std::uint64_t>(take);
    }
    return bytes;
}

// The primitives that an entity draws; a proxy also replays the traits that were recorded with them.
std::vector<std::string> drawingOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    (void)KoDbEntity::cast(object)->worldDraw(&draw);
    EXPECT_EQ(object->close(), Tarn::eOk);
    // Only lines that begin with "polyline" or "arc" are kept. With the traits included, the
    // output of a proxy could not be compared with that of the door itself.
    std::vector<std::string> primitives;
    for (const std::string& line : draw.lines())
        if (line.rfind("polyline", 0) == 0 || line.rfind("arc", 0) == 0)
            primitives.push_back(line);
    return primitives;
}

// Gives each test a drawing file and an exchange file with the same moved door, and leaves the
// module loaded. What the real door wrote and drew is kept as the reference. Most tests then
// unload the module, read one of the files and compare the proxy, or the door that comes back,
// with that reference.
class ProxyRoundTrip : public testing::Test
{
protected:
    void SetUp() override
    {
        mHost.setProductCode(1);
        ASSERT_TRUE(korxLoadModule(kModule, false)) << kodb::test::narrow(mHost.output());
        ASSERT_NE(doorClass(), nullptr);
        // A door moved away from the origin, so that its data are not the class's defaults.
        KoDbDatabase drawing;
        // The door is made through its class object, as the test knows the type only by its
        // registered name.
        auto* door = KoDbEntity::cast(doorClass()->create());
        ASSERT_NE(door, nullptr);
        KoGeMatrix3d move;
        // This puts the hinge at (5, 7), the point from which the extents and primitives expected
        // in the tests follow.
        move.setToTranslation(KoGeVector3d(5, 7, 0));
        ASSERT_EQ(door->transformBy(move), Tarn::eOk);
        mDoorId = addToModelSpace(drawing, door);
        // Handle, record and drawing are taken while the module is loaded, so they describe the
        // real door and not a proxy.
        mHandle = mDoorId.handle();
        mRecord = recordOf(mDoorId);
        mDrawing = drawingOf(mDoorId);
        ASSERT_EQ(drawing.saveAs(mFolder.file("doors.zsf").c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
        ASSERT_EQ(drawing.ztxOut(mFolder.file("doors.ztx").c_str(), 16), Tarn::eOk);
    }

    void TearDown() override
    {
        // Some tests end with the module loaded and others without it. The loop stops once it is
        // gone or as soon as an unload fails, so a module that refuses to go does not hold it up.
        while (korxAppIsLoaded(kModuleFile) && korxUnloadModule(kModuleFile)) {
        }
    }

    // A failed ASSERT leaves only this function, so a test that calls it still goes on.
    static void unload() { ASSERT_TRUE(korxUnloadModule(kModuleFile)); }

    // Finds the door again by its handle, which is kept in the files; an object id belongs to the
    // one database in memory.
    KoDbObjectId idOf(KoDbDatabase& database)
    {
        KoDbObjectId id;
        EXPECT_EQ(database.getKoDbObjectId(id, false, mHandle), Tarn::eOk);
        return id;
    }

    TestHost mHost;
    Folder mFolder;
    // Leads into the drawing made in SetUp, which no longer exists when a test body runs; tests
    // get their ids from idOf.
    KoDbObjectId mDoorId;
    KoDbHandle mHandle;
    std::vector<std::uint8_t> mRecord;
    std::vector<std::string> mDrawing;
    // SetUp leaves this empty; the test of the older binary format fills it before it compares.
    std::vector<std::uint8_t> mDataBits;
};

// Follows the binary file through a process without the module and back. The proxy must write the
// door's record byte for byte and draw the same primitives, and a file saved from it must give a
// real door again once the module is there.
TEST_F(ProxyRoundTrip, ADrawingReadWithoutTheModuleKeepsTheDoorAsAProxyThatWritesItsRecordBack)
{
    unload();
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
    const KoDbObjectId id = idOf(back);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    auto* proxy = KoDbZombieEntity::cast(object);
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(object->isAProxy());
    EXPECT_EQ(std::u16string(proxy->realClassName()), u"ExDoor");
    EXPECT_EQ(std::u16string(proxy->realZtxName()), u"EXDOOR");
    EXPECT_EQ(std::u16string(proxy->realAppName()), u"KoDb door example");
    EXPECT_EQ(proxy->graphicsKind(), KoDbProxyEntity::kFullGraphics);
    KoDbExtents extents;
    EXPECT_EQ(proxy->getGeomExtents(extents), Tarn::eOk);
    // The box holds the door's leaf, from the hinge (5, 7) to (5, 7.9).
    EXPECT_LE(extents.minPoint().x, 5.0);
    EXPECT_LE(extents.minPoint().y, 7.0);
    // The leaf is 0.9 long, so it ends at y = 7 + 0.9; the 1e-9 leaves room for rounding. The
    // bounds are one-sided because the box may also hold the swing.
    EXPECT_GE(extents.maxPoint().y, 7.9 - 1e-9);
    EXPECT_EQ(object->close(), Tarn::eOk);

    EXPECT_EQ(recordOf(id), mRecord);
    EXPECT_EQ(drawingOf(id), mDrawing);
    // The document counts the proxy under its application, as one with full graphics.
    KoDbZombieArray* counts = getGlobalsOf(&back)->GetZombieArrayPtr();
    ASSERT_EQ(counts->length(), 1);
    EXPECT_EQ((*counts)[0]->appName, u"KoDb door example");
    EXPECT_EQ((*counts)[0]->counts[3], 1u);

    // Saved again without the module and read with it, the door is whole.
    ASSERT_EQ(back.saveAs(mFolder.file("again.zsf").c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    // Loaded before the second read, so the class is already known when that database meets the
    // door's record.
    ASSERT_TRUE(korxLoadModule(kModule, false));
    KoDbDatabase whole(false, true);
    ASSERT_EQ(whole.readZsfFile(mFolder.file("again.zsf").c_str()), Tarn::eOk);
    const KoDbObjectId door = idOf(whole);
    ASSERT_EQ(kodbOpenKoDbObject(object, door, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->isA(), doorClass());
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(recordOf(door), mRecord);
    EXPECT_EQ(drawingOf(door), mDrawing);
}

// The same way through an exchange file. The proxy then has guts of the exchange kind, so the test
// compares what is drawn and leaves record bytes and data bits aside.
TEST_F(ProxyRoundTrip, AnExchangeFileReadWithoutTheModuleKeepsTheDoorsGroups)
{
    unload();
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(mFolder.file("doors.ztx").c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    const KoDbObjectId id = idOf(back);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    auto* proxy = KoDbZombieEntity::cast(object);
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(proxy->guts(), nullptr);
    EXPECT_EQ(proxy->guts()->gutsKind(), KoDbZombieGuts::kExchangeGuts);
    EXPECT_EQ(proxy->graphicsKind(), KoDbProxyEntity::kFullGraphics);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(drawingOf(id), mDrawing);

    // Written while the module is still away, so the file holds what the proxy kept and not what a
    // door would write.
    ASSERT_EQ(back.ztxOut(mFolder.file("again.ztx").c_str(), 16), Tarn::eOk);
    ASSERT_TRUE(korxLoadModule(kModule, false));
    // Loading the module turned the only proxy back into a door, and its application's entry went
    // with the last count.
    EXPECT_EQ(getGlobalsOf(&back)->GetZombieArrayPtr()->length(), 0);
    // The proxy of the drawing in memory comes back as a door too.
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->isA(), doorClass());
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(drawingOf(id), mDrawing);
    KoDbDatabase whole(false, true);
    ASSERT_EQ(whole.ztxIn(mFolder.file("again.ztx").c_str()), Tarn::eOk)
        << kodb::test::narrow(kodbLastZtxReadMessage());
    const KoDbObjectId door = idOf(whole);
    ASSERT_EQ(kodbOpenKoDbObject(object, door, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->isA(), doorClass());
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(drawingOf(door), mDrawing);
}

// Unlike the tests that read without the module, this one has the door open in memory as a real
// object first. The unload converts it in place and the load converts it back, always under the
// same id.
TEST_F(ProxyRoundTrip, ADoorBecomesAProxyWhenItsModuleGoesAndComesBackWithTheModule)
{
    KoDbDatabase drawing(false, true);
    ASSERT_EQ(drawing.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
    const KoDbObjectId id = idOf(drawing);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->isA(), doorClass());
    EXPECT_EQ(object->close(), Tarn::eOk);
    // An object that is no proxy has nothing to come back as.
    EXPECT_EQ(kodbResurrectMeNow(id), Tarn::eOk);

    unload();
    // The id is the one from before the unload; opening it now gives a proxy.
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    auto* proxy = KoDbZombieEntity::cast(object);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->graphicsKind(), KoDbProxyEntity::kFullGraphics);
    // The recorded leaf and swing explode into a line and an arc.
    KoArray<KoDbEntity*> pieces;
    EXPECT_EQ(proxy->explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 2);
    EXPECT_EQ(pieces[0]->isA(), KoDbLine::desc());
    EXPECT_EQ(pieces[1]->isA(), KoDbArc::desc());
    KoDbExtents arcExtents;
    EXPECT_EQ(pieces[1]->getGeomExtents(arcExtents), Tarn::eOk);
    // The arc turns about the hinge (5, 7) with radius 0.9, so its box reaches 5 + 0.9 and 7 +
    // 0.9.
    EXPECT_NEAR(arcExtents.maxPoint().x, 5.9, 1e-9);
    EXPECT_NEAR(arcExtents.maxPoint().y, 7.9, 1e-9);
    // The pieces are new entities that belong to the caller and to no database, so they are
    // deleted here.
    for (int i = 0; i < pieces.length(); ++i)
        delete pieces[i];
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(recordOf(id), mRecord);
    EXPECT_EQ(drawingOf(id), mDrawing);
    // Without its class the proxy cannot come back by itself.
    EXPECT_EQ(kodbResurrectMeNow(id), Tarn::eCannotBeResurrected);
    // A null id is a bad argument, which is told apart from a proxy whose class is missing.
    EXPECT_EQ(kodbResurrectMeNow(KoDbObjectId()), Tarn::eInvalidInput);

    // The module's return brings the proxy back, and the database's reactors hear of it.
    struct Listener : KoDbDatabaseReactor
    {
        // The name is overwritten by each call while the ids pile up, so a repeated notice for the
        // door would show as a second id. A null name becomes a text, since a string must not be
        // assigned from a null pointer.
        void proxyResurrectionCompleted(const KoDbDatabase*, const char16_t* appName,
                                        KoArray<KoDbObjectId>& ids) override
        {
            application = appName ? appName : u"(null)";
            for (int i = 0; i < ids.length(); ++i)
                resurrected.push_back(ids[i]);
        }
        std::u16string application;
        std::vector<KoDbObjectId> resurrected;
    } listener;
    drawing.addReactor(&listener);
    ASSERT_TRUE(korxLoadModule(kModule, false));
    // The listener is destroyed before the drawing, which was declared earlier, so it has to be
    // taken off by hand.
    drawing.removeReactor(&listener);
    EXPECT_EQ(listener.application, u"KoDb door example");
    EXPECT_EQ(listener.resurrected, std::vector<KoDbObjectId>{id});
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->isA(), doorClass());
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(recordOf(id), mRecord);
    EXPECT_EQ(drawingOf(id), mDrawing);
}

// Goes through the refusals in the order in which they are decided, then allows the one kind of
// edit that the rest of the test needs, and at last loads the module to see whether the door
// itself has moved.
TEST_F(ProxyRoundTrip, AProxyMovesOnlyAsItsClassAllowsAndItsRealObjectComesBackMoved)
{
    KoDbDatabase drawing(false, true);
    ASSERT_EQ(drawing.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
    const KoDbObjectId id = idOf(drawing);
    unload();
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    auto* proxy = KoDbZombieEntity::cast(object);
    ASSERT_NE(proxy, nullptr);
    KoGeMatrix3d up;
    up.setToTranslation(KoGeVector3d(0, 10, 0));
    KoGeMatrix3d stretch;
    stretch.setToScaling(2.0);
    // Turns an even scaling into an uneven one: x by 3, y and z by 2. That is refused as bad
    // input, even though transforms are not allowed at this point either.
    stretch(0, 0) = 3.0;
    // The door's class allows no edits: colour and transforms are refused, the identity and a bad matrix are
    // answered before the flags.
    EXPECT_EQ(proxy->setColorIndex(1), Tarn::eNotAllowedForThisProxy);
    EXPECT_EQ(proxy->transformBy(KoGeMatrix3d::kIdentity), Tarn::eOk);
    EXPECT_EQ(proxy->transformBy(stretch), Tarn::eInvalidInput);
    EXPECT_EQ(proxy->transformBy(up), Tarn::eNotAllowedForThisProxy);
    EXPECT_EQ(proxy->erase(), Tarn::eNotAllowedForThisProxy);

    // Once the drawing lets it move, the move stays with the proxy and reaches the door.
    KoDbClassInfo* info =
        kodb::classMapOf(drawing).classInfo(static_cast<std::int32_t>(proxy->guts()->realClassNumber()));
    ASSERT_NE(info, nullptr);
    // The flag lies in the drawing's record of the class, not in the proxy, so it holds for the
    // other proxies of that class in this drawing as well.
    info->proxyFlags |= KoDbProxyFlags::kTransformAllowed;
    EXPECT_EQ(proxy->transformBy(up), Tarn::eOk);
    EXPECT_FALSE(proxy->extensionDictionary().isNull());
    EXPECT_EQ(object->close(), Tarn::eOk);
    // The move adds 10 to y: the hinge goes from 7 to 17 and the leaf's end from 7.9 to 17.9.
    // Radius 0.9 and the sweep of 1.57079633, a quarter turn in radians, stay as they were.
    EXPECT_EQ(drawingOf(id),
              (std::vector<std::string>{"polyline 5,17,0 5,17.9,0", "arc 5,17,0 0.9 0,0,1 0.9,0,0 1.57079633 0"}));

    ASSERT_TRUE(korxLoadModule(kModule, false));
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->isA(), doorClass());
    KoDbExtents extents;
    EXPECT_EQ(KoDbEntity::cast(object)->getGeomExtents(extents), Tarn::eOk);
    // Asked of the door itself, so this shows that the move reached its data and not just the
    // recorded graphics.
    EXPECT_NEAR(extents.minPoint().y, 17.0, 1e-9);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(drawingOf(id),
              (std::vector<std::string>{"polyline 5,17,0 5,17.9,0", "arc 5,17,0 0.9 0,0,1 0.9,0,0 1.57079633 0"}));
}

TEST_F(ProxyRoundTrip, AProxyMovedAndSavedBeforeItIsDrawnSavesItsMovedGraphics)
{
    unload();
    {
        // The block ends this drawing before the saved file is read, so what is drawn below can
        // come only from the file.
        KoDbDatabase drawing(false, true);
        ASSERT_EQ(drawing.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
        const KoDbObjectId id = idOf(drawing);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        auto* proxy = KoDbZombieEntity::cast(object);
        ASSERT_NE(proxy, nullptr);
        kodb::classMapOf(drawing).classInfo(static_cast<std::int32_t>(proxy->guts()->realClassNumber()))->proxyFlags |=
            KoDbProxyFlags::kTransformAllowed;
        KoGeMatrix3d up;
        up.setToTranslation(KoGeVector3d(0, 10, 0));
        ASSERT_EQ(proxy->transformBy(up), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        // Nothing has drawn the proxy since the transform, so the save itself has to bring the
        // recorded graphics up to date.
        ASSERT_EQ(drawing.saveAs(mFolder.file("moved.zsf").c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    }
    KoDbDatabase moved(false, true);
    ASSERT_EQ(moved.readZsfFile(mFolder.file("moved.zsf").c_str()), Tarn::eOk);
    EXPECT_EQ(drawingOf(idOf(moved)),
              (std::vector<std::string>{"polyline 5,17,0 5,17.9,0", "arc 5,17,0 0.9 0,0,1 0.9,0,0 1.57079633 0"}));
}

TEST_F(ProxyRoundTrip, AWblockRefusesAProxyThatMayNotBeCloned)
{
    unload();
    KoDbDatabase drawing(false, true);
    ASSERT_EQ(drawing.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, idOf(drawing), KoDb::kForRead), Tarn::eOk);
    // Reached through another object the door stops the clone; cloned for itself it is left out, and only the
    // binds of external references hear of it.
    const struct
    {
        bool primary;
        KoDb::DeepCloneType context;
        Tarn::ErrorStatus expected;
    } cases[] = {
        {false, KoDb::kCloneWblock, Tarn::eNotAllowedForThisProxy},
        {true, KoDb::kCloneWblock, Tarn::eOk},
        {true, KoDb::kCloneXrefBind, static_cast<Tarn::ErrorStatus>(304)},
        {true, KoDb::kCloneXrefInsert, static_cast<Tarn::ErrorStatus>(304)},
    };
    for (const auto& c : cases) {
        KoDbIdMapping map;
        // The context is set straight in the mapping's inner object, as no whole wblock runs here
        // that would set it.
        KoDbImpIdMapping::of(map)->context = c.context;
        // Starts as a pointer that is not null, so that the check below shows that each call
        // cleared it, also where it answers eOk.
        KoDbObject* clone = object;
        EXPECT_EQ(object->wblockClone(nullptr, clone, map, c.primary), c.expected) << c.context;
        EXPECT_EQ(clone, nullptr);
    }
    EXPECT_EQ(object->close(), Tarn::eOk);
}

TEST_F(ProxyRoundTrip, AProxyThatAnInsertCopiesIsCountedInTheDrawingItComesFrom)
{
    unload();
    KoDbDatabase source(false, true);
    ASSERT_EQ(source.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, idOf(source), KoDb::kForRead), Tarn::eOk);
    KoDbClassInfo* info = kodb::classMapOf(source).classInfo(
        static_cast<std::int32_t>(KoDbZombieEntity::cast(object)->guts()->realClassNumber()));
    EXPECT_EQ(object->close(), Tarn::eOk);
    ASSERT_NE(info, nullptr);
    // The door's class does not allow cloning by itself. The flag is set in the source's class
    // record, the one that belongs to the proxy to be copied.
    info->proxyFlags |= KoDbProxyFlags::kCloningAllowed;
    KoDbZombieArray* counts = getGlobalsOf(&source)->GetZombieArrayPtr();
    ASSERT_EQ(counts->length(), 1);
    // Index 3 is the counter for full graphics, the kind the door's proxy has.
    const std::uint32_t before = (*counts)[0]->counts[3];

    // Only an insert into another drawing counts the copy, as a second proxy of the door's application.
    KoDbDatabase target(true, true);
    const struct
    {
        KoDb::DeepCloneType context;
        KoDbDatabase* destination;
        std::uint32_t counted;
    } cases[] = {
        {KoDb::kCloneCopy, &target, 0},
        {KoDb::kCloneInsert, &source, 0},
        {KoDb::kCloneInsert, &target, 1},
    };
    // The counter is not set back between the turns, so the case that counts has to stay last: the
    // first two must leave it at its starting value, and the third raises it by one.
    for (const auto& c : cases) {
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, c.destination->currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
        KoDbIdMapping map;
        KoDbImpIdMapping::of(map)->context = c.context;
        // Source and destination tell an insert within one drawing, which counts nothing, from one
        // into another drawing.
        KoDbImpIdMapping::of(map)->source = &source;
        KoDbImpIdMapping::of(map)->destination = c.destination;
        KoDbObject* clone = nullptr;
        EXPECT_EQ(object->deepClone(space, clone, map, true), Tarn::eOk) << c.context;
        ASSERT_NE(clone, nullptr);
        // The clone comes back open and already belongs to the destination, so it is closed and
        // not deleted.
        EXPECT_EQ(clone->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        EXPECT_EQ((*counts)[0]->counts[3], before + c.counted) << c.context;
    }
}

// An insert that may use its source up moves the proxy itself into the other drawing.
TEST_F(ProxyRoundTrip, AnInsertThatUsesItsSourceUpMovesACloneableProxy)
{
    unload();
    KoDbDatabase source(false, true);
    ASSERT_EQ(source.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
    const KoDbObjectId doorId = idOf(source);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, doorId, KoDb::kForRead), Tarn::eOk);
    KoDbClassInfo* door = kodb::classMapOf(source).classInfo(
        static_cast<std::int32_t>(KoDbZombieEntity::cast(object)->guts()->realClassNumber()));
    EXPECT_EQ(object->close(), Tarn::eOk);
    ASSERT_NE(door, nullptr);
    door->proxyFlags |= KoDbProxyFlags::kCloningAllowed;
    // Copied into a string of its own, because the insert may use up the source and the class
    // record with it.
    const std::u16string doorName = door->ztxName;

    KoDbDatabase target(true, true);
    // The last argument, false, gives the insert leave to use its source up. The identity matrix
    // keeps the entities where they were.
    ASSERT_EQ(target.insert(KoGeMatrix3d::kIdentity, &source, false), Tarn::eOk);
    KoDbBlockTableRecord* space = nullptr;
    // The inserted entities arrive in the current space of the target, so that is the record to
    // walk.
    ASSERT_EQ(kodbOpenKoDbObject(space, target.currentSpaceId(), KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* entities = nullptr;
    ASSERT_EQ(space->newIterator(entities), Tarn::eOk);
    int proxies = 0;
    for (; !entities->done(); entities->step()) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(entities->getEntity(entity, KoDb::kForRead), Tarn::eOk);
        if (auto* proxy = KoDbZombieEntity::cast(entity)) {
            ++proxies;
            // Its real class is named by the number that this drawing gives the class.
            const KoDbClassInfo* info =
                kodb::classMapOf(target).classInfo(static_cast<std::int32_t>(proxy->guts()->realClassNumber()));
            ASSERT_NE(info, nullptr);
            // Drawings number the classes of their files independently, so the names are compared
            // and not the numbers.
            EXPECT_EQ(std::u16string(info->ztxName), doorName);
        }
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    // The iterator belongs to the caller and is deleted while the record it walks is still open.
    delete entities;
    EXPECT_EQ(space->close(), Tarn::eOk);
    EXPECT_EQ(proxies, 1);
    // The source's id now leads to the moved proxy.
    ASSERT_EQ(kodbOpenKoDbObject(object, doorId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->database(), &target);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

namespace {

// Reports whatever command name the test has set, so that a proxy being drawn can be told that a
// certain command is running.
class CommandGlobals : public KoDbGlobals
{
public:
    Tarn::ErrorStatus getCurrentCommandName(const char16_t*& name) const override
    {
        name = command;
        return Tarn::eOk;
    }
    const char16_t* command = u"COPY";
};

// Records like its base but says that a drag is under way, the state in which the command's name
// decides whether a proxy is drawn.
class DraggingDraw : public kodb::test::RecordingDraw
{
public:
    bool isDragging() const override { return true; }
};

} // namespace

TEST_F(ProxyRoundTrip, ADraggedProxyIsCopiedOrMovedOnlyWhenItsClassAllowsCloning)
{
    unload();
    CommandGlobals globals;
    mHost.setWorkingGlobals(&globals);
    {
        KoDbDatabase drawing(false, true);
        ASSERT_EQ(drawing.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, idOf(drawing), KoDb::kForRead), Tarn::eOk);
        auto* proxy = KoDbZombieEntity::cast(object);
        ASSERT_NE(proxy, nullptr);
        KoDbClassInfo* info =
            kodb::classMapOf(drawing).classInfo(static_cast<std::int32_t>(proxy->guts()->realClassNumber()));
        ASSERT_NE(info, nullptr);
        // Assigned and not or-ed in, so that transforms are allowed and cloning certainly is not.
        info->proxyFlags = KoDbProxyFlags::kTransformAllowed;
        // Tells whether the proxy drew anything. Each call uses a new recorder, so lines from an
        // earlier call cannot count, and it meets the flags and the command name as they are at
        // that moment.
        auto drawn = [&] {
            DraggingDraw draw;
            (void)proxy->worldDraw(&draw);
            return !draw.lines().empty();
        };
        // With transforms allowed but not cloning, COPY and MOVE draw nothing, while STRETCH does.
        // Adding the cloning flag is enough to make COPY draw as well.
        EXPECT_FALSE(drawn());
        globals.command = u"MOVE";
        EXPECT_FALSE(drawn());
        globals.command = u"STRETCH";
        EXPECT_TRUE(drawn());
        info->proxyFlags |= KoDbProxyFlags::kCloningAllowed;
        globals.command = u"COPY";
        EXPECT_TRUE(drawn());
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    // The fixture's host outlives this test body and with it the local globals, so the pointer is
    // taken back.
    mHost.setWorkingGlobals(nullptr);
}

// Saves the proxy to R14 and reads it back without the module. The real class travels in extended
// data under "TARN", which the save must not leave on the proxy in memory and which the read has
// to take off again.
TEST_F(ProxyRoundTrip, AnOlderFormatCarriesTheRealClassInRoundTripData)
{
    unload();
    {
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
        ASSERT_EQ(back.saveAs(mFolder.file("older.zsf").c_str(), true, KoDb::kZsfR14), Tarn::eOk);
        // The save left the proxy as it was.
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, idOf(back), KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(object->xData(u"TARN"), nullptr);
        // Kept from the proxy before the trip, to be compared with the bits read back from the
        // older file.
        mDataBits = dataBitsOf(*KoDbZombieEntity::cast(object));
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    KoDbDatabase older(false, true);
    ASSERT_EQ(older.readZsfFile(mFolder.file("older.zsf").c_str()), Tarn::eOk);
    const KoDbObjectId id = idOf(older);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    auto* proxy = KoDbZombieEntity::cast(object);
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(proxy->guts(), nullptr);
    // The proxy's data stay in the current format although the file round them is R14.
    EXPECT_EQ(proxy->guts()->version(), KoDb::kZsfCurrent);
    EXPECT_EQ(proxy->guts()->gutsKind(), KoDbZombieGuts::kBinaryGuts);
    EXPECT_EQ(std::u16string(proxy->realClassName()), u"ExDoor");
    // The round-trip items were taken out again.
    EXPECT_EQ(object->xData(u"TARN"), nullptr);
    EXPECT_EQ(dataBitsOf(*proxy), mDataBits);
    EXPECT_EQ(object->close(), Tarn::eOk);

    // With the module, the older file gives the door at once.
    ASSERT_TRUE(korxLoadModule(kModule, false));
    KoDbDatabase whole(false, true);
    ASSERT_EQ(whole.readZsfFile(mFolder.file("older.zsf").c_str()), Tarn::eOk);
    const KoDbObjectId door = idOf(whole);
    ASSERT_EQ(kodbOpenKoDbObject(object, door, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->isA(), doorClass());
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(drawingOf(door), mDrawing);
}

// Writes a proxy with binary guts to an exchange file, where it becomes a proxy record of its own,
// and reads it back bit for bit. The same text, with one length falsified, then shows that the
// reader checks it against the data that follow.
TEST_F(ProxyRoundTrip, BinaryProxyDataTravelThroughAnExchangeFileAsAProxyRecord)
{
    unload();
    std::vector<std::uint8_t> bits;
    {
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, idOf(back), KoDb::kForRead), Tarn::eOk);
        bits = dataBitsOf(*KoDbZombieEntity::cast(object));
        EXPECT_EQ(object->close(), Tarn::eOk);
        ASSERT_EQ(back.ztxOut(mFolder.file("proxies.ztx").c_str(), 16), Tarn::eOk);
    }
    std::string text;
    {
        // Opened in binary mode, because the searches below look for the line ends "\r\n" as they
        // stand in the file.
        std::ifstream in(kodb::test::narrow(mFolder.file("proxies.ztx")), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_NE(text.find("TARN_PROXY_ENTITY"), std::string::npos);
    ASSERT_NE(text.find("KoDbProxyEntity"), std::string::npos);

    KoDbDatabase again(false, true);
    ASSERT_EQ(again.ztxIn(mFolder.file("proxies.ztx").c_str()), Tarn::eOk)
        << kodb::test::narrow(kodbLastZtxReadMessage());
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, idOf(again), KoDb::kForRead), Tarn::eOk);
    auto* proxy = KoDbZombieEntity::cast(object);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->guts()->gutsKind(), KoDbZombieGuts::kBinaryGuts);
    EXPECT_EQ(dataBitsOf(*proxy), bits);
    EXPECT_EQ(proxy->graphicsKind(), KoDbProxyEntity::kFullGraphics);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(drawingOf(idOf(again)), mDrawing);

    // Graphics announced longer than the chunks that follow refuse the record.
    const std::size_t record = text.find("\nKoDbProxyEntity\r\n");
    ASSERT_NE(record, std::string::npos);
    // The search starts at the proxy's own marker, so a group 92 of an earlier object is not taken
    // for this one.
    const std::size_t count = text.find("\n 92\r\n", record);
    ASSERT_NE(count, std::string::npos);
    // The text "\n 92\r\n" has six characters, so the value begins right behind it and runs up to
    // the next '\r'.
    const std::size_t value = count + 6;
    const std::size_t end = text.find('\r', value);
    // Only the announced length grows, for example from 200 to 210; the chunks are left alone and
    // come out 10 short.
    text.replace(value, end - value, std::to_string(std::stoul(text.substr(value, end - value)) + 10));
    {
        // The inner scope closes the stream, and so flushes it, before the file is read.
        std::ofstream out(kodb::test::narrow(mFolder.file("longer.ztx")), std::ios::binary | std::ios::trunc);
        out << text;
    }
    KoDbDatabase refused(true, true);
    EXPECT_NE(refused.ztxIn(mFolder.file("longer.ztx").c_str()), Tarn::eOk);
}

} // namespace

// The counterpart of the older binary format for text: the proxy comes from an exchange file and
// is written as R14, with its real class carried as extended data that the next read consumes.
TEST_F(ProxyRoundTrip, AnOlderExchangeFileCarriesTheRealClassInRoundTripData)
{
    unload();
    {
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(mFolder.file("doors.ztx").c_str()), Tarn::eOk)
            << kodb::test::narrow(kodbLastZtxReadMessage());
        ASSERT_EQ(kodbZtxOutAsVersion(&back, mFolder.file("older.ztx").c_str(), 16, KoDb::kZsfR14,
                                      KoDb::MaintenanceReleaseVersion(0)),
                  Tarn::eOk);
        // The write left the proxy as it was.
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, idOf(back), KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(object->xData(u"TARN"), nullptr);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    std::ifstream in(kodb::test::narrow(mFolder.file("older.ztx")), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Looked for in the raw text, because after the read the items are gone from the proxy and
    // would prove nothing.
    EXPECT_NE(text.find("TarnProxyRoundTripData"), std::string::npos);

    KoDbDatabase older(false, true);
    ASSERT_EQ(older.ztxIn(mFolder.file("older.ztx").c_str()), Tarn::eOk)
        << kodb::test::narrow(kodbLastZtxReadMessage());
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, idOf(older), KoDb::kForRead), Tarn::eOk);
    auto* proxy = KoDbZombieEntity::cast(object);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(std::u16string(proxy->realClassName()), u"ExDoor");
    // The round-trip items were taken out again.
    EXPECT_EQ(object->xData(u"TARN"), nullptr);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// The module stays loaded here. The search gives the number of classes it appended, and a class
// counts if the module defines it and the drawing uses it.
TEST_F(ProxyRoundTrip, TheClassesOfALoadedModuleAreFoundInADrawingThatUsesThem)
{
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
    KoArray<KoRxClass*> classes;
    EXPECT_EQ(kodbFindClassesFromModule(&back, kModuleFile, classes), 1);
    ASSERT_EQ(classes.length(), 1);
    EXPECT_EQ(classes[0], doorClass());
    // The array still holds the door from the first call, so these calls also show that a search
    // without a result does not clear it.
    EXPECT_EQ(kodbFindClassesFromModule(&back, u"no_such_module.krx", classes), 0);
    EXPECT_EQ(kodbFindClassesFromModule(&back, nullptr, classes), 0);
    EXPECT_EQ(kodbFindClassesFromModule(nullptr, kModuleFile, classes), 0);
    EXPECT_EQ(classes.length(), 1) << "nothing appended when nothing is found";
}

// Last in the file: the module's class and code stay in the process for an object that could not become a proxy.
TEST_F(ProxyRoundTrip, AnObjectThatCannotBecomeAProxyKeepsItsClassAndTheModulesCode)
{
    KoDbDatabase drawing(false, true);
    ASSERT_EQ(drawing.readZsfFile(mFolder.file("doors.zsf").c_str()), Tarn::eOk);
    const KoDbObjectId id = idOf(drawing);
    // A reader keeps the door open: its conversion cannot open it for write.
    KoDbObject* reader = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reader, id, KoDb::kForRead), Tarn::eOk);
    // Taken before the unload, so that the object's class can be compared with it afterwards.
    const KoRxClass* door = reader->isA();
    // The host hears of the open that failed before it is tried once more.
    struct Listener : KoDbHostDocumentListener
    {
        void objectOpenFailed(const KoDbObjectId& failed) override { ids.push_back(failed); }
        std::vector<KoDbObjectId> ids;
    } listener;
    mHost.setDocumentListener(&listener);
    // The unload must still answer true, although one object has kept its class.
    unload();
    // The fixture's host outlives this test body, so the local listener is taken off before it
    // goes.
    mHost.setDocumentListener(nullptr);
    // There is one report, although the open is tried twice.
    EXPECT_EQ(listener.ids, std::vector<KoDbObjectId>{id});
    EXPECT_EQ(reader->isA(), door);
    EXPECT_EQ(KoDbZombieEntity::cast(reader), nullptr);
    EXPECT_EQ(reader->close(), Tarn::eOk);
    // The door still draws with the module's code and saves under its class number.
    EXPECT_EQ(drawingOf(id), mDrawing);
    EXPECT_EQ(recordOf(id), mRecord);
    const std::u16string again = mFolder.file("again.zsf");
    ASSERT_EQ(drawing.saveAs(again.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
}
