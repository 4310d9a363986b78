// Classification data across saves, reads, copies and purges of whole drawings.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/classification/categories.h>
#include <kodb/objects/classification/classification_data.h>
#include <kodb/objects/classification/classification_events.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/classification/tags.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/undo/undo_controller_imp.h"
#include "objects/classification/property_record.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Oc = KoDbOcImpDefaultStorageUtil;

namespace {

using Tags = std::vector<std::pair<std::u16string, std::u16string>>;

// A drawing with one tagged line in the form of older releases, a schema with a file name, and an empty class
// dictionary, which no living object uses.
struct ClassifiedDrawing
{
    KoDbDatabase database;
    KoDbObjectId lineId =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    ClassifiedDrawing()
    {
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        EXPECT_TRUE(Oc::addXDataTag(line.object(), u"Door", u"Fire"));
        EXPECT_TRUE(Oc::addXDataTag(line.object(), u"Door", u"Smoke"));
        const resbufPointer value(koutBuildList(1000, u"north", 0));
        EXPECT_EQ(kodb::classification::addPropertyToRecord(line.object(), u"Door", u"Fire", u"Names", u"Label", true,
                                                            value.get()),
                  Tarn::eOk);
        EXPECT_EQ(line.close(), Tarn::eOk);
        EXPECT_EQ(Oc::setSchemaFilename(&database, u"doors.xml"), Tarn::eOk);
        KoDbObjectId unused;
        EXPECT_EQ(Oc::getOCClassDictionaryId(&database, u"Unused", unused, true), Tarn::eOk);
    }
};

Tags tagsOf(KoDbDatabase& database, const KoDbHandle& handle)
{
    KoDbObjectId id;
    EXPECT_EQ(database.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbObjectPointer<KoDbLine> line(id, KoDb::kForRead);
    const resbufPointer record(Oc::getXData(u"TARN_OC", line.object()));
    KoArray<char16_t*> keys, values;
    (void)Oc::getXDataTags(record.get(), keys, values);
    Tags tags;
    for (int i = 0; i < keys.length(); ++i) {
        tags.emplace_back(keys[i], values[i]);
        koutDelBuffer(reinterpret_cast<void*&>(keys[i]));
        koutDelBuffer(reinterpret_cast<void*&>(values[i]));
    }
    return tags;
}

// The object's tags as its classification tables hold them, sorted.
Tags tableTagsOf(KoDbObjectId id)
{
    KoArray<char16_t*> keys, values;
    (void)KoDbOcUtil(id).findAllTags(keys, values);
    Tags tags;
    for (int i = 0; i < keys.length(); ++i) {
        tags.emplace_back(keys[i], values[i]);
        koutDelBuffer(reinterpret_cast<void*&>(keys[i]));
        koutDelBuffer(reinterpret_cast<void*&>(values[i]));
    }
    std::sort(tags.begin(), tags.end());
    return tags;
}

int propertiesOf(KoDbDatabase& database, const KoDbHandle& handle)
{
    KoDbObjectId id;
    EXPECT_EQ(database.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbObjectPointer<KoDbLine> line(id, KoDb::kForRead);
    const resbufPointer record(Oc::getXData(u"TARN_OCP", line.object()));
    return KoDbOcDefaultStorageData(record.get()).propertyCount();
}

std::u16string schemaFileOf(KoDbDatabase& database)
{
    char16_t* name = nullptr;
    if (Oc::getSchemaFilename(&database, name) != Tarn::eOk || !name)
        return u"(none)";
    std::u16string text(name);
    koutDelBuffer(reinterpret_cast<void*&>(name));
    return text;
}

bool hasClassDictionary(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectId id;
    return Oc::getOCClassDictionaryId(&database, name, id, false) == Tarn::eOk;
}

} // namespace

TEST(ClassifiedDrawings, TheLibraryListensForReadsAndSaves)
{
    kodb::test::TestHost host;
    EXPECT_NE(KoDbOcEventReactor::kodbOcEventObj(), nullptr);
}

// The records of older releases and the schema's file name come back from a save in every version and from an
// exchange file; every save first purges the class dictionary that no object uses, from the file and from the
// drawing.
TEST(ClassifiedDrawings, ClassificationDataSurviveEverySaveAndRead)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    for (const auto version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(static_cast<int>(version));
        ClassifiedDrawing drawing;
        KoDbObjectId lineId = drawing.lineId;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(drawing.database, version, folder, back));
        EXPECT_FALSE(hasClassDictionary(drawing.database, u"Unused"));
        EXPECT_FALSE(hasClassDictionary(back, u"Unused"));
        if (version < Oc::kFirstVersionWithTables) {
            // The read of a release without tables takes the records into tables, and they leave the line.
            KoDbObjectId backLine;
            ASSERT_EQ(back.getKoDbObjectId(backLine, false, lineId.handle()), Tarn::eOk);
            EXPECT_EQ(tableTagsOf(backLine), (Tags{{u"Door", u"Fire"}, {u"Door", u"Smoke"}}));
            EXPECT_TRUE(Oc::hasProperty(backLine, u"Door", u"Fire", u"Names", u"Label"));
            EXPECT_TRUE(tagsOf(back, lineId.handle()).empty());
        } else {
            EXPECT_EQ(tagsOf(back, lineId.handle()), (Tags{{u"Door", u"Fire"}, {u"Door", u"Smoke"}}));
            EXPECT_EQ(propertiesOf(back, lineId.handle()), 1);
        }
        EXPECT_EQ(schemaFileOf(back), u"doors.xml");
        // The drawing in memory is as it was before the save.
        EXPECT_EQ(tagsOf(drawing.database, lineId.handle()).size(), 2u);
    }
    ClassifiedDrawing drawing;
    const std::u16string name = folder.file("classified.ztx");
    ASSERT_EQ(drawing.database.ztxOut(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    EXPECT_EQ(tagsOf(back, drawing.lineId.handle()), (Tags{{u"Door", u"Fire"}, {u"Door", u"Smoke"}}));
    EXPECT_EQ(propertiesOf(back, drawing.lineId.handle()), 1);
    EXPECT_EQ(schemaFileOf(back), u"doors.xml");
}

// An exchange file of a release without tables carries the tags on the objects too, and its read takes them back
// into tables.
TEST(ClassifiedDrawings, OlderExchangeFilesGiveTheirRecordsBackAsTables)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    for (const auto version : {KoDb::kZsfR14, KoDb::kZsf2004}) {
        SCOPED_TRACE(static_cast<int>(version));
        ClassifiedDrawing drawing;
        const std::u16string name = folder.file("classified" + std::to_string(version) + ".ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&drawing.database, name.c_str(), 16, version, KoDb::MaintenanceReleaseVersion(0)),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        KoDbObjectId backLine;
        ASSERT_EQ(back.getKoDbObjectId(backLine, false, drawing.lineId.handle()), Tarn::eOk);
        EXPECT_EQ(tableTagsOf(backLine), (Tags{{u"Door", u"Fire"}, {u"Door", u"Smoke"}}));
        EXPECT_TRUE(Oc::hasProperty(backLine, u"Door", u"Fire", u"Names", u"Label"));
        EXPECT_TRUE(tagsOf(back, drawing.lineId.handle()).empty()) << "the records left the line";
    }
}

// A whole-drawing wblock carries the schema along, less what no object uses; a copy of objects into another
// drawing carries their records and succeeds though the source has a schema.
TEST(ClassifiedDrawings, CopiesCarryTheSchemaAndTheRecords)
{
    kodb::test::TestHost host;
    ClassifiedDrawing drawing;
    KoDbDatabase* copy = nullptr;
    ASSERT_EQ(drawing.database.wblock(copy), Tarn::eOk);
    const std::unique_ptr<KoDbDatabase> owned(copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(schemaFileOf(*copy), u"doors.xml");
    EXPECT_FALSE(hasClassDictionary(*copy, u"Unused"));
    EXPECT_TRUE(hasClassDictionary(drawing.database, u"Unused")) << "the source keeps its own";
    KoDbObjectId schema;
    ASSERT_EQ(Oc::getOCSchemaDictionaryId(&drawing.database, schema, false), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbDictionary> sourceSchema(schema, KoDb::kForRead);
        EXPECT_FALSE(sourceSchema->isTreatElementsAsHard());
    }
    const std::vector<KoDbObjectId> copied = kodb::test::entityIds(copy->currentSpaceId());
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(tagsOf(*copy, copied[0].handle()).size(), 2u);

    KoDbDatabase other;
    KoArray<KoDbObjectId> ids;
    ids.append(drawing.lineId);
    KoDbIdMapping map;
    ASSERT_EQ(other.wblockCloneObjects(ids, other.currentSpaceId(), map, KoDb::kDupIgnore), Tarn::eOk);
    KoDbIdPair pair(drawing.lineId, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(map.compute(pair));
    KoDbObjectPointer<KoDbLine> cloned(pair.value(), KoDb::kForRead);
    ASSERT_EQ(cloned.status(), Tarn::eOk);
    const resbufPointer record(Oc::getXData(u"TARN_OC", cloned.object()));
    EXPECT_NE(record.get(), nullptr);
}

// Purging: nothing to purge without a schema; an empty class dictionary leaves the schema; a save below version 24
// keeps an empty schema in the file.
TEST(ClassifiedDrawings, PurgeRemovesClassDictionariesThatHoldNothing)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    EXPECT_EQ(Oc::purgeClassTables(&database), Tarn::eKeyNotFound);
    EXPECT_EQ(Oc::purgeClassTables(static_cast<KoDbDatabase*>(nullptr)), Tarn::eNoDatabase);
    EXPECT_EQ(Oc::preprocessSaveasR2000(&database), Tarn::eOk);
    KoDbObjectId classDictionary;
    ASSERT_EQ(Oc::getOCClassDictionaryId(&database, u"Door", classDictionary, true), Tarn::eOk);
    ASSERT_EQ(Oc::getOCClassDictionaryId(&database, u"Window", classDictionary, true), Tarn::eOk);
    EXPECT_EQ(Oc::purgeClassTables(&database), Tarn::eOk);
    EXPECT_FALSE(hasClassDictionary(database, u"Door"));
    EXPECT_FALSE(hasClassDictionary(database, u"Window"));
    KoDbObjectId schema;
    EXPECT_EQ(Oc::getOCSchemaDictionaryId(&database, schema, false), Tarn::eOk) << "the schema stays";
}

// Tags, properties and the schema's dictionaries are object changes like any other: undo takes each back and redo
// brings it again.
TEST(ClassifiedDrawings, UndoTakesBackTagsAndSchemas)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    const KoDbObjectId lineId =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    const auto command = [&](const std::function<void(KoDbLine&)>& change) {
        controller.writeControl(KoDbImpUndoController::kCommand);
        KoDbObjectPointer<KoDbLine> line(lineId, KoDb::kForWrite);
        ASSERT_EQ(line.status(), Tarn::eOk);
        change(*line.object());
    };
    command([](KoDbLine& line) { EXPECT_TRUE(Oc::addXDataTag(&line, u"Door", u"Fire")); });
    command([](KoDbLine& line) { EXPECT_TRUE(Oc::addXDataTag(&line, u"Door", u"Smoke")); });
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbObjectId classDictionary;
    ASSERT_EQ(Oc::getOCClassDictionaryId(&database, u"Door", classDictionary, true), Tarn::eOk);

    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_FALSE(hasClassDictionary(database, u"Door"));
    EXPECT_EQ(tagsOf(database, lineId.handle()).size(), 2u);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(tagsOf(database, lineId.handle()), (Tags{{u"Door", u"Fire"}}));
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_TRUE(tagsOf(database, lineId.handle()).empty());
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(tagsOf(database, lineId.handle()), (Tags{{u"Door", u"Fire"}}));
}
