#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>

#include <string>
#include <vector>

namespace kodb::test {

/// A world draw that writes down every primitive, transform and trait it is given, in order, as one line of
/// text each: the name of the operation, then its values ("circle 0,0,0 2 0,0,1"). Numbers are printed with up
/// to 9 significant digits. Every test of drawing shares it: draw into it, then compare lines().
class RecordingDraw : public KoGiWorldDraw
{
public:
    RecordingDraw();
    ~RecordingDraw() override;

    const std::vector<std::string>& lines() const { return mLines; }
    void clear() { mLines.clear(); }

    KoGiSubEntityTraits& subEntityTraits() const override;
    KoRxObject* rawGeometry() const override { return nullptr; }
    KoGiContext* context() override { return nullptr; }
    bool regenAbort() const override { return false; }
    KoGiRegenType regenType() const override { return mRegenType; }
    bool isDragging() const override { return mDragging; }
    std::uint32_t numberOfIsolines() const override { return 4; }
    double deviation(KoGiDeviationType, const KoGePoint3d&) const override { return 0.0; }
    KoGiWorldGeometry& geometry() const override;

    /// With nested drawing on, a drawable handed to draw() draws itself into this sink right away (after the
    /// line "draw"), as a graphics system that descends into nested drawables would have it.
    void setDrawsNested(bool on) { mDrawsNested = on; }
    bool drawsNested() const { return mDrawsNested; }
    /// With nested drawing on, a nested drawable first sets this sink's traits up, as a graphics system does.
    void setSetsUpNested(bool on) { mSetsUpNested = on; }
    bool setsUpNested() const { return mSetsUpNested; }
    /// Draws as a drag does.
    void setDragging(bool on) { mDragging = on; }
    /// Answers a pushed clip boundary as active, as a graphics system that clips does.
    void setClipsActive(bool on) { mClipsActive = on; }
    bool clipsActive() const { return mClipsActive; }
    void setRegenType(KoGiRegenType type) { mRegenType = type; }

    /// Appends a line; for the sink's own parts.
    void add(std::string line) const { mLines.push_back(std::move(line)); }

private:
    class Geometry;
    class Traits;
    mutable std::vector<std::string> mLines;
    bool mDrawsNested = false;
    bool mSetsUpNested = false;
    bool mDragging = false;
    bool mClipsActive = false;
    KoGiRegenType mRegenType = kKoGiStandardDisplay;
    Geometry* mGeometry;
    Traits* mTraits;
};

/// The text of a point, a vector or a number as RecordingDraw prints it.
std::string describe(const KoGePoint3d& p);
std::string describe(const KoGeVector3d& v);
std::string describe(double value);

} // namespace kodb::test
