#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>

#include <string>

class KoDbDimStyleTableRecord;
class KoDbImpFcf;
class KoDbImpFcfObjectContextData;

namespace kodb::platform {
struct Guid;
}

/// A feature control frame: rows of boxed texts. Its text holds the rows separated by new lines and, within a
/// row, the boxes separated by "%%v"; each box is MText contents. When rows 0 and 1 both start with the same nine
/// characters of a "{\Fgdt;" symbol, that symbol is drawn once in a box two rows high.
///
/// Row r has its top-left corner at location + y p - 2 r p y (p the frame's text height, y the normal crossed with
/// the direction) and is 2p high; each box is its text's width plus p. Location and direction live per annotation
/// scale in KoDbFcfObjectContextData; the operations use the current scale's data, made on demand.
///
/// Looks come from dimension variables (DIMTXT, DIMSCALE, DIMTXSTY, DIMGAP, DIMCLRD, DIMCLRT, DIMLWD): the frame's
/// overrides, else its style's.
class KODB_API KoDbFcf : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbFcf);

public:
    KoDbFcf();
    /// A null text makes the frame as the default constructor does.
    KoDbFcf(const char16_t* text, const KoGePoint3d& location, const KoGeVector3d& normal,
            const KoGeVector3d& direction);
    ~KoDbFcf() override;

    Tarn::ErrorStatus setText(const char16_t* text);
    /// Row `index` (from 0), or the whole text for -1; empty when there is no such row.
    std::u16string text(int index = -1) const;
    Tarn::ErrorStatus setLocation(const KoGePoint3d& location);
    KoGePoint3d location() const;
    /// Both are stored normalized; the direction at the current scale.
    Tarn::ErrorStatus setOrientation(const KoGeVector3d& normal, const KoGeVector3d& direction);
    KoGeVector3d normal() const;
    KoGeVector3d direction() const;
    /// Top left, top right, bottom right, bottom left of the box around every row, as wide as the widest row.
    Tarn::ErrorStatus getBoundingPoints(KoGePoint3dArray& points) const;
    /// The outline that steps with the widths of the rows.
    Tarn::ErrorStatus getBoundingPline(KoGePoint3dArray& points) const;
    /// The width of the row: the widths of its non-empty boxes' texts plus p for each.
    double rowWidth(int row) const;
    /// The frame's text height p at the current scale.
    double frameTextHeight() const;

    KoDbObjectId dimensionStyle() const;
    Tarn::ErrorStatus setDimensionStyle(KoDbObjectId style);
    void setDimVars();
    Tarn::ErrorStatus getDimstyleData(KoDbDimStyleTableRecord*& record) const;
    Tarn::ErrorStatus setDimstyleData(KoDbDimStyleTableRecord* record);
    Tarn::ErrorStatus setDimstyleData(KoDbObjectId style);

    KoCmColor dimclrd() const;
    KoCmColor dimclrt() const;
    double dimgap() const;
    double dimscale() const;
    KoDbObjectId dimtxsty() const;
    double dimtxt() const;
    Tarn::ErrorStatus setDimclrd(const KoCmColor& value);
    Tarn::ErrorStatus setDimclrt(const KoCmColor& value);
    Tarn::ErrorStatus setDimgap(double value);
    Tarn::ErrorStatus setDimscale(double value);
    Tarn::ErrorStatus setDimtxsty(KoDbObjectId style);
    Tarn::ErrorStatus setDimtxt(double value);

    // Entity protocol

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// The location, then each row's top-left, top-right, bottom-right and bottom-left corners.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// Any grip moves the whole frame.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The grips of every annotation scale of an annotative object in a layout, of its current one in model space;
    /// eNotImplementedYet for one that is not annotative.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Only the grips of the current scale move.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    /// 1: the grips' records go.
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// End (1), middle (2), perpendicular (8) and nearest (10) of the frame edge nearest the pick point; 7 the
    /// location.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// eOutOfRange when no edge of the outline meets the other entity.
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    /// A scaling scales DIMGAP and DIMTXT with it; a mirror with MIRRTEXT on reverses the normal.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// An annotative frame in a drawing, while the host highlights, shows every scale until it is unhighlighted.
    Tarn::ErrorStatus highlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                bool highlightAll = false) const override;
    Tarn::ErrorStatus unhighlight(const KoDbFullSubentPath& path = KoDbFullSubentPath(),
                                  bool highlightAll = false) const override;
    void list() const override;
    /// Checks the frame's overrides of the dimension variables as the variables check them.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// eInvalidInput when direction and normal cannot be made perpendicular.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoDbImpFcf* fcfImp() const;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    /// A changed object hands its scales' data to its extension dictionary and, when not annotative, keeps the scale
    /// that DIMSCALE 0 stands for now.
    Tarn::ErrorStatus subClose() override;
};

/// Where a frame sits and which way it runs at one annotation scale.
class KODB_API KoDbFcfObjectContextData : public KoDbAnnotScaleObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbFcfObjectContextData);

public:
    KoDbFcfObjectContextData();
    ~KoDbFcfObjectContextData() override;

    KoGePoint3d location() const;
    Tarn::ErrorStatus setLocation(const KoGePoint3d& location);
    /// A unit vector, (1, 0, 0) unless set.
    KoGeVector3d horizontal() const;
    /// Stored normalized.
    Tarn::ErrorStatus setHorizontal(const KoGeVector3d& direction);
    void transformBy(const KoGeMatrix3d& transform);

    /// eIllegalEntityType unless other is frame data.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// eMissingZtxField when neither group 10 nor 11 is there; eInvalidZtxCode for a group that does not belong.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpFcfObjectContextData* fcfDataImp() const;
};

/// The object-context protocol of frames.
class KODB_API KoDbObjectContextFcfPE : public KoDbObjectContextPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextFcfPE);

public:
    KoDbObjectContextData* createContextData(const KoDbObject* object, const KoString& collectionName,
                                             const KoDbObjectContext* context, KoDbObjectContextData* templateData,
                                             const KoDbContextDataSubManager* subManager) const override;
    KoDbObjectContextDataManager* contextDataManager(const KoDbObject* object, bool update) const override;
    /// The location and direction of the context's data go to every other scale. eInvalidInput without data for the
    /// context.
    Tarn::ErrorStatus synchronizeContextData(const KoDbObject* object, const KoDbObjectContext& context) const override;

protected:
    Tarn::ErrorStatus saveContextDataManager(KoDbObject* object, KoDbObjectContextDataManager* manager) const override;
};

/// The frame's default data of the annotation scales, made when it has none; null for null.
KODB_API KoDbFcfObjectContextData* getFcfAnnoScaleDefaultContextData(const KoDbFcf* frame);
/// The data of the current annotation scale.
KODB_API KoDbFcfObjectContextData* getFcfAnnoScaleCurrentContextData(const KoDbFcf* frame);
