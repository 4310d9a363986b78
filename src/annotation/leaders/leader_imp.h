#pragma once

#include <kodb/annotation/leaders/leader.h>
#include <kodb/annotation/leaders/leader_context_data.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "annotation/leaders/dim_object_imp.h"
#include "objects/scales/context_data_imp.h"

#include <memory>
#include <string>

class KoDbBlockReference;
class KoDbObjectContextDataManager;
class KoGiWorldDraw;
class KoGiViewportDraw;

class KoDbImpLeaderObjectContextData : public KoDbImpAnnotScaleObjectContextData
{
public:
    explicit KoDbImpLeaderObjectContextData(KoDbLeaderObjectContextData* owner = nullptr)
        : KoDbImpAnnotScaleObjectContextData(owner)
    {}

    /// Takes the other's vertices, directions and offsets; false, with all as it was, when there is no memory for
    /// the vertices.
    [[nodiscard]] bool copyGeometry(const KoDbImpLeaderObjectContextData& other);

    KoGePoint3dArray vertices{2, 4};
    KoGeVector3d horizontal = KoGeVector3d::kXAxis;
    bool hookLineDirSameAsHorizon = true;
    KoGeVector3d blockInsertOffset;
    KoGeVector3d annotationOffset;
};

/// Whether the entity is a tolerance frame, and then where a leader meets it: its direction and normal, the
/// points of its left and right ends, its height and width. Defined with the frame.
bool kodbLeaderFrameOf(const KoDbEntity& entity, KoGeVector3d& direction, KoGeVector3d& normal, KoGePoint3d& left,
                       KoGePoint3d& right, double& height, double& width);

/// The fields of a leader that are the same at every scale.
class KoDbImpLeader : public KoDbImpDimObj
{
public:
    /// How the arrowhead is drawn.
    enum ArrowKind : std::int32_t { kNoArrow = 1, kBuiltInArrow = 2, kBlockArrow = 3 };

    explicit KoDbImpLeader(KoDbLeader* leader);
    ~KoDbImpLeader() override;

    KoDbLeader* leader() const { return static_cast<KoDbLeader*>(publicEntity()); }

    std::int32_t arrowheadKind = kBuiltInArrow;
    std::u16string arrowheadName;
    KoDbObjectId annotationId;
    std::int32_t annoType = KoDbLeader::kNoAnno;
    std::int32_t pathType = 0;
    bool hasVertices = false;
    KoGePlane plane;
    double annoHeight = 0.0;
    double annoWidth = 0.0;
    bool zeroLengthArrow = false;
    /// Filed after the annotation; nothing else reads it.
    bool filedFlag = false;
    bool arrowheadOn = true;
    bool firstEvaluation = true;
    bool detachOnUpdate = false;
    bool annotationErased = false;
    bool checkAfterClone = false;
    bool annotationMovedAlong = false;
    KoDbObjectId arrowBlockId;
    /// Set while an annotative leader is highlighted: a viewport shows it at every scale.
    bool showAllScales = false;
    /// The leader's id as last handed to the host to wait for its update.
    KoDbObjectId queuedId;
    std::unique_ptr<KoDbBlockReference> arrowBlockRef;

    KoDbObjectContextDataManager* contextManager() const { return mContextManager; }
    /// Takes over the manager; the one held before is the caller's to delete.
    void setContextManager(KoDbObjectContextDataManager* manager) { mContextManager = manager; }

    KoDbLeaderObjectContextData* currentData() const;
    KoDbLeaderObjectContextData* defaultData() const;
    /// The data of every annotation scale; the default alone when there is no other.
    std::vector<KoDbLeaderObjectContextData*> everyScale() const;

    /// |DIMASZ| times 1 / the scale's ratio for an annotative leader, else times DIMSCALE.
    double arrowSize(const KoDbLeaderObjectContextData* data) const;
    bool isAnnotative() const;
    /// The leader's vertices as drawn: with the hook line's start inserted before the last vertex. A copy that
    /// found no memory comes out short: whole, when given, says whether it is.
    KoGePoint3dArray effectiveVertices(const KoDbLeaderObjectContextData* data, bool* whole = nullptr) const;
    bool hasHookLine(const KoDbLeaderObjectContextData* data) const;
    bool hasArrowHead(const KoGePoint3dArray& points, const KoDbLeaderObjectContextData* data) const;
    /// The frame (DIMGAP < 0) around an MText annotation, or adds to the path the underline (DIMTAD != 0). A frame
    /// or underline that found no memory comes out short: whole, when given, says whether they are.
    KoGePoint3dArray extraLines(const KoDbLeaderObjectContextData* data, KoGePoint3dArray& path,
                                bool* whole = nullptr) const;
    /// The four corners of the built-in arrowhead (upper, tip, lower, base middle) pointing along the direction.
    void arrowPoints(const KoGeVector3d& direction, const KoDbLeaderObjectContextData* data,
                     KoGePoint3d corners[4]) const;
    /// A new spline through the points, or null.
    KoDbSpline* splineThrough(const KoGePoint3dArray& points, const KoDbLeaderObjectContextData* data) const;
    /// The arrowhead block, looked up again when the cached id is no longer valid.
    KoDbObjectId arrowBlock();
    /// Takes the arrowhead kind and block from the style.
    Tarn::ErrorStatus refreshDimstyleData();
    /// The line weight of the leader's lines: DIMLWD, by block taking the leader's own.
    KoDb::LineWeight lineWeight() const;

    // Attachment and evaluation
    /// The object that the leader's attachment extension names, for a leader without annotation; null otherwise.
    KoDbObjectId attachedThroughExtension() const;
    bool evaluate(KoDbLeaderObjectContextData* data, KoDbEntity* annotation);
    bool evaluateEveryScale(KoDbEntity* annotation);
    bool attachmentHolds();
    void queue();
    void deferredUpdate();
    void leaveAnnotation() const;

    void drawContext(KoGiWorldDraw* world, KoGiViewportDraw* viewport, const KoDbLeaderObjectContextData* data,
                     bool faded = false);
    void attachToStub(KoDbStub* stub, bool newObject) override;

private:
    KoDbObjectContextDataManager* mContextManager = nullptr;
};
