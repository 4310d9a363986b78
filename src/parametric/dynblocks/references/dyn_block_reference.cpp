// Dynamic block references: a view of a block reference as a dynamic one, and its properties.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_class.h>

#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/result_reuse.h"
#include "parametric/dynblocks/whole_lists.h"

#include <memory>
#include <utility>

namespace {

constexpr const char16_t* kGraphKey = u"TARN_ENHANCEDBLOCK";

KoDbBlockRepresentation* representationOf()
{
    return KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
}

// The context of a reference: the cached one of a reference in a database; for a reference in none, the context
// kept for it. A reference in no database has no instance data to keep its values in: a context built afresh for
// each use would start every edit from the definition's values while the reference's copies keep the earlier
// edits, so a second width would stretch the copies from the first width by the step from the definition's.
class ContextUse
{
public:
    Tarn::ErrorStatus take(KoDbBlockReference* reference)
    {
        if (!reference)
            return Tarn::eInvalidInput;
        const KoDbObjectId id = reference->objectId();
        if (id.isValid()) {
            KoDbCachedBlockRefContext* handle = nullptr;
            const Tarn::ErrorStatus status = KoDbCachedBlockRefContext::getCachedContext(id, handle);
            mHandle.reset(handle);
            return status;
        }
        return KoDbNonDbBlockRefContextCacheManager().getCachedNonDbContext(reference, mKept);
    }
    KoDbBlockRefContext* get() const { return mHandle ? mHandle->context() : mKept; }
    KoDbCachedBlockRefContext* handle() const { return mHandle.get(); }

private:
    std::unique_ptr<KoDbCachedBlockRefContext> mHandle;
    KoDbBlockRefContext* mKept = nullptr;
};

} // namespace

class KoDbImpDynBlockReference
{
public:
    KoDbBlockReference* reference = nullptr;
    KoDbObjectId openedId;
    Tarn::ErrorStatus status = Tarn::eOk;
};

class KoDbImpDynBlockReferenceProperty
{
public:
    KoDbBlkParamPropertyDescriptor descriptor;
    KoDbBlockParamNodeRef node;
    KoDbBlockReference* reference = nullptr;
    KoDbObjectId referenceId;

    // Every holder of a reference in a database keeps its cached context registered.
    void setReference(KoDbBlockReference* newReference)
    {
        if (referenceId.isValid())
            (void)KoDbCachedBlockRefContext::unregisterBlockInCache(referenceId);
        reference = nullptr;
        referenceId = KoDbObjectId::kNull;
        // Only a registration made is let go again.
        const KoDbObjectId id = newReference ? newReference->objectId() : KoDbObjectId::kNull;
        if (id.isValid())
            (void)KoDbCachedBlockRefContext::registerBlockInCache(id);
        reference = newReference;
        referenceId = id;
    }
};

// The view

KoDbDynBlockReference::KoDbDynBlockReference(KoDbBlockReference* reference) : mImp(new KoDbImpDynBlockReference)
{
    if (!reference) {
        mImp->status = Tarn::eNullObjectPointer;
        return;
    }
    if (!KoDbBlockReference::cast(reference)) {
        mImp->status = Tarn::eWrongObjectType;
        return;
    }
    mImp->reference = reference;
    if (reference->objectId().isValid()) {
        try {
            (void)KoDbCachedBlockRefContext::registerBlockInCache(reference->objectId());
        } catch (...) {
            delete mImp;
            throw;
        }
    }
}

KoDbDynBlockReference::KoDbDynBlockReference(KoDbObjectId referenceId) : mImp(new KoDbImpDynBlockReference)
{
    KoDbBlockReference* reference = nullptr;
    mImp->status = kodbOpenKoDbObject(reference, referenceId, KoDb::kForRead);
    if (mImp->status != Tarn::eOk)
        return;
    mImp->reference = reference;
    mImp->openedId = referenceId;
    // A view that is not made closes what it opened.
    try {
        (void)KoDbCachedBlockRefContext::registerBlockInCache(referenceId);
    } catch (...) {
        (void)reference->close();
        delete mImp;
        throw;
    }
}

KoDbDynBlockReference::~KoDbDynBlockReference()
{
    if (mImp->reference && mImp->reference->objectId().isValid())
        (void)KoDbCachedBlockRefContext::unregisterBlockInCache(mImp->reference->objectId());
    if (mImp->reference && !mImp->openedId.isNull())
        (void)mImp->reference->close();
    delete mImp;
}

bool KoDbDynBlockReference::isDynamicBlock(KoDbObjectId blockTableRecordId)
{
    KoDbBlockTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, blockTableRecordId, KoDb::kForRead) != Tarn::eOk)
        return false;
    KoDbEvalGraph* graph = nullptr;
    bool dynamic = false;
    if (KoDbEvalGraph::getGraph(record, kGraphKey, graph, KoDb::kForRead) == Tarn::eOk) {
        // A list that could not grow had a node to add.
        KoArray<std::uint32_t> nodes;
        dynamic = graph->getAllNodes(nodes) != Tarn::eOk || nodes.length() != 0;
        (void)graph->close();
    }
    (void)record->close();
    return dynamic;
}

bool KoDbDynBlockReference::isDynamicBlock() const
{
    if (mImp->status != Tarn::eOk || !mImp->reference)
        return false;
    ContextUse context;
    return context.take(mImp->reference) == Tarn::eOk && context.get()->isEnhancedBlock();
}

KoDbObjectId KoDbDynBlockReference::blockId() const
{
    return mImp->reference ? mImp->reference->objectId() : KoDbObjectId::kNull;
}

KoDbObjectId KoDbDynBlockReference::dynamicBlockTableRecord() const
{
    KoDbBlockRepresentation* representation = representationOf();
    if (mImp->status != Tarn::eOk || !mImp->reference || !representation)
        return KoDbObjectId::kNull;
    const KoDbObjectId original = representation->originalBlockTableRecord(mImp->reference);
    return original.isValid() ? original : mImp->reference->blockTableRecord();
}

KoDbObjectId KoDbDynBlockReference::anonymousBlockTableRecord() const
{
    KoDbBlockRepresentation* representation = representationOf();
    if (mImp->status != Tarn::eOk || !mImp->reference || !representation)
        return KoDbObjectId::kNull;
    return representation->originalBlockTableRecord(mImp->reference).isValid() ? mImp->reference->blockTableRecord()
                                                                               : KoDbObjectId::kNull;
}

void KoDbDynBlockReference::getBlockProperties(KoArray<KoDbDynBlockReferenceProperty>& properties) const
{
    if (mImp->status != Tarn::eOk || !mImp->reference)
        return;
    ContextUse context;
    if (context.take(mImp->reference) != Tarn::eOk)
        return;
    KoArray<KoDbBlockParamNodeRef> parameters;
    if (context.get()->getParameterList(parameters) != Tarn::eOk)
        return;
    for (int i = 0; i < parameters.length(); ++i) {
        // A parameter describes a few properties: the list grows by few at a time.
        KoArray<KoDbBlkParamPropertyDescriptor> descriptors(0, 2);
        if (context.get()->getPropertyList(parameters[i], descriptors) != Tarn::eOk)
            continue;
        // Room for just these: each element the array holds in reserve is a property made and let go unused.
        const int needed = properties.length() + descriptors.length();
        if (properties.physicalLength() < needed)
            properties.setPhysicalLength(needed);
        // Each property is filled where the array keeps it, as an assignment would fill it: every field is set, and
        // the reference it held before is let go.
        for (int j = 0; j < descriptors.length(); ++j) {
            const int at = properties.length();
            if (properties.setLogicalLength(at + 1).length() != at + 1)
                continue;
            KoDbImpDynBlockReferenceProperty* imp = properties[at].imp();
            imp->descriptor = std::move(descriptors[j]);
            imp->node = parameters[i];
            imp->setReference(mImp->reference);
        }
    }
}

Tarn::ErrorStatus KoDbDynBlockReference::resetBlock()
{
    if (mImp->status != Tarn::eOk)
        return mImp->status;
    if (!mImp->reference)
        return Tarn::eNullObjectPointer;
    KoDbBlockRepresentation* representation = representationOf();
    if (!representation)
        return Tarn::eNotApplicable;
    // A reference in no database that stands for none in a database keeps its edits in the copies it owns, not in
    // a representation: set back, it takes them afresh from its definition.
    if (mImp->reference->objectId().isNull() && !representation->hasRepresentation(mImp->reference))
        return kodb::dynblocks::resetPrivateCopies(mImp->reference);
    return representation->destroyRepresentation(mImp->reference);
}

Tarn::ErrorStatus KoDbDynBlockReference::convertToStaticBlock()
{
    return convertToStaticBlock(KoString());
}

Tarn::ErrorStatus KoDbDynBlockReference::convertToStaticBlock(const KoString& name)
{
    if (mImp->status != Tarn::eOk)
        return mImp->status;
    if (!mImp->reference)
        return Tarn::eNullObjectPointer;
    KoDbBlockRepresentation* representation = representationOf();
    return representation ? representation->severRepresentation(mImp->reference, name) : Tarn::eNotApplicable;
}

// Its properties

KoDbDynBlockReferenceProperty::KoDbDynBlockReferenceProperty() : mImp(new KoDbImpDynBlockReferenceProperty) {}

KoDbDynBlockReferenceProperty::KoDbDynBlockReferenceProperty(const KoDbDynBlockReferenceProperty& other)
    : mImp(new KoDbImpDynBlockReferenceProperty)
{
    *this = other;
}

KoDbDynBlockReferenceProperty& KoDbDynBlockReferenceProperty::operator=(const KoDbDynBlockReferenceProperty& other)
{
    if (this == &other)
        return *this;
    mImp->descriptor = other.mImp->descriptor;
    mImp->node = other.mImp->node;
    mImp->setReference(other.mImp->reference);
    return *this;
}

KoDbDynBlockReferenceProperty::~KoDbDynBlockReferenceProperty()
{
    if (mImp->referenceId.isValid())
        (void)KoDbCachedBlockRefContext::unregisterBlockInCache(mImp->referenceId);
    delete mImp;
}

KoDbImpDynBlockReferenceProperty* KoDbDynBlockReferenceProperty::imp() const
{
    return mImp;
}

KoDbObjectId KoDbDynBlockReferenceProperty::blockId() const
{
    return mImp->referenceId;
}

KoString KoDbDynBlockReferenceProperty::propertyName() const
{
    return mImp->descriptor.name;
}

KoString KoDbDynBlockReferenceProperty::description() const
{
    return mImp->descriptor.description;
}

KoDbEvalVariant::Type KoDbDynBlockReferenceProperty::propertyType() const
{
    return mImp->descriptor.type;
}

bool KoDbDynBlockReferenceProperty::readOnly() const
{
    return mImp->descriptor.readOnly;
}

bool KoDbDynBlockReferenceProperty::show() const
{
    return mImp->descriptor.visible;
}

KoDbDynBlockReferenceProperty::UnitsType KoDbDynBlockReferenceProperty::unitsType() const
{
    return mImp->descriptor.unitsType;
}

Tarn::ErrorStatus KoDbDynBlockReferenceProperty::getAllowedValues(KoArray<KoDbEvalVariant>& values) const
{
    kodb::dynblocks::WholeAppend add(values);
    for (int i = 0; i < mImp->descriptor.allowedValues.length(); ++i)
        if (!add.add(mImp->descriptor.allowedValues[i]))
            break;
    return add.status();
}

KoDbEvalVariant KoDbDynBlockReferenceProperty::value() const
{
    KoDbEvalVariant value;
    ContextUse context;
    if (!mImp->reference || context.take(mImp->reference) != Tarn::eOk)
        return value;
    (void)context.get()->getPropertyValue(mImp->node, mImp->descriptor, value);
    return value;
}

Tarn::ErrorStatus KoDbDynBlockReferenceProperty::setValue(const KoDbEvalVariant& value)
{
    if (!mImp->reference)
        return Tarn::eInvalidInput;
    ContextUse context;
    Tarn::ErrorStatus status = context.take(mImp->reference);
    if (status != Tarn::eOk)
        return status;
    KoDbBlockRefContext* working = context.get();
    // The set asks the definition for proxies here and again where the value is given: one scan answers both.
    struct OneScan
    {
        explicit OneScan(KoDbImpBlockRefContext& context) : imp(context) { imp.keepScan = true; }
        ~OneScan() { imp.keepScan = imp.definitionScanned = false; }
        OneScan(const OneScan&) = delete;
        OneScan& operator=(const OneScan&) = delete;
        KoDbImpBlockRefContext& imp;
    } oneScan(*working->imp());
    if (working->imp()->holdsProxiesOrZombies())
        return Tarn::eNotAllowedForThisProxy;
    // A set that starts from a state whose update is known takes its result before anything writes to the graph;
    // one cut short leaves the context to be built afresh, as the reference may be half changed.
    bool known = false;
    try {
        known = context.handle() && kodb::dynblocks::takeKnownResultBeforeEvaluation(
                                        *working->imp(), mImp->node.nodeId, mImp->descriptor.name, value, status);
    } catch (...) {
        context.handle()->setContextModified(true);
        throw;
    }
    if (known) {
        if (status == Tarn::eOk)
            context.handle()->setContextModified(true);
        return status;
    }
    status = working->makeNodeActive(mImp->node);
    if (status != Tarn::eOk)
        return status;
    try {
        status = working->setPropertyValue(mImp->descriptor.name, value);
        if (status == Tarn::eOk)
            status = working->evaluateActiveNode();
    } catch (...) {
        // A graph copy whose evaluation was cut short is not used again: the next set builds it afresh from what
        // the reference keeps.
        if (context.handle())
            context.handle()->setContextModified(true);
        throw;
    }
    if (status == Tarn::eOk && context.handle())
        context.handle()->setContextModified(true);
    return status;
}
