// The stored form of bodies. A stream is the magic "KMBS", the record version and the number of records, each a
// u32 little-endian; a record is its kind, version and length (u32 each), that many bytes, and the CRC-32 of those
// bytes. The bytes of a body are its attributes followed by the kernel's binary shape format.

#include "stored_form.h"

#include "objects.h"

#include <kodb/foundation/basics/reflected_crc.h>

#include <BinTools.hxx>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace modeler {
namespace {

constexpr std::uint8_t kMagic[4] = {'K', 'M', 'B', 'S'};
constexpr char kTextTitle[] = "KoDbBodies";
// Lines of the text form: its version number first, as the library reads it.
constexpr std::uint32_t kTextVersion = 1;
// Reads of a record's bytes go in pieces of this size, so that a damaged length fails at the end of the data
// instead of reserving what it names.
constexpr std::uint32_t kPiece = 64 * 1024;
constexpr std::size_t kBase64Line = 76;

// zlib's CRC-32: a long run folded where the processor can, to the same value, and otherwise by zlib in pieces that
// its length type holds.
const KoReflectedCrc kFoldedCrc32(32, 0xEDB88320);

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count)
{
    if (count >= KoReflectedCrc::kShortestFolded && KoReflectedCrc::folds())
        return ~kFoldedCrc32.update(~0u, bytes, count);
    auto crc = ::crc32(0, nullptr, 0);
    for (std::size_t done = 0; done < count;) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(count - done, 1u << 30));
        crc = ::crc32(crc, bytes + done, piece);
        done += piece;
    }
    return static_cast<std::uint32_t>(crc);
}

/// An allocator whose elements made without a value are left as they come: a vector of bytes then grows its room
/// without clearing it, for bytes that are all written before they are read.
template <typename T>
struct UnclearedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <typename U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept
    {}
    template <typename U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

/// The bytes of the records that a stream writes one after another, in a room that each record reuses.
using RecordBytes = std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>>;

/// A stream buffer that appends what is written to a vector of bytes, so that the kernel writes into the record
/// in place.
template <typename Bytes>
class AppendBuffer : public std::streambuf
{
public:
    // The bytes go straight into spare room at the end of the vector, so that the kernel's many small writes cost
    // no call each; the room left over is cut off when the buffer ends.
    explicit AppendBuffer(Bytes& out) : mOut(out) { makeRoom(out.size(), kFirstRoom); }
    ~AppendBuffer() override { mOut.resize(used()); }
    AppendBuffer(const AppendBuffer&) = delete;
    AppendBuffer& operator=(const AppendBuffer&) = delete;

protected:
    int_type overflow(int_type c) override
    {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        const std::size_t size = used();
        makeRoom(size, std::max(size, kFirstRoom));
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        if (count <= 0)
            return 0;
        const auto wanted = static_cast<std::size_t>(count);
        if (wanted > static_cast<std::size_t>(epptr() - pptr())) {
            const std::size_t size = used();
            makeRoom(size, std::max(size, wanted + kFirstRoom));
        }
        // The kernel writes its numbers four and eight bytes at a time: those copies are a move each.
        if (wanted == 8)
            std::memcpy(pptr(), bytes, 8);
        else if (wanted == 4)
            std::memcpy(pptr(), bytes, 4);
        else
            std::memcpy(pptr(), bytes, wanted);
        pbump(static_cast<int>(count));
        return count;
    }

private:
    static constexpr std::size_t kFirstRoom = 4096;

    std::size_t used() const { return mFrom + static_cast<std::size_t>(pptr() - pbase()); }

    // Room the vector already holds is taken whole, so that a vector kept from an earlier record grows no more.
    void makeRoom(std::size_t size, std::size_t more)
    {
        mOut.resize(std::max(size + more, mOut.capacity()));
        char* start = reinterpret_cast<char*>(mOut.data());
        setp(start + size, start + mOut.size());
        mFrom = size;
    }

    Bytes& mOut;
    std::size_t mFrom = 0;
};

/// A stream buffer that reads bytes where they lie.
class ViewBuffer : public std::streambuf
{
public:
    ViewBuffer(const std::uint8_t* bytes, std::size_t count)
    {
        char* first = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        setg(first, first, first + count);
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override
    {
        char* target = way == std::ios_base::beg   ? eback() + offset
                       : way == std::ios_base::cur ? gptr() + offset
                                                   : egptr() + offset;
        if (target < eback() || target > egptr())
            return pos_type(off_type(-1));
        setg(eback(), target, egptr());
        return pos_type(target - eback());
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }
};

template <typename Bytes>
void putU32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

template <typename Bytes>
void putU64(Bytes& out, std::uint64_t value)
{
    putU32(out, static_cast<std::uint32_t>(value));
    putU32(out, static_cast<std::uint32_t>(value >> 32));
}

std::uint32_t getU32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

/// Reads values from a record's bytes, failing once past their end.
class Reader
{
public:
    Reader(const std::uint8_t* bytes, std::size_t count) : mBytes(bytes), mCount(count) {}
    bool u8(std::uint8_t& value)
    {
        if (mAt + 1 > mCount)
            return false;
        value = mBytes[mAt++];
        return true;
    }
    bool u32(std::uint32_t& value)
    {
        if (mAt + 4 > mCount)
            return false;
        value = getU32(mBytes + mAt);
        mAt += 4;
        return true;
    }
    bool u64(std::uint64_t& value)
    {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        if (!u32(low) || !u32(high))
            return false;
        value = static_cast<std::uint64_t>(high) << 32 | low;
        return true;
    }
    bool text(std::string& value, std::size_t count)
    {
        if (count > mCount - mAt)
            return false;
        value.assign(reinterpret_cast<const char*>(mBytes + mAt), count);
        mAt += count;
        return true;
    }
    const std::uint8_t* rest() const { return mBytes + mAt; }
    std::size_t left() const { return mCount - mAt; }

private:
    const std::uint8_t* mBytes;
    std::size_t mCount;
    std::size_t mAt = 0;
};

template <typename Bytes>
void putF64(Bytes& out, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putU64(out, bits);
}

bool getF64(Reader& in, double& value)
{
    std::uint64_t bits = 0;
    if (!in.u64(bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

template <typename Bytes>
void putAttributes(Bytes& out, const Attributes& attributes)
{
    out.push_back(attributes.hasColor ? 1 : 0);
    putU32(out, attributes.color);
    out.push_back(attributes.hasMaterial ? 1 : 0);
    putU64(out, attributes.material);
}

bool getAttributes(Reader& in, Attributes& attributes)
{
    std::uint8_t hasColor = 0;
    std::uint8_t hasMaterial = 0;
    if (!in.u8(hasColor) || !in.u32(attributes.color) || !in.u8(hasMaterial) || !in.u64(attributes.material))
        return false;
    attributes.hasColor = hasColor != 0;
    attributes.hasMaterial = hasMaterial != 0;
    return true;
}

// The named lists of numbers of the body (kind 1, index 0) and of its faces and edges: their count, then for each
// its kind, index, name (length and bytes) and values (count and each as a u32).
template <typename Bytes>
void putNamedValues(Bytes& out, const Body& body)
{
    std::vector<std::tuple<Kind, std::int32_t, const std::string*, const std::vector<std::int32_t>*>> lists;
    for (const auto& [name, values] : body.attributes.named)
        lists.emplace_back(Kind::body, 0, &name, &values);
    for (const auto& [key, attributes] : body.partAttributes)
        for (const auto& [name, values] : attributes.named)
            lists.emplace_back(key.first, key.second, &name, &values);
    putU32(out, static_cast<std::uint32_t>(lists.size()));
    for (const auto& [kind, index, name, values] : lists) {
        putU32(out, static_cast<std::uint32_t>(kind));
        putU32(out, static_cast<std::uint32_t>(index));
        putU32(out, static_cast<std::uint32_t>(name->size()));
        out.insert(out.end(), name->begin(), name->end());
        putU32(out, static_cast<std::uint32_t>(values->size()));
        for (const std::int32_t value : *values)
            putU32(out, static_cast<std::uint32_t>(value));
    }
}

// Every count is checked against the bytes that are left before anything is made of it.
bool getNamedValues(Reader& in, Body& body)
{
    std::uint32_t count = 0;
    if (!in.u32(count) || count > in.left() / 16)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t kind = 0;
        std::uint32_t index = 0;
        std::uint32_t length = 0;
        std::string name;
        if (!in.u32(kind) || !in.u32(index) || !in.u32(length) || !in.text(name, length))
            return false;
        std::uint32_t values = 0;
        if (!in.u32(values) || values > in.left() / 4)
            return false;
        Attributes* held = nullptr;
        if (kind == static_cast<std::uint32_t>(Kind::body) && index == 0)
            held = &body.attributes;
        else if (kind == static_cast<std::uint32_t>(Kind::face) || kind == static_cast<std::uint32_t>(Kind::edge))
            held = &body.partAttributes[{static_cast<Kind>(kind), static_cast<std::int32_t>(index)}];
        else
            return false;
        std::vector<std::int32_t>& list = held->named[name];
        for (std::uint32_t v = 0; v < values; ++v) {
            std::uint32_t value = 0;
            (void)in.u32(value);
            list.push_back(static_cast<std::int32_t>(value));
        }
    }
    return true;
}

// The material mappers of faces: their count, then for each its index, projection, tilings, automatic transform
// (u32 each) and matrix (16 f64 by rows).
template <typename Bytes>
void putMappers(Bytes& out, const Body& body)
{
    std::uint32_t count = 0;
    for (const auto& [key, attributes] : body.partAttributes)
        count += key.first == Kind::face && attributes.hasMapper ? 1 : 0;
    putU32(out, count);
    for (const auto& [key, attributes] : body.partAttributes) {
        if (key.first != Kind::face || !attributes.hasMapper)
            continue;
        putU32(out, static_cast<std::uint32_t>(key.second));
        for (const std::uint32_t value :
             {attributes.projection, attributes.uTiling, attributes.vTiling, attributes.autoTransform})
            putU32(out, value);
        for (const double value : attributes.mapperMatrix)
            putF64(out, value);
    }
}

bool getMappers(Reader& in, Body& body)
{
    constexpr std::size_t kMapperBytes = 5 * 4 + 16 * 8;
    std::uint32_t count = 0;
    if (!in.u32(count) || count > in.left() / kMapperBytes)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index = 0;
        (void)in.u32(index);
        Attributes& held = body.partAttributes[{Kind::face, static_cast<std::int32_t>(index)}];
        held.hasMapper = true;
        (void)in.u32(held.projection);
        (void)in.u32(held.uTiling);
        (void)in.u32(held.vTiling);
        (void)in.u32(held.autoTransform);
        for (double& value : held.mapperMatrix)
            (void)getF64(in, value);
    }
    return true;
}

// The payload of one of our bodies: its form, attributes, the attributes of its faces and edges, then the shape.
template <typename Bytes>
void appendBodyPayload(Bytes& out, const Body& body)
{
    putU32(out, static_cast<std::uint32_t>(body.form));
    putAttributes(out, body.attributes);
    putU32(out, static_cast<std::uint32_t>(body.partAttributes.size()));
    for (const auto& [key, attributes] : body.partAttributes) {
        putU32(out, static_cast<std::uint32_t>(key.first));
        putU32(out, static_cast<std::uint32_t>(key.second));
        putAttributes(out, attributes);
    }
    // The names, by the place of their face or edge in the body.
    std::vector<std::uint32_t> named;
    for (const Kind kind : {Kind::face, Kind::edge}) {
        const TopTools_IndexedMapOfShape& parts = const_cast<Body&>(body).map(kind);
        for (std::int32_t i = 1; i <= parts.Extent(); ++i)
            if (body.names.IsBound(parts(i))) {
                named.push_back(static_cast<std::uint32_t>(kind));
                named.push_back(static_cast<std::uint32_t>(i));
                named.push_back(static_cast<std::uint32_t>(body.names.Find(parts(i))));
            }
    }
    putU32(out, static_cast<std::uint32_t>(named.size() / 3));
    for (const std::uint32_t value : named)
        putU32(out, value);
    putNamedValues(out, body);
    putMappers(out, body);
    if (!body.shape.IsNull()) {
        AppendBuffer<Bytes> buffer(out);
        std::ostream kernel(&buffer);
        BinTools::Write(body.shape, kernel, false, false, BinTools_FormatVersion_VERSION_3);
    }
}

std::unique_ptr<Body> bodyFromPayload(const std::vector<std::uint8_t>& payload, std::uint32_t version)
{
    Reader in(payload.data(), payload.size());
    std::uint32_t form = 0;
    std::uint32_t parts = 0;
    auto body = std::make_unique<Body>(BodyForm::empty, TopoDS_Shape());
    if (!in.u32(form) ||
        (form > static_cast<std::uint32_t>(BodyForm::wire) && form != static_cast<std::uint32_t>(BodyForm::point)) ||
        !getAttributes(in, body->attributes) || !in.u32(parts))
        return nullptr;
    for (std::uint32_t i = 0; i < parts; ++i) {
        std::uint32_t kind = 0;
        std::uint32_t index = 0;
        Attributes attributes;
        if (!in.u32(kind) || !in.u32(index) || !getAttributes(in, attributes))
            return nullptr;
        body->partAttributes[{static_cast<Kind>(kind), static_cast<std::int32_t>(index)}] = attributes;
    }
    std::vector<std::uint32_t> named;
    std::uint32_t namedCount = 0;
    if (version >= kNamesVersion) {
        if (!in.u32(namedCount) || namedCount > in.left() / 12)
            return nullptr;
        named.resize(std::size_t{namedCount} * 3);
        for (std::uint32_t& value : named)
            if (!in.u32(value))
                return nullptr;
    }
    if (version >= kNamedValuesVersion && !getNamedValues(in, *body))
        return nullptr;
    if (version >= kMappersVersion && !getMappers(in, *body))
        return nullptr;
    TopoDS_Shape shape;
    if (in.left() > 0) {
        try {
            ViewBuffer buffer(in.rest(), in.left());
            std::istream kernel(&buffer);
            BinTools::Read(shape, kernel);
        } catch (...) {
            return nullptr;
        }
        if (shape.IsNull())
            return nullptr;
    }
    body->setShape(shape, static_cast<BodyForm>(form));
    for (std::size_t i = 0; i < named.size(); i += 3) {
        const auto kind = static_cast<Kind>(named[i]);
        if (kind != Kind::face && kind != Kind::edge)
            return nullptr;
        const TopTools_IndexedMapOfShape& parts = body->map(kind);
        if (named[i + 1] < 1 || named[i + 1] > static_cast<std::uint32_t>(parts.Extent()))
            return nullptr;
        body->names.Bind(parts(static_cast<std::int32_t>(named[i + 1])), static_cast<std::int32_t>(named[i + 2]));
    }
    return body;
}

enum class RecordKind : std::uint32_t {
    body = 1,
    foreign = 2,
    curve = 4, // 3 is the display cache's
};

template <typename Bytes>
void putXYZ(Bytes& out, const gp_XYZ& value)
{
    putF64(out, value.X());
    putF64(out, value.Y());
    putF64(out, value.Z());
}

bool getXYZ(Reader& in, gp_XYZ& value)
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    if (!getF64(in, x) || !getF64(in, y) || !getF64(in, z))
        return false;
    value.SetCoord(x, y, z);
    return true;
}

// A free curve: whether it keeps fit data (u8) and then that data (the number of fit points, each point, the
// tolerance, the start and end tangents), then its one edge in the kernel's binary format.
std::vector<std::uint8_t> curvePayload(const Curve& curve)
{
    std::vector<std::uint8_t> payload;
    payload.push_back(curve.fit ? 1 : 0);
    if (curve.fit) {
        putU32(payload, static_cast<std::uint32_t>(curve.fit->points.size()));
        for (const gp_Pnt& point : curve.fit->points)
            putXYZ(payload, point.XYZ());
        putF64(payload, curve.fit->tolerance);
        putXYZ(payload, curve.fit->startTangent.XYZ());
        putXYZ(payload, curve.fit->endTangent.XYZ());
    }
    {
        AppendBuffer<std::vector<std::uint8_t>> buffer(payload);
        std::ostream kernel(&buffer);
        BinTools::Write(curve.edge, kernel, false, false, BinTools_FormatVersion_VERSION_3);
    }
    return payload;
}

ENTITY* curveFromPayload(const std::vector<std::uint8_t>& payload)
{
    Reader in(payload.data(), payload.size());
    std::uint8_t hasFit = 0;
    if (!in.u8(hasFit) || hasFit > 1)
        return nullptr;
    std::optional<FitData> fit;
    if (hasFit) {
        fit.emplace();
        std::uint32_t count = 0;
        if (!in.u32(count) || count > in.left() / 24)
            return nullptr;
        for (std::uint32_t i = 0; i < count; ++i) {
            gp_XYZ point;
            if (!getXYZ(in, point))
                return nullptr;
            fit->points.emplace_back(point);
        }
        gp_XYZ start;
        gp_XYZ end;
        if (!getF64(in, fit->tolerance) || !getXYZ(in, start) || !getXYZ(in, end))
            return nullptr;
        fit->startTangent = gp_Vec(start);
        fit->endTangent = gp_Vec(end);
    }
    TopoDS_Shape shape;
    try {
        ViewBuffer buffer(in.rest(), in.left());
        std::istream kernel(&buffer);
        BinTools::Read(shape, kernel);
    } catch (...) {
        return nullptr;
    }
    if (shape.IsNull() || shape.ShapeType() != TopAbs_EDGE)
        return nullptr;
    auto* curve = new Curve(shape);
    curve->fit = std::move(fit);
    return curve;
}

// The record's kind, version, length and bytes, and the check of them. A record kept unread keeps its own version.
std::vector<std::uint8_t> frame(RecordKind kind, const std::vector<std::uint8_t>& payload,
                                std::uint32_t version = kRecordVersion)
{
    std::vector<std::uint8_t> out;
    putU32(out, static_cast<std::uint32_t>(kind));
    putU32(out, version);
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    putU32(out, crc32(payload.data(), payload.size()));
    return out;
}

ENTITY* entityOfRecord(std::uint32_t kind, std::uint32_t version, std::vector<std::uint8_t> payload)
{
    if (kind == static_cast<std::uint32_t>(RecordKind::body) && version >= 1 && version <= kRecordVersion)
        if (std::unique_ptr<Body> body = bodyFromPayload(payload, version))
            return body.release();
    if (kind == static_cast<std::uint32_t>(RecordKind::curve) && version >= kCurvesVersion && version <= kRecordVersion)
        if (ENTITY* curve = curveFromPayload(payload))
            return curve;
    // What we cannot read is kept as it came, to be written back unchanged.
    auto foreign = std::make_unique<Body>(BodyForm::foreign, TopoDS_Shape());
    if (kind == static_cast<std::uint32_t>(RecordKind::foreign) && !payload.empty()) {
        foreign->foreignIsText = payload[0] != 0;
        foreign->foreignBytes.assign(payload.begin() + 1, payload.end());
    } else {
        foreign->foreignBytes = frame(RecordKind(kind), payload, version);
    }
    return foreign.release();
}

// Puts the record of an entity into out, which it empties first: nothing for what has no record. A record that
// came back as foreign keeps the framing of its own kind; one that came from text that is not ours keeps that text.
// A caller that writes many records hands the same vector each time, whose room the next record reuses.
template <typename Bytes>
void recordInto(ENTITY* entity, Bytes& out)
{
    out.clear();
    if (ENTITY* object = checked(entity); object && object->kind == Kind::curve) {
        const std::vector<std::uint8_t> record = frame(RecordKind::curve, curvePayload(*static_cast<Curve*>(object)));
        out.assign(record.begin(), record.end());
        return;
    }
    Body* body = asBody(entity);
    if (!body)
        return;
    if (body->form != BodyForm::foreign) {
        // The payload goes straight into the record; its length and check follow once it is there.
        putU32(out, static_cast<std::uint32_t>(RecordKind::body));
        putU32(out, kRecordVersion);
        putU32(out, 0);
        appendBodyPayload(out, *body);
        const std::size_t length = out.size() - 12;
        for (int i = 0; i < 4; ++i)
            out[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
        putU32(out, crc32(out.data() + 12, length));
        return;
    }
    // Whether the bytes are another writer's text, then the bytes.
    std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(body->foreignIsText ? 1 : 0)};
    payload.insert(payload.end(), body->foreignBytes.begin(), body->foreignBytes.end());
    const std::vector<std::uint8_t> record = frame(RecordKind::foreign, payload);
    out.assign(record.begin(), record.end());
}

std::vector<std::uint8_t> recordOf(ENTITY* entity)
{
    std::vector<std::uint8_t> out;
    recordInto(entity, out);
    return out;
}

void deleteAll(std::vector<ENTITY*>& entities)
{
    for (ENTITY* entity : entities)
        delete entity;
    entities.clear();
}

// The entities a read has made so far, deleted again unless they are handed out: a read that fails part-way, for
// a damaged record or for want of memory, thrown or answered, leaves none of them behind.
class MadeEntities
{
public:
    MadeEntities() = default;
    ~MadeEntities() { deleteAll(mEntities); }
    MadeEntities(const MadeEntities&) = delete;
    MadeEntities& operator=(const MadeEntities&) = delete;

    void add(ENTITY* made)
    {
        std::unique_ptr<ENTITY> held(made);
        mEntities.push_back(held.get());
        (void)held.release();
    }
    void handOut(std::vector<ENTITY*>& entities) { entities = std::exchange(mEntities, {}); }

private:
    std::vector<ENTITY*> mEntities;
};

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t a = bytes[i];
        const std::uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const std::uint32_t triple = a << 16 | b << 8 | c;
        out.push_back(kBase64[triple >> 18 & 63]);
        out.push_back(kBase64[triple >> 12 & 63]);
        out.push_back(i + 1 < bytes.size() ? kBase64[triple >> 6 & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kBase64[triple & 63] : '=');
    }
    return out;
}

bool unbase64(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const char* at = std::strchr(kBase64, c);
        if (!at || c == '\0')
            return false;
        buffer = buffer << 6 | static_cast<std::uint32_t>(at - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    return true;
}

// Gives back the room of a kept buffer that one very large record has left.
class ReleaseLargeRoom
{
public:
    explicit ReleaseLargeRoom(RecordBytes& buffer) : mBuffer(buffer) {}
    ~ReleaseLargeRoom()
    {
        if (mBuffer.capacity() > kKeptRoom)
            RecordBytes().swap(mBuffer);
    }
    ReleaseLargeRoom(const ReleaseLargeRoom&) = delete;
    ReleaseLargeRoom& operator=(const ReleaseLargeRoom&) = delete;

private:
    static constexpr std::size_t kKeptRoom = std::size_t(1) << 20;
    RecordBytes& mBuffer;
};

} // namespace

bool isWritableVersion(std::int32_t version)
{
    switch (version) {
    case 0:
    case 16:
    case 40:
    case 2080:
    case 2120: return true;
    default: return false;
    }
}

std::vector<std::uint8_t> encodeRecord(ENTITY* entity)
{
    return recordOf(entity);
}

bool writeStream(ByteSink& sink, const std::vector<ENTITY*>& entities)
{
    std::vector<std::uint8_t> header(kMagic, kMagic + 4);
    putU32(header, kRecordVersion);
    putU32(header, static_cast<std::uint32_t>(entities.size()));
    if (!sink.put(header.data(), static_cast<std::uint32_t>(header.size())))
        return false;
    // Thread rule: the modeler works for one thread at a time, the one that loaded it, and only this writes the
    // buffer. Drawings write their bodies one stream each, so its room serves every body after the first; a room
    // far beyond that of a usual body is given back once the stream is written. Its room is taken uncleared: the
    // kernel writes every byte of it that goes out.
    static RecordBytes record;
    const ReleaseLargeRoom release(record);
    for (ENTITY* entity : entities) {
        try {
            recordInto(entity, record);
        } catch (...) {
            return false;
        }
        if (record.empty() || !sink.put(record.data(), static_cast<std::uint32_t>(record.size())))
            return false;
    }
    return true;
}

bool readStream(ByteSource& source, std::vector<ENTITY*>& entities)
{
    std::uint8_t header[12];
    if (!source.get(header, sizeof header) || std::memcmp(header, kMagic, 4) != 0 || getU32(header + 4) < 1 ||
        getU32(header + 4) > kRecordVersion)
        return false;
    const std::uint32_t count = getU32(header + 8);
    MadeEntities made;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t framing[12];
        if (!source.get(framing, sizeof framing)) {
            return false;
        }
        const std::uint32_t length = getU32(framing + 8);
        std::vector<std::uint8_t> payload;
        for (std::uint32_t done = 0; done < length;) {
            const std::uint32_t piece = std::min(kPiece, length - done);
            payload.resize(done + piece);
            if (!source.get(payload.data() + done, piece)) {
                return false;
            }
            done += piece;
        }
        std::uint8_t check[4];
        if (!source.get(check, sizeof check) || getU32(check) != crc32(payload.data(), payload.size())) {
            return false;
        }
        made.add(entityOfRecord(getU32(framing), getU32(framing + 4), std::move(payload)));
    }
    made.handOut(entities);
    return true;
}

// The text form: a title line with the version, the title and the count, then each record as a line with its
// length and the base-64 lines of its bytes. A foreign body that came from text writes that text back.
std::string writeText(const std::vector<ENTITY*>& entities)
{
    if (entities.size() == 1)
        if (const Body* body = asBody(entities[0]); body && body->form == BodyForm::foreign && body->foreignIsText)
            return std::string(body->foreignBytes.begin(), body->foreignBytes.end());
    std::ostringstream out;
    out << kTextVersion << ' ' << kTextTitle << ' ' << entities.size() << '\n';
    for (ENTITY* entity : entities) {
        const std::string encoded = base64(recordOf(entity));
        out << "record " << encoded.size() << '\n';
        for (std::size_t at = 0; at < encoded.size(); at += kBase64Line)
            out << encoded.substr(at, kBase64Line) << '\n';
    }
    return out.str();
}

bool readText(const std::string& text, std::vector<ENTITY*>& entities)
{
    std::istringstream in(text);
    std::uint32_t version = 0;
    std::string title;
    std::size_t count = 0;
    if (!(in >> version >> title >> count) || version != kTextVersion || title != kTextTitle) {
        // Text of another writer: kept whole.
        if (text.empty())
            return false;
        auto foreign = std::make_unique<Body>(BodyForm::foreign, TopoDS_Shape());
        foreign->foreignBytes.assign(text.begin(), text.end());
        foreign->foreignIsText = true;
        entities.push_back(foreign.get());
        (void)foreign.release();
        return true;
    }
    MadeEntities made;
    for (std::size_t i = 0; i < count; ++i) {
        std::string word;
        std::size_t length = 0;
        if (!(in >> word >> length) || word != "record" || length > text.size()) {
            return false;
        }
        std::string encoded;
        std::string line;
        while (encoded.size() < length && in >> line)
            encoded += line;
        std::vector<std::uint8_t> record;
        if (encoded.size() != length || !unbase64(encoded, record) || record.size() < 16) {
            return false;
        }
        const std::uint32_t payloadLength = getU32(record.data() + 8);
        if (payloadLength != record.size() - 16 ||
            getU32(record.data() + 12 + payloadLength) != crc32(record.data() + 12, payloadLength)) {
            return false;
        }
        made.add(entityOfRecord(getU32(record.data()), getU32(record.data() + 4),
                                std::vector<std::uint8_t>(record.begin() + 12, record.end() - 4)));
    }
    made.handOut(entities);
    return true;
}

} // namespace modeler
