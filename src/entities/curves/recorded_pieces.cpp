// The entities that recorded graphics stand for: what a proxy entity explodes into.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/record_opcodes.h>

#include "database/proxies/proxy_records.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace kodb {

namespace {

// Reads the fields of one record's payload in order; false when a field does not fit.
class Fields
{
public:
    // Keeps only a pointer into the payload, so the record has to outlive the reader.
    Fields(const std::uint8_t* payload, std::uint32_t size) : mHere(payload), mLeft(size) {}
    // Coordinates are read in the order x, y, z; the first that does not fit ends the read, and
    // the ones before it are already filled in.
    bool point(KoGePoint3d& p) { return take(&p.x, 8) && take(&p.y, 8) && take(&p.z, 8); }
    bool vector(KoGeVector3d& v) { return take(&v.x, 8) && take(&v.y, 8) && take(&v.z, 8); }
    bool real(double& value) { return take(&value, 8); }
    bool count(std::uint32_t& value) { return take(&value, 4); }

private:
    // A field that does not fit leaves the position and the remaining size as they were. The bytes
    // are copied rather than cast, since a payload need not be aligned for a double.
    bool take(void* value, std::uint32_t bytes)
    {
        if (bytes > mLeft)
            return false;
        std::memcpy(value, mHere, bytes);
        mHere += bytes;
        mLeft -= bytes;
        return true;
    }
    const std::uint8_t* mHere;
    std::uint32_t mLeft;
};

bool finite(const KoGePoint3d& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A polyline as the lines between its points; a polygon closes.
void addLines(Fields& fields, bool closed, KoArray<KoDbEntity*>& pieces)
{
    std::uint32_t count = 0;
    if (!fields.count(count))
        return;
    // The points are gathered before a line is made, so a short or non-finite point drops the
    // whole polyline. The list grows only as points are really read, so an overlarge count ends at
    // the end of the payload instead of reserving memory for it.
    std::vector<KoGePoint3d> points;
    for (std::uint32_t i = 0; i < count; ++i) {
        KoGePoint3d p;
        if (!fields.point(p) || !finite(p))
            return;
        points.push_back(p);
    }
    // Repeated neighbours would give lines without length and are passed over.
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i - 1] != points[i])
            pieces.append(new KoDbLine(points[i - 1], points[i]));
    // With two points the closing line would only retrace the first one.
    if (closed && points.size() > 2 && points.front() != points.back())
        pieces.append(new KoDbLine(points.back(), points.front()));
}

void addArc(Fields& fields, KoArray<KoDbEntity*>& pieces)
{
    KoGePoint3d center;
    double radius = 0;
    KoGeVector3d normal;
    KoGeVector3d start;
    double sweep = 0;
    // Written as !(radius > 0) so that NaN is refused too. A zero normal or start vector would
    // give no plane or no angle.
    if (!fields.point(center) || !fields.real(radius) || !fields.vector(normal) || !fields.vector(start) ||
        !fields.real(sweep) || !(radius > 0) || normal.isZeroLength() || start.isZeroLength() || !std::isfinite(sweep))
        return;
    // Angles are measured in the plane of the normal, from its own x axis.
    KoGeVector3d inPlane = start;
    inPlane.transformBy(KoGeMatrix3d::worldToPlane(normal));
    const double from = std::atan2(inPlane.y, inPlane.x);
    const double to = from + sweep;
    // An arc runs counterclockwise from its first angle to its second, so a negative sweep trades
    // the ends: from 1.0 with sweep -0.5 gives the arc 0.5 to 1.0.
    pieces.append(sweep >= 0 ? new KoDbArc(center, normal.normal(), radius, from, to)
                             : new KoDbArc(center, normal.normal(), radius, to, from));
}

} // namespace

// Turns each record that describes a circle, an arc, a polyline or a polygon into new entities
// appended to pieces, which are left to the caller. Unusable records and other opcodes are
// skipped, so the result is eOk even when nothing was made.
Tarn::ErrorStatus explodeRecordedGraphics(const KoGiCommandBuffer& graphics, KoArray<KoDbEntity*>& pieces)
{
    for (std::uint32_t i = 0; i < graphics.recordCount(); ++i) {
        std::uint32_t size = 0;
        const std::uint8_t* record = graphics.record(i, &size);
        // A record opens with eight bytes, the opcode in the second four; the payload follows, and
        // the subtraction below must not wrap.
        if (!record || size < 8)
            continue;
        std::uint32_t opcode = 0;
        std::memcpy(&opcode, record + 4, sizeof opcode);
        Fields fields(record + 8, size - 8);
        switch (opcode) {
        case kKoGiRecordCircle: {
            KoGePoint3d center;
            double radius = 0;
            KoGeVector3d normal;
            if (fields.point(center) && fields.real(radius) && fields.vector(normal) && radius > 0 &&
                !normal.isZeroLength())
                pieces.append(new KoDbCircle(center, normal.normal(), radius));
            break;
        }
        case kKoGiRecordArc: addArc(fields, pieces); break;
        case kKoGiRecordPolyline:
        // Both kinds share the reader, which takes the count and the points and goes no further.
        case kKoGiRecordPolylineWithNormal: addLines(fields, false, pieces); break;
        case kKoGiRecordPolygon: addLines(fields, true, pieces); break;
        default: break;
        }
    }
    return Tarn::eOk;
}

} // namespace kodb
