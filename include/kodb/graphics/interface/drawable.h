#pragma once

#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbObjectId;
class KoGePoint3d;
class KoGiDrawableTraits;
class KoGiViewportDraw;
class KoGiWorldDraw;
class KoGsNode;

/// Anything that can draw itself: every database object, and the glyphs, lights and backgrounds that are not.
///
/// Whoever draws (the host's graphics system, or the library's sinks that record or explode graphics) first asks
/// setAttributes, which sets the traits that the drawable's primitives take by default and answers its
/// KoGiDrawableAttributes bits; then worldDraw, which draws what does not depend on the view; and, only when
/// worldDraw answered false, viewportDraw once for each viewport. A drawable that draws nothing answers true from
/// worldDraw. Drawing may change cached graphics of the drawable but never its persistent state.
class KODB_API KoGiDrawable : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiDrawable);

    /// Sets the default traits of the primitives to come; answers KoGiDrawableAttributes bits. The default sets
    /// nothing and answers kKoGiDrawableNone.
    virtual std::uint32_t setAttributes(KoGiDrawableTraits* traits);

    /// Draws the view-independent part. Answers true when the drawable is drawn completely and needs no
    /// viewportDraw. The default draws nothing and answers true.
    virtual bool worldDraw(KoGiWorldDraw* draw);

    /// Draws the part that depends on the viewport. The default draws nothing.
    virtual void viewportDraw(KoGiViewportDraw* draw);

    /// Whether the drawable is a persistent database object, whose id() names it.
    virtual bool isPersistent() const;

    /// The id of a persistent drawable; the null id otherwise.
    virtual KoDbObjectId id() const;

    /// The graphics system's cache node of this drawable, which it sets and reads; not owned by the drawable.
    virtual void setGsNode(KoGsNode* node);
    virtual KoGsNode* gsNode() const;

    /// Flags telling which viewport properties the viewportDraw result depends on; 0 by default (all).
    virtual std::uint32_t viewportDrawLogicalFlags(KoGiViewportDraw* draw);

    /// The drawable's kind for the graphics system: 0 for a geometric drawable, others for lights and
    /// backgrounds.
    virtual std::int32_t drawableType() const;

    /// The extents of what the drawable draws, when it knows them cheaply; false by default.
    virtual bool bounds(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const;

protected:
    KoGiDrawable() = default;
};

/// A drawable glyph: the small marker of a grip or a snap point that the graphics system places on screen.
class KODB_API KoGiGlyph : public KoGiDrawable
{
    KORX_DECLARE_MEMBERS(KoGiGlyph);

    /// Places the glyph at a point of the device coordinate system.
    virtual Tarn::ErrorStatus setLocation(const KoGePoint3d& devicePoint) = 0;

protected:
    KoGiGlyph() = default;
};
