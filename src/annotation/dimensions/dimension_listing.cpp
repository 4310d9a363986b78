// How the dimensions list themselves: the entity's lines, the plane and the associativity, each kind's points in the
// current UCS, then what every dimension shows of its text, its style and its annotation scale.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/aligned_dimension_imp.h"
#include "annotation/dimensions/kinds/arc_dimension_imp.h"
#include "annotation/dimensions/kinds/ordinate_dimension_imp.h"
#include "annotation/dimensions/kinds/radial_dimension_imp.h"
#include "annotation/dimensions/messages.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace {

// Half-width, in radians, of the window in which a rotation counts as horizontal or vertical in
// the rotated kind's listing.
constexpr double kNearZero = 1e-6;

// Takes world coordinates and ends the line. A caller holding coordinates in the dimension's plane
// must pass them through toWorld first, or the printed position is wrong.
void listPoint(const KoGePoint3d& world)
{
    double point[3] = {world.x, world.y, world.z};
    // The conversion works in place: one array is both source and result.
    cvwtu(point, point);
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", point[0], point[1], point[2]);
}

// A label made of a format and the text it takes, then the point.
void listPoint(kodb::MessageId format, kodb::MessageId argument, const KoGePoint3d& world)
{
    (void)aprintf(u"                  ");
    (void)aprintf(kodb::messageText(format), kodb::messageText(argument));
    listPoint(world);
}

void listPoint(kodb::MessageId label, const KoGePoint3d& world)
{
    (void)aprintf(u"%s", kodb::messageText(label));
    listPoint(world);
}

// Whether the normal is the z axis of the current UCS.
bool alongUcsZ(const KoGeVector3d& normal)
{
    // A direction goes through the vector conversion, not the point conversion used by listPoint,
    // so the UCS origin does not shift it.
    double inUcs[3] = {normal.x, normal.y, normal.z};
    cvwtuv(inUcs, inUcs);
    const double plusZ[3] = {0.0, 0.0, 1.0};
    // The sign test makes the answer one-sided: a normal of (0, 0, -1) in the UCS gives false,
    // since angles seen from behind would turn the other way.
    return sameplane(inUcs, plusZ) && inUcs[2] > 0.0;
}

// The direction of the current UCS's x axis in the dimension's plane.
double ucsAngle(const KoGeVector3d& normal)
{
    // The UCS x axis is taken to world space, then into the plane, where atan2 reads its angle.
    // With a world z normal and a UCS turned 30 degrees about z, the result is pi/6. Callers
    // subtract it from plane angles to express them relative to the UCS.
    double axis[3] = {1.0, 0.0, 0.0};
    cvutwv(axis, axis);
    const KoGeVector3d inPlane = KoGeMatrix3d::worldToPlane(normal) * KoGeVector3d(axis[0], axis[1], axis[2]);
    return kodbNormalizedAngle(std::atan2(inPlane.y, inPlane.x));
}

bool isAssociative(const KoDbDimension& dimension)
{
    KoDbDictionary* dictionary = nullptr;
    // No extension dictionary, or one that fails to open, counts as not associative rather than as
    // an error.
    if (dimension.extensionDictionary().isNull() ||
        kodbOpenKoDbObject(dictionary, dimension.extensionDictionary(), KoDb::kForRead) != Tarn::eOk)
        return false;
    KoDbObjectId entry;
    // Only the presence of the entry matters; the object it names is not opened. The result is
    // kept in a local so that the dictionary can be closed before returning.
    const bool found = dictionary->getAt(u"TARN_DIMASSOC", entry) == Tarn::eOk;
    (void)dictionary->close();
    return found;
}

// The oblique line of the linear kinds: only for extension lines that are slanted.
void listOblique(const KoGeVector3d& normal, double oblique, double angle, kodb::MessageId inPlane,
                 kodb::MessageId offPlane)
{
    // The oblique angle only decides whether a line is printed; the separate angle argument is
    // what gets printed. Testing for a zero sine first also keeps the next test from dividing by
    // zero.
    const double sine = std::sin(oblique);
    if (sine == 0.0 || std::cos(oblique) / sine == 0.0)
        return;
    // The angle is measured from the UCS x axis, so it is given only when the dimension faces
    // along the UCS z axis. Otherwise a message without a number is printed.
    if (alongUcsZ(normal))
        (void)aprintf(kodb::messageText(inPlane), kodbNormalizedAngle(angle));
    else
        (void)aprintf(kodb::messageText(offPlane));
}

void listLeader(double length, kodb::MessageId inward, kodb::MessageId label)
{
    // The sign carries the direction and the magnitude the length: 2.5 prints the label alone,
    // -2.5 prints the inward message and then 2.5, and 0 prints nothing.
    if (length == 0.0)
        return;
    if (length < 0.0)
        (void)aprintf(kodb::messageText(inward));
    (void)aprintf(kodb::messageText(label), std::fabs(length));
}

std::u16string styleName(KoDbObjectId style)
{
    KoDbObjectPointer<KoDbDimStyleTableRecord> record(style, KoDb::kForRead);
    const char16_t* name = nullptr;
    // Any failure yields an empty name, so the style line is still printed. On success the name is
    // copied into the returned string before the record pointer goes out of scope, so the caller
    // holds nothing that belongs to the record.
    if (record.status() != Tarn::eOk || record->getName(name) != Tarn::eOk || !name)
        return {};
    return name;
}

void listOverrides(const KoDbDimension& dimension)
{
    namespace msg = kodb::msg;
    (void)aprintf(kodb::messageText(msg::listStyleName), styleName(dimension.dimensionStyle()).c_str());
    // The xdata chain is fetched only to see whether there is one, and its holder ends with this
    // condition. The database check matters further down too, where the values are turned into
    // text with its help.
    if (!dimension.database() || !resbufPointer(dimension.xData(nullptr)).get())
        return;
    (void)aprintf(kodb::messageText(msg::listOverrides));
    const KoDmOverrideProps overrides(&dimension);
    for (const auto& [code, value] : overrides.values()) {
        const KoDmProperty property(code, value);
        (void)aprintf(u"\t%-12s%-20s\n", property.name(), property.valueString(dimension.database()).c_str());
    }
}

// What every kind lists last: the text's rotation, place and content, the overrides and the annotative state.
void listTail(const KoDbDimension& dimension)
{
    namespace msg = kodb::msg;
    // The cast relies on a dimension's implementation object always being a KoDbImpDimension.
    const KoDbImpDimension& d = *static_cast<const KoDbImpDimension*>(dimension.imp());
    const KoDbDimensionObjectContextData* data = d.currentData();
    // Rotation and text position come from the current scale's data. Without it the whole tail is
    // dropped, including the text, the overrides and the closing blank line.
    if (!data)
        return;
    if (data->textRotation() != 0.0)
        (void)aprintf(kodb::messageText(msg::listTextRotation), data->textRotation());
    (void)aprintf(kodb::messageText(data->defTextLocation() ? msg::listTextDefault : msg::listTextPlaced));
    (void)aprintf(u"%s", kodb::messageText(msg::listTextAt));
    // The text location is held in the dimension's plane, hence the conversion before listing.
    listPoint(d.toWorld(data->textLocation()));
    // Three cases: an empty string means the measured value is shown, exactly one space means the
    // text is suppressed, and anything else, two spaces included, is listed as the user's text.
    const std::u16string text = dimension.dimensionText();
    if (text.empty())
        (void)aprintf(kodb::messageText(msg::listMeasuredText));
    else if (text == u" ")
        (void)aprintf(kodb::messageText(msg::listTextSuppressed));
    else
        (void)aprintf(kodb::messageText(msg::listUserText), text.c_str());
    listOverrides(dimension);
    // The annotative interface takes a non-const object; here it is only queried.
    auto* object = const_cast<KoDbDimension*>(&dimension);
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(object);
    if (annotative && annotative->annotative(object)) {
        (void)aprintf(kodb::messageText(msg::listAnnotative));
        // The context returned is owned here and released at the end of the block. If it is
        // missing or has no readable name, the annotative line stands without a scale line.
        const std::unique_ptr<KoDbObjectContext> scale(data->context());
        KoString name;
        if (scale && scale->getName(name) == Tarn::eOk)
            (void)aprintf(kodb::messageText(msg::listAnnotationScale), name.kwszPtr());
    } else {
        (void)aprintf(kodb::messageText(msg::listNotAnnotative));
    }
    (void)aprintf(u"\n");
}

} // namespace

void KoDbDimension::list() const
{
    // The general entity lines come first, then the plane, the associativity, the kind's own lines
    // and the shared tail.
    KoDbEntity::list();
    const KoDbImpDimension& d = *dimensionImp();
    double normal[3] = {d.normal.x, d.normal.y, d.normal.z};
    cvwtuv(normal, normal);
    const double plusZ[3] = {0.0, 0.0, 1.0};
    // The normal is listed, in UCS coordinates, only when it differs from the UCS z axis. The
    // second test catches the opposite direction, so (0, 0, -1) is listed.
    if (!sameplane(normal, plusZ) || normal[2] < 0.0) {
        (void)aprintf(kodb::messageText(kodb::msg::listNormal), u"");
        (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", normal[0], normal[1], normal[2]);
    }
    (void)aprintf(kodb::messageText(isAssociative(*this) ? kodb::msg::listAssociative : kodb::msg::listNotAssociative),
                  u"");
    // Runs the version belonging to the actual kind, which prints its heading and points.
    d.listKind();
    listTail(*this);
}

// A kind without its own version adds nothing between the associativity and the tail.
void KoDbImpDimension::listKind() const {}

void KoDbImpAlignedDimension::listKind() const
{
    namespace msg = kodb::msg;
    const auto* data = alignedData();
    (void)aprintf(kodb::messageText(msg::listAligned));
    listPoint(msg::listFirstExtension, msg::listOriginAt, xLine1Point);
    listPoint(msg::listSecondExtension, msg::listOriginAt, xLine2Point);
    // Without scale data the line is still printed, with a default point.
    listPoint(msg::listDimensionLine, msg::listOriginAt, data ? data->dimLinePoint() : KoGePoint3d());
    // Both origins are taken into the plane so that the measured line's angle can be read there.
    // Origins at (0, 0) and (1, 1) give 45 degrees; with an oblique angle of 60 and the UCS x axis
    // along the plane's, 105 is listed.
    const KoGePoint3d a = toPlane(xLine1Point);
    const KoGePoint3d b = toPlane(xLine2Point);
    const double line = std::atan2(b.y - a.y, b.x - a.x);
    listOblique(normal, obliqueAngle, line + obliqueAngle - ucsAngle(normal), msg::listOblique,
                msg::listObliqueOffPlane);
}

void KoDbImpRotatedDimension::listKind() const
{
    namespace msg = kodb::msg;
    const auto* data = alignedData();
    (void)aprintf(kodb::messageText(msg::listRotated));
    if (alongUcsZ(normal)) {
        const double angle = rotation - ucsAngle(normal);
        // Adding the tolerance before normalizing keeps an angle just below zero from wrapping to
        // almost a full turn: -0.0000005 becomes 0.0000005, below the limit of 0.000002. The
        // vertical test does the same around a quarter turn.
        if (kodbNormalizedAngle(angle + kNearZero) < 2.0 * kNearZero) {
            (void)aprintf(kodb::messageText(msg::listHorizontal));
        } else if (kodbNormalizedAngle(angle - std::numbers::pi / 2.0 + kNearZero) < 2.0 * kNearZero) {
            (void)aprintf(kodb::messageText(msg::listVertical));
        } else {
            // The direction of positive angles comes from the working database, not the
            // dimension's own. When it is clockwise, 30 degrees is listed as 330; with no host or
            // working database the angle is left counterclockwise.
            const KoDbHostApplicationServices* host = kodbHostApplicationServices();
            const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
            const bool clockwise = working && working->angdir();
            (void)aprintf(kodb::messageText(msg::listRotation), kodbNormalizedAngle(clockwise ? -angle : angle));
        }
    } else {
        (void)aprintf(kodb::messageText(msg::listRotationOffPlane));
    }
    listPoint(msg::listFirstExtension, msg::listOriginAt, xLine1Point);
    listPoint(msg::listSecondExtension, msg::listOriginAt, xLine2Point);
    listPoint(msg::listDimensionLine, msg::listOriginAt, data ? data->dimLinePoint() : KoGePoint3d());
    // Here the dimension line's angle is the stored rotation, not one derived from the two origins
    // as in the aligned kind.
    listOblique(normal, obliqueAngle, obliqueAngle + rotation - ucsAngle(normal), msg::listRotatedOblique,
                msg::listRotatedObliqueOffPlane);
}

void KoDbImpOrdinateDimension::listKind() const
{
    namespace msg = kodb::msg;
    (void)aprintf(kodb::messageText(msg::listOrdinate));
    (void)aprintf(kodb::messageText(xAxis ? msg::listOrdinateX : msg::listOrdinateY));
    listPoint(msg::listFeature, msg::listFeatureAt, definingPoint);
    // The feature point is stored on the dimension, but the leader end and datum belong to the
    // scale's data and are left out without it.
    if (const KoDbOrdinateDimensionObjectContextData* data = ordinateData()) {
        listPoint(msg::listLeaderEnd, msg::listFeatureAt, data->leaderEndPoint());
        listPoint(msg::listDatum, msg::listFeatureAt, data->origin());
    }
}

namespace {

// Shared by the three-point angular and arc-length kinds, so a change here alters both listings.
void listVertexAngle(const KoGePoint3d& first, const KoGePoint3d& second, const KoGePoint3d& center,
                     const KoGePoint3d& arc)
{
    namespace msg = kodb::msg;
    (void)aprintf(kodb::messageText(msg::listThreePointAngular));
    listPoint(msg::listFirstLeg, msg::listLegAt, first);
    listPoint(msg::listSecondLeg, msg::listLegAt, second);
    listPoint(msg::listVertex, msg::listLegAt, center);
    listPoint(msg::listArcPoint, msg::listLegAt, arc);
}

} // namespace

void KoDbImp3PointAngularDimension::listKind() const
{
    listVertexAngle(xLine1Point, xLine2Point, centerPoint, storedArcPoint());
}

// The arc-length kind lists as an angle at a vertex, its centre.
void KoDbImpArcDimension::listKind() const
{
    listVertexAngle(xLine1Point, xLine2Point, centerPoint, storedArcPoint());
}

void KoDbImp2LineAngularDimension::listKind() const
{
    namespace msg = kodb::msg;
    (void)aprintf(kodb::messageText(msg::listTwoLineAngular));
    listPoint(msg::listFirstLinePoint, msg::listAt, xLine1Start);
    listPoint(msg::listFirstLinePoint, msg::listAt, xLine1End);
    listPoint(msg::listSecondLinePoint, msg::listAt, xLine2Start);
    listPoint(msg::listSecondLinePoint, msg::listAt, xLine2End);
    if (const KoDbAngularDimensionObjectContextData* data = angularData()) {
        const KoGePoint3d arc = data->arcPoint();
        // The arc point is held in plane coordinates; its x and y are lifted back to world space,
        // unlike the line ends above, which are listed as stored.
        listPoint(msg::listArcPointOf, msg::listAt, toWorld(KoGePoint2d(arc.x, arc.y)));
    }
}

void KoDbImpRadialDimension::listKind() const
{
    namespace msg = kodb::msg;
    (void)aprintf(kodb::messageText(msg::listRadial));
    listPoint(msg::listCenterAt, center);
    (void)aprintf(u"%s       ", kodb::messageText(msg::listRadialChord));
    // The chord label has been printed without a line break. Either listPoint ends that line or,
    // without data, the bare newline does; the leader is listed only in the first case.
    if (const KoDbRadialDimensionObjectContextData* data = radialData()) {
        listPoint(data->chordPoint());
        listLeader(leaderLength, msg::listRadialLeaderInward, msg::listRadialLeader);
    } else {
        (void)aprintf(u"\n");
    }
}

void KoDbImpDiametricDimension::listKind() const
{
    namespace msg = kodb::msg;
    (void)aprintf(kodb::messageText(msg::listDiametric));
    // Missing data leaves both chord lines in place with default points, and the leader is listed
    // either way.
    const KoDbDiametricDimensionObjectContextData* data = diametricData();
    (void)aprintf(u"       ");
    listPoint(msg::listChordPoint, data ? data->farChordPoint() : KoGePoint3d());
    (void)aprintf(u"%s       ", kodb::messageText(msg::listChordPoint));
    listPoint(data ? data->chordPoint() : KoGePoint3d());
    listLeader(leaderLength, msg::listDiametricLeaderInward, msg::listDiametricLeader);
}

void KoDbImpRadialDimensionLarge::listKind() const
{
    namespace msg = kodb::msg;
    (void)aprintf(kodb::messageText(msg::listJoggedRadial));
    listPoint(msg::listTrueCenter, center);
    // The chord, shown centre and jog points depend on the scale's data and are skipped together
    // without it; the true centre and the leader come from the dimension itself.
    if (const KoDbRadialDimensionLargeObjectContextData* data = largeData()) {
        listPoint(msg::listJogChord, data->chordPoint());
        listPoint(msg::listShownCenter, data->overrideCenter());
        listPoint(msg::listJogAt, data->jogPoint());
    }
    listLeader(leaderLength, msg::listJogLeaderInward, msg::listJogLeader);
}
