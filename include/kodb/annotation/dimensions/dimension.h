#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoDbDimStyleTableRecord;
class KoDbImpDimension;
class KoDbMText;
class KoGeMatrix3d;
class KoGePlane;

/// What every kind of dimension shares: the plane it lies in (normal and elevation), the user text that replaces or
/// decorates the measured value, the text placement settings, the direction of the text's reference axis, the
/// placement of the anonymous block that carries its graphics, its style and a cached measurement.
///
/// The text location, text rotation, block id, arrow flips and the kind's dimension-line points exist once per
/// annotation scale: they live in the dimension's per-scale data (KoDbDimensionObjectContextData) and the accessors
/// here work on the data of the current scale. A new dimension has its default data at once, also outside any
/// database, so that a dimension made from geometry keeps what it was given.
///
/// A change that alters the graphics marks the block of every scale (or of the current scale, for a per-scale
/// value) for a rebuild.
class KODB_API KoDbDimension : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbDimension);

public:
    ~KoDbDimension() override;

    /// The old-release entity record: the part every dimension shares, then the points and angles of its kind.
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;

    // Text and its placement

    /// The text location of the current scale in world coordinates.
    KoGePoint3d textPosition() const;
    /// Places the text by hand at the current scale: the point is taken into the plane, its height is dropped.
    Tarn::ErrorStatus setTextPosition(const KoGePoint3d& position);
    /// 1 while the text sits where the layout puts it (also without per-scale data).
    int isUsingDefaultTextPosition() const;
    Tarn::ErrorStatus useDefaultTextPosition();
    Tarn::ErrorStatus useSetTextPosition();
    /// The user text; empty when the measurement is shown alone. "<>" stands for the measured value. While the text
    /// is held by a field (the "TEXT" field), it is the field's evaluated text, which the dimension keeps.
    std::u16string dimensionText() const;
    /// Null is the empty text and removes the text's field. Escapes of the code-page notation become plain
    /// characters. In a drawing the text's field takes the text as its code, and goes again when the code holds no
    /// field; a text with a field code ("%<" and later ">%") gets a field.
    Tarn::ErrorStatus setDimensionText(const char16_t* text);
    /// Erases the text's field, keeping the text it showed; eNotApplicable when there is none.
    Tarn::ErrorStatus removeTextField();
    /// Takes the field of an MText whose contents became the text: the MText's "TEXT" field sets its code again,
    /// line breaks written single, and a copy of it becomes the dimension's "TEXT" field. eInvalidInput for null,
    /// else the status of the first step that failed (eKeyNotFound when the MText has no field).
    Tarn::ErrorStatus fieldFromMText(KoDbMText* mtext);
    /// Gives an MText that is to show the text a copy of the dimension's "TEXT" field. eInvalidInput for null; eOk,
    /// doing nothing, without a field; else the status of the first step that failed.
    Tarn::ErrorStatus fieldToMText(KoDbMText* mtext) const;
    /// The rotation of the text at the current scale; 0 without per-scale data.
    double textRotation() const;
    /// Stored reduced to 0 up to 2π at the current scale, whose block alone is rebuilt.
    Tarn::ErrorStatus setTextRotation(double rotation);
    /// Whether the text rotation of the current scale is 0; false without per-scale data.
    bool isTextRotationDefault() const;
    /// The direction of the text's reference ("horizontal") axis in the plane, reduced to 0 up to 2π.
    double horizontalRotation() const;
    Tarn::ErrorStatus setHorizontalRotation(double rotation);
    /// The attachment point of the text (5, middle centre, by default).
    std::int32_t textAttachment() const;
    Tarn::ErrorStatus setTextAttachment(std::int32_t attachment);
    /// The line spacing style of the text (1, at least, by default).
    std::int32_t textLineSpacingStyle() const;
    Tarn::ErrorStatus setTextLineSpacingStyle(std::int32_t style);
    double textLineSpacingFactor() const;
    Tarn::ErrorStatus setTextLineSpacingFactor(double factor);
    bool isDynamicDimension() const;
    Tarn::ErrorStatus setDynamicDimension(bool dynamic);
    bool isHorizontalRefTextRotation() const;
    Tarn::ErrorStatus setHorizontalRefTextRotation(bool horizontal);

    // The plane

    /// The normal of the plane the dimension lies in.
    KoGeVector3d normal() const;
    /// Stored as a unit vector. eDegenerateGeometry, changing nothing, for a vector of (almost) no length.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);
    double elevation() const;
    Tarn::ErrorStatus setElevation(double elevation);
    /// The plane through (0, 0, elevation) of the plane of the normal, which is planar.
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;

    // The block and the style

    /// The block of the current scale; null without one.
    KoDbObjectId dimBlockId() const;
    Tarn::ErrorStatus setDimBlockId(const KoDbObjectId& block);
    KoGePoint3d dimBlockPosition() const;
    /// The block is placed by the layout: eNotApplicable, changing nothing.
    Tarn::ErrorStatus setDimBlockPosition(const KoGePoint3d& position);
    /// Where the block sits: its insertion point, rotation about the normal and scale, in the plane.
    double blockRotation() const;
    Tarn::ErrorStatus setBlockRotation(double rotation);
    /// Keeps the elevation: only the point's place in the plane is stored.
    Tarn::ErrorStatus setBlockInsertPoint(const KoGePoint3d& point);
    KoDbObjectId dimensionStyle() const;
    /// Binds the dimension to a style record; the null id stands for the current style of the dimension's drawing.
    /// A dimension in a drawing leaves the reactors of its old style and joins those of the new one, so that a
    /// change of the style rebuilds it, and takes the style's annotative state.
    Tarn::ErrorStatus setDimensionStyle(const KoDbObjectId& style);
    /// Fills the record with the dimension's effective variables: its style's, with its overrides on top.
    /// eInvalidInput for a null record, eInvalidDimStyle without a style, else the status of opening the style.
    Tarn::ErrorStatus getDimstyleData(KoDbDimStyleTableRecord*& record) const;
    /// The dimension's overrides become exactly what the record differs in from the dimension's style (none for
    /// a record equal to it). eInvalidInput for a null record; the style's open status without a readable style.
    Tarn::ErrorStatus setDimstyleData(KoDbDimStyleTableRecord* record);
    /// The same with the variables of a style record; the record's open status when it cannot be read.
    Tarn::ErrorStatus setDimstyleData(KoDbObjectId styleId);
    /// Binds the dimension to its drawing's (else the working drawing's) current style, with the current
    /// variables that differ from that style as its overrides.
    void setDimVars();

    // An inspection dimension frames its value between a label and a rate. Kept in the extended data
    // "TARN_DSTYLE_DIMINSPECT"; a setter keeps the other values of that record and answers eInvalidInput when it
    // cannot write it.

    bool inspection() const;
    /// The frame's bits: 1 round ends, 2 angular ends, 4 no frame, 16 the label shown, 32 the rate shown; 0 unset.
    std::int32_t inspectionFrame() const;
    /// The last label or rate read: valid until the next call of the same getter; null when none was ever found.
    const char16_t* inspectionLabel() const;
    const char16_t* inspectionRate() const;
    Tarn::ErrorStatus setInspection(bool on);
    /// 0 to 52, whose lowest three bits are 0, 1, 2 or 4; lowest bits 0 are stored as round ends (bit 1 added).
    Tarn::ErrorStatus setInspectionFrame(std::int32_t frame);
    /// eInvalidInput for a null text; an empty one is kept as an empty text.
    Tarn::ErrorStatus setInspectionLabel(const char16_t* label);
    Tarn::ErrorStatus setInspectionRate(const char16_t* rate);

    /// Whether an arrowhead points the other way at the current scale: false without per-scale data, which the
    /// setters then leave as they are. The setters need the dimension open for write and answer eOk.
    bool getArrowFirstIsFlipped() const;
    bool getArrowSecondIsFlipped() const;
    Tarn::ErrorStatus setArrowFirstIsFlipped(bool flipped);
    Tarn::ErrorStatus setArrowSecondIsFlipped(bool flipped);

    // The dimension variables. A getter answers the dimension's override, else its style's value, else the
    // built-in default; a value that cannot be read gives the default. A setter checks the value (eMustBe0to2 and
    // the like, nothing written on failure) and writes it as an override, also when it equals the style's; the
    // dimension must be open for write. The texts of dimpost and dimapost stay valid until the next call of the
    // same getter.

    bool dimalt() const;
    bool dimsah() const;
    bool dimsd1() const;
    bool dimsd2() const;
    bool dimse1() const;
    bool dimse2() const;
    bool dimtih() const;
    bool dimtoh() const;
    bool dimtol() const;
    bool dimlim() const;
    bool dimupt() const;
    bool dimfxlenon() const;
    char16_t dimdsep() const;
    std::int32_t dimfrac() const;
    std::int32_t dimtolj() const;
    std::int32_t dimtfill() const;
    std::int32_t dimarcsym() const;
    std::int32_t dimtad() const;
    std::int32_t dimaunit() const;
    std::int32_t dimjust() const;
    std::int32_t dimadec() const;
    std::int32_t dimaltd() const;
    std::int32_t dimalttd() const;
    std::int32_t dimdec() const;
    std::int32_t dimtdec() const;
    std::int32_t dimaltu() const;
    std::int32_t dimlunit() const;
    std::int32_t dimzin() const;
    std::int32_t dimazin() const;
    std::int32_t dimtzin() const;
    std::int32_t dimaltz() const;
    std::int32_t dimalttz() const;
    KoDb::LineWeight dimlwd() const;
    KoDb::LineWeight dimlwe() const;
    double dimtxt() const;
    double dimaltf() const;
    double dimtfac() const;
    double dimscale() const;
    double dimasz() const;
    double dimexo() const;
    double dimdli() const;
    double dimexe() const;
    double dimrnd() const;
    double dimdle() const;
    double dimtsz() const;
    double dimaltrnd() const;
    double dimlfac() const;
    double dimtp() const;
    double dimtm() const;
    double dimfxlen() const;
    double dimjogang() const;
    double dimcen() const;
    double dimtvp() const;
    double dimgap() const;
    KoCmColor dimclrd() const;
    KoCmColor dimclre() const;
    KoCmColor dimclrt() const;
    KoCmColor dimtfillclr() const;
    const char16_t* dimpost() const;
    const char16_t* dimapost() const;
    KoDbObjectId dimtxsty() const;
    KoDbObjectId dimldrblk() const;
    KoDbObjectId dimblk() const;
    KoDbObjectId dimblk1() const;
    KoDbObjectId dimblk2() const;
    KoDbObjectId dimltype() const;
    KoDbObjectId dimltex1() const;
    KoDbObjectId dimltex2() const;
    Tarn::ErrorStatus setDimalt(bool value);
    Tarn::ErrorStatus setDimsah(bool value);
    Tarn::ErrorStatus setDimsd1(bool value);
    Tarn::ErrorStatus setDimsd2(bool value);
    Tarn::ErrorStatus setDimse1(bool value);
    Tarn::ErrorStatus setDimse2(bool value);
    Tarn::ErrorStatus setDimtih(bool value);
    Tarn::ErrorStatus setDimtoh(bool value);
    Tarn::ErrorStatus setDimtol(bool value);
    Tarn::ErrorStatus setDimlim(bool value);
    Tarn::ErrorStatus setDimupt(bool value);
    Tarn::ErrorStatus setDimfxlenon(bool value);
    Tarn::ErrorStatus setDimdsep(char16_t value);
    Tarn::ErrorStatus setDimfrac(std::int32_t value);
    Tarn::ErrorStatus setDimtolj(std::int32_t value);
    Tarn::ErrorStatus setDimtfill(std::int32_t value);
    Tarn::ErrorStatus setDimarcsym(std::int32_t value);
    Tarn::ErrorStatus setDimtad(std::int32_t value);
    Tarn::ErrorStatus setDimaunit(std::int32_t value);
    Tarn::ErrorStatus setDimjust(std::int32_t value);
    Tarn::ErrorStatus setDimadec(std::int32_t value);
    Tarn::ErrorStatus setDimaltd(std::int32_t value);
    Tarn::ErrorStatus setDimalttd(std::int32_t value);
    Tarn::ErrorStatus setDimdec(std::int32_t value);
    Tarn::ErrorStatus setDimtdec(std::int32_t value);
    Tarn::ErrorStatus setDimaltu(std::int32_t value);
    Tarn::ErrorStatus setDimlunit(std::int32_t value);
    Tarn::ErrorStatus setDimzin(std::int32_t value);
    Tarn::ErrorStatus setDimazin(std::int32_t value);
    Tarn::ErrorStatus setDimtzin(std::int32_t value);
    Tarn::ErrorStatus setDimaltz(std::int32_t value);
    Tarn::ErrorStatus setDimalttz(std::int32_t value);
    Tarn::ErrorStatus setDimlwd(KoDb::LineWeight value);
    Tarn::ErrorStatus setDimlwe(KoDb::LineWeight value);
    Tarn::ErrorStatus setDimtxt(double value);
    Tarn::ErrorStatus setDimaltf(double value);
    Tarn::ErrorStatus setDimtfac(double value);
    Tarn::ErrorStatus setDimasz(double value);
    Tarn::ErrorStatus setDimexo(double value);
    Tarn::ErrorStatus setDimdli(double value);
    Tarn::ErrorStatus setDimexe(double value);
    Tarn::ErrorStatus setDimrnd(double value);
    Tarn::ErrorStatus setDimdle(double value);
    Tarn::ErrorStatus setDimtsz(double value);
    Tarn::ErrorStatus setDimaltrnd(double value);
    Tarn::ErrorStatus setDimlfac(double value);
    Tarn::ErrorStatus setDimtp(double value);
    Tarn::ErrorStatus setDimtm(double value);
    Tarn::ErrorStatus setDimfxlen(double value);
    Tarn::ErrorStatus setDimjogang(double value);
    Tarn::ErrorStatus setDimcen(double value);
    Tarn::ErrorStatus setDimtvp(double value);
    Tarn::ErrorStatus setDimgap(double value);
    Tarn::ErrorStatus setDimclrd(const KoCmColor& value);
    Tarn::ErrorStatus setDimclre(const KoCmColor& value);
    Tarn::ErrorStatus setDimclrt(const KoCmColor& value);
    Tarn::ErrorStatus setDimtfillclr(const KoCmColor& value);
    Tarn::ErrorStatus setDimpost(const char16_t* value);
    Tarn::ErrorStatus setDimapost(const char16_t* value);
    Tarn::ErrorStatus setDimtxsty(KoDbObjectId value);
    Tarn::ErrorStatus setDimldrblk(KoDbObjectId value);
    Tarn::ErrorStatus setDimblk(KoDbObjectId value);
    Tarn::ErrorStatus setDimblk1(KoDbObjectId value);
    Tarn::ErrorStatus setDimblk2(KoDbObjectId value);
    Tarn::ErrorStatus setDimltype(KoDbObjectId value);
    Tarn::ErrorStatus setDimltex1(KoDbObjectId value);
    Tarn::ErrorStatus setDimltex2(KoDbObjectId value);
    /// 0.0 on an annotative dimension, which takes its scale from the annotation scale; eInvalidInput for any
    /// other value there.
    Tarn::ErrorStatus setDimscale(double value);
    /// The arrowheads by block name: an empty name or "." selects the default arrowhead; a predefined arrowhead
    /// whose block is missing gets one. The status of the lookup when the name finds no block.
    Tarn::ErrorStatus setDimblk(const char16_t* name);
    Tarn::ErrorStatus setDimblk1(const char16_t* name);
    Tarn::ErrorStatus setDimblk2(const char16_t* name);
    Tarn::ErrorStatus setDimldrblk(const char16_t* name);
    /// The linetypes of the dimension line and the extension lines: the dimension's DIMLTYPE, DIMLTEX1 and
    /// DIMLTEX2, else its style record's.
    KoDbObjectId dimLineLinetype() const;
    KoDbObjectId dimExt1Linetype() const;
    KoDbObjectId dimExt2Linetype() const;

    // The fit settings that a scale may override: they answer the current scale's value where it overrides the
    // setting, else the dimension's own (its override, else its style's). A setter stores the value at the current
    // scale and, for a dimension that is not annotative, as the dimension's own override too.

    bool dimtofl() const;
    bool dimsoxd() const;
    bool dimtix() const;
    std::int32_t dimatfit() const;
    std::int32_t dimtmove() const;
    Tarn::ErrorStatus setDimtofl(bool value);
    Tarn::ErrorStatus setDimsoxd(bool value);
    Tarn::ErrorStatus setDimtix(bool value);
    Tarn::ErrorStatus setDimatfit(std::int32_t value);
    Tarn::ErrorStatus setDimtmove(std::int32_t value);

    /// The linetypes of the dimension line and of the two extension lines, kept as the dimension's settings; every
    /// scale is rebuilt. eInvalidInput when the setting cannot be written.
    Tarn::ErrorStatus setDimLineLinetype(KoDbObjectId linetype);
    Tarn::ErrorStatus setDimExt1Linetype(KoDbObjectId linetype);
    Tarn::ErrorStatus setDimExt2Linetype(KoDbObjectId linetype);

    // The measurement

    /// The measured value, computed when it is not known yet or the current scale waits for a rebuild:
    /// eNotOpenForWrite, leaving the cached value (-1 while unknown), when the dimension must compute and is not
    /// open for write.
    Tarn::ErrorStatus measurement(double& value);
    Tarn::ErrorStatus setMeasurement(double value);
    /// The text that the dimension would show for a value, with its style, units, tolerances and alternate units;
    /// the user text replaces the dimension's own when it is given. eNotImplementedYet for a kind without a
    /// layout, eNoDatabase outside any drawing without a working one.
    Tarn::ErrorStatus formatMeasurement(std::u16string& text, double value, const char16_t* userText = nullptr);

    // Grips and stretch points: the kind's defining points, its points of the current scale and the text. Moving
    // every grip of a kind moves the whole dimension with every scale.

    /// The grips of the current scale; eOutOfMemory, with the list as it came, when one finds no room.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// For an annotative dimension one set of grips per scale in a layout, the current scale's in model space;
    /// eNotImplementedYet for one that is not annotative.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grips of the current scale among those given.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    void gripStatus(std::int32_t status) override;
    /// eInvalidInput for an index past the kind's last grip; the indices before it keep their effect.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;

    // Snaps and extents. The graphics are those of the current scale's block, placed like a block reference.

    /// A node snap finds the kind's defining points and the text; the other modes snap on the graphics (no points
    /// while there are none).
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    using KoDbEntity::getOsnapPoints;
    /// Snaps on one piece of the graphics that the path names (see subentPtr): a node snap finds the kind's
    /// defining points and the text as the other form does; any other mode snaps on the piece, an arrowhead
    /// triangle on its side nearest the pick as the view sees it. eInvalidInput when the path names no piece.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, const KoDbFullSubentPath& path,
                                     const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                     const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                     KoArray<std::int32_t>& geometryIds) const;
    /// A copy in world space of one entity of the graphics, which the caller owns. The path names the dimension,
    /// the block references nested in its block, then the entity, with a sub-entity of the edge kind; null for
    /// any other path or when an object of it cannot be opened.
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;
    /// The extents of the current scale's graphics; eInvalidExtents while there are none.
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// The plane of the normal.
    void getEcs(KoGeMatrix3d& ecs) const override;
    /// The transform that places the current scale's block; the identity without a block.
    Tarn::ErrorStatus getCompoundObjectTransform(KoGeMatrix3d& transform) const override;
    /// A dimension draws as a compound object without thickness.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;

    /// Whether the block of the current scale waits for a rebuild.
    bool isRecomputePending() const;

    // The graphics block

    /// Rebuilds the blocks that wait for it (all with force): every scale's of an annotative dimension, else the
    /// current one's. Nothing happens, with eOk, for a dimension that is not open for write or has no data. A
    /// scale whose block cannot be made, emptied or laid out keeps waiting and its status is answered (the first
    /// of several); its old block stays as it was.
    Tarn::ErrorStatus recomputeDimBlock(bool force = true);
    /// Lays the current scale out into the entities that wait for its block, leaving the block as it is.
    /// eInvalidInput without per-scale data.
    Tarn::ErrorStatus generateLayout();
    /// Where the block's contents sit in the world: the plane of the normal, turned by the block rotation, scaled
    /// and moved to the block position.
    KoGeMatrix3d blockTransform() const;
    /// Copies of the entities that draw the current scale, without its definition points, on the dimension's
    /// layer and with what they leave to the block taken from the dimension. The caller owns them.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    /// A format before 2010 keeps no per-scale data: the arrow flips of the current scale are written into the
    /// dimension's extended settings for the save, where a read of such a file finds them.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    /// Moves, turns, scales or mirrors the dimension with every scale's data; the text direction is left to the
    /// next layout. eCannotScaleNonUniformly, changing nothing, for a transform that is not a uniform scaling.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// A clone moved by any matrix, also one that scales unevenly: its plane follows the mapped plane, every scale's
    /// points are mapped, lengths such as a leader's keep their values. eOutOfMemory when no clone can be made.
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;

    // Binary filing: the common data, then the kind's. Only the default scale's values are filed here; the other
    // scales file themselves as objects of the extension dictionary.

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Stops at the first value that fails to read, with the filer's status; the values read before stay.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;

    // Exchange filing: the "KoDbDimension" subclass, then the kind's. Files carry the default scale's values,
    // entity lists the current scale's.

    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// A block or style name that the drawing lacks fails with the look-up's status (eInvalidInput for a style);
    /// a group that does not belong gives eInvalidZtxCode.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;

    /// The entity's lines, the plane and whether the dimension is associative, then the kind's points in the
    /// current UCS.
    void list() const override;

    /// Highlights through the host as every entity does; an annotative dimension in a drawing is first queued
    /// once to be drawn again, while the host highlights and does not yet show the path.
    Tarn::ErrorStatus highlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                bool highlightAll = false) const override;

    /// The entity's audit, then the check of the current scale's block.
    Tarn::ErrorStatus audit(KoDbAuditInfo* info) override;

    /// The data of scales added while open reach the extension dictionary.
    Tarn::ErrorStatus subClose() override;

    /// A change of the dimension's style, closed, rebuilds the dimension's blocks.
    void objectClosed(KoDbObjectId objectId) override;
    /// When its style is erased the dimension takes the current style of the drawing; when a style is unerased
    /// the dimension takes it.
    void erased(const KoDbObject* object, bool erasing = true) override;
    /// A dimension without a style takes the drawing's current one; one with a style keeps it.
    void subSetDatabaseDefaults(KoDbDatabase* database) override;

protected:
    /// The block of the current scale through the block transform; the layout's entities while the block is not
    /// current (laid out on the spot when needed) or while dragging. An annotative dimension draws nothing here,
    /// except for recorded graphics, and answers false: it draws in each viewport at that viewport's scale.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    /// The scale that the viewport shows; while the dimension is highlighted and every scale shows, every scale,
    /// the others in the ghost colour.
    void subViewportDraw(KoGiViewportDraw* draw) override;

    /// For the kinds, which make their own implementation.
    explicit KoDbDimension(KoDbImpDimension* imp);
    KoDbImpDimension* dimensionImp() const;
};
