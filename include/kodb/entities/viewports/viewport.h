#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/symbols/views/ucs_plane.h>

#include <cstdint>

class KoDbImpViewport;
class KoGePoint2d;
class KoGeVector2d;
class KoDbUcsPlane;
class KoDbExtents;
class KoDbXrefObjectId;
class KoGiToneOperatorParameters;
class KoViewport;
namespace kodb::platform {
struct Guid;
}

/// A window placed on a paper-space layout through which model space is seen. It keeps where the window sits on
/// the sheet (centre, width, height), the view seen through it (target, direction, twist, view height and centre,
/// lens, clipping), the drawing aids of that view (snap, grid, UCS icon, circle zoom percent), its own coordinate
/// system, the layers frozen in it, an optional clip entity, shading and plot settings and lighting.
///
/// Every paper-space viewport has a record in the viewport-entity table; the record's place there is the number
/// that files carry. The first viewport of a layout (the record at place 1) is the layout's own paper-space
/// viewport: it stands for the sheet and is neither drawn nor listed.
///
/// Setters need the viewport open for write; those with a check answer as said and change nothing on failure.
class KODB_API KoDbViewport : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbViewport);

public:
    KoDbViewport();
    ~KoDbViewport() override;

    // Where the window sits on the sheet. Width and height below 1e-50 are eInvalidInput.
    KoGePoint3d centerPoint() const;
    Tarn::ErrorStatus setCenterPoint(const KoGePoint3d& center);
    double width() const;
    Tarn::ErrorStatus setWidth(double width);
    double height() const;
    Tarn::ErrorStatus setHeight(double height);

    // The view. A view height below 1e-50 is eInvalidInput; -1 means the view was never set.
    KoGePoint3d viewTarget() const;
    Tarn::ErrorStatus setViewTarget(const KoGePoint3d& target);
    KoGeVector3d viewDirection() const;
    Tarn::ErrorStatus setViewDirection(const KoGeVector3d& direction);
    /// Looks along one of the six views of the viewport's space; the failure of making that view's plane.
    Tarn::ErrorStatus setViewDirection(KoDb::OrthographicView view);
    /// Which of the six views the view direction is exactly; false and kNonOrthoView for any other.
    bool isViewOrthographic(KoDb::OrthographicView& view) const;
    double twistAngle() const;
    Tarn::ErrorStatus setTwistAngle(double angle);
    double viewHeight() const;
    Tarn::ErrorStatus setViewHeight(double height);
    KoGePoint2d viewCenter() const;
    Tarn::ErrorStatus setViewCenter(const KoGePoint2d& center);
    double lensLength() const;
    Tarn::ErrorStatus setLensLength(double length);
    double frontClipDistance() const;
    Tarn::ErrorStatus setFrontClipDistance(double distance);
    double backClipDistance() const;
    Tarn::ErrorStatus setBackClipDistance(double distance);
    bool isPerspectiveOn() const;
    Tarn::ErrorStatus setPerspectiveOn();
    Tarn::ErrorStatus setPerspectiveOff();
    bool isFrontClipOn() const;
    Tarn::ErrorStatus setFrontClipOn();
    Tarn::ErrorStatus setFrontClipOff();
    bool isBackClipOn() const;
    Tarn::ErrorStatus setBackClipOn();
    Tarn::ErrorStatus setBackClipOff();
    bool isFrontClipAtEyeOn() const;
    Tarn::ErrorStatus setFrontClipAtEyeOn();
    Tarn::ErrorStatus setFrontClipAtEyeOff();

    // Drawing aids.
    bool isSnapOn() const;
    /// eInvalidContext, leaving snap off, while the snap increment is not positive in X and Y.
    Tarn::ErrorStatus setSnapOn();
    Tarn::ErrorStatus setSnapOff();
    bool isSnapIsometric() const;
    Tarn::ErrorStatus setSnapIsometric();
    Tarn::ErrorStatus setSnapStandard();
    /// Stored in (-π/2, π/2].
    double snapAngle() const;
    Tarn::ErrorStatus setSnapAngle(double angle);
    KoGePoint2d snapBasePoint() const;
    Tarn::ErrorStatus setSnapBasePoint(const KoGePoint2d& base);
    /// Both components positive, else eInvalidInput.
    KoGeVector2d snapIncrement() const;
    Tarn::ErrorStatus setSnapIncrement(const KoGeVector2d& increment);
    /// The isometric plane: 0 left, 1 top, 2 right; others eInvalidInput.
    std::int16_t snapIsoPair() const;
    Tarn::ErrorStatus setSnapIsoPair(std::int16_t plane);
    bool isGridOn() const;
    /// eInvalidContext, leaving the grid off, while the grid increment is negative.
    Tarn::ErrorStatus setGridOn();
    Tarn::ErrorStatus setGridOff();
    /// Both components not negative, else eInvalidInput.
    KoGeVector2d gridIncrement() const;
    Tarn::ErrorStatus setGridIncrement(const KoGeVector2d& increment);
    /// 1 to 100, else eInvalidInput.
    std::uint16_t gridMajor() const;
    Tarn::ErrorStatus setGridMajor(std::uint16_t lines);
    bool isGridBoundToLimits() const;
    Tarn::ErrorStatus setGridBoundToLimits(bool on);
    bool isGridAdaptive() const;
    Tarn::ErrorStatus setGridAdaptive(bool on);
    bool isGridSubdivisionRestricted() const;
    Tarn::ErrorStatus setGridSubdivisionRestricted(bool on);
    bool isGridFollow() const;
    Tarn::ErrorStatus setGridFollow(bool on);
    /// The four grid switches as one value, 0 to 15 (else eInvalidInput): 1 not bound to the limits, 2 adaptive,
    /// 4 subdivision not restricted, 8 following the UCS.
    std::uint16_t gridDisplay() const;
    Tarn::ErrorStatus setGridDisplay(std::uint16_t flags);
    bool isUcsIconVisible() const;
    Tarn::ErrorStatus setUcsIconVisible();
    Tarn::ErrorStatus setUcsIconInvisible();
    bool isUcsIconAtOrigin() const;
    Tarn::ErrorStatus setUcsIconAtOrigin();
    Tarn::ErrorStatus setUcsIconAtCorner();
    bool isUcsFollowModeOn() const;
    Tarn::ErrorStatus setUcsFollowModeOn();
    Tarn::ErrorStatus setUcsFollowModeOff();
    /// 1 to 20000, else eInvalidInput.
    std::uint16_t circleSides() const;
    Tarn::ErrorStatus setCircleSides(std::uint16_t sides);

    // The viewport's coordinate system.
    Tarn::ErrorStatus setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis);
    Tarn::ErrorStatus getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis) const;
    /// A named coordinate system of the drawing, or one of the six views of the viewport's space.
    Tarn::ErrorStatus setUcs(KoDbObjectId ucsId);
    Tarn::ErrorStatus setUcs(KoDb::OrthographicView view);
    /// The named coordinate system the viewport's follows; null for none.
    KoDbObjectId ucsName() const;
    bool isUcsOrthographic(KoDb::OrthographicView& view) const;
    /// The world system, recorded for undo like every other change.
    Tarn::ErrorStatus setUcsToWorld();
    double elevation() const;
    Tarn::ErrorStatus setElevation(double elevation);
    bool isUcsSavedWithViewport() const;
    Tarn::ErrorStatus setUcsPerViewport(bool on);

    // Shading, plotting and lighting.
    /// The stored visual style; null when none is set and the drawing has no "2dWireframe".
    KoDbObjectId visualStyle() const;
    /// The entity's traits, then for viewport traits what the model inside is shown with: tone operator (second
    /// version), visual style, background, lighting, sun, and the drawing's render environment and settings.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;
    /// The background object; null for none.
    KoDbObjectId background() const;
    /// Takes another background. The one it leaves, of the kinds 5, 6 and 7 (or of no kind), becomes the
    /// previous background of its kind in a drawing; eOk for the same one, else the failure of opening the old one.
    Tarn::ErrorStatus setBackground(KoDbObjectId backgroundId);
    /// The background the viewport left of drawable type 5, 6, 7 or 11; type 0 names the kind replaced last.
    /// Null for another type or when none is kept.
    KoDbObjectId previousBackground(std::int32_t type = 0) const;
    /// Keeps a background as the previous one of its kind (type 0 takes the kind from the object: eNullObjectId
    /// for a null id, or the failure of opening it); eInvalidInput for a kind other than 5, 6, 7 and 11. A
    /// background it replaces that is not the current one leaves the drawing's background dictionary.
    Tarn::ErrorStatus setPreviousBackground(KoDbObjectId backgroundId, std::int32_t type, bool forcedSwitch);
    Tarn::ErrorStatus setPreviousBackground(KoDbObjectId backgroundId, std::int32_t type);
    bool previousBackgroundForcedSwitch() const;
    /// The sun the viewport owns; null for none.
    KoDbObjectId sunId() const;
    /// Takes a sun open for write (eNullObjectPointer, eNotOpenForWrite, eWrongObjectType for an object that is
    /// no sun) and owns it, adding it to the viewport's drawing when it is in none; the old sun is erased when
    /// asked (the second form always asks).
    Tarn::ErrorStatus setSun(KoDbObjectId& sunId, KoDbObject* sun, bool eraseOld);
    Tarn::ErrorStatus setSun(KoDbObjectId& sunId, KoDbObject* sun);
    /// A visual style of the viewport's database, else the validation's status, changing nothing.
    Tarn::ErrorStatus setVisualStyle(KoDbObjectId visualStyle);
    std::int16_t shadePlot() const;
    KoDbObjectId shadePlotId() const;
    /// Kinds 0 to 5; 4 (a visual style) and 5 (a render setting) need the id, the others drop it. eInvalidInput.
    Tarn::ErrorStatus setShadePlot(std::int16_t kind, KoDbObjectId id = KoDbObjectId::kNull);
    bool hiddenLinesRemoved() const;
    /// Whether the viewport plots as a raster image, by its shade-plot setting and visual style.
    bool plotAsRaster() const;
    /// Whether it plots as wireframe: neither as raster nor with hidden lines removed.
    bool plotWireframe() const;
    Tarn::ErrorStatus showHiddenLines();
    Tarn::ErrorStatus removeHiddenLines();
    bool isDefaultLightingOn() const;
    Tarn::ErrorStatus setDefaultLightingOn(bool on);
    std::int32_t defaultLightingType() const;
    Tarn::ErrorStatus setDefaultLightingType(std::int32_t type);
    /// -10 to 10, else eOutOfRange.
    double brightness() const;
    Tarn::ErrorStatus setBrightness(double brightness);
    double contrast() const;
    Tarn::ErrorStatus setContrast(double contrast);
    KoCmColor ambientLightColor() const;
    Tarn::ErrorStatus setAmbientLightColor(const KoCmColor& color);
    /// Null while none is set; an empty name clears it.
    const char16_t* plotStyleSheet() const;
    Tarn::ErrorStatus setPlotStyleSheet(const char16_t* name);
    /// The standard scale of the custom scale (0 fit, 1 custom, 2 to 33 the fixed scales); setting 1 is
    /// eInvalidInput, 0 (fit) needs a live window.
    std::int32_t standardScale() const;
    Tarn::ErrorStatus setStandardScale(std::int32_t scale);
    /// The sheet height over the view height.
    double customScale() const;
    /// Above 0 sets the view height to height / scale; below 0 is eInvalidInput; 0 (fit) needs a live window.
    Tarn::ErrorStatus setCustomScale(double scale);

    // Status.
    bool isOn() const;
    Tarn::ErrorStatus setOn();
    Tarn::ErrorStatus setOff();
    /// The number of the window that shows the viewport; -1 while none does.
    std::int32_t number() const;
    /// Carries out the display work that edits left pending, through the host's display functions that are
    /// given: the window's state is updated, and its changed view, drawing aids or graphics go to the host. A
    /// host without them only sees the pending work cleared. The view kept from before the edits is then let go.
    /// Always eOk: what cannot be done ends the step early.
    Tarn::ErrorStatus updateDisplay();
    /// The view and drawing aids of a window of the host become the stored ones; render mode and visual style
    /// are left alone while "TARN_NO_RENDERMODE" or "TARN_NO_VS" is set in the environment.
    void copyViewDataFromKoViewport(const KoViewport& window);
    /// The stored view and drawing aids go to a window of the host, with the annotation scale.
    void copyViewDataToKoViewport(KoViewport& window) const;
    /// A new viewport whose view was never set takes that of the host's current window.
    void subSetDatabaseDefaults(KoDbDatabase* database) override;
    bool isLocked() const;
    Tarn::ErrorStatus setLocked();
    Tarn::ErrorStatus setUnlocked();
    bool isTransparent() const;

    // Clipping by another entity.
    bool isNonRectClipOn() const;
    Tarn::ErrorStatus setNonRectClipOn();
    Tarn::ErrorStatus setNonRectClipOff();
    KoDbObjectId nonRectClipEntityId() const;
    /// A clip entity that was set loses the viewport as its reactor and clipping goes off; the new one is
    /// registered and gets the viewport as persistent reactor. eInvalidInput for an id that is not valid.
    Tarn::ErrorStatus setNonRectClipEntityId(KoDbObjectId clipEntityId);

    // Associations with the sheet-set tools, kept in the extension dictionary. The getters answer
    // eNoLabelBlock or eNoViewAssociation without one; the setters take a block record, a view record, or a
    // model view that may lie in an external reference (eInvalidObjectId, eInvalidXrefObjectId). A label block
    // set while a sheet view is set makes the view cover the viewport and the block, 6 % wider on every side.
    Tarn::ErrorStatus getLabelBlock(KoDbObjectId& id) const;
    Tarn::ErrorStatus setLabelBlock(const KoDbObjectId& id);
    Tarn::ErrorStatus removeLabelBlock();
    Tarn::ErrorStatus getSheetView(KoDbObjectId& id) const;
    Tarn::ErrorStatus setSheetView(const KoDbObjectId& id);
    Tarn::ErrorStatus removeSheetView();
    Tarn::ErrorStatus getModelView(KoDbXrefObjectId& id) const;
    Tarn::ErrorStatus setModelView(const KoDbXrefObjectId& id);
    Tarn::ErrorStatus removeModelView();
    /// The view of the model view becomes the viewport's, with its UCS.
    Tarn::ErrorStatus syncModelView();
    /// The tone operator of rendering, kept in the extension dictionary; a viewport in no drawing has none
    /// (eNullObjectId).
    Tarn::ErrorStatus toneOperatorParameters(KoGiToneOperatorParameters& params) const;
    Tarn::ErrorStatus setToneOperatorParameters(const KoGiToneOperatorParameters& params);
    /// The thumbnail, a device-independent bitmap (its 40-byte header, colour table and pixels) kept in the
    /// extension dictionary; null when there is none. The viewport owns it until the next call. eInvalidInput for
    /// stored bytes shorter than their header says.
    Tarn::ErrorStatus getThumbnail(const void*& bitmap) const;
    /// Stores as many bytes as the bitmap's header gives; eInvalidInput when it describes no bitmap. A null bitmap
    /// removes the thumbnail.
    Tarn::ErrorStatus setThumbnail(const void* bitmap);

    // Reactions to the clip entity: a copy of it clips nothing, erasing it erases the viewport, and changing it
    // fits the viewport to its extents.
    void copied(const KoDbObject* object, const KoDbObject* newObject) override;
    /// The copy of another viewport's fields; it takes the other's annotation scale as setAnnotationScale does.
    /// eWrongObjectType for a source that is no viewport; else the status of the copy of the fields.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    void erased(const KoDbObject* object, bool erasing = true) override;
    void modified(const KoDbObject* object) override;
    void subObjModified(const KoDbObject* object, const KoDbObject* subObject) override;

    // Layers frozen in this viewport alone.
    bool isLayerFrozenInViewport(KoDbObjectId layerId) const;
    /// Adds each layer in order; a null id is eNullObjectId at once, keeping those before it.
    Tarn::ErrorStatus freezeLayersInViewport(const KoArray<KoDbObjectId>& layerIds);
    Tarn::ErrorStatus thawLayersInViewport(const KoArray<KoDbObjectId>& layerIds);
    Tarn::ErrorStatus thawAllLayersInViewport();
    /// Appends the frozen layers that are neither null nor erased.
    Tarn::ErrorStatus getFrozenLayerList(KoArray<KoDbObjectId>& layerIds) const;

    /// The annotation scale of the viewport; null when none is set.
    KoDbObjectId annotationScale() const;
    Tarn::ErrorStatus setAnnotationScale(KoDbObjectId scale);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Parks what an older format cannot hold (shade plot, lighting, grid display, background, visual style, sun)
    /// in round-trip sections, from which a read of such a file restores it.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    /// Extended data that hold the view block of releases 14 and older give their view to the viewport.
    Tarn::ErrorStatus setXData(const resbuf* xdata) override;
    /// The extended data with the view added as the block that releases 14 and older keep under "TARN", at the
    /// end of the viewport's own "TARN" data (first, when it has none). Another application's data are its own.
    resbuf* xData(const char16_t* appName = nullptr) const override;
    void list() const override;
    /// Sheet geometry, view, increments and frozen layers; repairs with the defaults when fixing.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    /// The old entity record: centre, width, height, the index of the viewport's record in the viewport-entity
    /// table, the two coordinate-system flags and the coordinate system.
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;

    KoDbImpViewport* viewportImp() const;

private:
    void fitToClip(const KoDbExtents& extents);

public:
protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;

    /// Settles the viewport-entity record: a new viewport of a layout gets one, an erased viewport takes its
    /// record with it and an unerased one brings it back; the layout's viewport list follows.
    Tarn::ErrorStatus subClose() override;
};

/// Whether all annotative objects show in the layout of a viewport's paper space; false when anything on the way
/// does not open.
KODB_API bool kodbPSLayoutAnnoAllVisible(const KoDbViewport* viewport);
KODB_API bool kodbPSLayoutAnnoAllVisible(KoDbObjectId viewportId);

/// The plot style table a viewport plots with: the override when given, else the current style sheet of its
/// layout, kept in the viewport until the next call. eNullObjectPointer for null, else the failure of an open.
KODB_API Tarn::ErrorStatus kodbEffectivePlotStyleSheet(KoDbViewport* viewport, const char16_t*& name,
                                                       const char16_t* overrideName = nullptr);

class KoDbFullSubentPath;

/// Whether a path reaches through a viewport into what it shows: its first object is a viewport and it holds at
/// least two objects. False for an empty path or a first object that does not open.
KODB_API bool kodbIsTransSpatial(const KoDbFullSubentPath& path);

namespace kodb {

/// Appends to ids the viewports of every layout of a database, in the layouts' block order; with includeSheets also
/// each layout's own paper-space viewport. eOutOfMemory, with ids as they came, when the list cannot grow or a
/// layout's block cannot be walked for want of memory.
KODB_API Tarn::ErrorStatus viewportsOf(KoDbDatabase& database, bool includeSheets, KoArray<KoDbObjectId>& ids);

} // namespace kodb
