// Rebuilding a dynamic block reference from what it keeps: its instance data, its history replayed, and the
// comparison of two references' states by which representations are shared.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/legacy/numeric_tests.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/objects/in_place_reader.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "objects/dictionaries/xrecord_data.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/references/history_chain.h"
#include "parametric/dynblocks/references/reference_imp.h"

#include <memory>

using namespace kodb::dynblocks;

namespace {

// A value that the graph's parameters held, to be set again.
struct KeptValue
{
    // The node is kept by id, not by pointer: the graph copy that it was read from is dropped
    // before the value is set on the next copy.
    std::uint32_t nodeId = 0;
    KoString property;
    KoDbEvalVariant value;
};

// Whether an element of the graph copy answers the question.
template <class Question>
bool anyElement(const KoDbImpBlockRefContext& context, Question question)
{
    // A node that does not open, or is not a block element, is passed over, so false can also mean
    // that nothing could be asked. An empty node list gives false.
    for (const std::uint32_t nodeId : context.nodeList) {
        OpenedNode node;
        const KoDbBlockElement* element = nullptr;
        if (node.open(context.graph(), nodeId, KoDb::kForRead) == Tarn::eOk &&
            (element = node.as<KoDbBlockElement>()) && question(*element))
            return true;
    }
    return false;
}

} // namespace

// Works in two passes. The kept data is loaded into one graph copy, which serves only to read the
// parameters' values; then a fresh copy takes these values one at a time, each followed by an
// evaluation, so that the elements arrive at their state through the graph's own logic.
Tarn::ErrorStatus KoDbImpBlockRefContext::restoreFromInstanceData(const char16_t* suffix)
{
    if (makeGraphCopy() != Tarn::eOk || ownGraph() != Tarn::eOk)
        return Tarn::eInvalidInput;
    instanceDataLoaded = false;
    Tarn::ErrorStatus status = loadInstanceData(suffix);
    if (status != Tarn::eOk)
        return status;
    std::vector<KeptValue> kept;
    for (const std::uint32_t nodeId : nodeList) {
        OpenedNode node;
        const KoDbBlockParameter* parameter = nullptr;
        if (node.open(graph(), nodeId, KoDb::kForRead) != Tarn::eOk || !(parameter = node.as<KoDbBlockParameter>()))
            continue;
        KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
        parameter->getPropertyDescription(descriptors);
        for (int i = 0; i < descriptors.length(); ++i) {
            // Only values that can be set again are of use to the second pass.
            if (descriptors[i].readOnly)
                continue;
            KeptValue value{nodeId, descriptors[i].name, KoDbEvalVariant()};
            // A value that cannot be read is left out without failing the restore; the second pass
            // then does not set that property.
            if (parameter->getPropertyValue(value.property, value.value) == Tarn::eOk)
                kept.push_back(value);
        }
    }
    // The fresh copy keeps the definition's own element data; the values set again bring the reference's back.
    dropGraphCopy();
    status = makeGraphCopy();
    if (status != Tarn::eOk)
        return status;
    // Nothing has been loaded into this second copy, yet it is marked as loaded: its values come
    // from the loop below instead.
    instanceDataLoaded = true;
    if (!mOwner->getEvaluationContext())
        return Tarn::eInvalidInput;
    // Values go in by node list order, then descriptor order, each evaluated before the next is
    // set, so a later value meets the result of the earlier ones. One that is refused is skipped,
    // and the method still returns eOk.
    for (const KeptValue& value : kept) {
        if (mOwner->makeNodeActive(value.nodeId) != Tarn::eOk)
            continue;
        if (setValue(value.property, value.value, true) == Tarn::eOk)
            (void)evaluateAs(kEvalModeReplay);
        // Runs after a refused value too, so that nothing pending from it reaches the next one.
        resetPending();
    }
    return Tarn::eOk;
}

// Applies the chain's entries in order and drops those that no longer apply. The caller owns the
// chain before and after: once the pruned chain is made it replaces the one passed in, which is
// released here, while the earlier error returns leave the chain as it was.
Tarn::ErrorStatus KoDbImpBlockRefContext::replayHistory(resbuf*& chain)
{
    const bool inDatabase = !reference->objectId().isNull();
    // The entries build on the state kept as the history's start, so that comes back first. Its
    // result is ignored, so that a reference whose start cannot be restored still has its entries
    // replayed.
    if (inDatabase)
        (void)restoreFromInstanceData(kHistoryDataSuffix);
    // Tested after the restore: a null chain, or one that begins with another group, is refused
    // with the starting state already brought back.
    if (!chain || chain->restype != 1070)
        return Tarn::eInvalidInput;
    if (makeGraphCopy() != Tarn::eOk || ownGraph() != Tarn::eOk || !mOwner->getEvaluationContext())
        return Tarn::eInvalidInput;
    instanceDataLoaded = true;
    const std::vector<HistoryEntry> entries = historyEntries(chain);
    std::vector<HistoryEntry> applied;
    for (const HistoryEntry& entry : entries) {
        const auto nodeId = static_cast<std::uint32_t>(entry.nodeId);
        // The three steps stop at the first that fails, and an entry counts as applied only when
        // all succeed. With entries A, B and C where B's node cannot be made active, A and C are
        // applied, C on top of A's result, and the pruned chain holds just these two.
        const bool applies = mOwner->makeNodeActive(nodeId) == Tarn::eOk &&
                             setValue(entry.property, entry.value, true) == Tarn::eOk &&
                             evaluateAs(kEvalModeReplay) == Tarn::eOk;
        resetPending();
        if (!applies)
            continue;
        applied.push_back(entry);
        // What the entry left is the instance data that the next one builds on; a failed write leaves the one
        // before, which a later entry or the end of the rebuild writes again.
        if (inDatabase)
            (void)saveInstanceData(kDataSuffix);
    }
    // The chain keeps the entries that still apply, under the version it is written with now.
    resbuf* pruned = historyChain(applied);
    // The old chain is released only once the new one exists, so on this return the caller still
    // holds a valid chain.
    if (!pruned)
        return Tarn::eOutOfMemory;
    (void)koutRelRb(chain);
    chain = pruned;
    // Outside a database the pruned chain reaches the caller through the parameter alone.
    return inDatabase ? storeHistory(applied) : Tarn::eOk;
}

namespace {

// Copies the instance data of every element into a new dictionary under the other suffix.
Tarn::ErrorStatus copyInstanceData(KoDbImpBlockRefContext& context, const char16_t* from, const char16_t* to)
{
    KoDbDictionary* cache = nullptr;
    Tarn::ErrorStatus status =
        context.representation->openRepresentationDataCache(context.reference, KoDb::kForRead, cache);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId sourceId;
    const bool found = cache->getAt(EntryKey::joined(context.graphKey, from).text(), sourceId) == Tarn::eOk;
    (void)cache->close();
    KoDbDictionary* source = nullptr;
    // Having nothing to copy is no error: eOk comes back and no target is made, so the other
    // suffix gains no empty dictionary.
    if (!found || kodbOpenKoDbObject(source, sourceId, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    auto* target = new KoDbDictionary;
    // Hard ownership makes a wblock take the records along with the dictionary.
    target->setTreatElementsAsHard(true);
    KoDbObjectId targetId;
    // The target enters the cache before it is filled, so that the records added below become
    // database objects, to be closed and not deleted.
    status = context.setCacheEntry(to, target, targetId);
    if (status != Tarn::eOk) {
        (void)source->close();
        return status;
    }
    std::unique_ptr<KoDbDictionaryIterator> walk(source->newIterator());
    for (; walk && !walk->done(); walk->next()) {
        KoDbXrecord* record = nullptr;
        // A record that does not open is left out of the copy without changing the returned
        // status.
        if (kodbOpenKoDbObject(record, walk->objectId(), KoDb::kForRead) != Tarn::eOk)
            continue;
        resbuf* chain = nullptr;
        Tarn::ErrorStatus copied = record->rbChain(&chain);
        (void)record->close();
        auto* copy = new KoDbXrecord;
        // An empty record gives a null chain with eOk, and is copied as an empty record under the
        // same name.
        if (copied == Tarn::eOk && chain)
            copied = copy->setFromRbChain(*chain, context.reference->database());
        (void)koutRelRb(chain);
        KoDbObjectId copyId;
        if (copied == Tarn::eOk)
            copied = target->setAt(walk->name(), copy, copyId);
        // Once setAt succeeds the dictionary owns the record and it is only closed; until then it
        // belongs to this function, which must delete it.
        if (copied == Tarn::eOk)
            (void)copy->close();
        else
            delete copy;
        // The first failure is the one reported, but the walk goes on, so the remaining records
        // are still copied.
        if (copied != Tarn::eOk && status == Tarn::eOk)
            status = copied;
    }
    (void)target->close();
    (void)source->close();
    return status;
}

// The id of the dictionary under the suffix in the reference's cache; null without one.
KoDbObjectId cachedDictionary(const KoDbImpBlockRefContext& context, const char16_t* suffix)
{
    KoDbObjectId id;
    // Any failed lookup gives the null id, so callers cannot tell an absent entry from an
    // unreadable one.
    if (!context.representation ||
        context.findInCache(EntryKey::joined(context.graphKey, suffix).text(), id) != Tarn::eOk)
        return KoDbObjectId();
    return id;
}

} // namespace

// Takes the current instance data as the state that a replay begins from, and so belongs before
// the first recorded change is saved. A start that exists is left alone: if it holds 10 and an
// entry has since set 20, copying again would make the replay begin at 20.
Tarn::ErrorStatus KoDbImpBlockRefContext::beginHistoryStart()
{
    if (reference->objectId().isNull() || !cachedDictionary(*this, kHistoryDataSuffix).isNull() ||
        cachedDictionary(*this, kDataSuffix).isNull())
        return Tarn::eOk;
    return copyInstanceData(*this, kDataSuffix, kHistoryDataSuffix);
}

namespace {

// Writes instance data into the start of the history's replay with `put`, as keepInHistoryStart describes.
template <typename Put>
Tarn::ErrorStatus keepInStart(KoDbImpBlockRefContext& context, Put put)
{
    KoDbObjectId startId = cachedDictionary(context, kHistoryDataSuffix);
    if (startId.isNull()) {
        resbuf* history = nullptr;
        // The chain is read only to learn whether there is a history, and is released at once.
        const bool kept = context.readCacheEntry(kHistorySuffix, history) == Tarn::eOk && history;
        (void)koutRelRb(history);
        // No start is made while there is no history. A dictionary with one element in it would
        // look to beginHistoryStart like a finished start, and the rest of the instance data would
        // never be copied.
        if (!kept)
            return Tarn::eOk;
        // A history begun on a reference without instance data starts from the definition: only this element
        // starts elsewhere.
        auto* start = new KoDbDictionary;
        start->setTreatElementsAsHard(true);
        const Tarn::ErrorStatus made = context.setCacheEntry(kHistoryDataSuffix, start, startId);
        if (made != Tarn::eOk)
            return made;
        (void)start->close();
    }
    // A start made above has been closed again, so new and existing ones are both opened here by
    // id.
    KoDbDictionary* start = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(start, startId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = put(*start);
    (void)start->close();
    return status;
}

} // namespace

// Sets where one element begins in the replay, leaving the start's other elements alone. A
// reference outside a database, or an element without instance data, has nothing to keep, which is
// eOk.
Tarn::ErrorStatus KoDbImpBlockRefContext::keepInHistoryStart(std::uint32_t nodeId, const KoDbBlockElement& element)
{
    if (reference->objectId().isNull() || !element.hasInstanceData())
        return Tarn::eOk;
    return keepInStart(*this, [&](KoDbDictionary& start) { return putInstanceData(start, nodeId, element); });
}

// The same for instance data that is already a chain; the chain remains the caller's.
Tarn::ErrorStatus KoDbImpBlockRefContext::keepChainInHistoryStart(std::uint32_t nodeId, const resbuf* chain)
{
    if (reference->objectId().isNull() || !chain)
        return Tarn::eOk;
    return keepInStart(*this, [&](KoDbDictionary& start) { return putInstanceChain(start, nodeId, *chain); });
}

// Picks the source of the rebuild. Without elements that have instance data there is nothing to
// do; when an element requires history, the kept history is replayed, or a new start is taken from
// the current data; otherwise any history is removed and the instance data alone is used. In a
// database the outcome is then saved as the new instance data.
Tarn::ErrorStatus KoDbImpBlockRefContext::restoreState()
{
    if (!reference)
        return Tarn::eInvalidInput;
    // Tested before the representation, so that a reference without a graph succeeds even where
    // there is no representation.
    if (!graphFound)
        return Tarn::eOk;
    if (!representation)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = makeGraphCopy();
    // Proxies in the graph take precedence over the copy's own status, so that the caller learns
    // the cause.
    if (status != Tarn::eOk)
        return containsProxies ? Tarn::eGraphContainsProxies : status;
    if (!anyElement(*this, [](const KoDbBlockElement& element) { return element.hasInstanceData(); }))
        return Tarn::eOk;
    const bool inDatabase = !reference->objectId().isNull();
    // One element that requires history decides for the whole reference.
    if (anyElement(*this, [](const KoDbBlockElement& element) { return element.historyRequired(); })) {
        resbuf* chain = nullptr;
        if (readCacheEntry(kHistorySuffix, chain) == Tarn::eOk && chain) {
            // The old data goes first because the replay writes it anew after each applied entry.
            // The replay's start is under the other suffix and is not touched.
            if (inDatabase)
                (void)removeCacheEntry(kDataSuffix);
            // The replay may exchange the chain for the pruned one; the release that follows frees
            // whichever is held then.
            status = replayHistory(chain);
            (void)koutRelRb(chain);
        } else {
            (void)koutRelRb(chain);
            // With no history to replay, a reference outside a database has no stored data to be
            // rebuilt from.
            if (!inDatabase)
                return Tarn::eInvalidInput;
            // The history starts from the instance data that the reference holds now.
            status = copyInstanceData(*this, kDataSuffix, kHistoryDataSuffix);
            // The copy has to come before this: the save at the end overwrites the data that the
            // start is taken from.
            if (status == Tarn::eOk)
                status = restoreFromInstanceData(kDataSuffix);
        }
    } else {
        if (!inDatabase)
            return Tarn::eInvalidInput;
        (void)removeCacheEntry(kHistorySuffix);
        (void)removeCacheEntry(kHistoryDataSuffix);
        // The history and its start were removed together, since beginHistoryStart would take a
        // start left behind for that of a later history.
        status = restoreFromInstanceData(kDataSuffix);
    }
    if (!inDatabase)
        return status;
    // Saved even when the restore reported an error, which then takes precedence over the result
    // of the save.
    const Tarn::ErrorStatus saved = saveInstanceData(kDataSuffix);
    return status != Tarn::eOk ? status : saved;
}

// Comparing references

namespace kodb::dynblocks {

namespace {

bool sameProperty(const KoDbEvalVariant& first, const KoDbEvalVariant& second)
{
    // Values of different types are never equal, not even a real 1.0 and an integer 1.
    if (first.type() != second.type())
        return false;
    switch (first.type()) {
    case KoDbEvalVariant::kNone: return true;
    case KoDbEvalVariant::kText:
        // A null text equals an empty one.
        return KoString(first.text() ? first.text() : u"").compare(second.text() ? second.text() : u"") == 0;
    case KoDbEvalVariant::kPoint2d:
    case KoDbEvalVariant::kPoint3d:
        return KoGePoint3d(first.x(), first.y(), first.z()).isEqualTo(KoGePoint3d(second.x(), second.y(), second.z()));
    case KoDbEvalVariant::kReal: return kodb::isRelativelyEqual(first.real(), second.real());
    case KoDbEvalVariant::kInt16: return first.int16() == second.int16();
    case KoDbEvalVariant::kInt32: return first.int32() == second.int32();
    case KoDbEvalVariant::kObjectId: return first.objectId() == second.objectId();
    // A type not listed counts as different, which at worst keeps two references from sharing a
    // representation.
    default: return false;
    }
}

} // namespace

// Compares what the two graphs evaluate to. The first context's parameters and descriptors lead,
// and the other is asked for the same ones, so only the number of its parameters is checked on its
// own. Anything that cannot be read gives false; two references without parameters are the same.
bool samePropertyValues(KoDbBlockRefContext& one, KoDbBlockRefContext& other)
{
    if (!one.isEnhancedBlock(false) || !other.isEnhancedBlock(false))
        return false;
    KoArray<KoDbBlockParamNodeRef> parameters;
    KoArray<KoDbBlockParamNodeRef> others;
    if (one.getParameterList(parameters) != Tarn::eOk || other.getParameterList(others) != Tarn::eOk ||
        parameters.length() != others.length())
        return false;
    for (int p = 0; p < parameters.length(); ++p) {
        KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
        if (one.getPropertyList(parameters[p], descriptors) != Tarn::eOk)
            return false;
        for (int d = 0; d < descriptors.length(); ++d) {
            KoDbEvalVariant value;
            KoDbEvalVariant otherValue;
            // Values are taken in block space, so that the placement of the two references does
            // not make them differ.
            if (one.getPropertyInBlockSpace(parameters[p], descriptors[d], value) != Tarn::eOk ||
                other.getPropertyInBlockSpace(parameters[p], descriptors[d], otherValue) != Tarn::eOk ||
                !sameProperty(value, otherValue))
                return false;
        }
    }
    return true;
}

bool samePropertyValues(KoDbBlockReference* first, KoDbBlockReference* second)
{
    KoDbBlockRefContext one(first, u"TARN_ENHANCEDBLOCK");
    KoDbBlockRefContext other(second, u"TARN_ENHANCEDBLOCK");
    return samePropertyValues(one, other);
}

namespace {

// The history that the context's reference keeps: false when it cannot be read; no entries when it has none.
bool readHistory(KoDbBlockRefContext& context, std::vector<HistoryEntry>& entries, bool& present)
{
    resbuf* chain = nullptr;
    const Tarn::ErrorStatus status = context.imp()->readCacheEntry(kHistorySuffix, chain);
    present = status == Tarn::eOk;
    if (present)
        entries = historyEntries(chain);
    (void)koutRelRb(chain);
    // A missing key is a valid answer: eOk gives true with present set, eKeyNotFound gives true
    // with present clear, and any other status gives false.
    return status == Tarn::eOk || status == Tarn::eKeyNotFound;
}

} // namespace

bool historiesMatch(KoDbBlockRefContext& one, KoDbBlockRefContext& other)
{
    std::vector<HistoryEntry> entries;
    std::vector<HistoryEntry> others;
    bool present = false;
    bool otherPresent = false;
    if (!readHistory(one, entries, present) || !readHistory(other, others, otherPresent))
        return false;
    // A history that is present but has no entries does not match an absent one.
    if (present != otherPresent)
        return false;
    // Two references that both lack a history match.
    return !present || sameHistory(entries, others);
}

// Adds the test that both are dynamic blocks, which historiesMatch leaves to its caller.
bool sameHistories(KoDbBlockRefContext& one, KoDbBlockRefContext& other)
{
    return one.isEnhancedBlock(false) && other.isEnhancedBlock(false) && historiesMatch(one, other);
}

namespace {

// Records hold equal values when their items compare equal in turn, numbers as numbers, so that a value that is
// not a number never equals itself; they are compared where they are kept, without chains of their own.
bool sameRecord(KoDbObjectId first, KoDbObjectId second)
{
    kodb::InPlaceReader<KoDbXrecord> one;
    kodb::InPlaceReader<KoDbXrecord> other;
    // A record that cannot be read counts as different.
    return one.read(first) == Tarn::eOk && other.read(second) == Tarn::eOk && kodb::xrecord::sameItems(*one, *other);
}

} // namespace

// Compares the stored records directly, without evaluating a graph. True means equal data, but
// false only means that equality was not shown: missing or unreadable data gives it too.
bool sameInstanceData(KoDbBlockRefContext& one, KoDbBlockRefContext& other)
{
    const KoDbImpBlockRefContext& first = *one.imp();
    const KoDbImpBlockRefContext& second = *other.imp();
    if (!first.reference || !second.reference || first.graphKey.compare(second.graphKey) != 0)
        return false;
    // Entries under the same key are comparable only when both references come from one
    // definition.
    const KoDbObjectId definition = first.definitionId();
    if (definition.isNull() || definition != second.definitionId())
        return false;
    const KoDbObjectId firstData = cachedDictionary(first, kDataSuffix);
    const KoDbObjectId secondData = cachedDictionary(second, kDataSuffix);
    // Data missing on both sides is not taken as equal.
    if (firstData.isNull() || secondData.isNull())
        return false;
    kodb::InPlaceReader<KoDbDictionary> data;
    kodb::InPlaceReader<KoDbDictionary> otherData;
    // The equal count lets the loop below run over one side only. With keys a and b against a, b
    // and c, each key of the first would be found and the extra c would go unnoticed.
    if (data.read(firstData) != Tarn::eOk || otherData.read(secondData) != Tarn::eOk ||
        data->numEntries() != otherData->numEntries())
        return false;
    // Every entry of the one names a record equal to the other's under the same key.
    for (const auto& [name, id] : static_cast<const KoDbImpDictionary*>(data->imp())->index()) {
        KoDbObjectId otherRecord;
        if (otherData->getAt(name.c_str(), otherRecord) != Tarn::eOk || !sameRecord(id, otherRecord))
            return false;
    }
    return true;
}

bool sameHistories(KoDbBlockReference* first, KoDbBlockReference* second)
{
    // A null on either side counts as a match, even when the other reference has a history.
    if (!first || !second)
        return true;
    KoDbBlockRefContext one(first, u"TARN_ENHANCEDBLOCK");
    KoDbBlockRefContext other(second, u"TARN_ENHANCEDBLOCK");
    return sameHistories(one, other);
}

} // namespace kodb::dynblocks
