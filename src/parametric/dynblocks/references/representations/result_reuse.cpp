// Reuse of a known update result: what one update of a reference reached, kept so that the next reference that
// starts from the same state reaches it without the copy, the evaluation of its entities and the search.

#include "parametric/dynblocks/references/representations/result_reuse.h"

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "blocks/references/block_reference_imp.h"
#include "database/core/database_imp.h"
#include "database/core/notification_suppression.h"
#include "database/objects/in_place_reader.h"
#include "database/objects/object_imp.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "objects/dictionaries/xrecord_data.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/references/history_chain.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/representation_index.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kodb::dynblocks {

namespace {

// Thread rule: as the header says.
bool gReuse = true;
std::uint64_t gReused = 0;
std::uint64_t gStamp = 0;
std::uint64_t gRefusals = 0;
struct KnownResult;
// The kept result, made at the first update that looks for one and never destroyed: the chains it keeps are freed by
// the resbuf functions, which the program's static objects may have outlived.
KnownResult* gKnown = nullptr;
// The kept prepared state, never destroyed for the same reason: its graph's nodes free chains as they go.
std::shared_ptr<PreparedGraph>* gPrepared = nullptr;

PreparedGraph* keptPreparation()
{
    return gPrepared ? gPrepared->get() : nullptr;
}

void dropKeptPreparation()
{
    if (gPrepared)
        gPrepared->reset();
}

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

namespace {

using StartState = UpdateWatch::Start;

struct KnownResult
{
    bool kept = false;
    std::uint64_t stamp = 0;
    std::uint64_t suppressions = 0;
    StartState start;
    KoDbObjectId block;
    std::vector<ElementData> elements;
    std::uint64_t handlesBefore = 0;
    // What the update writes of the history, as worked out from the graph it evaluated: nothing but the removal
    // of one that no element needs, the active element's instance data in the start of the replay, or an entry
    // added; kGraph where the graph itself must answer.
    enum class History { kGraph, kNone, kKeepInStart, kEntry };
    History history = History::kGraph;
    HistoryEntry added;
    std::int32_t compression = 0;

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
    if (!gKnown)
        gKnown = new KnownResult;
    return *gKnown;
}

// The bytes of a data cache, either written out for keeping or compared, as they come, with those kept: no copy
// of them is made for the comparison, which ends at the first byte that differs.
class CacheBytes
{
public:
    static CacheBytes writingTo(std::string& out)
    {
        out.clear();
        return CacheBytes(&out, nullptr);
    }
    static CacheBytes comparingWith(const std::string& kept) { return CacheBytes(nullptr, &kept); }

    bool add(const void* data, std::size_t size)
    {
        if (mOut) {
            mOut->append(static_cast<const char*>(data), size);
            return true;
        }
        if (mKept->size() - mAt < size || std::memcmp(mKept->data() + mAt, data, size) != 0)
            return false;
        mAt += size;
        return true;
    }
    bool addText(std::u16string_view text)
    {
        const auto length = static_cast<std::uint32_t>(text.size());
        return add(&length, sizeof(length)) && add(text.data(), text.size() * sizeof(char16_t));
    }
    // Whether the comparison met the end of the kept bytes.
    bool whole() const { return !mKept || mAt == mKept->size(); }

private:
    CacheBytes(std::string* out, const std::string* kept) : mOut(out), mKept(kept) {}

    std::string* mOut = nullptr;
    const std::string* mKept = nullptr;
    std::size_t mAt = 0;
};

bool dictionaryBytes(KoDbObjectId id, CacheBytes& out, int depth);

// An xrecord's kind, merge style and stored items.
bool recordBytes(const KoDbXrecord& record, CacheBytes& out)
{
    const std::span<const std::uint8_t> items = kodb::xrecord::packedItems(record);
    const auto size = static_cast<std::uint32_t>(items.size());
    const char kind[2] = {'x', static_cast<char>(record.mergeStyle())};
    return out.add(kind, sizeof(kind)) && out.add(&size, sizeof(size)) && out.add(items.data(), items.size());
}

// One entry of a dictionary of the data cache: an xrecord or a dictionary, read in place when it rests in memory.
bool entryBytes(KoDbObjectId id, CacheBytes& out, int depth)
{
    if (const KoDbObject* resting = kodb::restingObject(id, KoDbXrecord::desc()))
        return recordBytes(*static_cast<const KoDbXrecord*>(resting), out);
    if (kodb::restingObject(id, KoDbDictionary::desc()))
        return out.add("d", 1) && dictionaryBytes(id, out, depth + 1);
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    bool known = false;
    if (const auto* record = KoDbXrecord::cast(object); record && object->isA() == KoDbXrecord::desc()) {
        known = recordBytes(*record, out);
        (void)object->close();
    } else if (object->isA() == KoDbDictionary::desc()) {
        (void)object->close();
        known = out.add("d", 1) && dictionaryBytes(id, out, depth + 1);
    } else {
        (void)object->close();
    }
    return known;
}

// The entries of a dictionary of the data cache, in order, with what they hold as kept: names, classes, the items
// of xrecords and the entries of dictionaries. False for anything else, and where a comparison finds a difference.
bool dictionaryBytes(KoDbObjectId id, CacheBytes& out, int depth)
{
    kodb::InPlaceReader<KoDbDictionary> dictionary;
    if (depth > 4 || dictionary.read(id) != Tarn::eOk)
        return false;
    const char flags[2] = {static_cast<char>(dictionary->isTreatElementsAsHard()),
                           static_cast<char>(dictionary->mergeStyle())};
    if (!out.add(flags, sizeof(flags)))
        return false;
    for (const auto& [name, entry] : static_cast<const KoDbImpDictionary*>(dictionary->imp())->index())
        if (!out.addText(name) || !entryBytes(entry, out, depth))
            return false;
    return true;
}

// The reference's data cache, written out or compared: instance data, history and whatever else it holds. False
// when it holds something else than xrecords and dictionaries, does not open, or differs from the kept bytes.
bool cacheBytes(KoDbBlockReference* reference, CacheBytes& out)
{
    KoDbObjectId cache;
    const Tarn::ErrorStatus found = findKeptDataCache(reference, cache);
    if (found == Tarn::eKeyNotFound || found == Tarn::eNullObjectId)
        return out.whole();
    return found == Tarn::eOk && dictionaryBytes(cache, out, 0) && out.whole();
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
           first.placement.same(second.placement, first.placeMatters);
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
    if (!reference || !representation || !context.graph() || context.activeNode == 0 ||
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
        if (node.open(context.graph(), context.activeNode, KoDb::kForRead) != Tarn::eOk)
            return false;
        start.placeMatters = !(node.as<KoDbBlockLinearParameter>() || node.as<KoDbBlockVisibilityParameter>() ||
                               node.as<KoDbBlockFlipParameter>() || node.as<KoDbBlockLookupParameter>());
    }
    return true;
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
    KoDbObjectPointer<KoDbBlockTableRecord> record;
    {
        KoDbBlockTableRecord* fresh = nullptr;
        const Tarn::ErrorStatus status = createAnonymousBlock(database, made, fresh);
        if (status != Tarn::eOk)
            return status;
        (void)record.acquire(fresh);
    }
    // The record's first close gives it its frame, as the copy's does.
    Tarn::ErrorStatus status = record.close();
    if (status == Tarn::eOk)
        status = record.open(made, KoDb::kForWrite);
    while (status == Tarn::eOk && seedOf(database) < seed + handles) {
        KoDbObjectPointer<KoDbLine> line;
        {
            auto* fresh = new KoDbLine;
            (void)line.acquire(fresh);
        }
        KoDbObjectId id;
        status = record->appendKoDbEntity(id, line.object());
        if (status == Tarn::eOk)
            status = line->erase();
    }
    if (record.object()) {
        const Tarn::ErrorStatus erased = record->erase();
        if (status == Tarn::eOk)
            status = erased;
    }
    const Tarn::ErrorStatus closed = record.close();
    return status != Tarn::eOk ? status : closed;
}

// A chain as an xrecord keeps it; false for one that no xrecord takes, which is then not kept.
bool packChain(const resbuf* chain, kodb::xrecord::Buffer& packed)
{
    packed.clear();
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (kodb::xrecord::appendItem(packed, *item, nullptr, false) != Tarn::eOk)
            return false;
    return true;
}

// Whether an element's chain holds what the kept chain holds, item by item as the packed form stores them, or
// more strictly: numbers and points bit for bit, texts, handles and chunks by content, names by id.
bool sameChain(const resbuf* chain, const resbuf* kept)
{
    for (; chain && kept; chain = chain->rbnext, kept = kept->rbnext) {
        if (chain->restype != kept->restype)
            return false;
        const KoResbufValue& one = chain->resval;
        const KoResbufValue& other = kept->resval;
        switch (kodbGroupCodeToType(chain->restype)) {
        case kKoDbTypeNone: break;
        case kKoDbTypeReal:
            if (std::memcmp(&one.rreal, &other.rreal, sizeof(one.rreal)) != 0)
                return false;
            break;
        case kKoDbTypeInt32:
            if (one.rlong != other.rlong)
                return false;
            break;
        case kKoDbTypeInt16:
        case kKoDbTypeInt8:
            if (one.rint != other.rint)
                return false;
            break;
        case kKoDbTypeText:
        case kKoDbTypeHandle:
            if (std::u16string_view(one.rstring ? one.rstring : u"") !=
                std::u16string_view(other.rstring ? other.rstring : u""))
                return false;
            break;
        case kKoDbTypeBinaryChunk:
            if (one.rbinary.clen != other.rbinary.clen ||
                (one.rbinary.clen > 0 &&
                 std::memcmp(one.rbinary.buf, other.rbinary.buf, static_cast<std::size_t>(one.rbinary.clen)) != 0))
                return false;
            break;
        case kKoDbTypeHardOwnershipId:
        case kKoDbTypeSoftOwnershipId:
        case kKoDbTypeHardPointerId:
        case kKoDbTypeSoftPointerId:
            if (one.rlname[0] != other.rlname[0])
                return false;
            break;
        case kKoDbTypePoint:
            if (std::memcmp(one.rpoint, other.rpoint, sizeof(one.rpoint)) != 0)
                return false;
            break;
        default: return false;
        }
    }
    return !chain && !kept;
}

// Gives the elements of the graph copy the instance data that the kept update wrote; false, with nothing loaded
// past the first element that differs, when an element would not write the same data again.
bool loadKeptData(KoDbImpBlockRefContext& context, const KnownResult& result)
{
    for (const ElementData& kept : result.elements) {
        OpenedNode node;
        if (node.open(context.graph(), kept.nodeId, KoDb::kForWrite) != Tarn::eOk)
            return false;
        auto* element = node.as<KoDbBlockElement>();
        const resbuf* position = kept.chain;
        if (!element || element->loadInstanceData(position, true) != Tarn::eOk)
            return false;
        resbuf* again = nullptr;
        const bool same = element->saveInstanceData(again) == Tarn::eOk && sameChain(again, kept.chain);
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

// Points the reference at the kept block and writes what the update from the start writes, with `history` and
// `data`; the status of the update.
template <typename History, typename Data>
Tarn::ErrorStatus applyKnownResult(KoDbImpBlockRefContext& context, KnownResult& result, const StartState& start,
                                   History history, Data data)
{
    KoDbBlockReference* reference = context.reference;
    KoDbDatabase* database = reference->database();
    // A prepared state that stood before the update stands after it: the update changes the reference, its data
    // cache and the stand-in, and no definition.
    PreparedGraph* prepared = keptPreparation();
    const bool preparedStood = prepared && prepared->stamp == gStamp;
    // The reference is pointed at the kept block first: a reference that cannot be changed is left as it was, as
    // the full update, which points it at its copy first, leaves it. Then a stand-in for the copy, so that every
    // object made next gets the handle the full update gives it.
    // Until the instance data are written, a step that fails points the reference back at the block it showed,
    // whose values its data cache still holds. The write of the instance data is all or nothing: one that fails or
    // runs out of memory is run once more, outside any handler, so that the data cache describes the kept block the
    // reference shows; when that fails too, the reference is pointed back as well.
    Tarn::ErrorStatus status = Tarn::eOk;
    bool writing = false;
    std::exception_ptr thrown;
    const KoDbObjectId historyBefore = context.historyRecord();
    try {
        status = pointReferenceAt(reference, result.block);
        if (status == Tarn::eOk)
            status = standInForCopy(database, result.handlesBefore);
        if (status == Tarn::eOk)
            status = history();
        if (status == Tarn::eOk) {
            writing = true;
            status = data();
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    if (thrown || status != Tarn::eOk) {
        // The kept result goes however this ends, but only after the instance data were written again from it.
        struct Dropped
        {
            KnownResult& result;
            ~Dropped()
            {
                result.drop();
                dropKeptPreparation();
            }
        } dropped{result};
        bool rewritten = false;
        if (writing) {
            try {
                rewritten = data() == Tarn::eOk;
            } catch (...) {
            }
        }
        if (rewritten && !thrown)
            status = Tarn::eOk;
        // A reference shown as it was keeps no history of the edit.
        if (!rewritten && reference->blockTableRecord() != start.block &&
            pointReferenceAt(reference, start.block) == Tarn::eOk && writing)
            (void)context.restoreHistory(historyBefore);
        if (thrown)
            std::rethrow_exception(thrown);
        if (status != Tarn::eOk)
            return status;
    }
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
        if (preparedStood && keptPreparation() == prepared)
            prepared->stamp = gStamp;
        ++gReused;
    } else {
        result.drop();
        dropKeptPreparation();
    }
    return status;
}

} // namespace

UpdateWatch::UpdateWatch() : mExceptions(std::uncaught_exceptions()) {}

UpdateWatch::~UpdateWatch()
{
    if (std::uncaught_exceptions() > mExceptions) {
        if (gKnown)
            gKnown->drop();
        dropKeptPreparation();
    }
}

PreparedGraph::PreparedGraph() = default;

PreparedGraph::~PreparedGraph() = default;

bool sharePreparation(KoDbImpBlockRefContext& context)
{
    PreparedGraph* kept = keptPreparation();
    if (!gReuse || !kept || !kept->graph)
        return false;
    KoDbBlockReference* reference = context.reference;
    const KoDbDatabase* database = reference->database();
    if (kept->stamp != gStamp || kept->suppressions != notificationSuppressionChanges()) {
        // The drawing changed since: the state stands no longer.
        dropKeptPreparation();
        return false;
    }
    const char16_t* key = context.graphKey.kwszPtr();
    if (!database || kept->database != database || !notificationsHeard(database) ||
        kept->block != reference->blockTableRecord() || kept->graphKey != std::u16string_view(key ? key : u"") ||
        kept->definition != context.definitionId())
        return false;
    CacheBytes sameCache = CacheBytes::comparingWith(kept->cache);
    if (!cacheBytes(reference, sameCache))
        return false;
    context.nodeList = kept->nodes;
    context.shared = *gPrepared;
    context.sharedGraph = kept->graph.get();
    context.containsProxies = false;
    context.instanceDataLoaded = true;
    return true;
}

void keepPreparation(KoDbImpBlockRefContext& context)
{
    KoDbBlockReference* reference = context.reference;
    const KoDbDatabase* database = reference ? reference->database() : nullptr;
    if (!gReuse || !context.graphCopy || context.shared || !database || reference->objectId().isNull() ||
        !notificationsHeard(database))
        return;
    try {
        auto kept = std::make_shared<PreparedGraph>();
        kept->database = database;
        kept->definition = context.definitionId();
        kept->block = reference->blockTableRecord();
        const char16_t* key = context.graphKey.kwszPtr();
        kept->graphKey = key ? key : u"";
        kept->stamp = gStamp;
        kept->suppressions = notificationSuppressionChanges();
        CacheBytes bytes = CacheBytes::writingTo(kept->cache);
        if (!cacheBytes(reference, bytes))
            return;
        kept->nodes = context.nodeList;
        if (!gPrepared)
            gPrepared = new std::shared_ptr<PreparedGraph>;
        // Nothing below allocates: the context shares what it prepared, as it was before anything wrote to it.
        kept->graph = std::move(context.graphCopy);
        context.sharedGraph = kept->graph.get();
        context.shared = kept;
        *gPrepared = std::move(kept);
    } catch (const std::bad_alloc&) {
        // Without memory for the key, nothing is kept; the context goes on with its own copy.
        dropKeptPreparation();
    }
}

bool takeBackPreparation(KoDbImpBlockRefContext& context)
{
    if (!context.shared)
        return true;
    const bool kept = keptPreparation() == context.shared.get();
    if (context.shared.use_count() != (kept ? 2 : 1))
        return false;
    context.graphCopy = std::move(context.shared->graph);
    if (kept)
        dropKeptPreparation();
    context.shared.reset();
    context.sharedGraph = nullptr;
    return true;
}

void dropPreparation(const KoDbDatabase* database)
{
    const PreparedGraph* kept = keptPreparation();
    if (kept && (!database || kept->database == database))
        dropKeptPreparation();
}

void setResultReuse(bool on)
{
    gReuse = on;
    if (!on) {
        known().drop();
        dropKeptPreparation();
    }
}

std::uint64_t resultReuseCount()
{
    return gReused;
}

void moveDrawingStamp()
{
    ++gStamp;
}

DrawingMoment drawingMoment(const KoDbDatabase* database)
{
    return {gStamp, notificationSuppressionChanges(), notificationsHeard(database)};
}

bool drawingChangedSince(const KoDbDatabase* database, const DrawingMoment& before)
{
    return !before.heard || before.stamp != gStamp || before.suppressions != notificationSuppressionChanges() ||
           !notificationsHeard(database);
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
    CacheBytes sameCache = CacheBytes::comparingWith(result.start.cache);
    if (result.kept && result.stamp == gStamp && result.suppressions == notificationSuppressionChanges() &&
        sameStart(result.start, *start) && cacheBytes(reference, sameCache) && shared(start->block)) {
        if (!loadKeptData(context, result)) {
            // The full update runs from the state it would have had.
            result.drop();
            status = restorePending(context, *start);
            if (status != Tarn::eOk)
                return true;
        } else {
            status = applyKnownResult(
                context, result, *start, [&context] { return context.recordHistory(); },
                [&context] { return context.saveInstanceData(kDataSuffix); });
            return true;
        }
    }
    // An update that may be kept takes the bytes of the data cache it starts from.
    CacheBytes startCache = CacheBytes::writingTo(start->cache);
    if (!cacheBytes(reference, startCache))
        return false;
    watch.active = true;
    watch.refusals = gRefusals;
    watch.seedStart = seedOf(database);
    watch.countStart = database->approxNumObjects();
    watch.start = std::move(start);
    return false;
}

bool takeKnownResultBeforeEvaluation(KoDbImpBlockRefContext& context, std::uint32_t nodeId, const KoString& property,
                                     const KoDbEvalVariant& value, Tarn::ErrorStatus& status)
{
    KoDbBlockReference* reference = context.reference;
    const PreparedGraph* prepared = keptPreparation();
    if (!gReuse || !gKnown || !gKnown->kept || !reference || reference->objectId().isNull() || !context.shared ||
        context.shared.get() != prepared || prepared->stamp != gStamp ||
        prepared->suppressions != notificationSuppressionChanges() || !context.holdsNode(nodeId) ||
        value.type() == KoDbEvalVariant::kNone || value.type() == KoDbEvalVariant::kFunction)
        return false;
    KnownResult& result = *gKnown;
    // The kept result's start is the prepared state: the reference's data cache, compared when it took that state
    // and unchanged since, holds the bytes that the kept update started from.
    if (result.stamp != gStamp || result.suppressions != notificationSuppressionChanges() ||
        result.history == KnownResult::History::kGraph || result.start.cache != prepared->cache)
        return false;
    // The start the full update reads once the node is active and the value set.
    StartState start;
    context.activeNode = nodeId;
    context.pendingProperty = property;
    context.pendingValue = value;
    const bool read = readStart(context, start);
    context.resetPending();
    if (!read || !sameStart(result.start, start) || !shared(start.block))
        return false;
    // The history as the update writes it from the graph it evaluated, and the instance data that the kept update's
    // elements wrote.
    const auto history = [&context, &result, nodeId]() {
        switch (result.history) {
        case KnownResult::History::kNone: return context.removeCacheEntry(kHistorySuffix);
        case KnownResult::History::kKeepInStart: {
            const resbuf* chain = nullptr;
            for (const ElementData& element : result.elements)
                if (element.nodeId == nodeId)
                    chain = element.chain;
            return context.keepChainInHistoryStart(nodeId, chain);
        }
        case KnownResult::History::kEntry: {
            const Tarn::ErrorStatus started = context.beginHistoryStart();
            if (started != Tarn::eOk)
                return started;
            std::vector<HistoryEntry> entries;
            resbuf* old = nullptr;
            if (context.readCacheEntry(kHistorySuffix, old) == Tarn::eOk)
                entries = historyEntries(old);
            (void)koutRelRb(old);
            addHistoryEntry(entries, result.added, result.compression, false);
            return context.storeHistory(entries);
        }
        default: return Tarn::eNotApplicable;
        }
    };
    status = applyKnownResult(context, result, start, history,
                              [&context, &result] { return context.saveInstanceChains(kDataSuffix, result.elements); });
    return true;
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
    // The chains taken so far are freed whatever stops the keeping, an allocation that throws too.
    std::vector<ElementData> elements;
    struct FreedChains
    {
        std::vector<ElementData>& elements;
        ~FreedChains()
        {
            for (ElementData& element : elements)
                (void)koutRelRb(element.chain);
        }
    } freed{elements};
    elements.reserve(context.nodeList.size());
    kodb::xrecord::Buffer packed;
    bool written = true;
    bool historyNeeded = false;
    KnownResult::History history = KnownResult::History::kGraph;
    HistoryEntry added{static_cast<std::int32_t>(start.activeNode), start.property, start.value};
    std::int32_t compression = 0;
    for (const std::uint32_t nodeId : context.nodeList) {
        OpenedNode node;
        const KoDbBlockElement* element = nullptr;
        if (node.open(context.graph(), nodeId, KoDb::kForRead) != Tarn::eOk || !(element = node.as<KoDbBlockElement>()))
            continue;
        historyNeeded = historyNeeded || element->historyRequired();
        // What the history takes of the active element, as the update's record of it read it: a parameter's value
        // after the evaluation. A grip or a displacement, which the update reads against where it began, is left
        // to the graph.
        if (nodeId == start.activeNode) {
            const auto* flip = KoDbBlockFlipGrip::cast(element);
            const auto* parameter = KoDbBlockParameter::cast(element);
            compression = element->historyCompression();
            if (!element->historyRequired()) {
                history = KnownResult::History::kKeepInStart;
            } else if (KoDbBlockGrip::cast(element) && start.property.compare(u"GRIPLOC") == 0) {
                history = KnownResult::History::kGraph;
            } else if (flip && start.property.compare(u"GRIPFLIP") == 0) {
                added.value = static_cast<std::int16_t>(flip->flipState());
                history = KnownResult::History::kEntry;
            } else if (KoDbBlock2PtParameter::cast(element) && isDisplacement(start.property)) {
                history = KnownResult::History::kGraph;
            } else if (parameter) {
                KoDbEvalVariant value;
                if (parameter->getPropertyValue(start.property, value) == Tarn::eOk)
                    added.value = value;
                history = KnownResult::History::kEntry;
            }
        }
        if (!element->hasInstanceData())
            continue;
        // Listed before its chain is made: the list has room for every node, and the chain is freed with it.
        elements.push_back(ElementData{nodeId, nullptr});
        ElementData& data = elements.back();
        if (element->saveInstanceData(data.chain) != Tarn::eOk || !data.chain || !packChain(data.chain, packed)) {
            written = false;
            break;
        }
    }
    if (!written)
        return;
    result.start = start;
    result.block = shown;
    result.elements = std::move(elements);
    elements.clear();
    result.handlesBefore = watch.seedEvaluated - watch.seedStart;
    result.history = historyNeeded ? history : KnownResult::History::kNone;
    result.added = std::move(added);
    result.compression = compression;
    result.stamp = gStamp;
    result.suppressions = notificationSuppressionChanges();
    result.kept = true;
}

} // namespace kodb::dynblocks
