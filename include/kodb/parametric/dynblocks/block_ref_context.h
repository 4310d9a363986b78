#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbBlkParamPropertyDescriptor;
class KoDbBlockGrip;
class KoDbBlockReference;
class KoDbEvalContext;
class KoDbEvalGraph;
class KoDbImpBlockRefContext;
class KoDbImpCachedBlockRefContext;
class KoDbObject;
class KoDbXrecord;
class KoGePoint3d;

/// A parameter of a reference's graph copy, by its name and its node id.
struct KODB_API KoDbBlockParamNodeRef
{
    KoString name;
    std::uint32_t nodeId = 0;
};

/// The working state of one dynamic block reference while its properties are read, set and evaluated: a private
/// copy of the definition's graph loaded with the reference's instance data, the active node, the pending value
/// and the evaluation context that the actions receive.
class KODB_API KoDbBlockRefContext : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbBlockRefContext);

public:
    KoDbBlockRefContext();
    /// A context of the reference (not owned) over the graph under the key of the dynamic definition.
    KoDbBlockRefContext(KoDbBlockReference* reference, const char16_t* graphKey);
    ~KoDbBlockRefContext() override;
    KoDbBlockRefContext(const KoDbBlockRefContext&) = delete;
    KoDbBlockRefContext& operator=(const KoDbBlockRefContext&) = delete;

    Tarn::ErrorStatus setBlockReference(KoDbBlockReference* reference);
    KoDbBlockReference* blockReference() const;
    /// Whether the reference's block carries a graph; the form without argument also asks for a uniformly
    /// scaled, orthogonal block transform.
    bool isEnhancedBlock() const;
    bool isEnhancedBlock(bool checkTransform) const;
    bool graphContainsProxies() const;
    bool containsProxies() const;
    bool containsZombies() const;
    bool proxiesKnown() const;
    bool zombiesKnown() const;
    bool containsVisibilityStates() const;
    bool containsAlignmentParameter() const;
    bool instanceDataLoaded() const;

    /// The parameters of the graph copy, in graph order.
    Tarn::ErrorStatus getParameterList(KoArray<KoDbBlockParamNodeRef>& parameters) const;
    /// The parameters among the nodes that the last makeNodeActive activated, appended in order; eNoNodeActive
    /// when no node is active.
    Tarn::ErrorStatus getChildParameters(KoArray<KoDbBlockParamNodeRef>& children) const;
    /// The grips of the graph copy.
    Tarn::ErrorStatus getGripList(KoArray<std::uint32_t>& gripNodeIds) const;
    /// Opens a node of the graph copy; the caller closes it.
    Tarn::ErrorStatus getNodeObject(std::uint32_t nodeId, KoDb::OpenMode mode, KoDbObject*& node) const;
    /// The descriptors of a parameter's properties.
    Tarn::ErrorStatus getPropertyList(const KoDbBlockParamNodeRef& parameter,
                                      KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const;
    /// A property in the reference's frame.
    Tarn::ErrorStatus getPropertyValue(const KoDbBlockParamNodeRef& parameter,
                                       const KoDbBlkParamPropertyDescriptor& descriptor, KoDbEvalVariant& value) const;
    /// A property in block space.
    Tarn::ErrorStatus getPropertyInBlockSpace(const KoDbBlockParamNodeRef& parameter,
                                              const KoDbBlkParamPropertyDescriptor& descriptor,
                                              KoDbEvalVariant& value) const;
    /// Sets a property of the active node; "GRIPLOC", "2PTBASE" and "2PTEND" move a grip or a point.
    Tarn::ErrorStatus setPropertyValue(const KoString& name, const KoDbEvalVariant& value);
    Tarn::ErrorStatus makeNodeActive(const KoDbBlockParamNodeRef& parameter);
    Tarn::ErrorStatus makeNodeActive(std::uint32_t nodeId);
    /// Evaluates the graph from the active node, rebuilds the representation and records the history.
    Tarn::ErrorStatus evaluateActiveNode();
    /// Builds the representation now, even when the values equal the definition's.
    Tarn::ErrorStatus forceRepresentation();
    /// The context handed to the graph's nodes; null when the reference is no dynamic one.
    KoDbEvalContext* getEvaluationContext();
    /// Adds an edit to a history by its element's rule. For a reference in a database the result is stored as
    /// its history; for one in no database it is handed out as a new xrecord of no database that the caller owns.
    /// eInvalidInput without a graph copy, for a node id with no value, or for a reference in no database whose
    /// class has no representations; eNullObjectPointer or eWrongObjectType for a node that is no element.
    Tarn::ErrorStatus saveNonDbHistory(std::uint32_t nodeId, const KoString& propertyName, const KoDbEvalVariant& value,
                                       const struct resbuf* oldHistory, KoDbXrecord*& history);
    /// Replays the edits kept for a reference in no database on this context's reference, which must be in a
    /// database (eInvalidInput), and adds them to its own history. eOk when none are kept.
    Tarn::ErrorStatus replayNonDbHistory();
    /// The entities of the representation that the current visibility state shows.
    Tarn::ErrorStatus currentlyVisibleEntities(KoArray<KoDbObjectId>& entities) const;

    KoDbImpBlockRefContext* imp() const;

private:
    KoDbImpBlockRefContext* mImp;
};

/// A handle on the cached context of a reference in a database. The cache keeps one context for each reference
/// id that somebody registered; a handle asks for it and marks it modified after a change, so that the next
/// handle builds it afresh.
class KODB_API KoDbCachedBlockRefContext : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbCachedBlockRefContext);

public:
    /// A handle on the context of the id: eKeyNotFound for an id that nobody registered, eNotOpenForRead when
    /// the reference is not open.
    static Tarn::ErrorStatus getCachedContext(KoDbObjectId referenceId, KoDbCachedBlockRefContext*& handle);
    /// Registration keeps the cached context of a reference alive while somebody holds it.
    static Tarn::ErrorStatus registerBlockInCache(KoDbObjectId referenceId);
    static Tarn::ErrorStatus unregisterBlockInCache(KoDbObjectId referenceId);

    KoDbCachedBlockRefContext();
    ~KoDbCachedBlockRefContext() override;
    KoDbCachedBlockRefContext(const KoDbCachedBlockRefContext&) = delete;
    KoDbCachedBlockRefContext& operator=(const KoDbCachedBlockRefContext&) = delete;

    KoDbBlockRefContext* context() const;
    void setContextModified(bool modified);
    bool contextModified() const;

private:
    KoDbImpCachedBlockRefContext* mImp;
};

/// The contexts of references that are in no database: one at a time, with the history of its property edits.
class KODB_API KoDbNonDbBlockRefContextCacheManager : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbNonDbBlockRefContextCacheManager);

public:
    KoDbNonDbBlockRefContextCacheManager();
    ~KoDbNonDbBlockRefContextCacheManager() override;

    Tarn::ErrorStatus getCachedNonDbContext(KoDbBlockReference* reference, KoDbBlockRefContext*& context);
    Tarn::ErrorStatus saveNonDbHistory(KoDbBlockReference* reference, std::uint32_t nodeId,
                                       const KoString& propertyName, const KoDbEvalVariant& value);
    Tarn::ErrorStatus getNonDbHistory(const KoDbBlockReference* reference, struct resbuf*& history) const;
    Tarn::ErrorStatus deleteNonDbHistory(const KoDbBlockReference* reference);
    Tarn::ErrorStatus replayNonDbHistory(KoDbBlockReference* reference);
    Tarn::ErrorStatus deleteCachedNonDbContext(const KoDbBlockReference* reference);
    /// Whether property edits of such references are allowed.
    bool OPMPropsEnabled() const;
    void setOPMPropsEnabled(bool enabled);
};
