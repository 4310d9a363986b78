// The lightweight polyline: construction, its vertex store and its values.

#include <kodb/database/core/database.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"
#include "database/entities/thickness_accessors.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_filer.h"
#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"

#include <algorithm>
#include <cmath>

KORX_CONS_DEFINE_MEMBERS(KoDbPolyline, KoDbCurve, .drawingVersion = KoDb::kZsfR13, .ztxName = u"LWPOLYLINE",
                         .appName = u"Plexibase Classes")

namespace {

// Besides widths, this tolerance decides when an elevation, a thickness or a component of the
// normal counts as zero.
constexpr double kWidthZero = 1e-10;

bool isZeroValue(double value)
{
    return std::fabs(value) < kWidthZero;
}

bool sameWidth(double a, double b)
{
    return std::fabs(a - b) < kWidthZero;
}

} // namespace

KoDbImpPolyline::KoDbImpPolyline(KoDbPolyline* polyline) : KoDbImpEntity(polyline) {}

// Opens one undoable change: checks write access, marks the graphics as modified and starts an
// undo record holding the class and the step. It returns null when nothing is being recorded, and
// the edit then goes ahead without a record. Callers must call it before changing anything, since
// they append the old values, in exactly the order in which applyPartialUndo reads them for that
// step.
KoDbZsfFiler* KoDbImpPolyline::beginEdit(EditStep step)
{
    assertWriteEnabled(0, 0);
    KoDbImpObject::setFlag(kGraphicsModified, true);
    KoDbZsfUndoFiler* filer = kodb::undo::recordItem(*this, false, kUndoModify);
    if (!filer)
        return nullptr;
    (void)filer->writeAddress(KoDbPolyline::desc());
    (void)filer->writeInt16(step);
    return filer;
}

Tarn::ErrorStatus KoDbImpPolyline::closeHook()
{
    const Tarn::ErrorStatus status = KoDbImpEntity::closeHook();
    // The polyline's own close processing runs only after the base class has succeeded, and its
    // result does not change the status returned.
    if (status == Tarn::eOk)
        (void)processClose();
    return status;
}

KoDbPlineWidths KoDbImpPolyline::widthsAt(unsigned int index) const
{
    // While per-vertex widths exist they take precedence over the constant width; an index beyond
    // the list gives a default pair rather than an error.
    if (flags & kHasWidths)
        return index < widths.size() ? widths[index] : KoDbPlineWidths{};
    return {mConstantWidth, mConstantWidth};
}

void KoDbImpPolyline::storeElevation(double elevation)
{
    // Near-zero values are stored as exactly 0, so that the flag and the value agree: 5e-11
    // becomes 0.0 and leaves the flag off.
    mElevation = isZeroValue(elevation) ? 0.0 : elevation;
    setFlag(kHasElevation, mElevation != 0.0);
}

void KoDbImpPolyline::storeThickness(double thickness)
{
    mThickness = isZeroValue(thickness) ? 0.0 : thickness;
    setFlag(kHasThickness, mThickness != 0.0);
}

Tarn::ErrorStatus KoDbImpPolyline::storeNormal(const KoGeVector3d& normal)
{
    if (std::fabs(normal.x) < kWidthZero && std::fabs(normal.y) < kWidthZero && std::fabs(normal.z) < kWidthZero)
        return Tarn::eInvalidInput;
    // Any normal along positive z, such as (0,0,5), is stored as the exact z axis with the flag
    // off, which lets toWorld and toPlane skip the matrix. A normal of (0,0,-1) is not the
    // default: it is stored with the flag on and does transform.
    const bool isDefault = std::fabs(normal.x) < kWidthZero && std::fabs(normal.y) < kWidthZero && normal.z > 0.0;
    mNormal = isDefault ? KoGeVector3d::kZAxis : normal.normal();
    setFlag(kHasNormal, !isDefault);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpPolyline::storeConstantWidth(double width)
{
    if (width < 0.0)
        return Tarn::eInvalidInput;
    // The constant width replaces any per-vertex list, so the list and its bits go together;
    // widthsAt would otherwise go on reading the list.
    widths.clear();
    setFlag(kHasWidths | kSparseWidths, false);
    mConstantWidth = isZeroValue(width) ? 0.0 : width;
    setFlag(kHasConstantWidth, mConstantWidth != 0.0);
    return Tarn::eOk;
}

// The bulge and width bits go with their lists, so that no later edit relies on a list that is gone.
void KoDbImpPolyline::clearVertices(bool keepProperties, unsigned int reserved)
{
    points.clear();
    // The old storage is given up before the new reservation, because reserve alone does not
    // reduce a larger capacity.
    points.shrink_to_fit();
    points.reserve(reserved);
    bulges.clear();
    widths.clear();
    setFlag(kHasBulges | kSparseBulges | kHasWidths | kSparseWidths, false);
    if (!keepProperties) {
        // Clearing the whole word also drops the closed and plinegen bits, so the polyline comes
        // out open, flat at height 0 and without width.
        flags = 0;
        mElevation = mConstantWidth = mThickness = 0.0;
        mNormal = KoGeVector3d::kZAxis;
    }
}

void KoDbImpPolyline::makeBulgeList()
{
    // The list is sized from the points, so a new vertex must already be among them when this is
    // called; earlier segments keep their meaning because a missing list stands for straight ones.
    bulges.assign(points.size(), 0.0);
    setFlag(kHasBulges, true);
    setFlag(kSparseBulges, false);
}

void KoDbImpPolyline::makeWidthList()
{
    // The constant width is copied into every entry before it is zeroed, so each vertex keeps the
    // width it had. From then on the list holds the widths.
    widths.assign(points.size(), KoDbPlineWidths{mConstantWidth, mConstantWidth});
    mConstantWidth = 0.0;
    setFlag(kHasConstantWidth | kSparseWidths, false);
    setFlag(kHasWidths, true);
}

// Every list entry at or after the index moves up with its vertex, whatever the new vertex itself stores.
Tarn::ErrorStatus KoDbImpPolyline::insertVertex(unsigned int index, const KoGePoint2d& point, double bulge,
                                                double startWidth, double endWidth)
{
    if (index > numVerts())
        return Tarn::eInvalidIndex;
    // The point goes in first because makeBulgeList and makeWidthList size their lists from the
    // points. Inserting at 1 into three vertices with bulge 0.5 and no list makes four zeros, and
    // then sets entry 1.
    points.insert(points.begin() + index, point);
    if (flags & kHasBulges)
        bulges.insert(bulges.begin() + index, bulge);
    else if (!kodb::polylines::isZeroBulge(bulge)) {
        makeBulgeList();
        bulges[index] = bulge;
    }
    // A negative start width means that the vertex brings no widths of its own. Without a list it
    // then takes the constant width, and with one it gets a default pair.
    const bool ownWidths = startWidth >= 0.0;
    if (flags & kHasWidths) {
        widths.insert(widths.begin() + index, ownWidths ? KoDbPlineWidths{startWidth, endWidth} : KoDbPlineWidths{});
    } else if (ownWidths && !(sameWidth(startWidth, mConstantWidth) && sameWidth(endWidth, mConstantWidth))) {
        makeWidthList();
        widths[index] = {startWidth, endWidth};
    }
    return Tarn::eOk;
}

// The index must already be valid, as the points are erased without a check. The two lists are
// tested because either may be empty when no vertex needs it.
void KoDbImpPolyline::removeVertex(unsigned int index)
{
    points.erase(points.begin() + index);
    if (index < bulges.size())
        bulges.erase(bulges.begin() + index);
    if (index < widths.size())
        widths.erase(widths.begin() + index);
}

Tarn::ErrorStatus KoDbImpPolyline::storeBulge(unsigned int index, double bulge)
{
    if (index >= numVerts())
        return Tarn::eInvalidIndex;
    if (!(flags & kHasBulges)) {
        // With no list, a bulge that counts as zero changes nothing, so straight polylines carry
        // no list. Once a list exists, even a tiny bulge is stored as given.
        if (kodb::polylines::isZeroBulge(bulge))
            return Tarn::eOk;
        makeBulgeList();
    }
    bulges[index] = bulge;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpPolyline::storeWidths(unsigned int index, double startWidth, double endWidth)
{
    if (index >= numVerts())
        return Tarn::eInvalidIndex;
    if (!(flags & kHasWidths)) {
        // Widths equal to the constant width need no list. Others first spread the constant width
        // over all vertices, so that only this one changes.
        if (sameWidth(startWidth, mConstantWidth) && sameWidth(endWidth, mConstantWidth))
            return Tarn::eOk;
        makeWidthList();
    }
    widths[index] = {startWidth, endWidth};
    return Tarn::eOk;
}

// Answers whether one number describes all the widths. Each start and end is compared with the
// first start rather than with its neighbour, so small differences cannot add up along the list.
// The output is set even when the answer is false, and is then merely the first start width.
bool KoDbImpPolyline::widthsUniform(double& width) const
{
    if (!(flags & kHasWidths) || widths.empty()) {
        width = mConstantWidth;
        return true;
    }
    width = widths.front().start;
    for (const KoDbPlineWidths& pair : widths)
        if (!sameWidth(pair.start, width) || !sameWidth(pair.end, width))
            return false;
    return true;
}

void KoDbImpPolyline::foldUniformWidths()
{
    double width = 0.0;
    // A uniform negative width is folded to 0, since storeConstantWidth refuses negative values
    // and would leave the list in place.
    if ((flags & kHasWidths) && widthsUniform(width))
        (void)storeConstantWidth(width < 0.0 ? 0.0 : width);
}

KoDbPolyline::SegType KoDbImpPolyline::segType(unsigned int index) const
{
    const unsigned int n = numVerts();
    if (n == 0)
        return KoDbPolyline::kEmptySegment;
    // The last segment index plus one: four vertices give 3 when open and 4 when closed. On an
    // open polyline the last vertex starts no segment and so is a point segment.
    const unsigned int m = closed() ? n : n - 1;
    if (index > m)
        return KoDbPolyline::kEmptySegment;
    if (index == m)
        return KoDbPolyline::kPointSegment;
    // Coincidence is tested before the bulge, so a segment between equal points is reported as
    // coincident even when it has a bulge.
    if (points[index].isEqualTo(points[nextIndex(index)]))
        return KoDbPolyline::kCoincidentSegment;
    return kodb::polylines::isZeroBulge(bulgeAt(index)) ? KoDbPolyline::kLineSegment : KoDbPolyline::kArcSegment;
}

unsigned int KoDbImpPolyline::segmentCount() const
{
    const unsigned int n = numVerts();
    return n == 0 ? 0 : (closed() ? n : n - 1);
}

KoGePoint3d KoDbImpPolyline::toWorld(const KoGePoint2d& point) const
{
    // The elevation is the z coordinate in the polyline's own plane, so it is put in before the
    // turn to world axes and runs along the normal.
    KoGePoint3d world(point.x, point.y, mElevation);
    if (flags & kHasNormal)
        world.transformBy(KoGeMatrix3d::planeToWorld(mNormal));
    return world;
}

KoGeVector3d KoDbImpPolyline::toWorld(const KoGeVector2d& vector) const
{
    // A direction has no height, so the elevation is left out here and only the rotation to the
    // normal applies.
    KoGeVector3d world(vector.x, vector.y, 0.0);
    if (flags & kHasNormal)
        world.transformBy(KoGeMatrix3d::planeToWorld(mNormal));
    return world;
}

KoGePoint2d KoDbImpPolyline::toPlane(const KoGePoint3d& point) const
{
    KoGePoint3d inPlane = point;
    if (flags & kHasNormal)
        inPlane.transformBy(KoGeMatrix3d::worldToPlane(mNormal));
    // The height in the plane's coordinates is dropped, which projects a point off the plane onto
    // it along the normal.
    return KoGePoint2d(inPlane.x, inPlane.y);
}

void KoDbImpPolyline::repairShortPolyline()
{
    const KoGePoint2d at = points.empty() ? KoGePoint2d::kOrigin : points.front();
    // A single vertex is doubled in place, and an empty polyline gets two vertices at the origin.
    // The -1 widths mean that no own widths are given, and insertVertex is called directly, so no
    // undo step is written.
    while (numVerts() < 2)
        (void)insertVertex(0, at, 0.0, -1.0, -1.0);
    if (KoDbDatabase* db = polyline()->database())
        db->imp()->setFullSaveRequired(true);
}

// The public class

KoDbPolyline::KoDbPolyline() : KoDbCurve(new KoDbImpPolyline(this)) {}

KoDbPolyline::KoDbPolyline(unsigned int reserved) : KoDbPolyline()
{
    plineImp()->clearVertices(false, reserved);
}

KoDbPolyline::KoDbPolyline(KoDbImpPolyline* imp) : KoDbCurve(imp) {}

KoDbPolyline::~KoDbPolyline() = default;

// The cast relies on each constructor handing the base class a KoDbImpPolyline.
KoDbImpPolyline* KoDbPolyline::plineImp() const
{
    return static_cast<KoDbImpPolyline*>(imp());
}

void KoDbPolyline::reset(bool reuse, unsigned int reserved)
{
    assertWriteEnabled();
    // The vertices go in either case; reuse decides only whether the closed state, elevation,
    // thickness, normal and similar properties stay.
    plineImp()->clearVertices(reuse, reserved);
}

unsigned int KoDbPolyline::numVerts() const
{
    return plineImp()->numVerts();
}

KoDbPolyline::SegType KoDbPolyline::segType(unsigned int index) const
{
    return plineImp()->segType(index);
}

Tarn::ErrorStatus KoDbPolyline::getPointAt(unsigned int index, KoGePoint2d& point) const
{
    if (index >= numVerts())
        return Tarn::eInvalidIndex;
    point = plineImp()->points[index];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getPointAt(unsigned int index, KoGePoint3d& point) const
{
    if (index >= numVerts())
        return Tarn::eInvalidIndex;
    point = plineImp()->toWorld(plineImp()->points[index]);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getBulgeAt(unsigned int index, double& bulge) const
{
    if (index >= numVerts())
        return Tarn::eInvalidIndex;
    bulge = plineImp()->bulgeAt(index);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getWidthsAt(unsigned int index, double& startWidth, double& endWidth) const
{
    const KoDbImpPolyline* p = plineImp();
    // The index is checked only against per-vertex widths; with a constant width the answer is the
    // same for every index.
    if ((p->flags & KoDbImpPolyline::kHasWidths) && index >= numVerts())
        return Tarn::eInvalidIndex;
    const KoDbPlineWidths pair = p->widthsAt(index);
    startWidth = pair.start;
    endWidth = pair.end;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getConstantWidth(double& width) const
{
    // Per-vertex widths are refused even when they are all alike; they count as constant only
    // after they have been folded.
    if (plineImp()->flags & KoDbImpPolyline::kHasWidths)
        return Tarn::eInvalidInput;
    width = plineImp()->constantWidthValue();
    return Tarn::eOk;
}

// A vertex given widths of its own that differ from the constant width makes per-vertex widths, so its undo
// gives the constant width back before the vertex goes.
Tarn::ErrorStatus KoDbPolyline::addVertexAt(unsigned int index, const KoGePoint2d& point, double bulge,
                                            double startWidth, double endWidth)
{
    KoDbImpPolyline* p = plineImp();
    // An index equal to the vertex count is allowed and appends.
    if (index > numVerts())
        return Tarn::eInvalidIndex;
    const double constant = p->constantWidthValue();
    // This condition must match the one by which insertVertex makes a width list. If they drifted
    // apart, undo would either leave the list behind or reset widths that had not changed.
    const bool restoresWidth = startWidth >= 0.0 && !(p->flags & KoDbImpPolyline::kHasWidths) &&
                               !(sameWidth(startWidth, constant) && sameWidth(endWidth, constant));
    if (KoDbZsfFiler* filer =
            p->beginEdit(restoresWidth ? KoDbImpPolyline::kStepWidthAndRemove : KoDbImpPolyline::kStepRemoveVertex)) {
        if (restoresWidth)
            (void)filer->writeDouble(constant);
        (void)filer->writeUInt32(index);
    }
    return p->insertVertex(index, point, bulge, startWidth, endWidth);
}

Tarn::ErrorStatus KoDbPolyline::removeVertexAt(unsigned int index)
{
    // The only vertex left cannot be removed through this call; removeAddedVertex goes round the
    // rule for undo.
    if (numVerts() < 2)
        return Tarn::eDegenerateGeometry;
    if (index >= numVerts())
        return Tarn::eInvalidIndex;
    return removeRecordedVertex(index);
}

// Removes a vertex after recording all that addVertexAt needs to put it back: the index, the
// point, the bulge and both widths. The index must be valid, as it is not checked here.
Tarn::ErrorStatus KoDbPolyline::removeRecordedVertex(unsigned int index)
{
    KoDbImpPolyline* p = plineImp();
    if (KoDbZsfFiler* filer = p->beginEdit(KoDbImpPolyline::kStepAddVertex)) {
        const KoDbPlineWidths pair = p->widthsAt(index);
        (void)filer->writeUInt32(index);
        (void)filer->writeDouble(p->points[index].x);
        (void)filer->writeDouble(p->points[index].y);
        (void)filer->writeDouble(p->bulgeAt(index));
        (void)filer->writeDouble(pair.start);
        (void)filer->writeDouble(pair.end);
    }
    p->removeVertex(index);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::setPointAt(unsigned int index, const KoGePoint2d& point)
{
    KoDbImpPolyline* p = plineImp();
    if (index >= numVerts())
        return Tarn::eInvalidIndex;
    if (KoDbZsfFiler* filer = p->beginEdit(KoDbImpPolyline::kStepPoint)) {
        (void)filer->writeUInt32(index);
        (void)filer->writeDouble(p->points[index].x);
        (void)filer->writeDouble(p->points[index].y);
    }
    p->points[index] = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::setBulgeAt(unsigned int index, double bulge)
{
    KoDbImpPolyline* p = plineImp();
    if (index >= numVerts())
        return Tarn::eInvalidIndex;
    // The old value comes from bulgeAt, so the record is right also when there is no bulge list
    // yet.
    if (KoDbZsfFiler* filer = p->beginEdit(KoDbImpPolyline::kStepBulge)) {
        (void)filer->writeUInt32(index);
        (void)filer->writeDouble(p->bulgeAt(index));
    }
    return p->storeBulge(index, bulge);
}

// Per-vertex widths that are all alike are folded into the constant width first, so that the undo step is the
// one value.
Tarn::ErrorStatus KoDbPolyline::setWidthsAt(unsigned int index, double startWidth, double endWidth)
{
    KoDbImpPolyline* p = plineImp();
    if (index >= numVerts())
        return Tarn::eInvalidIndex;
    double uniform = 0.0;
    // True for a plain constant width as well as for a list of equal pairs. With all widths 2,
    // setting vertex 1 to 3 records the constant 2, folds the list, then makes a new one with
    // entry 1 changed; undo sets the constant 2 again.
    const bool folded = p->widthsUniform(uniform);
    if (KoDbZsfFiler* filer =
            p->beginEdit(folded ? KoDbImpPolyline::kStepConstantWidth : KoDbImpPolyline::kStepVertexWidths)) {
        if (folded) {
            (void)filer->writeDouble(uniform < 0.0 ? 0.0 : uniform);
        } else {
            const KoDbPlineWidths pair = p->widthsAt(index);
            (void)filer->writeUInt32(index);
            (void)filer->writeDouble(pair.start);
            (void)filer->writeDouble(pair.end);
        }
    }
    // Folding must come after the record has been written and before storeWidths, so that the
    // polyline starts from the very state that undo will restore.
    p->foldUniformWidths();
    return p->storeWidths(index, startWidth, endWidth);
}

Tarn::ErrorStatus KoDbPolyline::setConstantWidth(double width)
{
    KoDbImpPolyline* p = plineImp();
    if (width < 0.0)
        return Tarn::eInvalidInput;
    // A width that is no valid real (NaN, an infinity, a denormal, beyond ±1e100) would be replaced by 0 at the next
    // read of a saved drawing.
    if (double checked = width; !VerifyReal::impCheckScalar(checked, nullptr))
        return Tarn::eInvalidInput;
    double uniform = 0.0;
    const bool folded = p->widthsUniform(uniform);
    // One value is enough to restore uniform widths. Otherwise the count and then every pair in
    // vertex order are written, since the new constant width discards the whole list.
    if (KoDbZsfFiler* filer =
            p->beginEdit(folded ? KoDbImpPolyline::kStepConstantWidth : KoDbImpPolyline::kStepAllWidths)) {
        if (folded) {
            (void)filer->writeDouble(uniform < 0.0 ? 0.0 : uniform);
        } else {
            (void)filer->writeUInt32(numVerts());
            for (unsigned int i = 0; i < numVerts(); ++i) {
                const KoDbPlineWidths pair = p->widthsAt(i);
                (void)filer->writeDouble(pair.start);
                (void)filer->writeDouble(pair.end);
            }
        }
    }
    p->foldUniformWidths();
    return p->storeConstantWidth(width);
}

bool KoDbPolyline::hasBulges() const
{
    // The list is searched instead of trusting its flag, because a list stays in place after its
    // last bulge has been set back to zero.
    for (double bulge : plineImp()->bulges)
        if (!kodb::polylines::isZeroBulge(bulge))
            return true;
    return false;
}

bool KoDbPolyline::hasWidth() const
{
    const KoDbImpPolyline* p = plineImp();
    // This flag is set only for a width that is not zero, so it settles the question without
    // looking at the list.
    if (p->flags & KoDbImpPolyline::kHasConstantWidth)
        return true;
    for (const KoDbPlineWidths& pair : p->widths)
        if (!isZeroValue(pair.start) || !isZeroValue(pair.end))
            return true;
    return false;
}

bool KoDbPolyline::isOnlyLines() const
{
    return !hasWidth() && !hasBulges();
}

bool KoDbPolyline::hasPlinegen() const
{
    return (plineImp()->flags & KoDbImpPolyline::kPlinegen) != 0;
}

// The step recorded is named after the state before the change, which is the one undo returns to.
// A record is written even when the value stays the same.
void KoDbPolyline::setPlinegen(bool on)
{
    (void)plineImp()->beginEdit(hasPlinegen() ? KoDbImpPolyline::kStepPlinegenOn : KoDbImpPolyline::kStepPlinegenOff);
    plineImp()->setFlag(KoDbImpPolyline::kPlinegen, on);
}

// As with plinegen, the record names the old state: closing an open polyline records the step that
// opens it again.
void KoDbPolyline::setClosed(bool closed)
{
    (void)plineImp()->beginEdit(isClosed() ? KoDbImpPolyline::kStepCloseAgain : KoDbImpPolyline::kStepOpenAgain);
    plineImp()->setFlag(KoDbImpPolyline::kClosed, closed);
}

double KoDbPolyline::elevation() const
{
    return plineImp()->elevationValue();
}

void KoDbPolyline::setElevation(double elevation)
{
    // An elevation that is no valid real (NaN, an infinity, a denormal, beyond ±1e100) would be replaced by 0 at the
    // next read of a saved drawing and is an error to the audit: the polyline keeps the elevation it has.
    if (double checked = elevation; !VerifyReal::impCheckScalar(checked, nullptr))
        return;
    // The old elevation is written before the new one is stored; the qualifier is needed because
    // the parameter hides the method of the same name.
    if (KoDbZsfFiler* filer = plineImp()->beginEdit(KoDbImpPolyline::kStepElevation))
        (void)filer->writeDouble(this->elevation());
    plineImp()->storeElevation(elevation);
}

double KoDbPolyline::thickness() const
{
    return plineImp()->thicknessValue();
}

KODB_ENTITY_SHADOWS_NEED_THICKNESS(KoDbPolyline)

Tarn::ErrorStatus KoDbPolyline::setThickness(double thickness)
{
    if (KoDbZsfFiler* filer = plineImp()->beginEdit(KoDbImpPolyline::kStepThickness))
        (void)filer->writeDouble(this->thickness());
    plineImp()->storeThickness(thickness);
    return Tarn::eOk;
}

KoGeVector3d KoDbPolyline::normal() const
{
    return plineImp()->normalValue();
}

Tarn::ErrorStatus KoDbPolyline::setNormal(const KoGeVector3d& normal)
{
    // Refused before anything is recorded: every component within the tolerance of zero.
    if (std::fabs(normal.x) < kWidthZero && std::fabs(normal.y) < kWidthZero && std::fabs(normal.z) < kWidthZero)
        return Tarn::eInvalidInput;
    if (KoDbZsfFiler* filer = plineImp()->beginEdit(KoDbImpPolyline::kStepNormal))
        (void)filer->writeVector3d(this->normal());
    return plineImp()->storeNormal(normal);
}

// Drops lists that carry no information: bulges when all count as zero, and widths when all are
// alike. Bulges below the zero tolerance become exactly 0 here, and no partial undo step is
// written.
Tarn::ErrorStatus KoDbPolyline::minimizeMemory()
{
    assertWriteEnabled();
    KoDbImpPolyline* p = plineImp();
    p->points.shrink_to_fit();
    if ((p->flags & KoDbImpPolyline::kHasBulges) && !hasBulges()) {
        p->bulges.clear();
        p->setFlag(KoDbImpPolyline::kHasBulges | KoDbImpPolyline::kSparseBulges, false);
    }
    p->bulges.shrink_to_fit();
    p->foldUniformWidths();
    p->widths.shrink_to_fit();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::maximizeMemory()
{
    assertWriteEnabled();
    // There is nothing to enlarge, so the call only checks write access.
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::reverseCurve()
{
    assertWriteEnabled();
    KoDbImpPolyline* p = plineImp();
    const unsigned int n = p->numVerts();
    if (n < 2)
        return Tarn::eOk;
    // Segment i (from vertex i) becomes segment n-2-i of the open reversal; of a closed polyline the closing
    // segment keeps its place and the others swap around it. The unused bulge of an open polyline's last vertex
    // stays as it was.
    std::vector<double> oldBulges(n, 0.0);
    // The old bulges are copied first because the loop below overwrites entries that it still has
    // to read.
    for (unsigned int i = 0; i < n; ++i)
        oldBulges[i] = p->bulgeAt(i);
    std::reverse(p->points.begin(), p->points.end());
    if (p->flags & KoDbImpPolyline::kHasBulges) {
        // Signs flip because an arc run backwards turns the other way. With four vertices and
        // bulges a, b, c, d, an open polyline ends with -c, -b, -a, d and a closed one with -c,
        // -b, -a, -d.
        for (unsigned int i = 0; i < n; ++i) {
            if (i == n - 1)
                p->bulges[i] = p->closed() ? -oldBulges[i] : oldBulges[i];
            else
                p->bulges[i] = -oldBulges[n - 2 - i];
        }
    }
    return Tarn::eOk;
}

// The undo of the first vertex added to an empty polyline takes that vertex away too, which removeVertexAt
// refuses.
Tarn::ErrorStatus KoDbPolyline::removeAddedVertex(unsigned int index)
{
    if (numVerts() == 1 && index == 0)
        return removeRecordedVertex(index);
    return removeVertexAt(index);
}

// Each step calls the public operation, which records the step that redoes it.
Tarn::ErrorStatus KoDbPolyline::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // Records of other classes belong to the base class, and their contents must not be read as
    // polyline steps.
    if (recordClass != KoDbPolyline::desc())
        return KoDbCurve::applyPartialUndo(filer, recordClass);
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    std::uint32_t index = 0;
    // Five values are enough for the longest fixed record, that of a removed vertex: x, y, bulge,
    // start width and end width.
    double values[5] = {};
    // Reads an optional index and then the given number of reals. Single results are ignored,
    // because the filer's status is tested once at the end, before any value is used.
    const auto read = [&](bool withIndex, int count) {
        if (withIndex)
            (void)filer->readUInt32(&index);
        for (int i = 0; i < count; ++i)
            (void)filer->readDouble(&values[i]);
        return filer->filerStatus() == Tarn::eOk;
    };
    switch (step) {
    case KoDbImpPolyline::kStepOpenAgain:
    case KoDbImpPolyline::kStepCloseAgain: setClosed(step == KoDbImpPolyline::kStepCloseAgain); return Tarn::eOk;
    case KoDbImpPolyline::kStepPlinegenOn:
    case KoDbImpPolyline::kStepPlinegenOff: setPlinegen(step == KoDbImpPolyline::kStepPlinegenOn); return Tarn::eOk;
    case KoDbImpPolyline::kStepElevation:
        if (!read(false, 1))
            return filer->filerStatus();
        setElevation(values[0]);
        return Tarn::eOk;
    case KoDbImpPolyline::kStepThickness:
        if (!read(false, 1))
            return filer->filerStatus();
        return setThickness(values[0]);
    case KoDbImpPolyline::kStepConstantWidth:
        if (!read(false, 1))
            return filer->filerStatus();
        return setConstantWidth(values[0]);
    case KoDbImpPolyline::kStepVertexWidths:
        if (!read(true, 2))
            return filer->filerStatus();
        return setWidthsAt(index, values[0], values[1]);
    // The pairs carry no index, as they were written in vertex order. Each goes through
    // setWidthsAt, whose first call turns the constant width back into a list, and the loop stops
    // at the first failure.
    case KoDbImpPolyline::kStepAllWidths: {
        std::uint32_t count = 0;
        if (filer->readUInt32(&count) != Tarn::eOk)
            return filer->filerStatus();
        Tarn::ErrorStatus status = Tarn::eOk;
        for (std::uint32_t i = 0; i < count && status == Tarn::eOk; ++i) {
            if (!read(false, 2))
                return filer->filerStatus();
            status = setWidthsAt(i, values[0], values[1]);
        }
        return status;
    }
    case KoDbImpPolyline::kStepNormal: {
        KoGeVector3d normal;
        if (filer->readVector3d(&normal) != Tarn::eOk)
            return filer->filerStatus();
        return setNormal(normal);
    }
    case KoDbImpPolyline::kStepRemoveVertex:
        if (!read(true, 0))
            return filer->filerStatus();
        return removeAddedVertex(index);
    case KoDbImpPolyline::kStepWidthAndRemove: {
        // Here the width comes before the index, the reverse of what the helper reads, so the
        // index is read separately.
        if (!read(false, 1) || filer->readUInt32(&index) != Tarn::eOk)
            return filer->filerStatus();
        // The width goes back while the added vertex is still present, so the redo record of this
        // call covers that vertex too.
        if (const Tarn::ErrorStatus status = setConstantWidth(values[0]); status != Tarn::eOk)
            return status;
        return removeAddedVertex(index);
    }
    case KoDbImpPolyline::kStepAddVertex:
        if (!read(true, 5))
            return filer->filerStatus();
        return addVertexAt(index, KoGePoint2d(values[0], values[1]), values[2], values[3], values[4]);
    case KoDbImpPolyline::kStepPoint:
        if (!read(true, 2))
            return filer->filerStatus();
        return setPointAt(index, KoGePoint2d(values[0], values[1]));
    case KoDbImpPolyline::kStepBulge:
        if (!read(true, 1))
            return filer->filerStatus();
        return setBulgeAt(index, values[0]);
    // A step that is not known here is passed over without an error.
    default: return Tarn::eOk;
    }
}

Tarn::ErrorStatus KoDbPolyline::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted and simply receives nothing.
    if (classId)
        *classId = kodb::platform::Guid{0xE9C07CEC, 0x7B82, 0x49E4, {0xBB, 0xA2, 0x75, 0x33, 0xB8, 0x8E, 0x9D, 0x64}};
    return Tarn::eOk;
}

double KoDbPolyline::drawnThickness() const
{
    return plineImp()->thicknessValue();
}
