// Sharing representations between equivalent references: making one unique before it changes, compacting equal
// ones onto one block, refreshing them after their definition changed, copying, severing and removing them.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_protocol_reactor.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/text/attributes/attribute.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/references/reactors/protocol_reactors.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/representation_equivalence.h"
#include "parametric/dynblocks/references/representations/representation_index.h"
#include "parametric/dynblocks/references/representations/representation_tags.h"
#include "parametric/dynblocks/references/representations/result_reuse.h"

#include <map>
#include <memory>
#include <new>
#include <vector>

using namespace kodb::dynblocks;

// The equivalence reactors of block references

namespace kodb::dynblocks {

std::vector<KoDbBlockRepresentationEquivalence*> equivalenceReactors()
{
    std::vector<KoDbBlockRepresentationEquivalence*> reactors;
    // The list found when the reactors were attached is the one the registry gives for as long as they are.
    KoRxProtocolReactorList* list = attachedEquivalenceList();
    if (!list) {
        auto* services = KoRxDictionary::cast(korxSysRegistry()->getAt(u"ServiceDictionary"));
        auto* factory =
            services ? KoRxProtocolReactorManagerFactory::cast(services->getAt(u"ProtocolReactorManager")) : nullptr;
        KoRxProtocolReactorManager* manager = factory ? factory->managerForClass(KoDbBlockReference::desc()) : nullptr;
        list = manager ? manager->createReactorList(KoDbBlockRepresentationEquivalence::desc()) : nullptr;
    }
    if (!list)
        return reactors;
    std::unique_ptr<KoRxProtocolReactorIterator> walk(list->newIterator());
    for (; walk && !walk->done(); walk->next())
        if (auto* reactor = KoDbBlockRepresentationEquivalence::cast(walk->object()))
            reactors.push_back(reactor);
    return reactors;
}

bool needsRepresentation(const KoDbBlockReference* reference)
{
    for (KoDbBlockRepresentationEquivalence* reactor : equivalenceReactors())
        if (reactor->isApplicable(reference))
            return true;
    return false;
}

bool areEquivalent(const KoDbBlockReference* first, const KoDbBlockReference* second)
{
    for (KoDbBlockRepresentationEquivalence* reactor : equivalenceReactors())
        if (!reactor->isEquivalent(first, second))
            return false;
    return true;
}

Tarn::ErrorStatus checkReplacement(KoDbBlockReference* reference)
{
    Tarn::ErrorStatus first = Tarn::eOk;
    for (KoDbBlockRepresentationEquivalence* reactor : equivalenceReactors()) {
        const Tarn::ErrorStatus status = reactor->checkReplacement(reference);
        if (status != Tarn::eOk && first == Tarn::eOk)
            first = status;
        if (status == Tarn::eIllegalReplacement)
            return status;
    }
    return first;
}

} // namespace kodb::dynblocks

KORX_CONS_DEFINE_MEMBERS(KoDbImpBlockRepresentationEquivalence, KoDbBlockRepresentationEquivalence)

KoDbImpBlockRepresentationEquivalence::KoDbImpBlockRepresentationEquivalence() = default;

KoDbImpBlockRepresentationEquivalence::~KoDbImpBlockRepresentationEquivalence() = default;

bool KoDbImpBlockRepresentationEquivalence::isEquivalent(const KoDbBlockReference* first,
                                                         const KoDbBlockReference* second) const
{
    if (!first || !second)
        return true;
    KoDbBlockRepresentation* representation = blockRepresentation();
    if (!representation || !representation->hasRepresentation(first) || !representation->hasRepresentation(second))
        return false;
    // The contexts read the references; neither is changed. One context per reference answers both questions:
    // for a reference whose evaluation is ending, the context that evaluated it.
    std::unique_ptr<KoDbBlockRefContext> fresh;
    KoDbBlockRefContext* evaluated = evaluatedContextOf(first);
    if (!evaluated)
        fresh = std::make_unique<KoDbBlockRefContext>(const_cast<KoDbBlockReference*>(first), u"TARN_ENHANCEDBLOCK");
    KoDbBlockRefContext& one = evaluated ? *evaluated : *fresh;
    KoDbBlockRefContext other(const_cast<KoDbBlockReference*>(second), u"TARN_ENHANCEDBLOCK");
    // Equal instance data of one definition gives equal property values without evaluating the second reference:
    // its graph is the first one's, so it is enhanced when the first is.
    if (one.isEnhancedBlock(false)) {
        // Neither reference changes while their instance data and histories are compared: each one's data cache is
        // found once for every entry read.
        const HeldDataCache heldOne(*one.imp());
        const HeldDataCache heldOther(*other.imp());
        if (sameInstanceData(one, other))
            return historiesMatch(one, other);
    }
    return samePropertyValues(one, other) && sameHistories(one, other);
}

Tarn::ErrorStatus KoDbImpBlockRepresentationEquivalence::checkReplacement(KoDbBlockReference* reference)
{
    KoDbBlockRefContext context(reference, u"TARN_ENHANCEDBLOCK");
    const Tarn::ErrorStatus status = context.imp()->restoreState();
    // A history that no longer applies to the definition cannot rebuild the reference.
    return status == Tarn::eInvalidInput ? Tarn::eIllegalReplacement : status;
}

bool KoDbImpBlockRepresentationEquivalence::isApplicable(const KoDbBlockReference* reference) const
{
    KoDbBlockRefContext context(const_cast<KoDbBlockReference*>(reference), u"TARN_ENHANCEDBLOCK");
    return context.isEnhancedBlock(false);
}

// Blocks and their references

namespace {

constexpr const char16_t* kBlockTag = u"KoDbBlockRepBTag";

// The references of the block; with a limit, only the first ones.
std::vector<KoDbObjectId> referencesOf(KoDbObjectId blockId, Tarn::ErrorStatus& status, int most = -1)
{
    std::vector<KoDbObjectId> ids;
    KoDbBlockTableRecord* block = nullptr;
    status = kodbOpenKoDbObject(block, blockId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return ids;
    KoArray<KoDbObjectId> found;
    status = most < 0 ? block->getBlockReferenceIds(found) : block->getFirstBlockReferenceIds(found, most);
    (void)block->close();
    ids.reserve(static_cast<std::size_t>(found.length()));
    for (int i = 0; i < found.length(); ++i)
        ids.push_back(found[i]);
    return ids;
}

// Writes the block's tag with the handle of the original, or the null handle to clear it.
Tarn::ErrorStatus setBlockTag(KoDbObjectId blockId, const char16_t* handle)
{
    // The block is closed and the chain freed on every way out, a failed allocation's too.
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return block.status();
    const resbufPointer chain(koutBuildList(kodb::ztx::kXDataAppName, kBlockTag, kodb::ztx::kXDataInteger16, 1,
                                            kodb::ztx::kXDataHandle, handle, RTNONE));
    const Tarn::ErrorStatus status = chain.get() ? block->setXData(chain.get()) : Tarn::eOutOfMemory;
    (void)block.close();
    return status;
}

// The handle text that the block's tag holds; empty when it has none.
KoString blockTagHandle(KoDbObjectId blockId)
{
    KoString handle;
    // Held until the end, block and chain, so that a failed allocation while the handle is taken loses nothing
    // and leaves nothing open.
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return handle;
    const resbufPointer held(block->xData(kBlockTag));
    for (const resbuf* item = held.get(); item; item = item->rbnext)
        if (item->restype == kodb::ztx::kXDataHandle && item->resval.rstring)
            handle = item->resval.rstring;
    (void)block.close();
    return handle;
}

// The number of entities of a block and their extents.
struct BlockMeasure
{
    int count = 0;
    KoDbExtents extents;
};

Tarn::ErrorStatus measureBlock(KoDbObjectId blockId, BlockMeasure& measure)
{
    KoDbBlockTableRecord* block = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(block, blockId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (block->newIterator(walk) == Tarn::eOk) {
        for (; !walk->done(); walk->step())
            ++measure.count;
        delete walk;
    }
    (void)measure.extents.addBlockExt(block);
    (void)block->close();
    return Tarn::eOk;
}

bool sameMeasure(const BlockMeasure& first, const BlockMeasure& second)
{
    return first.count == second.count && first.extents.minPoint().isEqualTo(second.extents.minPoint()) &&
           first.extents.maxPoint().isEqualTo(second.extents.maxPoint());
}

// Another representation block of the original that an equivalent reference shows; null when there is none.
Tarn::ErrorStatus findEquivalentBlock(KoDbBlockRepresentation& representation, KoDbBlockReference* reference,
                                      KoDbObjectId& equivalent)
{
    equivalent.setNull();
    const KoDbObjectId original = representation.originalBlockTableRecord(reference);
    if (original.isNull())
        return Tarn::eNullObjectId;
    const KoDbObjectId current = reference->blockTableRecord();
    if (current.isNull())
        return Tarn::eInvalidInput;
    BlockMeasure measure;
    Tarn::ErrorStatus status = measureBlock(current, measure);
    if (status != Tarn::eOk)
        return status;
    // Only the blocks of this original that references may still show are looked at; one found without a
    // reference is set aside until a reference shows it again.
    std::vector<KoDbObjectId> blocks;
    status = candidateRepresentations(original, blocks);
    if (status != Tarn::eOk)
        return status;
    for (const KoDbObjectId block : blocks) {
        if (block == current)
            continue;
        // Only the first references are listed: a shared block may have very many.
        constexpr int kFirst = 4;
        Tarn::ErrorStatus listed = Tarn::eOk;
        std::vector<KoDbObjectId> references = referencesOf(block, listed, kFirst);
        if (listed != Tarn::eOk)
            continue;
        if (references.empty()) {
            setRepresentationAside(block);
            continue;
        }
        BlockMeasure other;
        if (measureBlock(block, other) != Tarn::eOk || !sameMeasure(measure, other))
            continue;
        for (std::size_t r = 0; r < references.size(); ++r) {
            KoDbBlockReference* candidate = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbObject(candidate, references[r], KoDb::kForRead);
            if (opened == Tarn::ePermanentlyErased) {
                // Every one listed so far is gone: the rest are listed too.
                if (r + 1 == references.size() && references.size() == static_cast<std::size_t>(kFirst))
                    references = referencesOf(block, listed);
                continue;
            }
            if (opened != Tarn::eOk)
                return opened;
            const bool same = areEquivalent(reference, candidate);
            (void)candidate->close();
            if (same)
                equivalent = block;
            else
                noteEquivalenceRefused();
            break;
        }
        if (!equivalent.isNull())
            return Tarn::eOk;
    }
    return Tarn::eOk;
}

} // namespace

// Carrying attributes over

namespace kodb::dynblocks {

namespace {

// Tags compare without regard to case.
struct TagLess
{
    bool operator()(const KoString& first, const KoString& second) const { return first.compareNoCase(second) < 0; }
};

} // namespace

Tarn::ErrorStatus carryAttributesOver(KoDbBlockReference* reference)
{
    // The attributes that keep their place in the block follow its definitions, by tag.
    std::map<KoString, KoDbObjectId, TagLess> locked;
    {
        std::unique_ptr<KoDbObjectIterator> walk(reference->attributeIterator());
        for (; walk && !walk->done(); walk->step()) {
            KoDbAttribute* attribute = nullptr;
            if (kodbOpenKoDbObject(attribute, walk->objectId(), KoDb::kForRead) != Tarn::eOk)
                continue;
            if (attribute->lockPositionInBlock() && attribute->tagConst())
                locked.emplace(KoString(attribute->tagConst()), walk->objectId());
            (void)attribute->close();
        }
    }
    if (locked.empty())
        return Tarn::eOk;
    KoDbBlockRepresentation* representation = blockRepresentation();
    KoDbObjectId definitionBlock =
        representation ? representation->originalBlockTableRecord(reference) : KoDbObjectId::kNull;
    if (definitionBlock.isNull())
        definitionBlock = reference->blockTableRecord();
    KoDbBlockTableRecord* block = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(block, definitionBlock, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    if (!block->hasAttributeDefinitions()) {
        (void)block->close();
        return Tarn::eOk;
    }
    const KoGeMatrix3d transform = reference->blockTransform();
    KoDbBlockTableRecordIterator* walk = nullptr;
    status = block->newIterator(walk);
    for (; status == Tarn::eOk && walk && !walk->done(); walk->step()) {
        KoDbObjectId id;
        KoDbAttributeDefinition* definition = nullptr;
        if (walk->getEntityId(id) != Tarn::eOk || kodbOpenKoDbObject(definition, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        const auto found = locked.find(KoString(definition->tagConst() ? definition->tagConst() : u""));
        KoDbAttribute* attribute = nullptr;
        if (found != locked.end() && kodbOpenKoDbObject(attribute, found->second, KoDb::kForWrite) == Tarn::eOk) {
            // The value is the attribute's own; only its place and look come from the definition.
            const KoString text(attribute->textStringConst() ? attribute->textStringConst() : u"");
            Tarn::ErrorStatus carried = attribute->setAttributeFromBlock(definition, transform);
            if (carried == Tarn::eOk)
                carried = attribute->setTextString(text.kwszPtr());
            if (carried == Tarn::eOk)
                carried = attribute->setLockPositionInBlock(true);
            (void)attribute->close();
            if (carried != Tarn::eOk)
                status = carried;
        }
        (void)definition->close();
    }
    delete walk;
    (void)block->close();
    return status;
}

} // namespace kodb::dynblocks

// The operations

Tarn::ErrorStatus KoDbBlockRepresentation::createUniqueRepresentation(KoDbBlockReference* reference)
{
    const Tarn::ErrorStatus checked = checkReference(reference);
    if (checked != Tarn::eOk)
        return checked;
    if (!hasRepresentation(reference))
        return createRepresentation(reference);
    if (reference->objectId().isNull())
        return Tarn::eOk;
    const KoDbObjectId current = reference->blockTableRecord();
    Tarn::ErrorStatus status = Tarn::eOk;
    // A reference that an edit taken back pointed at its definition again keeps the data of its representation but
    // shows no copy: it gets one, as a reference that shares its block does, whatever else shows the definition.
    const bool showsOriginal = current == originalBlockTableRecord(reference);
    if (!showsOriginal && referencesOf(current, status, 2).size() <= 1 && status == Tarn::eOk) {
        // An erased reference that showed the block may be put back: it keeps what it showed.
        KoDbBlockTableRecord* block = nullptr;
        status = kodbOpenKoDbObject(block, current, KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        KoArray<KoDbObjectId> erased;
        status = block->getErasedBlockReferenceIds(erased);
        (void)block->close();
        if (status != Tarn::eOk || erased.isEmpty())
            return status;
    }
    if (status != Tarn::eOk)
        return status;
    // Shared with equivalent references: this one gets a copy of its own, which names the same original.
    KoDbObjectId copyId;
    status = createRepresentationBlock(current, copyId);
    if (status == Tarn::eOk)
        status = cloneBlockEntities(current, copyId);
    return status == Tarn::eOk ? pointReferenceAt(reference, copyId) : status;
}

Tarn::ErrorStatus KoDbBlockRepresentation::destroyRepresentation(KoDbBlockReference* reference)
{
    if (!reference)
        return Tarn::eNullObjectPointer;
    const KoDbObjectId original = originalBlockTableRecord(reference);
    if (!original.isValid())
        return Tarn::eOk;
    if (reference->objectId().isNull())
        return Tarn::eNoDatabase;
    const Tarn::ErrorStatus checked = checkReference(reference);
    if (checked != Tarn::eOk)
        return checked;
    const KoDbObjectId shown = reference->blockTableRecord();
    Tarn::ErrorStatus status = pointReferenceAt(reference, original);
    if (status != Tarn::eOk)
        return status;
    const bool wasRead = !reference->isWriteEnabled();
    if (wasRead && reference->upgradeOpen() != Tarn::eOk)
        return Tarn::eNotOpenForWrite;
    status = removeRepresentationDictionary(reference);
    const Tarn::ErrorStatus carried = carryAttributesOver(reference);
    if (wasRead)
        (void)reference->downgradeOpen();
    if (status == Tarn::eOk)
        status = carried;
    // The block the reference showed alone goes with the representation.
    return status != Tarn::eOk ? status : eraseUnshownRepresentation(shown, original);
}

Tarn::ErrorStatus KoDbBlockRepresentation::severRepresentation(KoDbBlockReference* reference, const KoString& name)
{
    if (!reference)
        return Tarn::eNullObjectPointer;
    if (reference->objectId().isNull())
        return Tarn::eNoDatabase;
    Tarn::ErrorStatus status = createUniqueRepresentation(reference);
    if (status != Tarn::eOk)
        return status;
    const bool wasRead = !reference->isWriteEnabled();
    if (wasRead && reference->upgradeOpen() != Tarn::eOk)
        return Tarn::eNotOpenForWrite;
    status = removeRepresentationDictionary(reference);
    if (wasRead)
        (void)reference->downgradeOpen();
    if (status != Tarn::eOk)
        return status;
    const KoDbObjectId blockId = reference->blockTableRecord();
    status = setBlockTag(blockId, u"0");
    if (status != Tarn::eOk || name.isEmpty())
        return status;
    KoDbBlockTable* table = nullptr;
    status = kodbOpenKoDbObject(table, reference->database()->blockTableId(), KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const bool taken = table->has(name.kwszPtr());
    (void)table->close();
    if (taken)
        return Tarn::eDuplicateKey;
    KoDbBlockTableRecord* block = nullptr;
    status = kodbOpenKoDbObject(block, blockId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = block->setName(name.kwszPtr());
    (void)block->close();
    return status;
}

Tarn::ErrorStatus KoDbBlockRepresentation::compactRepresentation(KoDbBlockReference* reference)
{
    if (!reference)
        return Tarn::eNullObjectPointer;
    KoDbObjectId equivalent;
    // The search changes nothing: one that finds no memory leaves the reference its own block, as one that finds
    // no equivalent does.
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        status = findEquivalentBlock(*this, reference, equivalent);
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
    if (status != Tarn::eOk || equivalent.isNull())
        return status;
    const KoDbObjectId current = reference->blockTableRecord();
    std::vector<KoDbObjectId> others = referencesOf(current, status);
    status = pointReferenceAt(reference, equivalent);
    if (status != Tarn::eOk)
        return status;
    for (const KoDbObjectId id : others) {
        if (id == reference->objectId())
            continue;
        KoDbBlockReference* other = nullptr;
        if (kodbOpenKoDbObject(other, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        status = other->setBlockTableRecord(equivalent);
        (void)other->close();
        if (status != Tarn::eOk)
            return status;
    }
    // Every reference that showed the block shows the equivalent now: the block holds what no one reaches.
    setRepresentationAside(current);
    return eraseUnshownRepresentation(current, originalBlockTableRecord(reference));
}

Tarn::ErrorStatus KoDbBlockRepresentation::refreshRepresentation(KoDbBlockReference* reference)
{
    if (!reference)
        return Tarn::eNullObjectPointer;
    if (reference->objectId().isNull())
        return Tarn::eNoDatabase;
    if (!hasRepresentation(reference))
        return Tarn::eNoRepresentation;
    if (!needsRepresentation(reference))
        return destroyRepresentation(reference);
    const KoDbObjectId original = originalBlockTableRecord(reference);
    const KoDbObjectId old = reference->blockTableRecord();
    Tarn::ErrorStatus status = carryAttributesOver(reference);
    KoDbObjectId fresh;
    if (status == Tarn::eOk)
        status = createRepresentationBlock(original, fresh);
    if (status == Tarn::eOk)
        status = tagBlockEntities(original);
    if (status == Tarn::eOk)
        status = cloneBlockEntities(original, fresh);
    if (status == Tarn::eOk)
        status = pointReferenceAt(reference, fresh);
    if (status != Tarn::eOk)
        return status;
    // While the reference is evaluated again on the new block, the old one represents nothing, so that the
    // evaluation does not find it as an equivalent.
    const KoString oldTag = blockTagHandle(old);
    if (!oldTag.isEmpty())
        (void)setBlockTag(old, u"0");
    status = checkReplacement(reference);
    if (!oldTag.isEmpty())
        (void)setBlockTag(old, oldTag.kwszPtr());
    // The old block goes once no reference shows it.
    const Tarn::ErrorStatus erased = eraseUnshownRepresentation(old, original);
    // A history that does not apply to the new definition leaves the reference showing the definition itself.
    if (status == Tarn::eIllegalReplacement) {
        // The refresh did what it could: the reference is sound, only without its values.
        (void)destroyRepresentation(reference);
        return erased;
    }
    return status != Tarn::eOk ? status : erased;
}

namespace {

constexpr const char16_t* kCacheKey = u"AppDataCache";

bool isErasedStatus(Tarn::ErrorStatus status)
{
    return status == Tarn::eWasErased || status == Tarn::ePermanentlyErased;
}

// The keys and ids of the entries of a reference's data cache.
std::vector<std::pair<KoString, KoDbObjectId>> cacheEntries(KoDbBlockRepresentation& representation,
                                                            KoDbBlockReference* reference)
{
    std::vector<std::pair<KoString, KoDbObjectId>> entries;
    KoDbDictionary* cache = nullptr;
    if (!representation.hasRepresentationDataCache(reference) ||
        representation.openRepresentationDataCache(reference, KoDb::kForRead, cache) != Tarn::eOk)
        return entries;
    std::unique_ptr<KoDbDictionaryIterator> walk(cache->newIterator());
    for (; walk && !walk->done(); walk->next())
        entries.emplace_back(KoString(walk->name()), walk->objectId());
    (void)cache->close();
    return entries;
}

// Gives the reference a data cache with clones of the entries under their keys. The old cache stays until every
// clone has been made; a failed clone is returned with the old cache in place.
Tarn::ErrorStatus replaceCache(KoDbBlockReference* reference,
                               const std::vector<std::pair<KoString, KoDbObjectId>>& entries)
{
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus status = openRepresentationDictionary(reference, KoDb::kForWrite, dictionary);
    if (status != Tarn::eOk)
        return status;
    auto* fresh = new KoDbDictionary;
    fresh->setTreatElementsAsHard(true);
    KoDbObjectId freshId;
    // Added under a passing name first, so that the old cache stays findable until the clones are in.
    status = dictionary->setAt(u"*", fresh, freshId);
    if (status != Tarn::eOk) {
        delete fresh;
        (void)dictionary->close();
        return status;
    }
    (void)fresh->close();
    for (const auto& [key, id] : entries) {
        KoArray<KoDbObjectId> ids;
        ids.append(id);
        KoDbIdMapping mapping;
        status = reference->database()->deepCloneObjects(ids, freshId, mapping);
        KoDbIdPair pair(id, KoDbObjectId::kNull, false, false, false);
        if (status == Tarn::eOk && (!mapping.compute(pair) || pair.value().isNull()))
            status = Tarn::eInvalidInput;
        KoDbDictionary* target = nullptr;
        if (status == Tarn::eOk)
            status = kodbOpenKoDbObject(target, freshId, KoDb::kForWrite);
        if (status == Tarn::eOk) {
            KoString given;
            if (target->nameAt(pair.value(), given) == Tarn::eOk && given.compare(key) != 0 &&
                !target->setName(given.kwszPtr(), key.kwszPtr()))
                status = Tarn::eDuplicateKey;
            (void)target->close();
        }
        if (status != Tarn::eOk)
            break;
    }
    KoDbObjectId old;
    if (status == Tarn::eOk) {
        KoString passing;
        status = dictionary->nameAt(freshId, passing);
        if (status == Tarn::eOk && dictionary->remove(kCacheKey, old) == Tarn::eOk) {
            KoDbObject* gone = nullptr;
            if (kodbOpenKoDbObject(gone, old, KoDb::kForWrite) == Tarn::eOk) {
                (void)gone->erase();
                (void)gone->close();
            }
        }
        if (status == Tarn::eOk && !dictionary->setName(passing.kwszPtr(), kCacheKey))
            status = Tarn::eDuplicateKey;
    } else {
        // The clones made so far go with the new cache.
        KoDbObject* gone = nullptr;
        if (dictionary->remove(freshId) == Tarn::eOk &&
            kodbOpenKoDbObject(gone, freshId, KoDb::kForWrite) == Tarn::eOk) {
            (void)gone->erase();
            (void)gone->close();
        }
    }
    (void)dictionary->close();
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbBlockRepresentation::refreshAllRepresentations(KoDbObjectId originalId)
{
    if (originalId.isNull())
        return Tarn::eNullObjectId;
    KoDbObjectIdArray blocks;
    Tarn::ErrorStatus status = getRepresentations(originalId, blocks);
    if (status != Tarn::eOk)
        return status;
    for (int b = 0; b < blocks.length(); ++b) {
        std::vector<KoDbObjectId> references = referencesOf(blocks[b], status);
        if (status != Tarn::eOk)
            return status;
        // Erased references are passed over in every step; those that need no representation any longer lose it.
        std::vector<KoDbObjectId> kept;
        for (auto id = references.rbegin(); id != references.rend(); ++id) {
            KoDbBlockReference* reference = nullptr;
            const Tarn::ErrorStatus opened = kodbOpenKoDbObject(reference, *id, KoDb::kForRead);
            if (isErasedStatus(opened))
                continue;
            if (opened != Tarn::eOk)
                return opened;
            const bool needed = needsRepresentation(reference);
            if (!needed)
                status = destroyRepresentation(reference);
            (void)reference->close();
            if (status != Tarn::eOk)
                return status;
            if (needed)
                kept.insert(kept.begin(), *id);
        }
        if (kept.empty())
            continue;
        KoDbBlockReference* first = nullptr;
        status = kodbOpenKoDbObject(first, kept.front(), KoDb::kForWrite);
        if (isErasedStatus(status))
            continue;
        if (status != Tarn::eOk)
            return status;
        status = refreshRepresentation(first);
        const KoDbObjectId fresh = first->blockTableRecord();
        const bool sharesBlock = hasRepresentation(first);
        const auto entries = cacheEntries(*this, first);
        (void)first->close();
        if (status != Tarn::eOk)
            return status;
        if (!sharesBlock)
            continue;
        for (std::size_t i = 1; i < kept.size(); ++i) {
            KoDbBlockReference* other = nullptr;
            status = kodbOpenKoDbObject(other, kept[i], KoDb::kForWrite);
            if (isErasedStatus(status))
                continue;
            if (status != Tarn::eOk)
                return status;
            status = carryAttributesOver(other);
            if (status == Tarn::eOk)
                status = other->setBlockTableRecord(fresh);
            if (status == Tarn::eOk && hasRepresentationDataCache(other))
                status = replaceCache(other, entries);
            (void)other->close();
            if (status != Tarn::eOk)
                return status;
        }
        // Every reference that showed the block shows the refreshed one now.
        status = eraseUnshownRepresentation(blocks[b], originalId);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRepresentation::copyRepresentation(KoDbBlockReference* source,
                                                              const KoDbObjectIdArray& targets)
{
    if (!source)
        return Tarn::eNullObjectPointer;
    if (!hasRepresentation(source))
        return Tarn::eNoRepresentation;
    if (source->objectId().isNull())
        return Tarn::eNoDatabase;
    KoDbDictionary* sourceDictionary = nullptr;
    Tarn::ErrorStatus status = openRepresentationDictionary(source, KoDb::kForRead, sourceDictionary);
    if (status != Tarn::eOk)
        return status;
    const KoDbObjectId dictionaryId = sourceDictionary->objectId();
    (void)sourceDictionary->close();
    for (int t = 0; t < targets.length(); ++t) {
        KoDbBlockReference* target = nullptr;
        status = kodbOpenKoDbObject(target, targets[t], KoDb::kForWrite);
        if (isErasedStatus(status))
            continue;
        if (status != Tarn::eOk)
            return status;
        status = destroyRepresentation(target);
        if (status == Tarn::eOk)
            status = target->setBlockTableRecord(source->blockTableRecord());
        if (status == Tarn::eOk && target->extensionDictionary().isNull())
            status = target->createExtensionDictionary();
        if (status == Tarn::eOk) {
            KoArray<KoDbObjectId> ids;
            ids.append(dictionaryId);
            KoDbIdMapping mapping;
            status = source->database()->deepCloneObjects(ids, target->extensionDictionary(), mapping);
            KoDbIdPair pair(dictionaryId, KoDbObjectId::kNull, false, false, false);
            KoDbDictionary* extension = nullptr;
            if (status == Tarn::eOk && mapping.compute(pair) && !pair.value().isNull() &&
                kodbOpenKoDbObject(extension, target->extensionDictionary(), KoDb::kForWrite) == Tarn::eOk) {
                KoString given;
                if (extension->nameAt(pair.value(), given) == Tarn::eOk &&
                    given.compare(u"KoDbBlockRepresentation") != 0 &&
                    !extension->setName(given.kwszPtr(), u"KoDbBlockRepresentation"))
                    status = Tarn::eDuplicateKey;
                (void)extension->close();
            }
        }
        (void)target->close();
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}
