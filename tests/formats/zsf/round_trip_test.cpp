#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/class_iterator.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/partial_open_saved_state.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/dependencies/dependency_entry.h"
#include "drawing_fixture.h"
#include "formats/zsf/containers/versions.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_records.h"
#include "formats/zsf/sections/older_versions.h"
#include "support/drawing_helpers.h"
#include "symbols/text_styles/font_table_entry.h"

#include <map>

using namespace zsftest;

TEST(ZsfRoundTrip, DictionariesAndXrecordsComeBackInEveryVersion)
{
    Folder folder;
    Drawing drawing;
    const std::pair<KoDb::KoDbZsfVersion, const char*> versions[] = {
        {version(27), "RE1021"}, {version(25), "VU1018"}, {version(23), "KO1015"}, {version(21), "KO1014"}};
    for (const auto& [version, magic] : versions) {
        SCOPED_TRACE(magic);
        const std::u16string name = folder.file(std::string(magic) + ".zsf");
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version), Tarn::eOk);
        const std::vector<std::uint8_t> bytes = bytesOf(folder.path(std::string(magic) + ".zsf"));
        ASSERT_GT(bytes.size(), 64u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), magic);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        EXPECT_EQ(back.namedObjectsDictionaryId().handle(), drawing.namedId.handle());
        const KoDbObjectId xrecord = entryOf(back, u"NOTES");
        ASSERT_FALSE(xrecord.isNull());
        EXPECT_EQ(xrecord.handle(), drawing.xrecordId.handle());
        EXPECT_EQ(chainOf(xrecord), chainOf(drawing.xrecordId));
        EXPECT_EQ(entryOf(back, u"INNER").handle(), drawing.innerId.handle());
        // The file also holds the save's own objects (the drawing variables of the variable dictionary, and in
        // an older format what was parked for it); the drawing keeps its seed past their handles.
        EXPECT_EQ(back.handseed(), drawing.database.handseed());
        // The format of release 14 numbers the xrecord's class like the classes of modules.
        KoDbClassIterator* classes = KoDbClassIterator::newIterator();
        bool listed = false;
        if (classes->start(&back, KoDbClassIterator::kCustom) == Tarn::eOk)
            for (; !classes->done(); classes->next())
                listed = listed || std::u16string(classes->className()) == u"KoDbXrecord";
        KoDbClassIterator::deleteIterator(classes);
        EXPECT_EQ(listed, version == 21);
    }
}

TEST(ZsfRoundTrip, ObjectsStayInTheFileUntilOpenedAndASavedReadGivesTheSameObjects)
{
    Folder folder;
    Drawing drawing(40);
    const std::u16string first = folder.file("first.zsf");
    ASSERT_EQ(drawing.database.saveAs(first.c_str()), Tarn::eOk);

    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(first.c_str(), KoDbDatabase::kOpenReadShareRead), Tarn::eOk);
    const KoDbObjectId xrecord = entryOf(back, u"NOTE7");
    ASSERT_FALSE(xrecord.isNull());
    const KoDbObjectId untouched = entryOf(back, u"NOTE8");
    EXPECT_FALSE(xrecord.stub()->isResident());
    // The file tells the class of what it holds, without reading it.
    EXPECT_EQ(xrecord.objectClass(), KoDbXrecord::desc());
    EXPECT_FALSE(xrecord.stub()->isResident());
    EXPECT_EQ(chainOf(xrecord), chainOf(entryOf(drawing.database, u"NOTE7")));
    EXPECT_TRUE(xrecord.stub()->isResident());
    EXPECT_FALSE(untouched.stub()->isResident());
    EXPECT_EQ(back.readZsfFile(first.c_str()), Tarn::eRepeatedZsfRead);

    // Saving what was read writes the same objects again, and the file that was read can be saved over.
    ASSERT_EQ(back.saveAs(first.c_str()), Tarn::eOk);
    KoDbDatabase again(false, true);
    ASSERT_EQ(again.readZsfFile(first.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    for (int i = 1; i < 40; i += 13) {
        const std::u16string key = kodb::test::widen("NOTE" + std::to_string(i));
        EXPECT_EQ(chainOf(entryOf(again, key.c_str())), chainOf(entryOf(drawing.database, key.c_str())));
        // Read everything, the file let go.
        EXPECT_TRUE(entryOf(again, key.c_str()).stub()->isResident());
    }
    // Besides the drawing's objects, the drawing variables that each save writes into the variable dictionary.
    EXPECT_GT(again.approxNumObjects(), drawing.database.approxNumObjects());
}

TEST(ZsfRoundTrip, ASaveLeavesTheDatabaseAsItWas)
{
    Folder folder;
    Drawing drawing;
    const bool undo = drawing.database.undoRecording();
    const std::int32_t objects = drawing.database.approxNumObjects();
    ASSERT_EQ(drawing.database.saveAs(folder.file("a.zsf").c_str(), true, version(23)), Tarn::eOk);
    EXPECT_EQ(drawing.database.undoRecording(), undo);
    EXPECT_EQ(drawing.database.approxNumObjects(), objects);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, drawing.xrecordId, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// What a save into an older format makes for its round-trip sections goes with its transaction, stubs and all.
TEST(ZsfRoundTrip, ASaveInAnOlderFormatLeavesTheStubCountAsItWas)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const std::uint32_t stubs = database.imp()->handleTable().stubCount();
    const std::int32_t objects = database.approxNumObjects();
    for (const int number : {23, 21}) {
        SCOPED_TRACE(number);
        ASSERT_EQ(
            database.saveAs(folder.file("older" + std::to_string(number) + ".zsf").c_str(), true, version(number)),
            Tarn::eOk);
        EXPECT_EQ(database.imp()->handleTable().stubCount(), stubs);
        EXPECT_EQ(database.approxNumObjects(), objects);
    }
}

// A file opened for writing by its version takes a whole drawing through the handle, older formats prepared; a
// version the writer does not produce gives no file.
TEST(ZsfRoundTrip, ADrawingIsWrittenThroughAFileOpenedForWriting)
{
    Folder folder;
    Drawing drawing;
    Tarn::ErrorStatus status = Tarn::eOk;
    EXPECT_EQ(kodbOpenFileForWrite(folder.file("never.zsf").c_str(), version(22), status), nullptr);
    EXPECT_EQ(status, Tarn::eInvalidInput);
    EXPECT_FALSE(std::filesystem::exists(folder.path("never.zsf")));
    for (const int number : {27, 23}) {
        SCOPED_TRACE(number);
        const std::u16string name = folder.file("handle" + std::to_string(number) + ".zsf");
        KoZsfFileHandle* file = kodbOpenFileForWrite(name.c_str(), version(number), status);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(kodbSaveAsZsf(&drawing.database, file), Tarn::eOk);
        EXPECT_EQ(KoZsfFileHandle::close(file), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        EXPECT_EQ(chainOf(entryOf(back, u"NOTES")), chainOf(drawing.xrecordId));
    }
    EXPECT_EQ(kodbSaveAsZsf(&drawing.database, nullptr), Tarn::eInvalidInput);
}

// Versions 22, 24 and 26 are read but have no layout in the writer: a save by name refuses them before it touches
// the target, whichever path it takes, so that no file is written that the reader would then refuse.
TEST(ZsfRoundTrip, ASaveInAVersionTheWriterLacksIsRefusedAndLeavesTheTarget)
{
    Folder folder;
    Drawing drawing;
    const std::u16string kept = folder.write("kept.zsf", "what was there");
    for (const int number : {22, 24, 26, 20, 28}) {
        for (const bool closeInputFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << number << (closeInputFirst ? " replacing" : " direct"));
            const std::u16string fresh = folder.file("fresh" + std::to_string(number) + ".zsf");
            EXPECT_EQ(drawing.database.saveAs(fresh.c_str(), closeInputFirst, version(number)), Tarn::eInvalidInput);
            EXPECT_FALSE(std::filesystem::exists(folder.path("fresh" + std::to_string(number) + ".zsf")));
            EXPECT_EQ(drawing.database.saveAs(kept.c_str(), closeInputFirst, version(number)), Tarn::eInvalidInput);
            const std::vector<std::uint8_t> bytes = bytesOf(folder.path("kept.zsf"));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "what was there");
        }
    }
    // The refusals leave the drawing as it was: it still saves and reads back.
    KoDbDatabase back(false, true);
    const std::u16string name = folder.file("written.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(23)), Tarn::eOk);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_EQ(chainOf(entryOf(back, u"NOTES")), chainOf(drawing.xrecordId));
}

// The objects that a save into an older format made for its own use are gone afterwards, and their handles, which
// the file holds, are not given to a new object of the drawing.
TEST(ZsfRoundTrip, ASaveInAnOlderFormatGivesItsOwnHandlesToNoLaterObject)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbHandle before = database.handseed();
    const std::int32_t count = database.approxNumObjects();
    for (const int number : {23, 21, 27}) {
        SCOPED_TRACE(number);
        ASSERT_EQ(database.saveAs(folder.file("seed" + std::to_string(number) + ".zsf").c_str(), true, version(number)),
                  Tarn::eOk);
        EXPECT_EQ(database.approxNumObjects(), count);
    }
    KoDbDatabase older(false, true);
    ASSERT_EQ(older.readZsfFile(folder.file("seed21.zsf").c_str()), Tarn::eOk);
    EXPECT_GT(older.handseed(), before);
    const KoDbHandle seed = database.handseed();
    EXPECT_GE(seed, older.handseed());
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecord* space = nullptr;
    ASSERT_EQ(table->getAt(u"*Model_Space", space, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0));
    KoDbObjectId lineId;
    ASSERT_EQ(space->appendKoDbEntity(lineId, line), Tarn::eOk);
    EXPECT_EQ(line->close(), Tarn::eOk);
    EXPECT_EQ(space->close(), Tarn::eOk);
    EXPECT_EQ(lineId.handle(), seed);
    EXPECT_FALSE(lineId.stub()->hasFlag(KoDbStub::kUnappended));
    // The drawing saved after that still reads back with the line under its handle.
    const std::u16string name = folder.file("after.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, version(21)), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId found;
    ASSERT_EQ(back.getKoDbObjectId(found, false, seed), Tarn::eOk);
    EXPECT_EQ(found.objectClass(), KoDbLine::desc());
}

namespace {

// Every live object of a database, by handle, as the record it writes for a version.
std::map<std::uint64_t, std::vector<std::uint8_t>> recordsOf(KoDbDatabase& database, KoDb::KoDbZsfVersion version)
{
    std::map<std::uint64_t, std::vector<std::uint8_t>> records;
    KoDbHandleTableIterator iterator(database.imp()->handleTable());
    std::vector<KoDbStub*> stubs;
    for (iterator.start(); !iterator.done(); iterator.step())
        stubs.push_back(iterator.stub());
    for (KoDbStub* stub : stubs) {
        if (stub->isForwarding() || stub->isErased())
            continue;
        KoDbObject* object = nullptr;
        if (stub->openKoDbObject(object, KoDb::kForRead, false, true) != Tarn::eOk)
            continue;
        kodb::zsf::ObjectRecord record;
        EXPECT_EQ(kodb::zsf::writeObjectRecord(*object, version, kodb::zsf::saveMaintenance(version), record, nullptr),
                  Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        records[KoDbHandleTable::handleOf(stub).value()] = record.bytes;
    }
    return records;
}

} // namespace

TEST(ZsfRoundTrip, ADefaultDrawingComesBackObjectByObjectInEveryVersion)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObjectId lineId;
    {
        // Entities in model space, one of them with a colour of its own, so that their common data and the
        // block's list are filed too. The line's normal is never set.
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(drawing.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecord* space = nullptr;
        ASSERT_EQ(table->getAt(u"*Model_Space", space, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        auto* line = new KoDbLine(KoGePoint3d(1, 2, 0), KoGePoint3d(4, 6, 0));
        EXPECT_EQ(line->setColorIndex(3), Tarn::eOk);
        auto* polyline = new KoDbPolyline;
        EXPECT_EQ(polyline->addVertexAt(0, KoGePoint2d(0, 0), 0.5), Tarn::eOk);
        EXPECT_EQ(polyline->addVertexAt(1, KoGePoint2d(3, 1)), Tarn::eOk);
        auto* polyline2d = new KoDb2dPolyline;
        auto* polyline3d = new KoDb3dPolyline;
        auto* point = new KoDbPoint(KoGePoint3d(7, 8, 9));
        auto* solid = new KoDbSolid(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0));
        // Normals set, unlike the line's: read back, a normal never set is +Z, which the short form files.
        EXPECT_EQ(point->setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
        EXPECT_EQ(solid->setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
        EXPECT_EQ(polyline2d->setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
        KoDbEntity* entities[] = {
            line,
            new KoDbCircle(KoGePoint3d(5, 5, 0), KoGeVector3d::kZAxis, 2),
            new KoDbArc(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 3, 0.5, 2.0),
            new KoDbEllipse(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5, 0.25, 3.0),
            point,
            solid,
            new KoDbFace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 1), KoGePoint3d(0, 1, 1)),
            polyline,
            polyline2d,
            polyline3d,
        };
        for (KoDbEntity* entity : entities) {
            KoDbObjectId id;
            EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
            for (int i = 0; i < 3; ++i) {
                if (entity == polyline2d) {
                    EXPECT_EQ(polyline2d->appendVertex(new KoDb2dVertex(KoGePoint3d(i, i * i, 0))), Tarn::eOk);
                } else if (entity == polyline3d) {
                    EXPECT_EQ(polyline3d->appendVertex(new KoDb3dPolylineVertex(KoGePoint3d(i, 1, i))), Tarn::eOk);
                }
            }
            EXPECT_EQ(entity->close(), Tarn::eOk);
            if (entity == line)
                lineId = id;
        }
        EXPECT_EQ(space->close(), Tarn::eOk);
    }
    std::uint64_t standardMLeaderStyle = 0;
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, drawing.mleaderStyleDictionaryId(), KoDb::kForRead), Tarn::eOk);
        KoDbObjectId standard;
        EXPECT_EQ(KoDbDictionary::cast(object)->getAt(u"Standard", standard), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        standardMLeaderStyle = standard.handle().value();
    }
    for (const int number : {27, 25, 23, 21}) {
        SCOPED_TRACE(number);
        const std::u16string name = folder.file("default" + std::to_string(number) + ".zsf");
        ASSERT_EQ(drawing.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        const auto expected = recordsOf(drawing, version(number));
        const auto found = recordsOf(back, version(number));
        EXPECT_GT(expected.size(), 10u); // the tables, their records and the dictionaries of a new drawing
        // Older formats also hold what the save parked for them.
        EXPECT_GE(found.size(), expected.size());
        // Drawing variables go to the variable dictionary, which the save makes for the file.
        const std::uint64_t named = drawing.namedObjectsDictionaryId().handle().value();
        const std::uint64_t variables = entryOf(back, u"KoDbVariableDictionary").handle().value();
        // Before the 2000 format a layout block refers to itself from an extension dictionary that the save makes.
        std::vector<std::uint64_t> layoutBlocks;
        if (number < 22) {
            KoDbBlockTable* blocks = nullptr;
            EXPECT_EQ(drawing.getSymbolTable(blocks, KoDb::kForRead), Tarn::eOk);
            KoDbBlockTableIterator* walk = nullptr;
            EXPECT_EQ(blocks->newIterator(walk), Tarn::eOk);
            for (; walk && !walk->done(); walk->step()) {
                KoDbBlockTableRecord* block = nullptr;
                if (walk->getRecord(block, KoDb::kForRead) != Tarn::eOk)
                    continue;
                if (block->isLayout())
                    layoutBlocks.push_back(block->objectId().handle().value());
                EXPECT_EQ(block->close(), Tarn::eOk);
            }
            delete walk;
            EXPECT_EQ(blocks->close(), Tarn::eOk);
        }
        for (const auto& [handle, bytes] : expected) {
            auto match = found.find(handle);
            ASSERT_NE(match, found.end()) << "handle " << std::hex << handle;
            if (handle == named || handle == variables ||
                std::find(layoutBlocks.begin(), layoutBlocks.end(), handle) != layoutBlocks.end())
                continue;
            // A save for an older format opens the multileader style for write, which clears its changed mark
            // for the file; the drawing keeps the mark.
            if (number < 27 && handle == standardMLeaderStyle)
                continue;
            // A normal never set is filed in full; read back it is +Z, which the short form files.
            if (handle != lineId.handle().value() || number < 22) {
                EXPECT_EQ(match->second, bytes) << "handle " << std::hex << handle;
            }
        }
        // What was read, saved and read again gives the same records, entities and their block included.
        const std::u16string again = folder.file("again" + std::to_string(number) + ".zsf");
        ASSERT_EQ(back.saveAs(again.c_str(), true, version(number)), Tarn::eOk);
        KoDbDatabase second(false, true);
        ASSERT_EQ(second.readZsfFile(again.c_str()), Tarn::eOk);
        const auto secondRecords = recordsOf(second, version(number));
        EXPECT_GE(secondRecords.size(), found.size());
        for (const auto& [handle, bytes] : found) {
            auto match = secondRecords.find(handle);
            ASSERT_NE(match, secondRecords.end()) << "handle " << std::hex << handle;
            EXPECT_EQ(match->second, bytes) << "handle " << std::hex << handle;
        }
    }
}

TEST(ZsfRoundTrip, ParkedAuxiliaryValuesAreTakenBackAndShortBlocksPassedOver)
{
    Folder folder;
    Drawing drawing;
    const std::u16string name = folder.file("parked.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(21)), Tarn::eOk);
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(21)), Tarn::eOk);
    // The save parked its counters in the file, not in the drawing in memory.
    EXPECT_TRUE(entryOf(drawing.database, u"AuxHdrRndTripData").isNull());
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_TRUE(entryOf(back, u"AuxHdrRndTripData").isNull());
    EXPECT_EQ(kodb::zsf::fileStateOf(back).saveRecord.saveCount,
              kodb::zsf::fileStateOf(drawing.database).saveRecord.saveCount);

    // A block shorter than its hundred bytes is passed over, its entry removed all the same.
    std::vector<std::uint8_t> block = {100, 0, 0, 0, 42, 0, 0, 0};
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, back.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* parked = new KoDbXrecord;
    KoDbObjectId id;
    ASSERT_EQ(KoDbDictionary::cast(object)->setAt(u"AuxHdrRndTripData", parked, id), Tarn::eOk);
    resbuf chunk{};
    chunk.restype = 310;
    chunk.resval.rbinary.clen = static_cast<std::int16_t>(block.size());
    chunk.resval.rbinary.buf = reinterpret_cast<char*>(block.data());
    EXPECT_EQ(parked->setFromRbChain(chunk), Tarn::eOk);
    EXPECT_EQ(parked->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    const std::int32_t count = kodb::zsf::fileStateOf(back).saveRecord.saveCount;
    kodb::zsf::processAuxHeaderRoundTripData(back);
    EXPECT_TRUE(entryOf(back, u"AuxHdrRndTripData").isNull());
    EXPECT_EQ(kodb::zsf::fileStateOf(back).saveRecord.saveCount, count);
}

TEST(ZsfRoundTrip, TheGuidsOfADrawingAreReadWithoutTheDrawing)
{
    Folder folder;
    Drawing drawing;
    KoDbHeader& header = drawing.database.imp()->header();
    header.storeValue(kodb::HeaderKey::kFingerprintguid,
                      kodb::HeaderValue::ofText(u"{11111111-2222-3333-4444-555555555555}"));
    ASSERT_EQ(header.newVersionGuid(), Tarn::eOk);
    for (const int number : {27, 23, 21}) {
        SCOPED_TRACE(number);
        const std::u16string name = folder.file("guids" + std::to_string(number) + ".zsf");
        ASSERT_EQ(kodbSaveAs(&drawing.database, name.c_str()), Tarn::eOk);
        if (number != 27) {
            ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        }
        std::u16string fingerprint = u"unchanged", versionGuid = u"unchanged";
        EXPECT_EQ(kodb::readDrawingGuids(name, fingerprint, versionGuid), number != 21);
        if (number != 21) {
            EXPECT_EQ(fingerprint, u"{11111111-2222-3333-4444-555555555555}");
            EXPECT_EQ(versionGuid, header.value(kodb::HeaderKey::kVersionguid).text);
        } else {
            EXPECT_EQ(fingerprint, u"unchanged");
        }
    }
}

TEST(ZsfRoundTrip, APartialOpenStateOfAFullyOpenedDrawingStoresNoList)
{
    Folder folder;
    Drawing drawing;
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, drawing.namedId, KoDb::kForWrite), Tarn::eOk);
    auto* state = new KoDbPartialOpenSavedState;
    KoDbObjectId stateId;
    ASSERT_EQ(KoDbDictionary::cast(object)->setAt(u"STATE", state, stateId), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    ids.append(drawing.xrecordId);
    state->setSavedIds(ids);
    EXPECT_EQ(state->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    const std::u16string name = folder.file("state.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObject* read = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(read, entryOf(back, u"STATE"), KoDb::kForRead), Tarn::eOk);
    auto* back_state = KoDbPartialOpenSavedState::cast(read);
    ASSERT_NE(back_state, nullptr);
    EXPECT_FALSE(back_state->hasList());
    EXPECT_EQ(back_state->savedIds().length(), 0);
    EXPECT_EQ(read->close(), Tarn::eOk);
}

namespace {

// The text of the first 1000 item that the application keeps on an object; empty when there is none.
std::u16string firstTextOf(const KoDbObject& object, const char16_t* application)
{
    std::u16string text;
    resbuf* chain = object.xData(application);
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 1000 && item->resval.rstring) {
            text = item->resval.rstring;
            break;
        }
    koutRelRb(chain);
    return text;
}

} // namespace

TEST(ZsfRoundTrip, ExtendedDataOfATextStyleComesBackInEveryVersion)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    // A text that the system code page holds only in part: older formats keep it in multibyte form.
    const std::u16string note = u"Caf\u00e9 \u03a9 notes";
    {
        KoDbRegAppTable* applications = nullptr;
        ASSERT_EQ(drawing.getSymbolTable(applications, KoDb::kForWrite), Tarn::eOk);
        auto* application = new KoDbRegAppTableRecord;
        ASSERT_EQ(application->setName(u"KODB_NOTES"), Tarn::eOk);
        KoDbObjectId applicationId;
        ASSERT_EQ(applications->add(applicationId, application), Tarn::eOk);
        EXPECT_EQ(application->close(), Tarn::eOk);
        EXPECT_EQ(applications->close(), Tarn::eOk);

        KoDbTextStyleTable* styles = nullptr;
        ASSERT_EQ(drawing.getSymbolTable(styles, KoDb::kForWrite), Tarn::eOk);
        auto* style = new KoDbTextStyleTableRecord;
        ASSERT_EQ(style->setName(u"Notes"), Tarn::eOk);
        ASSERT_EQ(style->setFileName(u"txt"), Tarn::eOk);
        KoDbObjectId styleId;
        ASSERT_EQ(styles->add(styleId, style), Tarn::eOk);
        EXPECT_EQ(styles->close(), Tarn::eOk);
        const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(style);
        ASSERT_NE(annotative, nullptr);
        ASSERT_EQ(annotative->setAnnotative(style, true), Tarn::eOk);
        resbuf name{};
        name.restype = 1001;
        name.resval.rstring = const_cast<char16_t*>(u"KODB_NOTES");
        resbuf text{};
        text.restype = 1000;
        text.resval.rstring = const_cast<char16_t*>(note.c_str());
        name.rbnext = &text;
        ASSERT_EQ(style->setXData(&name), Tarn::eOk);
        EXPECT_EQ(style->close(), Tarn::eOk);
    }
    for (const int number : {27, 25, 23, 21}) {
        SCOPED_TRACE(number);
        const std::u16string name = folder.file("styles" + std::to_string(number) + ".zsf");
        ASSERT_EQ(drawing.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbTextStyleTable* styles = nullptr;
        ASSERT_EQ(back.getSymbolTable(styles, KoDb::kForRead), Tarn::eOk);
        KoDbSymbolTableRecord* record = nullptr;
        ASSERT_EQ(styles->getAt(u"Notes", record, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(styles->close(), Tarn::eOk);
        const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(record);
        ASSERT_NE(annotative, nullptr);
        EXPECT_TRUE(annotative->annotative(record));
        EXPECT_EQ(firstTextOf(*record, u"KODB_NOTES"), note);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
}

// Variables that no header field holds in any format travel as dictionary variables, in the current format too.
TEST(ZsfRoundTrip, DictionaryVariablesSurviveASaveInEveryVersion)
{
    Folder folder;
    kodb::test::TestHost host;
    for (const int number : {27, 23}) {
        SCOPED_TRACE(number);
        KoDbDatabase drawing;
        ASSERT_EQ(drawing.setFieldEval(5), Tarn::eOk);
        const std::u16string name = folder.file("variables" + std::to_string(number) + ".zsf");
        ASSERT_EQ(drawing.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        EXPECT_EQ(back.fieldEval(), 5);
    }
}

namespace {

struct NewerProperties
{
    KoCmColor color;
    KoDb::LineWeight lineWeight = KoDb::kLnWtByLayer;
    std::uint8_t shadowFlags = 0;
    bool tarnData = false;
};

NewerProperties newerPropertiesOf(KoDbObjectId id)
{
    NewerProperties found;
    KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
    EXPECT_EQ(entity.status(), Tarn::eOk);
    if (entity.status() != Tarn::eOk)
        return found;
    found.color = entity->color();
    found.lineWeight = entity->lineWeight();
    found.shadowFlags = entity->shadowFlags();
    resbuf* data = entity->xData(u"TARN");
    found.tarnData = data != nullptr;
    koutRelRb(data);
    return found;
}

} // namespace

// Formats before 2000, 2007 and 2010 have no field for a line weight, a full colour or shadows: the entity keeps
// them in its extended data there, and a read takes them back out of it.
TEST(ZsfRoundTrip, NewerEntityPropertiesComeBackFromAnOlderFormatAndLeaveNoExtendedData)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 5, 0));
    KoCmColor color;
    ASSERT_EQ(color.setRGB(12, 200, 99), Tarn::eOk);
    ASSERT_EQ(line->setColor(color), Tarn::eOk);
    ASSERT_EQ(line->setLineWeight(KoDb::kLnWt050), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), line);
    {
        // Set after the append, which gives a new entity the drawing's current shadows.
        KoDbObjectPointer<KoDbEntity> appended(id, KoDb::kForWrite);
        ASSERT_EQ(appended.status(), Tarn::eOk);
        appended->setShadowFlags(2);
    }
    const KoDbHandle handle = id.handle();

    for (const int number : {21, 23, 25, 27}) {
        SCOPED_TRACE(number);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, version(number), folder, back));
        // The save took back what it added for the file.
        EXPECT_FALSE(newerPropertiesOf(id).tarnData);
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, handle), Tarn::eOk);
        const NewerProperties found = newerPropertiesOf(backId);
        EXPECT_TRUE(found.color.isByColor());
        EXPECT_EQ(found.color.red(), 12);
        EXPECT_EQ(found.color.green(), 200);
        EXPECT_EQ(found.color.blue(), 99);
        EXPECT_EQ(found.lineWeight, KoDb::kLnWt050);
        EXPECT_EQ(found.shadowFlags, 2);
        EXPECT_FALSE(found.tarnData);
    }
}

// A drawing whose named objects lost their scale list has one listed again when it is read.
TEST(ZsfRoundTrip, AReadListsAScaleListAgainInTheNamedObjects)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    {
        KoDbObjectPointer<KoDbDictionary> named(drawing.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named.status(), Tarn::eOk);
        ASSERT_EQ(named->remove(u"TARN_SCALELIST"), Tarn::eOk);
    }
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, KoDb::kZsfCurrent, folder, back));
    KoDbObjectPointer<KoDbDictionary> named(back.namedObjectsDictionaryId(), KoDb::kForRead);
    ASSERT_EQ(named.status(), Tarn::eOk);
    KoDbObjectId listed;
    EXPECT_EQ(named->getAt(u"TARN_SCALELIST", listed), Tarn::eOk);
    EXPECT_FALSE(listed.isNull());
}

// Objects marked non-persistent stay out of both file forms, and the drawing keeps them as they were: a marked
// object that was erased before the output is still erased after it.
TEST(ZsfRoundTrip, NonPersistentObjectsStayOutOfTheFile)
{
    Folder folder;
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange ? "exchange file" : "drawing file");
        kodb::test::TestHost host;
        KoDbDatabase drawing;
        KoDbObjectId ids[3];
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, drawing.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        for (int which = 0; which < 3; ++which) {
            auto* xrecord = new KoDbXrecord;
            const char16_t* keys[] = {u"LEFT_OUT", u"ERASED", u"KEPT"};
            ASSERT_EQ(KoDbDictionary::cast(named)->setAt(keys[which], xrecord, ids[which]), Tarn::eOk);
            if (which == 1) {
                ASSERT_EQ(xrecord->erase(), Tarn::eOk);
            }
            ASSERT_EQ(xrecord->close(), Tarn::eOk);
        }
        ASSERT_EQ(named->close(), Tarn::eOk);
        ASSERT_EQ(KoDbDatabase::markObjectNonPersistent(ids[0], true), Tarn::eOk);
        ASSERT_EQ(KoDbDatabase::markObjectNonPersistent(ids[1], true), Tarn::eOk);
        const KoDbHandle marks = drawing.imp()->nonPersistentObjects().handle();

        const std::u16string name = folder.file(exchange ? "marked.ztx" : "marked.zsf");
        ASSERT_EQ(exchange ? drawing.ztxOut(name.c_str()) : drawing.saveAs(name.c_str(), true, KoDb::kZsfCurrent),
                  Tarn::eOk);
        EXPECT_FALSE(ids[0].isErased());
        EXPECT_TRUE(ids[1].isErased());
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(name.c_str()) : back.readZsfFile(name.c_str()), Tarn::eOk);
        // A reference to an object left out may name its handle, but no object answers it.
        const auto answers = [&back](KoDbHandle handle) {
            KoDbObjectId id;
            KoDbObject* object = nullptr;
            if (back.getKoDbObjectId(id, false, handle) != Tarn::eOk ||
                kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
                return false;
            (void)object->close();
            return true;
        };
        EXPECT_FALSE(answers(ids[0].handle()));
        EXPECT_FALSE(answers(marks)); // the collection of marks is no part of the drawing either
        EXPECT_TRUE(answers(ids[2].handle()));
    }
}

// The records of the fonts loaded for a drawing live in memory only: a drawing file holds the font table without
// them, so that a read gives back no record of a font that it did not load.
TEST(ZsfRoundTrip, TheRecordsOfLoadedFontsStayOutOfTheFile)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObjectId recordId;
    {
        KoDbObjectPointer<KoDbFontTable> fonts(kodbiFontTableId(&drawing), KoDb::kForWrite);
        ASSERT_EQ(fonts.status(), Tarn::eOk);
        kodb::fs_ent entry;
        entry.fileName = u"txt.shx";
        auto* record = new KoDbFontTableRecord;
        ASSERT_EQ(kodb::setFontRecordFromEntry(*record, entry), Tarn::eOk);
        ASSERT_EQ(fonts->add(recordId, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    for (const int number : {21, 23, 25, 27}) {
        SCOPED_TRACE(number);
        const std::u16string name = folder.file("fonts.zsf");
        ASSERT_EQ(drawing.saveAs(name.c_str(), true, zsftest::version(number)), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, kodbiFontTableId(&drawing).handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbFontTable> fonts(id, KoDb::kForRead);
        ASSERT_EQ(fonts.status(), Tarn::eOk);
        KoDbFontTableIterator* records = nullptr;
        ASSERT_EQ(fonts->newIterator(records, true, false), Tarn::eOk);
        EXPECT_TRUE(records->done());
        delete records;
        KoDbObject* object = nullptr;
        EXPECT_FALSE(back.getKoDbObjectId(id, false, recordId.handle()) == Tarn::eOk &&
                     kodbOpenKoDbObject(object, id, KoDb::kForRead) == Tarn::eOk)
            << "the record's handle answers an object";
        if (object)
            (void)object->close();
        // The saved drawing saves again.
        ASSERT_EQ(back.saveAs(folder.file("again.zsf").c_str(), true, zsftest::version(number)), Tarn::eOk);
    }
}

// The files before 2007 link every entity to its neighbours in its block's list; links that are not to the next
// lower and higher handles are written relative to the entity's own handle, and read back so.
TEST(ZsfRoundTrip, OlderFilesKeepTheOrderOfEntitiesWhoseNeighboursLieApart)
{
    Folder folder;
    KoDbDatabase drawing(true, true);
    const KoDbObjectId space = kodb::test::addBlock(drawing, u"APART");
    std::vector<KoDbObjectId> lines;
    for (int i = 0; i < 4; ++i) {
        lines.push_back(kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(i, 0, 0), KoGePoint3d(i, 1, 0))));
        // Objects between them leave gaps of one and of more handles.
        for (int gap = 0; gap < i; ++gap)
            (void)kodb::test::addBlock(drawing, kodb::test::widen("GAP" + std::to_string(i * 10 + gap)).c_str());
    }
    for (const int number : {23, 21}) {
        SCOPED_TRACE(number);
        const std::u16string name = folder.file("apart" + std::to_string(number) + ".zsf");
        ASSERT_EQ(drawing.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObjectId readSpace;
        ASSERT_EQ(back.getKoDbObjectId(readSpace, false, space.handle()), Tarn::eOk);
        std::vector<std::uint64_t> handles;
        for (const KoDbObjectId& id : kodb::test::entityIds(readSpace))
            handles.push_back(id.handle().value());
        std::vector<std::uint64_t> expected;
        for (const KoDbObjectId& id : lines)
            expected.push_back(id.handle().value());
        EXPECT_EQ(handles, expected);
    }
}
