#pragma once

#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/parametric/dynblocks/block_clone_reactor.h>
#include <kodb/runtime/classes/rx_event.h>

#include <memory>
#include <vector>

class KoDbBlockReference;

/// Carries the graphs of block definitions into their clones while a clone between drawings runs, and compacts
/// the representations of the cloned dynamic blocks when the clone is over. Blocks that the destination kept in
/// place of a source block (its duplicates) keep their own graph.
class KODB_API KoDbEvalGraphCloneReactor : public KoDbBlockCloneReactor, public KoRxEventReactor
{
public:
    KoDbEvalGraphCloneReactor();
    ~KoDbEvalGraphCloneReactor() override;
    KoDbEvalGraphCloneReactor(const KoDbEvalGraphCloneReactor&) = delete;
    KoDbEvalGraphCloneReactor& operator=(const KoDbEvalGraphCloneReactor&) = delete;

    /// The pair hook: a source block, the block it became and what that block maps to in turn. The pair (source,
    /// clone) goes into the first map and (clone, third) into the second, each replacing an entry of its key.
    void addDuplicateBlockIds(KoDbObjectId source, KoDbObjectId clone, KoDbObjectId third) override;
    /// The status of the last pair added by the hook, or of the lookup that stopped it.
    Tarn::ErrorStatus pairHookStatus() const { return mHookStatus; }
    const KoDbIdMapping& duplicatePairs() const { return *mFirst; }
    const KoDbIdMapping& duplicateTargets() const { return *mSecond; }

    void useBegins() override;
    void useEnds() override;

    void beginDeepCloneXlation(KoDbIdMapping& idMap, Tarn::ErrorStatus* status) override;
    void abortDeepClone(KoDbIdMapping& idMap) override;
    void endDeepClone(KoDbIdMapping& idMap) override;
    void databaseToBeDestroyed(KoDbDatabase* database) override;

private:
    void carryGraph(KoDbIdMapping& idMap, KoDbObjectId source, KoDbObjectId clone);
    void reset();

    bool mBusy = false;
    bool mListening = false;
    Tarn::ErrorStatus mHookStatus = Tarn::eOk;
    std::unique_ptr<KoDbIdMapping> mFirst = std::make_unique<KoDbIdMapping>();
    std::unique_ptr<KoDbIdMapping> mSecond = std::make_unique<KoDbIdMapping>();
    std::unique_ptr<KoDbIdMapping> mKept = std::make_unique<KoDbIdMapping>();
};

namespace kodb::dynblocks {

/// Gathers the ids of block references that carry a block representation, each admitted by the collector's test.
class DynamicReferenceCollector
{
public:
    virtual ~DynamicReferenceCollector() = default;
    /// Whether the reference, whose representation stands for the original block, joins the list; by default
    /// every such reference does.
    virtual bool accepts(const KoDbBlockReference& reference, KoDbObjectId original) const;
    const std::vector<KoDbObjectId>& ids() const { return mIds; }
    void add(KoDbObjectId id) { mIds.push_back(id); }

private:
    std::vector<KoDbObjectId> mIds;
};

/// Adds the reference to the collector when it carries a block representation that the collector accepts; eOk
/// also when it carries none. A null id gives eNullObjectId, a failed open its status (erased references open
/// too), an object that is no block reference eNotThatKindOfClass.
Tarn::ErrorStatus collectDynamicReference(DynamicReferenceCollector& collector, KoDbObjectId referenceId);

/// Compacts the representations of the references of each listed block: the first direct reference that has
/// representation data is compacted, which joins it with its equals.
void compactRepresentationsAfterClone(const std::vector<KoDbObjectId>& blocks);

} // namespace kodb::dynblocks
