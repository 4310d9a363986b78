#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/transparency.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbImpMText;
class KoGiViewportDraw;
class KoGiWorldDraw;

namespace kodb::platform {
struct Guid;
}
namespace kodb::text {
struct TextFragment;
}

namespace KoDb {

/// How the line spacing factor applies between lines that set no spacing of their own.
enum LineSpacingStyle : std::int32_t {
    kAtLeast = 1,
    kExactly = 2,
};

} // namespace KoDb

/// A block of formatted text: contents with the format codes of the MText format, placed at a location in the
/// plane of a normal along a direction, wrapped at a defined width and optionally split into columns, with an
/// optional background fill.
///
/// The location, direction, attachment, defined and actual sizes and the columns exist once per annotation scale:
/// they live in the MText's per-scale data (KoDbMTextObjectContextData), and the accessors here work on the data
/// of the current scale. A new MText has its default data at once, also outside any database. The text height is
/// stored at scale 1: textHeight() divides by the current data's scale, setTextHeight multiplies.
///
/// The layout (actual sizes, lines, extents, drawing, explode, plain text) comes from the text engine, which the
/// MText keeps a cached layout of; every setter marks what it changed so that the next question lays the text out
/// again. Contents are at most 32000 UTF-16 units.
///
/// What it adds to the promises of the entity:
/// - `transformBy`: eCannotScaleNonUniformly, changing nothing and recording nothing, for a transform that is not
/// a uniform scaling. A mirror follows MIRRTEXT: with it the normal turns over, without it the text stays readable.
/// - `getTransformedCopy`: eExplodeBeforeTransform for a transform that is not a uniform scaling.
/// - `getGripPoints`: The four corners of the text box (top left, top right, bottom left, bottom right), after the
/// location when the attachment is not a corner; only the location for a text without width.
/// - `moveGripPointsAt`: Moving the location or all corners moves the text; a corner or an edge resizes it.
/// - `getGeomExtents`: The four corners of the text box at the current scale.
/// - `explode`: Single-line texts (and lines for under- and overlines and stack bars); a text of several columns
/// gives one MText per column.
class KODB_API KoDbMText : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbMText);

public:
    /// Which point of the text box the location names.
    enum AttachmentPoint : std::int32_t {
        kTopLeft = 1,
        kTopCenter = 2,
        kTopRight = 3,
        kMiddleLeft = 4,
        kMiddleCenter = 5,
        kMiddleRight = 6,
        kBottomLeft = 7,
        kBottomCenter = 8,
        kBottomRight = 9,
    };
    enum FlowDirection : std::int32_t {
        kLtoR = 1,
        kRtoL = 2,
        kTtoB = 3,
        kBtoT = 4,
        kByStyle = 5,
    };
    enum ColumnType : std::int32_t {
        kNoColumns = 0,
        kStaticColumns = 1,
        kDynamicColumns = 2,
    };

    KoDbMText();
    ~KoDbMText() override;

    // Contents

    /// A new copy of the contents with their codes; the caller frees it with delete[].
    char16_t* contents() const;
    /// Null removes the contents. A text of more than 32000 units is cut to 32000: the answer is then 1, else 0.
    std::int32_t setContents(const char16_t* text);
    /// Takes a rich-text document as the contents, in the MText's style, height (0.2 while it has none) and
    /// colour; null removes the contents. As setContents.
    std::int32_t setContentsRTF(const char16_t* rtf);
    /// A new copy of the characters without format codes; the caller frees it with delete[].
    char16_t* text() const;

    // The field that gives the contents, stored under "TEXT"

    /// Takes the field's change over first; once it is stored the contents are read from it.
    Tarn::ErrorStatus setField(const char16_t* propertyName, KoDbField* field, KoDbObjectId& fieldId) override;
    /// As the object's; a removal empties the contents.
    Tarn::ErrorStatus removeField(KoDbObjectId fieldId) override;
    Tarn::ErrorStatus removeField(const char16_t* propertyName, KoDbObjectId& fieldId) override;
    Tarn::ErrorStatus removeField(const char16_t* propertyName) override;
    /// The field's code changed (mode 1; any other is eNotImplementedYet): the code, cut to 32000 units, is set
    /// again as a text field and, once the field was evaluated, its text becomes the contents. eOk without a change
    /// while the field's data "KOFD_FIELDTEXT_SKIPMODIFIED" is above 0.
    Tarn::ErrorStatus fieldModified(KoDbField* field, std::int32_t mode);
    /// The field was evaluated into text: the contents are read from it again. For the reasons 1 and 16 the text is
    /// not redrawn for it. The status of opening the text for write, else eOk.
    Tarn::ErrorStatus fieldConvertedToText(std::int32_t reason = 0);
    /// With `fieldItself`, a field without child fields gives its evaluated text as the contents and goes (the
    /// removal's status; eKeyNotFound without the field). Otherwise the contents as the field shows them stay and
    /// the field goes: the removal's status.
    Tarn::ErrorStatus convertFieldToText(bool fieldItself = false);
    /// Offers the text, run by run, to the spelling check of the drawing's document (the host's) and takes its
    /// corrections; a text with a field has the field's code checked, whose fields pass unchanged. 1 when the
    /// document has no spelling check or the check gave up, else 0. The MText must be open for write.
    std::int32_t correctSpelling();

    /// The text style that the contents start from. Setting one of another database gives eWrongDatabase, and one
    /// whose database is gone eInvalidInput, changing nothing.
    KoDbObjectId textStyle() const;
    Tarn::ErrorStatus setTextStyle(KoDbObjectId style);
    /// The stored height divided by the current scale.
    double textHeight() const;
    /// eInvalidInput for a height of 0 or less, or one that is no valid real (NaN, an infinity, a denormal, beyond
    /// ±1e100).
    Tarn::ErrorStatus setTextHeight(double height);
    double lineSpacingFactor() const;
    /// eInvalidInput outside 0.25 to 4.
    Tarn::ErrorStatus setLineSpacingFactor(double factor);
    KoDb::LineSpacingStyle lineSpacingStyle() const;
    /// eInvalidInput for anything but 1 and 2.
    Tarn::ErrorStatus setLineSpacingStyle(KoDb::LineSpacingStyle style);
    FlowDirection flowDirection() const;
    /// eInvalidInput for anything but 1, 3 and 5.
    Tarn::ErrorStatus setFlowDirection(FlowDirection direction);
    KoGeVector3d normal() const;
    /// eDegenerateGeometry for a squared length below 1e-10. The direction becomes rotation 0 in the new plane.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);
    /// Whether a word wider than the defined width is cut where the width ends; off, it stands whole. Off for a new
    /// MText; drawing and exchange files do not hold it, so a text read from one has it off.
    bool useWordBreak() const;
    Tarn::ErrorStatus setUseWordBreak(bool use);

    // Placement at the current scale

    /// The insertion point in world coordinates; the origin while the text has no data for the current scale.
    KoGePoint3d location() const;
    /// eInvalidInput for a coordinate that is no valid real.
    Tarn::ErrorStatus setLocation(const KoGePoint3d& location);
    KoGeVector3d direction() const;
    /// eInvalidInput for the zero vector or one with a component that is no valid real.
    Tarn::ErrorStatus setDirection(const KoGeVector3d& direction);
    /// The direction as an angle in the plane of the normal; 0 for a text kept oriented to the paper.
    double rotation() const;
    /// Ignored (eOk) for a text kept oriented to the paper; eInvalidInput for an angle that is not finite.
    Tarn::ErrorStatus setRotation(double angle);
    AttachmentPoint attachment() const;
    /// eInvalidInput outside 1 to 9; the location stays.
    Tarn::ErrorStatus setAttachment(AttachmentPoint attachment);
    /// Changes the attachment and moves the location so that the text stays where it is.
    Tarn::ErrorStatus setAttachmentMovingLocation(AttachmentPoint attachment);
    /// The defined width; 0 for none.
    double width() const;
    /// A negative width is none; eInvalidInput for a width that is no valid real.
    Tarn::ErrorStatus setWidth(double width);
    /// The defined height; 0 for none.
    double height() const;
    Tarn::ErrorStatus setHeight(double height);
    /// What the layout measured.
    double actualWidth() const;
    double actualHeight() const;
    double ascent() const;
    double descent() const;

    // Background fill

    /// Whether a background fill is drawn behind the text.
    bool backgroundFillOn() const;
    /// The first switch-on gives the fill the colour 200, 200, 200 and the drawing's background colour.
    Tarn::ErrorStatus setBackgroundFill(bool on);
    bool useBackgroundColorOn() const;
    Tarn::ErrorStatus setUseBackgroundColor(bool use);
    /// eNotApplicable before the fill was ever set.
    Tarn::ErrorStatus getBackgroundFillColor(KoCmColor& color) const;
    Tarn::ErrorStatus setBackgroundFillColor(const KoCmColor& color);
    Tarn::ErrorStatus getBackgroundTransparency(KoCmTransparency& transparency) const;
    Tarn::ErrorStatus setBackgroundTransparency(const KoCmTransparency& transparency);
    Tarn::ErrorStatus getBackgroundScaleFactor(double& factor) const;
    Tarn::ErrorStatus setBackgroundScaleFactor(double factor);

    // Columns, at the current scale. The getters answer eNotApplicable where the columns do not apply.

    /// The kind of columns; eNotApplicable without data for the current scale.
    Tarn::ErrorStatus getColumnType(ColumnType& type) const;
    /// eNotApplicable for a text without a defined width.
    Tarn::ErrorStatus setColumnType(ColumnType type);
    Tarn::ErrorStatus getColumnCount(std::int32_t& count) const;
    /// eInvalidInput outside 1 to 100.
    Tarn::ErrorStatus setColumnCount(std::int32_t count);
    Tarn::ErrorStatus getColumnWidth(double& width) const;
    /// eInvalidInput for a width of 0 or less, or one that is no finite real.
    Tarn::ErrorStatus setColumnWidth(double width);
    Tarn::ErrorStatus getColumnGutterWidth(double& gutter) const;
    /// eInvalidInput for a negative gutter, or one that is no finite real.
    Tarn::ErrorStatus setColumnGutterWidth(double gutter);
    Tarn::ErrorStatus getColumnAutoHeight(bool& autoHeight) const;
    Tarn::ErrorStatus setColumnAutoHeight(bool autoHeight);
    Tarn::ErrorStatus getColumnFlowReversed(bool& reversed) const;
    Tarn::ErrorStatus setColumnFlowReversed(bool reversed);
    Tarn::ErrorStatus getColumnHeight(std::int32_t index, double& height) const;
    Tarn::ErrorStatus setColumnHeight(std::int32_t index, double height);
    /// Static columns: the defined width becomes count x width + (count - 1) x gutter; eInvalidInput when that is
    /// no finite real.
    Tarn::ErrorStatus setStaticColumns(double width, double gutter, std::int32_t count);
    Tarn::ErrorStatus setDynamicColumns(double width, double gutter, bool autoHeight);

    // The format codes of the contents

    /// Each the code of one format change as the contents spell it ("{", "\\P" and the like): static text that
    /// nobody frees.
    static const char16_t* blockBegin();
    static const char16_t* blockEnd();
    static const char16_t* alignChange();
    static const char16_t* stackStart();
    static const char16_t* paragraphBreak();
    static const char16_t* lineBreak();
    static const char16_t* trackChange();
    static const char16_t* obliqueChange();
    static const char16_t* widthChange();
    static const char16_t* heightChange();
    static const char16_t* fontChange();
    static const char16_t* colorChange();
    static const char16_t* underlineOff();
    static const char16_t* underlineOn();
    static const char16_t* overlineOff();
    static const char16_t* overlineOn();
    static const char16_t* nonBreakSpace();

    // Entity protocol

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    void getEcs(KoGeMatrix3d& ecs) const override;
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    /// eInvalidInput without a current scale's data.
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    /// Hands each run of one look to the callback, with the user data: what exploding gives, without entities.
    /// Stops when the callback answers false.
    using FragmentCallback = bool (*)(const kodb::text::TextFragment& fragment, void* userData);
    Tarn::ErrorStatus explodeFragments(FragmentCallback callback, void* userData) const;
    /// Appends the four corners of the text box at the current scale: top left, top right, bottom left, bottom
    /// right; nothing without a current scale's data.
    Tarn::ErrorStatus getBoundingPoints(KoGePoint3dArray& points) const;
    /// Also the crossings with the four edges of the text box at the current scale, which never extend: curves
    /// are found where they pass between the characters. A corner is given once.
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    using KoDbEntity::intersectWith;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The grips of the current scale (in a layout, of every scale of an annotative MText), with the column grips
    /// of a text with columns; eNotImplementedYet for a class without the annotative protocol.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves only the grips of the current scale: the location, a corner or edge, the widths and heights.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    /// 1: the grip records go.
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// Insertion gives the location; node gives the corners but the one at a corner attachment.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus highlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                bool highlightAll = false) const override;
    Tarn::ErrorStatus unhighlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                  bool highlightAll = false) const override;
    void list() const override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    /// A missing style becomes the drawing's current one, a height not above 0 its TEXTSIZE.
    void subSetDatabaseDefaults(KoDbDatabase* database) override;
    Tarn::ErrorStatus setLinetype(KoDbObjectId linetypeId, bool doSubents = true) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Replays the inverse of a recorded transform; a transform that cannot be taken back gives its status.
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    /// For a drawing older than the native format: the line spacing, background and defined height that the
    /// format lacks go into the extended data, from which a read takes them back.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;

    KoDbImpMText* mtextImp() const;

protected:
    /// The common attributes, and an edge-style override that turns every edge modifier off.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subClose() override;
};

/// Opens an id as a text style record: eNotThatKindOfClass for an object of another class, or the open's status.
KODB_API Tarn::ErrorStatus kodbOpenTextStyleTableRecord(KoDbObject*& record, KoDbObjectId id, KoDb::OpenMode mode,
                                                        bool openErased = false);
/// The contents without format codes, as a new string the caller frees with delete[]; null for null or empty
/// contents.
KODB_API char16_t* kodbStripMTextFormatting(const char16_t* text, KoDbObjectId style, std::int32_t flags);
/// The MText exploded into single-line texts and joined by new lines: at most maxLines lines (then "\n...");
/// unless keepWhole, a line is cut at 120 units and the whole at 1024 units, each ending "...". The string is new
/// and the caller frees it with delete[]. False when the MText cannot be exploded.
KODB_API bool explodeMTextToSimpleString(const KoDbMText* mtext, bool keepWhole, std::int32_t maxLines, char16_t*& out);
