/*
 * Gives drawing code a viewport with fixed, simple figures and keeps what it draws, so that a test
 * can compare points exactly. A drawable asks viewport() for the view's measures, sends its
 * primitives to geometry() and its traits to subEntityTraits(); these lead to sizes, lines and
 * traitsSink, which the test reads directly. Nothing is cleared between draws, so results add up
 * until the test empties the lists itself.
 */
#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>

#include "graphics/interface/lines_only_geometry.h"
#include "support/recording_draw.h"

#include <vector>

namespace kodb::test {

/// A viewport draw that keeps the polylines and polygons drawn, and the traits in a RecordingDraw, and answers for a
/// view whose display is 200 units high, whose eye coordinates are model coordinates scaled by 2, in which a unit
/// square covers 4 pixels and which looks down the z axis.
class ViewportSink : public KoGiViewportDraw
{
public:
    struct Sizes final : KoGiViewport
    {
        // A model length of 10 becomes 5 in eye coordinates, and the opposite transform makes it
        // 10 again. The world pair below uses the same factors, which agrees with the identity
        // between model and world in Lines; change them together.
        void getModelToEyeTransform(KoGeMatrix3d& m) const override { m = KoGeMatrix3d::scaling(0.5); }
        void getEyeToModelTransform(KoGeMatrix3d& m) const override { m = KoGeMatrix3d::scaling(2.0); }
        void getWorldToEyeTransform(KoGeMatrix3d& m) const override { m = KoGeMatrix3d::scaling(0.5); }
        void getEyeToWorldTransform(KoGeMatrix3d& m) const override { m = KoGeMatrix3d::scaling(2.0); }
        /// A test may have the view answer that it is in perspective; its mapping stays flat.
        bool perspective = false;
        bool isPerspective() const override { return perspective; }
        // Reports success and leaves the point as it was, also when perspective is set.
        bool doPerspective(KoGePoint3d&) const override { return true; }
        bool doInversePerspective(KoGePoint3d&) const override { return true; }
        void getNumPixelsInUnitSquare(const KoGePoint3d&, KoGePoint2d& area, bool) const override
        {
            // The same at every point, so a size worked out from pixels does not depend on where
            // in the drawing it is asked for.
            area.set(4.0, 4.0);
        }
        void getCameraLocation(KoGePoint3d& p) const override { p = KoGePoint3d(0, 0, 1); }
        void getCameraTarget(KoGePoint3d& p) const override { p = KoGePoint3d::kOrigin; }
        void getCameraUpVector(KoGeVector3d& v) const override { v = KoGeVector3d::kYAxis; }
        bool getFrontAndBackClipValues(bool& front, bool& back, double&, double&) const override
        {
            // Both flags say that there is no clipping, and the two distances are left unwritten,
            // so a caller must not read them.
            front = back = false;
            return false;
        }
        KoDbObjectId viewportObjectId() const override { return KoDbObjectId(); }
        std::int32_t windowId() const override { return 1; }
        void getViewportDcCorners(KoGePoint2d& lower, KoGePoint2d& upper) const override
        {
            // The corners give a display 300 wide and 200 high, a ratio of 1.5.
            lower.set(0, 0);
            upper.set(300, 200);
        }
        double linetypeScaleMultiplier() const override { return 1.0; }
    };
    struct Lines : kodb::LinesOnlyGeometry<KoGiViewportGeometry>
    {
        std::vector<std::vector<KoGePoint3d>> polylines;
        void getModelToWorldTransform(KoGeMatrix3d& m) const override { m = KoGeMatrix3d::kIdentity; }
        void getWorldToModelTransform(KoGeMatrix3d& m) const override { m = KoGeMatrix3d::kIdentity; }
        // Transforms are neither kept nor applied, so points drawn after a push are recorded just
        // as they were passed, in the coordinates of the caller.
        bool pushModelTransform(const KoGeVector3d&) override { return false; }
        bool pushModelTransform(const KoGeMatrix3d&) override { return false; }
        bool popModelTransform() override { return false; }
        // Circles and arcs leave no trace here; a test sees a curve only if the drawable sends it
        // as a polyline or polygon.
        bool circle(const KoGePoint3d&, double, const KoGeVector3d&) const override { return false; }
        bool circle(const KoGePoint3d&, const KoGePoint3d&, const KoGePoint3d&) const override { return false; }
        bool circularArc(const KoGePoint3d&, double, const KoGeVector3d&, const KoGeVector3d&, double,
                         KoGiArcType) const override
        {
            return false;
        }
        bool circularArc(const KoGePoint3d&, const KoGePoint3d&, const KoGePoint3d&, KoGiArcType) const override
        {
            return false;
        }
        bool polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d*, std::int64_t) const override
        {
            // Copies the points, so the caller's array may go away after the call. The interface
            // makes this method const, hence the cast; it is well defined because the lines member
            // of the sink is not a const object.
            const_cast<Lines*>(this)->polylines.emplace_back(points, points + count);
            return false;
        }
        std::vector<std::vector<KoGePoint3d>> polygons;
        bool polygon(std::uint32_t count, const KoGePoint3d* points) const override
        {
            // No closing point is added: a square passed as 4 points is kept as 4 points.
            const_cast<Lines*>(this)->polygons.emplace_back(points, points + count);
            return false;
        }
        /// Where each text was asked to start; the text itself is declined.
        std::vector<KoGePoint3d> texts;
        bool text(const KoGePoint3d& position, const KoGeVector3d&, const KoGeVector3d&, double, double, double,
                  const char16_t*) const override
        {
            const_cast<Lines*>(this)->texts.push_back(position);
            return false;
        }
        bool text(const KoGePoint3d& position, const KoGeVector3d&, const KoGeVector3d&, const char16_t*, std::int32_t,
                  bool, const KoGiTextStyle&) const override
        {
            // Both forms of text add to the same list, so the order of the calls is kept across
            // them.
            const_cast<Lines*>(this)->texts.push_back(position);
            return false;
        }
        // Primitives given in eye or display coordinates are not recorded, so they cannot mix with
        // the model points above.
        bool polygonEye(std::uint32_t, const KoGePoint3d*) const override { return false; }
        bool polylineEye(std::uint32_t, const KoGePoint3d*) const override { return false; }
        bool polygonDc(std::uint32_t, const KoGePoint3d*) const override { return false; }
        bool polylineDc(std::uint32_t, const KoGePoint3d*) const override { return false; }
    };

    // Holds the trait lines apart from the geometry, so the order between a trait change and a
    // polyline cannot be read back.
    RecordingDraw traitsSink;
    // Mutable because the const viewport() and geometry() hand out references that are not const.
    mutable Sizes sizes;
    mutable Lines lines;

    KoGiSubEntityTraits& subEntityTraits() const override { return traitsSink.subEntityTraits(); }
    KoRxObject* rawGeometry() const override { return nullptr; }
    KoGiContext* context() override { return nullptr; }
    bool regenAbort() const override { return false; }
    KoGiRegenType regenType() const override { return kKoGiStandardDisplay; }
    bool isDragging() const override { return false; }
    std::uint32_t numberOfIsolines() const override { return 4; }
    // Constant for every type and point, so the fineness of a curve's approximation does not
    // change with its place.
    double deviation(KoGiDeviationType, const KoGePoint3d&) const override { return 0.01; }
    KoGiViewport& viewport() const override { return sizes; }
    KoGiViewportGeometry& geometry() const override { return lines; }
    std::uint32_t sequenceNumber() const override { return 1; }
    bool isValidId(std::uint64_t) const override { return true; }
    KoDbObjectId viewportObjectId() const override { return KoDbObjectId(); }
};

} // namespace kodb::test
