#pragma once

#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbDatabase;
class KoDbObjectId;
struct KoDbTraitsState;
class KoGeMatrix3d;
class KoGePoint2d;
class KoGePoint3d;
class KoGeVector3d;
class KoGiDrawable;
class KoGiSubEntityTraits;
class KoGiViewportGeometry;
class KoGiWorldGeometry;

/// What the drawing side tells a drawable about the drawing it is part of.
/// The part of a host's graphics system that brings the graphics of one drawable up to date at once, outside the
/// host's own regeneration of a whole view. The host makes it; a context hands it out.
class KODB_API KoGiRegenerator
{
public:
    virtual ~KoGiRegenerator();
    /// Regenerates the drawable's graphics: 1 when that succeeded, any other value when it did not.
    virtual std::int32_t regenerate(KoGiDrawable* drawable) = 0;
};

class KODB_API KoGiContext : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiContext);

    /// The database whose objects are drawn; may be null for drawables outside a database.
    virtual KoDbDatabase* database() const = 0;
    /// Whether the drawing goes to a plot, or to a plot in a page description language.
    virtual bool isPlotGeneration() const = 0;
    virtual bool isPsOut() const = 0;
    /// Whether a clip boundary of a block reference is being applied.
    virtual bool isBoundaryClipping() const = 0;
    /// Whether a nested drawable should draw even when it is already being drawn (a block drawing itself).
    virtual bool isNesting() const;
    /// The host's regenerator of single drawables; null when the context has none, as the library's own have.
    virtual KoGiRegenerator* regenerator() const;
    /// Makes the fonts of text style number index of the context's drawing current for the text measured or drawn
    /// next: 1 when they can draw text, 0 when not, -1 when they could not be loaded. Defined with the fonts.
    virtual std::int32_t setTextStyle(std::int32_t index);
    /// The traits in force in the drawing in progress, for a context whose host keeps them; null when it keeps
    /// none, as the library's own contexts do.
    virtual const KoDbTraitsState* drawingState() const;

protected:
    KoGiContext() = default;
};

/// What both draw interfaces give a drawable: its traits, the drawing's context, and its questions.
class KODB_API KoGiCommonDraw : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiCommonDraw);

    /// The traits of the primitives drawn next; owned by the draw.
    virtual KoGiSubEntityTraits& subEntityTraits() const = 0;
    /// The drawing side's own geometry object, for drawables that know it; may be null.
    virtual KoRxObject* rawGeometry() const = 0;
    virtual KoGiContext* context() = 0;
    /// Whether the user asked to stop; a long drawable tests it now and then and stops early.
    virtual bool regenAbort() const = 0;
    virtual KoGiRegenType regenType() const = 0;
    virtual bool isDragging() const = 0;
    /// The number of isolines of surfaces (the ISOLINES of the database drawn).
    virtual std::uint32_t numberOfIsolines() const = 0;
    /// The largest distance allowed between a curve and its segments, at a point (model coordinates).
    virtual double deviation(KoGiDeviationType type, const KoGePoint3d& point) const = 0;

protected:
    KoGiCommonDraw() = default;
};

/// The draw a drawable receives in worldDraw.
class KODB_API KoGiWorldDraw : public KoGiCommonDraw
{
    KORX_DECLARE_MEMBERS(KoGiWorldDraw);

    /// The primitives, owned by the draw.
    virtual KoGiWorldGeometry& geometry() const = 0;

protected:
    KoGiWorldDraw() = default;
};

/// The viewport being drawn: its transforms and camera.
class KODB_API KoGiViewport : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiViewport);

    virtual void getModelToEyeTransform(KoGeMatrix3d& transform) const = 0;
    virtual void getEyeToModelTransform(KoGeMatrix3d& transform) const = 0;
    virtual void getWorldToEyeTransform(KoGeMatrix3d& transform) const = 0;
    virtual void getEyeToWorldTransform(KoGeMatrix3d& transform) const = 0;
    virtual bool isPerspective() const = 0;
    /// Carries a point of eye coordinates through the perspective; false when it lies behind the eye.
    virtual bool doPerspective(KoGePoint3d& point) const = 0;
    virtual bool doInversePerspective(KoGePoint3d& point) const = 0;
    /// The pixels that a unit square at a point covers, in x and y.
    virtual void getNumPixelsInUnitSquare(const KoGePoint3d& point, KoGePoint2d& pixelArea,
                                          bool includePerspective = true) const = 0;
    virtual void getCameraLocation(KoGePoint3d& location) const = 0;
    virtual void getCameraTarget(KoGePoint3d& target) const = 0;
    virtual void getCameraUpVector(KoGeVector3d& upVector) const = 0;
    /// The front and back clip distances, and whether each applies.
    virtual bool getFrontAndBackClipValues(bool& clipFront, bool& clipBack, double& front, double& back) const = 0;
    /// The viewport entity or viewport record being drawn, and the drawing side's number for its window.
    virtual KoDbObjectId viewportObjectId() const = 0;
    virtual std::int32_t windowId() const = 0;
    /// The corners of the viewport in display coordinates.
    virtual void getViewportDcCorners(KoGePoint2d& lowerLeft, KoGePoint2d& upperRight) const = 0;
    /// The line-type scale multiplier of the viewport.
    virtual double linetypeScaleMultiplier() const = 0;

protected:
    KoGiViewport() = default;
};

/// The draw a drawable receives in viewportDraw, once per viewport.
class KODB_API KoGiViewportDraw : public KoGiCommonDraw
{
    KORX_DECLARE_MEMBERS(KoGiViewportDraw);

    virtual KoGiViewport& viewport() const = 0;
    virtual KoGiViewportGeometry& geometry() const = 0;
    /// Changes whenever the viewport changes, so that a drawable can cache per viewport.
    virtual std::uint32_t sequenceNumber() const = 0;
    /// Whether an id names a live object of what is drawn.
    virtual bool isValidId(std::uint64_t objectId) const = 0;
    virtual KoDbObjectId viewportObjectId() const = 0;

protected:
    KoGiViewportDraw() = default;
};
