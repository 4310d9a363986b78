#pragma once

#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/views/ucs_plane.h>

class KoDbAuditInfo;
class KoDbImpAbstractViewTableRecord;
class KoDbObject;
class KoGiToneOperatorParameters;

/// The camera, clipping, shading and lighting of a named view or a tiled viewport.
struct KODB_API KoDbViewDefinition
{
    double height = 1.0;
    double width = 1.0;
    KoGePoint2d centerPoint;
    KoGePoint3d target;
    KoGeVector3d viewDirection{0.0, 0.0, 1.0};
    double viewTwist = 0.0;
    double lensLength = 50.0;
    double frontClipDistance = 0.0;
    double backClipDistance = 0.0;
    bool perspectiveEnabled = false;
    bool frontClipEnabled = false;
    bool backClipEnabled = false;
    bool frontClipAtEye = true;
    std::int32_t renderMode = 0;
    KoDbObjectId background;
    KoDbObjectId visualStyle;
    bool defaultLightingOn = true;
    std::int32_t defaultLightingType = 1;
    double brightness = 0.0;
    double contrast = 0.0;
    KoCmColor ambientLightColor;
    KoDbObjectId sun;

    /// Height, width and centre from the working database's limits and the host's screen, the ambient colour
    /// a dark grey.
    KoDbViewDefinition();
};

/// What named views and tiled viewports share: the view definition, the owned sun, the background, the visual
/// style and the old render mode, and the tone-operator settings. Each concrete record keeps its own UCS.
class KODB_API KoDbAbstractViewTableRecord : public KoDbSymbolTableRecord
{
    KORX_DECLARE_MEMBERS(KoDbAbstractViewTableRecord);

public:
    enum RenderMode : std::int32_t {
        k2DOptimized = 0,
        kWireframe = 1,
        kHiddenLine = 2,
        kFlatShaded = 3,
        kGouraudShaded = 4,
        kFlatShadedWithWireframe = 5,
        kGouraudShadedWithWireframe = 6,
    };
    /// The kinds of default lighting.
    enum DefaultLightingType : std::int32_t {
        kOneDistantLight = 0,
        kTwoDistantLights = 1,
    };

    ~KoDbAbstractViewTableRecord() override;

    // Plain fields; the setters check nothing.
    double height() const;
    void setHeight(double height);
    double width() const;
    void setWidth(double width);
    KoGePoint2d centerPoint() const;
    void setCenterPoint(const KoGePoint2d& point);
    KoGePoint3d target() const;
    void setTarget(const KoGePoint3d& target);
    KoGeVector3d viewDirection() const;
    void setViewDirection(const KoGeVector3d& direction);
    double viewTwist() const;
    void setViewTwist(double angle);
    double lensLength() const;
    void setLensLength(double length);
    double frontClipDistance() const;
    void setFrontClipDistance(double distance);
    double backClipDistance() const;
    void setBackClipDistance(double distance);
    bool perspectiveEnabled() const;
    void setPerspectiveEnabled(bool enabled);
    bool frontClipEnabled() const;
    void setFrontClipEnabled(bool enabled);
    bool backClipEnabled() const;
    void setBackClipEnabled(bool enabled);
    bool frontClipAtEye() const;
    void setFrontClipAtEye(bool atEye);

    /// The old render mode, 0 to 6. Setting it in a database also sets the matching visual style.
    RenderMode renderMode() const;
    Tarn::ErrorStatus setRenderMode(RenderMode mode);
    /// The stored visual style; a viewport without one answers the database's "2dWireframe".
    KoDbObjectId visualStyle() const;
    Tarn::ErrorStatus setVisualStyle(KoDbObjectId styleId);
    /// The record owns its background: replacing it erases the old one.
    KoDbObjectId background() const;
    Tarn::ErrorStatus setBackground(KoDbObjectId backgroundId);

    bool isDefaultLightingOn() const;
    Tarn::ErrorStatus setDefaultLightingOn(bool on);
    DefaultLightingType defaultLightingType() const;
    Tarn::ErrorStatus setDefaultLightingType(DefaultLightingType type);
    /// Brightness and contrast: eOutOfRange, changing nothing, outside -10 to 10.
    double brightness() const;
    Tarn::ErrorStatus setBrightness(double brightness);
    double contrast() const;
    Tarn::ErrorStatus setContrast(double contrast);
    KoCmColor ambientLightColor() const;
    Tarn::ErrorStatus setAmbientLightColor(const KoCmColor& color);

    /// The owned sun. setSun takes a sun open for write (eNullObjectPointer, eNotOpenForWrite, eWrongObjectType
    /// for another class), adds it to the database when it is in none, makes the record its owner and, with
    /// eraseOld, erases the sun it replaces.
    KoDbObjectId sunId() const;
    Tarn::ErrorStatus setSun(KoDbObjectId& sunId, KoDbObject* sun, bool eraseOld);
    Tarn::ErrorStatus setSun(KoDbObjectId& sunId, KoDbObject* sun);

    /// The exposure settings, kept as the xrecord "CRVX_XREC_TONE_OPERATOR_INFO" of the extension dictionary, as
    /// the viewport entity keeps them: the defaults when the record has none. setToneOperatorParameters makes the
    /// dictionary and the xrecord when missing; a record in no database has no dictionary (eNullObjectId).
    Tarn::ErrorStatus toneOperatorParameters(KoGiToneOperatorParameters& params) const;
    Tarn::ErrorStatus setToneOperatorParameters(const KoGiToneOperatorParameters& params);

    /// Whether the direction is that of an orthographic view of the model-space base.
    bool isViewOrthographic(KoDb::OrthographicView& view) const;
    Tarn::ErrorStatus setViewDirection(KoDb::OrthographicView view);

    // The record's own UCS; each kind answers from its own plane.
    Tarn::ErrorStatus getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis) const;
    bool isUcsOrthographic(KoDb::OrthographicView& view) const;
    KoDbObjectId ucsName() const;
    double elevation() const;
    Tarn::ErrorStatus setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis);
    Tarn::ErrorStatus setUcs(KoDb::OrthographicView view);
    Tarn::ErrorStatus setUcs(KoDbObjectId ucsId);
    Tarn::ErrorStatus setUcsToWorld();
    Tarn::ErrorStatus setElevation(double elevation);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The record's audit, then the view's values (height, width, direction, twist, lens, lighting, brightness,
    /// contrast), each reported and given its default when fixing.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    KoDbImpAbstractViewTableRecord* viewImp() const;

protected:
    explicit KoDbAbstractViewTableRecord(KoDbImpAbstractViewTableRecord* imp);
};

class KoDbAbstractViewTableIterator;

/// The common base of the view and viewport tables.
class KODB_API KoDbAbstractViewTable : public KoDbSymbolTable
{
    KORX_DECLARE_MEMBERS(KoDbAbstractViewTable);

public:
    ~KoDbAbstractViewTable() override;

    using KoDbSymbolTable::newIterator;
    Tarn::ErrorStatus newIterator(KoDbAbstractViewTableIterator*& iterator, bool atBeginning = true,
                                  bool skipDeleted = true) const;

protected:
    explicit KoDbAbstractViewTable(KoDbImpSymbolTable* imp);
};

class KODB_API KoDbAbstractViewTableIterator : public KoDbSymbolTableIterator
{
public:
    Tarn::ErrorStatus getRecord(KoDbAbstractViewTableRecord*& record, KoDb::OpenMode mode,
                                bool openErased = false) const;

protected:
    friend class KoDbAbstractViewTable;
    KoDbAbstractViewTableIterator() = default;
};
