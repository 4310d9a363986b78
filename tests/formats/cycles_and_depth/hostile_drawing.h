#pragma once

// Drawings that hold a cycle or a great depth, as a damaged or hostile file can, and everything a user does with a
// drawing, run on each of them: reading both formats with recovery, audit with and without fixing, saving in
// every version, extents, drawing and explode, deep clone, wblock and insert, purge, fields and dimensions, and
// the undo of an edit. Each work ends with a status or a sound result: never a crash, a stack overflow, a walk
// without end or a fatal error. A walk that would not end shows as the program's time limit.

#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/fields/expressions/expression_evaluator.h>
#include <kodb/fields/expressions/expression_value.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/groups/group.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/tables/purge_targets.h>

#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "formats/damaged_ids/annotation_damages.h"
#include "objects/groups/group_imp.h"

#include <gtest/gtest.h>

#include <string>

namespace kodb::test::hostile {

using namespace kodb::test::damaged;

struct Row
{
    std::string name;
    bool annotated;
    std::function<void(Drawing&)> make;
};

inline void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// A new block of that name, answered by its id.
inline KoDbObjectId addBlock(Drawing& drawing, const std::u16string& name)
{
    KoDbObjectPointer<KoDbBlockTable> blocks(drawing.database->blockTableId(), KoDb::kForWrite);
    EXPECT_EQ(blocks.status(), Tarn::eOk);
    auto* block = new KoDbBlockTableRecord;
    EXPECT_EQ(block->setName(name.c_str()), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(blocks->add(id, block), Tarn::eOk);
    EXPECT_EQ(block->close(), Tarn::eOk);
    return id;
}

// Puts an entity into a block (model space, or any other) and answers its id.
inline KoDbObjectId appendTo(Drawing& drawing, KoDbObjectId blockId, KoDbEntity* entity)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
    EXPECT_EQ(block.status(), Tarn::eOk);
    entity->setDatabaseDefaults(drawing.database.get());
    KoDbObjectId id;
    EXPECT_EQ(block->appendKoDbEntity(id, entity), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    return id;
}

inline KoDbObjectId referenceTo(Drawing& drawing, KoDbObjectId into, KoDbObjectId block)
{
    return appendTo(drawing, into, new KoDbBlockReference({1, 1, 0}, block));
}

// A new dictionary under a key of another, answered by its id.
inline KoDbObjectId addDictionary(KoDbObjectId ownerId, const char16_t* key)
{
    KoDbObjectPointer<KoDbDictionary> owner(ownerId, KoDb::kForWrite);
    EXPECT_EQ(owner.status(), Tarn::eOk);
    auto* made = new KoDbDictionary;
    KoDbObjectId id;
    EXPECT_EQ(owner->setAt(key, made, id), Tarn::eOk);
    EXPECT_EQ(made->close(), Tarn::eOk);
    return id;
}

inline void setOwner(KoDbObjectId id, KoDbObjectId owner)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
    ASSERT_EQ(object.status(), Tarn::eOk);
    ASSERT_EQ(object->setOwnerId(owner), Tarn::eOk);
}

inline KoDbObjectId extensionOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
    EXPECT_EQ(object.status(), Tarn::eOk);
    if (object->extensionDictionary().isNull()) {
        EXPECT_EQ(object->createExtensionDictionary(), Tarn::eOk);
    }
    return object->extensionDictionary();
}

// Files a persistent reactor in an object's list, whatever it names: the public call refuses the object's own id.
inline void forgeReactor(KoDbObjectId id, KoDbObjectId reactor)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
    ASSERT_EQ(object.status(), Tarn::eOk);
    KoDbImpObject* imp = object->imp();
    if (!imp->reactorList())
        imp->addPersistentReactor(KoDbImpDatabase::of(object->database())->namedObjectsDictionaryId());
    ASSERT_NE(imp->reactorList(), nullptr);
    imp->reactorList()->add(KoDbReactorList::persistentEntry(reactor));
}

// An xrecord in the named-objects dictionary.
inline KoDbObjectId addXrecord(Drawing& drawing, const char16_t* key)
{
    KoDbObjectPointer<KoDbDictionary> named(drawing.imp().namedObjectsDictionaryId(), KoDb::kForWrite);
    EXPECT_EQ(named.status(), Tarn::eOk);
    auto* record = new KoDbXrecord;
    KoDbObjectId id;
    EXPECT_EQ(named->setAt(key, record, id), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    return id;
}

// Gives an xrecord one item of that code naming another object.
inline void pointAt(KoDbObjectId recordId, std::int16_t code, KoDbObjectId target)
{
    KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForWrite);
    ASSERT_EQ(record.status(), Tarn::eOk);
    resbuf* chain = koutNewRb(code);
    ASSERT_EQ(kodbGetKdsName(chain->resval.rlname, target), Tarn::eOk);
    const Tarn::ErrorStatus set = record->setFromRbChainWithoutSettingOwnedObjectOwnerIds(*chain);
    (void)koutRelRb(chain);
    ASSERT_EQ(set, Tarn::eOk);
}

inline std::u16string repeated(const char16_t* piece, int times)
{
    std::u16string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

inline KoDbObjectId addMText(Drawing& drawing, const std::u16string& contents)
{
    auto* mtext = new KoDbMText;
    mtext->setDatabaseDefaults(drawing.database.get());
    (void)mtext->setContents(contents.c_str());
    return appendTo(drawing, drawing.modelSpace, mtext);
}

// A field of that code on a new MText.
inline void addFieldText(Drawing& drawing, const std::u16string& code)
{
    (void)Drawing::addField(addMText(drawing, u"Field"), code);
}

inline std::u16string decimalOf(KoDbObjectId id)
{
    const std::string digits = std::to_string(id.asValue());
    return {digits.begin(), digits.end()};
}

// The text that names an object in a field's code.
inline std::u16string objectCode(KoDbObjectId id, const char16_t* property)
{
    return u"%<\\Object Object(%<\\_ObjId " + decimalOf(id) + u">%)." + property + u">%";
}

// Associates a dimension with a point of another object (or of itself).
inline void associate(KoDbObjectId dimension, KoDbObjectId target)
{
    auto* assoc = new KoDbDimAssoc;
    ASSERT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
    const KoDbFullSubentPath path(target, KoDb::kSubentNone, 0);
    ASSERT_EQ(assoc->setPointRef(0, new KoDbOsnapPointRef(KoDbPointRef::kSnapStart, &path, nullptr, nullptr)),
              Tarn::eOk);
    KoDbObjectId id;
    if (kodbPostDimAssoc(dimension, assoc, id) != Tarn::eOk)
        delete assoc;
}

// The entities of model space.
inline std::vector<KoDbObjectId> modelSpaceEntities(Drawing& drawing)
{
    KoDbObjectPointer<KoDbBlockTableRecord> space(drawing.modelSpace, KoDb::kForRead);
    std::vector<KoDbObjectId> ids;
    if (space.status() != Tarn::eOk)
        return ids;
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (space->newIterator(walk) != Tarn::eOk)
        return ids;
    for (; !walk->done(); walk->step()) {
        KoDbObjectId id;
        if (walk->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    delete walk;
    return ids;
}

inline KoArray<KoDbObjectId> asArray(const std::vector<KoDbObjectId>& ids)
{
    KoArray<KoDbObjectId> array;
    for (const KoDbObjectId id : ids)
        array.append(id);
    return array;
}

inline const std::vector<Work>& everyWork()
{
    static const std::vector<Work> all = [] {
        std::vector<Work> list = readSaveAndAudit();
        list.insert(
            list.end(),
            {
                {"extents, drawing and explode",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     for (const KoDbObjectId id : modelSpaceEntities(drawing)) {
                         KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
                         if (entity.status() != Tarn::eOk)
                             continue;
                         KoDbExtents extents;
                         (void)entity->getGeomExtents(extents);
                         kodb::test::RecordingDraw draw;
                         (void)entity->worldDraw(&draw);
                         KoArray<KoDbEntity*> pieces;
                         (void)entity->explode(pieces);
                         for (KoDbEntity* piece : pieces)
                             delete piece;
                     }
                     return drawing.database->updateExt(true);
                 }},
                {"deep clone, wblock and insert",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     const KoArray<KoDbObjectId> ids = asArray(modelSpaceEntities(drawing));
                     KoDbIdMapping map;
                     const Tarn::ErrorStatus status = drawing.database->deepCloneObjects(ids, drawing.modelSpace, map);
                     {
                         KoDbDatabase other(true, true);
                         KoDbIdMapping wblockMap;
                         (void)drawing.database->wblockCloneObjects(ids, KoDbImpDatabase::of(&other)->modelSpaceId(),
                                                                    wblockMap, KoDb::kDupReplace);
                     }
                     for (int form = 0; form < 2; ++form) {
                         KoDbDatabase* output = nullptr;
                         const Tarn::ErrorStatus written = form == 0 ? drawing.database->wblock(output)
                                                                     : drawing.database->wblock(output, drawing.door);
                         if (written == Tarn::eOk && output != drawing.database.get())
                             delete output;
                     }
                     {
                         KoDbDatabase destination(true, true);
                         KoDbObjectId block;
                         (void)destination.insert(block, u"Copy", drawing.database.get(), true);
                         (void)destination.insert(KoGeMatrix3d::kIdentity, drawing.database.get(), true);
                         // An insert under the name of a block that the source holds is refused.
                         EXPECT_EQ(destination.insert(block, u"Door", drawing.database.get(), true),
                                   Tarn::eSelfReference);
                     }
                     // The copies are gone with their databases; the originals still hear only their own.
                     KoDbObjectPointer<KoDbEntity> line(drawing.line, KoDb::kForWrite);
                     if (line.status() == Tarn::eOk)
                         (void)line->transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0)));
                     return status;
                 }},
                {"purge",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     const Tarn::ErrorStatus status = DbPurgeHelper::purgeDatabase(
                         drawing.database.get(), 2, 0xFFFFu & ~DbPurgeHelper::kVisualStyles);
                     KoArray<KoDbObjectId> ids;
                     ids.append(drawing.walls);
                     ids.append(drawing.door);
                     (void)drawing.database->purge(ids);
                     return status;
                 }},
                {"fields and dimensions",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     const std::vector<KoDbObjectId> entities = modelSpaceEntities(drawing);
                     const Tarn::ErrorStatus status = kodbEvaluateFields(asArray(entities), KoDbField::kDemand, nullptr,
                                                                         nullptr, drawing.database.get(), 0);
                     (void)kodbUpdateFieldList(drawing.database.get(), true);
                     for (const KoDbObjectId id : entities) {
                         KoDbObjectPointer<KoDbDimension> dimension(id, KoDb::kForWrite);
                         if (dimension.status() == Tarn::eOk)
                             (void)dimension->recomputeDimBlock();
                     }
                     for (const KoDbObjectId id : entities)
                         (void)kodbUpdateDimension(id);
                     (void)kodbConvertFieldsToText(asArray(entities), nullptr, 0);
                     KoLyLayerFilter* root = nullptr;
                     KoLyLayerFilter* current = nullptr;
                     if (KoLyLayerFilterManager* manager = kolyGetLayerFilterManager(drawing.database.get());
                         manager && manager->getFilterTree(root, current) == Tarn::eOk)
                         delete root;
                     return status;
                 }},
                {"undo of an edit",
                 [](Drawing& drawing, const kodb::test::TempFolder&) {
                     KoDbTransactionManager* manager = drawing.database->transactionManager();
                     (void)manager->startTransaction();
                     for (const KoDbObjectId id : modelSpaceEntities(drawing)) {
                         KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
                         if (entity.status() == Tarn::eOk)
                             (void)entity->transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 2, 0)));
                     }
                     KoDbObjectPointer<KoDbObject> line(drawing.line, KoDb::kForWrite);
                     if (line.status() == Tarn::eOk)
                         (void)line->erase();
                     (void)line.close();
                     return manager->abortTransaction();
                 }},
            });
        return list;
    }();
    return all;
}

/// Makes the drawing of the row afresh for every work and runs the work on it: eOk for the sound drawing, a
/// status for the others, never a fatal error.
inline void runEveryWork(const Row& row)
{
    for (const Work& work : everyWork()) {
        SCOPED_TRACE(work.name);
        Drawing drawing(row.annotated);
        row.make(drawing);
        kodb::test::TempFolder folder;
        try {
            const Tarn::ErrorStatus status = work.run(drawing, folder);
            if (row.name == "Nothing") {
                EXPECT_EQ(status, Tarn::eOk);
            }
        } catch (const kodb::test::FatalError& fatal) {
            ADD_FAILURE() << "fatal error: " << std::string(fatal.message().begin(), fatal.message().end());
        }
    }
}

} // namespace kodb::test::hostile
