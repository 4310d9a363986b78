// The modelling operations of the 3D solid: primitives, solids from regions, booleans, slices and sections,
// measures, and the edits of faces and edges. Each works on the solid's body directly; the solid history records
// them as steps of its own.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/region.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/messages.h"
#include "solids/entities/modeler_entity.h"
#include "solids/entities/profile_conversion.h"
#include "solids/entities/regions/region_imp.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/history/operations/blend_routines.h"
#include "solids/modeler/cutting_bodies.h"
#include "solids/modeler/entity_bodies.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace {

// Thread rule: whether face edits check the body they leave; a switch of tests, set before any work starts.
std::int16_t gSolidCheck = 1;

// The tolerance below which lengths, distances and angles here count as zero. It is asked of the
// modeler on each call and no copy is kept, so the checks follow whatever the modeler answers at
// that moment.
double resabs()
{
    return kodb::modelerResabs();
}

// Strictly greater, so a value equal to the tolerance is refused. A NaN compares false as well,
// which means the callers' !above(...) tests turn it away together with zero and negative sizes.
bool above(double value)
{
    return value > resabs();
}

// An angle strictly inside (-π/2, π/2), at least the resolution away from either end.
bool draftAngleFits(double angle)
{
    const double quarter = std::numbers::pi / 2;
    // The range test and the distance tests are both needed: 3 rad lies about 1.43 from π/2 and
    // would pass on distance alone, while π/2 itself passes the range but has distance 0. An angle
    // of 0.5 rad passes all four, being about 2.07 and 1.07 from the two ends.
    return angle >= -quarter && angle <= quarter && std::abs(angle + quarter) >= resabs() &&
           std::abs(angle - quarter) >= resabs();
}

ENTITY* asEntity(BODY* body)
{
    return reinterpret_cast<ENTITY*>(body);
}

// A body that a finished operation no longer needs.
void drop(BODY* body)
{
    // Null is accepted, so failure paths can drop a body without asking first whether it was ever
    // made. The status of the deletion is ignored because the callers already have their own
    // result to return.
    if (body)
        (void)kodb::modelerDeleteEntity(asEntity(body));
}

// A copy that the caller owns. Null stands both for a null argument and for a failed copy, so a
// caller that treats an empty solid differently from a failure has to test for emptiness itself,
// as booleanOper does.
BODY* copyOf(BODY* body)
{
    ENTITY* copy = nullptr;
    if (!body || kodb::modelerCopyEntity(asEntity(body), copy, true) != Tarn::eOk)
        return nullptr;
    return reinterpret_cast<BODY*>(copy);
}

// A made body into the solid, or the modeler's failure.
Tarn::ErrorStatus takeMade(KoDbImp3dSolid& solid, Tarn::ErrorStatus made, BODY* body)
{
    // A failed call may still have handed out a body, and a successful one may have made none;
    // both end here. Whatever the modeler's own status was, the caller sees
    // eGeneralModelingFailure, whereas a refusal by installBody below keeps its own status.
    if (made != Tarn::eOk || !body) {
        drop(body);
        return Tarn::eGeneralModelingFailure;
    }
    // Ownership passes here: installBody deletes the body when it fails, so nothing may be dropped
    // afterwards.
    return solid.installBody(body);
}

// The copy of a region's body that an extrusion or revolution consumes; null for a region without a proper body.
BODY* regionBodyCopy(const KoDbRegion* region)
{
    if (!region || region->isNull())
        return nullptr;
    auto* body = static_cast<BODY*>(region->body());
    // The class of the body is asked before its emptiness. Either answer gives the same null as a
    // failed copy, so callers that must tell a bad region from a modeler failure test the region
    // themselves.
    if (!kodb::isRegion(asEntity(body)) || kodb::isEmpty(body))
        return nullptr;
    return copyOf(body);
}

// What a separation holds until the solid takes its first lump: the copy that keeps that lump, the further lumps
// not yet taken, and the new solids appended after the caller's own. Left unfinished, by a failure or a throw, it
// gives them all back, so that the solid and the caller's list stay as they came.
class LumpSeparation
{
public:
    // Expects a copy that is not null, since a null one is the mark of a finished separation. The
    // length of the list is noted now; entries below it belong to the caller and are never deleted
    // here.
    LumpSeparation(BODY* whole, KoArray<KoDb3dSolid*>& solids) : mWhole(whole), mSolids(solids), mHeld(solids.length())
    {}
    ~LumpSeparation()
    {
        // A null copy means finish was called: the solid has its body, the new solids are the
        // caller's, and there is nothing to give back.
        if (!mWhole)
            return;
        drop(mWhole);
        // The loop runs to the count noted earlier, not to the list's current length, so that
        // lumps behind slots already taken are reached too. Taken slots hold null, which drop
        // passes over.
        const std::int32_t count = lumpCount();
        for (std::int32_t i = 0; i < count; ++i)
            drop(static_cast<BODY*>(mLumps.at(i)));
        // The solids appended since construction are deleted and the list is cut back to its old
        // length, so no dangling pointers stay in it. With 2 solids held and 3 appended, entries 2
        // to 4 go and the length is 2 again.
        for (int i = mHeld; i < mSolids.length(); ++i)
            delete mSolids[i];
        mSolids.setLogicalLength(mHeld);
    }
    LumpSeparation(const LumpSeparation&) = delete;
    LumpSeparation& operator=(const LumpSeparation&) = delete;

    Darray& lumps() { return mLumps; }
    // Counted once: the list's length leaves out the slots already taken.
    std::int32_t lumpCount()
    {
        // -1 means not counted yet. The first call must come after the modeler has filled the list
        // and before the first take, or the count would be too small for the loops that rely on
        // it.
        if (mCount < 0)
            mCount = mLumps.length();
        return mCount;
    }
    BODY* lump(std::int32_t i) const { return static_cast<BODY*>(mLumps.at(i)); }
    // The lump at i, which the caller owns from here.
    BODY* take(std::int32_t i)
    {
        auto* lump = static_cast<BODY*>(mLumps.at(i));
        // The slot is set to null rather than removed, so the indexes of the other lumps do not
        // move and the destructor does not delete a lump that now has another owner.
        mLumps[i] = nullptr;
        return lump;
    }
    // The copy, for the solid to take; the new solids are the caller's from here.
    BODY* finish() { return std::exchange(mWhole, nullptr); }

private:
    BODY* mWhole;
    KoArray<KoDb3dSolid*>& mSolids;
    int mHeld;
    Darray mLumps;
    std::int32_t mCount = -1;
};

} // namespace

Tarn::ErrorStatus kodb::checkModelerCountLimit(std::uint32_t first, std::uint32_t second)
{
    // The sum is made in 64 bits because two 32-bit counts can wrap: 4294967295 + 1 would be 0 and
    // pass under any limit, but here it is 4294967296. Reaching the limit exactly is still
    // allowed.
    if (static_cast<std::uint64_t>(first) + second <= kodb::modelerGetCountLimit())
        return Tarn::eOk;
    (void)aprintf(kodb::messageText(kodb::msg::historyNodeLimit));
    return Tarn::eModelerCountLimit;
}

// There are three outcomes: a failure status, eOk with proceed false (an empty solid, where the
// edit succeeds by doing nothing), and eOk with proceed true. Callers therefore leave on either a
// failure or a false proceed, returning the status as it is. Write access is asserted first, for
// an empty solid too.
Tarn::ErrorStatus KoDbImp3dSolid::checkEditable(bool& proceed)
{
    proceed = false;
    assertWriteEnabled(1, 1);
    if (isNull())
        return Tarn::eOk;
    if (!isSolidBody(entity()))
        return Tarn::eInvalidInput;
    proceed = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImp3dSolid::editDone()
{
    // The recording goes first, since the history no longer describes the body once it was edited
    // directly. Callers that record the edit as a step must return before they come here.
    dropHistoryRecording();
    modified(true, false);
    // The check runs on the body already changed and does not undo anything: a failure reported
    // from here comes with the edit still in place and the recording already gone.
    return gSolidCheck != 0 ? kodb::modelerCheckEntity(entity()) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbImp3dSolid::facesOf(const KoArray<KoDbSubentId*>& ids, std::vector<FACE*>& faces) const
{
    faces.clear();
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        // The pointer and the type are tested before the modeler is asked, so a null entry or the
        // id of an edge gives null here and the whole call fails. One bad id is enough; the faces
        // found before it stay in the list, which callers discard.
        ENTITY* face = ids[i] && ids[i]->type() == KoDb::kSubentFace ? acisSubentPtr(*ids[i]) : nullptr;
        if (!face)
            return Tarn::eInvalidInput;
        faces.push_back(reinterpret_cast<FACE*>(face));
    }
    return faces.empty() ? Tarn::eInvalidInput : Tarn::eOk;
}

// Unlike facesOf, this does not empty the list first, and the final test looks at the whole list,
// so it should be given a fresh one, as filletEdges and chamferEdges do.
Tarn::ErrorStatus KoDbImp3dSolid::edgesOf(const KoArray<KoDbSubentId*>& ids, Darray& edges) const
{
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        ENTITY* edge = ids[i] && ids[i]->type() == KoDb::kSubentEdge ? acisSubentPtr(*ids[i]) : nullptr;
        if (!edge)
            return Tarn::eInvalidInput;
        (void)edges.add(edge);
    }
    return edges.length() == 0 ? Tarn::eInvalidInput : Tarn::eOk;
}

// Primitives. A solid that records its history makes each as the history's new start.

Tarn::ErrorStatus KoDb3dSolid::createBox(double xLength, double yLength, double zLength)
{
    // The sizes are checked before the choice between recording and direct making, so both roads
    // accept the same range. The other primitives keep this order.
    if (!above(xLength) || !above(yLength) || !above(zLength))
        return Tarn::eOutOfRange;
    // On the recorded road the history step supplies the body, so the direct call to the modeler
    // below must not run as well. The values fill the fields of Primitive in order, here first,
    // second and third; the rest keep their defaults.
    if (solidImp()->recordsSteps())
        return solidImp()->recordPrimitive({KoDbImp3dSolid::Primitive::kBox, xLength, yLength, zLength});
    BODY* body = nullptr;
    const Tarn::ErrorStatus made = kodb::modelerMakeBox(xLength, yLength, zLength, body);
    return takeMade(*solidImp(), made, body);
}

Tarn::ErrorStatus KoDb3dSolid::createFrustum(double height, double xRadius, double yRadius, double topXRadius)
{
    // The top radius may be exactly 0, which brings the shape to a point, so it is compared with 0
    // and not with the tolerance as the other sizes are.
    if (!above(height) || !above(xRadius) || !above(yRadius) || topXRadius < 0.0)
        return Tarn::eOutOfRange;
    if (solidImp()->recordsSteps())
        return solidImp()->recordPrimitive({KoDbImp3dSolid::Primitive::kFrustum, height, xRadius, yRadius, topXRadius});
    BODY* body = nullptr;
    const Tarn::ErrorStatus made = kodb::modelerMakeFrustum(height, xRadius, yRadius, topXRadius, body);
    return takeMade(*solidImp(), made, body);
}

Tarn::ErrorStatus KoDb3dSolid::createSphere(double radius)
{
    if (!above(radius))
        return Tarn::eOutOfRange;
    if (solidImp()->recordsSteps())
        return solidImp()->recordPrimitive({KoDbImp3dSolid::Primitive::kSphere, radius});
    BODY* body = nullptr;
    const Tarn::ErrorStatus made = kodb::modelerMakeSphere(radius, body);
    return takeMade(*solidImp(), made, body);
}

Tarn::ErrorStatus KoDb3dSolid::createTorus(double majorRadius, double minorRadius)
{
    // A negative major radius is allowed only while its size stays below the minor radius by more
    // than the tolerance. With a minor radius of 5, a major radius of -2 passes (2 < 5) and -5 is
    // refused; 0 is refused by the second test. A positive major radius has no upper or lower
    // relation to the minor one.
    if (!above(minorRadius) || !above(std::abs(majorRadius)) ||
        (majorRadius < 0.0 && std::abs(majorRadius) + resabs() >= minorRadius))
        return Tarn::eOutOfRange;
    if (solidImp()->recordsSteps())
        return solidImp()->recordPrimitive({KoDbImp3dSolid::Primitive::kTorus, majorRadius, minorRadius});
    BODY* body = nullptr;
    const Tarn::ErrorStatus made = kodb::modelerMakeTorus(majorRadius, minorRadius, body);
    return takeMade(*solidImp(), made, body);
}

Tarn::ErrorStatus KoDb3dSolid::createPyramid(double height, std::int32_t sides, double radius, double topRadius)
{
    if (!above(height) || !above(radius) || topRadius < 0.0 || sides < 3 || sides > 32)
        return Tarn::eOutOfRange;
    // The 0.0 fills the unused fourth size so that the number of sides lands in its own field;
    // leaving it out would put the sides among the sizes.
    if (solidImp()->recordsSteps())
        return solidImp()->recordPrimitive(
            {KoDbImp3dSolid::Primitive::kPyramid, height, radius, topRadius, 0.0, sides});
    BODY* body = nullptr;
    // The modeler takes two base radii, as it does for the frustum, and the one radius serves for
    // both.
    const Tarn::ErrorStatus made = kodb::modelerMakePyramid(height, radius, radius, topRadius, sides, body);
    return takeMade(*solidImp(), made, body);
}

Tarn::ErrorStatus KoDb3dSolid::createWedge(double xLength, double yLength, double zLength)
{
    // Only the size of each length is tested, so negative lengths are accepted, unlike for a box.
    // The signed values go on to the history or the modeler: -10 passes as 10 would and arrives
    // there as -10.
    if (!above(std::abs(xLength)) || !above(std::abs(yLength)) || !above(std::abs(zLength)))
        return Tarn::eOutOfRange;
    if (solidImp()->recordsSteps())
        return solidImp()->recordPrimitive({KoDbImp3dSolid::Primitive::kWedge, xLength, yLength, zLength});
    BODY* body = nullptr;
    const Tarn::ErrorStatus made = kodb::modelerMakeWedge(xLength, yLength, zLength, body);
    return takeMade(*solidImp(), made, body);
}

// Solids from regions.

Tarn::ErrorStatus KoDb3dSolid::extrude(const KoDbRegion* region, double height, double taperAngle)
{
    // A negative height is allowed; only its size must exceed the tolerance. The taper is tested
    // as "not less than" rather than "greater or equal" so that a NaN is refused too.
    if (!above(std::abs(height)) || !(std::abs(taperAngle) < std::numbers::pi / 2 - resabs()))
        return Tarn::eOutOfRange;
    // These tests are repeated in regionBodyCopy, but made here they give eInvalidInput; a null
    // copy further down can then only mean that the copying failed.
    if (!region || region->isNull() || !kodb::isRegion(static_cast<ENTITY*>(region->body())) ||
        kodb::isEmpty(static_cast<BODY*>(region->body())))
        return Tarn::eInvalidInput;
    // A taper within the tolerance becomes exactly 0, so the comparison below skips the taper test
    // and a region that cannot taper can still be extruded straight.
    if (std::abs(taperAngle) <= resabs())
        taperAngle = 0.0;
    KoGeVector3d normal;
    // The normal is read before the copy is made, so this failure has nothing to clean up.
    if (region->getNormal(normal) != Tarn::eOk)
        return Tarn::eInvalidInput;
    BODY* copy = regionBodyCopy(region);
    if (!copy)
        return Tarn::eGeneralModelingFailure;
    if (taperAngle != 0.0 && !kodb::modelerCanTaper(copy)) {
        (void)aprintf(kodb::messageText(kodb::msg::regionCannotTaper));
        drop(copy);
        return Tarn::eGeneralModelingFailure;
    }
    // The extrusion works on the copy in place, turning the region's body into the solid's. The
    // caller's region keeps its own body whatever happens here.
    if (kodb::modelerExtrudeRegion(copy, height, normal, taperAngle) != Tarn::eOk) {
        drop(copy);
        return Tarn::eGeneralModelingFailure;
    }
    return solidImp()->installBody(copy);
}

Tarn::ErrorStatus KoDb3dSolid::extrudeAlongPath(const KoDbRegion* region, const KoDbCurve* path, double taperAngle)
{
    if (!region || region->isNull() || !kodb::isRegion(static_cast<ENTITY*>(region->body())) || !path)
        return Tarn::eInvalidInput;
    if (!draftAngleFits(taperAngle))
        return Tarn::eOutOfRange;
    // A closed path drops the taper without a message. The range check has already run, so an
    // angle out of range is refused even when the path is closed and it would not have been used.
    if (path->isClosed())
        taperAngle = 0.0;
    // The path must be one a sweep can follow; its check hands out its wire.
    BODY* pathWire = nullptr;
    if (!kodb::pathIsValid(path, pathWire)) {
        // A refused path may still have handed out a wire, which is owned here and has to go.
        if (pathWire)
            (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(pathWire));
        return Tarn::eInvalidInput;
    }
    ENTITY* wire = reinterpret_cast<ENTITY*>(pathWire);
    BODY* copy = regionBodyCopy(region);
    if (!copy) {
        (void)kodb::modelerDeleteEntity(wire);
        // The early tests do not ask whether the region's body is empty, so a null copy has two
        // causes: an empty body is the caller's invalid input, anything else is a failure of the
        // modeler.
        return kodb::isEmpty(static_cast<BODY*>(region->body())) ? Tarn::eInvalidInput : Tarn::eGeneralModelingFailure;
    }
    // The wire serves this one call and is deleted straight after it, before the status is looked
    // at, so success and failure need no separate cleanup of it.
    const Tarn::ErrorStatus swept = kodb::modelerExtrudeRegionAlongPath(copy, wire, taperAngle);
    (void)kodb::modelerDeleteEntity(wire);
    if (swept != Tarn::eOk) {
        drop(copy);
        return Tarn::eGeneralModelingFailure;
    }
    return solidImp()->installBody(copy);
}

Tarn::ErrorStatus KoDb3dSolid::revolve(const KoDbRegion* region, const KoGePoint3d& axisPoint,
                                       const KoGeVector3d& axisDir, double angle)
{
    if (!above(std::abs(angle)))
        return Tarn::eOutOfRange;
    if (!region || region->isNull() || !kodb::isRegion(static_cast<ENTITY*>(region->body())))
        return Tarn::eInvalidInput;
    // More than a full turn, either way, is a full turn in the positive sense.
    if (std::abs(angle) > 2 * std::numbers::pi)
        angle = 2 * std::numbers::pi;
    if (kodb::isEmpty(static_cast<BODY*>(region->body())))
        return Tarn::eInvalidInput;
    BODY* copy = regionBodyCopy(region);
    if (!copy)
        return Tarn::eGeneralModelingFailure;
    KoGePlane plane;
    if (region->getPlane(plane) != Tarn::eOk) {
        drop(copy);
        return Tarn::eInvalidInput;
    }
    // The axis need not lie in the region's plane: two of its points are projected and the line
    // through the projections is used. For the plane z = 0, the point (1, 2, 5) and direction (0,
    // 3, 4) give (1, 2, 0) and (1, 5, 0), so the direction becomes (0, 3, 0), then (0, 1, 0) once
    // normalized.
    const KoGePoint3d start = plane.closestPointTo(axisPoint);
    KoGeVector3d direction = plane.closestPointTo(axisPoint + axisDir) - start;
    // An axis perpendicular to the plane projects to a single point and leaves no direction. This
    // must be caught before the normalizing, which needs a length.
    if (direction.length() <= resabs()) {
        drop(copy);
        return Tarn::eInvalidInput;
    }
    direction.normalize();
    std::int32_t invalidAxis = 0;
    if (kodb::modelerRevolveRegion(copy, start, direction, angle, invalidAxis) != Tarn::eOk) {
        drop(copy);
        // The flag set by the modeler separates an axis it cannot use from its other failures, so
        // that the caller can tell the user which of the inputs to change.
        return invalidAxis ? Tarn::eInvalidAxis : Tarn::eGeneralModelingFailure;
    }
    return solidImp()->installBody(copy);
}

// Booleans, slices and sections.

Tarn::ErrorStatus KoDb3dSolid::booleanOper(KoDb::BoolOperType operation, KoDb3dSolid* other)
{
    // A solid cannot be its own operand, because the second operand is emptied at the end and the
    // result would be lost with it.
    if (!other || other == this)
        return Tarn::eInvalidInput;
    KoDbImp3dSolid* mine = solidImp();
    KoDbImp3dSolid* theirs = other->solidImp();
    // An empty solid is a proper operand and passes; what is refused is a body that is present but
    // is not a solid.
    if ((!mine->isNull() && !KoDbImp3dSolid::isSolidBody(mine->entity())) ||
        (!theirs->isNull() && !KoDbImp3dSolid::isSolidBody(theirs->entity())))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    // The other solid is written too: on success its body is taken away.
    other->assertWriteEnabled();
    // When either solid records its history, the boolean becomes a node of this one's.
    if (mine->recordsSteps() || theirs->recordsSteps()) {
        // When only the other solid records, this one must start recording first, so that it has a
        // history for the boolean to become a node of. A failure to start leaves before either
        // body is touched.
        if (!mine->recordsSteps())
            if (const Tarn::ErrorStatus status = mine->setRecordHistory(true); status != Tarn::eOk)
                return status;
        return mine->recordBoolean(operation, other);
    }
    KoDbDatabase* database = mine->workingDatabase();
    const KoCmColor current = database ? database->cecolor() : KoCmColor();
    const KoDbObjectId material = database ? database->cmaterial() : KoDbObjectId::kNull;
    // The modeler consumes both operands: it works on copies, so that a failure leaves both solids whole.
    BODY* target = mine->isNull() ? nullptr : copyOf(mine->solidBody());
    BODY* tool = theirs->isNull() ? nullptr : copyOf(theirs->solidBody());
    // A null copy is a failure only when the solid had a body; an empty solid rightly has none.
    if ((!mine->isNull() && !target) || (!theirs->isNull() && !tool)) {
        drop(target);
        drop(tool);
        return Tarn::eGeneralModelingFailure;
    }
    // Faces keep the look of the solid they came from; the result shows the drawing's current colour.
    if (target) {
        (void)kodb::addColor(target, color(), current);
        (void)kodb::addMaterial(target, materialId(), material);
    }
    if (tool) {
        (void)kodb::addColor(tool, other->color(), current);
        (void)kodb::addMaterial(tool, other->materialId(), material);
    }
    // The result is left in target. With an operand missing, a subtraction needs no branch of its
    // own: nothing minus a body stays null, and a body minus nothing stays the unchanged copy. An
    // intersection with nothing is empty, so its target is dropped.
    if (target && tool) {
        if (kodb::modelerBoolOperBodies(operation, tool, target) != Tarn::eOk) {
            drop(target);
            drop(tool);
            return Tarn::eGeneralModelingFailure;
        }
    } else if (operation == KoDb::kBoolUnite) {
        // An empty operand adds nothing: the union is the other body.
        if (!target)
            std::swap(target, tool);
    } else if (operation == KoDb::kBoolIntersect) {
        drop(target);
        target = nullptr;
    }
    drop(tool);
    // The qualified calls run KoDbEntity's own versions, not an override in the solid. Without a
    // database there is no current colour or material to take, and the solid keeps the ones it
    // has.
    if (database) {
        (void)KoDbEntity::setColor(current, true);
        (void)KoDbEntity::setMaterial(material, true);
    }
    // A null target with a body still held means that the result is empty, and the body is
    // removed. A solid that was empty and stays so is not touched.
    if (target)
        mine->replaceBody(target);
    else if (!mine->isNull())
        mine->replaceBody(nullptr);
    if (!theirs->isNull())
        theirs->replaceBody(nullptr);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dSolid::getSlice(const KoGePlane& plane, bool negativeHalfToo, KoDb3dSolid*& negativeHalf)
{
    // Cleared before anything else, so that no early return leaves the caller with an old pointer.
    // An eOk may come with null here: for an empty solid, a plane that cuts nothing, or a negative
    // half that was not made.
    negativeHalf = nullptr;
    bool proceed = false;
    KoDbImp3dSolid* mine = solidImp();
    if (const Tarn::ErrorStatus status = mine->checkEditable(proceed); status != Tarn::eOk || !proceed)
        return status;
    KoDbDatabase* database = mine->workingDatabase();
    const KoCmColor current = database ? database->cecolor() : color();
    // The slice changes the body it is given, so it gets a copy and the solid keeps its own body
    // until the cut has succeeded.
    BODY* kept = copyOf(mine->solidBody());
    if (!kept)
        return Tarn::eGeneralModelingFailure;
    (void)kodb::addColor(kept, color(), current);
    const KoGePoint3d origin = plane.pointOnPlane();
    const KoGeVector3d normal = plane.normal();
    const double point[3] = {origin.x, origin.y, origin.z};
    const double direction[3] = {normal.x, normal.y, normal.z};
    std::int32_t done = 0;
    BODY* other = nullptr;
    if (const Tarn::ErrorStatus status = ::sliceBody(point, direction, negativeHalfToo ? 1 : 0, done, kept, other);
        status != Tarn::eOk) {
        drop(kept);
        drop(other);
        return status;
    }
    // The slicing can succeed without having cut anything. The solid then keeps its body, and its
    // history too, as replaceBody is not reached.
    if (!done) {
        drop(kept);
        drop(other);
        return Tarn::eOk;
    }
    mine->replaceBody(kept);
    if (!other)
        return Tarn::eOk;
    (void)kodb::addColor(other, current, color());
    auto* half = new KoDb3dSolid;
    (void)half->setPropertiesFrom(this);
    // installBody has deleted the body when it fails, so only the new entity is left to delete.
    if (const Tarn::ErrorStatus status = half->solidImp()->installBody(other); status != Tarn::eOk) {
        delete half;
        return status;
    }
    negativeHalf = half;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dSolid::getSection(const KoGePlane& plane, KoDbRegion*& section) const
{
    // A null section with eOk means that there is nothing to show, as for an empty solid or a
    // plane that misses it; callers have to test the pointer as well as the status.
    section = nullptr;
    const KoDbImp3dSolid* mine = solidImp();
    if (mine->isNull())
        return Tarn::eOk;
    if (!KoDbImp3dSolid::isSolidBody(mine->entity()))
        return Tarn::eInvalidInput;
    const KoGePoint3d origin = plane.pointOnPlane();
    const KoGeVector3d normal = plane.normal();
    const double point[3] = {origin.x, origin.y, origin.z};
    const double direction[3] = {normal.x, normal.y, normal.z};
    std::int32_t made = 0;
    BODY* cut = nullptr;
    if (const Tarn::ErrorStatus status = ::sectionBody(point, direction, made, mine->solidBody(), cut);
        status != Tarn::eOk)
        return status;
    if (!cut)
        return Tarn::eOk;
    (void)kodb::modelerSectionFixup(cut);
    // A cut that does not form a region counts as no section rather than as an error.
    if (!kodb::isRegion(asEntity(cut))) {
        drop(cut);
        return Tarn::eOk;
    }
    if (const Tarn::ErrorStatus status = kodb::modelerTransformBody(cut, KoGeMatrix3d::kIdentity);
        status != Tarn::eOk) {
        drop(cut);
        return status;
    }
    KoGePoint3d onPlane;
    KoGeVector3d cutNormal;
    // The region is made to face the same way as the plane. For a plane normal of (0, 0, 1) and a
    // cut normal of (0, 0, -1) the product is -1 and the region is reversed. When its plane cannot
    // be found, it is left facing as it came.
    if (kodb::modelerGetRegionPlane(cut, onPlane, cutNormal) == Tarn::eOk && cutNormal.dotProduct(normal) < 0.0)
        (void)kodb::modelerReverseRegionNormal(cut);
    auto* region = new KoDbRegion;
    if (const Tarn::ErrorStatus status = region->setBody(cut); status != Tarn::eOk) {
        // setBody is called directly here, not through installBody, so after a refusal the cut is
        // dropped at this place along with the region.
        drop(cut);
        delete region;
        return status;
    }
    section = region;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dSolid::checkInterference(const KoDb3dSolid* other, bool createNewSolid, bool& solidsInterfere,
                                                 KoDb3dSolid*& commonVolumeSolid) const
{
    solidsInterfere = false;
    commonVolumeSolid = nullptr;
    if (!other)
        return Tarn::eInvalidInput;
    const KoDbImp3dSolid* mine = solidImp();
    const KoDbImp3dSolid* theirs = other->solidImp();
    // An empty solid interferes with nothing: the answer is eOk with the flag false.
    if (mine->isNull() || !theirs || theirs->isNull())
        return Tarn::eOk;
    if (!KoDbImp3dSolid::isSolidBody(mine->entity()) || !KoDbImp3dSolid::isSolidBody(theirs->entity()))
        return Tarn::eInvalidInput;
    BODY* common = nullptr;
    if (::interferenceBody(mine->solidBody(), theirs->solidBody(), common) != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    // A common body that exists but is empty counts as no interference, so the flag is set only
    // after this test.
    if (!common || kodb::isEmpty(common)) {
        drop(common);
        return Tarn::eOk;
    }
    solidsInterfere = true;
    if (!createNewSolid) {
        drop(common);
        return Tarn::eOk;
    }
    auto* made = new KoDb3dSolid;
    // The flag is already true here and stays so if the common solid cannot be installed: the
    // failure concerns the new solid, not the finding.
    if (const Tarn::ErrorStatus status = made->solidImp()->installBody(common); status != Tarn::eOk) {
        delete made;
        return status;
    }
    commonVolumeSolid = made;
    return Tarn::eOk;
}

// Measures.

Tarn::ErrorStatus KoDb3dSolid::getArea(double& area) const
{
    area = 0.0;
    if (isNull())
        return Tarn::eOk;
    if (!KoDbImp3dSolid::isSolidBody(body()))
        return Tarn::eInvalidInput;
    return kodb::modelerGetArea(solidImp()->entity(), area);
}

Tarn::ErrorStatus KoDb3dSolid::getMassProp(double& volume, KoGePoint3d& centroid, double momInertia[3],
                                           double prodInertia[3], double prinMoments[3], KoGeVector3d prinAxes[3],
                                           double radiiGyration[3], KoDbExtents& extents) const
{
    // All results get their values before the first return, so an empty solid answers eOk with
    // zeros, the unit axes and extents that are a single point at the origin.
    volume = 0.0;
    centroid = KoGePoint3d::kOrigin;
    for (int i = 0; i < 3; ++i) {
        momInertia[i] = prodInertia[i] = prinMoments[i] = radiiGyration[i] = 0.0;
        // Each axis has its 1 in the place of its index; i = 1 gives (0, 1, 0).
        prinAxes[i] = KoGeVector3d(i == 0 ? 1 : 0, i == 1 ? 1 : 0, i == 2 ? 1 : 0);
    }
    extents = KoDbExtents(KoGePoint3d::kOrigin, KoGePoint3d::kOrigin);
    if (isNull())
        return Tarn::eOk;
    if (!KoDbImp3dSolid::isSolidBody(body()))
        return Tarn::eInvalidInput;
    KoGePoint3d box[2];
    if (const Tarn::ErrorStatus status = kodb::modelerBodyMassProps(
            solidImp()->solidBody(), volume, centroid, momInertia, prodInertia, prinMoments, prinAxes, box);
        status != Tarn::eOk)
        return status;
    extents = KoDbExtents(box[0], box[1]);
    // The volume stands for the mass, which amounts to a density of 1. A moment of 18 with a
    // volume of 2 gives the square root of 9, so 3; a volume of 0 gives 0 instead of a division by
    // zero.
    for (int i = 0; i < 3; ++i)
        radiiGyration[i] = volume != 0.0 ? std::sqrt(momInertia[i] / volume) : 0.0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dSolid::stlOut(const char16_t* fileName, bool asciiFormat) const
{
    const KoDbImp3dSolid* mine = solidImp();
    if (!mine->isNull() && !KoDbImp3dSolid::isSolidBody(mine->entity()))
        return Tarn::eInvalidInput;
    if (mine->displayCache())
        (void)kodb::modelerResetDisplayCache(mine->displayCache(), mine->entity());
    // The status is kept while the display cache is reset a second time, so the result of that
    // reset cannot replace the outcome of the export.
    const Tarn::ErrorStatus status =
        kodb::modelerStlOut(fileName, asciiFormat ? 1 : 0, mine->solidBody(), mine->workingDatabase());
    if (mine->displayCache())
        (void)kodb::modelerResetDisplayCache(mine->displayCache(), mine->entity());
    return status;
}

// Edits of faces and edges.

namespace {

// A blend on the direct road: once something was blended the recording goes and the solid is modified; the
// blend's status is returned.
Tarn::ErrorStatus blendDone(KoDbImp3dSolid& solid, Tarn::ErrorStatus status, bool blended)
{
    // Nothing was blended, so the body is as it was and the recording must stay.
    if (!blended)
        return status;
    const Tarn::ErrorStatus done = solid.editDone();
    // A blend can report a failure after it has changed the body, so editDone runs in that case
    // too. Its own status is returned only when the blend reported none.
    return status != Tarn::eOk ? status : done;
}

} // namespace

Tarn::ErrorStatus KoDb3dSolid::filletEdges(const KoArray<KoDbSubentId*>& edgeIds, const KoGeDoubleArray& radius,
                                           const KoGeDoubleArray& startSetback, const KoGeDoubleArray& endSetback)
{
    bool proceed = false;
    KoDbImp3dSolid* mine = solidImp();
    if (const Tarn::ErrorStatus status = mine->checkEditable(proceed); status != Tarn::eOk || !proceed)
        return status;
    Darray edges;
    // The ids are resolved before the recorded road is chosen, so the history is given only ids
    // that name edges of the present body.
    if (const Tarn::ErrorStatus status = mine->edgesOf(edgeIds, edges); status != Tarn::eOk)
        return status;
    // Each edge needs its own radius and its own two setbacks: three edges take three of each. A
    // single value is not spread over several edges.
    if (radius.length() != edges.length() || startSetback.length() != edges.length() ||
        endSetback.length() != edges.length())
        return Tarn::eInvalidInput;
    if (mine->recordsSteps())
        return mine->recordFillet(edgeIds, radius, startSetback, endSetback);
    // The faces the rounds make show the drawing's current colour and material; the others keep this solid's.
    const KoDbDatabase* database = mine->workingDatabase();
    bool blended = false;
    const Tarn::ErrorStatus status = kodb::history::filletBlend(
        edges, radius, startSetback, endSetback, color(), database ? database->cecolor() : color(), materialId(),
        database ? database->cmaterial() : materialId(), blended);
    return blendDone(*mine, status, blended);
}

Tarn::ErrorStatus KoDb3dSolid::chamferEdges(const KoArray<KoDbSubentId*>& edgeIds, const KoDbSubentId& baseFaceId,
                                            double baseDist, double otherDist)
{
    bool proceed = false;
    KoDbImp3dSolid* mine = solidImp();
    if (const Tarn::ErrorStatus status = mine->checkEditable(proceed); status != Tarn::eOk || !proceed)
        return status;
    Darray edges;
    if (const Tarn::ErrorStatus status = mine->edgesOf(edgeIds, edges); status != Tarn::eOk)
        return status;
    // The type is asked before the id is looked up, so the id of an edge or vertex gives null and
    // is refused below.
    auto* face =
        reinterpret_cast<FACE*>(baseFaceId.type() == KoDb::kSubentFace ? mine->acisSubentPtr(baseFaceId) : nullptr);
    if (!face)
        return Tarn::eInvalidInput;
    if (mine->recordsSteps())
        return mine->recordChamfer(edgeIds, baseFaceId, baseDist, otherDist);
    const KoDbDatabase* database = mine->workingDatabase();
    // The blend takes its base faces as a list; here it holds just the one.
    Darray faces;
    (void)faces.add(face);
    bool blended = false;
    const Tarn::ErrorStatus status = kodb::history::chamferBlend(
        edges, faces, baseDist, otherDist, color(), database ? database->cecolor() : color(), materialId(),
        database ? database->cmaterial() : materialId(), blended);
    return blendDone(*mine, status, blended);
}

namespace {

// The frame of every face edit: the checks, the faces of the ids, the edit, and what follows a done edit.
template <typename Edit>
Tarn::ErrorStatus editFaces(KoDbImp3dSolid& solid, const KoArray<KoDbSubentId*>* ids, Tarn::ErrorStatus checked,
                            Edit edit)
{
    // checkEditable comes before the caller's own check, so an empty solid answers eOk even when
    // the arguments are bad. The check's result is passed in as a status because the caller works
    // it out before this function runs.
    bool proceed = false;
    if (const Tarn::ErrorStatus status = solid.checkEditable(proceed); status != Tarn::eOk || !proceed)
        return status;
    if (checked != Tarn::eOk)
        return checked;
    std::vector<FACE*> faces;
    // Null ids mean an edit of the whole body, and the edit is given an empty list. An empty id
    // list is a different thing: facesOf refuses it.
    if (ids) {
        if (const Tarn::ErrorStatus status = solid.facesOf(*ids, faces); status != Tarn::eOk)
            return status;
    }
    // A failed edit leaves without editDone, so the recording is kept and the solid is not marked
    // as modified.
    if (const Tarn::ErrorStatus status = edit(faces); status != Tarn::eOk)
        return status;
    return solid.editDone();
}

Tarn::ErrorStatus offsetCheck(const KoDbImp3dSolid& solid, double distance)
{
    // The callers evaluate this before editFaces has looked at the solid, so an empty one must be
    // handled here too. Its eInvalidInput does not reach the user, as checkEditable then ends the
    // edit with eOk first.
    if (solid.isNull())
        return Tarn::eInvalidInput;
    return ::checkOffsetDistance(distance, solid.solidBody()) == Tarn::eOk ? Tarn::eOk : Tarn::eInvalidInput;
}

} // namespace

Tarn::ErrorStatus KoDb3dSolid::extrudeFaces(const KoArray<KoDbSubentId*>& faceIds, double height, double taper)
{
    KoDbImp3dSolid* mine = solidImp();
    const Tarn::ErrorStatus checked = draftAngleFits(taper) ? Tarn::eOk : Tarn::eInvalidInput;
    return editFaces(*mine, &faceIds, checked, [&](std::vector<FACE*>& faces) {
        return kodb::modelerExtrudeFaces(mine->solidBody(), static_cast<std::int32_t>(faces.size()), faces.data(),
                                         height, taper);
    });
}

Tarn::ErrorStatus KoDb3dSolid::extrudeFacesAlongPath(const KoArray<KoDbSubentId*>& faceIds, const KoDbCurve* path)
{
    KoDbImp3dSolid* mine = solidImp();
    const Tarn::ErrorStatus checked = path ? Tarn::eOk : Tarn::eInvalidInput;
    // The wire is made inside the edit, so it exists only once the solid, the path and the faces
    // have passed their checks, and it is deleted whatever the modeler answers.
    return editFaces(*mine, &faceIds, checked, [&](std::vector<FACE*>& faces) {
        ENTITY* wire = convertEntityToWire(path);
        if (!wire)
            return Tarn::eInvalidInput;
        const Tarn::ErrorStatus status = kodb::modelerExtrudeFacesAlongPath(
            mine->solidBody(), static_cast<std::int32_t>(faces.size()), faces.data(), wire);
        (void)kodb::modelerDeleteEntity(wire);
        return status;
    });
}

Tarn::ErrorStatus KoDb3dSolid::offsetFaces(const KoArray<KoDbSubentId*>& faceIds, double offsetDistance)
{
    KoDbImp3dSolid* mine = solidImp();
    return editFaces(*mine, &faceIds, offsetCheck(*mine, offsetDistance), [&](std::vector<FACE*>& faces) {
        return kodb::modelerOffsetFaces(static_cast<std::int32_t>(faces.size()), faces.data(), offsetDistance);
    });
}

Tarn::ErrorStatus KoDb3dSolid::offsetBody(double offsetDistance)
{
    KoDbImp3dSolid* mine = solidImp();
    return editFaces(*mine, nullptr, offsetCheck(*mine, offsetDistance),
                     [&](std::vector<FACE*>&) { return kodb::modelerOffsetBody(mine->solidBody(), offsetDistance); });
}

Tarn::ErrorStatus KoDb3dSolid::cleanBody()
{
    KoDbImp3dSolid* mine = solidImp();
    return editFaces(*mine, nullptr, Tarn::eOk,
                     [&](std::vector<FACE*>&) { return kodb::modelerCleanBody(mine->solidBody()); });
}

Tarn::ErrorStatus KoDb3dSolid::removeFaces(const KoArray<KoDbSubentId*>& faceIds)
{
    return editFaces(*solidImp(), &faceIds, Tarn::eOk, [&](std::vector<FACE*>& faces) {
        return kodb::modelerRemoveFaces(static_cast<std::int32_t>(faces.size()), faces.data());
    });
}

// An empty list is turned into null ids, because facesOf would refuse it; the modeler then gets a
// count of 0. A list with entries still fails when one of them names no face.
Tarn::ErrorStatus KoDb3dSolid::shellBody(const KoArray<KoDbSubentId*>& faceIds, double offsetDistance)
{
    KoDbImp3dSolid* mine = solidImp();
    // No faces is allowed: the whole body is hollowed.
    return editFaces(*mine, faceIds.isEmpty() ? nullptr : &faceIds, Tarn::eOk, [&](std::vector<FACE*>& faces) {
        return kodb::modelerShellBody(mine->solidBody(), static_cast<std::int32_t>(faces.size()), faces.data(),
                                      offsetDistance, 0);
    });
}

Tarn::ErrorStatus KoDb3dSolid::taperFaces(const KoArray<KoDbSubentId*>& faceIds, const KoGePoint3d& basePoint,
                                          const KoGeVector3d& draftVector, double draftAngle)
{
    const Tarn::ErrorStatus checked = draftAngleFits(draftAngle) ? Tarn::eOk : Tarn::eInvalidInput;
    return editFaces(*solidImp(), &faceIds, checked, [&](std::vector<FACE*>& faces) {
        return kodb::modelerTaperFaces(static_cast<std::int32_t>(faces.size()), faces.data(), basePoint, draftVector,
                                       draftAngle);
    });
}

Tarn::ErrorStatus KoDb3dSolid::transformFaces(const KoArray<KoDbSubentId*>& faceIds, const KoGeMatrix3d& matrix)
{
    // A singular matrix flattens space and cannot be undone, so it is refused before the faces are
    // resolved.
    const Tarn::ErrorStatus checked = matrix.isSingular() ? Tarn::eInvalidInput : Tarn::eOk;
    return editFaces(*solidImp(), &faceIds, checked, [&](std::vector<FACE*>& faces) {
        return kodb::modelerTransformFaces(static_cast<std::int32_t>(faces.size()), faces.data(), matrix);
    });
}

Tarn::ErrorStatus KoDb3dSolid::imprintEntity(const KoDbEntity* entity)
{
    bool proceed = false;
    KoDbImp3dSolid* mine = solidImp();
    if (const Tarn::ErrorStatus status = mine->checkEditable(proceed); status != Tarn::eOk || !proceed)
        return status;
    if (!entity)
        return Tarn::eInvalidInput;
    // The tool is a body copied from modeler geometry or a wire converted from the entity. Curves
    // take the wire road even when they are modeler geometry themselves. Either way the tool is
    // owned here and deleted after the imprint, whatever its status.
    ENTITY* tool = nullptr;
    if (const auto* modeled = dynamic_cast<const KoDbImpModelerGeometry*>(entity->imp());
        modeled && modeled->modelerEnabled() && !KoDbCurve::cast(entity))
        tool = modeled->copyModelerRep();
    else
        tool = convertEntityToWire(entity);
    if (!tool)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = kodb::modelerImprintEntity(mine->solidBody(), tool);
    (void)kodb::modelerDeleteEntity(tool);
    if (status != Tarn::eOk)
        return status;
    return mine->editDone();
}

Tarn::ErrorStatus KoDb3dSolid::separateBody(KoArray<KoDb3dSolid*>& newSolids)
{
    bool proceed = false;
    KoDbImp3dSolid* mine = solidImp();
    if (const Tarn::ErrorStatus status = mine->checkEditable(proceed); status != Tarn::eOk || !proceed)
        return status;
    // With one lump or none there is nothing to separate: the answer is eOk, the list does not
    // grow, and the history is kept.
    const std::int32_t count = kodb::modelerCountLumps(mine->solidBody());
    if (count < 2)
        return Tarn::eOk;
    // The list has room for every further lump before the body gives them up: a lump it could not take would be
    // lost from the solid.
    const int needed = newSolids.length() + count - 1;
    // Growing the list is judged by the length it has afterwards. A list of 2 solids and a body of
    // 3 lumps need room for 4, as the first lump stays with this solid.
    if (newSolids.physicalLength() < needed && newSolids.setPhysicalLength(needed).physicalLength() < needed)
        return Tarn::eOutOfMemory;
    BODY* whole = copyOf(mine->solidBody());
    if (!whole)
        return Tarn::eGeneralModelingFailure;
    // From here to finish, each early return undoes the work through the destructor: the copy, the
    // lumps not yet taken and the solids appended so far all go, while this solid still holds its
    // own body.
    LumpSeparation separation(whole, newSolids);
    if (const Tarn::ErrorStatus split = kodb::modelerSeparateBody(whole, separation.lumps()); split != Tarn::eOk)
        return split;
    if (separation.lumpCount() == 0)
        return Tarn::eInvalidInput;
    // The copy keeps the first lump; each further one comes back in a solid of its own.
    for (std::int32_t i = 0; i < separation.lumpCount(); ++i) {
        // A lump that is not a proper solid is dropped and passed over; it does not fail the
        // separation, so the list may grow by fewer solids than the lumps counted.
        if (!KoDbImp3dSolid::isSolidBody(separation.lump(i))) {
            drop(separation.take(i));
            continue;
        }
        auto made = std::make_unique<KoDb3dSolid>();
        (void)made->setPropertiesFrom(this);
        // The lump leaves the separation before it is installed, and installBody deletes it on
        // failure, so it has one owner at each moment.
        if (const Tarn::ErrorStatus status = made->solidImp()->installBody(separation.take(i)); status != Tarn::eOk)
            return status;
        // The new solid is released only after the list has taken it. Until then the unique
        // pointer owns it, so a refused append deletes it instead of leaking it.
        if (newSolids.append(made.get()) < 0)
            return Tarn::eOutOfMemory;
        (void)made.release();
    }
    // The first change to this solid itself, made when nothing after it can fail. The body is not
    // checked afterwards, as it would be by editDone.
    mine->replaceBody(separation.finish());
    mine->dropHistoryRecording();
    mine->modified(true, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dSolid::copyEdge(const KoDbSubentId& edgeId, KoDbEntity*& newEntity) const
{
    newEntity = nullptr;
    if (edgeId.type() != KoDb::kSubentEdge)
        return Tarn::eInvalidInput;
    ENTITY* edge = solidImp()->acisSubentPtr(edgeId);
    // The id can carry the type of an edge and still lead to something else, so the entity found
    // is tested as well.
    if (!edge || kodb::isFace(edge))
        return Tarn::eInvalidInput;
    KoGePoint3d start;
    KoGePoint3d end;
    kodb::modelerGetCurveEndPoints(edge, start, end);
    // A straight edge whose ends coincide has no length and makes no curve entity. Coinciding ends
    // alone are no reason to refuse: a full circle has them too, hence the test for a line first.
    if (kodb::modelerIsLineCurve(edge) && start.isEqualTo(end))
        return Tarn::eDegenerateGeometry;
    ENTITY* curve = kodb::modelerCurveOfEdge(reinterpret_cast<EDGE*>(edge));
    if (!curve)
        return Tarn::eGeneralModelingFailure;
    const KoGeVector3d up = KoGeVector3d::kZAxis;
    newEntity = acisEntity2KoDbEntity(true, curve, true, false, &up, false);
    return newEntity ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus KoDb3dSolid::copyFace(const KoDbSubentId& faceId, KoDbEntity*& newEntity) const
{
    return kodb::copyFaceAsEntity(*solidImp(), faceId, newEntity);
}
