#pragma once

#include <kodb/geometry/linear/arrays.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/export.h>

class KoDbImpLeaderObjectContextData;
class KoDbLeader;
class KoGeMatrix3d;
class KoGePoint3d;
class KoGeVector3d;

/// What a leader keeps apart at each annotation scale: its vertices (vertex 0 at the arrowhead), the direction of
/// its annotation's baseline, the side on which the hook line lies, the offset of the last vertex from a block
/// reference's insertion point and a user offset added to the computed attachment point.
///
/// The setters check that the data is open for write and mark it modified.
class KODB_API KoDbLeaderObjectContextData : public KoDbAnnotScaleObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbLeaderObjectContextData);

public:
    KoDbLeaderObjectContextData();
    ~KoDbLeaderObjectContextData() override;

    const KoGePoint3dArray& furtherVertices() const;
    /// eOutOfMemory, the vertices as they were, when there is no memory for them.
    Tarn::ErrorStatus setFurtherVertices(const KoGePoint3dArray& vertices);
    int numFurtherVertices() const;
    /// The last vertex; eDegenerateGeometry when there is none.
    Tarn::ErrorStatus endPoint(KoGePoint3d& point) const;
    /// A unit vector, (1, 0, 0) unless set.
    KoGeVector3d horizontal() const;
    /// Stored normalized.
    Tarn::ErrorStatus setHorizontal(const KoGeVector3d& direction);
    /// False, changing nothing, when the point equals the last vertex.
    bool addLast(const KoGePoint3d& point);
    void removeLastVertex();
    /// The vertex, or the origin for an index outside the list.
    KoGePoint3d getVertex(int index) const;
    /// eInvalidInput, changing nothing, for an index outside the list.
    Tarn::ErrorStatus setVertex(int index, const KoGePoint3d& point);
    void clearFurtherVertices();
    /// Whether the last segment runs at 15 degrees or more to the horizontal direction; the point is not used.
    bool hasHookLine(const KoGePoint3d& point) const;
    /// Vertices, horizontal direction and both offsets.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);
    bool hookLineDirSameAsHorizon() const;
    void setHookLineDirSameAsHorizon(bool same);
    KoGeVector3d blockInsertOffset() const;
    void setBlockInsertOffset(const KoGeVector3d& offset);
    KoGeVector3d annotationOffset() const;
    void setAnnotationOffset(const KoGeVector3d& offset);

    /// eIllegalEntityType, copying nothing, unless other is leader data.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Groups 70 and 11 are required, 290 from version 2 on and 12 and 13 from version 3 on: eMissingZtxField
    /// names the bit of the first one missing (1 for 70, 2 for 11, 4 for 290, 8 for 12, 16 for 13). Any group
    /// that does not belong gives eInvalidZtxCode.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpLeaderObjectContextData* leaderImp() const;
};

/// The object-context protocol of leaders: the manager lives in the leader's implementation and a new scale's
/// data is a clone of the template or of the default data.
class KODB_API KoDbObjectContextLeaderPE : public KoDbObjectContextPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextLeaderPE);

public:
    KoDbObjectContextData* createContextData(const KoDbObject* object, const KoString& collectionName,
                                             const KoDbObjectContext* context, KoDbObjectContextData* templateData,
                                             const KoDbContextDataSubManager* subManager) const override;
    KoDbObjectContextDataManager* contextDataManager(const KoDbObject* object, bool update) const override;
    /// The vertices and horizontal direction of the context's data go to every other scale. eInvalidInput without data
    /// for the context.
    Tarn::ErrorStatus synchronizeContextData(const KoDbObject* object, const KoDbObjectContext& context) const override;

protected:
    Tarn::ErrorStatus saveContextDataManager(KoDbObject* object, KoDbObjectContextDataManager* manager) const override;
};

/// The leader's default data of the annotation scales, made when it has none; null for null.
KODB_API KoDbLeaderObjectContextData* getLeaderAnnoScaleDefaultContextData(const KoDbLeader* leader);
/// The data of the current annotation scale: the default unless the leader has data of that scale.
KODB_API KoDbLeaderObjectContextData* getLeaderAnnoScaleCurrentContextData(const KoDbLeader* leader);
