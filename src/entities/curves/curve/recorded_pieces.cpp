// The entities that recorded graphics stand for: what a proxy entity explodes into.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/record_opcodes.h>

#include "database/proxies/proxy_records.h"
#include "entities/curves/curve/recorded_text.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kodb {

namespace {

// Single-byte strings of recorded graphics are in the system code page, their escapes kept.
std::u16string recordedBytesText(const std::string& bytes)
{
    if (bytes.empty())
        return {};
    std::u16string text(bytes.size() + 1, u'\0');
    const std::int32_t made = MultiByteVUDToWideChar(0, 0, bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                                     text.data(), static_cast<std::int32_t>(text.size()));
    text.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
    return text;
}

// Reads the fields of one record's payload in order; false when a field does not fit.
class Fields
{
public:
    Fields(const std::uint8_t* payload, std::uint32_t size) : mHere(payload), mLeft(size) {}
    bool point(KoGePoint3d& p) { return take(&p.x, 8) && take(&p.y, 8) && take(&p.z, 8); }
    bool vector(KoGeVector3d& v) { return take(&v.x, 8) && take(&v.y, 8) && take(&v.z, 8); }
    bool real(double& value) { return take(&value, 8); }
    bool count(std::uint32_t& value) { return take(&value, 4); }
    bool integer(std::int32_t& value) { return take(&value, 4); }
    bool matrix(KoGeMatrix3d& m) { return take(m.entry, sizeof m.entry); }
    /// A string of UTF-16 units up to its zero unit, or of single bytes of the system code page up to a zero byte;
    /// its bytes are padded to a multiple of four.
    bool wideText(std::u16string& text)
    {
        text.clear();
        char16_t unit = 0;
        while (take(&unit, 2)) {
            if (unit == 0)
                return padding((text.size() + 1) * 2);
            text.push_back(unit);
        }
        return false;
    }
    bool byteText(std::string& text)
    {
        text.clear();
        char byte = 0;
        while (take(&byte, 1)) {
            if (byte == 0)
                return padding(text.size() + 1);
            text.push_back(byte);
        }
        return false;
    }
    bool skip(std::uint64_t bytes)
    {
        if (bytes > mLeft)
            return false;
        mHere += bytes;
        mLeft -= static_cast<std::uint32_t>(bytes);
        return true;
    }

private:
    bool padding(std::size_t bytes) { return skip((4 - bytes % 4) % 4); }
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

// A text record: position, normal, direction, height, width factor and obliquing angle, then its string.
void addText(Fields& fields, bool wide, KoArray<KoDbEntity*>& pieces)
{
    KoGePoint3d position;
    KoGeVector3d normal;
    KoGeVector3d direction;
    double height = 0.0;
    double width = 1.0;
    double oblique = 0.0;
    if (!fields.point(position) || !fields.vector(normal) || !fields.vector(direction) || !fields.real(height) ||
        !fields.real(width) || !fields.real(oblique))
        return;
    std::u16string text;
    if (wide) {
        if (!fields.wideText(text))
            return;
    } else {
        std::string bytes;
        if (!fields.byteText(bytes))
            return;
        text = recordedBytesText(bytes);
    }
    RecordedTextLook look;
    look.height = height;
    look.widthFactor = width;
    look.oblique = oblique;
    if (KoDbEntity* piece = makeRecordedText(position, normal, direction, text, look))
        pieces.append(piece);
}

// A text with a style: the placement, the string and the style's size, width and slant; its fonts are left to the
// style of the drawing the piece goes into.
void addStyledText(Fields& fields, bool wide, KoArray<KoDbEntity*>& pieces)
{
    KoGePoint3d position;
    KoGeVector3d normal;
    KoGeVector3d direction;
    if (!fields.point(position) || !fields.vector(normal) || !fields.vector(direction))
        return;
    std::u16string text;
    if (wide) {
        if (!fields.wideText(text))
            return;
    } else {
        std::string bytes;
        if (!fields.byteText(bytes))
            return;
        text = recordedBytesText(bytes);
    }
    std::int32_t length = -1;
    std::uint32_t raw = 0;
    RecordedTextLook look;
    look.styled = true;
    std::uint32_t flags[5] = {};
    if (!fields.integer(length) || !fields.count(raw) || !fields.real(look.height) || !fields.real(look.widthFactor) ||
        !fields.real(look.oblique) || !fields.real(look.tracking))
        return;
    for (std::uint32_t& flag : flags)
        if (!fields.count(flag))
            return;
    look.backward = flags[0] != 0;
    look.upsideDown = flags[1] != 0;
    look.vertical = flags[2] != 0;
    look.underlined = flags[3] != 0;
    look.overlined = flags[4] != 0;
    if (length >= 0 && static_cast<std::size_t>(length) < text.size())
        text.resize(static_cast<std::size_t>(length));
    if (KoDbEntity* piece = makeRecordedText(position, normal, direction, text, look))
        pieces.append(piece);
}

// A polyline as the lines between its points; a polygon closes.
void addLines(Fields& fields, bool closed, KoArray<KoDbEntity*>& pieces)
{
    std::uint32_t count = 0;
    if (!fields.count(count))
        return;
    std::vector<KoGePoint3d> points;
    for (std::uint32_t i = 0; i < count; ++i) {
        KoGePoint3d p;
        if (!fields.point(p) || !finite(p))
            return;
        points.push_back(p);
    }
    for (std::size_t i = 1; i < points.size(); ++i)
        if (points[i - 1] != points[i])
            pieces.append(new KoDbLine(points[i - 1], points[i]));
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
    if (!fields.point(center) || !fields.real(radius) || !fields.vector(normal) || !fields.vector(start) ||
        !fields.real(sweep) || !(radius > 0) || normal.isZeroLength() || start.isZeroLength() || !std::isfinite(sweep))
        return;
    // Angles are measured in the plane of the normal, from its own x axis.
    KoGeVector3d inPlane = start;
    inPlane.transformBy(KoGeMatrix3d::worldToPlane(normal));
    const double from = std::atan2(inPlane.y, inPlane.x);
    const double to = from + sweep;
    pieces.append(sweep >= 0 ? new KoDbArc(center, normal.normal(), radius, from, to)
                             : new KoDbArc(center, normal.normal(), radius, to, from));
}

// The pieces made by one record, carried through the transform pushed around it.
void placePieces(KoArray<KoDbEntity*>& pieces, std::int32_t from, const KoGeMatrix3d& transform)
{
    if (transform.isEqualTo(KoGeMatrix3d::kIdentity))
        return;
    for (std::int32_t i = from; i < pieces.length(); ++i)
        (void)pieces[i]->transformBy(transform);
}

bool readPoints(Fields& fields, std::uint32_t count, std::vector<KoGePoint3d>& points)
{
    points.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        KoGePoint3d p;
        if (!fields.point(p) || !finite(p))
            return false;
        points.push_back(p);
    }
    return true;
}

// A mesh stays a mesh: a polygon mesh of its rows and columns, open both ways.
void addMesh(Fields& fields, KoArray<KoDbEntity*>& pieces)
{
    std::uint32_t rows = 0, columns = 0;
    if (!fields.count(rows) || !fields.count(columns) || rows < 1 || columns < 1 || rows > 32767 || columns > 32767 ||
        std::uint64_t{rows} * columns * 24 > 0xFFFFFFFFull)
        return;
    std::vector<KoGePoint3d> points;
    if (!readPoints(fields, rows * columns, points))
        return;
    KoArray<KoGePoint3d> vertices;
    for (const KoGePoint3d& p : points)
        vertices.append(p);
    pieces.append(new KoDbPolygonMesh(KoDb::kSimpleMesh, static_cast<std::int16_t>(rows),
                                      static_cast<std::int16_t>(columns), vertices));
}

// A shell comes apart into the visible edges of its faces, one line each.
void addShellEdges(Fields& fields, KoArray<KoDbEntity*>& pieces)
{
    std::uint32_t vertexCount = 0;
    if (!fields.count(vertexCount) || std::uint64_t{vertexCount} * 24 > 0xFFFFFFFFull)
        return;
    std::vector<KoGePoint3d> vertices;
    std::uint32_t listSize = 0;
    if (!readPoints(fields, vertexCount, vertices) || !fields.count(listSize) ||
        std::uint64_t{listSize} * 4 > 0xFFFFFFFFull)
        return;
    std::vector<std::int32_t> list(listSize);
    for (std::int32_t& entry : list)
        if (!fields.integer(entry))
            return;
    // The loops of the list, each an entry with its vertex count (negative for a hole) and its vertices.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> loops; // first index in the list, vertex count
    std::uint64_t edgeCount = 0;
    for (std::uint32_t i = 0; i < listSize;) {
        const std::int64_t n = list[i] < 0 ? -std::int64_t{list[i]} : list[i];
        if (n == 0 || i + 1 + n > listSize)
            return;
        for (std::int64_t k = 1; k <= n; ++k)
            if (list[i + k] < 0 || static_cast<std::uint32_t>(list[i + k]) >= vertexCount)
                return;
        loops.emplace_back(i + 1, static_cast<std::uint32_t>(n));
        edgeCount += static_cast<std::uint64_t>(n);
        i += static_cast<std::uint32_t>(1 + n);
    }
    // The edge block: only the visibility matters here.
    std::vector<std::uint32_t> visibility;
    std::uint32_t flags = 0;
    if (fields.count(flags) && flags != 0) {
        const std::uint64_t padded = (edgeCount * 2 + 3) / 4 * 4;
        const bool ok = (!(flags & kKoGiBlockColors) || fields.skip(padded)) &&
                        (!(flags & (kKoGiBlockLayerIndices | kKoGiBlockLayerIds)) || fields.skip(padded)) &&
                        (!(flags & (kKoGiBlockLinetypeIndices | kKoGiBlockLinetypeIds)) || fields.skip(padded)) &&
                        (!(flags & kKoGiBlockMarkers) || fields.skip(edgeCount * 4));
        if (ok && (flags & kKoGiBlockVisibility)) {
            visibility.resize(static_cast<std::size_t>(edgeCount));
            for (std::uint32_t& v : visibility)
                if (!fields.count(v)) {
                    visibility.clear();
                    break;
                }
        }
    }
    std::size_t edge = 0;
    for (const auto& [first, n] : loops) {
        for (std::uint32_t k = 0; k < n; ++k, ++edge) {
            if (n < 3 || (!visibility.empty() && visibility[edge] == kKoGiInvisible))
                continue;
            const KoGePoint3d& a = vertices[static_cast<std::size_t>(list[first + k])];
            const KoGePoint3d& b = vertices[static_cast<std::size_t>(list[first + (k + 1) % n])];
            if (a != b)
                pieces.append(new KoDbLine(a, b));
        }
    }
}

template <class Unbounded>
void addUnbounded(Fields& fields, KoArray<KoDbEntity*>& pieces)
{
    KoGePoint3d base, through;
    if (!fields.point(base) || !fields.point(through) || !finite(base) || !finite(through) || base == through)
        return;
    auto* piece = new Unbounded;
    (void)piece->setBasePoint(base);
    (void)piece->setUnitDir((through - base).normal());
    pieces.append(piece);
}

} // namespace

Tarn::ErrorStatus explodeRecordedGraphics(const KoGiCommandBuffer& graphics, KoArray<KoDbEntity*>& pieces)
{
    // The transforms pushed around the records, innermost last; what a record makes is carried through them.
    KoGeMatrix3d current = graphics.transform();
    std::vector<KoGeMatrix3d> pushed;
    for (std::uint32_t i = 0; i < graphics.recordCount(); ++i) {
        std::uint32_t size = 0;
        const std::uint8_t* record = graphics.record(i, &size);
        if (!record || size < 8)
            continue;
        std::uint32_t opcode = 0;
        std::memcpy(&opcode, record + 4, sizeof opcode);
        Fields fields(record + 8, size - 8);
        const std::int32_t first = pieces.length();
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
        case kKoGiRecordPolylineWithNormal: addLines(fields, false, pieces); break;
        case kKoGiRecordPolygon: addLines(fields, true, pieces); break;
        case kKoGiRecordMesh: addMesh(fields, pieces); break;
        case kKoGiRecordShell: addShellEdges(fields, pieces); break;
        case kKoGiRecordXline: addUnbounded<KoDbXline>(fields, pieces); break;
        case kKoGiRecordRay: addUnbounded<KoDbRay>(fields, pieces); break;
        case kKoGiRecordTextMultibyte: addText(fields, false, pieces); break;
        case kKoGiRecordText: addText(fields, true, pieces); break;
        case kKoGiRecordStyledTextMultibyte: addStyledText(fields, false, pieces); break;
        case kKoGiRecordStyledTextWide:
        case kKoGiRecordStyledText: addStyledText(fields, true, pieces); break;
        case kKoGiRecordPushMatrix: {
            KoGeMatrix3d matrix;
            if (fields.matrix(matrix)) {
                pushed.push_back(current);
                current.postMultBy(matrix);
            }
            break;
        }
        case kKoGiRecordPushNormal: {
            KoGeVector3d normal;
            if (fields.vector(normal) && !normal.isZeroLength()) {
                pushed.push_back(current);
                current.postMultBy(KoGeMatrix3d::planeToWorld(normal));
            }
            break;
        }
        case kKoGiRecordPushPosition:
        case kKoGiRecordPushScale:
        case kKoGiRecordPushOrientation: pushed.push_back(current); break;
        case kKoGiRecordPopTransform:
            if (!pushed.empty()) {
                current = pushed.back();
                pushed.pop_back();
            }
            break;
        default: break;
        }
        placePieces(pieces, first, current);
    }
    return Tarn::eOk;
}

} // namespace kodb
