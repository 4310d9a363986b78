// Cutting bodies along a section line: the test of a body's box against the section, the cutting body made from
// the section line, and the split of a body into the part behind the section and the part in front of it.

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "attachments/sections/messages.h"
#include "attachments/sections/section_cutting.h"
#include "entities/modeler_base/modeler_calls.h"
#include "foundation/basics/message.h"
#include "solids/modeler/cutting_bodies.h"

#include <kodb/foundation/formatting/fmtout.h>

#include <cmath>

// Compares the body's bounding box with the section before any modeling is done. The result 1
// means that the body can stay whole, -1 that it is taken to miss the kept part, and 0 that the
// bodies must really be intersected. The reference point and size are filled in for every result,
// as the cut builds its cutter from them.
int sectionLineBodyTest(BODY* body, const std::vector<KoGePoint3d>& line, const KoGeVector3d& up,
                        const KoGeVector3d& side, double top, double bottom, std::uint32_t flags,
                        KoGePoint3d& reference, double& size)
{
    KoGePoint3d corners[2];
    kodb::modelerGetBoundingBox(body, nullptr, nullptr, nullptr, corners);
    // The centre of the box and four times its diagonal. A box from (0,0,0) to (3,4,0) gives
    // (1.5,2,0) and 20. The fallback of 1 keeps a body with a point-like box from producing an
    // empty cutter.
    reference = corners[0] + (corners[1] - corners[0]) * 0.5;
    size = 4.0 * corners[0].distanceTo(corners[1]);
    if (size <= 0.0)
        size = 1.0;
    if (line.size() < 2)
        return 0;
    std::vector<KoGePoint3d> box;
    // The bits of the index choose between low and high coordinates: corner 5 has the high x, the
    // low y and the high z.
    for (int i = 0; i < 8; ++i)
        box.emplace_back((i & 1) ? corners[1].x : corners[0].x, (i & 2) ? corners[1].y : corners[0].y,
                         (i & 4) ? corners[1].z : corners[0].z);
    // The side normals point to the side of the cut; all turn when the first points away from it.
    std::vector<KoGeVector3d> normals;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        normals.push_back((line[i + 1] - line[i]).crossProduct(up).normal());
    // The normals are turned together, not one by one, so that they keep to the same side of the
    // path around its corners.
    if (!normals.empty() && normals[0].dotProduct(side) < 0.0)
        for (KoGeVector3d& normal : normals)
            normal = -normal;
    bool allBehind = true;
    for (std::size_t i = 0; i < normals.size(); ++i) {
        // A segment without length or parallel to the up direction has no side to test against.
        if (normals[i].isZeroLength())
            continue;
        int ahead = 0;
        int behind = 0;
        for (const KoGePoint3d& corner : box) {
            // Corners within 1e-9 of the plane count for neither side, so a body that merely
            // touches the section is not treated as crossing it.
            const double d = (corner - line[i]).dotProduct(normals[i]);
            if (d > 1e-9)
                ++behind;
            else if (d < -1e-9)
                ++ahead;
        }
        if (ahead > 0 && behind > 0)
            return 0;
        if (ahead > 0)
            allBehind = false;
    }
    if (!allBehind)
        return -1;
    if (flags & kodb::kSectionHeights) {
        // Heights are levels along the up direction, which has to be of unit length. A line at
        // level 3 with top 10 and bottom 2 keeps the band from 1 to 13. All eight corners beyond
        // the same limit rule the body out; a few of them call for a cut.
        const double topLevel = (line[0] - KoGePoint3d::kOrigin).dotProduct(up) + top;
        const double bottomLevel = (line[0] - KoGePoint3d::kOrigin).dotProduct(up) - bottom;
        int above = 0;
        int below = 0;
        for (const KoGePoint3d& corner : box) {
            const double level = (corner - KoGePoint3d::kOrigin).dotProduct(up);
            if (level > topLevel)
                ++above;
            else if (level < bottomLevel)
                ++below;
        }
        if (above == 8 || below == 8)
            return -1;
        if (above > 0 || below > 0)
            return 0;
    }
    return 1;
}

namespace kodb {

namespace {

// The cast does not adjust the address, so it relies on the ENTITY part lying at the start of a
// BODY.
ENTITY* asEntity(BODY* body)
{
    return reinterpret_cast<ENTITY*>(body);
}

// Accepts null and sets the caller's pointer to null, so the cleanup paths can call it for bodies
// that were never made or have already been used up.
void erase(BODY*& body)
{
    if (body)
        (void)modelerDeleteEntity(asEntity(body));
    body = nullptr;
}

Tarn::ErrorStatus copyBody(BODY* body, BODY*& copy)
{
    ENTITY* made = nullptr;
    const Tarn::ErrorStatus status = modelerCopyEntity(asEntity(body), made, true);
    copy = reinterpret_cast<BODY*>(made);
    // A copy reported as successful but null becomes a failure, so eOk guarantees a body.
    return status == Tarn::eOk && copy ? Tarn::eOk : (status == Tarn::eOk ? Tarn::eGeneralModelingFailure : status);
}

KoGeVector3d unit(const KoGeVector3d& vector)
{
    return vector.isZeroLength() ? KoGeVector3d() : vector.normal();
}

/// Takes the cutter (consumed) out of the blank, which becomes the rest, null when nothing is left. The modeler
/// takes a solid only out of a solid: the rest of a sheet is what it shares with a box around it that has the
/// cutter taken out, the same part. On failure the blank is as it was and the cutter is still the caller's.
Tarn::ErrorStatus subtractCutter(BODY*& cutter, BODY*& blank, const KoGePoint3d& centre, double size)
{
    // This first status is also what the caller gets if the detour through the box fails.
    const Tarn::ErrorStatus status = modelerBoolOperBodies(KoDb::kBoolSubtract, cutter, blank);
    if (status == Tarn::eOk)
        return status;
    BODY* outside = nullptr;
    if (modelerMakeBox(size, size, size, outside) != Tarn::eOk || !outside)
        return status;
    (void)modelerTransformBody(outside, KoGeMatrix3d::translation(centre - KoGePoint3d::kOrigin));
    BODY* tool = nullptr;
    // Works on a copy of the cutter, because the operation uses up its tool and the original must
    // survive a failure.
    if (copyBody(cutter, tool) != Tarn::eOk || modelerBoolOperBodies(KoDb::kBoolSubtract, tool, outside) != Tarn::eOk) {
        erase(tool);
        erase(outside);
        return status;
    }
    // The cutter swallowed the whole box, and the blank lies inside that box, so nothing of the
    // blank is left.
    if (!outside) {
        erase(cutter);
        erase(blank);
        return Tarn::eOk;
    }
    if (modelerBoolOperBodies(KoDb::kBoolIntersect, outside, blank) != Tarn::eOk) {
        erase(outside);
        return status;
    }
    erase(cutter);
    return Tarn::eOk;
}

} // namespace

// Replaces the body by its part inside the cutter and, on request, returns the remainder. The
// depth reaches from the line along the direction and the offset reaches the other way. The
// caller's body is replaced at the very end, so on any status other than eOk it is unchanged and
// the rest is null. That includes eEmbeddedIntersections, where the whole body is the wanted part.
Tarn::ErrorStatus cutBodyAlongSectionLine(const std::vector<KoGePoint3d>& line, const KoGeVector3d& direction,
                                          const KoGeVector3d& side, double depth, double offset, std::uint32_t flags,
                                          BODY*& body, BODY*& rest)
{
    rest = nullptr;
    if (!body || line.size() < 2)
        return Tarn::eInvalidInput;
    KoGePoint3d reference;
    double size = 1.0;
    const int test = ::sectionLineBodyTest(body, line, direction, side, depth, offset, flags, reference, size);
    if (test < 0)
        return Tarn::eNoIntersections;
    if (test > 0)
        return Tarn::eEmbeddedIntersections;
    std::vector<KoGePoint3d> outline = line;
    // Lengthens the two end segments past the body and closes the outline on the kept side. For
    // the line (0,0), (10,0) with side +Y, box centre (5,0) and size 20, the ends move by 25 to
    // (-25,0) and (35,0), and the loop closes over (35,20) and (-25,20).
    if (flags & kSectionExtendEnds) {
        const std::size_t n = outline.size();
        KoGeVector3d away = outline[0] - outline[1];
        if (!away.isZeroLength())
            away.normalize();
        outline[0] += away * (reference.distanceTo(line[0]) + size);
        away = outline[n - 1] - outline[n - 2];
        if (!away.isZeroLength())
            away.normalize();
        outline[n - 1] += away * (reference.distanceTo(line[n - 2]) + size);
        const KoGePoint3d firstClosing = outline[0] + side * size;
        KoGePoint3d secondClosing = outline[n - 1] + side * size;
        if (n > 2) {
            KoGeVector3d across = unit((outline[n - 1] - outline[n - 2]).crossProduct(direction));
            // The last segment's normal is turned by the same rule as the first one's, so that
            // both refer to the same side of the line.
            if (unit(outline[1] - outline[0]).crossProduct(direction).dotProduct(side) < 0.0)
                across = -across;
            secondClosing = outline[n - 1] + across * (100.0 * size);
        }
        const KoGePoint3d start = outline[0];
        // The closing points are added from the far end back to the start, so the loop does not
        // cross itself, and the start is repeated to close it.
        outline.push_back(secondClosing);
        outline.push_back(firstClosing);
        outline.push_back(start);
    } else if (!outline.front().isEqualTo(outline.back())) {
        outline.push_back(outline.front());
    }
    const bool given = (flags & kSectionHeights) != 0;
    BODY* work = nullptr;
    if (const Tarn::ErrorStatus status = copyBody(body, work); status != Tarn::eOk)
        return status;
    BODY* cutter = nullptr;
    KoGePoint3dArray points;
    for (const KoGePoint3d& point : outline)
        if (points.append(point) < 0) {
            erase(work);
            return Tarn::eOutOfMemory;
        }
    if (const Tarn::ErrorStatus status = extrudePointLoop(points, direction, given ? depth + offset : size, cutter);
        status != Tarn::eOk) {
        erase(work);
        (void)aprintf(messageText(msg::sectionCuttingBodyFailed));
        return status;
    }
    // Shifts the extrusion along its direction. With depth 10 and offset 2 it is 12 long and moves
    // by -2, covering -2 to 10. Without heights it is centred on the body: size 20 and a centre 7
    // above the line give -3, covering -3 to 17.
    const double along = given ? -offset : (reference - line[0]).dotProduct(direction) - size / 2;
    // A cutter left where it was made, or a rest lost for want of memory, would cut another part with eOk.
    BODY* keptCutter = nullptr;
    Tarn::ErrorStatus shortage = modelerTransformBody(cutter, KoGeMatrix3d::translation(direction * along));
    // The copy has to be made before the intersection, which uses up the cutter, and after the
    // move, so that both cuts share the same faces.
    if (shortage != Tarn::eOutOfMemory && (flags & kSectionKeepRest))
        shortage = copyBody(cutter, keptCutter);
    if (shortage == Tarn::eOutOfMemory) {
        erase(cutter);
        erase(work);
        erase(keptCutter);
        return shortage;
    }
    // A failure other than lack of memory costs just the rest: without a kept cutter the cut goes
    // on and the rest stays null.
    if (shortage != Tarn::eOk)
        erase(keptCutter);
    if (const Tarn::ErrorStatus status = modelerBoolOperBodies(KoDb::kBoolIntersect, cutter, work);
        status != Tarn::eOk) {
        erase(cutter);
        erase(work);
        erase(keptCutter);
        return status;
    }
    erase(cutter);
    // The box test is coarser than the body itself, so an empty intersection can still turn up
    // here.
    if (!work) {
        erase(keptCutter);
        return Tarn::eNoIntersections;
    }
    if (!keptCutter) {
        erase(body);
        body = work;
        return Tarn::eOk;
    }
    BODY* remainder = nullptr;
    // The subtraction works on a second copy, which leaves the caller's body intact if it fails.
    if (const Tarn::ErrorStatus status = copyBody(body, remainder); status != Tarn::eOk) {
        erase(work);
        erase(keptCutter);
        return status;
    }
    if (const Tarn::ErrorStatus status = subtractCutter(keptCutter, remainder, reference, size); status != Tarn::eOk) {
        erase(keptCutter);
        erase(remainder);
        erase(work);
        return status;
    }
    erase(keptCutter);
    erase(body);
    body = work;
    // May be null along with eOk, when the cutter took the whole body.
    rest = remainder;
    return Tarn::eOk;
}

// Leaves the given body alone and cuts a copy, which the caller then owns together with the rest.
Tarn::ErrorStatus cutCopyOfBodyAlongSectionLine(const std::vector<KoGePoint3d>& line, const KoGeVector3d& direction,
                                                const KoGeVector3d& side, double depth, double offset,
                                                std::uint32_t flags, BODY* body, BODY*& copy, BODY*& rest)
{
    copy = nullptr;
    rest = nullptr;
    if (!body)
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = copyBody(body, copy); status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus status = cutBodyAlongSectionLine(line, direction, side, depth, offset, flags, copy, rest);
    // An embedded body needs no cut, so its whole copy is the result and is kept although the
    // status is not eOk. After any other failure the copy is erased and comes back null.
    if (status != Tarn::eOk && status != Tarn::eEmbeddedIntersections)
        erase(copy);
    return status;
}

} // namespace kodb
