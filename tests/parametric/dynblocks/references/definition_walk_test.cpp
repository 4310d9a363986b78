#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/objects/xdata.h"
#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "parametric/dynblocks/references/definition_walk.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/representation_cache.h"
#include "parametric/dynblocks/references/representations/representation_tags.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kodb::dynblocks::rememberedWalk;
using kodb::test::DoorDrawing;

std::vector<KoDbObjectId> entitiesOf(KoDbObjectId blockId)
{
    std::vector<KoDbObjectId> ids;
    KoDbBlockTableRecord* block = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(block, blockId, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* walk = nullptr;
    EXPECT_EQ(block->newIterator(walk), Tarn::eOk);
    for (; walk && !walk->done(); walk->step()) {
        KoDbObjectId id;
        EXPECT_EQ(walk->getEntityId(id), Tarn::eOk);
        ids.push_back(id);
    }
    delete walk;
    EXPECT_EQ(block->close(), Tarn::eOk);
    return ids;
}

// Asks the representation of the reference whether its definition holds proxies, which walks the definition.
bool askForProxies(KoDbObjectId referenceId)
{
    KoDbBlockReference* reference = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForRead), Tarn::eOk);
    auto* representation =
        KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
    const std::unique_ptr<KoDbBlockRepresentationContext> context(representation->getContext(reference));
    const bool proxies = context && context->containsProxies();
    EXPECT_EQ(reference->close(), Tarn::eOk);
    return proxies;
}

template <class Entity>
void change(KoDbObjectId id, const std::function<void(Entity&)>& how)
{
    Entity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(entity, id, KoDb::kForWrite), Tarn::eOk);
    how(*entity);
    ASSERT_EQ(entity->close(), Tarn::eOk);
}

} // namespace

// The walk of a definition that a property set made serves the next sets; every change of the definition makes
// the next question walk it again, and the walk made then is the definition as it is.
TEST(DefinitionWalk, ARememberedWalkIsForgottenByEveryChangeOfTheDefinitionAndKeptByReads)
{
    struct Case
    {
        const char* name;
        bool forgets;
        std::function<void(DoorDrawing&, KoDbObjectId line)> act;
    };
    const std::vector<Case> cases = {
        {"a line read", false,
         [](DoorDrawing&, KoDbObjectId line) {
             KoDbLine* read = nullptr;
             ASSERT_EQ(kodbOpenKoDbObject(read, line, KoDb::kForRead), Tarn::eOk);
             ASSERT_EQ(read->close(), Tarn::eOk);
         }},
        {"a line moved", true,
         [](DoorDrawing&, KoDbObjectId line) {
             change<KoDbLine>(line, [](KoDbLine& l) { EXPECT_EQ(l.setStartPoint({1, 1, 0}), Tarn::eOk); });
         }},
        {"a line given another tag", true,
         [](DoorDrawing&, KoDbObjectId line) {
             change<KoDbLine>(line, [](KoDbLine& l) { EXPECT_EQ(kodb::dynblocks::setEntityTag(l, 40), Tarn::eOk); });
         }},
        {"a line erased", true,
         [](DoorDrawing&, KoDbObjectId line) {
             change<KoDbLine>(line, [](KoDbLine& l) { EXPECT_EQ(l.erase(), Tarn::eOk); });
         }},
        {"a line added", true,
         [](DoorDrawing& door, KoDbObjectId) {
             kodb::test::appendToBlock(door.block, new KoDbLine({0, 5, 0}, {1, 5, 0}));
         }},
        {"the block record changed", true,
         [](DoorDrawing& door, KoDbObjectId) {
             change<KoDbBlockTableRecord>(
                 door.block, [](KoDbBlockTableRecord& b) { EXPECT_EQ(b.setComments(u"swing door"), Tarn::eOk); });
         }},
        {"a move of a line undone", true,
         [](DoorDrawing& door, KoDbObjectId line) {
             auto& controller = *static_cast<KoDbImpUndoController*>(door.database.undoController());
             controller.writeControl(KoDbImpUndoController::kCommand);
             change<KoDbLine>(line, [](KoDbLine& l) { EXPECT_EQ(l.setStartPoint({2, 2, 0}), Tarn::eOk); });
             // The walk made after the move is the one that the undo must take away.
             (void)askForProxies(door.reference);
             ASSERT_NE(rememberedWalk(door.block), nullptr);
             ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
             KoDbLine* undone = nullptr;
             ASSERT_EQ(kodbOpenKoDbObject(undone, line, KoDb::kForRead), Tarn::eOk);
             EXPECT_NE(undone->startPoint(), KoGePoint3d(2, 2, 0));
             ASSERT_EQ(undone->close(), Tarn::eOk);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorDrawing door;
        ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
        ASSERT_EQ(kodb::test::setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
        const kodb::dynblocks::DefinitionWalk* walk = rememberedWalk(door.block);
        ASSERT_NE(walk, nullptr);
        EXPECT_EQ(walk->ids, entitiesOf(door.block));
        const KoDbObjectId line = walk->ids.front();

        c.act(door, line);
        EXPECT_EQ(rememberedWalk(door.block) == nullptr, c.forgets);

        EXPECT_FALSE(askForProxies(door.reference));
        walk = rememberedWalk(door.block);
        ASSERT_NE(walk, nullptr);
        std::vector<KoDbObjectId> shown;
        for (const KoDbObjectId id : entitiesOf(door.block)) {
            KoDbEntity* entity = nullptr;
            if (kodbOpenKoDbObject(entity, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            shown.push_back(id);
            EXPECT_EQ(walk->tags[shown.size() - 1], kodb::dynblocks::entityTag(*entity));
            EXPECT_EQ(entity->close(), Tarn::eOk);
        }
        EXPECT_EQ(walk->ids, shown);
    }
}

// An evaluation finds the copies of a definition entity through the remembered walk: an entity erased from the
// definition since has none to give.
TEST(DefinitionWalk, ACopyIsNotFoundForAnEntityErasedFromTheDefinitionSinceTheWalk)
{
    DoorDrawing door;
    ASSERT_EQ(kodb::test::setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    const std::vector<KoDbObjectId> lines = entitiesOf(door.block);
    ASSERT_FALSE(lines.empty());
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForRead), Tarn::eOk);
    {
        KoDbBlockRepresentationContext context(reference);
        KoArray<KoDbObjectId> copies;
        EXPECT_EQ(context.getMappedEntityIds(lines.front(), copies), Tarn::eOk);
        EXPECT_EQ(copies.length(), 1);
    }
    change<KoDbLine>(lines.front(), [](KoDbLine& l) { EXPECT_EQ(l.erase(), Tarn::eOk); });
    {
        KoDbBlockRepresentationContext context(reference);
        KoArray<KoDbObjectId> copies;
        EXPECT_EQ(context.getMappedEntityIds(lines.front(), copies), Tarn::eKeyNotFound);
        EXPECT_EQ(context.getMappedEntityIds(lines.back(), copies), Tarn::eOk);
    }
    EXPECT_EQ(reference->close(), Tarn::eOk);
}

// The tag applications are known by their records while the walk is watched; an application record erased and
// registered again, or another drawing, is found by its name.
TEST(DefinitionWalk, ATagApplicationIsNotKnownByARecordThatNoLongerNamesIt)
{
    using kodb::dynblocks::TagApplication;
    struct Case
    {
        TagApplication which;
        const char16_t* name;
    };
    for (const Case c :
         {Case{TagApplication::kEntity, u"KoDbBlockRepETag"}, Case{TagApplication::kBlock, u"KoDbBlockRepBTag"}}) {
        SCOPED_TRACE(static_cast<int>(c.which));
        DoorDrawing door;
        ASSERT_EQ(kodb::test::setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
        ASSERT_NE(rememberedWalk(door.block), nullptr);
        KoDbObjectId old;
        ASSERT_EQ(kodb::findRegisteredApplication(&door.database, c.name, old), Tarn::eOk);
        EXPECT_EQ(kodb::dynblocks::tagApplication(&door.database, c.which), old);
        const std::int32_t tagged = [&] {
            KoDbEntity* line = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(line, rememberedWalk(door.block)->ids.front(), KoDb::kForRead), Tarn::eOk);
            const std::int32_t tag = kodb::dynblocks::entityTag(*line);
            EXPECT_EQ(line->close(), Tarn::eOk);
            return tag;
        }();
        EXPECT_GE(tagged, 0);
        const KoDbObjectId line = rememberedWalk(door.block)->ids.front();

        change<KoDbObject>(old, [](KoDbObject& record) { EXPECT_EQ(record.erase(), Tarn::eOk); });
        ASSERT_TRUE(kodb::registerApplication(&door.database, c.name));
        KoDbObjectId renewed;
        ASSERT_EQ(kodb::findRegisteredApplication(&door.database, c.name, renewed), Tarn::eOk);
        ASSERT_NE(renewed, old);
        EXPECT_EQ(kodb::dynblocks::tagApplication(&door.database, c.which), renewed);
        if (c.which == TagApplication::kEntity) {
            // The line's tag is kept under the record that went: the name finds none on it now.
            KoDbEntity* read = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(read, line, KoDb::kForRead), Tarn::eOk);
            EXPECT_EQ(kodb::dynblocks::entityTag(*read), -1);
            EXPECT_EQ(read->close(), Tarn::eOk);
        }

        KoDbDatabase other(true, true);
        ASSERT_TRUE(kodb::registerApplication(&other, c.name));
        KoDbObjectId theirs;
        ASSERT_EQ(kodb::findRegisteredApplication(&other, c.name, theirs), Tarn::eOk);
        EXPECT_EQ(kodb::dynblocks::tagApplication(&other, c.which), theirs);
    }
}

// A drawing destroyed with its notifications off says no goodbye, yet the remembered walk and the cache of
// representation entities let it go: neither names it afterwards, and the next drawing's property set watches that
// drawing rather than taking the old one's reactors off freed memory.
TEST(DefinitionWalk, ADrawingDestroyedWithItsNotificationsOffIsForgotten)
{
    auto door = std::make_unique<DoorDrawing>();
    ASSERT_EQ(kodb::test::setProperty(door->reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    const KoDbObjectId oldBlock = door->block;
    ASSERT_NE(rememberedWalk(oldBlock), nullptr);
    const kodb::dynblocks::RepresentationCache& cache = kodb::dynblocks::representationCache();
    ASSERT_EQ(cache.referenceId, door->reference);

    ASSERT_FALSE(kodbSetDbNotificationSuppression(&door->database, true));
    door.reset();
    EXPECT_EQ(rememberedWalk(oldBlock), nullptr);
    EXPECT_TRUE(cache.referenceId.isNull());
    EXPECT_TRUE(cache.blockId.isNull());
    EXPECT_TRUE(cache.byId.empty());

    DoorDrawing next;
    ASSERT_EQ(kodb::test::setProperty(next.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    ASSERT_NE(rememberedWalk(next.block), nullptr);
    EXPECT_EQ(rememberedWalk(next.block)->ids, entitiesOf(next.block));
    EXPECT_DOUBLE_EQ(next.shownWidth(), 15.0);
    KoDbObjectId tags;
    ASSERT_EQ(kodb::findRegisteredApplication(&next.database, u"KoDbBlockRepETag", tags), Tarn::eOk);
    EXPECT_EQ(kodb::dynblocks::tagApplication(&next.database, kodb::dynblocks::TagApplication::kEntity), tags);
    // The new drawing is watched: a change of its definition forgets the walk.
    change<KoDbBlockTableRecord>(next.block,
                                 [](KoDbBlockTableRecord& b) { EXPECT_EQ(b.setComments(u"swing door"), Tarn::eOk); });
    EXPECT_EQ(rememberedWalk(next.block), nullptr);
}

// An application record taken out and put back by undo and redo, with the record registered in its place put in and
// out again, is known by the record its name finds at each step, for both applications.
TEST(DefinitionWalk, ATagApplicationFollowsTheUndoAndRedoOfItsRegistration)
{
    using kodb::dynblocks::TagApplication;
    for (const auto& [which, name] : {std::pair{TagApplication::kEntity, u"KoDbBlockRepETag"},
                                      std::pair{TagApplication::kBlock, u"KoDbBlockRepBTag"}}) {
        SCOPED_TRACE(static_cast<int>(which));
        DoorDrawing door;
        ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
        auto* undo = static_cast<KoDbImpUndoController*>(door.database.undoController());
        undo->writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(kodb::test::setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
        ASSERT_NE(rememberedWalk(door.block), nullptr);
        const KoDbObjectId line = rememberedWalk(door.block)->ids.front();
        KoDbObjectId old;
        ASSERT_EQ(kodb::findRegisteredApplication(&door.database, name, old), Tarn::eOk);
        EXPECT_EQ(kodb::dynblocks::tagApplication(&door.database, which), old);

        undo->writeControl(KoDbImpUndoController::kCommand);
        change<KoDbObject>(old, [](KoDbObject& record) { EXPECT_EQ(record.erase(), Tarn::eOk); });
        ASSERT_TRUE(kodb::registerApplication(&door.database, name));
        KoDbObjectId renewed;
        ASSERT_EQ(kodb::findRegisteredApplication(&door.database, name, renewed), Tarn::eOk);
        ASSERT_NE(renewed, old);
        // Asked twice at each step: the second answer comes from the record kept by the first.
        for (const bool undone : {true, false, true}) {
            if (undone) {
                ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
            } else {
                ASSERT_EQ(undo->redo(), Tarn::eOk);
            }
            for (int ask = 0; ask < 2; ++ask)
                EXPECT_EQ(kodb::dynblocks::tagApplication(&door.database, which), undone ? old : renewed);
        }
        if (which == TagApplication::kEntity) {
            // The line's tag, kept under the record that is back, is read again.
            KoDbEntity* read = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(read, line, KoDb::kForRead), Tarn::eOk);
            EXPECT_GE(kodb::dynblocks::entityTag(*read), 0);
            EXPECT_EQ(read->close(), Tarn::eOk);
        }
    }
}
