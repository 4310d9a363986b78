// The pixel form of a frame's rectangle, its intersections, hit test, saved graphics and listing.

#include <kodb/attachments/ole/ole_frame.h>

#include <kodb/database/core/database.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/tolerance.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/runtime/host/host_services.h>

#include "attachments/listing_units.h"
#include "attachments/ole/messages.h"
#include "attachments/ole/ole_frame_imp.h"
#include "entities/curves/curve/chain_intersection.h"
#include "foundation/basics/message.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// A const frame yields a writable implementation object, so the const methods here have to refrain
// from changing it themselves; the compiler does not stop them.
KoDbImpOle2Frame* impOf(const KoDbOle2Frame* frame)
{
    return KoDbImpOle2Frame::of(frame);
}

// Treats the frame as a closed polyline in its own plane and leaves the curve work to ShareDB. A
// null projection stands for the overload without a projection plane. A frame without an item has
// no outline, which counts as success with no points added.
Tarn::ErrorStatus intersectOutline(const KoDbOle2Frame& frame, const KoDbEntity* other, KoDb::Intersect type,
                                   const KoGePlane* projection, KoGePoint3dArray& points, std::int64_t thisMarker,
                                   std::int64_t otherMarker)
{
    const KoDbImpOle2Frame* imp = impOf(&frame);
    const std::vector<KoGePoint3d> outline = imp->outline();
    if (outline.empty())
        return Tarn::eOk;
    KoGePoint3dArray closed;
    for (const KoGePoint3d& corner : outline)
        closed.append(corner);
    // The outline holds four corners and no repeat of the first. Appending it gives five points,
    // and with them the side from the lower right corner back to the lower left.
    closed.append(outline.front());
    // The corners come from the item's present rectangle, while the location and directions are
    // fields that recomputeDirections() fills. The two agree as long as that method has run after
    // the last change of the rectangle.
    const KoGePlane plane(imp->location, imp->widthDirection.crossProduct(imp->heightDirection).normal());
    return ShareDB::intersectWith(closed, plane, other, type, projection, points, thisMarker, otherMarker);
}

/// The two coordinates of a point in the plane normal to the view direction.
struct Seen
{
    double x;
    double y;
};

// The two axes have to be unit vectors at right angles to each other; the results are then true
// signed lengths in the view plane.
Seen seen(const KoGeVector3d& v, const KoGeVector3d& across, const KoGeVector3d& up)
{
    return {v.dotProduct(across), v.dotProduct(up)};
}

// Accepts null as no text and cuts after 32 characters, so a type name of 40 characters lists as
// its first 32.
std::u16string limited(const char16_t* text)
{
    std::u16string s(text ? text : u"");
    if (s.size() > 32)
        s.resize(32);
    return s;
}

} // namespace

Tarn::ErrorStatus KoDbOle2Frame::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                               std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return intersectOutline(*this, other, type, nullptr, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbOle2Frame::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                               const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                               std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return intersectOutline(*this, other, type, &projectionPlane, points, thisMarker, otherMarker);
}

void KoDbOle2Frame::saveAs(KoGiWorldDraw* draw, KoDb::SaveType saveType)
{
    if (!draw)
        return;
    // Proxy graphics have to stand without this class, so they get the bare outline. Other save
    // types keep the base class's behaviour.
    if (saveType != KoDb::kSaveForProxy) {
        KoDbEntity::saveAs(draw, saveType);
        return;
    }
    const std::vector<KoGePoint3d> outline = impOf(this)->outline();
    if (!outline.empty())
        (void)draw->geometry().polyline(static_cast<std::uint32_t>(outline.size()), outline.data());
}

void KoDbOle2Frame::list() const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->readyToDisplayMessages())
        return;
    const KoDbImpOle2Frame* imp = impOf(this);
    (void)aprintf(u"%18s%-8s\n", u"", kodb::messageText(kodb::msg::oleFrameKind));
    KoDbEntity::list();
    const char16_t* type = u"";
    // getType() gives 0 for a frame without an item, which falls to the default and leaves the
    // type blank.
    switch (getType()) {
    case 1: type = kodb::messageText(kodb::msg::oleTypeLinked); break;
    case 2: type = kodb::messageText(kodb::msg::oleTypeEmbedded); break;
    case 3: type = kodb::messageText(kodb::msg::oleTypeStatic); break;
    default: break;
    }
    (void)aprintf(kodb::messageText(kodb::msg::listOleType), u"", type);
    // Room for 32 characters and the terminator. The array starts zeroed because getUserType()
    // leaves the buffer untouched when the frame has no item.
    char16_t userType[33] = {};
    getUserType(userType, 33);
    (void)aprintf(kodb::messageText(kodb::msg::listOleUserType), u"", limited(userType).c_str());
    KoGePoint3d corner;
    (void)getLocation(corner);
    (void)aprintf(kodb::messageText(kodb::msg::listOleLocation), u"", corner.x, corner.y, corner.z);
    (void)aprintf(kodb::messageText(kodb::msg::listOleWidth), u"", wcsWidth());
    (void)aprintf(kodb::messageText(kodb::msg::listOleHeight), u"", wcsHeight());
    (void)aprintf(kodb::messageText(kodb::msg::listOleRotation), u"", kodb::attachments::kAngleConversion, rotation());
    kodb::MessageId quality = kodb::msg::oleQualityAuto;
    // An automatic choice is listed as such, whatever quality it led to. The call also refreshes
    // the property before the stored quality is looked at.
    if (autoOutputQuality() == 0) {
        switch (imp->outputQuality) {
        case 0: quality = kodb::msg::oleQualityMonochrome; break;
        case 2: quality = kodb::msg::oleQualityHigh; break;
        default: quality = kodb::msg::oleQualityLow; break;
        }
    }
    (void)aprintf(kodb::messageText(kodb::msg::listOleQuality), u"", kodb::messageText(quality));
    // A frame outside a database has no such setting, so the line is left out. Setting 1 alone is
    // listed as yes.
    if (const KoDbDatabase* db = database())
        (void)aprintf(
            kodb::messageText(kodb::msg::listOleFramesShown), u"",
            kodb::messageText(db->oleFrame() == 1 ? kodb::msg::oleFramesShownYes : kodb::msg::oleFramesShownNo));
}

// Projects the frame and the point along the view direction, then expresses the point as distances
// along the frame's width and height. The answer is eOk inside, eOutOfRange outside, and
// eNotApplicable when the content is not being shown.
Tarn::ErrorStatus kodbOleHitTest(const KoDbOle2Frame* frame, const KoGePoint3d& point,
                                 const KoGeVector3d& viewDirection)
{
    if (!frame || !frame->imp())
        return Tarn::eNullEntityPointer;
    const KoDbImpOle2Frame* imp = impOf(frame);
    // The drawContent mark is left by the latest subViewportDraw(), so the answer depends on how
    // the frame was last drawn.
    if (!imp->drawContent || (frame->database() && frame->database()->oleFrame() == 0))
        return Tarn::eNotApplicable;
    if (viewDirection.isZeroLength())
        return Tarn::eInvalidInput;
    // Everything is seen in the plane normal to the view, its third coordinate dropped.
    const KoGeVector3d toward = -viewDirection.normal();
    // Any perpendicular will do: turning both axes about the view direction changes the projected
    // coordinates but not the distances solved for below.
    const KoGeVector3d across = toward.perpVector().normal();
    const KoGeVector3d up = toward.crossProduct(across).normal();
    const Seen w = seen(imp->widthDirection, across, up);
    const Seen h = seen(imp->heightDirection, across, up);
    const Seen p = seen(point - imp->location, across, up);
    const double tolerance = KoGeContext::gTol.equalVector();
    // A width that shrinks to a point is seen end on, and no position along it can be told.
    if (std::hypot(w.x, w.y) <= tolerance)
        return Tarn::eInvalidInput;
    // The point's place along each direction: where the line through it parallel to one direction meets the line
    // through the location along the other.
    const double determinant = w.x * h.y - w.y * h.x;
    // This is the area spanned by the two projected unit directions: 1 for perpendicular
    // directions seen face on, 0.5 for a frame tilted by 60 degrees, and 0 seen edge on, where the
    // division would fail.
    if (std::fabs(determinant) <= tolerance)
        return Tarn::eInvalidInput;
    // With w = (1, 0), h = (0, 1) and p = (3, 2) the determinant is 1, a is 3 and b is 2.
    const double a = (p.x * h.y - p.y * h.x) / determinant;
    const double b = (w.x * p.y - w.y * p.x) / determinant;
    // Unit directions make a and b lengths in drawing units, comparable with the frame's size. On
    // a frame 4 wide and 3 high, the point at 3, 2 is a hit and one at 5, 2 is not; points on the
    // border count as inside.
    return a >= 0.0 && a <= frame->wcsWidth() && b >= 0.0 && b <= frame->wcsHeight() ? Tarn::eOk : Tarn::eOutOfRange;
}
