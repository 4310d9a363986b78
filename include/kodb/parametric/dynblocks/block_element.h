#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/parametric/evaluation/eval_expr.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlockElementEntity;
class KoDbBlockTableRecord;
class KoDbEvalGraph;
class KoGeMatrix3d;
class KoGeVector3d;
struct resbuf;

/// The base of the nodes that a user authors in a dynamic block definition: parameters, actions and grips. On top
/// of an expression with connections it keeps a name that is unique within its graph, an alert state, whether the
/// current visibility state shows it, and the release in which its filed data and its instance data were written.
///
/// While the definition is edited, an element is paired with an authoring entity through the database's element
/// entity manager. A block reference keeps each element's own values as instance data: a result-buffer chain that
/// starts with the two signatures of the element's class, so that an element reads only what its own class wrote.
class KODB_API KoDbBlockElement : public KoDbEvalConnectable
{
    KORX_DECLARE_MEMBERS(KoDbBlockElement);

public:
    /// How a reference's history of this element may be shortened.
    enum HistoryCompression : std::int32_t {
        kHistoryNone = 0,
        kHistoryKeepLast = 1,
        kHistoryDefault = 2,
    };

    ~KoDbBlockElement() override;

    virtual KoString name() const;
    /// Renames the element, write-enabled. eInvalidInput for an empty name or one that another element of the
    /// graph already carries (compared without regard to case).
    virtual Tarn::ErrorStatus setName(const KoString& name);
    /// Takes the name of an authoring entity: eInvalidInput for null, eNotOpenForRead when it is not open.
    virtual Tarn::ErrorStatus sync(const KoDbBlockElementEntity* entity);
    /// The class of the authoring entity made for this element while its block is edited; null for none.
    virtual KoRxClass* getRxEntity() const;
    /// The entity paired with this element by its database's element entity manager; null without one.
    virtual KoDbObjectId getEntity() const;
    /// Recomputes the alert state; the base clears it.
    virtual void auditAlertState();
    virtual std::uint32_t alertState() const;

    /// Reads the element's values from a reference's instance data and moves the chain past them. A chain that
    /// starts with this class's signatures is read as written by the release it names; one without that header as
    /// data of the oldest layout. eInvalidInput for a chain of another class.
    virtual Tarn::ErrorStatus loadInstanceData(const resbuf*& chain, bool isNewest);
    Tarn::ErrorStatus loadInstanceData(const resbuf*& chain);
    /// The release of the instance data last loaded; 32766 and 126 while none was.
    virtual KoDb::KoDbZsfVersion getInstanceVersion() const;
    virtual KoDb::MaintenanceReleaseVersion getInstanceMaintenanceVersion() const;
    /// Whether the element keeps values of its own in a reference.
    virtual bool hasInstanceData() const;
    /// Appends the header (the two signatures, the drawing and maintenance version) and the element's values.
    virtual Tarn::ErrorStatus saveInstanceData(resbuf*& chain) const;
    virtual void setMemberOfCurrentVisibilitySet(bool isMember);
    virtual bool isMemberOfCurrentVisibilitySet() const;

    /// Pairs the element with a new authoring entity in the edited block; false when none was made.
    virtual bool onBeginEdit(KoDbBlockTableRecord* block);
    /// Ends the pairing and erases the authoring entity.
    virtual bool onEndEdit(KoDbBlockTableRecord* block);
    virtual Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const;
    virtual Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset);
    /// Moves the element's definition geometry by a transform of the whole definition.
    virtual Tarn::ErrorStatus transformDefinitionBy(const KoGeMatrix3d& transform);

    /// The edit and save notifications of the block editor, with the edited block and a second id; nothing by
    /// default.
    virtual void OnBeginEditEnded(KoDbObjectId blockId, KoDbObjectId otherId);
    virtual void OnBeginEditCancelled(KoDbObjectId blockId, KoDbObjectId otherId);
    virtual void OnEndEditStarted(KoDbObjectId blockId, KoDbObjectId otherId);
    virtual void OnEndEditCancelled(KoDbObjectId blockId, KoDbObjectId otherId);
    virtual void OnBeginSaveStarted(KoDbObjectId blockId, KoDbObjectId otherId);
    virtual void OnBeginSaveEnded(KoDbObjectId blockId, KoDbObjectId otherId);
    virtual void OnBeginSaveCancelled(KoDbObjectId blockId, KoDbObjectId otherId);

    /// Whether a reference records the edits of this element in its history; false by default.
    virtual bool historyRequired() const;
    virtual HistoryCompression historyCompression() const;

    /// The element answers for no connection of its own; the kinds answer for theirs.
    Tarn::ErrorStatus getConnectionNames(KoArray<KoString>& names) const override;
    bool hasConnectionNamed(const KoString& name) const override;
    Tarn::ErrorStatus getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const override;
    Tarn::ErrorStatus getConnectionValue(const KoString& name, KoDbEvalVariant& value) const override;
    Tarn::ErrorStatus connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) override;
    Tarn::ErrorStatus disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                     const KoString& otherName) override;
    bool connectionAllowed(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName) const override;
    Tarn::ErrorStatus getConnectedObjects(const KoString& name, KoArray<std::uint32_t>& nodeIds) const override;
    Tarn::ErrorStatus getConnectedNames(const KoString& name, std::uint32_t otherNodeId,
                                        KoArray<KoString>& names) const override;
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context) override;

    /// After the expression: the name, the alert state and, from the release that added them, the recorded
    /// versions. The id, id-translation and purge filers carry none of them.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The marker "KoDbBlockElement", then 300 (name), 98 and 99 (versions) and 1071 (alert state).
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    /// Whether no element of the graph but the one named carries the name; fills a free suggestion when given.
    static bool isNameUnique(const KoDbEvalGraph* graph, const KoString& name, KoString* suggestion);
    /// The version of the element's own filed data: 32766 and 126 until read.
    KoDb::KoDbZsfVersion elementVersion() const;
    KoDb::MaintenanceReleaseVersion elementMaintenanceVersion() const;
    /// Whether the filed data is newer than (25, maintenanceVersion).
    bool isNewerThan(std::uint32_t maintenanceVersion) const;

protected:
    explicit KoDbBlockElement(KoDbImpObject* imp);
};
