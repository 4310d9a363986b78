#pragma once

// The state of block reference contexts and representations.

#include <kodb/database/ids/object_id.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>

#include "database/objects/object_imp.h"

class KoDbImpBlockRefContext
{
public:
    explicit KoDbImpBlockRefContext(KoDbBlockRefContext* owner) : mOwner(owner) {}

    KoDbBlockRefContext* mOwner;
    KoDbBlockReference* reference = nullptr;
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
