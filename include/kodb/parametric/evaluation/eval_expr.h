#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbEvalContext;
class KoDbEvalGraph;
class KoDbEvalIdMap;

/// One node of an evaluation graph: an object that the graph owns, that knows its node id and keeps the value it
/// last computed. The graph tells it, through the virtual operations below, what happens around it, and asks it
/// to evaluate. The defaults do nothing unless said otherwise.
class KODB_API KoDbEvalExpr : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbEvalExpr);

public:
    KoDbEvalExpr();
    ~KoDbEvalExpr() override;

    /// 0 while the expression is in no graph.
    std::uint32_t nodeId() const;
    /// A copy of the last computed value; type kNone when there is none.
    KoDbEvalVariant value() const;
    /// Opens the graph that holds the expression: eNullNodeId in no graph. An expression in a database opens its
    /// owner in the mode (that open's status); one outside a database hands out the graph it was added to
    /// (eNullObjectPointer when there is none). The caller closes a graph it opened.
    Tarn::ErrorStatus getGraph(KoDbEvalGraph*& graph, KoDb::OpenMode mode) const;

    /// Remembers the graph when it is in no database.
    virtual void addedToGraph(KoDbEvalGraph* graph);
    /// Forgets the remembered graph.
    virtual void removedFromGraph(KoDbEvalGraph* graph);
    virtual void adjacentNodeRemoved(std::uint32_t nodeId);
    virtual void adjacentEdgeRemoved(std::uint32_t otherNodeId);
    virtual void adjacentEdgeAdded(std::uint32_t fromId, std::uint32_t toId, bool invertible);
    virtual void movedFromGraph(KoDbEvalGraph* graph);
    /// As addedToGraph.
    virtual void movedIntoGraph(KoDbEvalGraph* graph);
    virtual void remappedNodeIds(const KoDbEvalIdMap& idMap);
    /// As addedToGraph.
    virtual void copiedIntoGraph(KoDbEvalGraph* graph);
    /// True by default.
    virtual bool isActivatable();
    /// Called while its graph activates it; an override may append the ids of further nodes to activate.
    virtual void activated(KoArray<std::uint32_t>& nodeIds);
    virtual void graphEvalStart(bool isActive);
    virtual void graphEvalEnd(bool wasActive);
    virtual void graphEvalAbort(bool wasActive);
    /// Its turn in the evaluation order; the context may be null. eOk by default.
    virtual Tarn::ErrorStatus evaluate(const KoDbEvalContext* context);
    /// Whether both are null or both report the same run-time class.
    virtual bool equals(const KoDbEvalExpr* other) const;
    /// Adds the expression to the database (KoDbDatabase::addKoDbObject).
    virtual Tarn::ErrorStatus postInDatabase(KoDbObjectId& id, KoDbDatabase* database);

    /// After the object's data: a marker, the format pair, the value and the node id. The id and purge filers get
    /// the object's data only. Records of the older layout, which start with the node id, are read too.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Groups 90 (node id), 98 and 99 (the format pair) and, for a value, 1 followed by its type and one item.
    /// A group of another code gives eInvalidZtxCode; a record without its node id eMissingZtxField.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The object's audit, then that the owning graph has this expression under its node id.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    /// For the graph: sets the node id and the value.
    void setNodeId(std::uint32_t nodeId);
    void setValue(const KoDbEvalVariant& value);

protected:
    explicit KoDbEvalExpr(KoDbImpObject* imp);
};

/// An expression with named connections that other nodes read and set. Names compare without regard to case in
/// the subclasses that implement them; the defaults have no connections.
class KODB_API KoDbEvalConnectable : public KoDbEvalExpr
{
    KORX_DECLARE_MEMBERS(KoDbEvalConnectable);

public:
    ~KoDbEvalConnectable() override;

    /// eOk, appending nothing.
    virtual Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const;
    /// False.
    virtual bool hasConnectionNamed(const KoString& name) const;
    /// The five below answer eKeyNotFound by default.
    virtual Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const;
    virtual Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const;
    virtual Tarn::ErrorStatus setConnectionValue(const KoString& name, const KoDbEvalVariant& value);
    virtual Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName);
    virtual Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                             const KoString& otherName);
    /// False.
    virtual bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const;
    /// eKeyNotFound.
    virtual Tarn::ErrorStatus getConnectedObjects(const KoString& name, KoArray<std::uint32_t>& nodeIds) const;
    /// eKeyNotFound.
    virtual Tarn::ErrorStatus getConnectedNames(const KoString& name, std::uint32_t otherNodeId,
                                                KoArray<KoString>& names) const;

protected:
    KoDbEvalConnectable();
    explicit KoDbEvalConnectable(KoDbImpObject* imp);
};
