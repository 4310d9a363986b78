#pragma once

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/annotation/leaders/mleader_context_data.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/scales/annotation_grips.h>

#include "annotation/leaders/mleader_records.h"
#include "database/entities/entity_imp.h"
#include "objects/scales/context_data_imp.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KoDbAttributeDefinition;
class KoDbBlockReference;
class KoDbCurve;
class KoDbField;
class KoDbLine;
class KoDbMText;
class KoDbObjectContextDataManager;
class KoGiCommonDraw;
class KoGiViewportDraw;
class KoGiWorldDraw;

inline constexpr const char16_t* kMLeaderScales = u"KODB_ANNOTATIONSCALES";

/// The geometry of a multileader at one annotation scale.
class KoDbImpMLeaderObjectContextData : public KoDbImpAnnotScaleObjectContextData
{
public:
    explicit KoDbImpMLeaderObjectContextData(KoDbMLeaderObjectContextData* owner);
    ~KoDbImpMLeaderObjectContextData() override;

    static KoDbImpMLeaderObjectContextData* of(const KoDbMLeaderObjectContextData* data)
    {
        return data ? data->dataImp() : nullptr;
    }

    /// Leaders, MText and block reference go.
    void clear();
    /// Everything but the base class's fields, cloning the content.
    void copyGeometry(const KoDbImpMLeaderObjectContextData& other);

    MLeaderLeader* leaderAt(std::int32_t leaderIndex) const;
    MLeaderLeaderLine* lineAt(std::int32_t lineIndex) const;
    std::int32_t lineCount() const;
    /// 1 when the dog-leg points along the plane's X axis (or across it), else 2; 0 for null.
    std::int32_t sideOf(const MLeaderLeader* leader) const;
    bool hasSide(std::int32_t side) const;
    KoGeVector3d xAxis() const { return plane.axis1(); }
    KoGeVector3d normal() const { return plane.normal(); }
    /// The block reference's transform, kept in step with it.
    void refreshBlockTransform();

    std::vector<std::unique_ptr<MLeaderLeader>> leaders;
    double scale = 1.0;
    KoGePoint3d contentBasePoint;
    double textHeight = 0.0;
    std::unique_ptr<KoDbMText> mtext;
    std::int32_t textLeftAttachmentType = 0;
    std::int32_t textRightAttachmentType = 0;
    std::int32_t textAlignmentType = 0;
    KoGeMatrix3d blockTransform;
    std::unique_ptr<KoDbBlockReference> blockReference;
    std::int32_t blockConnectionType = 1;
    double arrowSize = 0.0;
    double landingGap = 0.0;
    KoGePlane plane;
};

/// One attribute value of the block content.
struct KoDbMLeaderBlockAttribute
{
    std::int32_t index = 0;
    KoDbObjectId attributeDefinitionId;
    std::optional<std::u16string> text;
    double width = 0.0;
};

/// How the records of one binary read are laid out.
struct MLeaderReadLayout
{
    bool r18 = false, r19 = false, r20 = false, r21 = false, r22 = false, r23 = false;
    bool current = true;
    /// The records of leaders, lines and attributes.
    bool currentRecords = true;
    bool noMarker = false;
    bool old1 = false;
};

class KoDbImpMLeader : public KoDbImpEntity
{
public:
    explicit KoDbImpMLeader(KoDbMLeader* mleader);
    ~KoDbImpMLeader() override;

    KoDbMLeader* mleader() const { return static_cast<KoDbMLeader*>(publicEntity()); }

    // The scales' data

    KoDbMLeaderObjectContextData* currentData() const;
    KoDbImpMLeaderObjectContextData* current() const;
    KoDbMLeaderObjectContextData* defaultData() const;
    /// Every scale's data, in the collection's order; the default alone when there is no other.
    std::vector<KoDbImpMLeaderObjectContextData*> everyScale() const;
    bool isAnnotative() const;
    KoDbDatabase* drawing() const;

    KoDbObjectContextDataManager* contextManager() const { return mContextManager; }
    void setContextManager(KoDbObjectContextDataManager* manager) { mContextManager = manager; }

    // Overrides

    bool overridden(std::int32_t type) const;
    void setOverridden(std::int32_t type, bool value = true);

    // Layout of one scale's data
    double textWidth(const KoDbMText& text) const;
    double contentWidth(const KoDbImpMLeaderObjectContextData* data) const;
    KoGeVector3d attachmentOffset(const KoDbImpMLeaderObjectContextData* data, std::int32_t type) const;
    KoGePoint3d textLocation(const KoDbImpMLeaderObjectContextData* data) const;
    /// Whether the text follows a single straight line: MText content, no dog-leg, straight, one leader, one line.
    bool singleStraightForm(const KoDbImpMLeaderObjectContextData* data) const;
    Tarn::ErrorStatus basePointFromFirstLeader(const KoDbImpMLeaderObjectContextData* data, KoGePoint3d& point) const;
    Tarn::ErrorStatus contentConnectionPoint(const KoDbImpMLeaderObjectContextData* data, const KoGeVector3d& direction,
                                             KoGePoint3d& point) const;
    /// eOutOfMemory, the leaders left where they were, when the block content's connection points ran short.
    Tarn::ErrorStatus placeConnectionPoints(KoDbImpMLeaderObjectContextData* data) const;
    Tarn::ErrorStatus contentExtents(const KoDbImpMLeaderObjectContextData* data, KoDbExtents& extents) const;
    KoGePoint3d contentCentre(const KoDbImpMLeaderObjectContextData* data) const;
    Tarn::ErrorStatus framePoints(const KoDbImpMLeaderObjectContextData* data, KoGePoint3dArray& points) const;
    Tarn::ErrorStatus underlinePoints(const KoDbImpMLeaderObjectContextData* data, std::int32_t side,
                                      KoGePoint3dArray& points) const;
    Tarn::ErrorStatus setDataAlignment(KoDbImpMLeaderObjectContextData* data, std::int32_t alignment) const;
    Tarn::ErrorStatus orientAfterNewText(KoDbImpMLeaderObjectContextData* data, const KoGeVector3d& direction) const;
    void collectTextGripData(const KoDbImpMLeaderObjectContextData* data, const KoDbMLeaderObjectContextData* owner,
                             KoArray<KoDbGripData*>* grips) const;
    /// Moves the text to where the base point asks for it.
    void placeText(KoDbImpMLeaderObjectContextData* data) const;

    // Scales

    Tarn::ErrorStatus rescale(KoDbImpMLeaderObjectContextData* data, double scale);
    Tarn::ErrorStatus updateContentScale(KoDbMLeaderObjectContextData* data);
    Tarn::ErrorStatus annotativeChanged(bool annotative);

    // MText content

    Tarn::ErrorStatus attachmentUpdate(KoDbImpMLeaderObjectContextData* data, std::int32_t type,
                                       std::int32_t direction);
    void textHeightUpdate(KoDbImpMLeaderObjectContextData* data, double height);
    void textDirectionUpdate(KoDbImpMLeaderObjectContextData* data);
    void drawMText(KoGiCommonDraw* draw, KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                   KoDbImpMLeaderObjectContextData* data);
    /// The colour drawn for a content colour: the entity's own for by layer and by block, faded at another scale.
    KoCmColor effectiveColor(const KoCmColor& color) const;
    KoCmColor drawnColor(const KoCmColor& color) const;
    void writeVersionMarker();

    // Block content

    bool blockAcceptable(KoDbObjectId block) const;
    std::unique_ptr<KoDbBlockReference> makeBlockReference(const KoDbImpMLeaderObjectContextData* data,
                                                           const KoGePoint3d& position) const;
    double planeRotation(const KoDbImpMLeaderObjectContextData* data) const;
    /// eOutOfMemory when the crossings of the block content found no room.
    Tarn::ErrorStatus blockConnectionPoints(const KoDbImpMLeaderObjectContextData* data, KoGePoint3d& left,
                                            KoGePoint3d& right) const;
    /// Moves the block reference to the block position; eOutOfMemory, the reference left where it stands, when the
    /// connection points ran short.
    Tarn::ErrorStatus placeBlock(KoDbImpMLeaderObjectContextData* data) const;
    /// The position from 1 of the attribute definition in the block, 0 when it is not there.
    std::int32_t attributeIndexOf(KoDbObjectId block, KoDbObjectId definition) const;
    KoDbObjectId attributeAt(KoDbObjectId block, std::int32_t index) const;
    KoDbMLeaderBlockAttribute* recordOf(KoDbObjectId definition) const;
    /// A new block takes the records over in list order; the same block matches them by definition id.
    void synchronizeRecords(bool blockReplaced);
    void drawBlock(KoGiCommonDraw* draw, KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                   KoDbImpMLeaderObjectContextData* data);
    void drawBlockExplicitly(KoGiWorldDraw& world, const KoDbBlockReference& reference) const;
    std::unique_ptr<KoDbMText> attributeText(const KoDbAttributeDefinition& definition,
                                             const KoDbMLeaderBlockAttribute& record,
                                             const KoDbBlockReference& reference,
                                             const KoDbImpMLeaderObjectContextData* data) const;
    std::unique_ptr<KoDbBlockReference> explodedBlock(const KoDbImpMLeaderObjectContextData* data);
    Tarn::ErrorStatus intersectBlock(const KoDbImpMLeaderObjectContextData* data, const KoDbEntity* other,
                                     KoDb::Intersect type, const KoGePlane* plane, KoGePoint3dArray& points,
                                     std::int64_t otherMarker) const;
    /// The key of the field of an attribute record.
    static std::u16string attributeFieldKey(std::int32_t index);
    /// Sets a copy of the field on the object under the key; the copy goes when that fails, and is closed when it
    /// joined the object's drawing.
    static void copyFieldOnto(const KoDbField* field, KoDbObject& target, const char16_t* key);
    /// Moves the fields of records whose index changed (old, new) and removes those of records that went.
    void moveAttributeFields(const std::vector<std::int32_t>& gone,
                             const std::vector<std::pair<std::int32_t, std::int32_t>>& moved);

    // Leaders

    static bool indexAbove(std::int32_t index) { return static_cast<std::uint32_t>(index) > 4999; }
    KoGeVector3d doglegOffset(const MLeaderLeader& leader) const;
    /// The end of the line as seen: the connection point, moved by the dog-leg when it is disabled.
    KoGePoint3d visibleEnd(const MLeaderLeader& leader) const;
    Tarn::ErrorStatus addLeaderTo(KoDbImpMLeaderObjectContextData* data, std::int32_t& leaderIndex);
    Tarn::ErrorStatus setDoglegDirectionRule(KoDbImpMLeaderObjectContextData* data, MLeaderLeader* leader,
                                             const KoGeVector3d& direction);
    /// eOutOfMemory when the connection points that the length moves ran short; the length is set all the same.
    Tarn::ErrorStatus setLeaderDoglegLength(KoDbImpMLeaderObjectContextData* data, MLeaderLeader& leader,
                                            double length);
    Tarn::ErrorStatus removeLine(std::int32_t lineIndex, bool removeEmptyLeaders);
    void removeLeaderRecord(KoDbImpMLeaderObjectContextData* data, MLeaderLeader* leader);
    Tarn::ErrorStatus moveData(KoDbImpMLeaderObjectContextData* data, const KoGeVector3d& vector,
                               KoDbMLeader::MoveType type, bool regroup);
    Tarn::ErrorStatus regroup(KoDbImpMLeaderObjectContextData* data);
    Tarn::ErrorStatus setVertexIn(KoDbImpMLeaderObjectContextData* data, std::int32_t line, std::int32_t index,
                                  const KoGePoint3d& point);

    // Geometry for drawing, explode and breaks

    /// The arrow direction of the line (see leaderArrowDirection); false without one.
    bool arrowDirection(const KoDbImpMLeaderObjectContextData* data, const MLeaderLeaderLine& line,
                        KoGeVector3d& direction) const;
    /// Where the line starts behind its arrowhead.
    KoGePoint3d lineStart(const KoDbImpMLeaderObjectContextData* data, const MLeaderLeaderLine& line,
                          KoDbObjectId arrow) const;
    KoCmColor leaderColor() const;
    /// The curve of a leader line, or null where it has none; null too where its points found no room, which the
    /// form with a status tells apart as eOutOfMemory.
    std::unique_ptr<KoDbCurve> lineCurve(const KoDbImpMLeaderObjectContextData* data,
                                         const MLeaderLeaderLine& line) const;
    std::unique_ptr<KoDbCurve> lineCurve(const KoDbImpMLeaderObjectContextData* data, const MLeaderLeaderLine& line,
                                         Tarn::ErrorStatus& status) const;
    std::unique_ptr<KoDbLine> doglegLine(const KoDbImpMLeaderObjectContextData* data,
                                         const MLeaderLeader& leader) const;
    std::unique_ptr<KoDbEntity> arrowEntity(const KoDbImpMLeaderObjectContextData* data,
                                            const MLeaderLeaderLine& line) const;
    /// The three corners and base centre of the built-in arrowhead; false when it cannot be made.
    bool builtInArrow(const KoDbImpMLeaderObjectContextData* data, const MLeaderLeaderLine& line,
                      KoGePoint3d corners[4]) const;
    void drawData(KoGiCommonDraw* draw, KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                  KoDbImpMLeaderObjectContextData* data);
    void drawLeaders(KoGiCommonDraw* draw, KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                     const KoDbImpMLeaderObjectContextData* data);
    void drawFrame(KoGiCommonDraw* draw, KoGiWorldDraw* world, KoGiViewportDraw* viewport,
                   const KoDbImpMLeaderObjectContextData* data);

    // Grips

    void doglegGrips(const KoDbImpMLeaderObjectContextData* data, const KoDbMLeaderObjectContextData* owner,
                     const MLeaderLeader& leader, KoArray<KoDbGripData*>& grips) const;
    void addGrip(std::int32_t id, const KoGePoint3d& point, const KoDbMLeaderObjectContextData* owner,
                 KoArray<KoDbGripData*>& grips) const;
    // Ends a grip query that began when the lists had the given lengths: eOk, or eOutOfMemory with what it handed
    // out taken back when a grip found no room.
    Tarn::ErrorStatus finishGrips(KoArray<KoDbGripData*>& grips, int gripsBefore, int recordsBefore) const;
    // Ends such a query that failed: what it handed out is taken back, and the answer is the failure, or
    // eOutOfMemory when a grip had found no room before it.
    Tarn::ErrorStatus abandonGrips(KoArray<KoDbGripData*>& grips, int gripsBefore, int recordsBefore,
                                   Tarn::ErrorStatus failure) const;
    void moveDoglegGrip(KoDbImpMLeaderObjectContextData* data, std::int32_t leaderIndex, std::int32_t subIndex,
                        const KoGeVector3d& offset);
    Tarn::ErrorStatus moveGrips(const KoArray<void*>& appData, const KoGeVector3d& offset, bool subentPaths);
    Tarn::ErrorStatus transformData(KoDbImpMLeaderObjectContextData* data, const KoGeMatrix3d& transform);

    // Style

    Tarn::ErrorStatus applyMLeaderStyle();
    /// Adds the multileader of the id to the style's persistent reactors, or takes it out; answers whether the
    /// style could be opened for write. When nothing but the style's reactor list changes, the multileaders among
    /// its persistent reactors (thousands in a drawing, each of which would be opened on every join, and whose
    /// reactions find nothing to do) are passed over; every other reactor hears it as a change.
    static bool linkToStyle(KoDbObjectId style, const KoDbMLeader& leader, bool link);
    /// Marks the change of the style or the block open for write as one of its reactor list alone, unless the
    /// open has changed it already: such a close is heard by all, as any change of it is.
    static void aloneUnlessModified(KoDbObject& notifier, std::optional<kodb::ChangeOfReactorsAlone>& alone);
    /// Whether the multileader is of the library's own class: a class of the host's derived from it may react
    /// otherwise, and is asked and told as any other reactor.
    bool ofOwnClass() const { return mleader()->isA() == KoDbMLeader::desc(); }
    /// A multileader does nothing on a change of its style's or its content block's reactor list alone: it never
    /// reacts to being opened for modify; its `objectClosed` takes the style's values only when the style marks
    /// them changed, which a write open of the style clears; and its `modified` places the block content again
    /// from the block's entities and definitions, which such a change leaves as they were, so that it would give
    /// what the multileader holds. One open for write, amid a change of its own, hears its block as usual; the
    /// block's list keeps the answer of one asked while closed, which then stays passed over while open for write,
    /// where its own operations place the content and every change of the block itself still reaches it.
    bool hearsNothingOfReactorListChange(KoDbObjectId notifier) const override;

    // Breaks

    Tarn::ErrorStatus recomputeBreakPoints();

    // Filing

    MLeaderReadLayout readLayout(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus resolveRecord(KoDbMLeaderBlockAttribute& record) const;

    KoDbObjectId mleaderStyle;
    std::uint32_t overrideFlags = 0;
    std::int32_t leaderLineType = 0;
    KoCmColor leaderLineColor;
    KoDbObjectId leaderLineTypeId;
    KoDb::LineWeight leaderLineWeight = static_cast<KoDb::LineWeight>(0);
    bool enableLanding = true;
    bool enableDogleg = true;
    double doglegLength = 0.0;
    KoDbObjectId arrowSymbolId;
    double arrowSize = 0.0;
    std::int32_t contentType = 0;
    KoDbObjectId textStyleId;
    std::int32_t textLeftAttachmentType = 0;
    std::int32_t textRightAttachmentType = 0;
    std::int32_t textAngleType = 0;
    std::int32_t textAlignmentType = 0;
    KoCmColor textColor;
    bool enableFrameText = false;
    KoDbObjectId blockContentId;
    KoCmColor blockColor;
    KoGeScale3d blockScale;
    double blockRotation = 0.0;
    std::int32_t blockConnectionType = 1;
    bool enableAnnotationScale = false;
    bool styleReactorLinked = false;
    // A copy from another drawing whose style id its translation has just turned into this drawing's: it joins
    // that style at the close that ends the translation.
    bool joinStyleAfterTranslation = false;
    // The multileader a clone copied this one from, kept until the close that ends its translation.
    KoDbObjectId cloneSource;
    void* contextDataManager = nullptr;
    KoArray<AnnotationGripAppData*> annoAppData;
    // Set by a grip that found no room while a grip query runs, so that the query takes back what it handed out.
    mutable bool gripShortage = false;
    std::vector<std::unique_ptr<KoDbMLeaderBlockAttribute>> blockAttributes;
    bool drawingCurrentScale = true;
    mutable bool regenQueued = false;
    std::map<std::int32_t, KoDbObjectId> arrowheadOverrides;
    bool textDirectionNegative = false;
    std::uint16_t textFormatFlags = 0;
    std::int32_t textAttachmentPoint = 1;
    double scale = 1.0;

private:
    KoDbObjectContextDataManager* mContextManager = nullptr;
};

/// The arrow direction of a leader line: from its second point to its first, normalised. eInvalidInput for a
/// line without vertices, a direction of no length or a first segment shorter than twice the arrowhead.
Tarn::ErrorStatus leaderArrowDirection(const KoDbImpMLeader& mleader, const KoDbImpMLeaderObjectContextData* data,
                                       const MLeaderLeaderLine* line, KoGeVector3d& direction);
/// The offset of the text for an attachment type, along the text's up direction.
KoGeVector3d mleaderTextAttachmentOffset(const KoDbImpMLeaderObjectContextData* data, std::int32_t type);

/// Adds a break gap to the ordered gaps of one straight piece, by distance from the piece's start: overlapping and
/// enclosed gaps merge into one.
void mleaderInsertGap(std::vector<TextEditorPointPair>& gaps, TextEditorPointPair gap, const KoGePoint3d& reference);

/// The leader line of the current scale nearest the point seen along the direction: its index and its point
/// nearest the pick. eOk also when there is none (index -1).
Tarn::ErrorStatus kodbNearestMLeaderLine(const KoDbMLeader& mleader, const KoGePoint3d& point,
                                         const KoGeVector3d& direction, std::int32_t& index, KoGePoint3d& closest);

/// Reads the binary body of one scale's data as the filer's version lays it out, without the marker of the
/// multileader that files it.
Tarn::ErrorStatus mleaderZsfInBody(KoDbImpMLeaderObjectContextData& data, KoDbZsfFiler* filer);

/// Reads the exchange groups of one scale's data up to the first that is not its own, which goes back.
Tarn::ErrorStatus mleaderZtxInBody(KoDbImpMLeaderObjectContextData& data, KoDbZtxFiler* filer);

/// The text alignment's MText attachment point.
std::int32_t mleaderAttachmentOfAlignment(std::int32_t alignment);
