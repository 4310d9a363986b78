// Records through a binary filer: each field of a payload with the filer operation of its kind, so that the
// encoding follows from the filer. Readers append to the record and never pass the size that its head announced.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "database/entities/entity_imp.h"
#include "graphics/recording/command_buffer_data.h"
#include "graphics/recording/recording_hooks.h"

#include <algorithm>
#include <string>

namespace kodb {
namespace {

// Moves the payload of one graphics record between its bytes in memory and a filer, one field at a
// time. The two functions at the end look up the record's schema, a string with one letter per
// field, and pass each letter to field() of the reader or the writer. The letters follow the order
// of the bytes, so both classes and the walkers of the layout checks have to agree on each kind.
// The reader appends behind a head already in the record and puts id arrays in a separate list;
// the writer moves a cursor through a complete record.
class PayloadReader
{
public:
    PayloadReader(KoDbZsfFiler& filer, std::uint32_t size, Record& record, IdArrayList& ids)
        : mFiler(filer), mSize(size), mRecord(record), mIds(ids)
    {}

    Tarn::ErrorStatus field(char kind);
    // Room that a record announces beyond its fields is not in the stream; a little (padding, a name field of
    // a fixed size) is kept as zeros, more is refused, so that a damaged size cannot make the record big.
    static constexpr std::uint32_t kMaxSpareRoom = 64;

    // Runs once after the last field. With a size of 200, fields that end at 196 get four zero
    // bytes, while fields that end at 100 leave too much room and are refused.
    Tarn::ErrorStatus finish()
    {
        // The first test has to come first: with a record longer than mSize the unsigned
        // subtraction would wrap to a huge number.
        if (mRecord.size() > mSize || mSize - mRecord.size() > kMaxSpareRoom)
            return Tarn::eOutOfRange;
        mRecord.resize(mSize, 0);
        return Tarn::eOk;
    }

private:
    // Gives 0 once the record has reached or passed mSize, so that the subtraction cannot wrap.
    std::uint64_t room() const { return mRecord.size() < mSize ? mSize - mRecord.size() : 0; }
    bool fits(std::uint64_t bytes) const { return bytes <= room(); }
    // Copies the value as it lies in memory, so T must have exactly the size and layout that the
    // record's walkers expect.
    template <typename T>
    void append(const T& value)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        mRecord.insert(mRecord.end(), bytes, bytes + sizeof(T));
    }
    void zeros(std::size_t count) { mRecord.insert(mRecord.end(), count, 0); }
    // Pads by the length since start, not by the position in the record. A field of 6 bytes gets
    // two zeros, one of 8 bytes none.
    void padToFour(std::size_t start)
    {
        zeros(static_cast<std::size_t>(paddedSize(mRecord.size() - start) - (mRecord.size() - start)));
    }
    // Checks the size after an append, so the record can be longer than mSize for a moment; the
    // error then ends the reading. A filer error takes precedence over the size.
    Tarn::ErrorStatus status(Tarn::ErrorStatus filed) const
    {
        if (filed != Tarn::eOk)
            return filed;
        return mRecord.size() > mSize ? Tarn::eOutOfRange : Tarn::eOk;
    }

    // Read is a pointer to the filer's member function for T. Nothing is appended when the filer
    // fails, so a half-read value does not get into the record.
    template <typename T, typename Read>
    Tarn::ErrorStatus value(Read read)
    {
        T v{};
        const Tarn::ErrorStatus filed = (mFiler.*read)(&v);
        if (filed != Tarn::eOk)
            return filed;
        append(v);
        return status(Tarn::eOk);
    }
    Tarn::ErrorStatus point() { return value<KoGePoint3d>(&KoDbZsfFiler::readPoint3d); }
    Tarn::ErrorStatus vector() { return value<KoGeVector3d>(&KoDbZsfFiler::readVector3d); }
    Tarn::ErrorStatus bytes(std::uint64_t count);
    // Reads an element count into the record and checks that the elements it promises still fit.
    Tarn::ErrorStatus count(std::uint32_t& n, std::uint64_t elementBytes);
    Tarn::ErrorStatus mesh();
    Tarn::ErrorStatus shell();
    Tarn::ErrorStatus block(BlockKind kind, std::uint32_t count);
    Tarn::ErrorStatus idArea(std::uint32_t count);

    KoDbZsfFiler& mFiler;
    // Size of the whole record with its head, since it is compared with mRecord.size().
    std::uint32_t mSize;
    Record& mRecord;
    IdArrayList& mIds;
};

// Raw bytes come in pieces, so that a damaged count makes the record grow only by what the filer really holds.
Tarn::ErrorStatus PayloadReader::bytes(std::uint64_t count)
{
    // The whole count is checked before the first piece is read, so a count beyond the announced
    // size costs no memory.
    if (!fits(count))
        return Tarn::eOutOfRange;
    constexpr std::uint64_t kPiece = 65536;
    while (count > 0) {
        // A count of 150000 is read as 65536, 65536 and 18928 bytes. A count of 0 skips the loop
        // and succeeds.
        const std::uint64_t piece = std::min(count, kPiece);
        const std::size_t at = mRecord.size();
        mRecord.resize(at + piece);
        // The address is taken anew for each piece, because the resize above may have moved the
        // record's storage.
        if (const Tarn::ErrorStatus filed = mFiler.readBytes(mRecord.data() + at, static_cast<std::uint32_t>(piece));
            filed != Tarn::eOk)
            return filed;
        count -= piece;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus PayloadReader::count(std::uint32_t& n, std::uint64_t elementBytes)
{
    if (const Tarn::ErrorStatus filed = mFiler.readUInt32(&n); filed != Tarn::eOk)
        return filed;
    append(n);
    // The product is formed in 64 bits: a 32-bit n times the element sizes used here (at most 24)
    // cannot overflow. Three points, for example, need 72 bytes of room.
    return fits(n * elementBytes) ? Tarn::eOk : Tarn::eOutOfRange;
}

Tarn::ErrorStatus PayloadReader::field(char kind)
{
    // Each case must consume from the filer what the writer's case of the same letter files, and
    // append what walkField skips for that letter.
    switch (kind) {
    case 'P':
    case 'Q': return point();
    case 'V': return vector();
    case 'D': return value<double>(&KoDbZsfFiler::readDouble);
    case 'U': return value<std::uint32_t>(&KoDbZsfFiler::readUInt32);
    case 'I': return value<std::int32_t>(&KoDbZsfFiler::readInt32);
    case '4': return bytes(4);
    case 'M': return bytes(128);
    case 'R': return bytes(24);
    // These zeros are part of the record but not of the file, so nothing is read for them.
    case 'Z': zeros(104); return status(Tarn::eOk);
    case 'n':
    case '2': {
        std::uint32_t n = 0;
        const bool flat = kind == '2';
        // The elements are 16 bytes for a 2D point and 24 for a 3D point. An excessive count ends
        // here, before the loop starts.
        if (const Tarn::ErrorStatus counted = count(n, flat ? 16 : 24); counted != Tarn::eOk)
            return counted;
        for (std::uint32_t i = 0; i < n; ++i) {
            const Tarn::ErrorStatus read = flat ? value<KoGePoint2d>(&KoDbZsfFiler::readPoint2d) : point();
            if (read != Tarn::eOk)
                return read;
        }
        return Tarn::eOk;
    }
    case 'a': {
        std::uint16_t n = 0;
        // The length is not appended: in the record the end of the text is marked by a zero byte,
        // which is added after the bytes together with the padding.
        if (const Tarn::ErrorStatus filed = mFiler.readUInt16(&n); filed != Tarn::eOk)
            return filed;
        const std::size_t start = mRecord.size();
        if (const Tarn::ErrorStatus read = bytes(n); read != Tarn::eOk)
            return read;
        zeros(1);
        padToFour(start);
        return status(Tarn::eOk);
    }
    case 'w': {
        KoString text;
        if (const Tarn::ErrorStatus filed = mFiler.readString(text); filed != Tarn::eOk)
            return filed;
        const std::u16string_view units(text.kwszPtr());
        // The terminating zero unit is counted too. Two units take 4 + 2 bytes and then two bytes
        // of padding; an empty text still takes 2 + 2.
        if (!fits((units.size() + 1) * 2))
            return Tarn::eOutOfRange;
        const std::size_t start = mRecord.size();
        for (char16_t unit : units)
            append(unit);
        append(char16_t{0});
        padToFour(start);
        return status(Tarn::eOk);
    }
    case 'b': {
        std::uint32_t n = 0;
        if (const Tarn::ErrorStatus counted = count(n, 1); counted != Tarn::eOk)
            return counted;
        if (const Tarn::ErrorStatus read = bytes(n); read != Tarn::eOk)
            return read;
        // Three bytes follow whatever the count is; they do not round up to a boundary. A count of
        // 5 gives 4 + 5 + 3 = 12 bytes, a count of 6 gives 13.
        zeros(3);
        return status(Tarn::eOk);
    }
    case 'h': {
        KoDbHardPointerId id;
        if (const Tarn::ErrorStatus filed = mFiler.readHardPointerId(&id); filed != Tarn::eOk)
            return filed;
        // The record holds the 64-bit handle instead of the id; the writer looks the object up
        // again by this handle.
        append(id.handle().value());
        return status(Tarn::eOk);
    }
    case 'L': {
        KoDbHardPointerId id;
        if (const Tarn::ErrorStatus filed = mFiler.readHardPointerId(&id); filed != Tarn::eOk)
            return filed;
        // The record keeps the place in the table, which stays valid beyond this database's ids.
        append(static_cast<std::uint32_t>(recordedTableIndex(id)));
        return status(Tarn::eOk);
    }
    case 'X': {
        // Without a mapper the record holds the default: box projection, tiling and automatic transform on,
        // the identity.
        MapperRecord mapper;
        if (const Tarn::ErrorStatus filed = KoDbImpEntity::zsfInMapperRecord(&mapper, &mFiler); filed != Tarn::eOk)
            return filed;
        // The flag and seven zeros make 8 bytes, the four settings 16 and the matrix 128: together
        // the 152 bytes that walkField skips for a mapper.
        append(mapper.noMapper);
        zeros(7);
        const std::uint32_t settings[4] = {mapper.projection, mapper.uTiling, mapper.vTiling, mapper.autoTransform};
        append(settings);
        append(mapper.transform.entry);
        return status(Tarn::eOk);
    }
    case 'm': return mesh();
    case 's': return shell();
    // Letters without a case, such as p and i, end here, so a record whose schema contains one of
    // them is refused. The writer does the same.
    default: return Tarn::eOutOfRange;
    }
}

Tarn::ErrorStatus PayloadReader::mesh()
{
    std::uint32_t rows = 0, columns = 0;
    for (std::uint32_t* n : {&rows, &columns}) {
        if (const Tarn::ErrorStatus filed = mFiler.readUInt32(n); filed != Tarn::eOk)
            return filed;
        append(*n);
    }
    const std::uint64_t vertices = std::uint64_t{rows} * columns;
    // An empty grid is refused, as in walkMeshHead: the edge and face counts make sense only from
    // one row and one column up.
    if (rows == 0 || columns == 0 || !fits(vertices * 24))
        return Tarn::eOutOfRange;
    for (std::uint64_t i = 0; i < vertices; ++i)
        if (const Tarn::ErrorStatus read = point(); read != Tarn::eOk)
            return read;
    BlockCounts counts;
    std::uint32_t r, c;
    // The counts come from walking the bytes just appended, so the formula stays in walkMeshHead.
    // This works because the mesh is the only field of its schema and so starts right behind the
    // head. The cursor must not be used after the next append, which may move the storage.
    RecordCursor head(mRecord.data() + kRecordHeadSize, mRecord.size() - kRecordHeadSize);
    if (!walkMeshHead(head, r, c, counts))
        return Tarn::eOutOfRange;
    // The && keeps the order edge, face, vertex. When the edge or face block fails, its own status
    // is lost, so the filer is asked whether it failed; otherwise the data was out of range.
    return block(BlockKind::edge, counts.edges) == Tarn::eOk && block(BlockKind::face, counts.faces) == Tarn::eOk
               ? block(BlockKind::vertex, counts.vertices)
           : mFiler.filerStatus() != Tarn::eOk ? mFiler.filerStatus()
                                               : Tarn::eOutOfRange;
}

Tarn::ErrorStatus PayloadReader::shell()
{
    std::uint32_t vertices = 0, entries = 0;
    if (const Tarn::ErrorStatus counted = count(vertices, 24); counted != Tarn::eOk)
        return counted;
    for (std::uint32_t i = 0; i < vertices; ++i)
        if (const Tarn::ErrorStatus read = point(); read != Tarn::eOk)
            return read;
    if (const Tarn::ErrorStatus counted = count(entries, 4); counted != Tarn::eOk)
        return counted;
    for (std::uint32_t i = 0; i < entries; ++i)
        if (const Tarn::ErrorStatus read = value<std::int32_t>(&KoDbZsfFiler::readInt32); read != Tarn::eOk)
            return read;
    BlockCounts counts;
    std::uint32_t v, f;
    RecordCursor head(mRecord.data() + kRecordHeadSize, mRecord.size() - kRecordHeadSize);
    // Also checks the face list: each loop is a nonzero size followed by that many vertex indices,
    // and only a positive size counts as a face. The list 4 0 1 2 3 -3 4 5 6 has 9 entries and
    // gives 7 edges and 1 face.
    if (!walkShellHead(head, v, f, counts))
        return Tarn::eOutOfRange;
    // The blocks carry no counts of their own, so this order and the counts from the face list are
    // all that tells them apart.
    for (const auto& [kind, n] : {std::pair{BlockKind::edge, counts.edges}, std::pair{BlockKind::face, counts.faces},
                                  std::pair{BlockKind::vertex, counts.vertices}})
        if (const Tarn::ErrorStatus read = block(kind, n); read != Tarn::eOk)
            return read;
    return Tarn::eOk;
}

Tarn::ErrorStatus PayloadReader::idArea(std::uint32_t count)
{
    // The position of the new array is stored in 16 bits, so the list may hold at most 65536
    // arrays; position 65535 is the last one.
    if (count == 0 || mIds.size() > UINT16_MAX || !fits(paddedSize(std::uint64_t{count} * 2)))
        return Tarn::eOutOfRange;
    std::vector<KoDbObjectId> ids;
    for (std::uint32_t i = 0; i < count; ++i) {
        KoDbHardPointerId id;
        if (const Tarn::ErrorStatus filed = mFiler.readHardPointerId(&id); filed != Tarn::eOk)
            return filed;
        // Gathered locally first, so that an id that fails to read leaves mIds without a partial
        // array.
        ids.push_back(id);
    }
    const std::size_t start = mRecord.size();
    // The array's position is the list's size before the push below. The rest of the area is
    // zeros: for three ids it is 8 bytes, two for the position and six of zeros.
    append(static_cast<std::uint16_t>(mIds.size()));
    zeros(static_cast<std::size_t>(paddedSize(std::uint64_t{count} * 2) - 2));
    (void)start;
    mIds.push_back(std::move(ids));
    return Tarn::eOk;
}

// The areas must be read in the order in which walkBlock skips them: colours, layers, linetypes,
// markers, normals, visibility. The flags tell which are present, and each area has count
// elements.
Tarn::ErrorStatus PayloadReader::block(BlockKind kind, std::uint32_t count)
{
    std::uint32_t flags = 0;
    if (const Tarn::ErrorStatus filed = mFiler.readUInt32(&flags); filed != Tarn::eOk)
        return filed;
    append(flags);
    // A block without flags consists of this word alone.
    if (flags == 0)
        return status(Tarn::eOk);
    // Table indices have no filer form: a filed block names its layers and linetypes by id.
    if (flags & (kKoGiBlockLayerIndices | kKoGiBlockLinetypeIndices))
        return Tarn::eOutOfRange;
    // Checks the room for the whole area once, then reads its elements one by one and stops at the
    // first error.
    auto each = [&](std::uint64_t recordBytes, auto readOne) -> Tarn::ErrorStatus {
        if (!fits(count * recordBytes))
            return Tarn::eOutOfRange;
        for (std::uint32_t i = 0; i < count; ++i)
            if (const Tarn::ErrorStatus read = readOne(); read != Tarn::eOk)
                return read;
        return Tarn::eOk;
    };
    // Visibility is one byte in the file but 32 bits in the record: five edges take 5 bytes there
    // and 20 here. The append needs no size check, since each() has made sure of 4 bytes per
    // element.
    auto widenedByte = [&] {
        std::uint8_t b = 0;
        const Tarn::ErrorStatus filed = mFiler.readUInt8(&b);
        append(std::uint32_t{b});
        return filed;
    };
    Tarn::ErrorStatus read = Tarn::eOk;
    // Vertex data knows just normals and one orientation value for the whole block, so it is
    // finished here.
    if (kind == BlockKind::vertex) {
        if ((flags & kKoGiBlockNormals) && (read = each(24, [&] { return vector(); })) != Tarn::eOk)
            return read;
        if (flags & kKoGiBlockOrientation)
            read = value<std::uint32_t>(&KoDbZsfFiler::readUInt32);
        return read;
    }
    if (flags & kKoGiBlockColors) {
        const std::size_t start = mRecord.size();
        if ((read = each(2, [&] { return value<std::uint16_t>(&KoDbZsfFiler::readUInt16); })) != Tarn::eOk)
            return read;
        // Three colours take 6 bytes and get two zeros. This padding was not part of the room
        // check in each(); the status at the end of the method covers it.
        padToFour(start);
    }
    if ((flags & kKoGiBlockLayerIds) && (read = idArea(count)) != Tarn::eOk)
        return read;
    // Linetypes belong to edges only, as normals below belong to faces only; walkBlock knows the
    // same difference.
    if (kind == BlockKind::edge && (flags & kKoGiBlockLinetypeIds) && (read = idArea(count)) != Tarn::eOk)
        return read;
    if ((flags & kKoGiBlockMarkers) &&
        (read = each(4, [&] { return value<std::uint32_t>(&KoDbZsfFiler::readUInt32); })) != Tarn::eOk)
        return read;
    if (kind == BlockKind::face && (flags & kKoGiBlockNormals) &&
        (read = each(24, [&] { return vector(); })) != Tarn::eOk)
        return read;
    if ((flags & kKoGiBlockVisibility) && (read = each(4, widenedByte)) != Tarn::eOk)
        return read;
    return status(Tarn::eOk);
}

class PayloadWriter
{
public:
    // The record must be at least as long as its head, or the subtraction wraps. The const_cast
    // only satisfies the cursor's constructor; the writer reads through it and changes nothing.
    // The opcode is kept because an L field does not say whether it means a layer or a linetype.
    PayloadWriter(KoDbZsfFiler& filer, const Record& record, const IdArrayList& ids, KoDbDatabase* database)
        : mFiler(filer),
          mCursor(const_cast<std::uint8_t*>(record.data()) + kRecordHeadSize, record.size() - kRecordHeadSize),
          mIds(ids), mDatabase(database), mOpcode(recordOpcode(record.data()))
    {}

    Tarn::ErrorStatus field(char kind);

private:
    // Does not report a record that ends too early, so callers depend on a record whose layout
    // holds, as isWellFormedRecord checks it.
    template <typename T>
    T next()
    {
        T v{};
        (void)mCursor.take(v);
        return v;
    }
    Tarn::ErrorStatus raw(std::uint32_t count)
    {
        // The address is taken before skip moves the cursor, and skip must succeed before any byte
        // is written.
        const std::uint8_t* at = mCursor.here();
        return mCursor.skip(count) ? mFiler.writeBytes(at, count) : Tarn::eOutOfRange;
    }
    // The results of the single writes are dropped; the filer's status after the loop reports a
    // failure. The other loops of this class work the same way.
    Tarn::ErrorStatus points(std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            (void)mFiler.writePoint3d(next<KoGePoint3d>());
        return mFiler.filerStatus();
    }
    Tarn::ErrorStatus points2d();
    Tarn::ErrorStatus narrowText();
    Tarn::ErrorStatus bytes();
    Tarn::ErrorStatus objectByHandle();
    Tarn::ErrorStatus materialMapper();
    Tarn::ErrorStatus mesh();
    Tarn::ErrorStatus shell();
    Tarn::ErrorStatus block(BlockKind kind, std::uint32_t count);
    Tarn::ErrorStatus idArea(std::uint32_t count);
    Tarn::ErrorStatus indexArea(std::uint32_t count, bool layer, bool faces);

    KoDbZsfFiler& mFiler;
    RecordCursor mCursor;
    const IdArrayList& mIds;
    KoDbDatabase* mDatabase;
    std::uint32_t mOpcode;
};

Tarn::ErrorStatus PayloadWriter::field(char kind)
{
    switch (kind) {
    case 'P':
    case 'Q': return mFiler.writePoint3d(next<KoGePoint3d>());
    case 'V': return mFiler.writeVector3d(next<KoGeVector3d>());
    case 'D': return mFiler.writeDouble(next<double>());
    case 'U': return mFiler.writeUInt32(next<std::uint32_t>());
    case 'I': return mFiler.writeInt32(next<std::int32_t>());
    case '4': return raw(4);
    case 'M': return raw(128);
    case 'R': return raw(24);
    // Passes over the zeros without filing them; the reader puts them back.
    case 'Z': return mCursor.skip(104) ? Tarn::eOk : Tarn::eOutOfRange;
    case 'n': {
        const auto n = next<std::uint32_t>();
        (void)mFiler.writeUInt32(n);
        return points(n);
    }
    case '2': return points2d();
    case 'a': return narrowText();
    case 'w': {
        std::u16string_view text;
        if (!mCursor.string(text))
            return Tarn::eOutOfRange;
        // Copied into a string because writeString takes a bare pointer, and a view does not
        // promise a terminating zero.
        return mFiler.writeString(std::u16string(text).c_str());
    }
    case 'b': return bytes();
    case 'h': return objectByHandle();
    case 'L': {
        // Turned back into a signed number, since the reader stored the index through an unsigned
        // cast. The opcode then chooses between the layer table and the linetype table.
        const auto index = static_cast<std::int32_t>(next<std::uint32_t>());
        return mFiler.writeHardPointerId(recordedTableId(index, mOpcode == kKoGiRecordLayerIndex, mDatabase));
    }
    case 'X': return materialMapper();
    case 'm': return mesh();
    case 's': return shell();
    default: return Tarn::eOutOfRange;
    }
}

// A count, then that many 2D points.
Tarn::ErrorStatus PayloadWriter::points2d()
{
    const auto n = next<std::uint32_t>();
    (void)mFiler.writeUInt32(n);
    for (std::uint32_t i = 0; i < n; ++i)
        (void)mFiler.writePoint2d(next<KoGePoint2d>());
    return mFiler.filerStatus();
}

// A narrow text, filed as its length and its bytes.
Tarn::ErrorStatus PayloadWriter::narrowText()
{
    std::string_view text;
    // The length is filed in 16 bits, so a text of more than 65535 bytes is refused before
    // anything is written.
    if (!mCursor.string(text) || text.size() > UINT16_MAX)
        return Tarn::eOutOfRange;
    (void)mFiler.writeUInt16(static_cast<std::uint16_t>(text.size()));
    return mFiler.writeBytes(text.data(), static_cast<std::uint32_t>(text.size()));
}

// A count and that many bytes; three bytes of padding follow them in the record.
Tarn::ErrorStatus PayloadWriter::bytes()
{
    const auto n = next<std::uint32_t>();
    (void)mFiler.writeUInt32(n);
    const Tarn::ErrorStatus written = raw(n);
    // The padding must be passed even though it is not filed, or the next field would start three
    // bytes early.
    return mCursor.skip(3) ? written : Tarn::eOutOfRange;
}

// The record keeps a handle; the file keeps a pointer to the object of the drawing that has it.
Tarn::ErrorStatus PayloadWriter::objectByHandle()
{
    const KoDbHandle handle(next<std::uint64_t>());
    KoDbObjectId id;
    // Without a database, or with a null handle, the id stays as constructed and is written like
    // that, so the file still has an id in this place.
    if (mDatabase && !handle.isNull())
        (void)mDatabase->getKoDbObjectId(id, false, handle);
    return mFiler.writeHardPointerId(id);
}

// A material mapper, or a flag that there is none.
Tarn::ErrorStatus PayloadWriter::materialMapper()
{
    MapperRecord mapper;
    // The reads follow the byte order of the record: flag, seven bytes of padding, four settings,
    // then the matrix row by row.
    mapper.noMapper = next<std::uint8_t>();
    (void)mCursor.skip(7);
    mapper.projection = next<std::uint32_t>();
    mapper.uTiling = next<std::uint32_t>();
    mapper.vTiling = next<std::uint32_t>();
    mapper.autoTransform = next<std::uint32_t>();
    for (auto& row : mapper.transform.entry)
        for (double& entry : row)
            entry = next<double>();
    return KoDbImpEntity::zsfOutMapperRecord(&mapper, &mFiler);
}

// A mesh: rows and columns, the vertices, then the edge, face and vertex data its grid implies.
Tarn::ErrorStatus PayloadWriter::mesh()
{
    const auto rows = next<std::uint32_t>();
    const auto columns = next<std::uint32_t>();
    (void)mFiler.writeUInt32(rows);
    (void)mFiler.writeUInt32(columns);
    (void)points(rows * columns);
    const std::uint64_t vertices = std::uint64_t{rows} * columns;
    // Each row has columns - 1 edges and each column rows - 1, together 2 * vertices - rows -
    // columns. A grid of 2 by 3 has 6 vertices, 12 - 2 - 3 = 7 edges and 1 * 2 = 2 faces. The
    // results must equal those of walkMeshHead, as the reader takes its block sizes from there.
    const auto edges = static_cast<std::uint32_t>(2 * vertices - rows - columns);
    const auto faces = static_cast<std::uint32_t>(std::uint64_t{rows - 1} * (columns - 1));
    if (const Tarn::ErrorStatus written = block(BlockKind::edge, edges); written != Tarn::eOk)
        return written;
    if (const Tarn::ErrorStatus written = block(BlockKind::face, faces); written != Tarn::eOk)
        return written;
    return block(BlockKind::vertex, static_cast<std::uint32_t>(vertices));
}

// A shell: the vertices, the face list, then the edge, face and vertex data whose counts the face list gives.
Tarn::ErrorStatus PayloadWriter::shell()
{
    // A second cursor looks ahead over the vertices and the face list, while mCursor stays at the
    // start for the copying below. A malformed list is thus refused before anything is filed.
    RecordCursor head(mCursor.here(), mCursor.left());
    std::uint32_t vertices, entries;
    BlockCounts counts;
    if (!walkShellHead(head, vertices, entries, counts))
        return Tarn::eOutOfRange;
    (void)mFiler.writeUInt32(next<std::uint32_t>());
    (void)points(vertices);
    (void)mFiler.writeUInt32(next<std::uint32_t>());
    for (std::uint32_t i = 0; i < entries; ++i)
        (void)mFiler.writeInt32(next<std::int32_t>());
    if (const Tarn::ErrorStatus written = block(BlockKind::edge, counts.edges); written != Tarn::eOk)
        return written;
    if (const Tarn::ErrorStatus written = block(BlockKind::face, counts.faces); written != Tarn::eOk)
        return written;
    return block(BlockKind::vertex, counts.vertices);
}

Tarn::ErrorStatus PayloadWriter::idArea(std::uint32_t count)
{
    // Peeks at the position through a temporary cursor; mCursor passes the whole area in one step
    // further down.
    std::uint16_t position = 0;
    (void)RecordCursor(mCursor.here(), mCursor.left()).take(position);
    // The order matters: the position is checked before it is used as an index, and the cursor
    // moves only when the array has one id per element. Nothing has been written when this fails.
    if (position >= mIds.size() || mIds[position].size() != count || !mCursor.skipArray(count, 2, true))
        return Tarn::eOutOfRange;
    for (const KoDbObjectId& id : mIds[position])
        (void)mFiler.writeHardPointerId(id);
    return mFiler.filerStatus();
}

Tarn::ErrorStatus PayloadWriter::indexArea(std::uint32_t count, bool layer, bool faces)
{
    const std::uint8_t* start = mCursor.here();
    // Tries the whole area, padding included, on a temporary cursor, so that the loop below starts
    // only when all of it is there.
    if (count == 0 || !RecordCursor(mCursor.here(), mCursor.left()).skipArray(count, 2, true))
        return Tarn::eOutOfRange;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Read as unsigned and then taken as signed, so that the bytes of 0xFFFF mean -1. For a
        // face this becomes 0; edges keep the index as it is.
        const auto index = static_cast<std::int16_t>(next<std::uint16_t>());
        // As in a replay, a face without a layer of its own is on layer 0.
        (void)mFiler.writeHardPointerId(recordedTableId(faces && index < 1 ? 0 : index, layer, mDatabase));
    }
    (void)mCursor.skip(static_cast<std::size_t>(paddedSize(mCursor.here() - start) - (mCursor.here() - start)));
    return mFiler.filerStatus();
}

Tarn::ErrorStatus PayloadWriter::block(BlockKind kind, std::uint32_t count)
{
    // Two sets of flags are in play: flags describes the record and steers the cursor, while filed
    // describes the file. They differ only where table indices become ids.
    const auto flags = next<std::uint32_t>();
    if (kind == BlockKind::vertex) {
        (void)mFiler.writeUInt32(flags);
        if (flags & kKoGiBlockNormals)
            for (std::uint32_t i = 0; i < count; ++i)
                (void)mFiler.writeVector3d(next<KoGeVector3d>());
        if (flags & kKoGiBlockOrientation)
            (void)mFiler.writeUInt32(next<std::uint32_t>());
        return mFiler.filerStatus();
    }
    // A filed block names its layers and linetypes by id: table indices are written as the ids of their records.
    std::uint32_t filed = flags;
    // Exchanges the bit for indices for the bit for ids, which the reader accepts. A block with
    // layer indices and markers is filed with layer ids and markers, and comes back in that form.
    if (flags & kKoGiBlockLayerIndices)
        filed = (filed & ~std::uint32_t{kKoGiBlockLayerIndices}) | kKoGiBlockLayerIds;
    if (kind == BlockKind::edge && (flags & kKoGiBlockLinetypeIndices))
        filed = (filed & ~std::uint32_t{kKoGiBlockLinetypeIndices}) | kKoGiBlockLinetypeIds;
    (void)mFiler.writeUInt32(filed);
    if (flags == 0)
        return mFiler.filerStatus();
    if (flags & kKoGiBlockColors) {
        // The start is kept to measure the padding: three colours end after 6 bytes, and the two
        // bytes up to 8 are passed without being filed.
        const std::uint8_t* start = mCursor.here();
        for (std::uint32_t i = 0; i < count; ++i)
            (void)mFiler.writeUInt16(next<std::uint16_t>());
        (void)mCursor.skip(static_cast<std::size_t>(paddedSize(mCursor.here() - start) - (mCursor.here() - start)));
    }
    // Layers come before linetypes in both forms. A well-formed block has indices or ids for each
    // of them, not both, so one area is written per kind.
    if (flags & kKoGiBlockLayerIndices)
        if (const Tarn::ErrorStatus written = indexArea(count, true, kind == BlockKind::face); written != Tarn::eOk)
            return written;
    if (flags & kKoGiBlockLayerIds)
        if (const Tarn::ErrorStatus written = idArea(count); written != Tarn::eOk)
            return written;
    if (kind == BlockKind::edge && (flags & kKoGiBlockLinetypeIndices))
        if (const Tarn::ErrorStatus written = indexArea(count, false, false); written != Tarn::eOk)
            return written;
    if (kind == BlockKind::edge && (flags & kKoGiBlockLinetypeIds))
        if (const Tarn::ErrorStatus written = idArea(count); written != Tarn::eOk)
            return written;
    if (flags & kKoGiBlockMarkers)
        for (std::uint32_t i = 0; i < count; ++i)
            (void)mFiler.writeUInt32(next<std::uint32_t>());
    if (kind == BlockKind::face && (flags & kKoGiBlockNormals))
        for (std::uint32_t i = 0; i < count; ++i)
            (void)mFiler.writeVector3d(next<KoGeVector3d>());
    // Narrows each 32-bit value to the single byte that the reader widens again.
    if (flags & kKoGiBlockVisibility)
        for (std::uint32_t i = 0; i < count; ++i)
            (void)mFiler.writeUInt8(static_cast<std::uint8_t>(next<std::uint32_t>()));
    return mFiler.filerStatus();
}

} // namespace

// The record must already hold its head, and size counts that head as well. On an error the record
// and the id list keep what was appended up to then.
Tarn::ErrorStatus readRecordPayload(KoDbZsfFiler& filer, std::uint32_t opcode, std::uint32_t size, Record& record,
                                    IdArrayList& ids)
{
    // A null schema means an unknown opcode. An empty one is valid: such a record has no fields,
    // and finish() alone decides about its size.
    const char* schema = recordSchema(opcode);
    if (!schema)
        return Tarn::eOutOfRange;
    PayloadReader reader(filer, size, record, ids);
    for (const char* field = schema; *field; ++field)
        if (const Tarn::ErrorStatus read = reader.field(*field); read != Tarn::eOk)
            return read;
    return reader.finish();
}

// Files the payload only: the head, with opcode and size, is not written here, yet
// readRecordPayload needs both as arguments. Spare room behind the last field is not filed either;
// finish() restores it as zeros from the size.
Tarn::ErrorStatus writeRecordPayload(KoDbZsfFiler& filer, const Record& record, const IdArrayList& ids,
                                     KoDbDatabase* database)
{
    const char* schema = recordSchema(recordOpcode(record.data()));
    if (!schema)
        return Tarn::eOutOfRange;
    PayloadWriter writer(filer, record, ids, database);
    for (const char* field = schema; *field; ++field)
        if (const Tarn::ErrorStatus written = writer.field(*field); written != Tarn::eOk)
            return written;
    // Needed for records without fields and as a last look at the filer after writes whose results
    // were dropped.
    return filer.filerStatus();
}

} // namespace kodb
