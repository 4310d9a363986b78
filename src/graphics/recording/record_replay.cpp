// Replay of recorded graphics into a world draw. The replay transform moves what lies outside any recorded model
// transform; a recorded transform pushed at that level takes the replay transform into itself, so that what it
// encloses is moved once, through it. The moved values are kept in the records.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/graphics/interface/clip_boundary.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>

#include "database/entities/entity_imp.h"
#include "graphics/recording/command_buffer_data.h"
#include "graphics/recording/polyline_record.h"
#include "graphics/recording/recording_hooks.h"

#include <cmath>
#include <memory>
#include <string>

namespace kodb {
namespace {

// Infinite coordinates pass this test; it is true only when at least one of the three is not a
// number. Callers use it to pass over a drawing call, not to repair the value.
bool hasNaN(const KoGePoint3d& p)
{
    return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z);
}
bool hasNaN(const KoGeVector3d& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

// Text of the system code page; a byte or pair that stands for no character is dropped.
std::u16string fromCodePage(std::string_view bytes)
{
    // The table is allowed to be null. Bytes below 0x80 then still come through unchanged, while
    // those from 0x80 up are dropped.
    const CodePageTable* table = codePageTable(systemCodePage());
    std::u16string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // char may be signed, in which case a byte such as 0x83 would be negative and pass the
        // test for values below 0x80. The cast keeps it at 131.
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        char16_t unit = byte < 0x80 ? byte : 0;
        if (byte >= 0x80 && table) {
            // A lead byte takes its partner by advancing i inside the subscript, so the loop does
            // not see the second byte again: 0x41, a lead byte and its trail byte give at most two
            // characters. A lead byte at the very end has no partner and is decoded as a single
            // byte, which keeps the read inside the text.
            if (table->isLeadByte(byte) && i + 1 < bytes.size())
                unit = table->decode(byte, static_cast<std::uint8_t>(bytes[++i]));
            else
                unit = table->decode(byte);
        }
        // Zero stands for "no character" here, so a zero byte within the text is dropped as well.
        if (unit != 0)
            text.push_back(unit);
    }
    return text;
}

// The decoded attribute blocks of one mesh or shell, in arrays of their own.
struct DecodedBlock
{
    // Each vector is either empty or holds one entry per element of the block. meshOrShell relies
    // on this: it hands over an array only when the vector is not empty.
    std::vector<std::uint16_t> colors;
    std::vector<std::int64_t> markers;
    std::vector<KoGeVector3d> normals;
    std::vector<std::uint8_t> visibility;
    // Not owned through this pointer: it leads into one of the buffer's id arrays or into
    // ownLayers below, and stays null for a block without layer ids. Copying the struct would
    // leave the copy pointing at the source's ownLayers, so it is passed by reference.
    KoDbObjectId* layers = nullptr;
    KoDbObjectId* linetypes = nullptr;
    /// The ids of a block whose buffer keeps no more id arrays; looked up again at each replay.
    std::vector<KoDbObjectId> ownLayers;
    std::vector<KoDbObjectId> ownLinetypes;
    // The flags as they were read, before resolveIndices rewrites them in the record. Zero means
    // that the block carries nothing, and the drawing call then gets a null pointer for it.
    std::uint32_t flags = 0;
    std::uint32_t orientation = 0;
};

// One pass over a buffer's records. It keeps references to the buffer and to the draw's geometry
// and traits, so these must outlive it. Depth, hidden layer and mapper are state of that one pass,
// and moved values are stored back while it runs; a second run on the same object would move them
// again and start from leftover state.
class Replay
{
public:
    // The transform is copied and compared with the identity once. With an identity transform the
    // move helpers write nothing back, so those values keep their exact recorded bits.
    Replay(CommandBufferData& data, KoGiWorldDraw& draw, KoDbDatabase* database, bool hidesLayers = true)
        : mData(data), mGeometry(draw.geometry()), mTraits(draw.subEntityTraits()), mDatabase(database),
          mTransform(data.transform), mMoves(!data.transform.isEqualTo(KoGeMatrix3d::kIdentity)),
          mHidesLayers(hidesLayers)
    {}

    void run();

private:
    // True only outside recorded matrix and normal pushes. If T is the replay transform and M a
    // matrix pushed at depth 0, pushTransform makes that T times M, so a point p inside already
    // ends up at T M p. Moving p itself as well would apply T twice.
    bool moving() const { return mMoves && mDepth == 0; }
    // The argument at must be the place in the record that p was read from, taken before the
    // cursor advanced past it. The moved point overwrites the recorded one there.
    void move(KoGePoint3d& p, std::uint8_t* at)
    {
        if (moving()) {
            p.transformBy(mTransform);
            RecordCursor::store(at, p);
        }
    }
    // Reads a point, moves it if needed and stores it back. False means the payload ended early;
    // nothing is moved in that case.
    bool readPoint(RecordCursor& cursor, KoGePoint3d& p)
    {
        std::uint8_t* at = cursor.here();
        if (!cursor.point(p))
            return false;
        move(p, at);
        return true;
    }
    // As readPoint, but for a vector, which takes no translation: shifting a drawing by 5 leaves
    // its normals alone. The result is not normalized, so callers that need unit length do that
    // themselves.
    bool readDirection(RecordCursor& cursor, KoGeVector3d& v)
    {
        std::uint8_t* at = cursor.here();
        if (!cursor.vector(v))
            return false;
        if (moving()) {
            v.transformBy(mTransform);
            RecordCursor::store(at, v);
        }
        return true;
    }
    // A length has no direction, so it only takes the scale of the transform: a radius of 2 under
    // a scale of 3 is drawn, and stored, as 6.
    bool readLength(RecordCursor& cursor, double& length)
    {
        std::uint8_t* at = cursor.here();
        if (!cursor.take(length))
            return false;
        if (moving()) {
            length *= mTransform.scale();
            RecordCursor::store(at, length);
        }
        return true;
    }
    // Reads count points in a row and returns whether they may be drawn. False stands both for a
    // payload that ended early and for a rejected point; callers treat the two alike and draw
    // nothing.
    bool readPoints(RecordCursor& cursor, std::uint32_t count, std::vector<KoGePoint3d>& points, bool flattenZ,
                    bool rejectNaN);

    static bool isPrimitive(std::uint32_t opcode);
    void geometry(std::uint32_t opcode, RecordCursor& cursor);
    void circleOrArc(std::uint32_t opcode, RecordCursor& cursor);
    void clipBoundary(RecordCursor& cursor);
    void pushTransform(std::uint32_t opcode, RecordCursor& cursor);
    void trait(std::uint32_t opcode, RecordCursor& cursor);
    void tableTrait(std::uint32_t opcode, RecordCursor& cursor);
    void materialTrait(RecordCursor& cursor);
    void mapperTrait(RecordCursor& cursor);
    void meshOrShell(std::uint32_t opcode, RecordCursor& cursor);
    // Reads one attribute block and leaves the cursor behind it. The blocks follow each other
    // without any offset table, so a block that is misread would shift the ones after it.
    bool decodeBlock(RecordCursor& cursor, BlockKind kind, std::uint32_t count, DecodedBlock& block);
    bool resolveIndices(RecordCursor& cursor, std::uint8_t* flagsAt, std::uint32_t count, bool layer, bool faces,
                        DecodedBlock& block);
    void text(std::uint32_t opcode, RecordCursor& cursor);
    void styledText(std::uint32_t opcode, RecordCursor& cursor);
    void secondVersion(std::uint32_t opcode, RecordCursor& cursor);

    CommandBufferData& mData;
    KoGiWorldGeometry& mGeometry;
    KoGiSubEntityTraits& mTraits;
    KoDbDatabase* mDatabase;
    KoGeMatrix3d mTransform;
    bool mMoves;
    // False when primitives must be replayed whatever the state of their layer, as
    // replayAllRecords asks for.
    bool mHidesLayers;
    // Recorded model transforms pushed and not yet popped.
    std::uint32_t mDepth = 0;
    // Set by tableTrait at each layer change and read by run before each primitive. It starts as
    // false, so primitives ahead of the first layer record are not held back.
    bool mLayerHidden = false;
    // The mapper record that the traits were last given; its mapper lasts as long as the replay.
    MapperRecord mMapper;
};

// The records run strictly in order, because each trait, push and pop acts on what comes after it.
// The size subtraction below needs records of at least 8 bytes; a shorter one would wrap to a huge
// payload size.
void Replay::run()
{
    for (Record& record : mData.records) {
        const std::uint32_t opcode = recordOpcode(record.data());
        RecordCursor cursor(record.data() + kRecordHeadSize, record.size() - kRecordHeadSize);
        // This record draws nothing and sets no trait. It only leaves a mark in the buffer's data
        // for whoever reads it later.
        if (opcode == kKoGiRecordBoundingBoxSave) {
            mData.boundingBoxSave = true;
            continue;
        }
        // The range test relies on the trait opcodes from color to plot style name being numbered
        // without other kinds between them; material and mapper lie outside that range and are
        // named one by one.
        const bool isTrait = (opcode >= kKoGiRecordColor && opcode <= kKoGiRecordPlotStyleName) ||
                             opcode == kKoGiRecordMaterial || opcode == kKoGiRecordMapper;
        // Traits are applied even while the layer is hidden. Otherwise the layer record that ends
        // the hidden stretch would be skipped too, and nothing after it would be drawn.
        if (isTrait)
            trait(opcode, cursor);
        else if (!(mHidesLayers && mLayerHidden && isPrimitive(opcode)))
            geometry(opcode, cursor);
    }
}

// What draws something; transforms, clip boundaries and extents go on while a layer is hidden.
bool Replay::isPrimitive(std::uint32_t opcode)
{
    // Pushes and pops have to stay paired, since what a push encloses may go on after the layer is
    // visible again. The default is true, so a new opcode that changes state rather than draws
    // must be listed here, or it will be lost on hidden layers.
    switch (opcode) {
    case kKoGiRecordExtents:
    case kKoGiRecordPushClipBoundary:
    case kKoGiRecordPopClipBoundary:
    case kKoGiRecordPushMatrix:
    case kKoGiRecordPushNormal:
    case kKoGiRecordPopTransform:
    case kKoGiRecordPushPosition:
    case kKoGiRecordPushScale:
    case kKoGiRecordPushOrientation: return false;
    default: return true;
    }
}

bool Replay::readPoints(RecordCursor& cursor, std::uint32_t count, std::vector<KoGePoint3d>& points, bool flattenZ,
                        bool rejectNaN)
{
    points.resize(count);
    bool drawable = true;
    for (KoGePoint3d& p : points) {
        std::uint8_t* at = cursor.here();
        if (!cursor.point(p))
            return false;
        if (rejectNaN && hasNaN(p))
            drawable = false;
        // Runs before the move, since an infinite z would spread into the other coordinates under
        // a rotation. The point (1, 2, infinity) becomes (1, 2, 0), in the record as well. A point
        // whose x or y is not a number is left as it is.
        if (flattenZ && !std::isfinite(p.z) && !std::isnan(p.x) && !std::isnan(p.y)) {
            p.z = 0.0;
            RecordCursor::store(at, p);
        }
        // Once a point has been rejected, the loop goes on reading so that the cursor ends behind
        // the last point, but later points are no longer moved.
        if (drawable)
            move(p, at);
    }
    return drawable;
}

// A circle or an arc by its centre; one whose radius, normal or start cannot make a curve is passed over before it
// is touched.
void Replay::circleOrArc(std::uint32_t opcode, RecordCursor& cursor)
{
    KoGePoint3d centre;
    KoGeVector3d normal, start;
    double radius = 0.0, sweep = 0.0;
    std::uint32_t arcType = 0;
    const bool arc = opcode == kKoGiRecordArc;
    // The copy reads ahead without moving the real cursor and without writing to the record, so an
    // unusable curve can be refused before any of its values is transformed.
    RecordCursor peek(cursor);
    if (!peek.point(centre) || !peek.take(radius) || !peek.vector(normal) || (arc && !peek.vector(start)))
        return;
    // A radius of exactly 0 passes; negative, infinite and not-a-number radii do not. Only an arc
    // has a start vector to compare, since for a circle it was never read.
    if (radius < 0.0 || !std::isfinite(radius) || normal.isZeroLength() || (arc && normal.isEqualTo(start)))
        return;
    // The same fields are now read a second time through the moving helpers, which store the moved
    // values. Normalizing happens only on the value handed to the drawing call, so the record
    // keeps the normal's length.
    if (!readPoint(cursor, centre) || !readLength(cursor, radius) || !readDirection(cursor, normal))
        return;
    if (!arc) {
        (void)mGeometry.circle(centre, radius, normal.normalize());
        return;
    }
    if (!readDirection(cursor, start) || !cursor.take(sweep) || !cursor.take(arcType))
        return;
    (void)mGeometry.circularArc(centre, radius, normal.normalize(), start, sweep, static_cast<KoGiArcType>(arcType));
}

void Replay::clipBoundary(RecordCursor& cursor)
{
    KoGiClipBoundary boundary;
    std::uint32_t count = 0;
    if (!readDirection(cursor, boundary.normal) || !readPoint(cursor, boundary.point) || !cursor.take(count))
        return;
    // The points are two-dimensional, so their count is read first and each is appended as it
    // comes. A payload that ends early returns here with no boundary pushed.
    for (std::uint32_t i = 0; i < count; ++i) {
        KoGePoint2d p;
        if (!cursor.point2d(p))
            return;
        boundary.points.append(p);
    }
    // The fields are read in the order they lie in the record, and && stops at the first that is
    // missing. The push happens only with a completely filled boundary.
    if (cursor.take(boundary.xToClipSpace.entry) && cursor.take(boundary.clipSpaceToModel.entry) &&
        cursor.take(boundary.clippingFront) && cursor.take(boundary.clippingBack) && cursor.take(boundary.frontClipZ) &&
        cursor.take(boundary.backClipZ) && cursor.take(boundary.drawBoundary))
        (void)mGeometry.pushClipBoundary(&boundary);
}

// A pushed matrix or normal; a replay that moves the geometry moves the pushed plane too, in the record as well.
void Replay::pushTransform(std::uint32_t opcode, RecordCursor& cursor)
{
    std::uint8_t* at = cursor.here();
    if (opcode == kKoGiRecordPushMatrix) {
        KoGeMatrix3d matrix;
        if (!cursor.take(matrix.entry))
            return;
        if (moving()) {
            // Multiplying from the left applies the replay transform after the recorded matrix,
            // which is the order an enclosing transform has. The other way round would move points
            // first and then place them by the recorded matrix.
            matrix.preMultBy(mTransform);
            RecordCursor::store(at, matrix.entry);
        }
        (void)mGeometry.pushModelTransform(matrix);
        // Counted only after moving() has been asked: the push itself belongs to the outer level,
        // what follows it to the inner one.
        ++mDepth;
        return;
    }
    KoGeVector3d normal;
    if (!cursor.vector(normal))
        return;
    if (moving()) {
        // A moved plane is no longer the plane of a normal alone: the record becomes a pushed matrix of the
        // same size.
        KoGeMatrix3d matrix = KoGeMatrix3d::planeToWorld(normal);
        matrix.preMultBy(mTransform);
        // The cursor stood at the start of the payload, so the record's head lies 8 bytes before
        // it, with the size in the first 4 and the opcode in the next 4. The size stays; only the
        // opcode and the payload are replaced, and the next replay takes the matrix branch above.
        std::uint8_t* head = at - kRecordHeadSize;
        RecordCursor::store(head + 4, std::uint32_t{kKoGiRecordPushMatrix});
        RecordCursor::store(at, matrix.entry);
        (void)mGeometry.pushModelTransform(matrix);
    } else {
        (void)mGeometry.pushModelTransform(normal);
    }
    ++mDepth;
}

void Replay::geometry(std::uint32_t opcode, RecordCursor& cursor)
{
    KoGePoint3d a, b, c;
    KoGeVector3d normal;
    std::uint32_t count = 0, arcType = 0;
    std::vector<KoGePoint3d> points;
    switch (opcode) {
    case kKoGiRecordExtents: {
        KoGePoint3d extents[2];
        if (cursor.point(extents[0]) && cursor.point(extents[1]))
            mGeometry.setExtents(extents);
        return;
    }
    case kKoGiRecordCircle:
    case kKoGiRecordArc: circleOrArc(opcode, cursor); return;
    case kKoGiRecordCircleThroughPoints:
        if (readPoint(cursor, a) && readPoint(cursor, b) && readPoint(cursor, c))
            (void)mGeometry.circle(a, b, c);
        return;
    case kKoGiRecordArcThroughPoints:
        if (readPoint(cursor, a) && readPoint(cursor, b) && readPoint(cursor, c) && cursor.take(arcType))
            (void)mGeometry.circularArc(a, b, c, static_cast<KoGiArcType>(arcType));
        return;
    // Polylines flatten an infinite z and are refused when a coordinate is not a number. The
    // polygon below does neither, and the polyline with a normal only flattens.
    case kKoGiRecordPolyline:
        if (cursor.take(count) && readPoints(cursor, count, points, true, true))
            (void)mGeometry.polyline(count, points.data(), nullptr, -1);
        return;
    case kKoGiRecordPolygon:
        if (cursor.take(count) && readPoints(cursor, count, points, false, false))
            (void)mGeometry.polygon(count, points.data());
        return;
    case kKoGiRecordPolylineWithNormal:
        if (cursor.take(count) && readPoints(cursor, count, points, true, false) && readDirection(cursor, normal))
            (void)mGeometry.polyline(count, points.data(), &normal, -1);
        return;
    case kKoGiRecordMesh:
    case kKoGiRecordShell: meshOrShell(opcode, cursor); return;
    case kKoGiRecordTextMultibyte:
    case kKoGiRecordText:
    case kKoGiRecordStyledTextMultibyte:
    case kKoGiRecordStyledTextWide:
    case kKoGiRecordStyledText: text(opcode, cursor); return;
    case kKoGiRecordXline:
    case kKoGiRecordRay:
        if (readPoint(cursor, a) && readPoint(cursor, b))
            (void)(opcode == kKoGiRecordXline ? mGeometry.xline(a, b) : mGeometry.ray(a, b));
        return;
    case kKoGiRecordPushClipBoundary: clipBoundary(cursor); return;
    case kKoGiRecordPopClipBoundary: mGeometry.popClipBoundary(); return;
    case kKoGiRecordPushMatrix:
    case kKoGiRecordPushNormal: pushTransform(opcode, cursor); return;
    case kKoGiRecordPopTransform:
        (void)mGeometry.popModelTransform();
        // The depth is unsigned. Without this test a pop that has no counted push would turn 0
        // into 4294967295, and moving() would be false for the rest of the replay.
        if (mDepth > 0)
            --mDepth;
        return;
    case kKoGiRecordLightweightPolyline: {
        std::uint32_t size = 0;
        // The callee gets a bare pointer and a size, so the size must be checked against what is
        // left of the payload first. The transform goes along as a pointer, null when nothing is
        // to be moved.
        if (!cursor.take(size) || size > cursor.left())
            return;
        (void)kodb::replayLightweightPolyline(cursor.here(), size, moving() ? &mTransform : nullptr, mGeometry);
        return;
    }
    default: secondVersion(opcode, cursor); return;
    }
}

// The table indices of a block are looked up once: the ids go to the buffer's id arrays, the area keeps the
// array's position in its first slot, and the block's flags say that it holds ids from now on.
bool Replay::resolveIndices(RecordCursor& cursor, std::uint8_t* flagsAt, std::uint32_t count, bool layer, bool faces,
                            DecodedBlock& block)
{
    KoDbObjectId*& ids = layer ? block.layers : block.linetypes;
    // The start of the index area is kept before the cursor steps over it, because the area is
    // read here and its first slot overwritten further down.
    std::uint8_t* area = cursor.here();
    if (!cursor.skipArray(count, 2, true))
        return false;
    if (count == 0)
        return true; // an empty area has no slot for a position
    // One id per element, even where many share an index. cachedIds later compares this length
    // with the block's count, so repeated indices must not be merged.
    std::vector<KoDbObjectId> found(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int16_t index = 0;
        std::memcpy(&index, area + 2 * std::size_t{i}, 2);
        // A face without a layer of its own is drawn on layer 0.
        found[i] = recordedTableId(faces && index < 1 ? 0 : index, layer, mDatabase);
    }
    // The position has to fit a 16-bit slot, so 65535 is the last array that can be named. With
    // 65536 arrays present the ids stay with the block; record and flags are left alone, and the
    // next replay finds the indices still there.
    if (mData.idArrays.size() > UINT16_MAX) {
        std::vector<KoDbObjectId>& own = layer ? block.ownLayers : block.ownLinetypes;
        own = std::move(found);
        ids = own.data();
        return true;
    }
    const auto position = static_cast<std::uint16_t>(mData.idArrays.size());
    mData.idArrays.push_back(std::move(found));
    // An earlier pointer into another id array survives the push_back: when the outer vector
    // grows, the inner ones are moved and keep their storage. Layers resolved just before
    // linetypes therefore stay valid.
    ids = mData.idArrays.back().data();
    std::uint32_t flags = 0;
    std::memcpy(&flags, flagsAt, 4);
    // The indices bit gives way to the ids bit in the same step as the slot below is written. With
    // three arrays already kept, the slot gets 3 and the next replay reads it as a position; the
    // old bit would have it taken for table index 3.
    flags = layer ? (flags & ~std::uint32_t{kKoGiBlockLayerIndices}) | kKoGiBlockLayerIds
                  : (flags & ~std::uint32_t{kKoGiBlockLinetypeIndices}) | kKoGiBlockLinetypeIds;
    RecordCursor::store(flagsAt, flags);
    RecordCursor::store(area, position);
    return true;
}

bool Replay::decodeBlock(RecordCursor& cursor, BlockKind kind, std::uint32_t count, DecodedBlock& block)
{
    std::uint8_t* flagsAt = cursor.here();
    if (!cursor.take(block.flags))
        return false;
    // A copy from before any rewriting. resolveIndices changes the flags in the record only, so
    // the ids branch is not entered in the same pass for an area that has just been resolved.
    const std::uint32_t flags = block.flags;
    if (flags == 0)
        return true;
    // Reads count values and then, if asked, skips the padding after 2-byte values. Three colors
    // take 6 bytes and are followed by 2 more, so that the next array begins on a multiple of 4.
    auto takeArray = [&](auto& values, std::size_t padTo4) {
        values.resize(count);
        for (auto& v : values)
            if (!cursor.take(v))
                return false;
        return cursor.skip(padTo4 ? static_cast<std::size_t>(paddedSize(count * 2ull) - count * 2ull) : 0);
    };
    auto cachedIds = [&](KoDbObjectId*& ids) {
        std::uint16_t position = 0;
        // The position is read through a temporary copy of the cursor, because the whole area of
        // count slots is skipped afterwards from its start. The array must exist and have exactly
        // count ids; otherwise the drawing call could read past its end.
        if (!RecordCursor(cursor).take(position) || position >= mData.idArrays.size() ||
            mData.idArrays[position].size() != count || !cursor.skipArray(count, 2, true))
            return false;
        ids = mData.idArrays[position].data();
        return true;
    };
    // A vertex block has only normals and one orientation, which is a single value for the whole
    // block and not one per vertex.
    if (kind == BlockKind::vertex) {
        if ((flags & kKoGiBlockNormals) && !takeArray(block.normals, 0))
            return false;
        return !(flags & kKoGiBlockOrientation) || cursor.take(block.orientation);
    }
    // The order of these tests is the order of the arrays in the record. Swapping two of them
    // would read one array as the other.
    if ((flags & kKoGiBlockColors) && !takeArray(block.colors, 1))
        return false;
    if ((flags & kKoGiBlockLayerIndices) &&
        !resolveIndices(cursor, flagsAt, count, true, kind == BlockKind::face, block))
        return false;
    if ((flags & kKoGiBlockLayerIds) && !cachedIds(block.layers))
        return false;
    if ((flags & kKoGiBlockLinetypeIndices) && !resolveIndices(cursor, flagsAt, count, false, false, block))
        return false;
    if ((flags & kKoGiBlockLinetypeIds) && !cachedIds(block.linetypes))
        return false;
    // Markers lie in the record as 4-byte values but are handed over as 64-bit ones, so they are
    // read into a temporary and widened.
    if (flags & kKoGiBlockMarkers) {
        std::vector<std::uint32_t> low;
        if (!takeArray(low, 0))
            return false;
        block.markers.assign(low.begin(), low.end());
    }
    if ((flags & kKoGiBlockNormals) && !takeArray(block.normals, 0))
        return false;
    if (flags & kKoGiBlockVisibility) {
        std::vector<std::uint32_t> wide;
        if (!takeArray(wide, 0))
            return false;
        block.visibility.assign(wide.begin(), wide.end());
    }
    return true;
}

void Replay::meshOrShell(std::uint32_t opcode, RecordCursor& cursor)
{
    BlockCounts counts;
    std::uint32_t rows = 0, columns = 0, vertexCount = 0, faceListSize = 0;
    // The head is walked on a copy first. It checks the counts and the face list against the
    // payload, so the vectors below are sized only from numbers that fit, and the unchecked skips
    // and reads that follow cannot run short.
    RecordCursor head(cursor);
    const bool mesh = opcode == kKoGiRecordMesh;
    if (!(mesh ? walkMeshHead(head, rows, columns, counts) : walkShellHead(head, vertexCount, faceListSize, counts)))
        return;
    std::vector<KoGePoint3d> vertices;
    std::vector<std::int32_t> faceList;
    if (mesh) {
        (void)cursor.skip(8);
        if (!readPoints(cursor, counts.vertices, vertices, false, false))
            return;
    } else {
        (void)cursor.skip(4);
        // Skips the vertex count before the points and the face list size after them; both are
        // already known from the walk.
        if (!readPoints(cursor, counts.vertices, vertices, false, false) || !cursor.skip(4))
            return;
        faceList.resize(faceListSize);
        for (std::int32_t& entry : faceList)
            (void)cursor.take(entry);
    }
    // The data objects below are given pointers into these vectors, so the three blocks must live
    // until the mesh or shell call has returned.
    DecodedBlock edges, faces, verticesBlock;
    if (!decodeBlock(cursor, BlockKind::edge, counts.edges, edges) ||
        !decodeBlock(cursor, BlockKind::face, counts.faces, faces) ||
        !decodeBlock(cursor, BlockKind::vertex, counts.vertices, verticesBlock))
        return;

    KoGiEdgeData edgeData;
    KoGiFaceData faceData;
    KoGiVertexData vertexData;
    if (!edges.colors.empty())
        edgeData.setColors(edges.colors.data());
    edgeData.setLayers(edges.layers);
    edgeData.setLineTypes(edges.linetypes);
    if (!edges.markers.empty())
        edgeData.setSelectionMarkers(edges.markers.data());
    if (!edges.visibility.empty())
        edgeData.setVisibility(edges.visibility.data());
    if (!faces.colors.empty())
        faceData.setColors(faces.colors.data());
    faceData.setLayers(faces.layers);
    if (!faces.markers.empty())
        faceData.setSelectionMarkers(faces.markers.data());
    if (!faces.normals.empty())
        faceData.setNormals(faces.normals.data());
    if (!faces.visibility.empty())
        faceData.setVisibility(faces.visibility.data());
    if (!verticesBlock.normals.empty())
        vertexData.setNormals(verticesBlock.normals.data());
    if (verticesBlock.flags & kKoGiBlockOrientation)
        vertexData.setOrientationFlag(static_cast<KoGiOrientationType>(verticesBlock.orientation));
    // Null tells the drawing call that there are no attributes of this kind at all. An object with
    // nothing set is passed only if the block had flags.
    const KoGiEdgeData* e = edges.flags ? &edgeData : nullptr;
    const KoGiFaceData* f = faces.flags ? &faceData : nullptr;
    const KoGiVertexData* v = verticesBlock.flags ? &vertexData : nullptr;
    if (mesh)
        (void)mGeometry.mesh(rows, columns, vertices.data(), e, f, v);
    else
        (void)mGeometry.shell(vertexCount, vertices.data(), faceListSize, faceList.data(), e, f, v);
}

void Replay::text(std::uint32_t opcode, RecordCursor& cursor)
{
    // The common head is checked on a copy. Styled text starts over with the untouched cursor,
    // since styledText reads and moves these fields itself.
    RecordCursor peek(cursor);
    KoGePoint3d position;
    KoGeVector3d normal, direction;
    double height = 0, width = 0, oblique = 0;
    if (!peek.point(position) || !peek.vector(normal) || !peek.vector(direction))
        return;
    const bool simple = opcode == kKoGiRecordTextMultibyte || opcode == kKoGiRecordText;
    if (!simple) {
        styledText(opcode, cursor);
        return;
    }
    if (!peek.take(height) || !peek.take(width) || !peek.take(oblique))
        return;
    // Tested before anything is moved, so plain text with such a value is left in the record as it
    // was.
    if (hasNaN(position) || hasNaN(normal) || hasNaN(direction) || std::isnan(height) || std::isnan(width) ||
        std::isnan(oblique))
        return;
    std::u16string characters;
    if (opcode == kKoGiRecordText) {
        std::u16string_view units;
        if (!peek.string(units))
            return;
        // The view points into the record and need not end in a zero. Copying it into a string
        // gives the terminated text that c_str() hands over.
        characters = units;
    } else {
        std::string_view bytes;
        if (!peek.string(bytes))
            return;
        characters = fromCodePage(bytes);
    }
    // Only the values that move are read again through the real cursor. Width, oblique angle and
    // characters keep what the copy has read.
    if (!readPoint(cursor, position) || !readDirection(cursor, normal) || !readDirection(cursor, direction) ||
        !readLength(cursor, height))
        return;
    (void)mGeometry.text(position, normal, direction, height, width, oblique, characters.c_str());
}

// Text with its style: the text, its length and raw flag, the style's values and its fonts, as the record's kind
// keeps them. Position, normal, direction and size move with the replay transform.
void Replay::styledText(std::uint32_t opcode, RecordCursor& cursor)
{
    const bool codePage = opcode == kKoGiRecordStyledTextMultibyte;
    const bool extended = opcode == kKoGiRecordStyledText;
    KoGePoint3d position;
    KoGeVector3d normal, direction;
    if (!readPoint(cursor, position) || !readDirection(cursor, normal) || !readDirection(cursor, direction))
        return;
    // One record uses one kind of text throughout, so the same reader serves the characters, the
    // typeface and the font files.
    auto readText = [&](std::u16string& text) {
        if (codePage) {
            std::string_view bytes;
            if (!cursor.string(bytes))
                return false;
            text = fromCodePage(bytes);
            return true;
        }
        std::u16string_view units;
        if (!cursor.string(units))
            return false;
        text = units;
        return true;
    };
    std::u16string characters;
    std::int32_t length = 0, raw = 0;
    kodb::RecordedTextStyle style;
    if (!readText(characters) || !cursor.take(length) || !cursor.take(raw) || !readLength(cursor, style.textSize) ||
        !cursor.take(style.xScale) || !cursor.take(style.obliquingAngle) || !cursor.take(style.trackingPercent))
        return;
    // Five switches are kept by the older layouts and seven by the extended one. The array starts
    // at zero, so bold and italic come out false where the record has none.
    std::int32_t switches[7] = {};
    for (int i = 0; i < (extended ? 7 : 5); ++i)
        if (!cursor.take(switches[i]))
            return;
    style.backward = switches[0] != 0;
    style.upsideDown = switches[1] != 0;
    style.vertical = switches[2] != 0;
    style.underlined = switches[3] != 0;
    style.overlined = switches[4] != 0;
    style.bold = switches[5] != 0;
    style.italic = switches[6] != 0;
    if (extended) {
        if (!cursor.take(style.charSet) || !cursor.take(style.pitchAndFamily) || !readText(style.typeface))
            return;
    }
    // The font file names are in the record only if no typeface is named. Reading them after a
    // typeface would run past the fields that were written.
    if (!extended || style.typeface.empty()) {
        if (!readText(style.fileName) || !readText(style.bigFontFileName))
            return;
    }
    if (hasNaN(position) || hasNaN(normal) || hasNaN(direction) || std::isnan(style.textSize) ||
        std::isnan(style.xScale) || std::isnan(style.obliquingAngle) || std::isnan(style.trackingPercent))
        return;
    (void)kodb::drawRecordedText(mGeometry, position, normal, direction, characters.c_str(), length, raw != 0, style,
                                 codePage);
}

void Replay::secondVersion(std::uint32_t opcode, RecordCursor& cursor)
{
    // The further primitives and pushes need the second geometry interface. Where the draw does
    // not offer it, the record is passed over.
    KoGiWorldGeometry2* geometry = KoGiWorldGeometry2::cast(&mGeometry);
    if (!geometry)
        return;
    std::uint32_t value = 0, count = 0, rows = 0;
    KoGePoint2d offset;
    KoGePoint3d origin;
    KoGeVector3d u, v;
    // The pushes of these records move what follows by themselves; the primitives are moved by pushing the
    // replay transform around them.
    const bool wrap = moving() && opcode >= kKoGiRecordImage;
    // Since the transform is pushed around the call, the primitives below are read with the plain
    // cursor methods. Using readPoint for their origin as well would move them twice.
    auto around = [&](auto call) {
        if (wrap)
            (void)geometry->pushModelTransform(mTransform);
        (void)call();
        if (wrap)
            (void)geometry->popModelTransform();
    };
    switch (opcode) {
    case kKoGiRecordPushPosition:
    case kKoGiRecordPushScale: {
        if (!cursor.take(value) || !cursor.point2d(offset))
            return;
        const auto behavior = static_cast<KoGiTransformBehavior>(value);
        (void)(opcode == kKoGiRecordPushPosition ? geometry->pushPositionTransform(behavior, offset)
                                                 : geometry->pushScaleTransform(behavior, offset));
        return;
    }
    case kKoGiRecordPushOrientation:
        if (cursor.take(value))
            (void)geometry->pushOrientationTransform(static_cast<KoGiTransformBehavior>(value));
        return;
    case kKoGiRecordImage: {
        if (!cursor.take(count) || !cursor.take(rows))
            return;
        // The product is formed in size_t: 70000 columns by 70000 rows make 4.9 billion pixels,
        // which would wrap in 32 bits.
        std::vector<std::uint32_t> pixels(std::size_t{count} * rows);
        for (std::uint32_t& pixel : pixels)
            if (!cursor.take(pixel))
                return;
        if (cursor.point(origin) && cursor.vector(u) && cursor.vector(v) && cursor.take(value))
            around([&] { return geometry->image(count, rows, pixels.data(), origin, u, v, value); });
        return;
    }
    case kKoGiRecordRowOfDots:
        if (cursor.take(count) && cursor.point(origin) && cursor.vector(u))
            around([&] { return geometry->rowOfDots(count, origin, u); });
        return;
    case kKoGiRecordEllipticalArc: {
        double values[5];
        if (cursor.point(origin) && cursor.vector(u) && cursor.take(values) && cursor.take(value))
            around([&] {
                return geometry->ellipticalArc(origin, u, values[0], values[1], values[2], values[3], values[4],
                                               static_cast<KoGiArcType>(value));
            });
        return;
    }
    case kKoGiRecordPolyPolygon: {
        std::uint32_t polygons = 0, outline = 0, pointCount = 0;
        std::vector<KoGePoint3d> points;
        if (!cursor.take(polygons) || !cursor.take(count))
            return;
        points.resize(count);
        for (KoGePoint3d& p : points)
            if (!cursor.point(p))
                return;
        // The record keeps one outline count and one point count: only a single polygon can be drawn from it.
        if (!cursor.take(outline) || !cursor.take(pointCount) || polygons != 1 || outline != 1 || pointCount != count)
            return;
        around([&] { return geometry->polyPolygon(1, &outline, points.data(), count, &pointCount); });
        return;
    }
    default: return;
    }
}

void Replay::trait(std::uint32_t opcode, RecordCursor& cursor)
{
    std::uint32_t value = 0;
    double real = 0.0;
    switch (opcode) {
    case kKoGiRecordColor:
        if (cursor.take(value))
            mTraits.setColor(static_cast<std::uint16_t>(value));
        return;
    case kKoGiRecordLayerName:
    case kKoGiRecordLayerIndex:
    case kKoGiRecordLinetypeName:
    case kKoGiRecordLinetypeIndex: tableTrait(opcode, cursor); return;
    case kKoGiRecordSelectionMarker:
        if (cursor.take(value))
            mTraits.setSelectionMarker(static_cast<std::int32_t>(value));
        return;
    case kKoGiRecordFillType:
        if (cursor.take(value))
            mTraits.setFillType(static_cast<KoGiFillType>(value));
        return;
    case kKoGiRecordTrueColor: {
        KoCmEntityColor color;
        // A value that the color class refuses leaves the previous true color in force.
        if (cursor.take(value) && color.setColor(value) == Tarn::eOk)
            mTraits.setTrueColor(color);
        return;
    }
    case kKoGiRecordLineWeight:
        if (cursor.take(value))
            mTraits.setLineWeight(static_cast<std::int32_t>(value));
        return;
    case kKoGiRecordLinetypeScale:
        if (cursor.take(real))
            mTraits.setLineTypeScale(real);
        return;
    case kKoGiRecordThickness:
        if (cursor.take(real))
            mTraits.setThickness(real);
        return;
    case kKoGiRecordPlotStyleName:
        if (cursor.take(value))
            mTraits.setPlotStyleName(static_cast<KoGiPlotStyleNameType>(value), KoDbObjectId::kNull);
        return;
    case kKoGiRecordMaterial: materialTrait(cursor); return;
    case kKoGiRecordMapper: mapperTrait(cursor); return;
    default: return;
    }
}

// A layer or linetype, by name in the working drawing or by its place in the recorded table.
void Replay::tableTrait(std::uint32_t opcode, RecordCursor& cursor)
{
    const bool layer = opcode == kKoGiRecordLayerName || opcode == kKoGiRecordLayerIndex;
    KoDbObjectId id;
    if (opcode == kKoGiRecordLayerName || opcode == kKoGiRecordLinetypeName) {
        // Names are those of the working drawing.
        std::u16string_view name;
        if (!cursor.string(name))
            return;
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        // The name is copied because a terminated string is needed; the temporary lives until the
        // call is done. Without host services the lookup gets a null database.
        id = recordedTableIdNamed(std::u16string(name).c_str(), layer, host ? host->workingDatabase() : nullptr);
        // An unknown name changes nothing: the earlier layer or linetype stays, and so does the
        // hidden state that goes with the layer.
        if (id.isNull())
            return;
    } else {
        std::uint32_t value = 0;
        if (!cursor.take(value))
            return;
        id = recordedTableId(static_cast<std::int32_t>(value), layer, mDatabase);
    }
    if (layer) {
        mTraits.setLayer(id);
        // Kept in step with the layer just set, so that run can decide for the primitives that
        // follow. Linetypes have no part in this.
        mLayerHidden = recordedLayerHidden(id);
    } else {
        mTraits.setLineType(id);
    }
}

// A material by handle; a handle the drawing does not know gives no material.
void Replay::materialTrait(RecordCursor& cursor)
{
    std::uint64_t handle = 0;
    KoDbObjectId id;
    if (!cursor.take(handle))
        return;
    // The id is set back to null on failure, so that nothing a failed lookup may have written
    // reaches the traits.
    if (mDatabase && handle != 0 && mDatabase->getKoDbObjectId(id, false, KoDbHandle(handle)) != Tarn::eOk)
        id = KoDbObjectId::kNull;
    mTraits.setMaterial(id);
}

// A material mapper, or none: the record holds the settings and the transform either way.
void Replay::mapperTrait(RecordCursor& cursor)
{
    std::uint8_t noMapper = 0;
    std::uint32_t settings[4] = {};
    KoGeMatrix3d transform;
    // The flag is one byte followed by 7 bytes of padding, which puts the settings at offset 8 of
    // the payload.
    if (!cursor.take(noMapper) || !cursor.skip(7))
        return;
    for (std::uint32_t& setting : settings)
        if (!cursor.take(setting))
            return;
    for (auto& row : transform.entry)
        for (double& entry : row)
            if (!cursor.take(entry))
                return;
    // The member is filled only after the whole record has been read, so a short record leaves the
    // mapper given earlier intact. It is a member and not a local because its address is passed
    // on.
    mMapper.noMapper = noMapper;
    mMapper.projection = settings[0];
    mMapper.uTiling = settings[1];
    mMapper.vTiling = settings[2];
    mMapper.autoTransform = settings[3];
    mMapper.transform = transform;
    KoDbImpEntity::applyMapperRecord(&mMapper, &mTraits);
}

} // namespace

// Replays the primitives of hidden layers too, which drawIt leaves out.
void replayAllRecords(CommandBufferData& data, KoGiWorldDraw& draw, KoDbDatabase* database)
{
    Replay(data, draw, database, false).run();
    // The moving helpers have stored their results in the records. If the transform stayed, a
    // point at 10 shifted by 5 would be stored as 15 now and as 20 after the next replay.
    data.transform = KoGeMatrix3d::kIdentity;
}

} // namespace kodb

// False only means that there was no draw to replay into. Records that were passed over are not
// reported. The temporary Replay lasts for this one pass, so hidden layer and depth start afresh
// at each call.
bool KoGiCommandBuffer::drawIt(KoGiWorldDraw* draw, KoDbDatabase* database)
{
    if (!draw)
        return false;
    kodb::Replay(*mData, *draw, database).run();
    mData->transform = KoGeMatrix3d::kIdentity;
    return true;
}
