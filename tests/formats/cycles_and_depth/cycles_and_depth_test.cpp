// Drawings that hold a cycle or a great depth, as a damaged or hostile file can: blocks that contain themselves,
// owners that come back on themselves, fields, reactors and pointers that name each other, and structures nested
// far deeper than any drawing needs. Each is made with the public interface where it allows it and forged below
// it where it does not; then everything a user does with a drawing runs on it. Each work ends with a status or a
// sound result: never a crash, a stack overflow, a walk without end or a fatal error. A walk that would not end
// shows as this program's time limit.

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

namespace {

using namespace kodb::test::damaged;

struct Row
{
    std::string name;
    bool annotated;
    std::function<void(Drawing&)> make;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// How deep the deep rows go.
constexpr int kBlockDepth = 10'000;
constexpr int kDictionaryDepth = 100'000;
constexpr int kBraceDepth = 100'000;
constexpr int kFieldDepth = 10'000;
constexpr int kParenthesisDepth = 100'000;
constexpr int kFilterDepth = 1'000;

// A new block of that name, answered by its id.
KoDbObjectId addBlock(Drawing& drawing, const std::u16string& name)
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
KoDbObjectId appendTo(Drawing& drawing, KoDbObjectId blockId, KoDbEntity* entity)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
    EXPECT_EQ(block.status(), Tarn::eOk);
    entity->setDatabaseDefaults(drawing.database.get());
    KoDbObjectId id;
    EXPECT_EQ(block->appendKoDbEntity(id, entity), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    return id;
}

KoDbObjectId referenceTo(Drawing& drawing, KoDbObjectId into, KoDbObjectId block)
{
    return appendTo(drawing, into, new KoDbBlockReference({1, 1, 0}, block));
}

// A new dictionary under a key of another, answered by its id.
KoDbObjectId addDictionary(KoDbObjectId ownerId, const char16_t* key)
{
    KoDbObjectPointer<KoDbDictionary> owner(ownerId, KoDb::kForWrite);
    EXPECT_EQ(owner.status(), Tarn::eOk);
    auto* made = new KoDbDictionary;
    KoDbObjectId id;
    EXPECT_EQ(owner->setAt(key, made, id), Tarn::eOk);
    EXPECT_EQ(made->close(), Tarn::eOk);
    return id;
}

void setOwner(KoDbObjectId id, KoDbObjectId owner)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
    ASSERT_EQ(object.status(), Tarn::eOk);
    ASSERT_EQ(object->setOwnerId(owner), Tarn::eOk);
}

KoDbObjectId extensionOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForWrite);
    EXPECT_EQ(object.status(), Tarn::eOk);
    if (object->extensionDictionary().isNull()) {
        EXPECT_EQ(object->createExtensionDictionary(), Tarn::eOk);
    }
    return object->extensionDictionary();
}

// Files a persistent reactor in an object's list, whatever it names: the public call refuses the object's own id.
void forgeReactor(KoDbObjectId id, KoDbObjectId reactor)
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
KoDbObjectId addXrecord(Drawing& drawing, const char16_t* key)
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
void pointAt(KoDbObjectId recordId, std::int16_t code, KoDbObjectId target)
{
    KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForWrite);
    ASSERT_EQ(record.status(), Tarn::eOk);
    resbuf* chain = koutNewRb(code);
    ASSERT_EQ(kodbGetKdsName(chain->resval.rlname, target), Tarn::eOk);
    const Tarn::ErrorStatus set = record->setFromRbChainWithoutSettingOwnedObjectOwnerIds(*chain);
    (void)koutRelRb(chain);
    ASSERT_EQ(set, Tarn::eOk);
}

std::u16string repeated(const char16_t* piece, int times)
{
    std::u16string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

KoDbObjectId addMText(Drawing& drawing, const std::u16string& contents)
{
    auto* mtext = new KoDbMText;
    mtext->setDatabaseDefaults(drawing.database.get());
    (void)mtext->setContents(contents.c_str());
    return appendTo(drawing, drawing.modelSpace, mtext);
}

// A field of that code on a new MText.
void addFieldText(Drawing& drawing, const std::u16string& code)
{
    (void)Drawing::addField(addMText(drawing, u"Field"), code);
}

std::u16string decimalOf(KoDbObjectId id)
{
    const std::string digits = std::to_string(id.asValue());
    return {digits.begin(), digits.end()};
}

// The text that names an object in a field's code.
std::u16string objectCode(KoDbObjectId id, const char16_t* property)
{
    return u"%<\\Object Object(%<\\_ObjId " + decimalOf(id) + u">%)." + property + u">%";
}

// Associates a dimension with a point of another object (or of itself).
void associate(KoDbObjectId dimension, KoDbObjectId target)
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

std::vector<Row> rows()
{
    std::vector<Row> all{{"Nothing", false, [](Drawing&) {}}};

    // Blocks that contain themselves. The interface lets a block hold a reference to itself; every walk through
    // references must end.
    all.push_back({"BlockHoldsItself", false, [](Drawing& drawing) {
                       (void)referenceTo(drawing, drawing.door, drawing.door);
                       (void)referenceTo(drawing, drawing.modelSpace, drawing.door);
                   }});
    all.push_back({"BlocksHoldEachOther", false, [](Drawing& drawing) {
                       const KoDbObjectId other = addBlock(drawing, u"Frame");
                       (void)referenceTo(drawing, drawing.door, other);
                       (void)referenceTo(drawing, other, drawing.door);
                       (void)referenceTo(drawing, drawing.modelSpace, other);
                   }});

    // Owners that come back on themselves.
    all.push_back({"DictionaryInItsOwnExtension", false, [](Drawing& drawing) {
                       const KoDbObjectId inner = addDictionary(drawing.imp().namedObjectsDictionaryId(), u"INNER");
                       const KoDbObjectId extension = extensionOf(inner);
                       setEntry(extension, u"Self", inner);
                       setOwner(inner, extension);
                   }});
    all.push_back({"OwnedByItsChild", false, [](Drawing& drawing) {
                       const KoDbObjectId parent = addDictionary(drawing.imp().namedObjectsDictionaryId(), u"PARENT");
                       const KoDbObjectId child = addDictionary(parent, u"CHILD");
                       setOwner(parent, child);
                       setEntry(child, u"Parent", parent);
                   }});
    all.push_back({"RecordOwnsItsTable", false, [](Drawing& drawing) {
                       setOwner(drawing.database->layerTableId(), drawing.walls);
                       setOwner(drawing.database->blockTableId(), drawing.door);
                   }});
    all.push_back({"DictionaryHoldsItself", false, [](Drawing& drawing) {
                       const KoDbObjectId named = drawing.imp().namedObjectsDictionaryId();
                       setEntry(named, u"Self", named);
                       setOwner(named, named);
                   }});

    // Groups and reactors.
    all.push_back({"GroupHoldsTheLine", false, [](Drawing& drawing) {
                       KoDbObjectPointer<KoDbDictionary> groups(drawing.database->groupDictionaryId(), KoDb::kForWrite);
                       ASSERT_EQ(groups.status(), Tarn::eOk);
                       auto* group = new KoDbGroup(u"Plain");
                       KoDbObjectId id;
                       ASSERT_EQ(groups->setAt(u"Plain", group, id), Tarn::eOk);
                       ASSERT_EQ(group->append(drawing.line), Tarn::eOk);
                       ASSERT_EQ(group->close(), Tarn::eOk);
                   }});
    all.push_back({"GroupNamesItself", false, [](Drawing& drawing) {
                       KoDbObjectPointer<KoDbDictionary> groups(drawing.database->groupDictionaryId(), KoDb::kForWrite);
                       ASSERT_EQ(groups.status(), Tarn::eOk);
                       auto* group = new KoDbGroup(u"Loop");
                       KoDbObjectId id;
                       ASSERT_EQ(groups->setAt(u"Loop", group, id), Tarn::eOk);
                       ASSERT_EQ(group->append(drawing.line), Tarn::eOk);
                       auto* imp = static_cast<KoDbImpGroup*>(group->imp());
                       imp->ids.push_back(id);
                       imp->states.push_back(0);
                       ASSERT_EQ(group->close(), Tarn::eOk);
                       // The group and its line hear each other.
                       forgeReactor(id, drawing.line);
                       forgeReactor(id, id);
                   }});
    all.push_back({"ReactorsInACycle", false, [](Drawing& drawing) {
                       forgeReactor(drawing.line, drawing.line);
                       forgeReactor(drawing.line, drawing.walls);
                       forgeReactor(drawing.walls, drawing.line);
                       forgeReactor(drawing.modelSpace, drawing.modelSpace);
                   }});

    // Fields that name themselves or each other.
    all.push_back({"FieldNamesItsOwnObject", true, [](Drawing& drawing) {
                       const KoDbObjectId mtext = addMText(drawing, u"Self");
                       (void)Drawing::addField(mtext, objectCode(mtext, u"Contents"));
                   }});
    all.push_back({"FieldsNameEachOther", true, [](Drawing& drawing) {
                       const KoDbObjectId first = addMText(drawing, u"First");
                       const KoDbObjectId second = addMText(drawing, u"Second");
                       (void)Drawing::addField(first, objectCode(second, u"Contents"));
                       (void)Drawing::addField(second, objectCode(first, u"Contents"));
                   }});
    all.push_back({"AttributeFieldNamesItsReference", true, [](Drawing& drawing) {
                       KoDbObjectPointer<KoDbAttribute> attribute(drawing.attribute, KoDb::kForWrite);
                       ASSERT_EQ(attribute.status(), Tarn::eOk);
                       ASSERT_EQ(attribute->removeField(u"TEXT"), Tarn::eOk);
                       ASSERT_EQ(attribute.close(), Tarn::eOk);
                       (void)Drawing::addField(drawing.attribute, objectCode(drawing.insert, u"TextString"));
                   }});

    // Dimensions.
    all.push_back({"DimensionArrowHoldsItsBlock", true, [](Drawing& drawing) {
                       const KoDbObjectId arrow = addBlock(drawing, u"Arrow");
                       KoDbObjectId dimensionBlock;
                       {
                           KoDbObjectPointer<KoDbDimension> dimension(drawing.dimension, KoDb::kForRead);
                           ASSERT_EQ(dimension.status(), Tarn::eOk);
                           dimensionBlock = dimension->dimBlockId();
                       }
                       (void)referenceTo(drawing, arrow, dimensionBlock);
                       KoDbObjectPointer<KoDbDimStyleTableRecord> style(drawing.plan, KoDb::kForWrite);
                       ASSERT_EQ(style.status(), Tarn::eOk);
                       ASSERT_EQ(style->setDimblk(u"Arrow"), Tarn::eOk);
                   }});
    all.push_back({"DimensionFollowsItself", true, [](Drawing& drawing) {
                       associate(drawing.kinds[0], drawing.kinds[0]);
                       associate(drawing.kinds[1], drawing.kinds[2]);
                       associate(drawing.kinds[2], drawing.kinds[1]);
                       associate(drawing.dimension, drawing.dimension);
                   }});

    // Pointers among objects that loop.
    all.push_back({"XrecordPointersLoop", false, [](Drawing& drawing) {
                       const KoDbObjectId first = addXrecord(drawing, u"FIRST");
                       const KoDbObjectId second = addXrecord(drawing, u"SECOND");
                       pointAt(first, 340, second);
                       pointAt(second, 340, first);
                   }});
    all.push_back({"XrecordOwnsItself", false, [](Drawing& drawing) {
                       const KoDbObjectId first = addXrecord(drawing, u"FIRST");
                       const KoDbObjectId second = addXrecord(drawing, u"SECOND");
                       pointAt(first, 360, first);
                       pointAt(second, 360, first);
                       setOwner(first, second);
                   }});
    all.push_back({"XrecordsOwnEachOther", false, [](Drawing& drawing) {
                       const KoDbObjectId first = addXrecord(drawing, u"FIRST");
                       const KoDbObjectId second = addXrecord(drawing, u"SECOND");
                       pointAt(first, 360, second);
                       pointAt(second, 360, first);
                       setOwner(first, second);
                       setOwner(second, first);
                   }});

    // A layer filter whose nested filters hold the filter itself, and a stored layer state and spatial filter
    // whose dictionaries name themselves.
    all.push_back({"LayerFilterTreeLoops", false, [](Drawing& drawing) {
                       KoLyLayerFilterManager* manager = kolyGetLayerFilterManager(drawing.database.get());
                       ASSERT_NE(manager, nullptr);
                       KoLyLayerFilter* raw = nullptr;
                       KoLyLayerFilter* current = nullptr;
                       ASSERT_EQ(manager->getFilterTree(raw, current), Tarn::eOk);
                       std::unique_ptr<KoLyLayerFilter> root(raw);
                       auto* outer = new KoLyLayerFilter;
                       ASSERT_EQ(outer->setName(u"Outer"), Tarn::eOk);
                       ASSERT_EQ(root->addNested(outer), Tarn::eOk);
                       auto* inner = new KoLyLayerFilter;
                       ASSERT_EQ(inner->setName(u"Inner"), Tarn::eOk);
                       ASSERT_EQ(outer->addNested(inner), Tarn::eOk);
                       ASSERT_EQ(manager->setFilterTree(root.get(), nullptr), Tarn::eOk);
                       // The stored record of the outer filter, and the dictionary of its nested ones.
                       const KoDbObjectId top =
                           entryOf(extensionOf(drawing.database->layerTableId()), u"KOLYDICTIONARY");
                       KoDbObjectId outerRecord;
                       {
                           KoDbObjectPointer<KoDbDictionary> filters(top, KoDb::kForRead);
                           ASSERT_EQ(filters.status(), Tarn::eOk);
                           std::unique_ptr<KoDbDictionaryIterator> each(filters->newIterator());
                           ASSERT_TRUE(each && !each->done());
                           outerRecord = each->objectId();
                       }
                       const KoDbObjectId nested = entryOf(extensionOf(outerRecord), u"KOLYDICTIONARY");
                       ASSERT_FALSE(nested.isNull());
                       setEntry(nested, u"Back", outerRecord);
                   }});
    all.push_back({"LayerStatesAndSpatialFilterNameThemselves", false, [](Drawing& drawing) {
                       const KoDbObjectId states =
                           addDictionary(extensionOf(drawing.database->layerTableId()), u"TARN_LAYERSTATES");
                       setEntry(states, u"Self", states);
                       const KoDbObjectId reference = referenceTo(drawing, drawing.modelSpace, drawing.door);
                       const KoDbObjectId filters = addDictionary(extensionOf(reference), u"TARN_FILTER");
                       setEntry(filters, u"SPATIAL", filters);
                       setEntry(filters, u"Self", filters);
                   }});

    // Depth.
    all.push_back({"BlocksNestedDeep", false, [](Drawing& drawing) {
                       KoDbObjectId inner = drawing.door;
                       for (int level = 0; level < kBlockDepth; ++level) {
                           const KoDbObjectId block =
                               addBlock(drawing, u"Level" + decimal(static_cast<std::uint64_t>(level)));
                           (void)referenceTo(drawing, block, inner);
                           inner = block;
                       }
                       (void)referenceTo(drawing, drawing.modelSpace, inner);
                   }});
    all.push_back({"DictionariesNestedDeep", false, [](Drawing& drawing) {
                       KoDbObjectId owner = drawing.imp().namedObjectsDictionaryId();
                       for (int level = 0; level < kDictionaryDepth; ++level)
                           owner = addDictionary(owner, u"DEEPER");
                   }});
    all.push_back({"MTextBracesNestedDeep", false, [](Drawing& drawing) {
                       (void)addMText(drawing, repeated(u"{\\L", kBraceDepth) + u"x" + repeated(u"}", kBraceDepth));
                   }});
    all.push_back({"FieldCodesNestedDeep", false, [](Drawing& drawing) {
                       const auto nested = [](int depth) {
                           return repeated(u"%<\\Answer ", depth) + u"42" + repeated(u">%", depth);
                       };
                       // As deep as codes may nest, and far deeper: refused, changing nothing.
                       addFieldText(drawing, nested(KoDbField::kMaxFieldNesting));
                       KoDbField field(u"%<\\Answer>%", false);
                       EXPECT_EQ(field.setFieldCode(nested(kFieldDepth).c_str()), Tarn::eExcessiveItemCount);
                       EXPECT_EQ(std::u16string(field.getFieldCode()), u"\\Answer");
                       addFieldText(drawing, nested(kFieldDepth));
                   }});
    all.push_back(
        {"ExpressionNestedDeep", false, [](Drawing& drawing) {
             const auto nested = [](int depth) { return repeated(u"(", depth) + u"1" + repeated(u")", depth); };
             // The evaluator reads 200 parentheses deep, and refuses far deeper ones as bad syntax.
             KoDbExpressionValue value;
             KoString assigned;
             KoString message;
             KoDbExpressionEvaluator* evaluator = KoDbExpressionEvaluator::shared();
             EXPECT_EQ(evaluator->evaluate(KoString(nested(200).c_str()), value, assigned, message), Tarn::eOk);
             EXPECT_EQ(evaluator->evaluate(KoString(nested(kParenthesisDepth).c_str()), value, assigned, message),
                       Tarn::eInvalidInput);
             addFieldText(drawing, u"%<\\KoExpr " + nested(kParenthesisDepth) + u">%");
         }});
    all.push_back({"LayerFiltersNestedDeep", false, [](Drawing& drawing) {
                       KoLyLayerFilterManager* manager = kolyGetLayerFilterManager(drawing.database.get());
                       ASSERT_NE(manager, nullptr);
                       KoLyLayerFilter* raw = nullptr;
                       KoLyLayerFilter* current = nullptr;
                       ASSERT_EQ(manager->getFilterTree(raw, current), Tarn::eOk);
                       std::unique_ptr<KoLyLayerFilter> root(raw);
                       KoLyLayerFilter* parent = root.get();
                       for (int level = 0; level < kFilterDepth; ++level) {
                           auto* nested = new KoLyLayerFilter;
                           ASSERT_EQ(nested->setName((u"F" + decimal(static_cast<std::uint64_t>(level))).c_str()),
                                     Tarn::eOk);
                           ASSERT_EQ(parent->addNested(nested), Tarn::eOk);
                           parent = nested;
                       }
                       // Refused, keeping the filters stored before; so the deep tree only lives in memory.
                       EXPECT_EQ(manager->setFilterTree(root.get(), nullptr), Tarn::eExcessiveItemCount);
                   }});
    return all;
}

// The entities of model space.
std::vector<KoDbObjectId> modelSpaceEntities(Drawing& drawing)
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

KoArray<KoDbObjectId> asArray(const std::vector<KoDbObjectId>& ids)
{
    KoArray<KoDbObjectId> array;
    for (const KoDbObjectId id : ids)
        array.append(id);
    return array;
}

const std::vector<Work>& everyWork()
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

class CyclesAndDepth : public ::testing::TestWithParam<Row>
{
protected:
    kodb::test::ReportHost host;
};

TEST_P(CyclesAndDepth, EveryWorkEnds)
{
    for (const Work& work : everyWork()) {
        SCOPED_TRACE(work.name);
        Drawing drawing(GetParam().annotated);
        GetParam().make(drawing);
        kodb::test::TempFolder folder;
        try {
            const Tarn::ErrorStatus status = work.run(drawing, folder);
            if (GetParam().name == "Nothing") {
                EXPECT_EQ(status, Tarn::eOk);
            }
        } catch (const kodb::test::FatalError& fatal) {
            ADD_FAILURE() << "fatal error: " << std::string(fatal.message().begin(), fatal.message().end());
        }
    }
}

// A polyline of four vertices whose exchange record claims far more: the read answers a status or reads what the
// file holds, and reserves no room for what it does not.
TEST(LyingCounts, APolylineThatClaimsMoreVerticesThanItHolds)
{
    kodb::test::ReportHost host;
    kodb::test::TempFolder folder;
    Drawing drawing;
    auto* polyline = new KoDbPolyline;
    for (unsigned int at = 0; at < 4; ++at)
        ASSERT_EQ(polyline->addVertexAt(at, KoGePoint2d(at, at % 2)), Tarn::eOk);
    (void)appendTo(drawing, drawing.modelSpace, polyline);
    const std::u16string name = folder.file("claims.ztx");
    ASSERT_EQ(drawing.database->ztxOut(name.c_str()), Tarn::eOk);
    const std::vector<std::uint8_t> bytes = kodb::test::bytesOf(folder.path("claims.ztx"));
    std::string text(bytes.begin(), bytes.end());
    const std::size_t marker = text.find("KoDbPolyline");
    ASSERT_NE(marker, std::string::npos);
    const std::size_t count = text.find("\n4", text.find(" 90", marker));
    ASSERT_NE(count, std::string::npos);
    for (const char* claimed : {"2000000000", "-7", "4000000"}) {
        SCOPED_TRACE(claimed);
        std::string lying = text;
        lying.replace(count + 1, 1, claimed);
        const std::u16string forged = folder.write("lying.ztx", lying);
        KoDbDatabase read(false, true);
        const Tarn::ErrorStatus status = read.ztxIn(forged.c_str());
        if (status == Tarn::eOk) {
            KoDbAuditInfo info;
            (void)kodbAuditDatabase(&read, &info, true);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CyclesAndDepth, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
