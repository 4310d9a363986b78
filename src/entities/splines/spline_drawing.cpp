// How a spline draws, where it lies, how it moves, its grips and snaps, its listing and its undo of transforms.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/curves/curve/curve_audit.h"
#include "entities/curves/curve/curve_primitives.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/messages.h"
#include "entities/splines/nurbs_data.h"
#include "entities/splines/spline_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <vector>

namespace {

// A control point or knot tolerance exactly equal to this value gets no row in the listing; any
// other value does.
constexpr double kStandardTolerance = 1e-10;

// The decimals that a tolerance needs.
int decimalsOf(double value)
{
    // Zero is taken out first because its logarithm is infinite and has no int value. A tolerance
    // of 0.05 has a logarithm of about -1.301, so the answer is 2; 0.002 gives about -2.699 and
    // the answer 3.
    return value == 0.0 ? 0 : static_cast<int>(std::ceil(std::fabs(std::log10(value))));
}

// Only the first row of a run of points carries the label; the later rows pass empty strings in
// its place.
void listPointRow(bool first, kodb::MessageId label, const KoGePoint3d& point)
{
    // The coordinates are copied because cvwtu converts in place here, and the caller's point must
    // stay as it is.
    double p[3] = {point.x, point.y, point.z};
    cvwtu(p, p);
    if (first) {
        (void)aprintf(u"%18s%16s ", u"", kodb::messageText(label));
        (void)aprintf(kodb::messageText(kodb::msg::listFirstPoint), p[0], p[1], p[2]);
    } else {
        (void)aprintf(kodb::messageText(kodb::msg::listNextPoint), u"", u"", p[0], p[1], p[2]);
    }
}

} // namespace

// World and viewport drawing share drawCurve, which gets exactly one of the two draw contexts and
// null for the other. A null spline draws nothing and still answers true.
bool KoDbSpline::subWorldDraw(KoGiWorldDraw* draw)
{
    if (splineImp()->isNull())
        return true;
    return splineImp()->drawCurve(draw, nullptr);
}

void KoDbSpline::subViewportDraw(KoGiViewportDraw* draw)
{
    if (!splineImp()->isNull())
        (void)splineImp()->drawCurve(nullptr, draw);
}

// The caller's extents are written only once the bounds have been had; on a failure they keep
// their former value.
Tarn::ErrorStatus KoDbSpline::getGeomExtents(KoDbExtents& extents) const
{
    KoGePoint3d low;
    KoGePoint3d high;
    if (const Tarn::ErrorStatus status = splineImp()->getBounds(low, high); status != Tarn::eOk)
        return status;
    extents = KoDbExtents(low, high);
    return Tarn::eOk;
}

// Any affine map transforms the control points, and the fit data with them. The answer is the move's: once the
// curve has moved, a read of it that runs short for the flags word leaves the word as it was, which every map that
// keeps the curve's dimension leaves right.
Tarn::ErrorStatus KoDbSpline::transformBy(const KoGeMatrix3d& transform)
{
    KoDbImpSpline* s = splineImp();
    if (!s->reachCurve())
        return Tarn::eDegenerateGeometry;
    // The qualified name calls the modeler-geometry base directly, whatever override exists. The
    // flags are recomputed only after the curve has moved, since they are read from the curve.
    if (const Tarn::ErrorStatus status = s->KoDbImpModelerGeometry::transformBy(transform); status != Tarn::eOk)
        return status;
    (void)s->recomputeFlags();
    return Tarn::eOk;
}

// The control points are carried through the matrix into a clone, which has no fit data.
Tarn::ErrorStatus KoDbSpline::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    // The names bound below are the members of nurbs itself, not copies, so readSplineNurbs fills
    // them and the loop further down changes the data that is handed to the clone.
    kodb::SplineNurbs nurbs;
    auto& [degree, rational, closed, periodic, points, knots, weights, controlTolerance, knotTolerance] = nurbs;
    if (const Tarn::ErrorStatus status = kodb::readSplineNurbs(*this, nurbs); status != Tarn::eOk)
        return status;
    // Only the points change. Degree, knots and weights go over as read, because an affine map of
    // a spline is the map of its control points.
    for (int i = 0; i < points.length(); ++i)
        points[i].transformBy(transform);
    KoDbSpline* made = KoDbSpline::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    // The clone still holds the curve as it was before the transform, so it is of no use until
    // this succeeds. On a failure it is deleted and the caller's copy pointer stays untouched; on
    // success the caller receives the new entity.
    if (const Tarn::ErrorStatus status = made->splineImp()->setNurbsData(
            degree, rational, closed, periodic, points, knots, weights, controlTolerance, knotTolerance);
        status != Tarn::eOk) {
        delete made;
        return status;
    }
    copy = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpline::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    // A true answer means that the record was dealt with here, and status then holds its outcome,
    // a failure included. A false answer passes the record on to the curve base.
    if (splineImp()->applyTransformUndo(filer, recordClass, status))
        return status;
    return KoDbCurve::applyPartialUndo(filer, recordClass);
}

Tarn::ErrorStatus KoDbSpline::setColor(const KoCmColor& color, bool doSubents)
{
    // With the modeler enabled, the colour goes through the modeler geometry's own setter, named
    // explicitly; otherwise the common curve setter does the work.
    if (splineImp()->modelerEnabled())
        return splineImp()->KoDbImpModelerGeometry::setColor(color, doSubents);
    return KoDbCurve::setColor(color, doSubents);
}

Tarn::ErrorStatus KoDbSpline::setColorIndex(std::uint16_t colorIndex, bool doSubents)
{
    return splineImp()->setCurveColorIndex(colorIndex, doSubents);
}

Tarn::ErrorStatus KoDbSpline::setMaterial(KoDbObjectId materialId, bool doSubents)
{
    return splineImp()->setCurveMaterial(materialId, doSubents);
}

Tarn::ErrorStatus KoDbSpline::explode(KoArray<KoDbEntity*>& pieces) const
{
    return kodb::explodeModelerEntity(*this, *splineImp(), nullptr, pieces);
}

KoDbEntity* KoDbSpline::subentPtr(const KoDbFullSubentPath& path) const
{
    return splineImp()->curveSubentPtr(path);
}

// Decides how many fit and control grips the spline offers. Take 5 fit points and 7 control
// points. Without switches the counts are 5 and 0 while the frame is hidden, and 5 and 7 while it
// shows. With fitOnly in use they are 5 and 0, with controlOnly 0 and 7, whatever the frame does.
// A spline without fit data has 0 and 7, or 0 and 0 under fitOnly.
void KoDbImpSpline::getNumberOfFitAndControlGripPointsImp(int& fitCount, int& controlCount, bool fitOnly,
                                                          bool controlOnly, bool useSwitches) const
{
    fitCount = 0;
    controlCount = 0;
    const bool fitData = hasFitData();
    if (fitData)
        fitCount = useSwitches && controlOnly ? 0 : numFitPoints();
    if (useSwitches && fitOnly)
        return;
    const KoDbEntity* entity = KoDbEntity::cast(publicObject());
    // Control grips of a spline with fit data stay away while its frame is hidden, unless they
    // were asked for alone.
    if (fitData && !kodb::showsSplineFrame(*entity)) {
        controlCount = useSwitches && controlOnly ? numControlPoints() : 0;
        return;
    }
    controlCount = numControlPoints();
}

// Appends the fit grips first and the control grips after them. moveGripPointsAt relies on this
// order: it takes an index below the fit count as a fit point, and subtracts the fit count from
// the others to get the control point.
Tarn::ErrorStatus KoDbImpSpline::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& modes,
                                               KoArray<std::int32_t>& ids) const
{
    int fitCount = 0;
    int controlCount = 0;
    getNumberOfFitAndControlGripPointsImp(fitCount, controlCount, fitGripsOnly(), controlGripsOnly(),
                                          fitGripsOnly() || controlGripsOnly());
    const KoDbSpline* spline = KoDbSpline::cast(publicObject());
    // The three lists grow in step, one entry in each for every grip. A failure part way must take
    // back all three, or the entries of one list would no longer match those of the others.
    kodb::WholeAppend placed(points);
    kodb::WholeAppend snapped(modes);
    kodb::WholeAppend marked(ids);
    // A point that cannot be had fails the request too, with the lists as they came: it would stand at the origin.
    const auto failed = [&](Tarn::ErrorStatus status) {
        placed.undo();
        snapped.undo();
        marked.undo();
        return status;
    };
    for (int i = 0; i < fitCount; ++i) {
        KoGePoint3d p;
        if (const Tarn::ErrorStatus got = spline->getFitPointAt(i, p); got != Tarn::eOk)
            return failed(got);
        if (!placed.add(p) || !snapped.add(KoDb::kOsModeNode) || !marked.add(0))
            return kodb::finishAll(placed, snapped, marked);
    }
    const bool periodic = isPeriodic();
    for (int j = 0; j < controlCount; ++j) {
        KoGePoint3d p;
        if (const Tarn::ErrorStatus got = spline->getControlPointAt(j, p); got != Tarn::eOk)
            return failed(got);
        // An open spline marks its end control points: four of them get the ids 1, 0, 0, 2, with
        // the end snap mode on the first and last. A periodic spline has no ends, so its control
        // points are all plain nodes with id 0.
        const bool end = !periodic && (j == 0 || j == controlCount - 1);
        if (!placed.add(p) || !snapped.add(end ? KoDb::kOsModeEnd : KoDb::kOsModeNode) ||
            !marked.add(end ? (j == 0 ? 1 : 2) : 0))
            return kodb::finishAll(placed, snapped, marked);
    }
    return Tarn::eOk;
}

// Moves the selected control points in place first, then refits the curve through the shifted fit
// points, and last brings the planar and linear flags into line with the result. The indices are
// those of the list that getGripPoints builds.
Tarn::ErrorStatus KoDbImpSpline::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    if (indices.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    KoDbSpline* spline = KoDbSpline::cast(publicObject());
    int fitCount = 0;
    int controlCount = 0;
    getNumberOfFitAndControlGripPoints(fitCount, controlCount);
    const int total = fitCount + controlCount;
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    // A grip that found no room, or a fit grip left off the list of those to move, would leave the move partly done:
    // a shortage is answered before anything moves.
    if (getGripPoints(grips, modes, ids) == Tarn::eOutOfMemory)
        return Tarn::eOutOfMemory;
    // A mask makes each grip move once: the indices 2, 2 shift grip 2 by one offset, not two.
    // Negative indices and those past the end are dropped, and the test against the length of
    // grips keeps the later read of grips[i] in range.
    std::vector<bool> selected(static_cast<std::size_t>(total), false);
    for (int i = 0; i < indices.length(); ++i)
        if (indices[i] >= 0 && indices[i] < total && indices[i] < grips.length())
            selected[static_cast<std::size_t>(indices[i])] = true;
    const bool fitData = (splineType() & (kFitThrough | kFitNear)) != 0;
    KoArray<std::int32_t> fitIndices;
    for (int i = 0; i < fitCount && i < total; ++i)
        if (selected[static_cast<std::size_t>(i)] && fitIndices.append(i) < 0)
            return Tarn::eOutOfMemory;
    // Control points move in place before the fit points are refitted: a shortage after that, answered or thrown,
    // gives the spline back a copy of the curve and the flags it had, so that the move is whole or none of it. (A
    // modeler that cannot copy the curve leaves nothing to give back.)
    struct Restore
    {
        // kept starts out false, so a thrown exception counts as a failed move and the destructor
        // puts the saved curve and flags back. Once kept is true the copy has no further use and
        // is deleted. The copy and the flags must both be taken before the first point moves.
        KoDbImpSpline& spline;
        ENTITY* saved;
        std::uint32_t flags;
        bool kept = false;
        ~Restore()
        {
            if (kept) {
                deleteLooseBody(saved, spline.modelerEnabled());
            } else if (saved) {
                spline.setEntity(saved);
                spline.setSplineType(flags);
            }
        }
    } restore{*this, kodb::copyCurve(entity(), modelerEnabled()), splineType()};
    // Every return from here on must go through this lambda. A plain return would leave kept
    // false, and the destructor would undo a move that had succeeded. Only a shortage undoes the
    // move; with any other failure the changes stay and the status reports it.
    const auto answer = [&](Tarn::ErrorStatus status) {
        restore.kept = status != Tarn::eOutOfMemory;
        return status;
    };
    bool movedControl = false;
    for (int i = fitCount; i < total; ++i) {
        if (!selected[static_cast<std::size_t>(i)])
            continue;
        const int j = i - fitCount;
        // With fit flags set, the first and last control points stay where they are. With 3 fit
        // and 5 control grips these are the grips 3 and 7, while 4 to 6 move.
        if (fitData && (j == 0 || j == controlCount - 1))
            continue;
        (void)spline->setControlPointAt(j, grips[i] + offset);
        // The new place is computed from the grips read before the move, not from the curve as it
        // now stands, so points already moved do not affect the later ones.
        movedControl = true;
    }
    if (movedControl) {
        // Fit points that could not follow the control points would describe another curve.
        if (splineType() & kFitThrough) {
            // Points interpolated by the curve are taken anew from the changed curve. A curve that
            // only passes near its fit points drops them instead.
            if (spline->updateFitData() == Tarn::eOutOfMemory)
                return answer(Tarn::eOutOfMemory);
        } else if (splineType() & kFitNear) {
            (void)spline->purgeFitData();
        }
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!fitIndices.isEmpty()) {
        KoGePoint3dArray points;
        int degree = 0;
        double tolerance = 0.0;
        bool tangents = false;
        KoGeVector3d start;
        KoGeVector3d end;
        // Read only now, after the control points have moved, so that the offset is added to the
        // fit points as they stand after updateFitData.
        const Tarn::ErrorStatus read = spline->getFitData(points, degree, tolerance, tangents, start, end);
        if (read == Tarn::eOutOfMemory)
            return answer(read);
        if (read == Tarn::eOk) {
            for (int k = 0; k < fitIndices.length(); ++k)
                if (fitIndices[k] < points.length())
                    points[fitIndices[k]] += offset;
            // A fit point dragged onto its neighbour is dropped, since two coinciding points give
            // the fit no direction between them. With points at x = 0, 1, 2, moving the middle one
            // by 1 gives 0, 2, 2, and 0, 2 are kept.
            const double pointTolerance = kodb::documentPointTolerance(*spline);
            KoGePoint3dArray kept;
            for (int k = 0; k < points.length(); ++k)
                if ((k == 0 || points[k].distanceTo(points[k - 1]) > pointTolerance) && kept.append(points[k]) < 0)
                    return answer(Tarn::eOutOfMemory);
            // One point makes no curve, and two make no periodic one, so no refit takes place and
            // the fit points stay as they were. An open spline is refitted from two points. The
            // message appears only when a host exists and has reports enabled.
            if (kept.length() == 1 || (kept.length() == 2 && isPeriodic())) {
                KoDbHostApplicationServices* host = kodbHostApplicationServices();
                if (host && host->reportsEnabled())
                    (void)aprintf(kodb::messageText(kodb::msg::splineTooFewFitPoints));
            } else if (status = setFitData(kept, degree, tolerance, start, end); status == Tarn::eOutOfMemory) {
                // Any other failure of the refit stays in status and is returned at the end, after
                // the flags have been brought up to date.
                return answer(status);
            }
        }
    }
    // The flags are worked out from the control points, because the curve lies within their convex
    // hull: control points in one plane or on one line put the whole curve there.
    KoGePoint3dArray control;
    for (int i = 0; i < numControlPoints(); ++i) {
        KoGePoint3d p;
        (void)spline->getControlPointAt(i, p);
        // The flags would follow a part of the points.
        if (control.append(p) < 0)
            return answer(Tarn::eOutOfMemory);
    }
    double origin[3];
    double normal[3];
    const KoDb::Planarity planarity = kodb::planarityOfPoints(control, origin, normal);
    // Both bits are cleared before either is set, so a spline pulled out of its plane loses them.
    // The other bits, those of the fit among them, are kept. A straight spline gets both bits, as
    // a line also lies in a plane.
    std::uint32_t flags = splineType() & ~static_cast<std::uint32_t>(kPlanar | kLinear);
    if (planarity == KoDb::kPlanar)
        flags |= kPlanar;
    else if (planarity == KoDb::kLinear)
        flags |= kPlanar | kLinear;
    setSplineType(flags);
    return answer(status);
}

// When there are as many indices as grips, the spline is translated as a whole, which keeps its
// shape and needs no refit. With 3 fit and 5 control grips, 8 indices translate it and 7 go
// through moveGripPointsAt. The translation also carries the end control points that a grip move
// holds back under fit data.
Tarn::ErrorStatus KoDbImpSpline::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    if (indices.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    int fitCount = 0;
    int controlCount = 0;
    getNumberOfFitAndControlGripPoints(fitCount, controlCount);
    if (indices.length() < fitCount + controlCount)
        return moveGripPointsAt(indices, offset);
    return KoDbEntity::cast(publicObject())->transformBy(KoGeMatrix3d::translation(offset));
}

Tarn::ErrorStatus KoDbSpline::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                            KoArray<std::int32_t>& geometryIds) const
{
    if (!splineImp()->reachCurve())
        return Tarn::eDegenerateGeometry;
    return splineImp()->getGripPoints(points, snapModes, geometryIds);
}

Tarn::ErrorStatus KoDbSpline::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    // Write access is asserted before the curve is reached and before any point changes; the
    // implementation methods called below do not assert it themselves.
    assertWriteEnabled();
    if (!splineImp()->reachCurve())
        return Tarn::eDegenerateGeometry;
    return splineImp()->moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbSpline::getStretchPoints(KoGePoint3dArray& points) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    // The stretch points are the grip points. Their snap modes and ids are collected only because
    // the shared method fills all three lists, and are then dropped.
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    return splineImp()->getGripPoints(points, modes, ids);
}

Tarn::ErrorStatus KoDbSpline::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (isNull())
        return Tarn::eDegenerateGeometry;
    return splineImp()->moveStretchPointsAt(indices, offset);
}

// The unnamed parameters are not used, so the caller's last list comes back as it was.
Tarn::ErrorStatus KoDbSpline::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                             const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                             KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    return splineImp()->getOsnapPoints(osnapMode, pickPoint, lastPoint, viewTransform, snapPoints);
}

void KoDbSpline::list() const
{
    const KoDbImpSpline* s = splineImp();
    s->listCommon();
    s->listSpline();
}

// Prints the spline's own rows after the common ones from listCommon. If the curve or its data
// cannot be read, it returns before the first row, so no half listing appears.
void KoDbImpSpline::listSpline() const
{
    const KoDbSpline* spline = KoDbSpline::cast(publicObject());
    if (!reachCurve())
        return;
    kodb::SplineNurbs nurbs;
    auto& [degree, rational, closed, periodic, points, knots, weights, controlTolerance, knotTolerance] = nurbs;
    if (kodb::readSplineNurbs(*spline, nurbs) != Tarn::eOk)
        return;
    const KoDbDatabase* database = spline->database();
    // A spline that is in no database has no precision setting to follow and is listed with 4
    // decimals as the limit.
    const int precision = database ? database->luprec() : 4;
    (void)aprintf(u"%18s%16s %d\n", u"", kodb::messageText(kodb::msg::listOrder), order());
    (void)aprintf(u"%18s%16s %s %s %s\n", u"", kodb::messageText(kodb::msg::listProperties),
                  kodb::messageText(isPlanar() ? kodb::msg::listPlanar : kodb::msg::listNonPlanar),
                  kodb::messageText(rational ? kodb::msg::listRational : kodb::msg::listNonRational),
                  kodb::messageText(periodic ? kodb::msg::listPeriodic : kodb::msg::listNonPeriodic));
    (void)aprintf(kodb::messageText(kodb::msg::listStartParam), u"", kodb::messageText(kodb::msg::listParametricRange),
                  kodb::messageText(kodb::msg::listStart), startParam());
    (void)aprintf(kodb::messageText(kodb::msg::listEndParam), u"", kodb::messageText(kodb::msg::listEnd), endParam());
    (void)aprintf(kodb::messageText(kodb::msg::listCountRow), u"",
                  kodb::messageText(kodb::msg::listNumberOfControlPoints), points.length());
    for (int i = 0; i < points.length(); ++i) {
        listPointRow(i == 0, kodb::msg::listControlPoints, points[i]);
        if (rational)
            (void)aprintf(kodb::messageText(kodb::msg::listWeightValue), u"", kodb::messageText(kodb::msg::listWeight),
                          weights[i]);
    }
    // With a precision of 4, a tolerance of 0.05 needs 2 decimals and takes the ordinary row
    // format. One of 1e-6 needs more than 4, would show there as zero, and is printed with 17
    // significant digits instead.
    auto toleranceRow = [precision](kodb::MessageId format, kodb::MessageId label, double value) {
        // A tolerance finer than the drawing's precision is shown in full.
        const bool scientific = decimalsOf(value) > precision;
        if (scientific)
            (void)aprintf(u"%18s%16s %.17g\n", u"", kodb::messageText(label), value);
        else
            (void)aprintf(kodb::messageText(format), u"", kodb::messageText(label), value);
    };
    if (controlTolerance != kStandardTolerance)
        toleranceRow(kodb::msg::listToleranceRow, kodb::msg::listControlPointTolerance, controlTolerance);
    KoGePoint3dArray fit;
    int fitDegree = 0;
    double fitTolerance = 0.0;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    // A spline without fit data fails this read, and the listing goes on without the fit rows.
    if (spline->getFitData(fit, fitDegree, fitTolerance, tangents, start, end) == Tarn::eOk) {
        (void)aprintf(kodb::messageText(kodb::msg::listFitCountRow), u"",
                      kodb::messageText(kodb::msg::listNumberOfFitPoints), fit.length());
        (void)aprintf(u"%18s%16s %s\n", u"", kodb::messageText(kodb::msg::listUserData),
                      kodb::messageText(kodb::msg::listFitPoints));
        for (int i = 0; i < fit.length(); ++i) {
            double p[3] = {fit[i].x, fit[i].y, fit[i].z};
            cvwtu(p, p);
            (void)aprintf(kodb::messageText(kodb::msg::listFitPoint), u"", u"", p[0], p[1], p[2]);
        }
        if (fitTolerance != 0.0)
            toleranceRow(kodb::msg::listFitToleranceRow, kodb::msg::listFitTolerance, fitTolerance);
    }
    if (knotTolerance != kStandardTolerance)
        toleranceRow(kodb::msg::listKnotToleranceRow, kodb::msg::listKnotTolerance, knotTolerance);
    // A tangent of zero length gives no direction, so it gets no row. The others are converted in
    // a copy by the vector routine cvwtuv, not by the cvwtu that serves the points.
    const auto tangentRow = [](kodb::MessageId label, kodb::MessageId format, const KoGeVector3d& tangent) {
        if (tangent.isZeroLength())
            return;
        double v[3] = {tangent.x, tangent.y, tangent.z};
        cvwtuv(v, v);
        (void)aprintf(u"\n%18s%16s %s\n", u"", kodb::messageText(label), u"");
        (void)aprintf(kodb::messageText(format), u"", u"", v[0], v[1], v[2]);
    };
    tangentRow(kodb::msg::listStartTangent, kodb::msg::listTangent, start);
    tangentRow(kodb::msg::listEndTangent, kodb::msg::listEndTangentValue, end);
}

// The curve audit of the common data is the spline's whole audit.
Tarn::ErrorStatus KoDbSpline::audit(KoDbAuditInfo* auditInfo)
{
    return KoDbImpCurve::auditCurve(*splineImp(), auditInfo);
}
