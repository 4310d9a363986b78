#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/export.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text_context_data.h>
#include <kodb/text/entities/text_modes.h>

class KoDbAuditInfo;
class KoDbImpMTextObjectContextData;
class KoGeMatrix3d;

/// Where an MText sits at one annotation scale: its location and direction in world coordinates, its attachment,
/// its defined and measured sizes and its columns. The setters check that the data is open for write and mark it
/// modified; the size setters keep 0 for a negative value, and the column setters other than setColumnType
/// change nothing while the data has no columns. A setter refuses with eInvalidInput, changing nothing, a value that
/// the drawing's files could not give back or that a layout could not place: a point, vector or size that is not
/// finite, a direction without length, a column type other than 0, 1 and 2, a column count outside 0 to 100,
/// and a column height for an index outside 0 to 99.
class KODB_API KoDbMTextObjectContextData : public KoDbAnnotScaleObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbMTextObjectContextData);

public:
    KoDbMTextObjectContextData();
    ~KoDbMTextObjectContextData() override;

    /// The insertion point at this scale, in world coordinates; eInvalidInput, changing nothing, for a coordinate
    /// that is no finite real.
    KoGePoint3d location() const;
    Tarn::ErrorStatus setLocation(const KoGePoint3d& location);
    /// The direction of the text's lines at this scale.
    KoGeVector3d direction() const;
    /// Stored as a unit vector.
    Tarn::ErrorStatus setDirection(const KoGeVector3d& direction);
    /// 1 to 9 name a corner, an edge's middle or the centre; 10 to 24 are the forms of the single-line modes.
    KoDbMText::AttachmentPoint attachment() const;
    Tarn::ErrorStatus setAttachment(KoDbMText::AttachmentPoint attachment);
    double definedWidth() const;
    Tarn::ErrorStatus setDefinedWidth(double width);
    double actualWidth() const;
    Tarn::ErrorStatus setActualWidth(double width);
    double definedHeight() const;
    Tarn::ErrorStatus setDefinedHeight(double height);
    double actualHeight() const;
    Tarn::ErrorStatus setActualHeight(double height);

    /// 0 without columns. A type other than 0 makes the columns when there are none; 0 removes them.
    KoDbMText::ColumnType columnType() const;
    Tarn::ErrorStatus setColumnType(KoDbMText::ColumnType type);
    bool columnAutoHeight() const;
    Tarn::ErrorStatus setColumnAutoHeight(bool autoHeight);
    std::int32_t columnCount() const;
    Tarn::ErrorStatus setColumnCount(std::int32_t count);
    double columnWidth() const;
    Tarn::ErrorStatus setColumnWidth(double width);
    double columnGutter() const;
    Tarn::ErrorStatus setColumnGutter(double gutter);
    bool columnFlowReversed() const;
    Tarn::ErrorStatus setColumnFlowReversed(bool reversed);
    double columnHeight(std::int32_t index) const;
    Tarn::ErrorStatus setColumnHeight(std::int32_t index, double height);

    /// Checks the attachment, location, direction and sizes; each finding is counted, and repaired when the audit
    /// fixes errors. eOk, eFixedAllErrors or eLeftErrorsUnfixed.
    using KoDbObject::audit;
    Tarn::ErrorStatus audit(KoDbAuditInfo* info, KoDbMText* mtext);
    using KoDbAnnotScaleObjectContextData::audit;

    /// Whether the defined width is at most a tenth of the text height: the text does not wrap.
    bool zeroWidth(double textHeight) const;
    /// The single-line modes of the attachment, and the attachment of a pair of modes.
    KoDb::TextVertMode verticalMode() const;
    KoDb::TextHorzMode horizontalMode() const;
    Tarn::ErrorStatus setVerticalMode(KoDb::TextVertMode mode);
    Tarn::ErrorStatus setHorizontalMode(KoDb::TextHorzMode mode);
    /// Mirrors the attachment top to bottom.
    Tarn::ErrorStatus chgYattach();
    /// Reverses the direction and mirrors the attachment left to right.
    Tarn::ErrorStatus chgdirXattach();
    /// The direction as an angle in the plane of the normal, less the angle of the current coordinate system.
    double rotation(const KoGeVector3d& normal) const;
    Tarn::ErrorStatus setDirFromAngle(double angle, const KoGeVector3d& normal);
    /// Location and direction follow the transform; a mirror keeps the text readable; sizes follow the scale.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform, const KoGeVector3d& newNormal, double rotationBefore,
                                  bool mirror, double scale);
    /// eInvalidInput, changing nothing, outside 1 to 9.
    Tarn::ErrorStatus setAttachmentMovingLocation(KoDbMText::AttachmentPoint attachment, const KoGeVector3d& normal,
                                                  double textHeight);
    Tarn::ErrorStatus xlateLocation(const KoGeVector3d& offset);
    /// Appends top left, top right, bottom left and bottom right of the text box.
    void getCorners(KoArray<KoGePoint3d>& corners, const KoGeVector3d& normal, bool topToBottom,
                    double textHeight) const;

    /// eIllegalEntityType, copying nothing, unless other is of exactly this class.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Groups 70, 10, 11, 40, 41, 42 and 43 are required: eMissingZtxField names the bit of the first one missing.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoDbImpMTextObjectContextData* mtextImp() const;
};

/// The corners of a text box over explicit axes (for a text kept oriented to the paper): appends top left, top
/// right, bottom left and bottom right, or none when the list cannot take all four.
KODB_API void getMTextCorners(KoArray<KoGePoint3d>& corners, const KoGeVector3d& xAxis, const KoGeVector3d& upAxis,
                              KoDbMText::AttachmentPoint attachment, const KoGePoint3d& location, double actualWidth,
                              double definedWidth, double actualHeight, double definedHeight, bool topToBottom,
                              double textHeight);

/// The per-scale data of an attribute whose text has several lines: the single-line placement and, beside it,
/// the data of the attribute's MText at the same scale, which it owns.
class KODB_API KoDbMTextAttributeObjectContextData : public KoDbTextObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbMTextAttributeObjectContextData);

public:
    KoDbMTextAttributeObjectContextData();
    ~KoDbMTextAttributeObjectContextData() override;

    /// Takes the data over; the one held before goes (setting the one held keeps it).
    Tarn::ErrorStatus setMTextObjectContextData(KoDbMTextObjectContextData* data);
    /// Null when none is held; the data stay this object's.
    KoDbMTextObjectContextData* getMTextObjectContextData() const;

    using KoDbObject::audit;
    Tarn::ErrorStatus audit(KoDbAuditInfo* info, KoDbText* text, KoDbMText* mtext, int& errors, bool& rotationReported);
    using KoDbTextObjectContextData::audit;
    /// eIllegalEntityType unless other is attribute data; copies the other's MText data or drops its own.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    /// The MText data that the implementation holds: null or owned by it.
    KoDbMTextObjectContextData*& heldMText() const;
};

/// The object-context protocol of MText: the manager lives in the MText's implementation, and a scale added from
/// a template of another scale takes its sizes scaled by the ratio of the two scales.
class KODB_API KoDbObjectContextMTextPE : public KoDbObjectContextPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextMTextPE);

public:
    KoDbObjectContextData* createContextData(const KoDbObject* object, const KoString& collectionName,
                                             const KoDbObjectContext* context, KoDbObjectContextData* templateData,
                                             const KoDbContextDataSubManager* subManager) const override;
    KoDbObjectContextDataManager* contextDataManager(const KoDbObject* object, bool update) const override;
    using KoDbObjectContextPE::addContext;
    Tarn::ErrorStatus addContext(KoDbObject* object, const KoDbObjectContext& context,
                                 KoDbObjectContextData* templateData) const override;
    /// Location and direction of the data of the context go to every other data of the annotation scales.
    Tarn::ErrorStatus synchronizeContextData(const KoDbObject* object, const KoDbObjectContext& context) const override;

protected:
    Tarn::ErrorStatus saveContextDataManager(KoDbObject* object, KoDbObjectContextDataManager* manager) const override;
};

/// The MText's default data of the annotation scales; null for null, for an object without the protocol, or when
/// the default is of another class.
KODB_API KoDbMTextObjectContextData* getMTextAnnoScaleDefaultContextData(const KoDbMText* mtext);
/// The data of the current annotation scale, the default unless the MText has data of that scale.
KODB_API KoDbMTextObjectContextData* getMTextAnnoScaleCurrentContextData(const KoDbMText* mtext);
