#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/platform/clock/clock.h>

#include "database/filers/binary/memory_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "parametric/dynblocks/references/representations/result_reuse.h"
#include "support/filer_bits.h"
#include "support/fixed_identifiers.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// What a host reads of a dynamic reference between edits: its properties with their descriptions, types, values,
// flags and allowed values, its grips and where they stand, the parameters and grips of its context, the block it
// shows with that block's entities, and the instance data and history it keeps. Whether an update took the result
// of an earlier one must not show in any of it: random edits of references of several definitions, run once with
// the reuse off and once with it on, read alike after every step. Each run also checks itself: an edit of one
// reference changes nothing that is read of another, and a drawing read back from its file reads as the drawing
// that was written.

namespace {

using namespace kodb::test;

std::string hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

// The node of the definition's graph whose class is the one asked, by node id and by object id.
template <class Node>
std::pair<std::uint32_t, KoDbObjectId> nodeOf(KoDbObjectId definition)
{
    std::pair<std::uint32_t, KoDbObjectId> found;
    KoDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(record, definition, KoDb::kForRead), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForRead), Tarn::eOk);
    (void)record->close();
    KoArray<std::uint32_t> nodes;
    EXPECT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
    for (int i = 0; i < nodes.length() && found.first == 0; ++i) {
        KoDbObject* node = nullptr;
        if (graph->getNode(nodes[i], KoDb::kForRead, node) != Tarn::eOk)
            continue;
        if (Node::cast(node))
            found = {nodes[i], node->objectId()};
        (void)node->close();
    }
    (void)graph->close();
    return found;
}

// A leaf ten wide and twenty high; its lines bottom, right, top and left.
std::vector<KoDbObjectId> addLeaf(KoDbObjectId block)
{
    return {appendToBlock(block, new KoDbLine({0, 0, 0}, {10, 0, 0})),
            appendToBlock(block, new KoDbLine({10, 0, 0}, {10, 20, 0})),
            appendToBlock(block, new KoDbLine({10, 20, 0}, {0, 20, 0})),
            appendToBlock(block, new KoDbLine({0, 20, 0}, {0, 0, 0}))};
}

// Opens the definition's graph for write and adds the nodes; answers their node ids and object ids.
std::vector<std::pair<std::uint32_t, KoDbObjectId>> addNodes(KoDbObjectId definition,
                                                             const std::vector<KoDbEvalExpr*>& nodes)
{
    std::vector<std::pair<std::uint32_t, KoDbObjectId>> added;
    KoDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(record, definition, KoDb::kForWrite), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    if (KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite) != Tarn::eOk) {
        EXPECT_EQ(KoDbEvalGraph::createGraph(record, kDoorGraphKey), Tarn::eOk);
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
    }
    for (KoDbEvalExpr* node : nodes) {
        std::uint32_t id = 0;
        EXPECT_EQ(graph->addNode(node, id), Tarn::eOk);
        added.emplace_back(id, node->objectId());
        EXPECT_EQ(node->close(), Tarn::eOk);
    }
    EXPECT_EQ(graph->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    return added;
}

template <class Node>
void change(KoDbObjectId id, const std::function<void(Node&)>& edit)
{
    Node* node = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(node, id, KoDb::kForWrite), Tarn::eOk);
    edit(*node);
    EXPECT_EQ(node->close(), Tarn::eOk);
}

// A leaf whose width stretches, with a lookup of its sizes: choosing a size sets the width of its row.
struct SizedDefinition
{
    KoDbObjectId block;
    std::uint32_t widthNode = 0;
    std::uint32_t sizeNode = 0;
    KoDbObjectId lookup;

    // The rows of the table: the widest is 20, or 18 in the second table.
    Tarn::ErrorStatus setTable(bool second) const
    {
        KoArray<KoDbEvalVariant> cells;
        KoArray<KoDbLookupColumnDesc*> columns;
        auto* width = new KoDbLookupColumnDesc;
        width->setConnectableId(widthNode);
        width->setConnectionName(u"UpdatedDistance");
        width->setPropertyType(KoDbEvalVariant::kReal);
        columns.append(width);
        auto* named = new KoDbLookupColumnDesc;
        named->setConnectableId(sizeNode);
        named->setConnectionName(u"lookupString");
        named->setPropertyType(KoDbEvalVariant::kText);
        named->setIsOutputColumn(true);
        named->setIsInvertible(true);
        named->setUnmatchedValue(u"Custom");
        columns.append(named);
        for (const auto& [w, name] :
             {std::pair{u"10", u"Narrow"}, {u"14", u"Standard"}, {second ? u"18" : u"20", u"Wide"}}) {
            cells.append(KoDbEvalVariant(w));
            cells.append(KoDbEvalVariant(name));
        }
        KoDbBlockLookupAction* action = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(action, lookup, KoDb::kForWrite);
        if (status == Tarn::eOk) {
            status = action->setLookupTable(cells, columns);
            (void)action->close();
        }
        for (int i = 0; i < columns.length(); ++i)
            delete columns[i];
        return status;
    }

    explicit SizedDefinition(KoDbDatabase& database)
    {
        block = addBlock(database, u"Sized");
        const std::vector<KoDbObjectId> leaf = addLeaf(block);
        auto* stretch = new KoDbBlockStretchAction(u"Stretch", KoGePoint3d(12, 10, 0));
        auto* table = new KoDbBlockLookupAction(u"Lookup", KoGePoint3d(5, 30, 0));
        const auto added =
            addNodes(block, {new KoDbBlockLinearParameter, stretch, new KoDbBlockLookupParameter, table});
        widthNode = added[0].first;
        sizeNode = added[2].first;
        lookup = added[3].second;
        change<KoDbBlockLinearParameter>(added[0].second, [](auto& p) {
            EXPECT_EQ(p.setDefinitionBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
            EXPECT_EQ(p.setDefinitionEndPoint(KoGePoint3d(10, 0, 0)), Tarn::eOk);
        });
        change<KoDbBlockLinearParameter>(added[0].second, [](auto& p) { EXPECT_EQ(p.setNumberOfGrips(2), Tarn::eOk); });
        change<KoDbBlockLookupParameter>(added[2].second, [](auto& p) {
            EXPECT_EQ(p.setName(u"Sizes"), Tarn::eOk);
            EXPECT_EQ(p.setLookupName(u"Size"), Tarn::eOk);
            EXPECT_EQ(p.setDefinitionPoint(KoGePoint3d(5, 25, 0)), Tarn::eOk);
        });
        change<KoDbBlockLookupParameter>(added[2].second, [](auto& p) { EXPECT_EQ(p.setNumberOfGrips(1), Tarn::eOk); });
        change<KoDbBlockStretchAction>(added[1].second, [&](auto& action) {
            KoGePoint2dArray frame;
            frame.append(KoGePoint2d(8, -1));
            frame.append(KoGePoint2d(12, 21));
            EXPECT_EQ(action.setStretchFrame(frame), Tarn::eOk);
            KoDbObjectIdArray selection;
            for (int i = 0; i < 3; ++i)
                selection.append(leaf[static_cast<std::size_t>(i)]);
            EXPECT_EQ(action.setSelectionSet(selection), Tarn::eOk);
            EXPECT_EQ(action.connectTo(u"DeltaX", widthNode, u"EndXDelta"), Tarn::eOk);
            EXPECT_EQ(action.connectTo(u"DeltaY", widthNode, u"EndYDelta"), Tarn::eOk);
        });
        EXPECT_EQ(setTable(false), Tarn::eOk);
    }
};

// A leaf that a rotation turns about its hinge corner.
KoDbObjectId addTurningBlock(KoDbDatabase& database)
{
    const KoDbObjectId block = addBlock(database, u"Turning");
    const std::vector<KoDbObjectId> leaf = addLeaf(block);
    auto* turn =
        new KoDbBlockRotationParameter(u"Turn", KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 0, 0));
    auto* rotate = new KoDbBlockRotateAction(u"Rotate", KoGePoint3d(0, 30, 0), KoGePoint3d(0, 0, 0));
    const auto added = addNodes(block, {turn, rotate});
    change<KoDbBlockRotationParameter>(added[0].second, [](auto& p) { EXPECT_EQ(p.setNumberOfGrips(1), Tarn::eOk); });
    change<KoDbBlockRotateAction>(added[1].second, [&](auto& action) {
        EXPECT_EQ(action.setDependent(false), Tarn::eOk);
        EXPECT_EQ(action.setBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        KoDbObjectIdArray all;
        for (const KoDbObjectId id : leaf)
            all.append(id);
        EXPECT_EQ(action.setSelectionSet(all), Tarn::eOk);
        EXPECT_EQ(action.connectTo(u"DeltaRotation", added[0].first, u"AngleDelta"), Tarn::eOk);
    });
    return block;
}

// A leaf with a handle on it that a point parameter places and a move carries.
KoDbObjectId addHandleBlock(KoDbDatabase& database)
{
    const KoDbObjectId block = addBlock(database, u"Handle");
    (void)addLeaf(block);
    const KoDbObjectId handle = appendToBlock(block, new KoDbLine({8, 9, 0}, {8, 11, 0}));
    auto* place = new KoDbBlockPointParameter(u"Place", KoGePoint3d(8, 10, 0), KoGePoint3d(8, 13, 0));
    auto* carry = new KoDbBlockMoveAction(u"Carry", KoGePoint3d(8, 15, 0));
    const auto added = addNodes(block, {place, carry});
    change<KoDbBlockPointParameter>(added[0].second, [](auto& p) { EXPECT_EQ(p.setNumberOfGrips(1), Tarn::eOk); });
    change<KoDbBlockMoveAction>(added[1].second, [&](auto& action) {
        KoDbObjectIdArray selection;
        selection.append(handle);
        EXPECT_EQ(action.setSelectionSet(selection), Tarn::eOk);
        EXPECT_EQ(action.connectTo(u"DeltaX", added[0].first, u"XDelta"), Tarn::eOk);
        EXPECT_EQ(action.connectTo(u"DeltaY", added[0].first, u"YDelta"), Tarn::eOk);
    });
    return block;
}

KoDbObjectId place(KoDbDatabase& database, KoDbObjectId block, KoGePoint3d at, double scale = 1, double rotation = 0)
{
    const KoDbObjectId id = appendToBlock(database.currentSpaceId(), new KoDbBlockReference(at, block));
    KoDbBlockReference* reference = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(reference, id, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(reference->setScaleFactors(KoGeScale3d(scale)), Tarn::eOk);
    EXPECT_EQ(reference->setRotation(rotation), Tarn::eOk);
    EXPECT_EQ(reference->close(), Tarn::eOk);
    return id;
}

// The door (width, visibility state, flip), the sized leaf (width and lookup), the turning leaf and the leaf with
// a handle that moves, each placed several times: some references at the same place, as copies stand, others
// scaled, turned or mirrored. Undo is recorded by command, and the identifiers a new drawing draws are fixed.
struct Drawing
{
    DoorDrawing door;
    SizedDefinition sized{door.database};
    KoDbObjectId turning;
    KoDbObjectId handle;
    KoDbImpUndoController* controller = nullptr;

    Drawing()
    {
        turning = addTurningBlock(door.database);
        handle = addHandleBlock(door.database);
        KoDbDatabase& database = door.database;
        for (int i = 1; i < 6; ++i)
            (void)place(database, door.block, KoGePoint3d(30.0 * i, 0, 0));
        (void)place(database, door.block, KoGePoint3d(180, 0, 0), 2);
        (void)place(database, door.block, KoGePoint3d(240, 0, 0), 1, 0.5);
        (void)place(database, door.block, KoGePoint3d(270, 0, 0), -1);
        for (int i = 0; i < 5; ++i)
            (void)place(database, sized.block, KoGePoint3d(30.0 * i, 60, 0));
        (void)place(database, sized.block, KoGePoint3d(150, 60, 0), 2);
        for (const KoDbObjectId block : {turning, handle}) {
            const double y = block == turning ? 120 : 180;
            for (int i = 0; i < 4; ++i)
                (void)place(database, block, KoGePoint3d(0, y, 0));
            (void)place(database, block, KoGePoint3d(30, y, 0));
            (void)place(database, block, KoGePoint3d(60, y, 0), 1, 0.5);
            (void)place(database, block, KoGePoint3d(90, y, 0), -1);
        }
        kodb::test::fixIdentifiers(database);
        EXPECT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        controller = static_cast<KoDbImpUndoController*>(database.undoController());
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

// One thing read: what it is, as text, and the numbers it holds.
struct Item
{
    std::string text;
    std::vector<double> numbers;
};

std::string bitsOfNumber(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return hex(bits);
}

std::string shown(const Item& item, bool exact)
{
    std::string text = item.text;
    for (const double number : item.numbers) {
        char printed[40];
        std::snprintf(printed, sizeof printed, " %.12g", number);
        text += printed;
        if (exact)
            text += " (" + bitsOfNumber(number) + ")";
    }
    return text;
}

// Equal as text, and in their numbers bit for bit or, when not exact, within a millionth of a millionth of their
// size: a drawing read back evaluates its references afresh from their instance data.
bool same(const Item& first, const Item& second, bool exact)
{
    if (first.text != second.text || first.numbers.size() != second.numbers.size())
        return false;
    for (std::size_t i = 0; i < first.numbers.size(); ++i) {
        const double a = first.numbers[i];
        const double b = second.numbers[i];
        if (exact ? std::memcmp(&a, &b, sizeof a) != 0 : std::abs(a - b) > 1e-9 * (1 + std::abs(a)))
            return false;
    }
    return true;
}

std::string firstDifference(const std::vector<Item>& expected, const std::vector<Item>& found, bool exact)
{
    for (std::size_t i = 0; i < std::max(expected.size(), found.size()); ++i) {
        const std::string a = i < expected.size() ? shown(expected[i], exact) : "(nothing)";
        const std::string b = i < found.size() ? shown(found[i], exact) : "(nothing)";
        if (i >= expected.size() || i >= found.size() || !same(expected[i], found[i], exact))
            return "item " + std::to_string(i) + "\n  expected: " + a + "\n     found: " + b;
    }
    return {};
}

void addValue(Item& item, const KoDbEvalVariant& value)
{
    item.text += " type " + std::to_string(value.type());
    switch (value.type()) {
    case KoDbEvalVariant::kText: item.text += " '" + narrow(value.text() ? value.text() : u"") + "'"; break;
    case KoDbEvalVariant::kInt16: item.text += " " + std::to_string(value.int16()); break;
    case KoDbEvalVariant::kInt32: item.text += " " + std::to_string(value.int32()); break;
    case KoDbEvalVariant::kReal: item.numbers.push_back(value.real()); break;
    case KoDbEvalVariant::kPoint2d:
    case KoDbEvalVariant::kPoint3d: item.numbers.insert(item.numbers.end(), {value.x(), value.y(), value.z()}); break;
    case KoDbEvalVariant::kObjectId: item.text += " " + hex(value.objectId().handle().value()); break;
    default: break;
    }
}

// The properties as a host lists them: name, description, type, flags, units, value and allowed values.
void readProperties(const KoArray<KoDbDynBlockReferenceProperty>& properties, std::vector<Item>& out)
{
    out.push_back({"properties " + std::to_string(properties.length()), {}});
    for (int i = 0; i < properties.length(); ++i) {
        const KoDbDynBlockReferenceProperty& property = properties[i];
        Item item{"property '" + narrow(property.propertyName().kwszPtr()) + "' '" +
                      narrow(property.description().kwszPtr()) + "' type " + std::to_string(property.propertyType()) +
                      (property.readOnly() ? " read-only" : "") + (property.show() ? " shown" : "") + " units " +
                      std::to_string(int(property.unitsType())) + " value",
                  {}};
        addValue(item, property.value());
        KoArray<KoDbEvalVariant> allowed;
        item.text += " status " + std::to_string(int(property.getAllowedValues(allowed))) + " allowed";
        for (int j = 0; j < allowed.length(); ++j)
            addValue(item, allowed[j]);
        out.push_back(std::move(item));
    }
}

// Everything a host reads of a reference that does not depend on the drawing it lies in: its properties, its
// grips, its context's parameters and grips, and the lines of the block it shows.
std::vector<Item> hostView(KoDbObjectId id)
{
    std::vector<Item> out;
    KoDbBlockReference* reference = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(reference, id, KoDb::kForRead);
    out.push_back({"open " + std::to_string(int(opened)), {}});
    if (opened != Tarn::eOk)
        return out;
    // A host reads through one view, which keeps the reference's context while it reads: its properties first.
    KoDbDynBlockReference dynamic(reference);
    {
        KoArray<KoDbDynBlockReferenceProperty> properties;
        dynamic.getBlockProperties(properties);
        readProperties(properties, out);
    }
    out.push_back({std::string("dynamic ") + (dynamic.isDynamicBlock() ? "yes" : "no"), {}});
    KoArray<KoDbGripData*> grips;
    const Tarn::ErrorStatus gripped = reference->getGripPoints(grips, 1.0, 8, KoGeVector3d::kZAxis, 0);
    out.push_back({"grips status " + std::to_string(int(gripped)) + " count " + std::to_string(grips.length()), {}});
    for (int i = 0; i < grips.length(); ++i) {
        const KoGePoint3d at = grips[i]->gripPoint();
        out.push_back({"grip flags " + hex(grips[i]->flags()), {at.x, at.y, at.z}});
        delete grips[i];
    }
    KoGePoint3dArray points;
    KoArray<std::int32_t> snaps;
    KoArray<std::int32_t> geometry;
    const Tarn::ErrorStatus pointed = reference->getGripPoints(points, snaps, geometry);
    out.push_back(
        {"grip points status " + std::to_string(int(pointed)) + " count " + std::to_string(points.length()), {}});
    for (int i = 0; i < points.length(); ++i)
        out.push_back({"grip point", {points[i].x, points[i].y, points[i].z}});

    // The context through which these were read, as a host asks it.
    {
        KoDbCachedBlockRefContext* raw = nullptr;
        const Tarn::ErrorStatus got = KoDbCachedBlockRefContext::getCachedContext(id, raw);
        const std::unique_ptr<KoDbCachedBlockRefContext> handle(raw);
        out.push_back({"context " + std::to_string(int(got)), {}});
        if (handle && handle->context()) {
            KoDbBlockRefContext& context = *handle->context();
            KoArray<KoDbBlockParamNodeRef> parameters;
            Item item{"parameters " + std::to_string(int(context.getParameterList(parameters))), {}};
            for (int i = 0; i < parameters.length(); ++i)
                item.text += " " + narrow(parameters[i].name.kwszPtr()) + "@" + std::to_string(parameters[i].nodeId);
            out.push_back(std::move(item));
            KoArray<std::uint32_t> gripNodes;
            Item gripItem{"grip nodes " + std::to_string(int(context.getGripList(gripNodes))), {}};
            for (int i = 0; i < gripNodes.length(); ++i)
                gripItem.text += " " + std::to_string(gripNodes[i]);
            out.push_back(std::move(gripItem));
        }
    }
    EXPECT_EQ(reference->close(), Tarn::eOk);
    for (const auto& [start, end] : shownLines(id))
        out.push_back({"line", {start.x, start.y, start.z, end.x, end.y, end.z}});
    return out;
}

// What the drawing keeps of a reference: the reference as filed, the block it shows, that block's entities, and
// its extension dictionary with everything under it (its instance data and its history among them).
void keptOf(KoDbDatabase& database, KoDbObjectId id, std::vector<Item>& out)
{
    KoDbMemoryZsfFiler filer(&database);
    const auto filed = [&](KoDbObjectId object) {
        KoDbObject* opened = nullptr;
        if (kodbOpenKoDbObject(opened, object, KoDb::kForRead, true) != Tarn::eOk)
            return hex(object.handle().value()) + " does not open";
        filer.reset();
        std::string text = hex(object.handle().value()) + " " + narrow(opened->isA()->name()) +
                           (opened->isErased() ? " (erased) " : " ") +
                           std::to_string(int(opened->zsfOutFields(&filer))) + ":";
        for (const std::uint64_t byte : bitsOf(filer))
            text += " " + hex(byte);
        EXPECT_EQ(opened->close(), Tarn::eOk);
        return text;
    };
    out.push_back({"filed " + filed(id), {}});
    KoDbBlockReference* reference = nullptr;
    if (kodbOpenKoDbObject(reference, id, KoDb::kForRead, true) != Tarn::eOk)
        return;
    const KoDbObjectId block = reference->blockTableRecord();
    const KoDbObjectId extension = reference->extensionDictionary();
    EXPECT_EQ(reference->close(), Tarn::eOk);
    out.push_back({"shows " + hex(block.handle().value()) + (block.isErased() ? " (erased)" : ""), {}});
    for (const KoDbObjectId entity : entityIds(block))
        out.push_back({"  " + filed(entity), {}});
    const auto under = [&](auto& self, KoDbObjectId owned, const std::string& indent) -> void {
        out.push_back({indent + filed(owned), {}});
        KoDbDictionary* dictionary = nullptr;
        if (owned.objectClass() != KoDbDictionary::desc() ||
            kodbOpenKoDbObject(dictionary, owned, KoDb::kForRead) != Tarn::eOk)
            return;
        std::vector<std::pair<std::string, KoDbObjectId>> entries;
        std::unique_ptr<KoDbDictionaryIterator> entry(dictionary->newIterator());
        for (; entry && !entry->done(); entry->next())
            entries.emplace_back(narrow(entry->name()), entry->objectId());
        EXPECT_EQ(dictionary->close(), Tarn::eOk);
        for (const auto& [name, child] : entries) {
            out.push_back({indent + "entry " + name, {}});
            self(self, child, indent + "  ");
        }
    };
    if (!extension.isNull())
        under(under, extension, "  ");
}

// Every reference of the drawing by its handle: what a host reads of it, when it is not erased.
std::map<std::uint64_t, std::vector<Item>> viewsOf(const Drawing& drawing)
{
    std::map<std::uint64_t, std::vector<Item>> views;
    for (const KoDbObjectId id : drawing.references(false))
        views[id.handle().value()] = hostView(id);
    return views;
}

// The values of properties that a host holds while it edits other references.
std::vector<Item> heldValues(const KoArray<KoDbDynBlockReferenceProperty>& properties)
{
    std::vector<Item> out;
    for (int i = 0; i < properties.length(); ++i) {
        Item item{narrow(properties[i].propertyName().kwszPtr()), {}};
        addValue(item, properties[i].value());
        out.push_back(std::move(item));
    }
    return out;
}

// The edits, drawn from a seed. An edit that concerns one reference names it in `edited`; an edit of another
// drawing leaves every reference of this one as it was.
struct Editor
{
    static constexpr int kStartingSteps = 6;

    Drawing& drawing;
    std::mt19937 random;
    std::vector<Item>& log;
    std::string last;
    enum Kind { kCommand, kUndo, kRedo } kind = kCommand;
    bool definitionChanged = false;
    std::optional<KoDbObjectId> edited;
    std::map<std::string, std::uint64_t> reusedBy;
    int steps = 0;
    /// What the step read of references after its change, by handle.
    std::vector<std::pair<std::uint64_t, std::vector<Item>>> readAfter;

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

    KoDbObjectId liveReference()
    {
        const std::vector<KoDbObjectId> live = drawing.references(false);
        return live.empty() ? KoDbObjectId::kNull : live[static_cast<std::size_t>(pick(int(live.size())))];
    }

    // The last value set, and the block its reference showed before.
    struct Set
    {
        KoDbObjectId definition;
        std::u16string name;
        KoDbEvalVariant value;
        KoDbObjectId block;
    };
    std::optional<Set> lastSet;

    static KoDbObjectId shownBlock(KoDbObjectId reference)
    {
        KoDbBlockReference* opened = nullptr;
        if (kodbOpenKoDbObject(opened, reference, KoDb::kForRead) != Tarn::eOk)
            return KoDbObjectId::kNull;
        const KoDbObjectId block = opened->blockTableRecord();
        (void)opened->close();
        return block;
    }

    static KoDbObjectId definitionOf(KoDbObjectId reference)
    {
        return KoDbDynBlockReference(reference).dynamicBlockTableRecord();
    }

    Tarn::ErrorStatus setOne(KoDbObjectId reference, const std::u16string& name, const KoDbEvalVariant& value)
    {
        last = "set " + narrow(name);
        lastSet = Set{definitionOf(reference), name, value, shownBlock(reference)};
        const std::uint64_t before = kodb::dynblocks::resultReuseCount();
        const Tarn::ErrorStatus status = kodb::test::setProperty(reference, name.c_str(), value);
        const std::uint64_t reused = kodb::dynblocks::resultReuseCount() - before;
        reusedBy[narrow(name)] += reused;
        Item item{"set " + narrow(name) + " of " + hex(reference.handle().value()) + " to", {}};
        addValue(item, value);
        item.text += " status " + std::to_string(int(status));
        log.push_back(std::move(item));
        return status;
    }

    // A value for a property that it may take: one of its allowed values, or one of a few for its kind, one of
    // them equal to another within a comparison's tolerance but not equal; sometimes its own value again.
    KoDbEvalVariant valueFor(const KoDbDynBlockReferenceProperty& property)
    {
        KoArray<KoDbEvalVariant> allowed;
        (void)property.getAllowedValues(allowed);
        if (pick(6) == 0)
            return property.value();
        if (allowed.length() > 0 && property.propertyType() != KoDbEvalVariant::kReal)
            return allowed[pick(allowed.length())];
        const std::string name = narrow(property.propertyName().kwszPtr());
        if (property.propertyType() == KoDbEvalVariant::kInt16)
            return KoDbEvalVariant(std::int16_t(pick(2)));
        if (name == "Angle") {
            static const double angles[] = {0.0, 0.5, 1.0};
            return KoDbEvalVariant(angles[pick(3)]);
        }
        if (name.ends_with(" X") || name.ends_with(" Y")) {
            static const double places[] = {8.0, 5.0, 2.0};
            return KoDbEvalVariant(places[pick(3)]);
        }
        static const double widths[] = {10.0, 12.0, 14.0, 12.0 + 1e-11};
        return KoDbEvalVariant(widths[pick(4)]);
    }

    // A property of the reference that a host may set, with a value for it.
    std::optional<std::pair<std::u16string, KoDbEvalVariant>> anEdit(KoDbObjectId reference)
    {
        KoDbDynBlockReference dynamic(reference);
        KoArray<KoDbDynBlockReferenceProperty> properties;
        dynamic.getBlockProperties(properties);
        std::vector<int> settable;
        for (int i = 0; i < properties.length(); ++i)
            if (!properties[i].readOnly())
                settable.push_back(i);
        if (settable.empty())
            return std::nullopt;
        const KoDbDynBlockReferenceProperty& chosen =
            properties[settable[static_cast<std::size_t>(pick(int(settable.size())))]];
        return std::pair{std::u16string(chosen.propertyName().kwszPtr()), valueFor(chosen)};
    }

    // Often a reference that shows what the last one set showed gets the same value, as a host sets a value on a
    // selection one reference after another; else the references that show one block get a value drawn, or a
    // reference drawn at random does.
    Tarn::ErrorStatus set(KoDbObjectId except = KoDbObjectId::kNull)
    {
        const int way = pick(10);
        if (lastSet && way < 5) {
            std::vector<KoDbObjectId> alike;
            for (const KoDbObjectId id : drawing.references(false))
                if (id != except && shownBlock(id) == lastSet->block)
                    alike.push_back(id);
            if (!alike.empty()) {
                const Set again = *lastSet;
                const KoDbObjectId chosen = alike[static_cast<std::size_t>(pick(int(alike.size())))];
                edited = chosen;
                return setOne(chosen, again.name, again.value);
            }
        }
        KoDbObjectId reference = liveReference();
        for (int tries = 0; tries < 4 && reference == except; ++tries)
            reference = liveReference();
        if (reference.isNull() || reference == except)
            return Tarn::eOk;
        const auto chosen = anEdit(reference);
        if (!chosen)
            return Tarn::eOk;
        if (way >= 8) {
            edited = reference;
            return setOne(reference, chosen->first, chosen->second);
        }
        // Every reference of the definition that shows the block most of them show gets the value.
        const KoDbObjectId definition = definitionOf(reference);
        std::map<KoDbObjectId, std::vector<KoDbObjectId>> byBlock;
        for (const KoDbObjectId id : drawing.references(false))
            if (definitionOf(id) == definition)
                byBlock[shownBlock(id)].push_back(id);
        KoDbObjectId block = shownBlock(reference);
        for (const auto& [shownBy, ids] : byBlock)
            if (ids.size() > byBlock[block].size())
                block = shownBy;
        Tarn::ErrorStatus status = Tarn::eOk;
        edited.reset();
        for (const KoDbObjectId id : byBlock[block]) {
            if (id == except)
                continue;
            const Tarn::ErrorStatus one = setOne(id, chosen->first, chosen->second);
            status = status == Tarn::eOk ? one : status;
        }
        return status;
    }

    // A host lists the properties of one reference, sets another, and reads the first again through the
    // properties it held and through a new list: they read as before.
    Tarn::ErrorStatus readSetRead()
    {
        const KoDbObjectId held = liveReference();
        if (held.isNull())
            return Tarn::eOk;
        KoDbDynBlockReference dynamic(held);
        KoArray<KoDbDynBlockReferenceProperty> properties;
        dynamic.getBlockProperties(properties);
        const std::vector<Item> valuesBefore = heldValues(properties);
        const std::vector<Item> viewBefore = hostView(held);
        const Tarn::ErrorStatus status = set(held);
        const std::vector<Item> valuesAfter = heldValues(properties);
        const std::vector<Item> viewAfter = hostView(held);
        EXPECT_EQ(firstDifference(valuesBefore, valuesAfter, true), "")
            << "the properties held of " << hex(held.handle().value()) << " read otherwise after " << last;
        EXPECT_EQ(firstDifference(viewBefore, viewAfter, true), "")
            << hex(held.handle().value()) << " reads otherwise after " << last;
        log.insert(log.end(), valuesAfter.begin(), valuesAfter.end());
        log.insert(log.end(), viewAfter.begin(), viewAfter.end());
        return status;
    }

    // A host reads the references of a selection one after another: those that show one block, in an order
    // drawn; each reads as when it is read alone.
    Tarn::ErrorStatus readSelection()
    {
        std::map<KoDbObjectId, std::vector<KoDbObjectId>> byBlock;
        for (const KoDbObjectId id : drawing.references(false))
            byBlock[shownBlock(id)].push_back(id);
        std::vector<KoDbObjectId> selection;
        for (const auto& [block, ids] : byBlock)
            if (ids.size() > 1 && (selection.empty() || pick(2) == 0))
                selection = ids;
        std::shuffle(selection.begin(), selection.end(), random);
        for (const KoDbObjectId id : selection) {
            const std::vector<Item> view = hostView(id);
            log.push_back({"read " + hex(id.handle().value()), {}});
            log.insert(log.end(), view.begin(), view.end());
        }
        last = "read a selection of " + std::to_string(selection.size());
        return Tarn::eOk;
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
        constexpr std::uint32_t kDynamicGrip = 4;
        std::vector<int> dynamic;
        for (int i = 0; i < grips.length(); ++i)
            if ((grips[i]->flags() & kDynamicGrip) != 0)
                dynamic.push_back(i);
        static const double offsets[] = {2.0, -2.0, 4.0};
        const double dx = offsets[pick(3)];
        const double dy = offsets[pick(3)] / 2;
        if (status == Tarn::eOk && !dynamic.empty()) {
            const int chosen = dynamic[static_cast<std::size_t>(pick(int(dynamic.size())))];
            KoArray<void*> moving;
            moving.append(grips[chosen]->appData());
            last = "move grip " + std::to_string(chosen) + " of " + hex(id.handle().value());
            status = reference->moveGripPointsAt(moving, KoGeVector3d(dx, dy, 0), 0);
            edited = id;
        }
        for (int i = 0; i < grips.length(); ++i)
            delete grips[i];
        reference->gripStatus(1);
        EXPECT_EQ(reference->close(), Tarn::eOk);
        return status;
    }

    // The door's width gets another description or a list of the widths it may take, the top of its leaf moves,
    // or the sized leaf's widest row changes.
    Tarn::ErrorStatus editDefinition()
    {
        definitionChanged = true;
        const KoDbObjectId width = nodeOf<KoDbBlockLinearParameter>(drawing.door.block).second;
        KoDbBlockLinearParameter* parameter = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        switch (pick(4)) {
        case 0:
            status = kodbOpenKoDbObject(parameter, width, KoDb::kForWrite);
            if (status == Tarn::eOk) {
                const bool first = !(parameter->distanceDescription() == u"Clear width");
                last = first ? "the door's width described" : "the door's width described again";
                status = parameter->setDistanceDescription(first ? u"Clear width" : u"Width of the leaf");
                (void)parameter->close();
            }
            return status;
        case 1:
            status = kodbOpenKoDbObject(parameter, width, KoDb::kForWrite);
            if (status == Tarn::eOk) {
                KoDbBlockParamValueSet widths = parameter->valueSet();
                const bool listed = !widths.useValueList();
                KoArray<double> values;
                for (const double value : {10.0, 12.0, 16.0})
                    values.append(value);
                widths.setValueList(values, listed);
                last = listed ? "the door's widths listed" : "the door's widths free";
                status = parameter->setValueSet(widths);
                (void)parameter->close();
            }
            return status;
        case 2: {
            KoDbLine* top = nullptr;
            status = kodbOpenKoDbObject(top, entityIds(drawing.door.block)[2], KoDb::kForWrite);
            if (status != Tarn::eOk)
                return status;
            const double y = top->startPoint().y == 20 ? 22 : 20;
            last = "the top of the door's leaf to " + std::to_string(y);
            status = top->setStartPoint(KoGePoint3d(top->startPoint().x, y, 0));
            if (status == Tarn::eOk)
                status = top->setEndPoint(KoGePoint3d(top->endPoint().x, y, 0));
            (void)top->close();
            return status;
        }
        default: {
            last = "the sized leaf's widest row changes";
            return drawing.sized.setTable(pick(2) == 0);
        }
        }
    }

    // A reference moves, scales, turns or is mirrored.
    Tarn::ErrorStatus transform()
    {
        const KoDbObjectId id = liveReference();
        if (id.isNull())
            return Tarn::eOk;
        KoDbBlockReference* reference = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(reference, id, KoDb::kForWrite);
        if (status != Tarn::eOk)
            return status;
        const KoGePoint3d at = reference->position();
        KoGeMatrix3d transform;
        switch (pick(4)) {
        case 0:
            last = "move " + hex(id.handle().value());
            transform = KoGeMatrix3d::translation(KoGeVector3d(0, 5, 0));
            break;
        case 1:
            last = "scale " + hex(id.handle().value());
            transform = KoGeMatrix3d::scaling(pick(2) == 0 ? 2.0 : 0.5, at);
            break;
        case 2:
            last = "turn " + hex(id.handle().value());
            transform = KoGeMatrix3d::rotation(0.25, KoGeVector3d::kZAxis, at);
            break;
        default:
            last = "mirror " + hex(id.handle().value());
            transform = KoGeMatrix3d::mirroring(KoGePlane(at, KoGeVector3d::kXAxis));
            break;
        }
        status = reference->transformBy(transform);
        edited = id;
        EXPECT_EQ(reference->close(), Tarn::eOk);
        return status;
    }

    Tarn::ErrorStatus eraseOrUnerase()
    {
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
        edited = id;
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

    // A host reads a reference, the change is made, and the host reads a reference that showed the same block, or
    // the same one: what it read after the change is kept for the comparison with the drawing read back.
    Tarn::ErrorStatus readAround(const std::function<Tarn::ErrorStatus()>& change)
    {
        const KoDbObjectId first = liveReference();
        const KoDbObjectId block = shownBlock(first);
        if (!first.isNull())
            log.push_back({"read before the change " + shown(hostView(first).back(), true), {}});
        const Tarn::ErrorStatus status = change();
        KoDbObjectId second;
        for (const KoDbObjectId id : drawing.references(false))
            if (!block.isNull() && shownBlock(id) == block && (second.isNull() || id != first))
                second = id;
        if (!second.isNull()) {
            readAfter.emplace_back(second.handle().value(), hostView(second));
            log.push_back({"read after the change " + hex(second.handle().value()), {}});
            log.insert(log.end(), readAfter.back().second.begin(), readAfter.back().second.end());
        }
        return status;
    }

    Tarn::ErrorStatus step()
    {
        readAfter.clear();
        edited.reset();
        definitionChanged = false;
        kind = kCommand;
        last = "set";
        // The first steps set one value on every reference of a definition, as a host sets a selection: each
        // definition twice.
        if (steps++ < kStartingSteps) {
            drawing.controller->writeControl(KoDbImpUndoController::kCommand);
            const bool again = steps > kStartingSteps / 2;
            const std::tuple<KoDbObjectId, const char16_t*, KoDbEvalVariant> starts[] = {
                {drawing.door.block, u"Distance", KoDbEvalVariant(again ? 14.0 : 12.0)},
                {drawing.sized.block, u"Size", KoDbEvalVariant(again ? u"Standard" : u"Wide")},
                {drawing.turning, u"Angle", KoDbEvalVariant(again ? 1.0 : 0.5)},
            };
            const auto& [definition, name, value] = starts[(steps - 1) % (kStartingSteps / 2)];
            Tarn::ErrorStatus status = Tarn::eOk;
            for (const KoDbObjectId id : drawing.references(false))
                if (definitionOf(id) == definition && status == Tarn::eOk)
                    status = setOne(id, name, value);
            last = "set " + narrow(name) + " of every reference";
            return status;
        }
        const int drawn = pick(100);
        if (drawn < 8) {
            kind = kUndo;
            last = "undo";
            return readAround([this] { return drawing.controller->undoCommand(1); });
        }
        if (drawn < 11) {
            kind = kRedo;
            last = "redo";
            return readAround([this] { return drawing.controller->redo(); });
        }
        drawing.controller->writeControl(KoDbImpUndoController::kCommand);
        if (drawn < 45)
            return set();
        if (drawn < 53)
            return readSelection();
        if (drawn < 65) {
            last = "read, set another, read again";
            return readSetRead();
        }
        if (drawn < 71)
            return moveGrip();
        if (drawn < 77) {
            // A third of the changes of a definition are made while the drawing tells nothing.
            if (pick(3) != 0)
                return readAround([this] { return editDefinition(); });
            const bool was = kodbSetDbNotificationSuppression(&drawing.door.database, true);
            const Tarn::ErrorStatus status = readAround([this] { return editDefinition(); });
            (void)kodbSetDbNotificationSuppression(&drawing.door.database, was);
            last += " with the drawing's notifications off";
            return status;
        }
        if (drawn < 84)
            return transform();
        if (drawn < 90)
            return eraseOrUnerase();
        if (drawn < 96) {
            last = "set with the drawing's notifications off";
            const bool was = kodbSetDbNotificationSuppression(&drawing.door.database, true);
            const Tarn::ErrorStatus status = set();
            (void)kodbSetDbNotificationSuppression(&drawing.door.database, was);
            return status;
        }
        return copy();
    }
};

// Saves the drawing, reads it back into another, and each reference reads there as it reads in the drawing, and
// as it was read during the last step.
void expectReadBackReadsAlike(Drawing& drawing, const TempFolder& folder,
                              std::map<std::uint64_t, std::vector<Item>> here, const std::string& when,
                              KoDbObjectId held,
                              const std::vector<std::pair<std::uint64_t, std::vector<Item>>>& readAfter = {})
{
    // The reference whose properties the host holds is left out: its context is kept while they are held, and a
    // change of its definition does not reach that context.
    if (!held.isNull())
        here.erase(held.handle().value());
    const std::u16string name = folder.file("read-back.zsf");
    ASSERT_EQ(drawing.door.database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(27)), Tarn::eOk)
        << when;
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk) << when;
    drawing.door.host.setWorkingDatabase(&back);
    // The references are read there in the other order: what one reads must not hang on which was read first.
    std::map<std::uint64_t, std::vector<Item>> there;
    for (auto at = here.rbegin(); at != here.rend(); ++at) {
        const std::uint64_t handle = at->first;
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, KoDbHandle(handle)), Tarn::eOk) << when;
        there[handle] = hostView(id);
    }
    drawing.door.host.setWorkingDatabase(&drawing.door.database);
    for (const auto& [handle, view] : here)
        EXPECT_EQ(firstDifference(view, there[handle], false), "")
            << when << ": " << hex(handle) << " reads otherwise read back";
    for (const auto& [handle, view] : readAfter) {
        const auto found = there.find(handle);
        EXPECT_TRUE(found == there.end() || firstDifference(view, found->second, false).empty())
            << when << ": " << hex(handle)
            << " read right after the change otherwise than read back: " << firstDifference(view, found->second, false);
    }
}

struct Outcome
{
    std::vector<std::string> steps;
    std::vector<std::vector<Item>> states;
    std::map<std::string, std::uint64_t> reusedBy;
};

// The state after a step: what the step read and its statuses, then every reference of both drawings as a host
// reads it, and what the first drawing keeps of each.
std::vector<Item> stateOf(Drawing& drawing, std::vector<Item>& log, Tarn::ErrorStatus status,
                          const std::map<std::uint64_t, std::vector<Item>>& views,
                          const std::map<std::uint64_t, std::vector<Item>>& otherViews)
{
    std::vector<Item> state = std::move(log);
    log.clear();
    state.push_back({"status " + std::to_string(int(status)), {}});
    state.push_back({"handle seed " + hex(drawing.door.database.handseed().value()), {}});
    for (const auto* one : {&views, &otherViews})
        for (const auto& [handle, view] : *one) {
            state.push_back({"reference " + hex(handle), {}});
            state.insert(state.end(), view.begin(), view.end());
        }
    for (const KoDbObjectId id : drawing.references(true))
        keptOf(drawing.door.database, id, state);
    return state;
}

Outcome run(std::uint32_t seed, int steps, bool reuse, const TempFolder& folder)
{
    kodb::dynblocks::setResultReuse(reuse);
    Outcome done;
    {
        Drawing other;
        Drawing drawing;
        std::vector<Item> log;
        std::vector<Item> otherLog;
        Editor editor{drawing, std::mt19937(seed), log};
        Editor otherEditor{other, std::mt19937(seed + 1000), otherLog};
        // A host's palette: the properties of the first door, held for the whole run while the door is closed.
        KoArray<KoDbDynBlockReferenceProperty> held;
        KoDbDynBlockReference(drawing.door.reference).getBlockProperties(held);
        std::mt19937 choose(seed + 2000);
        std::map<std::uint64_t, std::vector<Item>> views = viewsOf(drawing);
        std::map<std::uint64_t, std::vector<Item>> otherViews = viewsOf(other);
        for (int i = 0; i < steps; ++i) {
            // Now and then the other drawing is edited, and this one must read as before.
            const bool inOther = i >= Editor::kStartingSteps && std::uniform_int_distribution<int>(0, 6)(choose) == 0;
            Tarn::ErrorStatus status = Tarn::eOk;
            std::string what;
            if (inOther) {
                otherEditor.steps = std::max(otherEditor.steps, Editor::kStartingSteps);
                status = otherEditor.set();
                what = "in the other drawing: " + otherEditor.last;
                log.insert(log.end(), otherLog.begin(), otherLog.end());
                otherLog.clear();
                otherViews = viewsOf(other);
            } else {
                status = editor.step();
                what = editor.last;
            }
            done.steps.push_back(what);
            const std::vector<Item> palettes = heldValues(held);
            log.push_back({"palette", {}});
            log.insert(log.end(), palettes.begin(), palettes.end());
            const std::map<std::uint64_t, std::vector<Item>> before = std::move(views);
            views = viewsOf(drawing);
            done.states.push_back(stateOf(drawing, log, status, views, otherViews));

            // An edit of one reference, or of the other drawing, leaves what every other reference reads.
            const bool one = !inOther && editor.kind == Editor::kCommand && editor.edited && !editor.definitionChanged;
            for (const auto& [handle, view] : inOther || one ? before : decltype(before){}) {
                const auto found = views.find(handle);
                if (found == views.end() || (!inOther && handle == editor.edited->handle().value()))
                    continue;
                EXPECT_EQ(firstDifference(view, found->second, true), "")
                    << (reuse ? "with" : "without") << " reuse, seed " << seed << ", step " << i + 1 << " (" << what
                    << "): " << hex(handle) << " reads otherwise";
            }
            // A drawing read back from its file reads as the drawing: after a change of a definition, an undo or a
            // redo, and now and then; the other drawing, which holds the same handles, too.
            if (!inOther &&
                (editor.definitionChanged || editor.kind != Editor::kCommand || i % 12 == 11 || i + 1 == steps)) {
                const std::string when = std::string(reuse ? "with" : "without") + " reuse, seed " +
                                         std::to_string(seed) + ", step " + std::to_string(i + 1) + " (" + what + ")";
                expectReadBackReadsAlike(drawing, folder, views, when, drawing.door.reference, editor.readAfter);
                expectReadBackReadsAlike(other, folder, otherViews, "in the other drawing, " + when,
                                         KoDbObjectId::kNull);
            }
        }
        done.reusedBy = editor.reusedBy;
        for (const auto& [name, count] : otherEditor.reusedBy)
            done.reusedBy[name] += count;
    }
    kodb::dynblocks::setResultReuse(true);
    return done;
}

TEST(UpdateReuseReads, RandomEditsReadAsAfterTheFullUpdate)
{
    const kodb::platform::ScopedTestClock clock{kodb::platform::FileTime{133'500'000'000'000'000}, 60};
    TempFolder folder;
    constexpr int kSteps = 36;
    std::map<std::string, std::uint64_t> reused;
    for (const std::uint32_t seed : {11u, 12u, 13u}) {
        const Outcome off = run(seed, kSteps, false, folder);
        const Outcome on = run(seed, kSteps, true, folder);
        for (const auto& [name, count] : on.reusedBy)
            reused[name] += count;
        ASSERT_EQ(off.states.size(), on.states.size());
        for (std::size_t i = 0; i < off.states.size(); ++i) {
            const std::string difference = firstDifference(off.states[i], on.states[i], true);
            EXPECT_TRUE(difference.empty() && off.steps[i] == on.steps[i])
                << "seed " << seed << ", step " << i + 1 << " (" << off.steps[i] << "), read without reuse "
                << "expected, with it found: " << difference;
            if (!difference.empty())
                break;
        }
    }
    // Every kind of property came to a result known before often enough that the reuse was taken.
    std::string counts;
    for (const auto& [name, count] : reused)
        counts += " " + name + ": " + std::to_string(count);
    for (const char* name : {"Distance", "Size", "Angle"})
        EXPECT_GT(reused[name], 0u) << name << " (reused:" << counts << ")";
}

// One round of sets: the references of a definition that show the block most of them show get, one after another
// with nothing read between, the property with a value drawn for each from the values given.
struct Round
{
    const char* what;
    KoDbObjectId (*definition)(const Drawing&);
    const char16_t* property;
    std::vector<KoDbEvalVariant> values;
};

// The door's widths may take only the values listed.
Tarn::ErrorStatus listWidths(Drawing& drawing)
{
    KoDbBlockLinearParameter* width = nullptr;
    Tarn::ErrorStatus status =
        kodbOpenKoDbObject(width, nodeOf<KoDbBlockLinearParameter>(drawing.door.block).second, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbBlockParamValueSet widths = width->valueSet();
    KoArray<double> values;
    for (const double value : {10.0, 12.0, 16.0})
        values.append(value);
    widths.setValueList(values, true);
    status = width->setValueSet(widths);
    (void)width->close();
    return status;
}

// Sets from one start, one reference after another, as a host sets a selection: the same value, or now and then
// another, on references of a history or none, of widths free or listed. Each round leaves the references' data,
// histories, blocks and reads as the full update leaves them.
TEST(UpdateReuseReads, SetsOfASelectionReadAsAfterTheFullUpdate)
{
    const kodb::platform::ScopedTestClock clock{kodb::platform::FileTime{133'500'000'000'000'000}, 60};
    using V = KoDbEvalVariant;
    const auto door = [](const Drawing& d) { return d.door.block; };
    const auto sized = [](const Drawing& d) { return d.sized.block; };
    const auto turning = [](const Drawing& d) { return d.turning; };
    const Round rounds[] = {
        {"every door flipped", door, u"Flip state", {V(std::int16_t(1))}},
        {"every door 14 wide", door, u"Distance", {V(14.0)}},
        {"every door 12 or 16 wide", door, u"Distance", {V(12.0), V(12.0), V(16.0)}},
        {"every door closed", door, u"Visibility state", {V(u"Closed")}},
        {"every door 14 wide again", door, u"Distance", {V(14.0), V(14.0), V(12.0 + 1e-11)}},
        {"every sized leaf wide", sized, u"Size", {V(u"Wide")}},
        {"every sized leaf standard or narrow", sized, u"Size", {V(u"Standard"), V(u"Standard"), V(u"Narrow")}},
        {"every leaf turned", turning, u"Angle", {V(0.5)}},
        {"every leaf turned on", turning, u"Angle", {V(1.0), V(1.0), V(1.5)}},
    };
    for (const bool listed : {false, true}) {
        std::uint64_t reused = 0;
        std::vector<std::vector<Item>> states[2];
        for (const bool reuse : {false, true}) {
            kodb::dynblocks::setResultReuse(reuse);
            const std::uint64_t before = kodb::dynblocks::resultReuseCount();
            Drawing drawing;
            std::mt19937 random(7);
            EXPECT_EQ(listed ? listWidths(drawing) : Tarn::eOk, Tarn::eOk);
            for (const Round& round : rounds) {
                std::map<KoDbObjectId, std::vector<KoDbObjectId>> byBlock;
                for (const KoDbObjectId id : drawing.references(false))
                    if (Editor::definitionOf(id) == round.definition(drawing))
                        byBlock[Editor::shownBlock(id)].push_back(id);
                std::vector<KoDbObjectId> selection;
                for (const auto& [block, ids] : byBlock)
                    if (ids.size() > selection.size())
                        selection = ids;
                std::vector<Item> state{{round.what, {}}};
                std::uniform_int_distribution<std::size_t> drawn(0, round.values.size() - 1);
                for (const KoDbObjectId id : selection) {
                    const Tarn::ErrorStatus status = setProperty(id, round.property, round.values[drawn(random)]);
                    state.push_back({"set " + hex(id.handle().value()) + " " + std::to_string(int(status)), {}});
                }
                for (const KoDbObjectId id : drawing.references(false)) {
                    const std::vector<Item> view = hostView(id);
                    state.insert(state.end(), view.begin(), view.end());
                    keptOf(drawing.door.database, id, state);
                }
                states[reuse ? 1 : 0].push_back(std::move(state));
            }
            reused = kodb::dynblocks::resultReuseCount() - before;
        }
        kodb::dynblocks::setResultReuse(true);
        ASSERT_EQ(states[0].size(), states[1].size());
        for (std::size_t i = 0; i < states[0].size(); ++i)
            EXPECT_EQ(firstDifference(states[0][i], states[1][i], true), "")
                << (listed ? "widths listed, " : "") << states[0][i].front().text;
        EXPECT_GT(reused, 0u) << listed;
    }
}

} // namespace
