#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/clock/clock.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "parametric/dynblocks/references/representations/result_reuse.h"
#include "support/filer_bits.h"
#include "support/fixed_identifiers.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

// An update of a dynamic reference whose outcome an earlier update already reached takes that outcome instead of
// copying, evaluating and compacting again. Whether it does must not show: the same random edits, run once with the
// reuse off and once with it on, in two fresh drawings, leave the two object for object the same after every step,
// and the files saved at the end byte for byte the same.

namespace {

using namespace kodb::test;

// A frame ten wide whose width stretches its right side: a second dynamic definition beside the door.
KoDbObjectId addFrameBlock(KoDbDatabase& database)
{
    const KoDbObjectId block = addBlock(database, u"Frame");
    KoDbObjectIdArray stretched;
    stretched.append(appendToBlock(block, new KoDbLine({0, 0, 0}, {10, 0, 0})));
    stretched.append(appendToBlock(block, new KoDbLine({10, 0, 0}, {10, 5, 0})));
    stretched.append(appendToBlock(block, new KoDbLine({10, 5, 0}, {0, 5, 0})));
    (void)appendToBlock(block, new KoDbLine({0, 5, 0}, {0, 0, 0}));
    KoDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(KoDbEvalGraph::createGraph(record, kDoorGraphKey), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
    auto* width = new KoDbBlockLinearParameter;
    std::uint32_t widthNode = 0;
    EXPECT_EQ(graph->addNode(width, widthNode), Tarn::eOk);
    EXPECT_EQ(width->setDefinitionBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
    EXPECT_EQ(width->setDefinitionEndPoint(KoGePoint3d(10, 0, 0)), Tarn::eOk);
    const KoDbObjectId widthId = width->objectId();
    EXPECT_EQ(width->close(), Tarn::eOk);
    auto* stretch = new KoDbBlockStretchAction(u"Stretch", KoGePoint3d(12, 2, 0));
    std::uint32_t stretchNode = 0;
    EXPECT_EQ(graph->addNode(stretch, stretchNode), Tarn::eOk);
    const KoDbObjectId stretchId = stretch->objectId();
    EXPECT_EQ(stretch->close(), Tarn::eOk);
    EXPECT_EQ(graph->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);

    EXPECT_EQ(kodbOpenKoDbObject(width, widthId, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(width->setNumberOfGrips(2), Tarn::eOk);
    EXPECT_EQ(width->close(), Tarn::eOk);
    EXPECT_EQ(kodbOpenKoDbObject(stretch, stretchId, KoDb::kForWrite), Tarn::eOk);
    KoGePoint2dArray frame;
    frame.append(KoGePoint2d(8, -1));
    frame.append(KoGePoint2d(12, 6));
    EXPECT_EQ(stretch->setStretchFrame(frame), Tarn::eOk);
    EXPECT_EQ(stretch->setSelectionSet(stretched), Tarn::eOk);
    EXPECT_EQ(stretch->connectTo(u"DeltaX", widthNode, u"EndXDelta"), Tarn::eOk);
    EXPECT_EQ(stretch->connectTo(u"DeltaY", widthNode, u"EndYDelta"), Tarn::eOk);
    EXPECT_EQ(stretch->close(), Tarn::eOk);
    return block;
}

std::string hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

// Eight doors and two frames, undo recorded by command, and the identifiers that a new drawing draws at random
// fixed, so that two drawings built alike save alike.
struct Drawing
{
    DoorDrawing door;
    KoDbObjectId frame;
    KoDbImpUndoController* controller = nullptr;

    Drawing()
    {
        frame = addFrameBlock(door.database);
        for (int i = 1; i < 8; ++i)
            (void)appendToBlock(door.database.currentSpaceId(),
                                new KoDbBlockReference(KoGePoint3d(30.0 * i, 0, 0), door.block));
        for (int i = 0; i < 2; ++i)
            (void)appendToBlock(door.database.currentSpaceId(),
                                new KoDbBlockReference(KoGePoint3d(30.0 * i, 60, 0), frame));
        kodb::test::fixIdentifiers(door.database);
        EXPECT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
        controller = static_cast<KoDbImpUndoController*>(door.database.undoController());
    }

    // The references of model space in their order; erased ones too when asked.
    std::vector<KoDbObjectId> references(bool erased) const
    {
        std::vector<KoDbObjectId> found;
        KoDbBlockTableRecord* space = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(space, door.database.currentSpaceId(), KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* walk = nullptr;
        EXPECT_EQ(space->newIterator(walk, true, !erased), Tarn::eOk);
        for (; walk && !walk->done(); walk->step(true, !erased)) {
            KoDbObjectId id;
            if (walk->getEntityId(id) == Tarn::eOk && id.objectClass() &&
                id.objectClass()->isDerivedFrom(KoDbBlockReference::desc()))
                found.push_back(id);
        }
        delete walk;
        EXPECT_EQ(space->close(), Tarn::eOk);
        return found;
    }
};

// What the two runs must agree on after a step: the step's status, the handle seed, which block each reference shows
// by its place among the drawing's blocks, how many anonymous blocks there are and how many of them no reference
// shows, and every object that is not erased as the drawing's file would hold it (the geometry of the blocks'
// entities, the references' instance data and histories among them).
struct State
{
    std::vector<std::string> items;
    int anonymous = 0;
    int unreferenced = 0;
    int erasedOnly = 0;
    /// Where the items of what the references show end and those of every object begin.
    std::size_t shownEnd = 0;
};

State stateOf(Drawing& drawing, Tarn::ErrorStatus status)
{
    State state;
    KoDbDatabase& database = drawing.door.database;
    state.items.push_back("status " + std::to_string(static_cast<int>(status)));
    state.items.push_back("handle seed " + hex(database.handseed().value()));

    std::vector<KoDbObjectId> blocks;
    KoDbBlockTable* table = nullptr;
    EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableIterator* walk = nullptr;
    EXPECT_EQ(table->newIterator(walk), Tarn::eOk);
    for (; walk && !walk->done(); walk->step()) {
        KoDbObjectId id;
        EXPECT_EQ(walk->getRecordId(id), Tarn::eOk);
        blocks.push_back(id);
    }
    delete walk;
    EXPECT_EQ(table->close(), Tarn::eOk);
    const auto placeOf = [&](KoDbObjectId block) {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i] == block)
                return std::to_string(i);
        return std::string("an erased block");
    };
    for (const KoDbObjectId id : blocks) {
        KoDbBlockTableRecord* block = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(block, id, KoDb::kForRead), Tarn::eOk);
        if (block->isAnonymous()) {
            ++state.anonymous;
            KoArray<KoDbObjectId> shown;
            EXPECT_EQ(block->getFirstBlockReferenceIds(shown, 1), Tarn::eOk);
            KoArray<KoDbObjectId> erased;
            EXPECT_EQ(block->getErasedBlockReferenceIds(erased), Tarn::eOk);
            state.unreferenced += shown.isEmpty() && erased.isEmpty() ? 1 : 0;
            state.erasedOnly += shown.isEmpty() && !erased.isEmpty() ? 1 : 0;
        }
        EXPECT_EQ(block->close(), Tarn::eOk);
    }
    state.items.push_back("anonymous blocks " + std::to_string(state.anonymous) + ", without a reference " +
                          std::to_string(state.unreferenced) + ", shown by erased ones only " +
                          std::to_string(state.erasedOnly));

    KoDbMemoryZsfFiler filer(&database);
    const auto filed = [&](KoDbObjectId id) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
            return hex(id.handle().value()) + " does not open";
        filer.reset();
        std::string item = hex(id.handle().value()) + " " + narrow(object->isA()->name()) +
                           (object->isErased() ? " (erased) " : " ") +
                           std::to_string(int(object->zsfOutFields(&filer))) + ":";
        for (const std::uint64_t byte : bitsOf(filer))
            item += " " + hex(byte);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return item;
    };
    // The data a reference keeps: its extension dictionary and every dictionary and record under it.
    const auto fileOwned = [&](auto& self, KoDbObjectId id) -> void {
        state.items.push_back("  " + filed(id));
        KoDbDictionary* dictionary = nullptr;
        if (id.objectClass() != KoDbDictionary::desc() ||
            kodbOpenKoDbObject(dictionary, id, KoDb::kForRead) != Tarn::eOk)
            return;
        std::vector<std::pair<std::string, KoDbObjectId>> entries;
        std::unique_ptr<KoDbDictionaryIterator> entry(dictionary->newIterator());
        for (; entry && !entry->done(); entry->next())
            entries.emplace_back(narrow(entry->name()), entry->objectId());
        EXPECT_EQ(dictionary->close(), Tarn::eOk);
        for (const auto& [name, owned] : entries) {
            state.items.push_back("  entry " + name);
            self(self, owned);
        }
    };
    std::vector<KoDbObjectId> shownBlocks;
    for (const KoDbObjectId id : drawing.references(true)) {
        KoDbBlockReference* reference = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(reference, id, KoDb::kForRead, true), Tarn::eOk);
        const KoDbObjectId block = reference->blockTableRecord();
        const KoDbObjectId extension = reference->extensionDictionary();
        const std::string place = placeOf(block);
        state.items.push_back("reference " + hex(id.handle().value()) + (reference->isErased() ? " (erased)" : "") +
                              " shows block " + place);
        // A reference that is there never shows a block that is gone.
        EXPECT_TRUE(reference->isErased() || place != "an erased block") << hex(id.handle().value());
        EXPECT_EQ(reference->close(), Tarn::eOk);
        state.items.push_back("  " + filed(id));
        if (!extension.isNull())
            fileOwned(fileOwned, extension);
        if (std::find(shownBlocks.begin(), shownBlocks.end(), block) == shownBlocks.end())
            shownBlocks.push_back(block);
    }
    // A block by its entities and the set of its references: undo may give the references back in another order.
    for (const KoDbObjectId block : shownBlocks) {
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForRead, true), Tarn::eOk);
        KoArray<KoDbObjectId> shown;
        EXPECT_EQ(record->getBlockReferenceIds(shown), Tarn::eOk);
        EXPECT_EQ(record->getErasedBlockReferenceIds(shown), Tarn::eOk);
        const bool anonymous = record->isAnonymous();
        EXPECT_EQ(record->close(), Tarn::eOk);
        std::vector<std::uint64_t> handles;
        for (int i = 0; i < shown.length(); ++i)
            handles.push_back(shown[i].handle().value());
        std::sort(handles.begin(), handles.end());
        std::string item = "block " + placeOf(block) + " " + hex(block.handle().value()) +
                           (anonymous ? " anonymous" : "") + ", shown by";
        for (const std::uint64_t handle : handles)
            item += " " + hex(handle);
        state.items.push_back(std::move(item));
        for (const KoDbObjectId entity : entityIds(block))
            state.items.push_back("  " + filed(entity));
    }
    state.shownEnd = state.items.size();

    for (std::uint64_t handle = 1; handle < database.handseed().value(); ++handle) {
        KoDbObjectId id;
        KoDbObject* object = nullptr;
        if (database.getKoDbObjectId(id, false, KoDbHandle(handle)) != Tarn::eOk ||
            kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        EXPECT_EQ(object->close(), Tarn::eOk);
        state.items.push_back(filed(id));
    }
    return state;
}

// The edits, drawn from a seed.
struct Editor
{
    Drawing& drawing;
    std::mt19937 random;
    std::string last;
    enum Kind { kCommand, kUndo, kRedo } kind = kCommand;

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

    int steps = 0;

    Tarn::ErrorStatus step()
    {
        // The doors start with two widths set to all of them, as the bench sets them.
        if (steps++ < 2) {
            kind = kCommand;
            drawing.controller->writeControl(KoDbImpUndoController::kCommand);
            static const double widths[] = {12.0, 14.0, 16.0};
            return setAll(drawing.door.reference, u"Distance", KoDbEvalVariant(widths[pick(3)] + steps));
        }
        const int drawn = pick(100);
        if (drawn < 12) {
            kind = kUndo;
            last = "undo";
            return drawing.controller->undoCommand(1);
        }
        if (drawn < 18) {
            kind = kRedo;
            last = "redo";
            return drawing.controller->redo();
        }
        kind = kCommand;
        last = "nothing";
        drawing.controller->writeControl(KoDbImpUndoController::kCommand);
        if (drawn < 54)
            return set();
        if (drawn < 66)
            return moveGrip();
        if (drawn < 74)
            return editDefinition();
        if (drawn < 90)
            return eraseOrUnerase();
        return copy();
    }

    KoDbObjectId liveReference()
    {
        const std::vector<KoDbObjectId> live = drawing.references(false);
        return live.empty() ? KoDbObjectId::kNull : live[static_cast<std::size_t>(pick(int(live.size())))];
    }

    // A value of a few, so that references often come to values that others show already; one of them equal to
    // another within the tolerance of a comparison but not equal. Sometimes the reference's own value again.
    // The last value set, and the block that its reference showed before.
    struct Set
    {
        std::u16string name;
        KoDbEvalVariant value;
        KoDbObjectId block;
    };
    std::optional<Set> lastSet;

    Tarn::ErrorStatus setProperty(KoDbObjectId reference, const char16_t* name, const KoDbEvalVariant& value)
    {
        last = "set " + narrow(name) + " of " + hex(reference.handle().value());
        lastSet = Set{name, value, shownBlock(reference)};
        return kodb::test::setProperty(reference, name, value);
    }

    Tarn::ErrorStatus set()
    {
        // As often as not, another reference that showed what the last one set showed gets the same value.
        if (lastSet && pick(2) == 0) {
            std::vector<KoDbObjectId> alike;
            for (const KoDbObjectId id : drawing.references(false))
                if (shownBlock(id) == lastSet->block)
                    alike.push_back(id);
            if (!alike.empty()) {
                const Set again = *lastSet;
                return setProperty(alike[static_cast<std::size_t>(pick(int(alike.size())))], again.name.c_str(),
                                   again.value);
            }
        }
        const KoDbObjectId reference = liveReference();
        if (reference.isNull())
            return Tarn::eOk;
        static const double widths[] = {10.0, 12.0, 14.0, 12.0 + 1e-11};
        const bool isDoor = KoDbDynBlockReference(reference).dynamicBlockTableRecord() == drawing.door.block;
        const int property = isDoor ? pick(3) : 0;
        const char16_t* name = property == 0 ? u"Distance" : property == 1 ? u"Visibility state" : u"Flip state";
        KoDbEvalVariant value;
        if (pick(5) == 0) {
            value = propertyValue(reference, name);
        } else if (property == 0) {
            value = KoDbEvalVariant(widths[pick(4)]);
        } else if (property == 1) {
            value = KoDbEvalVariant(pick(2) == 0 ? u"Open" : u"Closed");
        } else {
            value = KoDbEvalVariant(std::int16_t(pick(2)));
        }
        return pick(3) != 0 ? setProperty(reference, name, value) : setAll(reference, name, value);
    }

    // Every reference that shows the block most of them show, of the definition the reference shows, gets the
    // value, one after another.
    Tarn::ErrorStatus setAll(KoDbObjectId reference, const char16_t* name, const KoDbEvalVariant& value)
    {
        const KoDbObjectId definition = KoDbDynBlockReference(reference).dynamicBlockTableRecord();
        std::map<KoDbObjectId, std::vector<KoDbObjectId>> byBlock;
        for (const KoDbObjectId id : drawing.references(false))
            if (KoDbDynBlockReference(id).dynamicBlockTableRecord() == definition)
                byBlock[shownBlock(id)].push_back(id);
        KoDbObjectId block = shownBlock(reference);
        for (const auto& [shown, ids] : byBlock)
            if (ids.size() > byBlock[block].size())
                block = shown;
        const std::vector<KoDbObjectId> alike = byBlock[block];
        Tarn::ErrorStatus status = Tarn::eOk;
        for (const KoDbObjectId id : alike) {
            const Tarn::ErrorStatus one = setProperty(id, name, value);
            status = status == Tarn::eOk ? one : status;
        }
        last = "set " + narrow(name) + " of the " + std::to_string(alike.size()) + " references showing block " +
               hex(block.handle().value());
        return status;
    }

    Tarn::ErrorStatus moveGrip()
    {
        const KoDbObjectId id = liveReference();
        if (id.isNull())
            return Tarn::eOk;
        KoDbBlockReference* reference = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(reference, id, KoDb::kForWrite), Tarn::eOk);
        KoArray<KoDbGripData*> grips;
        Tarn::ErrorStatus status = reference->getGripPoints(grips, 1.0, 8, KoGeVector3d::kZAxis, 0);
        KoArray<void*> moving;
        constexpr std::uint32_t kDynamicGrip = 4;
        std::vector<int> dynamic;
        for (int i = 0; i < grips.length(); ++i)
            if ((grips[i]->flags() & kDynamicGrip) != 0)
                dynamic.push_back(i);
        static const double offsets[] = {2.0, -2.0, 4.0};
        const double dx = offsets[pick(3)];
        if (status == Tarn::eOk && !dynamic.empty()) {
            const int chosen = dynamic[static_cast<std::size_t>(pick(int(dynamic.size())))];
            moving.append(grips[chosen]->appData());
            last =
                "move grip " + std::to_string(chosen) + " of " + hex(id.handle().value()) + " by " + std::to_string(dx);
            status = reference->moveGripPointsAt(moving, KoGeVector3d(dx, 0, 0), 0);
        }
        for (int i = 0; i < grips.length(); ++i)
            delete grips[i];
        reference->gripStatus(1);
        EXPECT_EQ(reference->close(), Tarn::eOk);
        return status;
    }

    // An entity of the door's definition changes its colour, or the top of the leaf moves, which changes the
    // block's extents.
    Tarn::ErrorStatus editDefinition()
    {
        const std::vector<KoDbObjectId> entities = entityIds(drawing.door.block);
        KoDbLine* line = nullptr;
        const std::size_t chosen = pick(2) == 0 ? static_cast<std::size_t>(pick(int(entities.size()))) : 2;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(line, entities[chosen], KoDb::kForWrite);
        if (status != Tarn::eOk)
            return status;
        if (chosen == 2) {
            const double y = line->startPoint().y == 20 ? 22 : 20;
            last = "move the top of the door's leaf to " + std::to_string(y);
            status = line->setStartPoint(KoGePoint3d(line->startPoint().x, y, 0));
            if (status == Tarn::eOk)
                status = line->setEndPoint(KoGePoint3d(line->endPoint().x, y, 0));
        } else {
            const auto color = static_cast<std::uint16_t>(1 + pick(3));
            last = "colour " + std::to_string(color) + " for line " + std::to_string(chosen) + " of the door";
            status = line->setColorIndex(color);
        }
        EXPECT_EQ(line->close(), Tarn::eOk);
        return status;
    }

    Tarn::ErrorStatus eraseOrUnerase()
    {
        // Half the time one that is erased comes back, when there is one.
        const std::vector<KoDbObjectId> live = drawing.references(false);
        std::vector<KoDbObjectId> erased;
        for (const KoDbObjectId id : drawing.references(true))
            if (std::find(live.begin(), live.end(), id) == live.end())
                erased.push_back(id);
        const std::vector<KoDbObjectId>& from = !erased.empty() && (live.empty() || pick(2) == 0) ? erased : live;
        const KoDbObjectId id = from[static_cast<std::size_t>(pick(int(from.size())))];
        KoDbBlockReference* reference = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(reference, id, KoDb::kForWrite, true);
        if (status != Tarn::eOk)
            return status;
        const bool erasing = !reference->isErased();
        last = (erasing ? "erase " : "unerase ") + hex(id.handle().value());
        status = reference->erase(erasing);
        EXPECT_EQ(reference->close(), Tarn::eOk);
        return status;
    }

    Tarn::ErrorStatus copy()
    {
        const KoDbObjectId id = liveReference();
        if (id.isNull())
            return Tarn::eOk;
        last = "copy " + hex(id.handle().value());
        KoArray<KoDbObjectId> ids;
        ids.append(id);
        KoDbIdMapping mapping;
        return drawing.door.database.deepCloneObjects(ids, drawing.door.database.currentSpaceId(), mapping);
    }
};

// The first item in which two states differ, as both have it, from an item on: the step's status and the handle
// seed, which undo does not take back, come first.
constexpr std::size_t kDrawnFrom = 2;

std::string firstDifference(const State& expected, const State& found, std::size_t from = 0,
                            std::size_t to = std::string::npos)
{
    for (std::size_t i = from; i < std::min(to, std::max(expected.items.size(), found.items.size())); ++i) {
        const std::string a = i < expected.items.size() ? expected.items[i] : "(nothing)";
        const std::string b = i < found.items.size() ? found.items[i] : "(nothing)";
        if (a != b)
            return "expected: " + a + "\n     found: " + b;
    }
    return {};
}

struct Outcome
{
    std::vector<std::string> steps;
    std::vector<State> states;
    std::vector<std::vector<std::uint8_t>> files;
    /// How many updates took a known result.
    std::uint64_t reused = 0;
};

Outcome run(std::uint32_t seed, int steps, bool reuse, const TempFolder& folder)
{
    kodb::dynblocks::setResultReuse(reuse);
    const std::uint64_t reusedBefore = kodb::dynblocks::resultReuseCount();
    Outcome done;
    {
        Drawing drawing;
        Editor editor{drawing, std::mt19937(seed), {}};
        done.states.push_back(stateOf(drawing, Tarn::eOk));
        done.steps.push_back("start");
        // The states before and after each command that undo may take back, and the one that redo may do again.
        std::vector<std::pair<State, State>> commands;
        std::optional<std::pair<State, State>> redoable;
        for (int i = 0; i < steps; ++i) {
            const Tarn::ErrorStatus status = editor.step();
            done.steps.push_back(editor.last);
            done.states.push_back(stateOf(drawing, status));
            const State& now = done.states.back();
            const State& before = done.states[done.states.size() - 2];
            std::string difference;
            if (editor.kind == Editor::kCommand) {
                commands.emplace_back(before, now);
                redoable.reset();
            } else if (editor.kind == Editor::kUndo) {
                redoable.reset();
                if (!commands.empty()) {
                    redoable = commands.back();
                    commands.pop_back();
                }
                difference = firstDifference(redoable ? redoable->first : before, now, kDrawnFrom, now.shownEnd);
            } else {
                if (redoable)
                    commands.push_back(*redoable);
                difference = firstDifference(redoable ? redoable->second : before, now, kDrawnFrom, now.shownEnd);
                redoable.reset();
            }
            EXPECT_TRUE(difference.empty())
                << (reuse ? "with" : "without") << " reuse, seed " << seed << ", step " << i + 1 << " (" << editor.last
                << ") leaves the drawing as it was not:\n  " << difference;
        }
        const std::string stem = std::to_string(seed) + (reuse ? "-on" : "-off");
        for (const int version : {27, 25}) {
            const std::string name = stem + "." + std::to_string(version) + ".zsf";
            EXPECT_EQ(drawing.door.database.saveAs(folder.file(name).c_str(), true,
                                                   static_cast<KoDb::KoDbZsfVersion>(version)),
                      Tarn::eOk);
            done.files.push_back(bytesOf(folder.path(name)));
        }
        EXPECT_EQ(drawing.door.database.ztxOut(folder.file(stem + ".ztx").c_str(), 16), Tarn::eOk);
        done.files.push_back(bytesOf(folder.path(stem + ".ztx")));
    }
    done.reused = kodb::dynblocks::resultReuseCount() - reusedBefore;
    kodb::dynblocks::setResultReuse(true);
    return done;
}

TEST(UpdateReuse, RandomEditsLeaveTheDrawingAsTheFullUpdateDoes)
{
    const kodb::platform::ScopedTestClock clock{kodb::platform::FileTime{133'500'000'000'000'000}, 60};
    TempFolder folder;
    constexpr int kSteps = 45;
    for (const std::uint32_t seed : {1u, 2u, 3u, 5u, 8u}) {
        const Outcome off = run(seed, kSteps, false, folder);
        const Outcome on = run(seed, kSteps, true, folder);
        EXPECT_EQ(off.reused, 0u) << seed;
        // The edits come back to results known before often enough that the reuse is taken.
        EXPECT_GT(on.reused, 0u) << seed;
        bool same = true;
        for (std::size_t i = 0; i < off.states.size() && same; ++i) {
            const std::string difference = firstDifference(off.states[i], on.states[i]);
            same = difference.empty() && off.steps[i] == on.steps[i];
            EXPECT_TRUE(same) << "seed " << seed << ", step " << i << " (" << off.steps[i] << "), the drawing "
                              << "without reuse expected, with it found:\n  " << difference;
        }
        if (!same)
            continue;
        const char* const names[] = {"version 27", "version 25", "the exchange form"};
        for (std::size_t f = 0; f < off.files.size(); ++f) {
            EXPECT_FALSE(off.files[f].empty()) << seed << " " << names[f];
            EXPECT_TRUE(off.files[f] == on.files[f]) << "seed " << seed << ": " << names[f] << " differs";
        }
    }
}

} // namespace

namespace {

using Mark = std::function<void(Drawing&, Tarn::ErrorStatus)>;

// Runs the edits once with the reuse off and once with it on, each in a fresh drawing, and compares the drawings
// wherever the edits mark them. Answers how many updates took a known result.
std::uint64_t expectSameEitherWay(const std::function<void(Drawing&, const Mark&)>& edits)
{
    const std::uint64_t reusedBefore = kodb::dynblocks::resultReuseCount();
    const kodb::platform::ScopedTestClock clock{kodb::platform::FileTime{133'500'000'000'000'000}, 60};
    std::vector<State> states[2];
    for (const bool reuse : {false, true}) {
        kodb::dynblocks::setResultReuse(reuse);
        Drawing drawing;
        edits(drawing, [&](Drawing& marked, Tarn::ErrorStatus status) {
            states[reuse ? 1 : 0].push_back(stateOf(marked, status));
        });
    }
    kodb::dynblocks::setResultReuse(true);
    EXPECT_EQ(states[0].size(), states[1].size());
    for (std::size_t i = 0; i < states[0].size() && i < states[1].size(); ++i)
        EXPECT_EQ(firstDifference(states[0][i], states[1][i]), "") << "at mark " << i;
    return kodb::dynblocks::resultReuseCount() - reusedBefore;
}

Tarn::ErrorStatus setWidth(Drawing& drawing, int reference, double width)
{
    return setProperty(drawing.references(false)[static_cast<std::size_t>(reference)], u"Distance",
                       KoDbEvalVariant(width));
}

// Moves the top of the leaf of a block (the third line) to a height.
Tarn::ErrorStatus moveTop(KoDbObjectId block, double y)
{
    KoDbLine* line = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(line, entityIds(block)[2], KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = line->setStartPoint(KoGePoint3d(line->startPoint().x, y, 0));
    if (status == Tarn::eOk)
        status = line->setEndPoint(KoGePoint3d(line->endPoint().x, y, 0));
    (void)line->close();
    return status;
}

// The stretch of the door's width takes only what lies below a height.
Tarn::ErrorStatus lowerStretchFrame(KoDbObjectId definition, double top)
{
    KoDbBlockTableRecord* record = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(record, definition, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbEvalGraph* graph = nullptr;
    status = KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForRead);
    (void)record->close();
    if (status != Tarn::eOk)
        return status;
    KoArray<std::uint32_t> nodes;
    status = graph->getAllNodes(nodes);
    KoDbObjectId stretchId;
    for (int i = 0; status == Tarn::eOk && i < nodes.length(); ++i) {
        KoDbObject* node = nullptr;
        if (graph->getNode(nodes[i], KoDb::kForRead, node) != Tarn::eOk)
            continue;
        if (KoDbBlockStretchAction::cast(node))
            stretchId = node->objectId();
        (void)node->close();
    }
    (void)graph->close();
    KoDbBlockStretchAction* stretch = nullptr;
    if (status == Tarn::eOk)
        status = kodbOpenKoDbObject(stretch, stretchId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoGePoint2dArray frame;
    frame.append(KoGePoint2d(8, -1));
    frame.append(KoGePoint2d(12, top));
    status = stretch->setStretchFrame(frame);
    (void)stretch->close();
    return status;
}

// The doors are set to a width one after another, as the bench sets them; from the third on, a door that starts
// where the one before started may take its result.
Tarn::ErrorStatus setDoors(Drawing& drawing, double width)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    const std::vector<KoDbObjectId> references = drawing.references(false);
    for (const KoDbObjectId id : references)
        if (status == Tarn::eOk && KoDbDynBlockReference(id).dynamicBlockTableRecord() == drawing.door.block)
            status = setProperty(id, u"Distance", KoDbEvalVariant(width));
    return status;
}

// A change between an update and another that starts where it started: the second gets what the full update gives
// after the change, not what the first got before it; without a change it takes the first one's result.
TEST(UpdateReuse, AChangeBetweenTwoUpdatesLeavesTheSecondToTheFullUpdate)
{
    using Change = std::function<Tarn::ErrorStatus(Drawing&)>;
    const auto quietly = [](const Change& change) {
        return [change](Drawing& d) {
            const bool was = kodbSetDbNotificationSuppression(&d.door.database, true);
            const Tarn::ErrorStatus status = change(d);
            (void)kodbSetDbNotificationSuppression(&d.door.database, was);
            return status;
        };
    };
    const auto firstResult = [](Drawing& d) { return shownBlock(d.references(false)[0]); };
    const std::pair<const char*, Change> changes[] = {
        {"an entity of the definition moves", [](Drawing& d) { return moveTop(d.door.block, 22); }},
        {"the definition moves with the drawing's notifications off",
         quietly([](Drawing& d) { return moveTop(d.door.block, 22); })},
        {"the block the first updates gave moves", [&](Drawing& d) { return moveTop(firstResult(d), 22); }},
        {"the block the first updates gave moves with the drawing's notifications off",
         quietly([&](Drawing& d) { return moveTop(firstResult(d), 22); })},
        {"a line joins the block the first updates gave",
         [&](Drawing& d) {
             (void)appendToBlock(firstResult(d), new KoDbLine({0, 0, 0}, {40, 40, 0}));
             return Tarn::eOk;
         }},
        {"the definition's stretch takes less", [](Drawing& d) { return lowerStretchFrame(d.door.block, 15); }},
        {"the second update is undone", [](Drawing& d) { return d.controller->undoCommand(1); }},
        {"nothing", [](Drawing&) { return Tarn::eOk; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        std::uint64_t takenAfterChange = 0;
        (void)expectSameEitherWay([&](Drawing& drawing, const Mark& mark) {
            mark(drawing, setDoors(drawing, 12));
            drawing.controller->writeControl(KoDbImpUndoController::kCommand);
            mark(drawing, setWidth(drawing, 0, 14));
            drawing.controller->writeControl(KoDbImpUndoController::kCommand);
            mark(drawing, setWidth(drawing, 1, 14));
            mark(drawing, change(drawing));
            drawing.controller->writeControl(KoDbImpUndoController::kCommand);
            const std::uint64_t before = kodb::dynblocks::resultReuseCount();
            mark(drawing, setWidth(drawing, 2, 14));
            takenAfterChange = kodb::dynblocks::resultReuseCount() - before;
            mark(drawing, setWidth(drawing, 3, 14));
        });
        EXPECT_EQ(takenAfterChange, std::string(name) == "nothing" ? 1u : 0u);
    }
}

// With the drawing's notifications off, nothing tells of a change between two updates.
TEST(UpdateReuse, AChangeWhileTheDrawingTellsNothingLeavesTheSecondToTheFullUpdate)
{
    expectSameEitherWay([](Drawing& drawing, const Mark& mark) {
        mark(drawing, setDoors(drawing, 12));
        const bool was = kodbSetDbNotificationSuppression(&drawing.door.database, true);
        mark(drawing, setWidth(drawing, 0, 14));
        mark(drawing, setWidth(drawing, 1, 14));
        mark(drawing, moveTop(shownBlock(drawing.references(false)[0]), 24));
        mark(drawing, setWidth(drawing, 2, 14));
        mark(drawing, moveTop(drawing.door.block, 22));
        mark(drawing, setWidth(drawing, 3, 14));
        (void)kodbSetDbNotificationSuppression(&drawing.door.database, was);
    });
}

// The updates of an aborted transaction are taken back, the blocks they found with them; a change inside a
// transaction may be told only at its end.
TEST(UpdateReuse, AnUpdateOfAnAbortedTransactionIsNotTaken)
{
    expectSameEitherWay([](Drawing& drawing, const Mark& mark) {
        KoDbTransactionManager* transactions = drawing.door.database.transactionManager();
        ASSERT_NE(transactions, nullptr);
        mark(drawing, setDoors(drawing, 12));
        ASSERT_NE(transactions->startTransaction(), nullptr);
        mark(drawing, setWidth(drawing, 0, 14));
        mark(drawing, setWidth(drawing, 1, 14));
        mark(drawing, transactions->abortTransaction());
        mark(drawing, setWidth(drawing, 2, 14));
        mark(drawing, setWidth(drawing, 3, 14));
        ASSERT_NE(transactions->startTransaction(), nullptr);
        mark(drawing, setWidth(drawing, 4, 16));
        mark(drawing, setWidth(drawing, 5, 16));
        mark(drawing, moveTop(shownBlock(drawing.references(false)[4]), 24));
        mark(drawing, setWidth(drawing, 6, 16));
        mark(drawing, transactions->endTransaction());
    });
}

// A value equal to the one set before within the tolerance of a comparison, but not equal, is kept as it was set.
TEST(UpdateReuse, AValueOnlyNearTheOneBeforeIsKeptAsSet)
{
    expectSameEitherWay([](Drawing& drawing, const Mark& mark) {
        mark(drawing, setDoors(drawing, 12));
        mark(drawing, setWidth(drawing, 0, 14));
        mark(drawing, setWidth(drawing, 1, 14));
        mark(drawing, setWidth(drawing, 2, 14 + 1e-11));
        mark(drawing, setWidth(drawing, 3, 14));
        mark(drawing, setWidth(drawing, 4, 14 + 1e-11));
    });
    Drawing drawing;
    ASSERT_EQ(setDoors(drawing, 12), Tarn::eOk);
    ASSERT_EQ(setWidth(drawing, 0, 14), Tarn::eOk);
    ASSERT_EQ(setWidth(drawing, 1, 14), Tarn::eOk);
    ASSERT_EQ(setWidth(drawing, 2, 14 + 1e-11), Tarn::eOk);
    EXPECT_EQ(propertyValue(drawing.references(false)[2], u"Distance").real(), 14 + 1e-11);
}

// A width is set in the drawing's units: references of another scale or turned otherwise that show the same block
// reach another one.
TEST(UpdateReuse, AReferenceScaledOrTurnedOtherwiseReachesItsOwnResult)
{
    const auto placed = [](Drawing& drawing, double scale, double rotation) {
        const KoDbObjectId id = appendToBlock(drawing.door.database.currentSpaceId(),
                                              new KoDbBlockReference(KoGePoint3d(0, 90, 0), drawing.door.block));
        KoDbBlockReference* reference = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(reference, id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(reference->setScaleFactors(KoGeScale3d(scale)), Tarn::eOk);
        EXPECT_EQ(reference->setRotation(rotation), Tarn::eOk);
        EXPECT_EQ(reference->close(), Tarn::eOk);
        return id;
    };
    for (const auto& [scale, rotation] : {std::pair{2.0, 0.0}, std::pair{1.0, 0.5}, std::pair{-1.0, 0.0}}) {
        SCOPED_TRACE(scale);
        SCOPED_TRACE(rotation);
        expectSameEitherWay([&](Drawing& drawing, const Mark& mark) {
            const KoDbObjectId other = placed(drawing, scale, rotation);
            mark(drawing, setDoors(drawing, 12));
            mark(drawing, setProperty(other, u"Distance", KoDbEvalVariant(12.0 * scale)));
            mark(drawing, setWidth(drawing, 0, 14));
            mark(drawing, setWidth(drawing, 1, 14));
            mark(drawing, setProperty(other, u"Distance", KoDbEvalVariant(14.0)));
            EXPECT_DOUBLE_EQ(propertyValue(other, u"Distance").real(), 14.0);
        });
    }
}

// An update known in one drawing is not taken in another that holds the same handles.
TEST(UpdateReuse, AnUpdateKnownInOneDrawingIsNotTakenInAnother)
{
    expectSameEitherWay([](Drawing& drawing, const Mark& mark) {
        Drawing other;
        ASSERT_EQ(lowerStretchFrame(other.door.block, 15), Tarn::eOk);
        mark(drawing, setDoors(drawing, 12));
        mark(other, setDoors(other, 12));
        mark(drawing, setWidth(drawing, 0, 14));
        mark(drawing, setWidth(drawing, 1, 14));
        mark(other, setWidth(other, 2, 14));
        mark(other, setWidth(other, 3, 14));
        mark(drawing, setWidth(drawing, 2, 14));
    });
}

} // namespace
