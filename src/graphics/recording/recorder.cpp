// The recording draw: every primitive and trait becomes one record, laid out as record_opcodes.h says.

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/graphics/recording/recorder.h>

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/graphics/interface/clip_boundary.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/record_opcodes.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "graphics/recording/polyline_record.h"
#include "graphics/recording/record_layout.h"
#include "graphics/recording/recording_hooks.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kodb {
namespace {

// Builds one record; the size is written when it is added.
class RecordWriter
{
public:
    // Every record opens with two 32-bit words, size then opcode. The size is unknown until the
    // last field is in, so a zero holds its place and addTo() overwrites it.
    explicit RecordWriter(std::uint32_t opcode)
    {
        put(std::uint32_t{0});
        put(opcode);
    }
    // Copies the object's raw bytes, so the argument's type alone fixes the width of the field.
    // That is why callers spell out std::uint32_t{...} or a static_cast for enums, flags and
    // bools: changing such a type changes the record layout. T must be trivially copyable.
    template <typename T>
    RecordWriter& put(const T& value)
    {
        mBytes.append(&value, sizeof(T));
        return *this;
    }
    // Writes no count; the caller puts one first where the layout needs it. With a count of 0 the
    // pointer is not read and may be null.
    RecordWriter& points(std::uint32_t count, const KoGePoint3d* p)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            put(p[i]);
        return *this;
    }
    RecordWriter& zeros(std::size_t count)
    {
        mBytes.appendZeros(count);
        return *this;
    }
    // Padding is measured from `from`, the start of one field or array, and not from the start of
    // the record. Three 16-bit values take 6 bytes and get 2 zeros, wherever in the record they
    // begin.
    RecordWriter& padToFour(std::size_t from)
    {
        return zeros(static_cast<std::size_t>(paddedSize(mBytes.size() - from) - (mBytes.size() - from)));
    }
    std::size_t size() const { return mBytes.size(); }

    // UTF-16 units as they are, then the terminator.
    RecordWriter& wide(const char16_t* text, std::int32_t length)
    {
        const std::size_t from = mBytes.size();
        // A negative length means "up to the terminating zero"; otherwise exactly `length` units
        // are taken, zeros among them. A null text writes the terminator alone. "AB" gives 4 bytes
        // of text and 2 of terminator, then 2 of padding.
        for (std::int32_t i = 0; text && (length < 0 ? text[i] != 0 : i < length); ++i)
            put(text[i]);
        put(char16_t{0});
        return padToFour(from);
    }
    // Units below 128 as themselves, others through the system code page without look-alikes, and what that
    // lacks as "\U+" and four hexadecimal digits. Answers the bytes written before the terminator.
    std::uint32_t singleByte(const char16_t* text, std::int32_t length)
    {
        const std::size_t from = mBytes.size();
        // The table may be null, in which case each unit from 128 up takes the escape branch
        // below.
        const CodePageTable* table = codePageTable(systemCodePage());
        for (std::int32_t i = 0; text && (length < 0 ? text[i] != 0 : i < length); ++i) {
            const char16_t unit = text[i];
            // Each unit is encoded by itself, so a surrogate pair is handled as two separate
            // units. A code of 0 stands for "not in the table".
            const std::uint16_t code = unit < 128 ? unit : table ? table->encode(unit) : 0;
            // The test on `unit` has to stay beside the one on `code`: with an explicit length a
            // zero unit may occur, and its code of 0 would otherwise be taken for a missing
            // character and written as an escape.
            if (unit < 128 || (code != 0 && code < 0x100)) {
                put(static_cast<std::uint8_t>(code));
            } else if (code != 0) {
                // A two-byte code goes out high byte first, whatever the byte order of the
                // machine; a single 16-bit put would follow the machine instead.
                put(static_cast<std::uint8_t>(code >> 8)).put(static_cast<std::uint8_t>(code));
            } else {
                // Seven characters and the terminator fill the array exactly, since a 16-bit unit
                // never needs more than four hexadecimal digits. Unit 0x4E2D becomes \U+4E2D.
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\U+%04X", static_cast<unsigned>(unit));
                // Stops at 7 to leave out the terminator that snprintf wrote; the string gets a
                // single one after the loop.
                for (int k = 0; k < 7; ++k)
                    put(static_cast<std::uint8_t>(escape[k]));
            }
        }
        // Taken before the terminator and the padding go in, so neither is counted.
        const auto written = static_cast<std::uint32_t>(mBytes.size() - from);
        put(std::uint8_t{0});
        padToFour(from);
        return written;
    }

    void addTo(KoGiCommandBuffer& buffer)
    {
        // The size covers the whole record: both header words, the fields and any padding. A
        // record without fields, such as a transform pop, has size 8.
        const auto size = static_cast<std::uint32_t>(mBytes.size());
        std::memcpy(mBytes.data(), &size, 4);
        // A record that does not hold together (a shell whose face list names missing vertices) is not kept.
        (void)buffer.addRecord(mBytes.data(), size);
    }

private:
    // The bytes of the record: most are a few points or traits long and stay in the writer itself, which the
    // buffer copies from; a longer one moves to the heap once.
    class Bytes
    {
    public:
        std::size_t size() const { return mSize; }
        // An empty heap vector means that the bytes are still inline. This holds because grow()
        // moves to the heap only when the total exceeds the inline array, so the vector is never
        // empty after the move. The pointer is valid until the next append.
        std::uint8_t* data() { return mHeap.empty() ? mInline.data() : mHeap.data(); }
        // `bytes` must not point into this record: grow() may move the storage before the copy is
        // made.
        void append(const void* bytes, std::size_t count) { std::memcpy(grow(count), bytes, count); }
        void appendZeros(std::size_t count) { std::memset(grow(count), 0, count); }

    private:
        // Room for `count` more bytes at the end; where they go.
        std::uint8_t* grow(std::size_t count)
        {
            const std::size_t at = mSize;
            // With 120 bytes held, 8 more still fit the 128 inline ones. With 24 more the total is
            // 144, so the 120 are copied to the heap, the vector is resized to 144 and the new
            // bytes start at offset 120.
            if (mHeap.empty() && at + count <= mInline.size()) {
                mSize += count;
                return mInline.data() + at;
            }
            // Done once, on the first overflow. Only the first `at` bytes are copied, as the rest
            // of the inline array has not been written.
            if (mHeap.empty())
                mHeap.assign(mInline.begin(), mInline.begin() + static_cast<std::ptrdiff_t>(at));
            mHeap.resize(at + count);
            mSize += count;
            return mHeap.data() + at;
        }

        // Deliberately has no initializer, which spares clearing 128 bytes for each record. Only
        // the first mSize bytes hold values, so nothing may read past them.
        std::array<std::uint8_t, 128> mInline;
        std::vector<std::uint8_t> mHeap;
        std::size_t mSize = 0;
    };
    Bytes mBytes;
};

} // namespace

// The traits a drawable sets while it is being recorded. A setter keeps the value for the matching
// getter and adds a record to the draw's buffer; where a setter turns a value down, it does
// neither. The values last as long as the draw object and are not reset between recordings.
class ProxySubEntityTraitsImp : public KoGiDrawableTraits
{
public:
    explicit ProxySubEntityTraitsImp(ProxyWorldDrawImp& draw) : mDraw(draw) {}

    void setColor(std::uint16_t index) override;
    void setTrueColor(const KoCmEntityColor& color) override;
    void setLayer(KoDbObjectId id) override;
    void setLineType(KoDbObjectId id) override;
    void setSelectionMarker(std::int64_t marker) override;
    void setFillType(KoGiFillType type) override;
    void setLineWeight(std::int32_t weight) override;
    void setLineTypeScale(double scale) override;
    void setThickness(double thickness) override;
    void setPlotStyleName(KoGiPlotStyleNameType type, KoDbObjectId id) override;
    void setMaterial(KoDbObjectId id) override;
    void setMapper(const KoGiMapper* mapper) override;

    std::uint16_t color() const override { return mColorIndex; }
    KoCmEntityColor trueColor() const override { return mColor; }
    KoDbObjectId layerId() const override { return mLayer; }
    KoDbObjectId lineTypeId() const override { return mLinetype; }
    KoGiFillType fillType() const override { return mFill; }
    std::int32_t lineWeight() const override { return mLineWeight; }
    double lineTypeScale() const override { return mScale; }
    double thickness() const override { return mThickness; }
    KoGiPlotStyleNameType plotStyleName(KoDbObjectId& id) const override
    {
        id = mPlotStyle;
        return mPlotStyleType;
    }
    KoDbObjectId materialId() const override { return mMaterial; }
    const KoGiMapper* mapper() const override { return mMapper; }
    // Answers the full 64-bit marker, including one too large to have been recorded.
    std::int64_t selectionMarker() const { return mMarker; }

private:
    void record(RecordWriter& record);

    ProxyWorldDrawImp& mDraw;
    // The values from here on are what the getters answer before a setter is called. They are not
    // recorded by themselves: a drawable that sets no color leaves no color record.
    std::uint16_t mColorIndex = 7;
    KoCmEntityColor mColor;
    KoDbObjectId mLayer;
    KoDbObjectId mLinetype;
    std::int64_t mMarker = 0;
    KoGiFillType mFill = kKoGiFillAlways;
    std::int32_t mLineWeight = 0;
    double mScale = 1.0;
    double mThickness = 0.0;
    KoGiPlotStyleNameType mPlotStyleType = kKoGiPlotStyleByLayer;
    KoDbObjectId mPlotStyle;
    KoDbObjectId mMaterial;
    // Borrowed from the caller and handed back by mapper() as the same pointer, so it is good only
    // while the caller's mapper lives.
    const KoGiMapper* mMapper = nullptr;
};

// Turns each primitive into a record of the owning draw. The object holds nothing but the
// reference to that draw, which is how its const methods can still add records and change the clip
// and nesting depths.
class ProxyWorldGeometryImp : public KoGiWorldGeometry2
{
public:
    explicit ProxyWorldGeometryImp(ProxyWorldDrawImp& draw) : mDraw(draw) {}

    // Both transforms are identity whatever has been pushed: pushes and pops become records of
    // their own and are not accumulated here, and coordinates are recorded as the drawable gives
    // them.
    void getModelToWorldTransform(KoGeMatrix3d& transform) const override { transform = KoGeMatrix3d::kIdentity; }
    void getWorldToModelTransform(KoGeMatrix3d& transform) const override { transform = KoGeMatrix3d::kIdentity; }
    bool pushModelTransform(const KoGeVector3d& normal) override;
    bool pushModelTransform(const KoGeMatrix3d& transform) override;
    bool popModelTransform() override;
    // Declares the shared primitives that are defined below, such as circle, mesh, shell, text and
    // pline.
    KOGI_GEOMETRY_PRIMITIVE_OVERRIDES;
    bool draw(KoGiDrawable* drawable) const override;
    bool pushClipBoundary(KoGiClipBoundary* boundary) override;
    void popClipBoundary() override;
    void setExtents(const KoGePoint3d* newExtents) const override;
    bool pushPositionTransform(KoGiTransformBehavior behavior, const KoGePoint2d& offset) override;
    bool pushScaleTransform(KoGiTransformBehavior behavior, const KoGePoint2d& extents) override;
    bool pushOrientationTransform(KoGiTransformBehavior behavior) override;
    bool popTransform() override;
    bool image(std::uint32_t columns, std::uint32_t rows, const std::uint32_t* pixels, const KoGePoint3d& origin,
               const KoGeVector3d& u, const KoGeVector3d& v, std::uint32_t mode) const override;
    bool rowOfDots(std::uint32_t count, const KoGePoint3d& first, const KoGeVector3d& step) const override;
    bool ellipticalArc(const KoGePoint3d& center, const KoGeVector3d& normal, double majorAxisLength,
                       double minorAxisLength, double startAngle, double endAngle, double tiltAngle,
                       KoGiArcType arcType) const override;
    bool polyPolygon(std::uint32_t polygonCount, const std::uint32_t* outlineCounts, const KoGePoint3d* points,
                     std::uint32_t pointCount, const std::uint32_t* counts) const override;

private:
    bool record(RecordWriter& record) const;
    // The three blocks share one scheme: a word of flags, then an array for each flag that is set,
    // in a fixed order. The data objects are asked only for pointers, so the caller must work out
    // `count` itself.
    static void edgeBlock(RecordWriter& record, std::uint32_t count, const KoGiEdgeData* data);
    static void faceBlock(RecordWriter& record, std::uint32_t count, const KoGiFaceData* data);
    static void vertexBlock(RecordWriter& record, std::uint32_t count, const KoGiVertexData* data);

    ProxyWorldDrawImp& mDraw;
};

// Joins the geometry and the traits to one buffer, database and format version. Both parts hold a
// reference back to this object and send their records through add(), so records land in the order
// of the drawable's calls. ProxyContextImp sets the buffer and the database for the length of one
// recording.
class ProxyWorldDrawImp : public KoGiWorldDraw
{
public:
    explicit ProxyWorldDrawImp(ProxyContextImp& context) : mContext(context), mGeometry(*this), mTraits(*this) {}

    KoGiSubEntityTraits& subEntityTraits() const override { return const_cast<ProxySubEntityTraitsImp&>(mTraits); }
    KoRxObject* rawGeometry() const override { return const_cast<ProxyWorldGeometryImp*>(&mGeometry); }
    KoGiContext* context() override { return &mContext; }
    bool regenAbort() const override { return false; }
    // Tells the drawable that it is being drawn for a proxy record and not for a screen, so it can
    // choose what to draw accordingly.
    KoGiRegenType regenType() const override { return kKoGiSaveWorldDrawForProxy; }
    bool isDragging() const override { return false; }
    std::uint32_t numberOfIsolines() const override { return kodb::recordedIsolines(mDatabase); }
    double deviation(KoGiDeviationType type, const KoGePoint3d& point) const override
    {
        // The current viewport of the drawing's document decides; a drawing seen in none deviates by nothing.
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
        const KoViewport* viewport =
            mDatabase && services ? services->koGetDocsCurVP(getGlobalsOf(mDatabase)) : nullptr;
        // A viewport is found only when mDatabase is set, so the facetres() call needs no null
        // test of its own.
        return viewport ? kodbViewportDeviation(*viewport, type, point, mDatabase->facetres()) : 0.0;
    }
    KoGiWorldGeometry& geometry() const override { return const_cast<ProxyWorldGeometryImp&>(mGeometry); }

    void add(RecordWriter& record)
    {
        // Outside a recording there is no buffer and the record is dropped. Code that holds the
        // object from ProxyContextImp::worldDraw() may still call it then, but leaves no trace.
        if (mBuffer)
            record.addTo(*mBuffer);
    }

    ProxyContextImp& mContext;
    ProxyWorldGeometryImp mGeometry;
    ProxySubEntityTraitsImp mTraits;
    // Neither pointer is owned. Both are null except while ProxyContextImp::record() runs.
    KoGiCommandBuffer* mBuffer = nullptr;
    KoDbDatabase* mDatabase = nullptr;
    // Decides which opcodes and text encodings are used and which traits are taken. Unlike the
    // buffer and the database, it keeps its value after a recording.
    std::int32_t mVersion = ProxyContextImp::kNewestVersion;
    // Clip boundaries pushed and not yet popped; the context answers isBoundaryClipping() from it.
    std::uint32_t mClipDepth = 0;
    // Counts drawables drawn from within another one. The outermost drawable is drawn at depth 0.
    std::uint32_t mNestingDepth = 0;
};

// ---- geometry ----

bool ProxyWorldGeometryImp::record(RecordWriter& record) const
{
    // The answer is always false, so that a primitive can end in `return record(r)`. pline()
    // depends on the difference: it answers true when it has taken nothing.
    mDraw.add(record);
    return false;
}

void ProxyWorldGeometryImp::setExtents(const KoGePoint3d* extents) const
{
    // Reads exactly two points, so `extents` must address a pair.
    RecordWriter r(kKoGiRecordExtents);
    (void)record(r.points(2, extents));
}

bool ProxyWorldGeometryImp::circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) const
{
    RecordWriter r(kKoGiRecordCircle);
    return record(r.put(center).put(radius).put(normal));
}

bool ProxyWorldGeometryImp::circle(const KoGePoint3d& first, const KoGePoint3d& second, const KoGePoint3d& third) const
{
    RecordWriter r(kKoGiRecordCircleThroughPoints);
    return record(r.put(first).put(second).put(third));
}

bool ProxyWorldGeometryImp::circularArc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal,
                                        const KoGeVector3d& startVector, double sweepAngle, KoGiArcType arcType) const
{
    RecordWriter r(kKoGiRecordArc);
    // The order of the puts is the layout of the record, here and in the other primitives;
    // swapping two of them changes what a reader finds. The braces widen the arc type to four
    // bytes whatever the size of the enum.
    return record(r.put(center).put(radius).put(normal).put(startVector).put(sweepAngle).put(std::uint32_t{arcType}));
}

bool ProxyWorldGeometryImp::circularArc(const KoGePoint3d& start, const KoGePoint3d& point, const KoGePoint3d& end,
                                        KoGiArcType arcType) const
{
    RecordWriter r(kKoGiRecordArcThroughPoints);
    return record(r.put(start).put(point).put(end).put(std::uint32_t{arcType}));
}

// The last parameter, a 64-bit integer, has no place in the record and is ignored.
bool ProxyWorldGeometryImp::polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d* normal,
                                     std::int64_t) const
{
    // A normal is kept from kZsf2000 on, but for versions before kZsf2007Beta the database can
    // still have it dropped. From kZsf2007Beta on that hook is not asked. Where the normal is
    // dropped, the plain opcode must go with it, since the opcode is what tells whether a normal
    // follows the points.
    const bool withNormal = normal && mDraw.mVersion >= KoDb::kZsf2000 &&
                            !(mDraw.mVersion < KoDb::kZsf2007Beta && kodb::dropsOldPolylineNormals(mDraw.mDatabase));
    RecordWriter r(withNormal ? kKoGiRecordPolylineWithNormal : kKoGiRecordPolyline);
    r.put(count).points(count, points);
    if (withNormal)
        r.put(*normal);
    return record(r);
}

bool ProxyWorldGeometryImp::polygon(std::uint32_t count, const KoGePoint3d* points) const
{
    RecordWriter r(kKoGiRecordPolygon);
    return record(r.put(count).points(count, points));
}

namespace {

// Layers and linetypes of edges and faces are recorded by their places in their tables, 16 bits each; an id that
// is no record of the table is recorded as -1.
void recordTableIndices(RecordWriter& record, std::uint32_t count, const KoDbObjectId* ids, bool layer)
{
    // The array is padded as a unit and not element by element: five indices take 10 bytes and 2
    // of padding. The -1 of an unknown id is stored as 0xFFFF.
    const std::size_t from = record.size();
    for (std::uint32_t i = 0; i < count; ++i)
        record.put(static_cast<std::uint16_t>(kodb::recordedTableIndexOf(ids[i], layer)));
    record.padToFour(from);
}

void recordColors(RecordWriter& record, std::uint32_t count, const std::uint16_t* colors)
{
    const std::size_t from = record.size();
    for (std::uint32_t i = 0; i < count; ++i)
        record.put(colors[i]);
    record.padToFour(from);
}

} // namespace

void ProxyWorldGeometryImp::edgeBlock(RecordWriter& record, std::uint32_t count, const KoGiEdgeData* data)
{
    std::uint32_t flags = 0;
    // Without data, or with nothing to describe, the flags stay 0 and no array follows.
    if (data && count > 0) {
        flags |= data->colors() ? std::uint32_t{kKoGiBlockColors} : 0u;
        flags |= data->layerIds() ? std::uint32_t{kKoGiBlockLayerIndices} : 0u;
        flags |= data->linetypeIds() ? std::uint32_t{kKoGiBlockLinetypeIndices} : 0u;
        flags |= data->selectionMarkers() ? std::uint32_t{kKoGiBlockMarkers} : 0u;
        flags |= data->visibility() ? std::uint32_t{kKoGiBlockVisibility} : 0u;
    }
    // Written even when it is 0, because a reader needs the word to know that no arrays follow.
    // The arrays below must keep this order, as nothing but the flags marks where one begins.
    record.put(flags);
    if (flags & kKoGiBlockColors)
        recordColors(record, count, data->colors());
    if (flags & kKoGiBlockLayerIndices)
        recordTableIndices(record, count, data->layerIds(), true);
    if (flags & kKoGiBlockLinetypeIndices)
        recordTableIndices(record, count, data->linetypeIds(), false);
    // Markers take four bytes each, so this array and the visibility one need no padding, unlike
    // the 16-bit colors and indices.
    if (flags & kKoGiBlockMarkers)
        for (std::uint32_t i = 0; i < count; ++i)
            record.put(static_cast<std::uint32_t>(data->selectionMarkers()[i]));
    if (flags & kKoGiBlockVisibility)
        for (std::uint32_t i = 0; i < count; ++i)
            record.put(std::uint32_t{data->visibility()[i]});
}

// Differs from the edge block in two ways: faces have no linetypes, and their normals stand
// between the markers and the visibility.
void ProxyWorldGeometryImp::faceBlock(RecordWriter& record, std::uint32_t count, const KoGiFaceData* data)
{
    std::uint32_t flags = 0;
    if (data && count > 0) {
        flags |= data->colors() ? std::uint32_t{kKoGiBlockColors} : 0u;
        flags |= data->layerIds() ? std::uint32_t{kKoGiBlockLayerIndices} : 0u;
        flags |= data->selectionMarkers() ? std::uint32_t{kKoGiBlockMarkers} : 0u;
        flags |= data->normals() ? std::uint32_t{kKoGiBlockNormals} : 0u;
        flags |= data->visibility() ? std::uint32_t{kKoGiBlockVisibility} : 0u;
    }
    record.put(flags);
    if (flags & kKoGiBlockColors)
        recordColors(record, count, data->colors());
    if (flags & kKoGiBlockLayerIndices)
        recordTableIndices(record, count, data->layerIds(), true);
    if (flags & kKoGiBlockMarkers)
        for (std::uint32_t i = 0; i < count; ++i)
            record.put(static_cast<std::uint32_t>(data->selectionMarkers()[i]));
    if (flags & kKoGiBlockNormals)
        for (std::uint32_t i = 0; i < count; ++i)
            record.put(data->normals()[i]);
    if (flags & kKoGiBlockVisibility)
        for (std::uint32_t i = 0; i < count; ++i)
            record.put(std::uint32_t{data->visibility()[i]});
}

void ProxyWorldGeometryImp::vertexBlock(RecordWriter& record, std::uint32_t count, const KoGiVertexData* data)
{
    std::uint32_t flags = 0;
    if (data) {
        // Normals come one for each vertex and so need a count above 0. The orientation is a
        // single value for the whole block and is tested without the count.
        flags |= data->normals() && count > 0 ? std::uint32_t{kKoGiBlockNormals} : 0u;
        flags |= data->orientationFlag() != kKoGiNoOrientation ? std::uint32_t{kKoGiBlockOrientation} : 0u;
    }
    record.put(flags);
    if (flags & kKoGiBlockNormals)
        for (std::uint32_t i = 0; i < count; ++i)
            record.put(data->normals()[i]);
    if (flags & kKoGiBlockOrientation)
        record.put(static_cast<std::uint32_t>(data->orientationFlag()));
}

bool ProxyWorldGeometryImp::mesh(std::uint32_t rows, std::uint32_t columns, const KoGePoint3d* vertices,
                                 const KoGiEdgeData* edgeData, const KoGiFaceData* faceData,
                                 const KoGiVertexData* vertexData) const
{
    // The edge and face counts below subtract from unsigned values and would wrap to huge numbers
    // for an empty grid.
    if (rows == 0 || columns == 0)
        return false;
    const std::uint64_t count = std::uint64_t{rows} * columns;
    RecordWriter r(kKoGiRecordMesh);
    r.put(rows).put(columns).points(static_cast<std::uint32_t>(count), vertices);
    // A grid has rows * (columns - 1) edges one way and (rows - 1) * columns the other, which adds
    // up to 2 * count - rows - columns. For 3 rows of 4 vertices that is 24 - 7 = 17 edges, with 2
    // * 3 = 6 faces. A single vertex gives 0 of both.
    edgeBlock(r, static_cast<std::uint32_t>(2 * count - rows - columns), edgeData);
    faceBlock(r, (rows - 1) * (columns - 1), faceData);
    vertexBlock(r, static_cast<std::uint32_t>(count), vertexData);
    return record(r);
}

bool ProxyWorldGeometryImp::shell(std::uint32_t vertexCount, const KoGePoint3d* vertices, std::uint32_t faceListSize,
                                  const std::int32_t* faceList, const KoGiEdgeData* edgeData,
                                  const KoGiFaceData* faceData, const KoGiVertexData* vertexData) const
{
    // The edge and face data come without lengths, so the list is walked first to count them. Each
    // loop is a vertex count followed by that many indices; a negative count adds edges but no
    // face, as a hole does. For {4, 0, 1, 2, 3, -3, 4, 5, 6} the result is 7 edges and 1 face.
    std::uint32_t edges = 0, faces = 0;
    for (std::uint32_t i = 0; i < faceListSize;) {
        const std::int32_t loop = faceList[i];
        // A zero count describes no loop, and the smallest 32-bit integer has no positive
        // counterpart for std::abs. Either one gives up the whole shell before a record is begun.
        if (loop == 0 || loop == std::numeric_limits<std::int32_t>::min())
            return false;
        edges += static_cast<std::uint32_t>(std::abs(loop));
        faces += loop > 0 ? 1 : 0;
        // Steps over the indices and, with the 1, over the count itself. In the list above, `i`
        // goes from 0 to 5 and then to 9, the end.
        i += static_cast<std::uint32_t>(std::abs(loop)) + 1;
    }
    RecordWriter r(kKoGiRecordShell);
    r.put(vertexCount).points(vertexCount, vertices).put(faceListSize);
    for (std::uint32_t i = 0; i < faceListSize; ++i)
        r.put(faceList[i]);
    edgeBlock(r, edges, edgeData);
    faceBlock(r, faces, faceData);
    vertexBlock(r, vertexCount, vertexData);
    return record(r);
}

bool ProxyWorldGeometryImp::text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                                 double height, double width, double oblique, const char16_t* message) const
{
    // The encoding and the opcode must change together, as a reader learns from the opcode how
    // wide the characters are. The limit is inclusive: kZsf2007 itself still gets code-page text.
    const bool singleByte = mDraw.mVersion <= KoDb::kZsf2007;
    RecordWriter r(singleByte ? kKoGiRecordTextMultibyte : kKoGiRecordText);
    r.put(position).put(normal).put(direction).put(height).put(width).put(oblique);
    // The -1 reads the message up to its terminating zero; a null message is recorded as an empty
    // string.
    if (singleByte)
        (void)r.singleByte(message, -1);
    else
        r.wide(message, -1);
    return record(r);
}

// Formats up to version 25 keep code-page text and name an outline font by its file; later ones keep UTF-16
// text, bold, italic and the typeface beside the shape fonts.
bool ProxyWorldGeometryImp::text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                                 const char16_t* message, std::int32_t length, bool raw,
                                 const KoGiTextStyle& style) const
{
    const bool singleByte = mDraw.mVersion <= KoDb::kZsf2007;
    const kodb::RecordedTextStyle values = kodb::recordedTextStyle(style);
    RecordWriter r(singleByte ? kKoGiRecordStyledTextMultibyte : kKoGiRecordStyledText);
    r.put(position).put(normal).put(direction);
    // The message is read to its terminator here too, so it must have one. `length` does not cut
    // it, but is recorded as a field of its own after the text.
    if (singleByte)
        (void)r.singleByte(message, -1);
    else
        r.wide(message, -1);
    r.put(length).put(static_cast<std::int32_t>(raw));
    r.put(values.textSize).put(values.xScale).put(values.obliquingAngle).put(values.trackingPercent);
    // The five flags take four bytes each, and their order in this list is their order in the
    // record.
    for (const bool on : {values.backward, values.upsideDown, values.vertical, values.underlined, values.overlined})
        r.put(static_cast<std::int32_t>(on));
    if (singleByte) {
        // A typeface "Sans" is written as "Sans.ttf"; without a typeface the shape font's file
        // name is written as it stands. The older record thus has one field for either kind of
        // font.
        const std::u16string font = values.typeface.empty() ? values.fileName : values.typeface + u".ttf";
        (void)r.singleByte(font.c_str(), -1);
        (void)r.singleByte(values.bigFontFileName.c_str(), -1);
        return record(r);
    }
    r.put(static_cast<std::int32_t>(values.bold)).put(static_cast<std::int32_t>(values.italic));
    r.put(values.charSet).put(values.pitchAndFamily);
    // The record's layout always carries both font file names; a reader takes them only without a typeface.
    r.wide(values.typeface.c_str(), -1);
    r.wide(values.fileName.c_str(), -1);
    r.wide(values.bigFontFileName.c_str(), -1);
    return record(r);
}

bool ProxyWorldGeometryImp::xline(const KoGePoint3d& first, const KoGePoint3d& second) const
{
    RecordWriter r(kKoGiRecordXline);
    return record(r.put(first).put(second));
}

bool ProxyWorldGeometryImp::ray(const KoGePoint3d& basePoint, const KoGePoint3d& throughPoint) const
{
    RecordWriter r(kKoGiRecordRay);
    return record(r.put(basePoint).put(throughPoint));
}

// From version 25 a polyline drawn whole is kept as its binary filing; older versions, and a run of segments,
// are not taken, and the polyline draws itself segment by segment.
bool ProxyWorldGeometryImp::pline(const KoDbPolyline& polyline, std::uint32_t fromIndex,
                                  std::uint32_t segmentCount) const
{
    std::vector<std::uint8_t> bytes;
    // Zero for both index and count means the whole polyline. The filing comes last in the
    // condition, so it is not attempted for a version or a run that is turned down anyway. True
    // tells the polyline that nothing was recorded; after a record the answer is false.
    if (mDraw.mVersion < KoDb::kZsf2007 || fromIndex != 0 || segmentCount != 0 ||
        !kodb::recordLightweightPolyline(polyline, bytes))
        return true;
    RecordWriter r(kKoGiRecordLightweightPolyline);
    r.put(static_cast<std::uint32_t>(bytes.size()));
    for (std::uint8_t byte : bytes)
        r.put(byte);
    // These three bytes follow whatever the length of the filing is, and the byte count written
    // above leaves them out.
    r.zeros(3);
    return record(r);
}

// The nested drawable writes into the same buffer through the same traits object, so its records
// follow the outer one's in sequence, and traits it sets stay in force for the outer drawable
// afterwards.
bool ProxyWorldGeometryImp::draw(KoGiDrawable* drawable) const
{
    if (!drawable)
        return false;
    (void)drawable->setAttributes(&mDraw.mTraits);
    // Raised only around worldDraw(), so isNesting() is true while the nested drawable draws but
    // not yet while it sets its attributes, unless the outer one is nested itself.
    ++mDraw.mNestingDepth;
    (void)drawable->worldDraw(&mDraw);
    --mDraw.mNestingDepth;
    return false;
}

bool ProxyWorldGeometryImp::pushClipBoundary(KoGiClipBoundary* boundary)
{
    if (!boundary)
        return false;
    RecordWriter r(kKoGiRecordPushClipBoundary);
    // The number of points precedes them, because the fields after the list can be found only
    // through it.
    r.put(boundary->normal).put(boundary->point).put(static_cast<std::uint32_t>(boundary->points.length()));
    for (int i = 0; i < boundary->points.length(); ++i)
        r.put(boundary->points[i]);
    r.put(boundary->xToClipSpace.entry).put(boundary->clipSpaceToModel.entry);
    r.put(boundary->clippingFront).put(boundary->clippingBack).put(boundary->frontClipZ).put(boundary->backClipZ);
    r.put(boundary->drawBoundary);
    // Counted only for a boundary that was given; the null case above has returned without a
    // record or a change of depth.
    ++mDraw.mClipDepth;
    return record(r);
}

void ProxyWorldGeometryImp::popClipBoundary()
{
    // A pop without an open boundary leaves no record, and the unsigned depth cannot wrap below
    // zero.
    if (mDraw.mClipDepth == 0)
        return;
    --mDraw.mClipDepth;
    RecordWriter r(kKoGiRecordPopClipBoundary);
    (void)record(r);
}

bool ProxyWorldGeometryImp::pushModelTransform(const KoGeVector3d& normal)
{
    RecordWriter r(kKoGiRecordPushNormal);
    // The normal is recorded as given; no matrix is worked out from it here.
    return record(r.put(normal).zeros(104));
}

bool ProxyWorldGeometryImp::pushModelTransform(const KoGeMatrix3d& transform)
{
    RecordWriter r(kKoGiRecordPushMatrix);
    // `entry` is an array and is passed by reference, so a single put writes all its elements.
    return record(r.put(transform.entry));
}

// No depth is kept for transforms, unlike clip boundaries: each pop is recorded, and keeping
// pushes and pops in balance is up to the drawable.
bool ProxyWorldGeometryImp::popModelTransform()
{
    RecordWriter r(kKoGiRecordPopTransform);
    return record(r);
}

bool ProxyWorldGeometryImp::pushPositionTransform(KoGiTransformBehavior behavior, const KoGePoint2d& offset)
{
    RecordWriter r(kKoGiRecordPushPosition);
    return record(r.put(std::uint32_t{behavior}).put(offset));
}

bool ProxyWorldGeometryImp::pushScaleTransform(KoGiTransformBehavior behavior, const KoGePoint2d& extents)
{
    RecordWriter r(kKoGiRecordPushScale);
    return record(r.put(std::uint32_t{behavior}).put(extents));
}

bool ProxyWorldGeometryImp::pushOrientationTransform(KoGiTransformBehavior behavior)
{
    RecordWriter r(kKoGiRecordPushOrientation);
    return record(r.put(std::uint32_t{behavior}));
}

// The recorded format has one pop for every pushed transform.
bool ProxyWorldGeometryImp::popTransform()
{
    return popModelTransform();
}

bool ProxyWorldGeometryImp::image(std::uint32_t columns, std::uint32_t rows, const std::uint32_t* pixels,
                                  const KoGePoint3d& origin, const KoGeVector3d& u, const KoGeVector3d& v,
                                  std::uint32_t mode) const
{
    RecordWriter r(kKoGiRecordImage);
    r.put(columns).put(rows);
    // The product is formed in 64 bits; in 32 bits a large image, say 65536 by 65536, would wrap
    // to 0 and lose its pixels. The pixels are written in the order they are stored.
    for (std::uint64_t i = 0; i < std::uint64_t{columns} * rows; ++i)
        r.put(pixels[i]);
    return record(r.put(origin).put(u).put(v).put(mode));
}

bool ProxyWorldGeometryImp::rowOfDots(std::uint32_t count, const KoGePoint3d& first, const KoGeVector3d& step) const
{
    RecordWriter r(kKoGiRecordRowOfDots);
    // The row stays in its compact form; the dots are not worked out one by one.
    return record(r.put(count).put(first).put(step));
}

bool ProxyWorldGeometryImp::ellipticalArc(const KoGePoint3d& center, const KoGeVector3d& normal, double majorAxisLength,
                                          double minorAxisLength, double startAngle, double endAngle, double tiltAngle,
                                          KoGiArcType arcType) const
{
    RecordWriter r(kKoGiRecordEllipticalArc);
    r.put(center).put(normal).put(majorAxisLength).put(minorAxisLength).put(startAngle).put(endAngle).put(tiltAngle);
    return record(r.put(std::uint32_t{arcType}));
}

// The record keeps one outline count and one point count, so each polygon becomes a record of its own.
bool ProxyWorldGeometryImp::polyPolygon(std::uint32_t polygonCount, const std::uint32_t*, const KoGePoint3d* points,
                                        std::uint32_t pointCount, const std::uint32_t* counts) const
{
    // 64 bits wide, so that the sum with the next count cannot wrap and slip past the limit.
    std::uint64_t used = 0;
    for (std::uint32_t i = 0; i < polygonCount; ++i) {
        const std::uint32_t n = counts[i];
        // A count that runs past the points ends the call, but the polygons before it are already
        // in the buffer. With counts {4, 3} and 7 points there are two records, from points 0 to 3
        // and 4 to 6; with 6 points the second is not written, as 4 + 3 > 6.
        if (used + n > pointCount)
            return false;
        RecordWriter r(kKoGiRecordPolyPolygon);
        r.put(std::uint32_t{1}).put(n).points(n, points + used).put(std::uint32_t{1}).put(n);
        (void)record(r);
        used += n;
    }
    return false;
}

// ---- traits ----

void ProxySubEntityTraitsImp::record(RecordWriter& record)
{
    mDraw.add(record);
}

void ProxySubEntityTraitsImp::setColor(std::uint16_t index)
{
    // The index and the true color are kept apart: setting one leaves the getter of the other as
    // it was. The order of their records tells which came last.
    mColorIndex = index;
    RecordWriter r(kKoGiRecordColor);
    record(r.put(std::uint32_t{index}));
}

void ProxySubEntityTraitsImp::setTrueColor(const KoCmEntityColor& color)
{
    mColor = color;
    RecordWriter r(kKoGiRecordTrueColor);
    record(r.put(color.color()));
}

void ProxySubEntityTraitsImp::setLayer(KoDbObjectId id)
{
    // Only a layer of a table is recorded, by its place there.
    const std::int32_t index = kodb::recordedTableIndexOf(id, true);
    // An id without a place in the table changes nothing at all, so layerId() goes on naming the
    // last layer that was recorded.
    if (index < 0)
        return;
    mLayer = id;
    RecordWriter r(kKoGiRecordLayerIndex);
    record(r.put(static_cast<std::uint32_t>(index)));
}

void ProxySubEntityTraitsImp::setLineType(KoDbObjectId id)
{
    // The false picks the linetype table; an id that is not found is ignored, as it is for layers.
    const std::int32_t index = kodb::recordedTableIndexOf(id, false);
    if (index < 0)
        return;
    mLinetype = id;
    RecordWriter r(kKoGiRecordLinetypeIndex);
    record(r.put(static_cast<std::uint32_t>(index)));
}

void ProxySubEntityTraitsImp::setSelectionMarker(std::int64_t marker)
{
    mMarker = marker;
    // The field is a signed 32-bit one. 2147483647 is still recorded; 2147483648 is kept for
    // selectionMarker() but gets no record, rather than being cut to a different marker.
    if (marker < std::numeric_limits<std::int32_t>::min() || marker > std::numeric_limits<std::int32_t>::max())
        return;
    RecordWriter r(kKoGiRecordSelectionMarker);
    record(r.put(static_cast<std::int32_t>(marker)));
}

void ProxySubEntityTraitsImp::setFillType(KoGiFillType type)
{
    mFill = type;
    RecordWriter r(kKoGiRecordFillType);
    record(r.put(std::uint32_t{type}));
}

void ProxySubEntityTraitsImp::setLineWeight(std::int32_t weight)
{
    // Kept and recorded as given, sign included; no range is checked.
    mLineWeight = weight;
    RecordWriter r(kKoGiRecordLineWeight);
    record(r.put(weight));
}

void ProxySubEntityTraitsImp::setLineTypeScale(double scale)
{
    mScale = scale;
    RecordWriter r(kKoGiRecordLinetypeScale);
    record(r.put(scale));
}

void ProxySubEntityTraitsImp::setThickness(double thickness)
{
    mThickness = thickness;
    RecordWriter r(kKoGiRecordThickness);
    record(r.put(thickness));
}

// The second field names the by-layer, by-block and default styles by their type; an id of the drawing in
// memory would mean nothing in a file, so a style given by id writes 0.
void ProxySubEntityTraitsImp::setPlotStyleName(KoGiPlotStyleNameType type, KoDbObjectId id)
{
    mPlotStyleType = type;
    mPlotStyle = id;
    RecordWriter r(kKoGiRecordPlotStyleName);
    // The comparison relies on the by-id type having a greater value than the three named styles.
    // The id itself is still kept for plotStyleName().
    record(r.put(std::uint32_t{type}).put(type < kKoGiPlotStyleById ? std::uint32_t{type} : 0u));
}

void ProxySubEntityTraitsImp::setMaterial(KoDbObjectId id)
{
    // For formats before kZsf2007 the call has no effect: nothing is recorded, and materialId()
    // keeps its former answer. setMapper() does the same.
    if (mDraw.mVersion < KoDb::kZsf2007)
        return;
    mMaterial = id;
    RecordWriter r(kKoGiRecordMaterial);
    // The material goes out by its handle and not, as layers and linetypes do, by its place in a
    // table.
    record(r.put(id.handle().value()));
}

void ProxySubEntityTraitsImp::setMapper(const KoGiMapper* mapper)
{
    if (mDraw.mVersion < KoDb::kZsf2007)
        return;
    mMapper = mapper;
    RecordWriter r(kKoGiRecordMapper);
    if (mapper) {
        // The first byte is 0 for a given mapper and 1 for the default, and seven zeros fill it up
        // to eight bytes. Both branches must write the same fields in the same order, so a field
        // added to one belongs in the other as well.
        r.put(std::uint8_t{0}).zeros(7).put(std::uint32_t{mapper->projection()});
        r.put(std::uint32_t{mapper->uTiling()}).put(std::uint32_t{mapper->vTiling()});
        r.put(std::uint32_t{mapper->autoTransform()}).put(mapper->transform().entry);
        record(r);
        return;
    }
    // No mapper is recorded as the default one: box projection, tiling and automatic transform, identity.
    r.put(std::uint8_t{1}).zeros(7).put(std::uint32_t{2}).put(std::uint32_t{1}).put(std::uint32_t{1});
    r.put(std::uint32_t{1}).put(KoGeMatrix3d::kIdentity.entry);
    record(r);
}

} // namespace kodb

// The draw object keeps a reference to this context and returns it from context(), so the context
// must stay at its address for as long as the draw is used.
ProxyContextImp::ProxyContextImp() : mDraw(std::make_unique<kodb::ProxyWorldDrawImp>(*this)) {}

// Defaulted here and not in the header, because deleting the draw through its unique_ptr needs the
// complete type, which is defined in this file.
ProxyContextImp::~ProxyContextImp() = default;

Tarn::ErrorStatus ProxyContextImp::record(KoGiDrawable* drawable, KoGiCommandBuffer* buffer, KoDbDatabase* database,
                                          std::int32_t version, DrawFunction draw)
{
    // Set ahead of the checks, so formatVersion() answers the new version even when the call
    // fails.
    mDraw->mVersion = version;
    if (!drawable || !buffer || !database)
        return Tarn::eNullObjectPointer;
    // Records are added to what the buffer already holds; emptying it first is up to the caller.
    // Traits and depths carry over from an earlier recording with the same context.
    mDraw->mBuffer = buffer;
    mDraw->mDatabase = database;
    // A draw function replaces both steps of the other branch, so setting the attributes is then
    // its own task. Without one, the attributes go first, so that their records precede the
    // geometry they apply to.
    if (draw) {
        draw(drawable, mDraw.get());
    } else {
        (void)drawable->setAttributes(&mDraw->mTraits);
        (void)drawable->worldDraw(mDraw.get());
    }
    // Detaches the caller's objects, so later calls through worldDraw() record nothing and
    // database() answers null again. The status is eOk whatever the drawable itself returned.
    mDraw->mBuffer = nullptr;
    mDraw->mDatabase = nullptr;
    return Tarn::eOk;
}

KoGiWorldDraw& ProxyContextImp::worldDraw()
{
    return *mDraw;
}

std::int32_t ProxyContextImp::formatVersion() const
{
    return mDraw->mVersion;
}

KoDbDatabase* ProxyContextImp::database() const
{
    // Null unless a recording is under way.
    return mDraw->mDatabase;
}

bool ProxyContextImp::isPlotGeneration() const
{
    return false;
}

bool ProxyContextImp::isPsOut() const
{
    return false;
}

bool ProxyContextImp::isBoundaryClipping() const
{
    return mDraw->mClipDepth != 0;
}

bool ProxyContextImp::isNesting() const
{
    // False while the outermost drawable draws, true within one that it passes to the geometry's
    // draw().
    return mDraw->mNestingDepth > 0;
}

Tarn::ErrorStatus kodbFillCmdBuffer(KoGiCommandBuffer* buffer, KoDbEntity* entity)
{
    if (!buffer || !entity)
        return Tarn::eInvalidInput;
    // Both checks come before the reset, so a call that fails leaves the buffer's earlier records
    // in place.
    if (!entity->database())
        return Tarn::eNoDatabase;
    (void)buffer->reset();
    // A fresh context for each call, so the traits start from their defaults and both depths from
    // 0, with nothing left over from another entity.
    ProxyContextImp context;
    return context.record(entity, buffer, entity->database(), ProxyContextImp::kNewestVersion,
                          &kodb::drawEntityForProxy);
}
