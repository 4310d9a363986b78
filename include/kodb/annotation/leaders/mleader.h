#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>

class KoDbAttribute;
class KoDbImpMLeader;
class KoDbMLeaderObjectContextData;
class KoDbMText;
class KoGePlane;

namespace kodb::platform {
struct Guid;
}

/// A multileader: one content (an MText, a block reference with attribute values, a tolerance location, or none)
/// and leaders that point from the content to places in the drawing. A leader is a cluster of leader lines that
/// meet at its connection point, from which a dog-leg runs towards the content; every leader line carries an
/// arrowhead at its free end.
///
/// Its geometry lives per annotation scale in KoDbMLeaderObjectContextData (made on demand, also outside any
/// drawing); unless said otherwise an operation works on the data of the current scale, and an operation without
/// one answers eNullPtr or eInvalidContext. Leaders and leader lines are named by indexes 0 to 4999, unique
/// within one scale; a leader line keeps its index at every scale. An index above 4999 gives eInvalidIndex.
///
/// Its looks come from its multileader style for every property whose override flag is clear; each setter of a
/// style property sets the flag. Part numbers shared by selection markers, sub-entity indexes and grips: arrowhead
/// of leader line i is i + 1, leader line i is 5001 + i, dog-leg of leader j is 10001 + j, the MText 15001,
/// underlines and frame 15002, the block 15004, its attributes 15005 on.
class KODB_API KoDbMLeader : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbMLeader);

public:
    /// Registers the class as rxInit() does, with the callback that names the application of its proxies.
    static void rxInit(KoRxAppNameCallback callback);
    /// One bit of the override flags per value.
    enum PropertyOverrideType : std::int32_t {
        kLeaderLineType = 0,
        kLeaderLineColor = 1,
        kLeaderLineTypeId = 2,
        kLeaderLineWeight = 3,
        kEnableLanding = 4,
        kLandingGap = 5,
        kEnableDogleg = 6,
        kDoglegLength = 7,
        kArrowSymbolId = 8,
        kArrowSize = 9,
        kContentType = 10,
        kTextStyleId = 11,
        kTextLeftAttachmentType = 12,
        kTextAngleType = 13,
        kTextAlignmentType = 14,
        kTextColor = 15,
        kTextHeight = 16,
        kEnableFrameText = 17,
        kDefaultMText = 18,
        kBlockContentId = 19,
        kBlockColor = 20,
        kBlockScale = 21,
        kBlockRotation = 22,
        kBlockConnectionType = 23,
        kScale = 24,
        kTextRightAttachmentType = 25,
        kTextAlignmentSwitch = 26,
    };

    /// What moveMLeader moves.
    enum MoveType : std::int32_t {
        /// Every vertex, connection point, the content and the plane's origin.
        kMoveAllPoints = 0,
        /// As kMoveAllPoints but the arrowhead points and the plane stay.
        kMoveAllExceptArrowHeaderPoints = 1,
        /// The content and the landings: connection points, content base point, MText and block.
        kMoveContentAndDoglegPoints = 2,
    };

    KoDbMLeader();
    ~KoDbMLeader() override;

    /// Appends the multileader to the model space of the drawing. eNoDatabase for null; else the status of
    /// opening or appending.
    Tarn::ErrorStatus postMLeaderToDb(KoDbDatabase* database);

    // Overrides

    /// A type outside 0 to 26 is the caller's fault: the report is fatal and no flag changes.
    bool isOverride(PropertyOverrideType type) const;
    Tarn::ErrorStatus setOverride(PropertyOverrideType type, bool isOverride = true);

    // Scale and annotation

    bool enableAnnotationScale() const;
    /// Only stores the flag; scales come and go through the annotative protocol.
    Tarn::ErrorStatus setEnableAnnotationScale(bool enable);
    /// 0 while the multileader is annotative.
    double scale() const;
    /// eInvalidInput for a negative scale or one below 1e-10; eInvalidContext, changing nothing, while annotative.
    /// Rescales the sizes of the current scale's data.
    Tarn::ErrorStatus setScale(double scale);
    /// Brings the data to the content scale its annotation scale asks for. eInvalidContext without data; the
    /// scale's error when its ratio cannot be read.
    Tarn::ErrorStatus updateContentScale(KoDbMLeaderObjectContextData* data);
    void* getContextDataManager() const;
    /// Keeps the pointer for the caller; the multileader neither owns nor uses it.
    Tarn::ErrorStatus setContextDataManager(void* manager);

    // The style

    KoDbObjectId MLeaderStyle() const;
    /// Moves the reactor link to the new style and applies it. eInvalidOpenState, changing nothing, when the
    /// multileader is in a drawing and the style does not open for write.
    Tarn::ErrorStatus setMLeaderStyle(KoDbObjectId styleId);
    /// Fills the style with the multileader's style and, over it, the multileader's overridden values.
    Tarn::ErrorStatus getOverridedMLeaderStyle(KoDbMLeaderStyle& style);

    // Leader lines: looks

    KoDbMLeaderStyle::LeaderType leaderLineType() const;
    /// Brings every scale's text direction up to date.
    Tarn::ErrorStatus setLeaderLineType(KoDbMLeaderStyle::LeaderType type);
    KoCmColor leaderLineColor() const;
    Tarn::ErrorStatus setLeaderLineColor(const KoCmColor& color);
    KoDbObjectId leaderLineTypeId() const;
    Tarn::ErrorStatus setLeaderLineTypeId(KoDbObjectId linetype);
    KoDb::LineWeight leaderLineWeight() const;
    Tarn::ErrorStatus setLeaderLineWeight(KoDb::LineWeight weight);
    bool enableLanding() const;
    /// Changes no geometry.
    Tarn::ErrorStatus setEnableLanding(bool enable);
    /// The landing gap of the current scale, unscaled; 0 without data.
    double landingGap() const;
    Tarn::ErrorStatus setLandingGap(double gap);
    /// Always false for spline leader lines.
    bool enableDogleg() const;
    Tarn::ErrorStatus setEnableDogleg(bool enable);
    /// The first leader's, unscaled; the multileader's own without data or leaders.
    double doglegLength() const;
    /// A length below 1e-10 or negative stores 0; every leader of every scale takes it.
    Tarn::ErrorStatus setDoglegLength(double length);
    KoDbObjectId arrowSymbolId() const;
    /// Null is the built-in closed filled arrowhead.
    Tarn::ErrorStatus setArrowSymbolId(KoDbObjectId arrow);
    /// The arrowhead of one leader line: its own when it has one, else the multileader's.
    KoDbObjectId arrowSymbolId(int leaderLineIndex) const;
    /// Gives the line an arrowhead of its own; the multileader's arrowhead takes the line's own away. eNullPtr
    /// without data, eInvalidIndex without such a line.
    Tarn::ErrorStatus setArrowSymbolId(int leaderLineIndex, KoDbObjectId arrow);
    /// The arrowhead size of the current scale, unscaled; 0 without data.
    double arrowSize() const;
    /// Sets no override flag.
    Tarn::ErrorStatus setArrowSize(double size);

    // Content

    KoDbMLeaderStyle::ContentType contentType() const;
    /// Stores the type only.
    Tarn::ErrorStatus setContentType(KoDbMLeaderStyle::ContentType type);
    /// Whether the current scale holds an MText or a block reference.
    bool hasContent() const;
    /// Gives every scale a copy of the text at its own scale; null takes the style's default MText (eNullObjectId
    /// when the style does not open, eInvalidContext without one).
    Tarn::ErrorStatus setMText(const KoDbMText* mtext);
    /// A new MText that the caller owns, with the codes taken off its front put back; null without one.
    KoDbMText* mtext() const;
    KoDbObjectId textStyleId() const;
    Tarn::ErrorStatus setTextStyleId(KoDbObjectId style);
    /// The current scale's text height, unscaled; 0 without data.
    double textHeight() const;
    Tarn::ErrorStatus setTextHeight(double height);
    KoCmColor textColor() const;
    Tarn::ErrorStatus setTextColor(const KoCmColor& color);
    bool enableFrameText() const;
    Tarn::ErrorStatus setEnableFrameText(bool enable);
    KoDbMLeaderStyle::TextAlignmentType textAlignmentType() const;
    /// Sets the alignment of the current scale only; always eOk.
    Tarn::ErrorStatus setTextAlignmentType(KoDbMLeaderStyle::TextAlignmentType type);
    /// The attachment for leaders of direction 1 (left) or 2 (right).
    KoDbMLeaderStyle::TextAttachmentType textAttachmentType(KoDbMLeaderStyle::LeaderDirectionType direction = 1) const;
    Tarn::ErrorStatus setTextAttachmentType(KoDbMLeaderStyle::TextAttachmentType type,
                                            KoDbMLeaderStyle::LeaderDirectionType direction = 1);
    KoDbMLeaderStyle::TextAngleType textAngleType() const;
    Tarn::ErrorStatus setTextAngleType(KoDbMLeaderStyle::TextAngleType type);
    /// Moves the content and landings so that the text stands at the point. eInvalidContext for another content.
    Tarn::ErrorStatus setTextLocation(const KoGePoint3d& location);
    Tarn::ErrorStatus getTextLocation(KoGePoint3d& location) const;
    Tarn::ErrorStatus setToleranceLocation(const KoGePoint3d& location);
    Tarn::ErrorStatus getToleranceLocation(KoGePoint3d& location) const;
    /// eInvalidObjectId for a block that cannot hold the multileader's content (one that contains it); null
    /// takes the style's block.
    Tarn::ErrorStatus setBlockContentId(KoDbObjectId block);
    KoDbObjectId blockContentId() const;
    KoCmColor blockColor() const;
    Tarn::ErrorStatus setBlockColor(const KoCmColor& color);
    KoGeScale3d blockScale() const;
    /// The scale becomes uniform: all three take the X factor.
    Tarn::ErrorStatus setBlockScale(const KoGeScale3d& scale);
    double blockRotation() const;
    Tarn::ErrorStatus setBlockRotation(double rotation);
    KoDbMLeaderStyle::BlockConnectionType blockConnectionType() const;
    Tarn::ErrorStatus setBlockConnectionType(KoDbMLeaderStyle::BlockConnectionType type);
    Tarn::ErrorStatus setBlockPosition(const KoGePoint3d& position);
    Tarn::ErrorStatus getBlockPosition(KoGePoint3d& position) const;
    /// A new copy of the value that the caller frees with delete[]; the definition's default text when the
    /// multileader holds none. eKeyNotFound for an id that is not a definition of the block.
    Tarn::ErrorStatus getBlockAttributeValue(const KoDbObjectId& attDefId, char16_t*& value) const;
    /// A new attribute in no drawing, owned by the caller.
    Tarn::ErrorStatus getBlockAttributeValue(const KoDbObjectId& attDefId, KoDbAttribute*& attribute) const;
    /// Stores the value; an id that is not a definition of the content block is ignored (eOk).
    Tarn::ErrorStatus setBlockAttributeValue(const KoDbObjectId& attDefId, const char16_t* value);
    /// eInvalidInput for a null id or attribute or an id that is not a definition of the content block.
    Tarn::ErrorStatus setBlockAttributeValue(const KoDbObjectId& attDefId, const KoDbAttribute* attribute);

    // Leaders and leader lines

    int numLeaders() const;
    int numLeaderLines() const;
    /// Appends to the caller's array.
    Tarn::ErrorStatus getLeaderIndexes(KoArray<int>& indexes) const;
    Tarn::ErrorStatus getLeaderLineIndexes(KoArray<int>& indexes) const;
    Tarn::ErrorStatus getLeaderLineIndexes(int leaderIndex, KoArray<int>& indexes) const;
    Tarn::ErrorStatus getLeaderIndex(int leaderLineIndex, int& leaderIndex) const;
    /// A new empty leader at the current scale. eOutOfRange, with -1, when all 5000 indexes are taken.
    Tarn::ErrorStatus addLeader(int& leaderIndex);
    /// Removes the leader and its lines from every scale. eInvalidInput without such a leader.
    Tarn::ErrorStatus removeLeader(int leaderIndex);
    /// A new empty line on the leader, at every scale (on a leader of the same side there).
    Tarn::ErrorStatus addLeaderLine(int leaderIndex, int& leaderLineIndex);
    /// A new line whose arrowhead point is the point, on the side of the content where it lies.
    Tarn::ErrorStatus addLeaderLine(const KoGePoint3d& point, int& leaderLineIndex);
    /// From every scale; a leader left empty goes too.
    Tarn::ErrorStatus removeLeaderLine(int leaderLineIndex);
    /// The stored vertices, and the connection point when the leader has one.
    Tarn::ErrorStatus numVertices(int leaderLineIndex, int& count) const;
    Tarn::ErrorStatus getVertex(int leaderLineIndex, int index, KoGePoint3d& point) const;
    Tarn::ErrorStatus getFirstVertex(int leaderLineIndex, KoGePoint3d& point) const;
    Tarn::ErrorStatus getLastVertex(int leaderLineIndex, KoGePoint3d& point) const;
    Tarn::ErrorStatus addFirstVertex(int leaderLineIndex, const KoGePoint3d& point);
    Tarn::ErrorStatus removeFirstVertex(int leaderLineIndex);
    /// eInvalidContext when the line shares its leader with another line.
    Tarn::ErrorStatus addLastVertex(int leaderLineIndex, const KoGePoint3d& point);
    Tarn::ErrorStatus removeLastVertex(int leaderLineIndex);
    /// The last point moves the content and all landings with it.
    Tarn::ErrorStatus setVertex(int leaderLineIndex, int index, const KoGePoint3d& point);
    Tarn::ErrorStatus setFirstVertex(int leaderLineIndex, const KoGePoint3d& point);
    Tarn::ErrorStatus setLastVertex(int leaderLineIndex, const KoGePoint3d& point);
    Tarn::ErrorStatus doglegLength(int leaderIndex, double& length) const;
    /// eInvalidInput for a negative length.
    Tarn::ErrorStatus setDoglegLength(int leaderIndex, double length);
    Tarn::ErrorStatus getDoglegDirection(int leaderIndex, KoGeVector3d& direction) const;
    /// eInvalidInput for a direction without length in the plane.
    Tarn::ErrorStatus setDoglegDirection(int leaderIndex, const KoGeVector3d& direction);
    /// The normal and plane of the current scale; the world's without data.
    KoGeVector3d normal() const;
    KoGePlane plane() const;
    /// Moves the multileader onto the plane as a transformation would.
    Tarn::ErrorStatus setPlane(const KoGePlane& plane);
    /// The point where leaders of the direction meet the content. eInvalidInput for a direction without length.
    Tarn::ErrorStatus connectionPoint(const KoGeVector3d& direction, KoGePoint3d& point) const;
    Tarn::ErrorStatus moveMLeader(const KoGeVector3d& vector, MoveType moveType, bool autoSwitchDogleg = true);
    /// The extents of the content at the current scale.
    Tarn::ErrorStatus getContentGeomExtents(KoDbExtents& extents) const;
    /// Moves the arrowhead points of associated leader lines to their geometry.
    Tarn::ErrorStatus updateLeaderLinePosition();
    /// Drops the association of the leader line's arrowhead point.
    Tarn::ErrorStatus removeLeaderLineRefAssoc(int leaderLineIndex);
    /// Clears every break gap and computes them again from the break data.
    Tarn::ErrorStatus recomputeBreakPoints();

    // Entity protocol

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    void subSetDatabaseDefaults(KoDbDatabase* database) override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// eExplodeBeforeTransform for a matrix that is not uniformly scaled and orthogonal.
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    /// The block content with its attributes, the MText, then the leader geometry, frame and underlines.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    /// 1 lets go of the grips' records.
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus getGripEntityUCS(const void* gripAppData, KoGeVector3d& normal, KoGePoint3d& origin,
                                       KoGeVector3d& xAxis) const override;
    /// Removes the leader lines that the paths name.
    Tarn::ErrorStatus deleteSubentPaths(const KoArray<KoDbFullSubentPath>& paths) override;
    Tarn::ErrorStatus getGripPointsAtSubentPath(const KoDbFullSubentPath& path, KoArray<KoDbGripData*>& grips,
                                                double viewUnitSize, std::int32_t gripSize,
                                                const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAtSubentPaths(const KoArray<KoDbFullSubentPath>& paths,
                                                  const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                  std::int32_t flags) override;
    /// Type 5 only, marker 1 or more: the path to the part.
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                               KoArray<std::int64_t>& gsMarkers) const override;
    /// A new entity for the part that the path names, owned by the caller; null for none.
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;
    /// An annotative multileader in a drawing shows every scale while the host highlights it.
    Tarn::ErrorStatus highlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                bool highlightAll = false) const override;
    Tarn::ErrorStatus unhighlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                  bool highlightAll = false) const override;
    void list() const override;
    /// A style id that names nothing is replaced by the drawing's current multileader style when fixing.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    // Filing

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// For the release-13 format a block reference at the origin to a new anonymous block of the pieces.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    // Clones: a copy remembers which multileader it was made from until its ids are translated, to tell whether
    // its copied style's translation brings it among the style's reactors.

    Tarn::ErrorStatus deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                bool isPrimary = true) const override;
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;

    // Notifications of the style and the content block

    void modified(const KoDbObject* object) override;
    void objectClosed(KoDbObjectId objectId) override;

    KoDbImpMLeader* mleaderImp() const;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subClose() override;
    Tarn::ErrorStatus subErase(bool erasing) override;
};
