#pragma once

// The state of block reference contexts and representations.

#include <kodb/database/ids/object_id.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>

#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/objects/object_imp.h"

#include <map>
#include <memory>
#include <vector>

class KoDbImpBlockRefContext
{
public:
    explicit KoDbImpBlockRefContext(KoDbBlockRefContext* owner) : mOwner(owner) {}

    /// Drops the copy of the definition's graph and what was made from it.
    void dropGraphCopy();
    /// Forgets what the last property set left for the next evaluation.
    void resetPending();
    /// Copies the definition's graph on first need: eNotApplicable when the definition cannot be opened,
    /// eGraphContainsProxies when the copy holds proxy nodes.
    Tarn::ErrorStatus makeGraphCopy();
    /// The block table record whose graph the reference evaluates: the original of its representation, or
    /// its own record.
    KoDbObjectId definitionId() const;
    /// Gives every element of the copy its instance data from the reference's dictionary under the suffix, once.
    Tarn::ErrorStatus loadInstanceData(const char16_t* suffix);
    /// Adds the last edit to the reference's history when its element needs one, compressing it by the
    /// element's rule: a displacement of a grip or point adds to the one before it.
    Tarn::ErrorStatus recordHistory();
    /// Writes the instance data of the elements anew under the suffix.
    Tarn::ErrorStatus saveInstanceData(const char16_t* suffix);

    KoDbBlockRefContext* mOwner;
    KoDbBlockReference* reference = nullptr;
    KoGeMatrix3d blockTransform;
    bool graphFound = false;
    bool containsProxies = false;
    KoString graphKey = u"TARN_ENHANCEDBLOCK";
    std::unique_ptr<KoDbEvalGraph> graphCopy;
    KoDbBlockRepresentation* representation = nullptr;
    std::unique_ptr<KoDbEvalContext> evaluationContext;
    bool instanceDataLoaded = false;
    KoDbEvalVariant pendingValue;
    KoString pendingProperty;
    KoGePoint3d pendingBase;
    std::vector<std::uint32_t> nodeList;
    std::uint32_t activeNode = 0;
};

class KoDbImpCachedBlockRefContext
{
public:
    explicit KoDbImpCachedBlockRefContext(KoDbCachedBlockRefContext* owner) : mOwner(owner) {}

    KoDbCachedBlockRefContext* mOwner;
    KoDbObjectId referenceId;
    KoDbBlockRefContext* context = nullptr;
    bool modified = false;
};

class KoDbImpBlockRepresentation
{
public:
    explicit KoDbImpBlockRepresentation(KoDbBlockRepresentation* owner) : mOwner(owner) {}

    KoDbBlockRepresentation* mOwner;
    /// The working state of each reference's representation, by the reference's id; a reference outside a
    /// database has the null id and shares the entry with the next such reference.
    std::map<KoDbObjectId, std::unique_ptr<KoDbBlockRepresentationContext>> contexts;
};

class KoDbImpBlockRepresentationContext
{
public:
    explicit KoDbImpBlockRepresentationContext(KoDbBlockRepresentationContext* owner) : mOwner(owner) {}

    KoDbBlockRepresentationContext* mOwner;
    KoDbBlockReference* reference = nullptr;
};

class KoDbImpBlockRepresentationData : public KoDbImpObject
{
public:
    explicit KoDbImpBlockRepresentationData(KoDbBlockRepresentationData* owner) : KoDbImpObject(owner) {}

    KoDbObjectId blockTableRecordId;
};

class KoDbImpDynamicBlockPurgePreventer : public KoDbImpBlockRepresentationData
{
public:
    explicit KoDbImpDynamicBlockPurgePreventer(KoDbDynamicBlockPurgePreventer* owner)
        : KoDbImpBlockRepresentationData(owner)
    {}
};
