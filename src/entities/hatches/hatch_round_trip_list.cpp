// The round-trip list "R14_HATCH_DATA": the whole hatch as extended-data items, for formats in which a hatch is a
// block, and its reader. The writer keeps to the limit of extended data; the reader checks every item's code and
// every count against the list before anything is stored.

#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>

#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/hatch_round_trip_list.h"
#include "entities/hatches/loops/hatch_loop_filing.h"

#include <cmath>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Turns a hatch into a flat chain of extended-data items and turns such a chain back into the
// hatch's fields. The items carry no names, only codes, so the order of writes in
// hatchRoundTripList is the format: decomposeKDSList and readEdge must take the same items in the
// same order. Optional parts are governed by values sent earlier, such as the solid flag, the loop
// types and the counts. Writing goes through ListWriter, which owns the chain until it is
// released; reading goes through ListReader, which only borrows it. After a read, each scale's
// data is refilled and the hatch evaluated.
constexpr const char16_t* kMarker = u"R14_HATCH_DATA";
constexpr std::int32_t kSizeLimit = 16384;
// Counted in UTF-16 units and applied by the reader alone; the writer sends the pattern name at
// its full length.
constexpr std::size_t kLongestName = 34;

// The enum is unscoped so that a code passes as the std::int16_t of a resbuf without a cast.
enum XCode : std::int16_t {
    kString = 1000,
    kHandle = 1005,
    kPoint = 1010,
    kWorld = 1011,
    kReal = 1040,
    kInt16 = 1070,
    kInt32 = 1071,
};

/// Appends items and counts their size as extended data counts it; stops at the limit.
class ListWriter
{
public:
    // Frees whatever was not released, so a writer dropped half-way leaks nothing; after release()
    // the head is null.
    ~ListWriter() { (void)koutRelRb(mHead); }
    bool full() const { return mFull; }
    resbuf* release()
    {
        resbuf* head = mHead;
        mHead = mTail = nullptr;
        return head;
    }
    void text(std::int16_t code, std::u16string_view value)
    {
        // A string counts two bytes for each UTF-16 unit and three more: the marker's 14 units
        // make 2 * 14 + 3 = 31. A handle counts 9 whatever the length of its text.
        resbuf* item = add(code, code == kString ? 2 * static_cast<std::int32_t>(value.size()) + 3 : 9);
        // A text that cannot be copied marks the list full too, though its item is already linked
        // in; the caller then learns of it through the status.
        if (item && koutNewString(std::u16string(value).c_str(), item->resval.rstring) != Tarn::eOk)
            mFull = true;
    }
    void real(double value)
    {
        if (resbuf* item = add(kReal, 9))
            item->resval.rreal = value;
    }
    void int16(std::int32_t value)
    {
        // Only the low 16 bits are kept, so a count of 40000 goes out as -25536. ListReader::count
        // undoes this for the narrow counts.
        if (resbuf* item = add(kInt16, 3))
            item->resval.rint = static_cast<std::int16_t>(value);
    }
    void int32(std::int32_t value)
    {
        if (resbuf* item = add(kInt32, 5))
            item->resval.rlong = value;
    }
    void point(std::int16_t code, double x, double y, double z)
    {
        if (resbuf* item = add(code, 25)) {
            item->resval.rpoint[0] = x;
            item->resval.rpoint[1] = y;
            item->resval.rpoint[2] = z;
        }
    }

private:
    // Every item passes through here. Once the list is full nothing more is added and null comes
    // back, so callers may go on writing without checking.
    resbuf* add(std::int16_t code, std::int32_t size)
    {
        if (mFull)
            return nullptr;
        resbuf* item = koutNewRb(code);
        if (!item) {
            mFull = true;
            return nullptr;
        }
        (mTail ? mTail->rbnext : mHead) = item;
        mTail = item;
        mSize += size;
        // The test follows the linking, so the item that reaches the limit stays as the last one.
        // A list of 16383 bytes is still whole, one of exactly 16384 counts as full.
        if (mSize >= kSizeLimit)
            mFull = true;
        return item;
    }

    resbuf* mHead = nullptr;
    // Null exactly when mHead is null; add() relies on this to choose between starting the chain
    // and extending it.
    resbuf* mTail = nullptr;
    std::int32_t mSize = 0;
    // Set by the size limit and by a failed allocation alike, and never cleared; both reach the
    // caller as eOutOfMemory.
    bool mFull = false;
};

std::u16string handleText(const KoDbObjectId& id)
{
    char16_t buffer[20] = {};
    id.handle().getIntoAsciiBuffer(buffer);
    return buffer;
}

// The kind goes first because it decides which items follow, and readEdge mirrors each case. The
// casts trust the kind, so it must match the curve's real class.
void writeEdge(ListWriter& out, std::int32_t kind, const KoGeCurve2d& curve)
{
    out.int16(kind);
    switch (kind) {
    case KoDbHatch::kLine: {
        const auto& line = static_cast<const KoGeLineSeg2d&>(curve);
        for (const double v : {line.startPoint().x, line.startPoint().y, line.endPoint().x, line.endPoint().y})
            out.real(v);
        break;
    }
    case KoDbHatch::kCirArc: {
        const auto& arc = static_cast<const KoGeCircArc2d&>(curve);
        const double reference = arc.refVec().angle();
        // The list has no reference vector, so the angles are turned to count from the x axis, in
        // the arc's own direction. With a reference at 90 degrees and angles 0 to 90, a
        // counter-clockwise arc gives 90 to 180 and a clockwise one -90 to 0. The sweep is
        // unchanged.
        const double start = arc.isClockWise() ? arc.startAng() - reference : reference + arc.startAng();
        for (const double v :
             {arc.center().x, arc.center().y, arc.radius(), start, start + arc.endAng() - arc.startAng()})
            out.real(v);
        out.int16(arc.isClockWise() ? 0 : 1);
        break;
    }
    case KoDbHatch::kEllArc: {
        const auto& arc = static_cast<const KoGeEllipArc2d&>(curve);
        // The major axis carries its radius as its length, and the minor radius goes as a ratio.
        // Radii 4 and 2 along x give (4, 0) and 0.5, from which readEdge gets back 4 and 4 * 0.5 =
        // 2.
        const KoGeVector2d major = arc.majorAxis().normal() * arc.majorRadius();
        const KoGeVector2d minor = arc.minorAxis();
        for (const double v : {arc.center().x, arc.center().y, major.x, major.y, arc.minorRadius() / arc.majorRadius(),
                               arc.startAng(), arc.endAng()})
            out.real(v);
        // The sign of the cross product tells on which side of the major axis the minor one lies:
        // 1 for the left. The minor axis itself is not sent, so this flag is all the reader has to
        // restore the direction of the ellipse.
        out.int16(major.x * minor.y - major.y * minor.x >= 0.0 ? 1 : 0);
        break;
    }
    // Every kind other than the three above is written as a NURBS curve, whereas the reader
    // accepts only kSpline here.
    default: {
        int degree = 0;
        bool rational = false, periodic = false;
        KoGeKnotVector knots;
        KoGePoint2dArray points;
        KoGeDoubleArray weights;
        static_cast<const KoGeNurbCurve2d&>(curve).getDefinitionData(degree, rational, periodic, knots, points,
                                                                     weights);
        out.int16(degree);
        out.int16(rational ? 1 : 0);
        out.int16(periodic ? 1 : 0);
        // Both counts precede both arrays, so the reader knows the two lengths before it takes the
        // first knot.
        out.int32(knots.length());
        out.int32(points.length());
        for (int i = 0; i < knots.length(); ++i)
            out.real(knots[i]);
        for (int i = 0; i < points.length(); ++i) {
            out.real(points[i].x);
            out.real(points[i].y);
            // A rational curve has three reals for each point, even where the weights run short;
            // leaving one out would shift every item after it.
            if (rational)
                out.real(i < weights.length() ? weights[i] : 1.0);
        }
        break;
    }
    }
}

} // namespace

namespace kodb {

// Runs to the end even when the writer fills up early, as later items are simply dropped. The
// chain is handed over in either case, so the caller has to free it after eOutOfMemory as well.
Tarn::ErrorStatus hatchRoundTripList(const KoDbHatch& hatch, resbuf*& chain)
{
    const KoDbImpHatch& h = *hatch.hatchImp();
    ListWriter out;
    out.text(kString, kMarker);
    // The hatch's own handle lets the reader refuse a list that belongs to another hatch.
    out.text(kString, handleText(hatch.objectId()));
    out.point(kWorld, 1, 0, 0);
    out.point(kWorld, 0, 1, 0);
    out.point(kWorld, 0, 0, 1);
    out.real(h.elevation);
    out.point(kPoint, h.normal.x, h.normal.y, h.normal.z);
    out.text(kString, h.patternName);
    out.int16(h.solidFill ? 1 : 0);
    out.int16(h.associative ? 1 : 0);
    out.int32(static_cast<std::int32_t>(h.loops.size()));
    bool derived = false;
    for (const KoHatchBoundaryLoop& loop : h.loops) {
        out.int32(loop.type());
        // One derived loop is enough to add the pixel size after the pattern. The reader works out
        // the same condition from the loop types, as no separate flag is sent.
        derived = derived || (loop.type() & KoDbHatch::kDerived) != 0;
        // The reader chooses the form from the kPolyline bit of the type just written, so that bit
        // and the form held here have to agree.
        if (const KoHatchPolyline* p = loop.polyline()) {
            const bool bulged = p->hasBulges();
            out.int16(bulged ? 1 : 0);
            out.int16(p->closed ? 1 : 0);
            out.int32(p->vertices.length());
            for (int i = 0; i < p->vertices.length(); ++i) {
                out.real(p->vertices[i].x);
                out.real(p->vertices[i].y);
                if (bulged)
                    out.real(i < p->bulges.length() ? p->bulges[i] : 0.0);
            }
        } else {
            const KoHatchEdgeList* e = loop.edges();
            // A loop without an edge list is sent as zero edges, so the count item is there in any
            // case.
            out.int32(e ? e->numEdges() : 0);
            for (int i = 0; e && i < e->numEdges(); ++i)
                writeEdge(out, e->kinds[i], *e->edges[i]);
        }
        out.int32(loop.ids.length());
        for (int i = 0; i < loop.ids.length(); ++i)
            out.text(kHandle, handleText(loop.ids[i]));
    }
    out.int16(h.style);
    out.int16(h.patternType);
    // A solid hatch sends no pattern items at all; the reader skips them by the solid flag it read
    // earlier.
    if (!h.solidFill) {
        out.real(h.patternAngle);
        out.real(h.patternScale);
        out.int16(h.patternDouble ? 1 : 0);
        const KoHatchPattern pattern = h.currentPattern();
        out.int16(pattern.length());
        for (int i = 0; i < pattern.length(); ++i) {
            const KoHatchPatLine& line = pattern[i];
            for (const double v : {line.angle, line.baseX, line.baseY, line.offsetX, line.offsetY})
                out.real(v);
            out.int16(line.dashes.length());
            for (int j = 0; j < line.dashes.length(); ++j)
                out.real(line.dashes[j]);
        }
    }
    if (derived)
        out.real(h.pixelSize);
    out.int32(h.seedPoints.length());
    for (int i = 0; i < h.seedPoints.length(); ++i) {
        // Seed points travel in world coordinates, three reals each; the reader takes them back
        // into the hatch plane with toPlane.
        const KoGePoint3d world = h.toWorld(h.seedPoints[i]);
        out.real(world.x);
        out.real(world.y);
        out.real(world.z);
    }
    const bool full = out.full();
    chain = out.release();
    return full ? Tarn::eOutOfMemory : Tarn::eOk;
}

} // namespace kodb

namespace {

/// Walks the list; every take checks the item's code.
class ListReader
{
public:
    explicit ListReader(const resbuf* item) : mItem(item) {}
    // Looks without taking, for items that may be absent; unlike take(), a mismatch here is no
    // failure.
    bool at(std::int16_t code) const { return mItem && mItem->restype == code; }
    // On a wrong code or at the end of the chain the reader stays where it is and gives null.
    const resbuf* take(std::int16_t code)
    {
        if (!at(code)) {
            mFailed = true;
            return nullptr;
        }
        const resbuf* item = mItem;
        mItem = mItem->rbnext;
        return item;
    }
    bool real(double& value)
    {
        const resbuf* item = take(kReal);
        // A failed take sets the value to zero instead of leaving it alone. The hatch's own fields
        // are passed in directly, so a list that breaks off at the elevation leaves it at 0.
        value = item ? item->resval.rreal : 0.0;
        return item != nullptr;
    }
    bool int16(std::int32_t& value)
    {
        const resbuf* item = take(kInt16);
        value = item ? item->resval.rint : 0;
        return item != nullptr;
    }
    bool int32(std::int32_t& value)
    {
        const resbuf* item = take(kInt32);
        value = item ? item->resval.rlong : 0;
        return item != nullptr;
    }
    // A count may not be more than the items that are left; a narrow count is unsigned.
    bool count(std::int32_t& value, bool wide)
    {
        if (!(wide ? int32(value) : int16(value)))
            return false;
        // Undoes the sign of a 16-bit count: -25536 becomes 40000 again. A wide count keeps its
        // sign and is refused when negative.
        if (!wide)
            value = static_cast<std::uint16_t>(value);
        // Each counted record takes at least one item, so a count of a million with ten items left
        // is refused before any loop starts. It is only a lower bound: a vertex needs two or three
        // items, and each take still checks its own.
        return value >= 0 && fits(value);
    }
    // Whether that many items are left.
    bool fits(std::int32_t count) const
    {
        std::int32_t left = 0;
        // Stops as soon as enough items are seen. A negative count passes at once, so callers must
        // rule it out first.
        for (const resbuf* i = mItem; i && left < count; i = i->rbnext)
            ++left;
        return left >= count;
    }
    bool failed() const { return mFailed; }

private:
    const resbuf* mItem;
    bool mFailed = false;
};

// The extended-data codes whose items hold text: strings, application names, braces, layer names and handles.
bool holdsText(std::int16_t code)
{
    // Leaves out 1004, which holds binary data. The string member of an item may be read only
    // under a code that holds text.
    return (code >= kString && code <= 1003) || code == kHandle;
}

// Adds one edge or, on false, none: each case takes and checks all its items before the curve goes
// to the list, which then owns it.
bool readEdge(ListReader& in, KoHatchEdgeList& edges)
{
    std::int32_t kind = 0;
    if (!in.int16(kind))
        return false;
    // Only the low byte selects the kind, so 257 reads as 1.
    kind &= 0xFF;
    double v[7] = {};
    std::int32_t flag = 0;
    switch (kind) {
    case KoDbHatch::kLine:
        for (int i = 0; i < 4; ++i)
            if (!in.real(v[i]))
                return false;
        edges.append(kind, new KoGeLineSeg2d(KoGePoint2d(v[0], v[1]), KoGePoint2d(v[2], v[3])));
        return true;
    case KoDbHatch::kCirArc:
        for (int i = 0; i < 5; ++i)
            if (!in.real(v[i]))
                return false;
        // Written as a negated comparison so that a NaN radius is refused along with zero and
        // negative ones.
        if (!in.int16(flag) || !(v[2] > 0.0))
            return false;
        edges.append(kind, new KoGeCircArc2d(KoGePoint2d(v[0], v[1]), v[2], v[3], v[4], KoGeVector2d(1, 0), flag == 0));
        return true;
    case KoDbHatch::kEllArc: {
        for (int i = 0; i < 7; ++i)
            if (!in.real(v[i]))
                return false;
        const KoGeVector2d major(v[2], v[3]);
        const double radius = major.length();
        // The radius is checked before the division below, which would otherwise divide by zero
        // for a major axis of no length.
        if (!in.int16(flag) || !(radius > 0.0) || !(v[4] > 0.0))
            return false;
        const KoGeVector2d direction = major / radius;
        const KoGeVector2d minor = flag != 0 ? direction.perpVector() : -direction.perpVector();
        edges.append(kind,
                     new KoGeEllipArc2d(KoGePoint2d(v[0], v[1]), direction, minor, radius, radius * v[4], v[5], v[6]));
        return true;
    }
    case KoDbHatch::kSpline: {
        std::int32_t degree = 0, rational = 0, periodic = 0, knotCount = 0, pointCount = 0;
        if (!in.int16(degree) || !in.int16(rational) || !in.int16(periodic) || !in.count(knotCount, true) ||
            !in.count(pointCount, true))
            return false;
        KoGeDoubleArray knots, weights;
        KoGePoint2dArray points;
        for (std::int32_t i = 0; i < knotCount; ++i) {
            double knot = 0.0;
            if (!in.real(knot))
                return false;
            knots.append(knot);
        }
        for (std::int32_t i = 0; i < pointCount; ++i) {
            double x = 0.0, y = 0.0, w = 1.0;
            // The weight is taken only for a rational curve; otherwise no item is used up.
            if (!in.real(x) || !in.real(y) || (rational && !in.real(w)))
                return false;
            points.append(KoGePoint2d(x, y));
            if (rational)
                weights.append(w);
        }
        // A curve that is not periodic needs points + degree + 1 knots: degree 3 with 4 points
        // needs 8. A periodic one is exempt from the knot rule, but not from the minimum of degree
        // + 1 points.
        if (degree < 1 || points.length() < degree + 1 || (!periodic && knots.length() != points.length() + degree + 1))
            return false;
        auto curve =
            rational ? std::make_unique<KoGeNurbCurve2d>(degree, KoGeKnotVector(knots), points, weights, periodic != 0)
                     : std::make_unique<KoGeNurbCurve2d>(degree, KoGeKnotVector(knots), points, periodic != 0);
        if (!curve->isValid())
            return false;
        edges.append(kind, curve.release());
        return true;
    }
    default:
        // An edge of no known type has no curve to give the loop: the list is refused.
        return false;
    }
}

} // namespace

// Only a string item is compared with the marker.
Tarn::ErrorStatus KoDbImpHatch::decomposeKDSList(const resbuf* chain, KoDbDatabase* drawing, const KoDbHandle& handle)
{
    // The code is tested before the string is touched, and a chain refused here has changed
    // nothing in the hatch.
    if (!chain || !holdsText(chain->restype) || !chain->resval.rstring ||
        std::u16string_view(chain->resval.rstring) != kMarker)
        return Tarn::eInvalidInput;
    // What is read is stored as it comes: a list that breaks off leaves the hatch with what came before.
    bool sized = false;
    bool patternRead = false;
    KoHatchPattern pattern;
    ListReader in(chain->rbnext);
    // A lambda, so that an early return ends only the reading: the work on the scales below still
    // runs for a list that broke off.
    const auto read = [&]() -> Tarn::ErrorStatus {
        // The handle and the axes are optional. A handle that is present must be this hatch's own,
        // and it is checked before any field is overwritten. The three axis vectors are taken only
        // to step past them.
        if (in.at(kString)) {
            const resbuf* own = in.take(kString);
            if (!own->resval.rstring || KoDbHandle(own->resval.rstring) != handle)
                return Tarn::eIllegalReplacement;
            if (in.at(kWorld))
                for (int i = 0; i < 3; ++i)
                    if (!in.take(kWorld))
                        return Tarn::eInvalidInput;
        }
        if (!in.real(elevation))
            return Tarn::eInvalidInput;
        const resbuf* normalItem = in.take(kPoint);
        if (!normalItem)
            return Tarn::eInvalidInput;
        normal.set(normalItem->resval.rpoint[0], normalItem->resval.rpoint[1], normalItem->resval.rpoint[2]);
        const resbuf* nameItem = in.take(kString);
        if (!nameItem)
            return Tarn::eInvalidInput;
        patternName = nameItem->resval.rstring ? std::u16string(nameItem->resval.rstring).substr(0, kLongestName) : u"";
        std::int32_t solid = 0, assoc = 0, loopCount = 0;
        if (!in.int16(solid))
            return Tarn::eInvalidInput;
        solidFill = solid != 0;
        if (!in.int16(assoc))
            return Tarn::eInvalidInput;
        associative = assoc != 0;
        // A count below 1 reads no loop records.
        if (!in.int32(loopCount))
            return Tarn::eInvalidInput;
        if (loopCount < 0)
            loopCount = 0;
        // Checked before the assignment below, so that a huge count cannot make the hatch allocate
        // that many loops.
        if (!in.fits(loopCount))
            return Tarn::eInvalidInput;
        // The old loops go here, and from now on the scales have to be brought into line. If three
        // loops are announced and the list breaks off in the second, the first is whole, the
        // second has only its type and the third is blank.
        loops.assign(static_cast<std::size_t>(loopCount), KoHatchBoundaryLoop());
        sized = true;
        bool derived = false;
        for (std::int32_t l = 0; l < loopCount; ++l) {
            std::int32_t type = 0;
            if (!in.int32(type))
                return Tarn::eInvalidInput;
            loops[static_cast<std::size_t>(l)].setType(type);
            derived = derived || (type & KoDbHatch::kDerived) != 0;
            KoHatchBoundaryLoop loop;
            if ((type & KoDbHatch::kPolyline) != 0) {
                std::int32_t bulged = 0, closed = 0, vertices = 0;
                if (!in.int16(bulged) || !in.int16(closed) || !in.count(vertices, true))
                    return Tarn::eInvalidInput;
                auto polyline = std::make_unique<KoHatchPolyline>();
                polyline->closed = closed != 0;
                for (std::int32_t i = 0; i < vertices; ++i) {
                    double x = 0.0, y = 0.0, b = 0.0;
                    if (!in.real(x) || !in.real(y) || (bulged && !in.real(b)))
                        return Tarn::eInvalidInput;
                    if (polyline->vertices.append(KoGePoint2d(x, y)) < 0 || (bulged && polyline->bulges.append(b) < 0))
                        return Tarn::eOutOfMemory;
                }
                kodb::settleReadPolyline(*polyline);
                loop.setPolyline(polyline.release());
            } else {
                std::int32_t count = 0;
                if (!in.count(count, true))
                    return Tarn::eInvalidInput;
                auto edges = std::make_unique<KoHatchEdgeList>();
                for (std::int32_t i = 0; i < count; ++i)
                    if (!readEdge(in, *edges))
                        return Tarn::eInvalidInput;
                loop.setEdges(edges.release());
            }
            // The finished loop replaces the placeholder as a whole, so the type has to be set on
            // it too.
            loop.setType(type);
            std::int32_t ids = 0;
            if (!in.count(ids, true))
                return Tarn::eInvalidInput;
            for (std::int32_t i = 0; i < ids; ++i) {
                const resbuf* item = in.take(kHandle);
                if (!item)
                    return Tarn::eInvalidInput;
                KoDbObjectId id;
                // Without a drawing no handle can be resolved, so only loops that name no boundary
                // objects can be read then.
                if (!drawing || !item->resval.rstring ||
                    drawing->getKoDbObjectId(id, false, KoDbHandle(item->resval.rstring)) != Tarn::eOk)
                    return Tarn::eIllegalReplacement;
                if (loop.ids.append(id) < 0)
                    return Tarn::eOutOfMemory;
            }
            loops[static_cast<std::size_t>(l)] = std::move(loop);
        }
        std::int32_t readStyle = 0, readType = 0;
        // The range is checked on the plain integer, so no value outside the enumeration is ever
        // cast to it.
        if (!in.int16(readStyle) || readStyle < KoDbHatch::kNormal || readStyle > KoDbHatch::kIgnore)
            return Tarn::eInvalidInput;
        style = static_cast<KoDbHatch::HatchStyle>(readStyle);
        if (!in.int16(readType) || readType < KoDbHatch::kUserDefined || readType > KoDbHatch::kCustomDefined)
            return Tarn::eInvalidInput;
        patternType = static_cast<KoDbHatch::HatchPatternType>(readType);
        if (!solidFill) {
            std::int32_t isDouble = 0, lines = 0;
            if (!in.real(patternAngle) || !in.real(patternScale) || !in.int16(isDouble))
                return Tarn::eInvalidInput;
            patternDouble = isDouble != 0;
            if (!in.count(lines, false))
                return Tarn::eInvalidInput;
            for (std::int32_t i = 0; i < lines; ++i) {
                KoHatchPatLine line;
                std::int32_t dashes = 0;
                if (!in.real(line.angle) || !in.real(line.baseX) || !in.real(line.baseY) || !in.real(line.offsetX) ||
                    !in.real(line.offsetY) || !in.count(dashes, false))
                    return Tarn::eInvalidInput;
                for (std::int32_t j = 0; j < dashes; ++j) {
                    double dash = 0.0;
                    if (!in.real(dash))
                        return Tarn::eInvalidInput;
                    if (line.dashes.append(dash) < 0)
                        return Tarn::eOutOfMemory;
                }
                if (pattern.append(line) < 0)
                    return Tarn::eOutOfMemory;
            }
            // Reached only when every line family was read, so a partly read pattern is never
            // given to the scales; they keep the one they had.
            patternRead = true;
        }
        boundaryReactorsUnderConstruction = false;
        if (derived && !in.real(pixelSize))
            return Tarn::eInvalidInput;
        std::int32_t seeds = 0;
        if (!in.count(seeds, true))
            return Tarn::eInvalidInput;
        // The old seed points stay until the new count has been accepted.
        seedPoints.setLogicalLength(0);
        for (std::int32_t i = 0; i < seeds; ++i) {
            double x = 0.0, y = 0.0, z = 0.0;
            if (!in.real(x) || !in.real(y) || !in.real(z))
                return Tarn::eInvalidInput;
            if (seedPoints.append(toPlane(KoGePoint3d(x, y, z))) < 0)
                return Tarn::eOutOfMemory;
        }
        return Tarn::eOk;
    };
    const Tarn::ErrorStatus status = read();
    // The loops are untouched here, so the scales still match them; fields read before the break,
    // such as the elevation, keep their new values.
    if (!sized)
        return status;
    // Every scale's loops and pattern are made aside before any is given: a copy that finds no room lets the
    // shortage out with every scale as it was, where one made in place left a scale with fewer line families.
    std::vector<KoDbHatchScaleContextData*> datas;
    forEachData([&datas](KoDbHatchScaleContextData& data) { datas.push_back(&data); });
    std::vector<std::vector<KoHatchBoundaryLoop>> madeLoops(datas.size());
    std::vector<KoHatchPattern> patterns(patternRead ? datas.size() : 0);
    for (std::size_t at = 0; at < datas.size(); ++at) {
        madeLoops[at].assign(loops.size(), KoHatchBoundaryLoop());
        // A scale gets as many loops as the hatch, but only their types; no geometry or boundary
        // ids are copied.
        for (std::size_t i = 0; i < loops.size(); ++i)
            madeLoops[at][i].setType(loops[i].type());
        if (patternRead)
            patterns[at] = kodb::wholePattern(pattern);
    }
    // Only moves are left, so no scale can be left behind by a failed copy.
    for (std::size_t at = 0; at < datas.size(); ++at) {
        datas[at]->scaleImp()->loops = std::move(madeLoops[at]);
        if (patternRead)
            datas[at]->scaleImp()->pattern = std::move(patterns[at]);
    }
    densityCheck = true;
    // Runs once the scales have their new loops, also after a list that broke off; the caller
    // still gets the status of the reading.
    evaluateHatch1(false);
    return status;
}

Tarn::ErrorStatus kodbDecomposeKDSList(KoDbHatch* hatch, const resbuf* chain, KoDbDatabase* drawing,
                                       const KoDbHandle& handle)
{
    if (!hatch || !hatch->imp())
        return Tarn::eNullObjectPointer;
    // Write access is required before the list is looked at, even if the list is then refused.
    hatch->assertWriteEnabled();
    return hatch->hatchImp()->decomposeKDSList(chain, drawing, handle);
}
