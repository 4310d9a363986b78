#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>
#include <kodb/text/entities/text_modes.h>

class KoDbImpText;
class KoDbSystemInternals;
class KoGiViewportDraw;
class KoGiWorldDraw;

namespace kodb::platform {
struct Guid;
}

/// One line of text written with a text style at an insertion point: a height, a rotation, a width factor, an
/// obliquing angle, mirroring flags and a horizontal and vertical alignment. It is the base of the attribute and
/// the attribute definition.
///
/// The insertion point, the alignment point, the rotation and the horizontal mode exist once per annotation scale:
/// they live in the text's per-scale data (KoDbTextObjectContextData), and the accessors here work on the data of
/// the current scale. A new text has its default data at once, also outside any database. The height is stored
/// at scale 1: height() is the stored height divided by the current data's scale, setHeight multiplies.
///
/// A text that is not left-aligned on its baseline is placed at its alignment point: the insertion point follows
/// from the measured box of the string when the text closes after a change, when its grips move and through
/// adjustAlignment. The string may hold field codes between "%<" and ">%"; its displayed text is then that of the
/// text's field.
///
/// What it adds to the promises of the entity:
/// - `transformBy`: eCannotScaleNonUniformly, changing nothing, for a transform that is not a uniform scaling.
/// A mirror keeps the text readable unless the drawing's MIRRTEXT asks for mirrored text. Every scale's data move.
/// - `getTransformedCopy`: Any transform; height, width factor, obliquing angle and mirroring imitate the
/// distorted text. eInvalidInput for a text with a thickness whose plane the transform distorts.
/// - `getGripPoints`: Grips 0 insertion point, 1 the insertion point raised by the thickness (or, without a
/// thickness, the alignment point), 2 and 3 the alignment point and its raised copy; the alignment point only
/// when the text is not left-aligned on its baseline.
/// - `moveGripPointsAt`: eInvalidInput, moving nothing, for an index the text does not have.
/// - `getGeomExtents`: The box of the placed string at the current scale, raised by the thickness. eNullExtents
/// for an empty string, eInvalidExtents when its fonts cannot be loaded.
/// - `getOsnapPoints`: Node and insertion snaps; other modes add nothing.
class KODB_API KoDbText : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbText);

public:
    KoDbText();
    /// Sets the position, string, style, height and rotation in that order; refused values keep their default.
    KoDbText(const KoGePoint3d& position, const char16_t* text, KoDbObjectId style = KoDbObjectId::kNull,
             double height = 0.0, double rotation = 0.0);
    ~KoDbText() override;

    // Placement at the current scale

    /// The insertion point in world coordinates.
    KoGePoint3d position() const;
    /// Its z in the plane of the normal becomes the elevation, shared by both points; eInvalidInput for an elevation
    /// that is no valid real (NaN, an infinity, a denormal, beyond ±1e100), as a coordinate that is not finite gives.
    Tarn::ErrorStatus setPosition(const KoGePoint3d& position);
    KoGePoint3d alignmentPoint() const;
    /// eNotApplicable, storing nothing, for a text left-aligned on its baseline; eInvalidInput as setPosition.
    Tarn::ErrorStatus setAlignmentPoint(const KoGePoint3d& point);
    /// Middle, or left on the baseline.
    bool isDefaultAlignment() const;
    /// 0 for a text kept oriented to the paper.
    double rotation() const;
    /// Stored reduced to 0 up to 2π; ignored (eOk) for a text kept oriented to the paper.
    Tarn::ErrorStatus setRotation(double rotation);
    KoDb::TextHorzMode horizontalMode() const;
    /// eInvalidInput outside 0 to 5, and for aligned and fit on an annotative text.
    Tarn::ErrorStatus setHorizontalMode(KoDb::TextHorzMode mode);
    KoDb::TextVertMode verticalMode() const;
    /// eInvalidInput outside 0 to 3.
    Tarn::ErrorStatus setVerticalMode(KoDb::TextVertMode mode);
    /// The stored height divided by the current scale.
    double height() const;
    /// eInvalidInput for a height of 0 or less, and for a multi-line attribute one that is no valid real (NaN, an
    /// infinity, a denormal, beyond ±1e100), which its MText does not take.
    Tarn::ErrorStatus setHeight(double height);

    // The characters

    /// Radians, kept 0 up to 2π.
    double oblique() const;
    /// eInvalidInput for NaN and an angle (reduced to 0 up to 2π) above 85° and below 275°.
    Tarn::ErrorStatus setOblique(double angle);
    double widthFactor() const;
    /// eInvalidInput for a factor of 0 or less, above 10000, or not a number.
    Tarn::ErrorStatus setWidthFactor(double factor);
    bool isMirroredInX() const;
    Tarn::ErrorStatus mirrorInX(bool mirror);
    bool isMirroredInY() const;
    Tarn::ErrorStatus mirrorInY(bool mirror);
    KoDbObjectId textStyle() const;
    /// A null id is taken. eInvalidInput for an id the handle table does not hold, eNotThatKindOfClass for an
    /// object that is no text style, eWasErased for an erased one, or the open's status; nothing is stored then.
    Tarn::ErrorStatus setTextStyle(KoDbObjectId style);

    /// +Z unless set.
    KoGeVector3d normal() const;
    /// Stored as a unit vector; eDegenerateGeometry, changing nothing, for a squared length below 1e-10.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);
    double thickness() const;
    Tarn::ErrorStatus setThickness(double thickness);
    /// Only with a thickness above 0, and when the entity casts shadows at all.
    bool castShadows() const override;
    bool receiveShadows() const override;

    /// A new copy of the displayed text; the caller frees it with delete[].
    char16_t* textString() const;
    /// The displayed text, owned by the text.
    const char16_t* textStringConst() const;
    /// eInvalidInput for null. "\U+" and "\M+" escapes become the characters they stand for; an empty string
    /// removes the text's field.
    Tarn::ErrorStatus setTextString(const char16_t* text);

    /// Places the text at every scale by the box of its string, as its modes say; always eOk.
    Tarn::ErrorStatus adjustAlignment(const KoDbDatabase* database = nullptr);
    /// Takes the displayed text of the field as the string and removes the field: the removal's status.
    Tarn::ErrorStatus convertFieldToText();
    /// Takes the field's change over first; once the field is stored the string is taken from it, unless the
    /// field's data "KOFD_FIELDTEXT_SKIPTEXTRESET" is above 0.
    Tarn::ErrorStatus setField(const char16_t* propertyName, KoDbField* field, KoDbObjectId& fieldId) override;
    /// As the object's; a removal empties the stored string.
    Tarn::ErrorStatus removeField(KoDbObjectId fieldId) override;
    Tarn::ErrorStatus removeField(const char16_t* propertyName, KoDbObjectId& fieldId) override;
    Tarn::ErrorStatus removeField(const char16_t* propertyName) override;
    /// The field's code changed (mode 1; any other is eNotImplementedYet): the code is set again as a text field
    /// and, once the field was evaluated, its text becomes the string. eOk without a change while the field's data
    /// "KOFD_FIELDTEXT_SKIPMODIFIED" is above 0.
    Tarn::ErrorStatus fieldModified(KoDbField* field, std::int32_t mode);
    /// Takes the evaluated text of the field (the text's "TEXT" field when null) as the string.
    Tarn::ErrorStatus updateTextFromField(KoDbField* field = nullptr);
    /// Once the text's field was evaluated or turned into text: the string is taken from the field again, a field
    /// without child fields is removed (the text keeps its string), and a text outside the working drawing is
    /// placed by its new string. eNotOpenForWrite when the text cannot be opened for write.
    Tarn::ErrorStatus fieldEvaluated();
    /// Hands each run of plain characters (codes left out) to the host's spelling check and stores what it
    /// changed. 1 when there is no spelling check or it was given up, else 0.
    std::int32_t correctSpelling();
    /// Whether both texts show the same characters, or both take them from fields of the same code.
    bool hasSameText(const KoDbText& other) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// The plane of the normal through the elevation; planar.
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    void getEcs(KoGeMatrix3d& ecs) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    /// Appends the text's grip points, none while its grips are locked; eOutOfMemory, with the points as they came,
    /// when the list cannot take one.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// The grips of every scale of an annotative text, with their scales; eNotImplementedYet for any other text,
    /// whose callers take the point form.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// Moves only the grips of the current scale.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    /// 1: the grip data handed out go.
    void gripStatus(std::int32_t status) override;
    /// The insertion point when the text is left on its baseline, aligned or fit, the alignment point when a
    /// mode is not 0; with a thickness each raised as well.
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    /// Moves the elevation, the insertion point and (unless left on the baseline) the alignment point.
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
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
    double drawnThickness() const override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// eInvalidZtxCode for an unknown group, eMissingZtxField when 10, 40 or 1 is missing. A style name the
    /// table lacks keeps the first style and the remaining groups are still read.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;

    /// The entity's own setter; a plain text's linetype change does not mark its graphics changed.
    Tarn::ErrorStatus setLinetype(KoDbObjectId linetypeId, bool doSubents = true) override;

protected:
    /// For the attribute classes, which make their own implementation derived from the text's.
    explicit KoDbText(KoDbImpText* imp);

    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subClose() override;

public:
    KoDbImpText* textImp() const;
};

/// Re-aligns the texts of the ids: a block reference's attributes and its block's entities, a block's entities,
/// or a text. eInvalidInput for no ids; eOk as soon as one id succeeded, else the status of the last
/// (eNullObjectId, eNotThatKindOfClass for another object, or the open's).
KODB_API Tarn::ErrorStatus kodbForceTextAdjust(const KoArray<KoDbObjectId>& ids);
/// A new text with the placement, string, style and properties of a text-like entity (an attribute or its
/// definition); null when the source is in a database but not open for read.
KODB_API KoDbText* kodbMakeTextFrom(const KoDbText* source);
/// Whether a text at this rotation reads upside down: above π/2 up to 3π/2, or fuzzily 3π/2.
KODB_API bool isBackwardTextAngle(double angle);
