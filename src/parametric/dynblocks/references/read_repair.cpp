// Dynamic block definitions as a drawing is read: names that an anonymous definition kept are given back, and the
// anonymous copies of definitions that early releases left are merged into them.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "parametric/dynblocks/references/reference_imp.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kTrueNameApp = u"KoDbDynamicBlockTrueName";
constexpr const char16_t* kRepresentationKey = u"KoDbBlockRepresentation";
constexpr const char16_t* kCacheKey = u"AppDataCache";
constexpr std::int16_t kGroupText = 1000;
// Drawings of this release or later, or of a later maintenance release of the one before, keep no anonymous
// copies of definitions to merge.
constexpr std::int32_t kMergedFromVersion = 26;
constexpr std::int32_t kMergedAfterMaintenance = 39;

// The name that a dynamic block definition keeps as its true name; false when it keeps none.
bool trueNameOf(const KoDbBlockTableRecord* block, std::u16string& name)
{
    // Held until the end, so that a failed allocation while the name is taken loses nothing.
    const resbufPointer held(block->xData(kTrueNameApp));
    resbuf* chain = held.get();
    bool found = false;
    for (const resbuf* item = chain ? chain->rbnext : nullptr; item && !found; item = item->rbnext)
        if (item->restype == kGroupText) {
            name = item->resval.rstring ? item->resval.rstring : u"";
            found = true;
        }
    return found;
}

bool hasGraph(const KoDbBlockTableRecord* block)
{
    return KoDbEvalGraph::hasGraph(block, kodbEnhancedBlockKey);
}

// The name the block takes: the true name when it is free, else with force the first numbered form that is.
Tarn::ErrorStatus chooseName(const KoDbBlockTableRecord* block, const std::u16string& trueName, bool force,
                             std::u16string& chosen, bool& numbered)
{
    KoDbBlockTable* table = nullptr;
    const Tarn::ErrorStatus opened =
        block->database() ? block->database()->getSymbolTable(table, KoDb::kForRead) : Tarn::eNoDatabase;
    if (opened != Tarn::eOk)
        return opened;
    numbered = false;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!table->has(trueName.c_str())) {
        chosen = trueName;
    } else if (!force) {
        status = Tarn::eDuplicateBlockDefinition;
    } else {
        for (std::uint32_t n = 0;; ++n) {
            std::u16string candidate = trueName + u"$";
            for (const char c : std::to_string(n))
                candidate += static_cast<char16_t>(c);
            candidate += u"$";
            if (!table->has(candidate.c_str())) {
                chosen = candidate;
                numbered = true;
                break;
            }
        }
    }
    (void)table->close();
    return status;
}

// The ids of the block table's records, in table order.
Tarn::ErrorStatus blockIds(KoDbDatabase* database, std::vector<KoDbObjectId>& ids)
{
    // The table closes and the iterator goes also when the list finds no room.
    KoDbObjectPointer<KoDbBlockTable> table(database->blockTableId(), KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return table.status();
    KoDbBlockTableIterator* made = nullptr;
    const Tarn::ErrorStatus status = table->newIterator(made);
    const std::unique_ptr<KoDbBlockTableIterator> iterator(made);
    if (status == Tarn::eOk) {
        for (; !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            if (iterator->getRecordId(id) == Tarn::eOk)
                ids.push_back(id);
        }
    }
    return status;
}

struct Candidate
{
    KoDbObjectId id;
    bool anonymous = false;
    bool graph = false;
};

std::vector<Candidate> describe(const std::vector<KoDbObjectId>& ids)
{
    std::vector<Candidate> blocks;
    for (const KoDbObjectId id : ids) {
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        blocks.push_back({id, block->isAnonymous(), hasGraph(block)});
        (void)block->close();
    }
    return blocks;
}

bool sameDefinition(KoDbObjectId first, KoDbObjectId second)
{
    KoDbBlockTableRecord* a = nullptr;
    if (kodbOpenKoDbObject(a, first, KoDb::kForRead) != Tarn::eOk)
        return false;
    KoDbBlockTableRecord* b = nullptr;
    bool same = false;
    if (kodbOpenKoDbObject(b, second, KoDb::kForRead) == Tarn::eOk) {
        same = kodbEqualBlockDefinitions(a, b);
        (void)b->close();
    }
    (void)a->close();
    return same;
}

// Points every reference of an anonymous copy at the definition it copies; the copy no longer stands for it.
Tarn::ErrorStatus retarget(const Candidate& copy, const std::map<KoDbObjectId, KoDbObjectId>& mapped,
                           std::vector<KoDbObjectId>& retargeted)
{
    KoDbBlockTableRecord* block = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(block, copy.id, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoArray<KoDbObjectId> references;
    status = block->getBlockReferenceIds(references);
    (void)block->close();
    if (status != Tarn::eOk)
        return status;
    KoDbBlockRepresentation* representation = kodb::dynblocks::blockRepresentation();
    KoDbObjectId made;
    bool found = false;
    for (int i = 0; i < references.length() && !found; ++i) {
        KoDbBlockReference* reference = nullptr;
        if (kodbOpenKoDbObject(reference, references[i], KoDb::kForRead) != Tarn::eOk)
            continue;
        found = true;
        made = representation ? representation->originalBlockTableRecord(reference) : KoDbObjectId::kNull;
        (void)reference->close();
    }
    auto target = mapped.end();
    if (!made.isNull())
        target = mapped.find(made);
    else if (copy.graph)
        target = mapped.find(copy.id);
    if (target == mapped.end())
        return Tarn::eOk;
    Tarn::ErrorStatus last = Tarn::eOk;
    for (int i = 0; i < references.length(); ++i) {
        KoDbBlockReference* reference = nullptr;
        if (kodbOpenKoDbObject(reference, references[i], KoDb::kForWrite) != Tarn::eOk)
            continue;
        const Tarn::ErrorStatus pointed = representation && representation->hasRepresentation(reference)
                                              ? kodb::dynblocks::writeRepresentationData(reference, target->second)
                                              : reference->setBlockTableRecord(target->second);
        if (pointed != Tarn::eOk)
            last = pointed;
        (void)reference->close();
    }
    if (copy.graph && kodbOpenKoDbObject(block, copy.id, KoDb::kForWrite) == Tarn::eOk) {
        const Tarn::ErrorStatus removed = KoDbEvalGraph::removeGraph(block, kodbEnhancedBlockKey);
        if (removed != Tarn::eOk)
            last = removed;
        (void)block->close();
    }
    if (!references.isEmpty())
        retargeted.push_back(copy.id);
    return last;
}

// A representation that its references now share with others of equal values is merged into theirs.
Tarn::ErrorStatus compactRetargeted(const std::vector<KoDbObjectId>& retargeted)
{
    KoDbBlockRepresentation* representation = kodb::dynblocks::blockRepresentation();
    Tarn::ErrorStatus last = Tarn::eOk;
    for (const KoDbObjectId id : retargeted) {
        KoDbBlockTableRecord* block = nullptr;
        if (!representation || kodbOpenKoDbObject(block, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoArray<KoDbObjectId> references;
        (void)block->getFirstBlockReferenceIds(references, 1);
        (void)block->close();
        KoDbBlockReference* reference = nullptr;
        if (references.isEmpty() || kodbOpenKoDbObject(reference, references[0], KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (representation->hasRepresentation(reference)) {
            const Tarn::ErrorStatus compacted = representation->compactRepresentation(reference);
            if (compacted != Tarn::eOk)
                last = compacted;
        }
        (void)reference->close();
    }
    return last;
}

// The dictionary under the key of the owner dictionary, its entries made hard owned; the null id when there is
// none.
KoDbObjectId ownEntriesHard(KoDbObjectId ownerId, const std::u16string& key)
{
    KoDbDictionary* owner = nullptr;
    if (kodbOpenKoDbObject(owner, ownerId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    const bool found = owner->getAt(key.c_str(), id) == Tarn::eOk;
    (void)owner->close();
    KoDbDictionary* dictionary = nullptr;
    if (!found || kodbOpenKoDbObject(dictionary, id, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    if (!dictionary->isTreatElementsAsHard() && dictionary->upgradeOpen() == Tarn::eOk)
        dictionary->setTreatElementsAsHard(true);
    (void)dictionary->close();
    return id;
}

// Drawings written before kept a reference's representation dictionary, its data cache and the reference's
// instance data owned soft, so that a wblock left them behind: the references of dynamic definitions and of the
// anonymous blocks that represent them own them hard from the read on.
void ownRepresentationDataHard(const std::vector<Candidate>& blocks)
{
    const std::u16string graphKey(kodbEnhancedBlockKey);
    for (const Candidate& block : blocks) {
        if (!block.anonymous && !block.graph)
            continue;
        KoDbBlockTableRecord* record = nullptr;
        if (kodbOpenKoDbObject(record, block.id, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoArray<KoDbObjectId> references;
        const Tarn::ErrorStatus listed = record->getBlockReferenceIds(references);
        (void)record->close();
        if (listed != Tarn::eOk)
            continue;
        for (const KoDbObjectId id : references) {
            KoDbBlockReference* reference = nullptr;
            if (kodbOpenKoDbObject(reference, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            const KoDbObjectId extension = reference->extensionDictionary();
            (void)reference->close();
            const KoDbObjectId representation =
                extension.isNull() ? KoDbObjectId::kNull : ownEntriesHard(extension, kRepresentationKey);
            const KoDbObjectId cache =
                representation.isNull() ? KoDbObjectId::kNull : ownEntriesHard(representation, kCacheKey);
            if (cache.isNull())
                continue;
            for (const char16_t* suffix : {kodb::dynblocks::kDataSuffix, kodb::dynblocks::kHistoryDataSuffix})
                (void)ownEntriesHard(cache, graphKey + suffix);
        }
    }
}

} // namespace

Tarn::ErrorStatus kodbiRestoreDynamicBlockName(KoDbBlockTableRecord* block, bool force, const char16_t* name)
{
    if (!block || !block->isAnonymous() || !hasGraph(block))
        return Tarn::eNullPtr;
    std::u16string trueName;
    if (!trueNameOf(block, trueName) || (trueName.empty() && (!name || !*name)))
        return Tarn::eNullPtr;
    std::u16string chosen = name && *name ? name : u"";
    bool numbered = false;
    if (chosen.empty()) {
        const Tarn::ErrorStatus picked = chooseName(block, trueName, force, chosen, numbered);
        if (picked != Tarn::eOk)
            return picked;
    }
    block->assertWriteEnabled();
    static_cast<KoDbImpBlockTableRecord*>(block->imp())->setAnonymous(false);
    // A dynamic block definition keeps the name it takes as its true name.
    const Tarn::ErrorStatus renamed = block->setName(chosen.c_str());
    if (renamed != Tarn::eOk)
        return renamed;
    return kodb::dynblocks::writePurgePreventer(block);
}

Tarn::ErrorStatus kodbiRepairDynamicBlocks(KoDbDatabase* database, std::int32_t version, std::int32_t maintenance)
{
    if (!database)
        return Tarn::eNoDatabase;
    std::vector<KoDbObjectId> ids;
    Tarn::ErrorStatus last = blockIds(database, ids);
    if (last != Tarn::eOk)
        return last;
    ownRepresentationDataHard(describe(ids));
    // Every anonymous definition that kept its name takes it back, when no block has taken it since.
    for (const Candidate& block : describe(ids)) {
        if (!block.anonymous || !block.graph)
            continue;
        KoDbBlockTableRecord* record = nullptr;
        if (kodbOpenKoDbObject(record, block.id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        (void)kodbiRestoreDynamicBlockName(record, false);
        (void)record->close();
    }
    if (version >= kMergedFromVersion || maintenance > kMergedAfterMaintenance)
        return Tarn::eOk;

    // Early releases kept a definition's anonymous copies with graphs of their own: each copy is mapped to the
    // named definition it equals, or becomes one.
    const std::vector<Candidate> blocks = describe(ids);
    std::map<KoDbObjectId, KoDbObjectId> mapped;
    std::vector<KoDbObjectId> unmatched;
    for (const Candidate& block : blocks) {
        if (!block.anonymous || !block.graph)
            continue;
        KoDbBlockTableRecord* record = nullptr;
        if (kodbOpenKoDbObject(record, block.id, KoDb::kForRead) != Tarn::eOk)
            continue;
        std::u16string trueName;
        const bool named = trueNameOf(record, trueName) && !trueName.empty();
        (void)record->close();
        KoDbBlockTable* table = nullptr;
        KoDbObjectId existing;
        if (named && database->getSymbolTable(table, KoDb::kForRead) == Tarn::eOk) {
            if (table->getAt(trueName.c_str(), existing) != Tarn::eOk)
                existing.setNull();
            (void)table->close();
        }
        if (!existing.isNull() && existing != block.id && sameDefinition(existing, block.id)) {
            mapped[block.id] = existing;
            KoDbImpDatabase::of(database)->setFullSaveRequired(true);
        } else {
            unmatched.push_back(block.id);
        }
    }
    for (std::size_t i = 0; i < unmatched.size(); ++i) {
        KoDbBlockTableRecord* record = nullptr;
        if (kodbOpenKoDbObject(record, unmatched[i], KoDb::kForWrite) != Tarn::eOk)
            continue;
        const Tarn::ErrorStatus restored = kodbiRestoreDynamicBlockName(record, true);
        (void)record->close();
        if (restored != Tarn::eOk) {
            last = restored;
            continue;
        }
        for (std::size_t j = unmatched.size(); j-- > i + 1;)
            if (sameDefinition(unmatched[i], unmatched[j])) {
                mapped[unmatched[j]] = unmatched[i];
                unmatched.erase(unmatched.begin() + static_cast<std::ptrdiff_t>(j));
            }
    }
    std::vector<KoDbObjectId> retargeted;
    for (const Candidate& block : describe(ids)) {
        if (!block.anonymous)
            continue;
        const Tarn::ErrorStatus status = retarget(block, mapped, retargeted);
        if (status != Tarn::eOk)
            last = status;
    }
    const Tarn::ErrorStatus compacted = compactRetargeted(retargeted);
    return compacted != Tarn::eOk ? compacted : last;
}
