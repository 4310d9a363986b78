// Extreme values handed to the setters of what a user meets most, and what a user runs after them: each row makes
// an object, hands a setter one value (NaN, infinities, the largest, smallest and subnormal doubles, signed zeros,
// negative sizes, huge angles), checks the setter's answer, then runs extents, explode, intersection, offsets,
// world and viewport draw, transforms by singular, non-uniform and mirroring matrices, audit, and saves the drawing
// in every version of both formats. A drawing file must give back every value bit for bit; an exchange file must
// give back the same value (to its precision) or refuse the write.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/meshes/mesh_vertices.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Values = std::vector<double>;

// NaN is unequal to everything, itself included, so the comparisons further down go through the
// bits or std::isnan. A plain == would call a NaN that came back intact a changed value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
// min() is the smallest positive normal double, about 2.2e-308, and not the most negative one,
// which is -kMax. The subnormal below it, about 4.9e-324, fails std::isnormal, so the two get
// different answers from the rules that ask fileHolds: kMin is held and kSubnormal is not.
constexpr double kMin = std::numeric_limits<double>::min();
constexpr double kSubnormal = std::numeric_limits<double>::denorm_min();

// The values a row hands its setter unless it names its own.
const Values kExtremes = {kNaN, kInf, -kInf, kMax, -kMax, kMin, kSubnormal, -0.0, 0.0, -1.0, 1e300, -1e300};

std::string nameOf(double value)
{
    // Seventeen significant digits tell any two doubles apart, so a failure message names the
    // exact value. The longest text, such as -1.7976931348623157e+308, has 24 characters and fits
    // the buffer with room for the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return std::signbit(value) && value == 0.0 ? "-0" : text;
}

// What a setter answers by its contract: the status for a value.
using Rule = std::function<Tarn::ErrorStatus(double)>;

// For setters that refuse nothing: NaN and the infinities must be answered with eOk as well.
Rule takes()
{
    return [](double) { return Tarn::eOk; };
}

// Refused with the status when the value is 0 or less; NaN is neither, and is taken.
Rule positive(Tarn::ErrorStatus refusal)
{
    // A negative zero compares equal to 0 and is refused like 0, while kSubnormal is above it and
    // taken.
    return [refusal](double v) { return v <= 0.0 ? refusal : Tarn::eOk; };
}

// Taken only at the least or above: NaN is refused.
Rule atLeast(double least, Tarn::ErrorStatus refusal)
{
    // With a least of 0.0 a negative zero is taken, since -0.0 >= 0.0 holds. With a least of 1e-50
    // both zeros, kMin and kSubnormal are refused, while positive infinity is taken.
    return [least, refusal](double v) { return v >= least ? Tarn::eOk : refusal; };
}

// Taken only strictly above the bound: NaN is refused.
Rule above(double bound, Tarn::ErrorStatus refusal)
{
    // With a bound of 0.0 both zeros are refused and kSubnormal is taken. This differs from
    // positive() in NaN alone, so choosing between the two states what the setter does with NaN.
    return [bound, refusal](double v) { return v > bound ? Tarn::eOk : refusal; };
}

// What a drawing file's read of some entities takes: zero, or a normal double within ±1e100.
bool fileHolds(double v)
{
    // Zero needs its own test because std::isnormal is false for it, as it is for NaN, infinities
    // and subnormals. Of kExtremes this leaves kMin, both zeros and -1.0; the values of 1e300 and
    // kMax are normal but beyond 1e100.
    return v == 0.0 || (std::isnormal(v) && std::fabs(v) <= 1e100);
}

// What a row made: the setter's answer and the object whose values are compared after a round trip.
struct Made
{
    Tarn::ErrorStatus status = Tarn::eOk;
    // Must not be null, or the test stops at this value. It may name something other than an
    // entity, such as a style record or a scale, as long as the row's probe reads that class.
    KoDbObjectId id;
};

// One test case per row. The name is more than a label: the loss tables find a row by its exact
// text, and the test's own name is built from it, so a renamed row needs its Loss entries renamed
// too, and two names must still differ once their punctuation and spaces have become underscores.
struct Row
{
    const char* name;
    // Called once for each value with a new database. It makes the object, hands over the value
    // and puts the object in the drawing even when the setter refused, so that an object left by a
    // refusal is exercised and saved as well.
    std::function<Made(KoDbDatabase&, double)> make;
    Rule rule;
    // The values of the object that a round trip keeps.
    std::function<Values(KoDbObject*)> probe;
    // Rows written as a braced list may leave this out and get the common values. A row with its
    // own list is saved in every version for each of its values, which costs more files per value.
    Values values = kExtremes;
    // The oldest version that holds the object as itself.
    KoDb::KoDbZsfVersion from = KoDb::kZsfR14;
};

// The entity must be new and in no drawing yet. Rows that still have to change it afterwards open
// it again by the id returned here.
KoDbObjectId append(KoDbDatabase& database, KoDbEntity* entity)
{
    return kodb::test::appendToBlock(database.currentSpaceId(), entity);
}

void put(Values& values, const KoGePoint3d& p)
{
    values.insert(values.end(), {p.x, p.y, p.z});
}

void put(Values& values, const KoGeVector3d& v)
{
    values.insert(values.end(), {v.x, v.y, v.z});
}

// Turns a reader of one class into a probe of any object. An object of another class is reported
// as a failure that does not stop the test, and gives an empty list, which then also differs in
// length from what was made. The reader is captured by copy because the row outlives the call that
// built it.
template <class T>
std::function<Values(KoDbObject*)> probeOf(std::function<void(const T&, Values&)> read)
{
    return [read](KoDbObject* object) {
        Values values;
        if (const T* typed = T::cast(object))
            read(*typed, values);
        else
            ADD_FAILURE() << "the object read back is not a " << typeid(T).name();
        return values;
    };
}

// An entity made at its default, handed the value by one setter before it joins the drawing.
template <class T>
Row entityRow(const char* name, std::function<T*()> create, std::function<Tarn::ErrorStatus(T&, double)> set, Rule rule,
              std::function<void(const T&, Values&)> read, Values values = kExtremes)
{
    return {name,
            [create, set](KoDbDatabase& database, double value) {
                // A new entity for each value, so nothing of an earlier value stays in it. The
                // answer is kept apart and the entity is appended whatever it was, because a
                // refused setter must still leave an entity that can be drawn and saved.
                T* entity = create();
                const Tarn::ErrorStatus status = set(*entity, value);
                return Made{status, append(database, entity)};
            },
            std::move(rule), probeOf<T>(std::move(read)), std::move(values)};
}

// The same for a setter that needs the entity in a drawing: it is handed the value once appended.
template <class T>
Row appendedRow(const char* name, std::function<T*()> create, std::function<Tarn::ErrorStatus(T&, double)> set,
                Rule rule, std::function<void(const T&, Values&)> read, Values values = kExtremes)
{
    return {name,
            [create, set](KoDbDatabase& database, double value) {
                // Here the order is turned round: append first, then open for write and set. The
                // pointer goes out of scope on return, which ends the write access before exercise
                // opens the same entity.
                const KoDbObjectId id = append(database, create());
                KoDbObjectPointer<T> entity(id, KoDb::kForWrite);
                EXPECT_EQ(entity.status(), Tarn::eOk);
                return Made{set(*entity, value), id};
            },
            std::move(rule), probeOf<T>(std::move(read)), std::move(values)};
}

void readLine(const KoDbLine& line, Values& v)
{
    put(v, line.startPoint());
    put(v, line.endPoint());
    put(v, line.normal());
    v.push_back(line.thickness());
}

void readCircle(const KoDbCircle& circle, Values& v)
{
    put(v, circle.center());
    v.push_back(circle.radius());
    v.push_back(circle.thickness());
}

void readArc(const KoDbArc& arc, Values& v)
{
    put(v, arc.center());
    v.insert(v.end(), {arc.radius(), arc.startAngle(), arc.endAngle(), arc.thickness()});
}

void readEllipse(const KoDbEllipse& ellipse, Values& v)
{
    put(v, ellipse.center());
    put(v, ellipse.majorAxis());
    v.insert(v.end(), {ellipse.radiusRatio(), ellipse.startAngle(), ellipse.endAngle()});
}

// Each vertex adds five numbers, so a read that drops or adds a vertex shows as a list of another
// length even where the remaining numbers agree.
void readPolyline(const KoDbPolyline& polyline, Values& v)
{
    for (unsigned int i = 0; i < polyline.numVerts(); ++i) {
        KoGePoint2d p;
        double bulge = 0, start = 0, end = 0;
        (void)polyline.getPointAt(i, p);
        (void)polyline.getBulgeAt(i, bulge);
        (void)polyline.getWidthsAt(i, start, end);
        v.insert(v.end(), {p.x, p.y, bulge, start, end});
    }
    v.insert(v.end(), {polyline.elevation(), polyline.thickness()});
}

// Shared by the classes of four corners, whose accessors differ in name: a face has getVertexAt, a
// solid and a trace getPointAt. The caller wraps its own accessor, and the indices asked for are 0
// to 3.
void readCorners(const std::function<Tarn::ErrorStatus(std::int32_t, KoGePoint3d&)>& at, Values& v)
{
    for (std::int32_t i = 0; i < 4; ++i) {
        KoGePoint3d p;
        (void)at(i, p);
        put(v, p);
    }
}

void readFace(const KoDbFace& face, Values& v)
{
    readCorners([&face](std::int32_t i, KoGePoint3d& p) { return face.getVertexAt(i, p); }, v);
}

void readSolid(const KoDbSolid& solid, Values& v)
{
    readCorners([&solid](std::int32_t i, KoGePoint3d& p) { return solid.getPointAt(i, p); }, v);
    v.push_back(solid.thickness());
    put(v, solid.normal());
}

void readTrace(const KoDbTrace& trace, Values& v)
{
    readCorners([&trace](std::int32_t i, KoGePoint3d& p) { return trace.getPointAt(i, p); }, v);
    v.push_back(trace.thickness());
}

void readPoint(const KoDbPoint& point, Values& v)
{
    put(v, point.position());
    v.insert(v.end(), {point.thickness(), point.ecsRotation()});
    put(v, point.normal());
}

void readRay(const KoDbRay& ray, Values& v)
{
    put(v, ray.basePoint());
    put(v, ray.unitDir());
}

void read2dPolyline(const KoDb2dPolyline& polyline, Values& v)
{
    v.insert(v.end(),
             {polyline.elevation(), polyline.thickness(), polyline.defaultStartWidth(), polyline.defaultEndWidth()});
    put(v, polyline.normal());
}

void readHelix(const KoDbHelix& helix, Values& v)
{
    put(v, helix.axisPoint());
    put(v, helix.startPoint());
    put(v, helix.axisVector());
    v.insert(v.end(), {helix.height(), helix.baseRadius(), helix.topRadius(), helix.turns(), helix.turnHeight()});
}

// The length of the list depends on the spline: three numbers per control point, three per fit
// point, and one weight per control point when it is rational. A spline that comes back without
// its fit points, or no longer rational, is therefore caught by the length before a number is
// compared.
void readSpline(const KoDbSpline& spline, Values& v)
{
    for (int i = 0; i < spline.numControlPoints(); ++i) {
        KoGePoint3d p;
        (void)spline.getControlPointAt(i, p);
        put(v, p);
    }
    for (int i = 0; i < spline.numFitPoints(); ++i) {
        KoGePoint3d p;
        (void)spline.getFitPointAt(i, p);
        put(v, p);
    }
    if (spline.isRational())
        for (int i = 0; i < spline.numControlPoints(); ++i)
            v.push_back(spline.weightAt(i));
}

// Also the reader for single-line attribute definitions, whose row passes it unchanged.
void readText(const KoDbText& text, Values& v)
{
    put(v, text.position());
    v.insert(v.end(), {text.height(), text.widthFactor(), text.rotation(), text.oblique(), text.thickness()});
}

void readMText(const KoDbMText& mtext, Values& v)
{
    put(v, mtext.location());
    v.insert(v.end(), {mtext.textHeight(), mtext.width(), mtext.rotation(), mtext.lineSpacingFactor()});
}

void readReference(const KoDbBlockReference& reference, Values& v)
{
    put(v, reference.position());
    const KoGeScale3d scale = reference.scaleFactors();
    v.insert(v.end(), {scale.sx, scale.sy, scale.sz, reference.rotation()});
}

// Reads through the base class, so that one reader serves the rotated, aligned, radial, angular,
// ordinate and arc dimensions. The last four numbers are dimension variables, read from the
// dimension and not from its style.
void readDimension(const KoDbDimension& dimension, Values& v)
{
    put(v, dimension.textPosition());
    v.insert(v.end(), {dimension.textRotation(), dimension.dimasz(), dimension.dimtxt(), dimension.dimscale(),
                       dimension.dimgap()});
}

void readViewport(const KoDbViewport& viewport, Values& v)
{
    put(v, viewport.centerPoint());
    v.insert(v.end(), {viewport.width(), viewport.height(), viewport.viewHeight(), viewport.twistAngle(),
                       viewport.lensLength()});
}

// The strings that the string rows hand their setters, by index: a million characters, a lone high surrogate
// inside, a lone low surrogate at the end, and a U+0000 inside, where a C string ends.
const std::u16string& extremeString(double index)
{
    // The strings are static, so the pointers that c_str() gives stay valid after the call. The
    // last one needs its explicit length of 5: without it the constructor would stop at the U+0000
    // and hold two units, the same as a plain "ab".
    static const std::u16string strings[] = {
        std::u16string(1000000, u'x'),
        std::u16string(u"ab") + char16_t(0xD800) + u"cd",
        std::u16string(u"ab") + char16_t(0xDC00),
        std::u16string(u"ab\0cd", 5),
    };
    // The index is not checked: it must be a whole number from 0 to 3, as the values of kStrings
    // are. A row that used kExtremes here would read outside the array.
    return strings[static_cast<std::size_t>(index)];
}

// Indices and not strings, because a row hands its setter a double; the string rows turn it back
// with extremeString.
const Values kStrings = {0, 1, 2, 3};

// A string as its length and a hash of its units.
void put(Values& values, const char16_t* text)
{
    // A null pointer counts as an empty string. Keeping two numbers in place of the units lets
    // strings share the comparison of the other rows and keeps the message for a million
    // characters short.
    const std::u16string s = text ? text : u"";
    std::uint64_t hash = 14695981039346656037ull;
    for (const char16_t c : s)
        hash = (hash ^ c) * 1099511628211ull;
    // The shift leaves 52 bits, which a double holds exactly. The full 64 bits would be rounded on
    // conversion, and two different hashes could then compare equal.
    values.insert(values.end(), {static_cast<double>(s.size()), static_cast<double>(hash >> 12)});
}

// This and the functions after it make a new object at each call, as a row needs one for every
// value. The caller owns it until it is appended to a drawing.
KoDbLine* unitLine()
{
    return new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0));
}

KoDbCircle* unitCircle()
{
    return new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
}

KoDbArc* unitArc()
{
    return new KoDbArc(KoGePoint3d(0, 0, 0), 1.0, 0.0, 1.5);
}

// A major axis of length 2 with a ratio of 0.5 gives a minor radius of 1.
KoDbEllipse* unitEllipse()
{
    return new KoDbEllipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5);
}

KoDbPolyline* square()
{
    auto* polyline = new KoDbPolyline;
    const KoGePoint2d corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (unsigned int i = 0; i < 4; ++i)
        (void)polyline->addVertexAt(i, corners[i]);
    return polyline;
}

KoDbSpline* threeFitPoints(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c)
{
    KoGePoint3dArray points;
    points.append(a);
    points.append(b);
    points.append(c);
    return new KoDbSpline(points);
}

KoDbText* text()
{
    return new KoDbText(KoGePoint3d(1, 1, 0), u"Extreme", KoDbObjectId::kNull, 2.5);
}

// The \\P in the contents is the code of a new paragraph in such text, so the text has two
// paragraphs: one ending in "values", one starting with "in".
KoDbMText* mtext()
{
    auto* mtext = new KoDbMText;
    (void)mtext->setContents(u"Extreme values\\Pin a paragraph that wraps across columns");
    (void)mtext->setLocation(KoGePoint3d(1, 1, 0));
    (void)mtext->setTextHeight(2.5);
    return mtext;
}

KoDbRotatedDimension* rotated()
{
    return new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0));
}

KoDbAlignedDimension* aligned()
{
    return new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0), KoGePoint3d(5, 8, 0));
}

KoDbRadialDimension* radial()
{
    return new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 2.0);
}

KoDb3PointAngularDimension* angular()
{
    return new KoDb3PointAngularDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(0, 5, 0),
                                          KoGePoint3d(3, 3, 0));
}

KoDbOrdinateDimension* ordinate()
{
    return new KoDbOrdinateDimension(1, KoGePoint3d(4, 2, 0), KoGePoint3d(4, 6, 0));
}

KoDbArcDimension* arcDimension()
{
    return new KoDbArcDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(0, 5, 0),
                                KoGePoint3d(3.5, 3.5, 0));
}

KoDbFace* face()
{
    return new KoDbFace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 1), KoGePoint3d(0, 1, 1));
}

// The corners zigzag, with the third above the first and the fourth above the second, as solids
// and traces take them. The corners of face() go round the outline instead; the same order here
// would give a bow tie.
KoDbSolid* solid()
{
    return new KoDbSolid(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
}

KoDbTrace* trace()
{
    return new KoDbTrace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
}

KoDbRay* ray()
{
    auto* ray = new KoDbRay;
    (void)ray->setBasePoint(KoGePoint3d(1, 1, 0));
    (void)ray->setUnitDir(KoGeVector3d(1, 0, 0));
    return ray;
}

KoDb2dPolyline* polyline2d()
{
    KoArray<KoGePoint3d> corners;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0)})
        corners.append(p);
    return new KoDb2dPolyline(KoDb::k2dSimplePoly, corners);
}

// A rational cubic of four control points, all of weight 1.
KoDbSpline* rationalSpline()
{
    // The knots must number the control points plus the degree plus one: 4 + 3 + 1 = 8. Four equal
    // knots at each end make the curve start and end at its outer control points. The weights are
    // all 1 at first, so the row that sets one of them starts from an even curve.
    KoGePoint3dArray points;
    KoGeDoubleArray knots;
    KoGeDoubleArray weights;
    for (int i = 0; i < 4; ++i) {
        points.append(KoGePoint3d(i, i % 2, 0));
        weights.append(1.0);
    }
    for (const double knot : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(knot);
    return new KoDbSpline(3, true, false, false, points, knots, weights);
}

// createHelix comes last, after the radii, turns, height and start point that describe the curve
// are set. The height of 4 in two turns gives a turn height of 2, and the rule of the turn height
// row counts on that 4.
KoDbHelix* helix()
{
    auto* helix = new KoDbHelix;
    (void)helix->setBaseRadius(1.0);
    (void)helix->setTopRadius(1.0);
    (void)helix->setTurns(2.0);
    (void)helix->setHeight(4.0);
    (void)helix->setStartPoint(KoGePoint3d(1, 0, 0));
    (void)helix->createHelix();
    return helix;
}

// Puts the value in x alone and keeps y and z ordinary, so a point has one extreme coordinate
// among finite ones. Rows that need every coordinate extreme, or z, build their own point.
KoGePoint3d along(double value)
{
    return KoGePoint3d(value, 1.0, 0.0);
}

// A block of one line, which the references of the rows insert.
KoDbObjectId lineBlock(KoDbDatabase& database)
{
    // The fixed name does not clash between values, since each value gets a database of its own.
    KoDbObjectId block = kodb::test::addBlock(database, u"PART");
    (void)kodb::test::appendToBlock(block, unitLine());
    return block;
}

// Hands the value to the style named Standard, which the drawing must already have. The id
// returned is the record's, so the round trip compares the style; the entity that a row appends
// beside it is there for the operations to run on.
template <class Record>
Made setStyle(KoDbObjectId table, std::function<Tarn::ErrorStatus(Record&)> set)
{
    // Reading is enough for the table, as it is only searched; the record found in it is what gets
    // opened for write.
    KoDbObjectPointer<KoDbSymbolTable> open(table, KoDb::kForRead);
    KoDbObjectId id;
    EXPECT_EQ(open->getAt(u"Standard", id), Tarn::eOk);
    KoDbObjectPointer<Record> record(id, KoDb::kForWrite);
    EXPECT_EQ(record.status(), Tarn::eOk);
    return {set(*record), id};
}

// The position of a row here is the parameter of its test, so adding one in the middle shifts the
// numbers but not the names. Each row gives its parts in one order: name, how to make the object,
// the rule, the reader, and its own values where it has them.
std::vector<Row> rows()
{
    std::vector<Row> all;
    // Curves.
    all.push_back(entityRow<KoDbLine>(
        "line start", unitLine, [](KoDbLine& l, double v) { return l.setStartPoint(along(v)); }, takes(), readLine));
    all.push_back(entityRow<KoDbLine>(
        "line thickness", unitLine, [](KoDbLine& l, double v) { return l.setThickness(v); }, takes(), readLine));
    // Both ends get the same point, so the line has no length wherever it lies. At 1e300 and kMax
    // the squares of the coordinates overflow a double, and at kNaN the ends do not even compare
    // equal.
    all.push_back(entityRow<KoDbLine>("zero-length line", unitLine,
                                      [](KoDbLine& l, double v) {
                                          (void)l.setStartPoint(KoGePoint3d(v, v, 0));
                                          return l.setEndPoint(KoGePoint3d(v, v, 0));
                                      },
                                      takes(), readLine, {0.0, 1e300, kMax, kSubnormal, kNaN}));
    all.push_back(entityRow<KoDbCircle>(
        "circle radius", unitCircle, [](KoDbCircle& c, double v) { return c.setRadius(v); },
        above(0.0, Tarn::eDegenerateGeometry), readCircle));
    all.push_back(entityRow<KoDbCircle>(
        "circle center", unitCircle, [](KoDbCircle& c, double v) { return c.setCenter(along(v)); }, takes(),
        readCircle));
    all.push_back(entityRow<KoDbArc>(
        "arc radius", unitArc, [](KoDbArc& a, double v) { return a.setRadius(v); },
        above(0.0, Tarn::eDegenerateGeometry), readArc));
    all.push_back(entityRow<KoDbArc>(
        "arc end angle", unitArc, [](KoDbArc& a, double v) { return a.setEndAngle(v); }, takes(), readArc));
    // The order of the two tests decides which refusal is expected. Both zeros, kMin and
    // kSubnormal are under 1e-7 and degenerate; -1.0, the huge values and the infinities are
    // invalid. NaN fails every comparison, so it passes the first test and ends as invalid too.
    all.push_back(entityRow<KoDbEllipse>(
        "ellipse ratio", unitEllipse, [](KoDbEllipse& e, double v) { return e.setRadiusRatio(v); },
        [](double v) {
            if (std::fabs(v) < 1e-7)
                return Tarn::eDegenerateGeometry;
            return v > -1e-7 && v <= 1.0000001 ? Tarn::eOk : Tarn::eInvalidInput;
        },
        readEllipse));
    all.push_back(entityRow<KoDbEllipse>(
        "ellipse start angle", unitEllipse, [](KoDbEllipse& e, double v) { return e.setStartAngle(v); },
        [](double v) { return std::isfinite(v) ? Tarn::eOk : Tarn::eDegenerateGeometry; }, readEllipse));
    // Stricter than the circle's center, which takes anything: an ellipse refuses a subnormal
    // coordinate as well as one beyond 1e100.
    all.push_back(entityRow<KoDbEllipse>(
        "ellipse center", unitEllipse, [](KoDbEllipse& e, double v) { return e.setCenter(along(v)); },
        [](double v) { return fileHolds(v) ? Tarn::eOk : Tarn::eGeneralModelingFailure; }, readEllipse));
    // Polylines.
    all.push_back(entityRow<KoDbPolyline>(
        "polyline point", square, [](KoDbPolyline& p, double v) { return p.setPointAt(1, KoGePoint2d(v, 0)); }, takes(),
        readPolyline));
    all.push_back(entityRow<KoDbPolyline>(
        "polyline bulge", square, [](KoDbPolyline& p, double v) { return p.setBulgeAt(0, v); }, takes(), readPolyline));
    // A negative zero is taken, being both >= 0.0 and equal to 0. The subnormal is refused
    // although it is positive, because fileHolds asks for a normal number.
    all.push_back(entityRow<KoDbPolyline>(
        "polyline constant width", square, [](KoDbPolyline& p, double v) { return p.setConstantWidth(v); },
        [](double v) { return v >= 0.0 && fileHolds(v) ? Tarn::eOk : Tarn::eInvalidInput; }, readPolyline));
    all.push_back(entityRow<KoDbPolyline>(
        "polyline elevation", square,
        [](KoDbPolyline& p, double v) {
            // The setter answers nothing: what it refused is the elevation it left as it was. One within 1e-10 of
            // zero is kept as zero.
            p.setElevation(v);
            // The comparison binds before the ?:, so this asks whether the elevation now equals
            // the value, or 0 for a value under 1e-10. For kMin it must read 0; for a refused
            // 1e300 it still reads the old elevation and gives eInvalidInput. NaN equals nothing,
            // so it always counts as refused, which agrees with the rule.
            return p.elevation() == (std::fabs(v) < 1e-10 ? 0.0 : v) ? Tarn::eOk : Tarn::eInvalidInput;
        },
        [](double v) { return std::fabs(v) < 1e-10 || fileHolds(v) ? Tarn::eOk : Tarn::eInvalidInput; }, readPolyline));
    all.push_back(entityRow<KoDbPolyline>(
        "polyline of one vertex",
        [] {
            auto* polyline = new KoDbPolyline;
            (void)polyline->addVertexAt(0, KoGePoint2d(1, 1));
            return polyline;
        },
        [](KoDbPolyline& p, double v) { return p.setWidthsAt(0, v, v); }, takes(), readPolyline,
        {0.0, 1.0, kNaN, 1e300}));
    // The vertices are objects of their own, appended once the polyline is in the drawing. No
    // setter answers here, so the status is a fixed eOk, and the probe gives an empty list: the
    // row is about the operations, the save and the read getting through, not about comparing
    // numbers.
    all.push_back({"3d polyline vertex",
                   [](KoDbDatabase& database, double v) {
                       auto* polyline = new KoDb3dPolyline;
                       const KoDbObjectId id = append(database, polyline);
                       KoDbObjectPointer<KoDb3dPolyline> open(id, KoDb::kForWrite);
                       (void)open->appendVertex(new KoDb3dPolylineVertex(KoGePoint3d(0, 0, 0)));
                       (void)open->appendVertex(new KoDb3dPolylineVertex(KoGePoint3d(v, v, v)));
                       return Made{Tarn::eOk, id};
                   },
                   takes(), [](KoDbObject*) { return Values{}; }});
    // Splines.
    all.push_back(entityRow<KoDbSpline>(
        "spline of equal fit points",
        [] { return threeFitPoints(KoGePoint3d(1, 1, 1), KoGePoint3d(1, 1, 1), KoGePoint3d(1, 1, 1)); },
        [](KoDbSpline&, double) { return Tarn::eOk; }, takes(), readSpline, {0.0}));
    // Unlike fileHolds this bound has no lower limit, so a subnormal coordinate is taken. NaN is
    // refused because its comparison with 1e100 is false.
    all.push_back(entityRow<KoDbSpline>(
        "spline fit point",
        [] { return threeFitPoints(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0), KoGePoint3d(2, 0, 0)); },
        [](KoDbSpline& s, double v) { return s.setFitPointAt(1, along(v)); },
        [](double v) { return std::fabs(v) <= 1e100 ? Tarn::eOk : Tarn::eGeneralModelingFailure; }, readSpline));
    // Strings.
    all.push_back(entityRow<KoDbText>(
        "text string", text, [](KoDbText& t, double v) { return t.setTextString(extremeString(v).c_str()); }, takes(),
        [](const KoDbText& t, Values& v) { put(v, t.textStringConst()); }, kStrings));
    all.push_back(entityRow<KoDbMText>(
        "mtext contents", mtext,
        [](KoDbMText& t, double v) {
            (void)t.setWidth(30.0);
            // setContents answers with a number, which is turned into a status here: for the
            // strings 1 to 3 it must be 0, while for the million characters of string 0 any number
            // passes.
            return t.setContents(extremeString(v).c_str()) == 0 || v == 0 ? Tarn::eOk : Tarn::eInvalidInput;
        },
        takes(),
        [](const KoDbMText& t, Values& v) {
            // contents() hands over a new array that the caller must release with delete[]. Its
            // length and hash are taken first, so nothing points into it afterwards.
            char16_t* contents = t.contents();
            put(v, contents);
            delete[] contents;
        },
        kStrings));
    // Four control points in one place make a curve of no length. The spline is not rational, so
    // the weights stay empty, and the eight knots match four points of degree 3. The value goes in
    // through the constructor, which answers nothing, hence the fixed eOk.
    all.push_back(
        {"spline of equal control points",
         [](KoDbDatabase& database, double v) {
             KoGePoint3dArray points;
             KoGeDoubleArray knots;
             const KoGeDoubleArray weights;
             for (int i = 0; i < 4; ++i)
                 points.append(KoGePoint3d(v, v, v));
             for (const double knot : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
                 knots.append(knot);
             return Made{Tarn::eOk, append(database, new KoDbSpline(3, false, false, false, points, knots, weights))};
         },
         takes(),
         probeOf<KoDbSpline>(readSpline),
         {0.0, 1.0, 1e300}});
    // Texts.
    all.push_back(entityRow<KoDbText>(
        "text height", text, [](KoDbText& t, double v) { return t.setHeight(v); }, positive(Tarn::eInvalidInput),
        readText));
    // The upper bound makes infinity and 1e300 refused, and NaN fails both comparisons; kMin and
    // kSubnormal are above 0 and taken.
    all.push_back(entityRow<KoDbText>(
        "text width factor", text, [](KoDbText& t, double v) { return t.setWidthFactor(v); },
        [](double v) { return v > 0.0 && v <= 10000.0 ? Tarn::eOk : Tarn::eInvalidInput; }, readText));
    all.push_back(entityRow<KoDbText>(
        "text rotation", text, [](KoDbText& t, double v) { return t.setRotation(v); }, takes(), readText));
    all.push_back(entityRow<KoDbText>(
        "text position", text, [](KoDbText& t, double v) { return t.setPosition(along(v)); },
        // A coordinate that is not finite leaves no height above the text's plane, which is the elevation.
        [](double v) { return std::isfinite(v) ? Tarn::eOk : Tarn::eInvalidInput; }, readText));
    // The same setter as the position row, but the value is in z, where the limits are narrower:
    // 1e300 is taken as an x and refused as an elevation.
    all.push_back(entityRow<KoDbText>(
        "text elevation", text, [](KoDbText& t, double v) { return t.setPosition(KoGePoint3d(1, 1, v)); },
        [](double v) { return fileHolds(v) ? Tarn::eOk : Tarn::eInvalidInput; }, readText));
    all.push_back(entityRow<KoDbText>(
        "text oblique", text, [](KoDbText& t, double v) { return t.setOblique(v); },
        [](double v) { return std::isnan(v) ? Tarn::eInvalidInput : Tarn::eOk; }, readText));
    all.push_back(entityRow<KoDbMText>(
        "mtext height", mtext, [](KoDbMText& t, double v) { return t.setTextHeight(v); },
        [](double v) { return v > 0.0 && fileHolds(v) ? Tarn::eOk : Tarn::eInvalidInput; }, readMText));
    all.push_back(entityRow<KoDbMText>(
        "mtext width", mtext, [](KoDbMText& t, double v) { return t.setWidth(v); },
        [](double v) { return fileHolds(v) ? Tarn::eOk : Tarn::eInvalidInput; }, readMText));
    all.push_back(entityRow<KoDbMText>(
        "mtext rotation", mtext, [](KoDbMText& t, double v) { return t.setRotation(v); },
        [](double v) { return std::isfinite(v) ? Tarn::eOk : Tarn::eInvalidInput; }, readMText));
    // The vector has no other component, so a tiny value leaves no direction. kMin shows why both
    // tests are needed: it is a normal number that fileHolds accepts, yet far below 1e-10. Of
    // kExtremes just -1.0 is taken.
    all.push_back(entityRow<KoDbMText>(
        "mtext direction", mtext, [](KoDbMText& t, double v) { return t.setDirection(KoGeVector3d(v, 0, 0)); },
        [](double v) { return std::fabs(v) >= 1e-10 && fileHolds(v) ? Tarn::eOk : Tarn::eInvalidInput; }, readMText));
    all.push_back(entityRow<KoDbMText>(
        "mtext location", mtext, [](KoDbMText& t, double v) { return t.setLocation(along(v)); },
        [](double v) { return fileHolds(v) ? Tarn::eOk : Tarn::eInvalidInput; }, readMText));
    // Three columns of width v with two gutters of 1.0 between them take 3v + 2, and that total
    // must be finite as well. 1e300 gives 3e300 and is taken; kMax is finite itself but its total
    // overflows, so it is refused.
    all.push_back(entityRow<KoDbMText>(
        "mtext static columns of the width", mtext,
        [](KoDbMText& t, double v) { return t.setStaticColumns(v, 1.0, 3); },
        [](double v) { return v > 0.0 && std::isfinite(3.0 * v + 2.0) ? Tarn::eOk : Tarn::eInvalidInput; }, readMText));
    // This row needs its own list because the value is cast to a 32-bit integer: for NaN, infinity
    // or 1e300 that cast is undefined in C++. The list goes through both ends of the range of 1 to
    // 100 and just past them.
    all.push_back(entityRow<KoDbMText>(
        "mtext column count", mtext,
        [](KoDbMText& t, double v) {
            (void)t.setWidth(40.0);
            EXPECT_EQ(t.setColumnType(KoDbMText::kStaticColumns), Tarn::eOk);
            return t.setColumnCount(static_cast<std::int32_t>(v));
        },
        [](double v) { return v < 1 || v > 100 ? Tarn::eInvalidInput : Tarn::eOk; }, readMText,
        {0.0, 1.0, 100.0, 101.0, 10000.0, -1.0}));
    all.push_back(entityRow<KoDbAttributeDefinition>(
        "attribute definition height",
        [] { return new KoDbAttributeDefinition(KoGePoint3d(0, 0, 0), u"value", u"TAG", u"Prompt"); },
        [](KoDbAttributeDefinition& a, double v) { return a.setHeight(v); }, positive(Tarn::eInvalidInput), readText));
    // References and their attributes.
    all.push_back({"block reference scale",
                   [](KoDbDatabase& database, double v) {
                       // The scale is set before the reference joins the drawing, and the
                       // attribute is added after, through a second opening. The attribute is then
                       // closed, so that the draw, the audit and the save can open it themselves.
                       // The rule's == 0.0 refuses a negative zero too, while NaN and negative
                       // scales are taken.
                       auto* reference = new KoDbBlockReference(KoGePoint3d(1, 1, 0), lineBlock(database));
                       const Tarn::ErrorStatus status = reference->setScaleFactors(KoGeScale3d(v, 1.0, 1.0));
                       const KoDbObjectId id = append(database, reference);
                       KoDbObjectPointer<KoDbBlockReference> open(id, KoDb::kForWrite);
                       auto* attribute = new KoDbAttribute(KoGePoint3d(2, 2, 0), u"value", u"TAG");
                       (void)open->appendAttribute(attribute);
                       (void)attribute->close();
                       return Made{status, id};
                   },
                   [](double v) { return v == 0.0 ? Tarn::eInvalidInput : Tarn::eOk; },
                   probeOf<KoDbBlockReference>(readReference)});
    all.push_back({"block reference rotation",
                   [](KoDbDatabase& database, double v) {
                       auto* reference = new KoDbBlockReference(KoGePoint3d(1, 1, 0), lineBlock(database));
                       const Tarn::ErrorStatus status = reference->setRotation(v);
                       return Made{status, append(database, reference)};
                   },
                   takes(), probeOf<KoDbBlockReference>(readReference)});
    // Dimensions.
    all.push_back(appendedRow<KoDbRotatedDimension>(
        "rotated dimension arrow size", rotated, [](KoDbRotatedDimension& d, double v) { return d.setDimasz(v); },
        atLeast(0.0, Tarn::eMustBeNonNegative), readDimension));
    all.push_back(appendedRow<KoDbRotatedDimension>(
        "rotated dimension text height", rotated, [](KoDbRotatedDimension& d, double v) { return d.setDimtxt(v); },
        above(0.0, Tarn::eMustBePositive), readDimension));
    all.push_back(appendedRow<KoDbRotatedDimension>(
        "rotated dimension scale", rotated, [](KoDbRotatedDimension& d, double v) { return d.setDimscale(v); },
        atLeast(0.0, Tarn::eMustBeNonNegative), readDimension));
    all.push_back(entityRow<KoDbRotatedDimension>(
        "rotated dimension rotation", rotated, [](KoDbRotatedDimension& d, double v) { return d.setRotation(v); },
        takes(), readDimension));
    all.push_back(entityRow<KoDbAlignedDimension>("aligned dimension of coincident points", aligned,
                                                  [](KoDbAlignedDimension& d, double v) {
                                                      (void)d.setXLine1Point(KoGePoint3d(v, v, 0));
                                                      return d.setXLine2Point(KoGePoint3d(v, v, 0));
                                                  },
                                                  takes(), readDimension, {0.0, 1e300, kNaN}));
    all.push_back(entityRow<KoDbAlignedDimension>(
        "aligned dimension oblique", aligned, [](KoDbAlignedDimension& d, double v) { return d.setOblique(v); },
        takes(), readDimension));
    all.push_back(entityRow<KoDbRadialDimension>(
        "radial dimension leader", radial, [](KoDbRadialDimension& d, double v) { return d.setLeaderLength(v); },
        takes(), readDimension));
    all.push_back(entityRow<KoDbRadialDimension>(
        "radial dimension of coincident points", radial,
        [](KoDbRadialDimension& d, double v) { return d.setChordPoint(KoGePoint3d(v, 0, 0)); }, takes(), readDimension,
        {0.0, kNaN, 1e300}));
    all.push_back(entityRow<KoDb3PointAngularDimension>(
        "angular dimension arc point", angular,
        [](KoDb3PointAngularDimension& d, double v) { return d.setArcPoint(along(v)); }, takes(), readDimension));
    // The arms end at the dimension's own center, so there are no directions to measure an angle
    // between. The value is ignored, and the list of a single 0.0 makes the row run once.
    all.push_back(entityRow<KoDb3PointAngularDimension>("angular dimension of coincident points", angular,
                                                        [](KoDb3PointAngularDimension& d, double) {
                                                            (void)d.setXLine1Point(KoGePoint3d(0, 0, 0));
                                                            return d.setXLine2Point(KoGePoint3d(0, 0, 0));
                                                        },
                                                        takes(), readDimension, {0.0}));
    all.push_back(entityRow<KoDbOrdinateDimension>(
        "ordinate dimension leader end", ordinate,
        [](KoDbOrdinateDimension& d, double v) { return d.setLeaderEndPoint(along(v)); }, takes(), readDimension));
    Row arcRow = entityRow<KoDbArcDimension>(
        "arc dimension arc point", arcDimension, [](KoDbArcDimension& d, double v) { return d.setArcPoint(along(v)); },
        takes(), readDimension);
    arcRow.from = KoDb::kZsf2007; // before, a reference to a block of its pieces
    all.push_back(arcRow);
    // Planar entities.
    all.push_back(entityRow<KoDbFace>(
        "3d face vertex", face, [](KoDbFace& f, double v) { return f.setVertexAt(2, along(v)); }, takes(), readFace));
    all.push_back(entityRow<KoDbSolid>(
        "solid point", solid, [](KoDbSolid& f, double v) { return f.setPointAt(3, along(v)); }, takes(), readSolid));
    all.push_back(entityRow<KoDbSolid>(
        "solid thickness", solid, [](KoDbSolid& f, double v) { return f.setThickness(v); }, takes(), readSolid));
    all.push_back(entityRow<KoDbTrace>(
        "trace point", trace, [](KoDbTrace& f, double v) { return f.setPointAt(1, along(v)); }, takes(), readTrace));
    all.push_back(entityRow<KoDbPoint>(
        "point position", [] { return new KoDbPoint(KoGePoint3d(1, 1, 0)); },
        [](KoDbPoint& p, double v) { return p.setPosition(along(v)); }, takes(), readPoint));
    all.push_back(entityRow<KoDbPoint>(
        "point rotation", [] { return new KoDbPoint(KoGePoint3d(1, 1, 0)); },
        [](KoDbPoint& p, double v) { return p.setEcsRotation(v); }, takes(), readPoint));
    all.push_back(entityRow<KoDbRay>(
        "ray base point", ray, [](KoDbRay& r, double v) { return r.setBasePoint(along(v)); }, takes(), readRay));
    // The y of 1 keeps the vector from being zero when the value is 0. At 1e300 the square of x is
    // beyond what a double holds, which a plain computation of the length would run into.
    all.push_back(entityRow<KoDbRay>(
        "ray direction", ray, [](KoDbRay& r, double v) { return r.setUnitDir(KoGeVector3d(v, 1, 0)); }, takes(),
        readRay));
    all.push_back(entityRow<KoDb2dPolyline>(
        "2d polyline elevation", polyline2d, [](KoDb2dPolyline& p, double v) { return p.setElevation(v); }, takes(),
        read2dPolyline));
    // NaN and a negative zero are not below 0 and are taken.
    all.push_back(entityRow<KoDb2dPolyline>(
        "2d polyline default width", polyline2d, [](KoDb2dPolyline& p, double v) { return p.setDefaultStartWidth(v); },
        [](double v) { return v < 0.0 ? Tarn::eInvalidInput : Tarn::eOk; }, read2dPolyline));
    all.push_back({"polyface mesh vertex",
                   [](KoDbDatabase& database, double v) {
                       auto* mesh = new KoDbPolyFaceMesh;
                       const KoDbObjectId id = append(database, mesh);
                       KoDbObjectPointer<KoDbPolyFaceMesh> open(id, KoDb::kForWrite);
                       (void)open->appendVertex(new KoDbPolyFaceMeshVertex(KoGePoint3d(0, 0, 0)));
                       (void)open->appendVertex(new KoDbPolyFaceMeshVertex(KoGePoint3d(1, 0, 0)));
                       (void)open->appendVertex(new KoDbPolyFaceMeshVertex(KoGePoint3d(v, v, v)));
                       return Made{Tarn::eOk, id};
                   },
                   takes(), [](KoDbObject*) { return Values{}; }});
    // A weight may be negative, so -1.0 and -1e300 are taken; what is refused is one within 1e-10
    // of zero or one that is not finite.
    all.push_back(entityRow<KoDbSpline>(
        "spline weight", rationalSpline, [](KoDbSpline& s, double v) { return s.setWeightAt(1, v); },
        [](double v) { return std::isfinite(v) && std::fabs(v) >= 1e-10 ? Tarn::eOk : Tarn::eGeneralModelingFailure; },
        readSpline));
    // Of four units' height in two turns: a turn height below 0.008 would make more than 500 turns.
    all.push_back(entityRow<KoDbHelix>(
        "helix turn height", helix, [](KoDbHelix& h, double v) { return h.setTurnHeight(v); },
        [](double v) { return std::isfinite(v) && v > 0.0 && 4.0 / v <= 500.0 ? Tarn::eOk : Tarn::eInvalidInput; },
        readHelix));
    // The same setter as the single-line definition's, with a narrower rule after the conversion:
    // NaN, infinity, 1e300 and kSubnormal are taken by a single-line definition and refused here.
    all.push_back(entityRow<KoDbAttributeDefinition>(
        "attribute definition of several lines height",
        [] {
            auto* definition = new KoDbAttributeDefinition(KoGePoint3d(0, 0, 0), u"first\\Psecond", u"TAG", u"Prompt");
            EXPECT_EQ(definition->convertIntoMTextAttributeDefinition(true), Tarn::eOk);
            return definition;
        },
        [](KoDbAttributeDefinition& a, double v) { return a.setHeight(v); },
        [](double v) { return v > 0.0 && fileHolds(v) ? Tarn::eOk : Tarn::eInvalidInput; },
        // Of the single-line text only the height: a read justifies it as its MText stands.
        [](const KoDbAttributeDefinition& a, Values& v) {
            v.push_back(a.height());
            if (const KoDbMText* value = a.getMTextAttributeDefinitionConst())
                readMText(*value, v);
            else
                ADD_FAILURE() << "the definition is single-line";
        }));
    // Viewports.
    all.push_back(entityRow<KoDbViewport>(
        "viewport center", [] { return new KoDbViewport; },
        [](KoDbViewport& p, double v) { return p.setCenterPoint(along(v)); }, takes(), readViewport));
    all.push_back(entityRow<KoDbViewport>(
        "viewport lens length", [] { return new KoDbViewport; },
        [](KoDbViewport& p, double v) { return p.setLensLength(v); }, takes(), readViewport));
    all.push_back(entityRow<KoDbViewport>(
        "viewport front clip", [] { return new KoDbViewport; },
        [](KoDbViewport& p, double v) { return p.setFrontClipDistance(v); }, takes(), readViewport));
    // NaN fails both comparisons and so gets eOk, and the two zeros lie in the narrow range left
    // between the two bounds. Every other value of kExtremes must be refused.
    all.push_back(entityRow<KoDbViewport>(
        "viewport custom scale", [] { return new KoDbViewport; },
        [](KoDbViewport& p, double v) { return p.setCustomScale(v); },
        // A viewport of no height has no view height for any scale; NaN asks for the fit, which needs a window.
        [](double v) { return v > 0.0 || v < -1e-6 ? Tarn::eInvalidInput : Tarn::eOk; }, readViewport));
    all.push_back(entityRow<KoDbViewport>(
        "viewport snap angle", [] { return new KoDbViewport; },
        [](KoDbViewport& p, double v) { return p.setSnapAngle(v); }, takes(), readViewport));
    // kMin is a normal positive number but still below 1e-50, so it is refused along with the
    // zeros and negatives. Infinity passes, as there is no upper bound.
    all.push_back(entityRow<KoDbViewport>(
        "viewport width", [] { return new KoDbViewport; }, [](KoDbViewport& p, double v) { return p.setWidth(v); },
        atLeast(1e-50, Tarn::eInvalidInput), readViewport));
    all.push_back(entityRow<KoDbViewport>(
        "viewport view height", [] { return new KoDbViewport; },
        [](KoDbViewport& p, double v) { return p.setViewHeight(v); }, atLeast(1e-50, Tarn::eInvalidInput),
        readViewport));
    all.push_back(entityRow<KoDbViewport>(
        "viewport twist", [] { return new KoDbViewport; }, [](KoDbViewport& p, double v) { return p.setTwistAngle(v); },
        takes(), readViewport));
    // Styles and scales, with a text and a dimension that use them.
    all.push_back({"text style size",
                   [](KoDbDatabase& database, double v) {
                       (void)append(database, text());
                       return setStyle<KoDbTextStyleTableRecord>(
                           database.textStyleTableId(), [v](KoDbTextStyleTableRecord& r) { return r.setTextSize(v); });
                   },
                   [](double v) { return v == 0.0 || v >= 1e-50 ? Tarn::eOk : Tarn::eInvalidInput; },
                   probeOf<KoDbTextStyleTableRecord>([](const KoDbTextStyleTableRecord& r, Values& v) {
                       v.insert(v.end(), {r.textSize(), r.xScale(), r.obliquingAngle(), r.priorSize()});
                   })});
    all.push_back({"text style width factor",
                   [](KoDbDatabase& database, double v) {
                       (void)append(database, text());
                       return setStyle<KoDbTextStyleTableRecord>(
                           database.textStyleTableId(), [v](KoDbTextStyleTableRecord& r) { return r.setXScale(v); });
                   },
                   [](double v) { return v >= 0.01 && v <= 100.0 ? Tarn::eOk : Tarn::eInvalidInput; },
                   probeOf<KoDbTextStyleTableRecord>([](const KoDbTextStyleTableRecord& r, Values& v) {
                       v.insert(v.end(), {r.textSize(), r.xScale(), r.obliquingAngle(), r.priorSize()});
                   })});
    all.push_back({"dimension style arrow size",
                   [](KoDbDatabase& database, double v) {
                       (void)append(database, rotated());
                       return setStyle<KoDbDimStyleTableRecord>(
                           database.dimStyleTableId(), [v](KoDbDimStyleTableRecord& r) { return r.setDimasz(v); });
                   },
                   atLeast(0.0, Tarn::eMustBeNonNegative),
                   probeOf<KoDbDimStyleTableRecord>([](const KoDbDimStyleTableRecord& r, Values& v) {
                       v.insert(v.end(), {r.dimasz(), r.dimtxt(), r.dimscale()});
                   })});
    all.push_back({"dimension style scale",
                   [](KoDbDatabase& database, double v) {
                       (void)append(database, rotated());
                       return setStyle<KoDbDimStyleTableRecord>(
                           database.dimStyleTableId(), [v](KoDbDimStyleTableRecord& r) { return r.setDimscale(v); });
                   },
                   atLeast(0.0, Tarn::eMustBeNonNegative),
                   probeOf<KoDbDimStyleTableRecord>([](const KoDbDimStyleTableRecord& r, Values& v) {
                       v.insert(v.end(), {r.dimasz(), r.dimtxt(), r.dimscale()});
                   })});
    // Rows that differ in a name, a setter and a rule alone. They share one probe that reads all
    // six variables, so a setter or a read that disturbs a neighbouring variable is noticed as
    // well.
    for (const auto& [name, set, rule] :
         std::vector<std::tuple<const char*, std::function<Tarn::ErrorStatus(KoDbDimStyleTableRecord&, double)>, Rule>>{
             {"dimension style gap", [](KoDbDimStyleTableRecord&r, double v) { return r.setDimgap(v); }, takes()},
             {"dimension style center mark", [](KoDbDimStyleTableRecord&r, double v) { return r.setDimcen(v); },
              takes()},
             {"dimension style jog angle", [](KoDbDimStyleTableRecord&r, double v) { return r.setDimjogang(v); },
              takes()},
             {"dimension style linear factor", [](KoDbDimStyleTableRecord&r, double v) { return r.setDimlfac(v); },
              [](double v) { return v != 0.0 && !std::isnan(v) ? Tarn::eOk : Tarn::eMustBeNonZero; }},
             {"dimension style tolerance height", [](KoDbDimStyleTableRecord&r, double v) { return r.setDimtfac(v); },
              above(0.0, Tarn::eMustBePositive)},
             {"dimension style minus tolerance", [](KoDbDimStyleTableRecord&r, double v) { return r.setDimtm(v); },
              takes()},
         }) {
        // The setter and the rule are copied into the row: the list they come from is gone when
        // the loop ends, while the rows are kept for the whole run. The name may stay a pointer,
        // since it points to a string literal.
        all.push_back(
            {name,
             [set](KoDbDatabase& database, double v) {
                 (void)append(database, rotated());
                 return setStyle<KoDbDimStyleTableRecord>(database.dimStyleTableId(),
                                                          [v, set](KoDbDimStyleTableRecord& r) { return set(r, v); });
             },
             rule, probeOf<KoDbDimStyleTableRecord>([](const KoDbDimStyleTableRecord& r, Values& v) {
                 v.insert(v.end(), {r.dimgap(), r.dimcen(), r.dimjogang(), r.dimlfac(), r.dimtfac(), r.dimtm()});
             })});
    }
    // The setter's answer is taken before the scale joins the dictionary, and the scale is added
    // even after a refusal. It is closed once it has its id, so that the round trip can open it by
    // that id.
    all.push_back({"annotation scale units",
                   [](KoDbDatabase& database, double v) {
                       auto* scale = new KoDbScale;
                       (void)scale->setScaleName(KoString(u"Extreme"));
                       const Tarn::ErrorStatus paper = scale->setPaperUnits(v);
                       KoDbObjectPointer<KoDbDictionary> list(database.scaleListDictionaryId(), KoDb::kForWrite);
                       KoDbObjectId id;
                       EXPECT_EQ(list->setAt(u"EXTREME", scale, id), Tarn::eOk);
                       (void)scale->close();
                       return Made{paper, id};
                   },
                   above(0.0, Tarn::eInvalidInput), probeOf<KoDbScale>([](const KoDbScale& s, Values& v) {
                       v.insert(v.end(), {s.paperUnits(), s.drawingUnits()});
                   })});
    return all;
}

// The matrices that the transforms of every row are tried with.
std::vector<KoGeMatrix3d> matrices()
{
    // Scaling by 0 collapses everything to a point, and flat presses it onto the plane z = 0;
    // neither can be inverted. The non-uniform one turns circles into ellipses, and the mirror
    // reverses orientation. Scaling by 1e300 overflows coordinates that are already large, and the
    // last has NaN as its shift along x.
    KoGeMatrix3d nonUniform;
    nonUniform(0, 0) = 2.0;
    nonUniform(1, 1) = 0.5;
    nonUniform(2, 2) = 3.0;
    KoGeMatrix3d flat = KoGeMatrix3d::kIdentity;
    flat(2, 2) = 0.0;
    KoGeMatrix3d notANumber = KoGeMatrix3d::kIdentity;
    notANumber(0, 3) = kNaN;
    return {KoGeMatrix3d::scaling(0.0),
            flat,
            nonUniform,
            KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis)),
            KoGeMatrix3d::scaling(1e300),
            notANumber};
}

// Extents, explode, world and viewport draw; with `deep`, also intersection and offsets, which are slow for the
// curves that fit splines.
void runs(const KoDbEntity& entity, bool deep)
{
    // Results are dropped throughout: an operation may refuse an extreme entity, and what is
    // tested is that it returns at all.
    KoDbExtents extents;
    (void)entity.getGeomExtents(extents);

    KoArray<KoDbEntity*> pieces;
    // Explode hands over new entities that belong to the caller, so they are deleted here, and
    // only when it reports success.
    if (entity.explode(pieces) == Tarn::eOk)
        for (KoDbEntity* piece : pieces)
            delete piece;

    // The draw functions are not const members, hence the casts on an entity that the callers may
    // have open for read only.
    kodb::test::RecordingDraw world;
    (void)const_cast<KoDbEntity&>(entity).worldDraw(&world);
    kodb::test::ViewportSink view;
    const_cast<KoDbEntity&>(entity).viewportDraw(&view);
    if (!deep)
        return;

    // A line at y = 0.5 from x = -5 to 5, which runs through most of the default shapes: it meets
    // the unit line at (0.5, 0.5), for one. It is a local that joins no drawing, so nothing has to
    // be erased afterwards.
    KoDbLine crossing(KoGePoint3d(-5, 0.5, 0), KoGePoint3d(5, 0.5, 0));
    KoGePoint3dArray points;
    (void)entity.intersectWith(&crossing, KoDb::kOnBothOperands, points);

    if (const KoDbCurve* curve = KoDbCurve::cast(&entity)) {
        // The offsets come back as untyped pointers. They are cast before the delete, because
        // deleting a void* would not run the destructor.
        KoDbVoidPtrArray offsets;
        if (curve->getOffsetCurves(0.25, offsets) == Tarn::eOk)
            for (void* offset : offsets)
                delete static_cast<KoDbEntity*>(offset);
    }
}

// Transforms a copy by each matrix, and runs the operations on what each gives.
void transforms(const KoDbEntity& entity)
{
    // Two ways to the same result are tried: a transformed copy, which may be made as an entity of
    // another class, and a clone transformed in place. With six matrices an entity goes through
    // runs up to twelve times, which is why the slow operations are left out here.
    for (const KoGeMatrix3d& matrix : matrices()) {
        KoDbEntity* copy = nullptr;
        if (entity.getTransformedCopy(matrix, copy) == Tarn::eOk && copy) {
            runs(*copy, false);
            delete copy;
        }
        // The clone belongs to this function and is deleted whether or not the transform was
        // accepted.
        auto* clone = static_cast<KoDbEntity*>(entity.clone());
        if (clone) {
            if (clone->transformBy(matrix) == Tarn::eOk)
                runs(*clone, false);
            delete clone;
        }
    }
}

// The operations a user runs on every entity of the model space after the setter; the transforms only where asked,
// since each tries every matrix.
void exercise(KoDbDatabase& database, bool withTransforms = true)
{
    KoDbObjectPointer<KoDbBlockTableRecord> space(database.currentSpaceId(), KoDb::kForRead);
    // An ASSERT in a helper that returns void leaves the helper alone. The failure is recorded and
    // the calling test goes on with its next step.
    ASSERT_EQ(space.status(), Tarn::eOk);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    ASSERT_EQ(space->newIterator(iterator), Tarn::eOk);
    // The ids are collected first, and the iterator and the block are let go before an entity is
    // opened. Rebuilding a dimension's block below changes the drawing, which must not happen
    // while the block is being walked.
    std::vector<KoDbObjectId> ids;
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    delete iterator;
    (void)space.close();

    for (const KoDbObjectId id : ids) {
        {
            // The inner block ends the read access before the same entity is opened for write
            // below; with this pointer still open the second opening would conflict with it.
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            ASSERT_EQ(entity.status(), Tarn::eOk);
            runs(*entity, withTransforms);
            if (withTransforms)
                transforms(*entity);
        }
        // Opening as a dimension doubles as the test of the class: for other entities the status
        // is not eOk and they are passed over.
        KoDbObjectPointer<KoDbDimension> dimension(id, KoDb::kForWrite);
        if (dimension.status() == Tarn::eOk)
            (void)dimension->recomputeDimBlock(true);
    }
    // This audit reports without repairing, so the object still holds what the setter left in it
    // when the round trip reads it.
    KoDbAuditInfo audit;
    audit.setFixErrors(false);
    (void)kodbAuditDatabase(&database, &audit, false);
}

// Bit for bit, but for the sign of a zero: the binary codes file both zeros as one, and the reads' real checks make
// a negative zero positive.
bool sameBits(const Values& a, const Values& b)
{
    if (a.size() != b.size())
        return false;
    // Comparing bits makes a NaN equal to the same NaN, which == would deny, and tells apart
    // doubles that print alike. The extra test lets 0.0 and -0.0 pass as one.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]) && !(a[i] == 0.0 && b[i] == 0.0))
            return false;
    return true;
}

// The same to the sixteen digits and sixteen decimals that the exchange file writes.
bool sameValues(const Values& a, const Values& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // NaN and the infinities are settled before the subtraction. Infinity minus infinity is
        // NaN, and a NaN difference compares false with any tolerance, so a mismatch would slip
        // through. Any NaN matches any other, as text keeps no bits of it.
        if (std::isnan(a[i]) || std::isnan(b[i])) {
            if (std::isnan(a[i]) != std::isnan(b[i]))
                return false;
        } else if (std::isinf(a[i]) || std::isinf(b[i])) {
            if (a[i] != b[i])
                return false;
        } else if (std::fabs(a[i] - b[i]) > std::max(1e-15 * std::fabs(a[i]), 1e-16)) {
            return false;
        }
    }
    return true;
}

std::string show(const Values& values)
{
    std::string text;
    for (const double v : values)
        text += nameOf(v) + " ";
    return text;
}

// A value that a round trip does not give back: of a row, for the values that `applies` picks, in one format or both.
struct Loss
{
    // Compared as text with Row::name, so a misspelt name matches no row and the entry has no
    // effect.
    const char* row;
    std::function<bool(double)> applies;
    const char* formats; // "zsf", "ztx" or "both"
    const char* reason;
    // In the versions older than this.
    KoDb::KoDbZsfVersion before = KoDb::kZsfLater;
};

// Of kExtremes these are kMin and kSubnormal. Zero is left out, since it is written as itself.
bool tiny(double v)
{
    return v != 0.0 && std::fabs(v) < 1e-16;
}

// An angle whose degrees no double holds.
bool beyondDegrees(double v)
{
    // The product overflows for kMax, but not for 1e300, which gives about 5.7e301 and must come
    // back unchanged. NaN and the infinities count as well.
    return !std::isfinite(v * 57.29577951308232);
}

constexpr const char* kWrittenAsDirection = "an exchange file holds angles in degrees: one whose degrees no double "
                                            "holds is written as the angle of the same direction within a half turn";

// What a format or a read does by its contract.
const std::vector<Loss>& limits()
{
    // Each entry turns off the comparison for what it describes, so its condition should be as
    // narrow as the reason given. The two for the text string pick index 0, the million
    // characters; the first is bounded by version, so the newest drawing file must still give that
    // string back whole.
    static const std::vector<Loss> table = {
        {"polyline of one vertex", [](double) { return true; }, "both",
         "a read repairs a polyline of fewer than two vertices to two, adding one at the first vertex's point"},
        {"block reference scale", tiny, "ztx",
         "the exchange file writes sixteen decimals: a scale below 1e-16 is written as 0, which a read takes as "
         "no scale, 1"},
        {"mtext height", tiny, "ztx", "a height below 1e-16 is written as 0, which a read takes as no height"},
        {"attribute definition of several lines height", tiny, "ztx",
         "a height below 1e-16 is written as 0, which a read takes as no height"},
        {"viewport twist", beyondDegrees, "ztx", kWrittenAsDirection},
        {"point rotation", beyondDegrees, "ztx", kWrittenAsDirection},
        {"dimension style jog angle", beyondDegrees, "ztx", kWrittenAsDirection},
        {"helix turn height", [](double v) { return 4.0 / v < 1e-16; }, "ztx",
         "the exchange file writes sixteen decimals: turns below 1e-16 are written as 0, and the read takes the "
         "height as the turns times the turn height"},
        {"text string", [](double v) { return v == 0; }, "zsf",
         "a drawing file before version 27 holds strings of at most 32767 units", KoDb::kZsf2010},
        {"text string", [](double v) { return v == 0; }, "ztx",
         "an exchange file's line holds at most 2049 characters"},
    };
    return table;
}

// What this test found and what is not mended yet.
const std::vector<Loss>& openFaults()
{
    static const std::vector<Loss> table = {};
    return table;
}

// A match excuses the comparison of values and nothing else: the save, the read, the lookup by
// handle and the operations after it must still succeed. The default of Loss::before is meant to
// lie past every version tried, so such an entry holds for all of them.
bool lost(const Row& row, double value, KoDb::KoDbZsfVersion version, bool drawingFile)
{
    for (const auto* table : {&limits(), &openFaults()})
        for (const Loss& loss : *table) {
            const std::string formats = loss.formats;
            if (std::string(loss.row) == row.name && loss.applies(value) && version < loss.before &&
                (formats == "both" || formats == (drawingFile ? "zsf" : "ztx")))
                return true;
        }
    return false;
}

// The newest must stay first: roundTrips takes the first element as the version that every value
// goes through, and skips the others for most of the common values.
constexpr KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsf2010, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14};

// Of the common values, these go through every version and the others through the newest alone, which keeps
// the test short; a row's own list goes through every version.
const Values kEveryVersion = {kNaN, kInf, kMax, kSubnormal, -0.0, 1e300};

bool throughEveryVersion(const Row& row, double value)
{
    // A row's own list is recognised by differing from kExtremes. The comparison has to be by
    // bits, because the NaN in kExtremes would make == false even for an untouched copy.
    if (!sameBits(row.values, kExtremes))
        return true;
    return std::any_of(kEveryVersion.begin(), kEveryVersion.end(), [value](double v) {
        // By bits again, so that NaN finds itself and 0.0 is not taken for the -0.0 of the list.
        // Six of the twelve common values thus go through four versions and six through one: 30
        // saves in each format for a row that starts at the oldest version.
        return std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(value);
    });
}

// Saves in the versions of both formats and reads back: the values must come back.
void roundTrips(KoDbDatabase& database, KoDbObjectId id, const Row& row, double value,
                const kodb::test::TempFolder& folder)
{
    // What is compared is what the object holds now, not the value handed to the setter. After a
    // refusal this is the state the setter left, so refused values are saved and compared too.
    KoDbObjectPointer<KoDbObject> original(id, KoDb::kForRead);
    ASSERT_EQ(original.status(), Tarn::eOk);
    const Values made = row.probe(original);
    (void)original.close();

    // The skip relies on versions comparing by age. A row that starts at kZsf2007 is saved in the
    // first two versions and not in the older ones.
    for (const KoDb::KoDbZsfVersion version : kVersions) {
        if (version < row.from || (version != kVersions[0] && !throughEveryVersion(row, value)))
            continue;
        SCOPED_TRACE("version " + std::to_string(version));
        for (const bool drawingFile : {true, false}) {
            SCOPED_TRACE(drawingFile ? "drawing file" : "exchange file");
            const std::u16string path = folder.file(std::string("saved") + (drawingFile ? ".zsf" : ".ztx"));
            const Tarn::ErrorStatus saved =
                drawingFile ? database.saveAs(path.c_str(), false, version)
                            : kodbZtxOutAsVersion(&database, path.c_str(), 16, version,
                                                  version == KoDb::kZsfCurrent ? KoDb::kMReleaseCurrent
                                                                               : KoDb::MaintenanceReleaseVersion{});
            if (drawingFile) {
                ASSERT_EQ(saved, Tarn::eOk) << "a drawing file holds every double";
            }
            // Refusing is an answer the exchange file may give, but just for values that are not
            // finite or reach 1e300. In that case there is nothing to read back, and the loop goes
            // on to the next version.
            if (saved != Tarn::eOk) {
                // The exchange writer may refuse what it cannot write so that it reads back; nothing else.
                EXPECT_TRUE(!std::isfinite(value) || std::fabs(value) >= 1e300) << "refused " << saved;
                continue;
            }
            KoDbDatabase back(false, true);
            ASSERT_EQ(drawingFile ? back.readZsfFile(path.c_str()) : back.ztxIn(path.c_str()), Tarn::eOk);
            KoDbObjectId readId;
            // The handle is what identifies an object across a save: the id belongs to the first
            // database and means nothing in the one read back.
            ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
            KoDbObjectPointer<KoDbObject> read(readId, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            const Values again = row.probe(read);
            if (lost(row, value, version, drawingFile)) {
                // Listed above with its reason.
            } else if (drawingFile) {
                EXPECT_TRUE(sameBits(made, again)) << "made " << show(made) << "\nread " << show(again);
            } else {
                EXPECT_TRUE(sameValues(made, again)) << "made " << show(made) << "\nread " << show(again);
            }
            (void)read.close();
            // Run on what was read, listed as lost or not, so that a file with extreme values must
            // also be usable after opening. The object is closed first, since exercise may open it
            // for write.
            exercise(back, false);
        }
    }
}

// Built once at the first call and kept for the whole run, so the references that the tests take
// into it stay valid, and an index means the same row at registration and in the test.
const std::vector<Row>& table()
{
    static const std::vector<Row> all = rows();
    return all;
}

// The members are made before the test body and destroyed after it, so the host outlives every
// database that the body creates, and the folder lasts for all the files of one row.
class NumericExtremes : public ::testing::TestWithParam<std::size_t>
{
protected:
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
};

TEST_P(NumericExtremes, TheSetterAnswersByItsContractAndWhatFollowsNeitherFailsNorChangesAValue)
{
    const Row& row = table()[GetParam()];
    for (const double value : row.values) {
        SCOPED_TRACE(std::string(row.name) + " = " + nameOf(value));
        // A new drawing for each value, so that a value which spoils a style or an entity cannot
        // reach the next one.
        KoDbDatabase database(true, true);
        const Made made = row.make(database, value);
        // A wrong answer is reported and the rest still runs, whereas a null id ends the test for
        // this row, as there is nothing to open.
        EXPECT_EQ(made.status, row.rule(value));
        ASSERT_FALSE(made.id.isNull());
        exercise(database);
        roundTrips(database, made.id, row, value, folder);
        // An audit that fixes what it finds leaves a drawing that the operations still run on.
        KoDbAuditInfo fixing;
        // The repairing audit comes last because it may change values; before the round trips it
        // would alter what they compare.
        fixing.setFixErrors(true);
        (void)kodbAuditDatabase(&database, &fixing, true);
        exercise(database, false);
    }
}

// Registers one test per row, numbered by its index in table().
INSTANTIATE_TEST_SUITE_P(Rows, NumericExtremes, ::testing::Range<std::size_t>(0, table().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             // A test name may hold letters, digits and underscores, so
                             // "zero-length line" becomes zero_length_line. The cast is needed
                             // because std::isalnum is undefined for negative values, which a
                             // plain char can have.
                             for (const char c : std::string(table()[info.param].name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
