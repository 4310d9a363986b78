// Reuse of a known update result: what one update of a reference reached, kept so that the next reference that
// starts from the same state reaches it without the copy, the evaluation of its entities and the search.

#include "parametric/dynblocks/references/representations/result_reuse.h"

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "blocks/references/block_reference_imp.h"
#include "database/core/database_imp.h"
#include "database/core/notification_suppression.h"
#include "objects/dictionaries/xrecord_data.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/references/history_chain.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/representation_index.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kodb::dynblocks {

namespace {

// Thread rule: as the header says.
bool gReuse = true;
std::uint64_t gReused = 0;
std::uint64_t gStamp = 0;
std::uint64_t gRefusals = 0;

// What the block transform of a reference is made of: the place in the plane of its normal, the scale and the
// rotation of the placement in use, and the normal, as the reference keeps them. These are read as stored: the
// transform takes them so, and the world place follows from the place and the normal.
struct Placement
{
    double values[10] = {};

    explicit Placement(const KoDbBlockReference* reference = nullptr)
    {
        if (!reference)
            return;
        const KoDbImpBlockReference* imp = reference->referenceImp();
        const KoDbBlockPlacement& current = imp->placement();
        const KoGeVector3d normal = imp->normal();
        const double all[10] = {current.positionInEcs.x,
                                current.positionInEcs.y,
                                current.positionInEcs.z,
                                current.scale.sx,
                                current.scale.sy,
                                current.scale.sz,
                                current.rotation,
                                normal.x,
                                normal.y,
                                normal.z};
        std::memcpy(values, all, sizeof(values));
    }
    // The same, bit for bit; the place only where it matters.
    bool same(const Placement& other, bool placeMatters) const
    {
        const std::size_t from = placeMatters ? 0 : 3;
        return std::memcmp(values + from, other.values + from, sizeof(values) - from * sizeof(double)) == 0;
    }
};

} // namespace

// The state of a reference that decides what its update reaches, and that the update must leave as it found it
// for the result to be kept.
struct UpdateWatch::Start
{
    const KoDbDatabase* database = nullptr;
    KoDbObjectId original;
    KoDbObjectId block;
    std::uint32_t activeNode = 0;
    KoString property;
    KoDbEvalVariant value;
    Placement placement;
    // The place of the reference matters to what the set value becomes in the block, unless the node is one that
    // takes the value as it is or only by the reference's scale.
    bool placeMatters = true;
    std::string cache;
};

UpdateWatch::UpdateWatch() = default;
UpdateWatch::~UpdateWatch() = default;

namespace {

using StartState = UpdateWatch::Start;

// Instance data of one element, as its element wrote it.
struct ElementData
{
    std::uint32_t nodeId = 0;
    resbuf* chain = nullptr;
    kodb::xrecord::Buffer packed;
};

struct KnownResult
{
    bool kept = false;
    std::uint64_t stamp = 0;
    std::uint64_t suppressions = 0;
    StartState start;
    KoDbObjectId block;
    std::vector<ElementData> elements;
    std::uint64_t handlesBefore = 0;

    void drop()
    {
        for (ElementData& element : elements)
            (void)koutRelRb(element.chain);
        elements.clear();
        kept = false;
    }
};

KnownResult& known()
{
    // Made once and never destroyed: the chains it keeps are freed by the resbuf functions, which the program's
    // static objects may have outlived.
    static auto* const made = new KnownResult;
    return *made;
}

void appendBytes(std::string& out, const void* data, std::size_t size)
{
    out.append(static_cast<const char*>(data), size);
}

void appendText(std::string& out, const char16_t* text)
{
    const std::u16string_view view(text ? text : u"");
    const auto length = static_cast<std::uint32_t>(view.size());
    appendBytes(out, &length, sizeof(length));
    appendBytes(out, view.data(), view.size() * sizeof(char16_t));
}

// The entries of a dictionary of the data cache, in order, with what they hold as kept: names, classes, the items
// of xrecords and the entries of dictionaries. False for anything else.
bool dictionaryBytes(KoDbObjectId id, std::string& out, int depth)
{
    KoDbDictionary* dictionary = nullptr;
    if (depth > 4 || kodbOpenKoDbObject(dictionary, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    bool known = true;
    const char flags[2] = {static_cast<char>(dictionary->isTreatElementsAsHard()),
                           static_cast<char>(dictionary->mergeStyle())};
    appendBytes(out, flags, sizeof(flags));
    std::unique_ptr<KoDbDictionaryIterator> walk(dictionary->newIterator());
    for (; known && walk && !walk->done(); walk->next()) {
        appendText(out, walk->name());
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, walk->objectId(), KoDb::kForRead) != Tarn::eOk) {
            known = false;
            break;
        }
        if (const auto* record = KoDbXrecord::cast(object); record && object->isA() == KoDbXrecord::desc()) {
            const std::span<const std::uint8_t> items = kodb::xrecord::packedItems(*record);
            const auto size = static_cast<std::uint32_t>(items.size());
            const char kind[2] = {'x', static_cast<char>(record->mergeStyle())};
            appendBytes(out, kind, sizeof(kind));
            appendBytes(out, &size, sizeof(size));
            appendBytes(out, items.data(), items.size());
            (void)object->close();
        } else if (object->isA() == KoDbDictionary::desc()) {
            const KoDbObjectId inner = object->objectId();
            (void)object->close();
            out.push_back('d');
            known = dictionaryBytes(inner, out, depth + 1);
        } else {
            (void)object->close();
            known = false;
        }
    }
    walk.reset();
    (void)dictionary->close();
    return known;
}

// The reference's data cache as kept: instance data, history and whatever else it holds. False when it holds
// something else than xrecords and dictionaries or does not open.
bool cacheBytes(KoDbBlockReference* reference, std::string& out)
{
    out.clear();
    KoDbObjectId cache;
    const Tarn::ErrorStatus found = findKeptDataCache(reference, cache);
    if (found == Tarn::eKeyNotFound || found == Tarn::eNullObjectId)
        return true;
    return found == Tarn::eOk && dictionaryBytes(cache, out, 0);
}

bool sameValue(const KoDbEvalVariant& first, const KoDbEvalVariant& second)
{
    if (first.type() != second.type())
        return false;
    switch (first.type()) {
    case KoDbEvalVariant::kText: return std::u16string_view(first.text()) == std::u16string_view(second.text());
    case KoDbEvalVariant::kPoint2d:
    case KoDbEvalVariant::kPoint3d:
        return std::memcmp(first.payload().rpoint, second.payload().rpoint, sizeof(first.payload().rpoint)) == 0;
    case KoDbEvalVariant::kReal:
        return std::memcmp(&first.payload().rreal, &second.payload().rreal, sizeof(double)) == 0;
    case KoDbEvalVariant::kInt16: return first.int16() == second.int16();
    case KoDbEvalVariant::kInt32: return first.int32() == second.int32();
    case KoDbEvalVariant::kObjectId: return first.objectId() == second.objectId();
    default: return false;
    }
}

bool sameStart(const StartState& first, const StartState& second)
{
    return first.database == second.database && first.original == second.original && first.block == second.block &&
           first.activeNode == second.activeNode && first.property.compare(second.property) == 0 &&
           sameValue(first.value, second.value) && first.placeMatters == second.placeMatters &&
           first.placement.same(second.placement, first.placeMatters) && first.cache == second.cache;
}

bool hasAttributes(const KoDbBlockReference* reference)
{
    std::unique_ptr<KoDbObjectIterator> walk(reference->attributeIterator());
    return walk && !walk->done();
}

bool notificationsHeard(const KoDbDatabase* database)
{
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(const_cast<KoDbDatabase*>(database));
    return imp && !imp->notificationsDisabled() && representationIndexListens(database);
}

// The start state of an update that may be kept or reuse a kept one: a set value pending on a reference in a
// database, with a representation and without attributes, whose drawing's changes are heard.
bool readStart(KoDbImpBlockRefContext& context, StartState& start)
{
    KoDbBlockReference* reference = context.reference;
    KoDbBlockRepresentation* representation = context.representation;
    if (!reference || !representation || !context.graphCopy || context.activeNode == 0 ||
        context.pendingValue.type() == KoDbEvalVariant::kNone ||
        context.pendingValue.type() == KoDbEvalVariant::kFunction)
        return false;
    start.database = reference->database();
    if (!start.database || !notificationsHeard(start.database))
        return false;
    start.original = representation->originalBlockTableRecord(reference);
    start.block = reference->blockTableRecord();
    if (!start.original.isValid() || !start.block.isValid() || start.block == start.original ||
        hasAttributes(reference))
        return false;
    start.activeNode = context.activeNode;
    start.property = context.pendingProperty;
    start.value = context.pendingValue;
    start.placement = Placement(reference);
    const bool point =
        start.value.type() == KoDbEvalVariant::kPoint2d || start.value.type() == KoDbEvalVariant::kPoint3d;
    if (!point) {
        OpenedNode node;
        if (node.open(context.graphCopy.get(), context.activeNode, KoDb::kForRead) != Tarn::eOk)
            return false;
        start.placeMatters = !(node.as<KoDbBlockLinearParameter>() || node.as<KoDbBlockVisibilityParameter>() ||
                               node.as<KoDbBlockFlipParameter>() || node.as<KoDbBlockLookupParameter>());
    }
    return cacheBytes(reference, start.cache);
}

std::uint64_t seedOf(const KoDbDatabase* database)
{
    return database ? database->handseed().value() : 0;
}

// Whether more than one reference shows the block, as the unsharing of a representation counts them: only then
// does the full update make a copy.
bool shared(KoDbObjectId blockId)
{
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
        return false;
    KoArray<KoDbObjectId> found;
    const Tarn::ErrorStatus listed = block->getFirstBlockReferenceIds(found, 2);
    (void)block->close();
    return listed == Tarn::eOk && found.length() > 1;
}

// Stands in for the copy that the full update makes of the shared block and erases again: an anonymous block record
// with its frame and one small entity for each further handle that the copy takes, erased at once. The drawing then
// counts, lists and files what the full update leaves, and an undo takes out as many objects.
Tarn::ErrorStatus standInForCopy(KoDbDatabase* database, std::uint64_t handles)
{
    const std::uint64_t seed = seedOf(database);
    KoDbObjectId made;
    KoDbBlockTableRecord* record = nullptr;
    Tarn::ErrorStatus status = createAnonymousBlock(database, made, record);
    if (status != Tarn::eOk)
        return status;
    // The record's first close gives it its frame, as the copy's does.
    (void)record->close();
    status = kodbOpenKoDbObject(record, made, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    while (status == Tarn::eOk && seedOf(database) < seed + handles) {
        auto* line = new KoDbLine;
        KoDbObjectId id;
        status = record->appendKoDbEntity(id, line);
        if (status != Tarn::eOk) {
            delete line;
            break;
        }
        status = line->erase();
        (void)line->close();
    }
    const Tarn::ErrorStatus erased = record->erase();
    (void)record->close();
    return status != Tarn::eOk ? status : erased;
}

// A chain as an xrecord keeps it; false for one that no xrecord takes.
bool packChain(const resbuf* chain, kodb::xrecord::Buffer& packed)
{
    packed.clear();
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (kodb::xrecord::appendItem(packed, *item, nullptr, false) != Tarn::eOk)
            return false;
    return true;
}

// Gives the elements of the graph copy the instance data that the kept update wrote; false, with nothing loaded
// past the first element that differs, when an element would not write the same data again.
bool loadKeptData(KoDbImpBlockRefContext& context, const KnownResult& result)
{
    for (const ElementData& kept : result.elements) {
        OpenedNode node;
        if (node.open(context.graphCopy.get(), kept.nodeId, KoDb::kForWrite) != Tarn::eOk)
            return false;
        auto* element = node.as<KoDbBlockElement>();
        const resbuf* position = kept.chain;
        if (!element || element->loadInstanceData(position, true) != Tarn::eOk)
            return false;
        resbuf* again = nullptr;
        kodb::xrecord::Buffer packed;
        const bool same =
            element->saveInstanceData(again) == Tarn::eOk && packChain(again, packed) && packed == kept.packed;
        (void)koutRelRb(again);
        if (!same)
            return false;
    }
    return true;
}

// The full update's state again after a kept result could not be loaded: the graph copy as the reference's own
// instance data give it, with the same property set on the same node.
Tarn::ErrorStatus restorePending(KoDbImpBlockRefContext& context, const StartState& start)
{
    context.dropGraphCopy();
    Tarn::ErrorStatus status = context.loadInstanceData(kDataSuffix);
    if (status == Tarn::eOk)
        status = context.mOwner->makeNodeActive(start.activeNode);
    if (status == Tarn::eOk)
        status = context.setValue(start.property, start.value, false);
    return status;
}

} // namespace

void setResultReuse(bool on)
{
    gReuse = on;
    if (!on)
        known().drop();
}

std::uint64_t resultReuseCount()
{
    return gReused;
}

void moveDrawingStamp()
{
    ++gStamp;
}

void noteEquivalenceRefused()
{
    ++gRefusals;
}

bool takeKnownResult(KoDbImpBlockRefContext& context, UpdateWatch& watch, Tarn::ErrorStatus& status)
{
    watch.active = false;
    watch.start.reset();
    if (!gReuse)
        return false;
    auto start = std::make_unique<StartState>();
    if (!readStart(context, *start))
        return false;
    KnownResult& result = known();
    KoDbBlockReference* reference = context.reference;
    KoDbDatabase* database = reference->database();
    if (result.kept && result.stamp == gStamp && result.suppressions == notificationSuppressionChanges() &&
        sameStart(result.start, *start) && shared(start->block)) {
        if (!loadKeptData(context, result)) {
            // The full update runs from the state it would have had.
            result.drop();
            status = restorePending(context, *start);
            if (status != Tarn::eOk)
                return true;
        } else {
            // The reference is pointed at the kept block first: a reference that cannot be changed is left as
            // it was, as the full update, which points it at its copy first, leaves it. Then a stand-in for the
            // copy, so that every object made next gets the handle the full update gives it.
            status = pointReferenceAt(reference, result.block);
            if (status == Tarn::eOk)
                status = standInForCopy(database, result.handlesBefore);
            if (status == Tarn::eOk)
                status = context.recordHistory();
            if (status == Tarn::eOk)
                status = context.saveInstanceData(kDataSuffix);
            if (status == Tarn::eOk && !reference->isModified()) {
                const bool wasRead = !reference->isWriteEnabled();
                if (!wasRead || reference->upgradeOpen() == Tarn::eOk) {
                    reference->assertWriteEnabled();
                    if (wasRead)
                        (void)reference->downgradeOpen();
                }
            }
            if (status == Tarn::eOk) {
                result.stamp = gStamp;
                ++gReused;
            } else {
                result.drop();
            }
            return true;
        }
    }
    watch.active = true;
    watch.refusals = gRefusals;
    watch.seedStart = seedOf(database);
    watch.countStart = database->approxNumObjects();
    watch.start = std::move(start);
    return false;
}

void updateEvaluated(KoDbImpBlockRefContext& context, UpdateWatch& watch)
{
    if (!watch.active)
        return;
    watch.seedEvaluated = seedOf(context.reference->database());
    watch.countEvaluated = context.reference->database()->approxNumObjects();
    watch.evaluatedBlock = context.reference->blockTableRecord();
}

void updateWritten(KoDbImpBlockRefContext& context, UpdateWatch& watch)
{
    if (watch.active)
        watch.seedWritten = seedOf(context.reference->database());
}

void updateEnded(KoDbImpBlockRefContext& context, const UpdateWatch& watch, Tarn::ErrorStatus status)
{
    if (!watch.active || !watch.start)
        return;
    KnownResult& result = known();
    // Whatever this update leaves, a result kept before it no longer stands.
    result.drop();
    KoDbBlockReference* reference = context.reference;
    const StartState& start = *watch.start;
    const KoDbObjectId copy = watch.evaluatedBlock;
    const KoDbObjectId shown = reference->blockTableRecord();
    // Kept: a sound update that gave the reference a copy of a shared block and whose compaction, answering no
    // equivalence question no, pointed it at another existing block and erased the copy; the reference itself
    // otherwise as it was.
    if (status != Tarn::eOk || !gReuse || copy == start.block || copy.isNull() || !copy.isErased() || shown == copy ||
        shown == start.block || shown.isNull() || shown.isErased() || watch.refusals != gRefusals ||
        reference->database() != start.database || !notificationsHeard(start.database) || hasAttributes(reference) ||
        !Placement(reference).same(start.placement, true) ||
        static_cast<std::int64_t>(watch.seedEvaluated - watch.seedStart) != watch.countEvaluated - watch.countStart ||
        seedOf(start.database) != watch.seedWritten)
        return;
    std::vector<ElementData> elements;
    bool written = true;
    for (const std::uint32_t nodeId : context.nodeList) {
        OpenedNode node;
        const KoDbBlockElement* element = nullptr;
        if (node.open(context.graphCopy.get(), nodeId, KoDb::kForRead) != Tarn::eOk ||
            !(element = node.as<KoDbBlockElement>()) || !element->hasInstanceData())
            continue;
        ElementData data;
        data.nodeId = nodeId;
        if (element->saveInstanceData(data.chain) != Tarn::eOk || !data.chain || !packChain(data.chain, data.packed)) {
            (void)koutRelRb(data.chain);
            written = false;
            break;
        }
        elements.push_back(std::move(data));
    }
    if (!written) {
        for (ElementData& element : elements)
            (void)koutRelRb(element.chain);
        return;
    }
    result.start = start;
    result.block = shown;
    result.elements = std::move(elements);
    result.handlesBefore = watch.seedEvaluated - watch.seedStart;
    result.stamp = gStamp;
    result.suppressions = notificationSuppressionChanges();
    result.kept = true;
}

} // namespace kodb::dynblocks
