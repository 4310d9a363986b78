// The layout of each record's payload, written once and used by the checks, the filing and the replay.

#include "graphics/recording/record_layout.h"

#include <kodb/database/ids/object_id.h>

#include <cstdlib>
#include <limits>
#include <string_view>

namespace kodb {
namespace {

// One letter per field:
//   P point, V vector, Q vector filed as a point, D double, U unsigned 32, I signed 32, 4 four raw bytes,
//   M a matrix filed as 128 raw bytes, R a vector filed as 24 raw bytes, Z 104 zero bytes that are not filed,
//   n a count and that many points, 2 a count and that many 2D points, p one 2D point,
//   a a code-page string (filed as a 16-bit count and bytes), w a UTF-16 string (filed as a string),
//   b a byte count, the bytes and 3 zero bytes, h a 64-bit handle (filed as an id), L a table index (filed as
//   an id), X a mapper, i an image's columns, rows and pixels, m a mesh, s a shell.
const char* const kSchemas[kKoGiLastRecordOpcode + 1] = {
    nullptr,
    "PP",                     // 1 extents
    "PDV",                    // 2 circle
    "PPP",                    // 3 circle through points
    "PDQQDU",                 // 4 arc
    "PPPU",                   // 5 arc through points
    "n",                      // 6 polyline
    "n",                      // 7 polygon
    "m",                      // 8 mesh
    "s",                      // 9 shell
    "PQQDDDa",                // 10 text
    "PVVaIUDDDDUUUUUaa",      // 11 text with style
    "PP",                     // 12 construction line
    "PP",                     // 13 ray
    "U",                      // 14 colour
    "w",                      // 15 layer by name
    "L",                      // 16 layer by index
    "w",                      // 17 linetype by name
    "L",                      // 18 linetype by index
    "U",                      // 19 selection marker
    "U",                      // 20 fill type
    "",                       // 21 bounding-box save
    "4",                      // 22 true colour
    "U",                      // 23 line weight
    "D",                      // 24 linetype scale
    "D",                      // 25 thickness
    "44",                     // 26 plot style name
    "VP2MM44DD4",             // 27 push clip boundary
    "",                       // 28 pop clip boundary
    "M",                      // 29 push matrix
    "RZ",                     // 30 push by normal
    "",                       // 31 pop transform
    "nV",                     // 32 polyline with normal
    "b",                      // 33 lightweight polyline
    "h",                      // 34 material
    "X",                      // 35 mapper
    "PQQDDDw",                // 36 text
    "PVVwIUDDDDUUUUUww",      // 37 text with style
    "PVVwIUDDDDUUUUUUUUUwww", // 38 text with style, long form
    "Up",                     // 39 push position transform
    "Up",                     // 40 push scale transform
    "U",                      // 41 push orientation transform
    "iPVVU",                  // 42 image
    "UPV",                    // 43 row of dots
    "PVDDDDDU",               // 44 elliptical arc
    "UnUU",                   // 45 polygon list
};

constexpr std::uint32_t kMapperBytes = 152;

bool walkField(RecordCursor& cursor, char field, const IdArrayList* ids)
{
    std::uint32_t count = 0;
    switch (field) {
    case 'P':
    case 'V':
    case 'Q':
    case 'R': return cursor.skip(24);
    case 'D':
    case 'h': return cursor.skip(8);
    case 'U':
    case 'I':
    case '4':
    case 'L': return cursor.skip(4);
    case 'M': return cursor.skip(128);
    case 'Z': return cursor.skip(104);
    case 'p': return cursor.skip(16);
    case 'n': return cursor.take(count) && cursor.skipArray(count, 24);
    case '2': return cursor.take(count) && cursor.skipArray(count, 16);
    case 'a': {
        std::string_view text;
        return cursor.string(text);
    }
    case 'w': {
        std::u16string_view text;
        return cursor.string(text);
    }
    case 'b': return cursor.take(count) && cursor.skipArray(count, 1) && cursor.skip(3);
    case 'X': return cursor.skip(kMapperBytes);
    case 'i': {
        std::uint32_t rows = 0;
        return cursor.take(count) && cursor.take(rows) && cursor.skipArray(std::uint64_t{count} * rows, 4);
    }
    case 'm': {
        std::uint32_t rows, columns;
        BlockCounts counts;
        return walkMeshHead(cursor, rows, columns, counts) && walkBlock(cursor, BlockKind::edge, counts.edges, ids) &&
               walkBlock(cursor, BlockKind::face, counts.faces, ids) &&
               walkBlock(cursor, BlockKind::vertex, counts.vertices, ids);
    }
    case 's': {
        std::uint32_t vertexCount, faceListSize;
        BlockCounts counts;
        return walkShellHead(cursor, vertexCount, faceListSize, counts) &&
               walkBlock(cursor, BlockKind::edge, counts.edges, ids) &&
               walkBlock(cursor, BlockKind::face, counts.faces, ids) &&
               walkBlock(cursor, BlockKind::vertex, counts.vertices, ids);
    }
    default: return false;
    }
}

// A cached id array: its position in the first 16-bit slot of an area of count 16-bit slots.
bool walkIdArea(RecordCursor& cursor, std::uint32_t count, const IdArrayList* ids)
{
    std::uint16_t position = 0;
    if (!ids || count == 0 || !RecordCursor(cursor.here(), cursor.left()).take(position))
        return false;
    if (position >= ids->size() || (*ids)[position].size() != count)
        return false;
    return cursor.skipArray(count, 2, true);
}

} // namespace

const char* recordSchema(std::uint32_t opcode)
{
    return isRecordOpcode(opcode) ? kSchemas[opcode] : nullptr;
}

bool isRecordOpcode(std::uint32_t opcode)
{
    return opcode >= kKoGiFirstRecordOpcode && opcode <= kKoGiLastRecordOpcode;
}

bool walkMeshHead(RecordCursor& cursor, std::uint32_t& rows, std::uint32_t& columns, BlockCounts& counts)
{
    if (!cursor.take(rows) || !cursor.take(columns) || rows == 0 || columns == 0)
        return false;
    const std::uint64_t vertices = std::uint64_t{rows} * columns;
    if (vertices > cursor.left() / 24 || !cursor.skipArray(vertices, 24))
        return false;
    counts.vertices = static_cast<std::uint32_t>(vertices);
    counts.edges = static_cast<std::uint32_t>(2 * vertices - rows - columns);
    counts.faces = static_cast<std::uint32_t>(std::uint64_t{rows - 1} * (columns - 1));
    return true;
}

bool walkShellHead(RecordCursor& cursor, std::uint32_t& vertexCount, std::uint32_t& faceListSize, BlockCounts& counts)
{
    if (!cursor.take(vertexCount) || !cursor.skipArray(vertexCount, 24) || !cursor.take(faceListSize))
        return false;
    if (faceListSize > cursor.left() / 4)
        return false;
    std::uint64_t edges = 0, faces = 0;
    std::uint32_t used = 0;
    while (used < faceListSize) {
        std::int32_t loop;
        if (!cursor.take(loop) || loop == 0 || loop == std::numeric_limits<std::int32_t>::min())
            return false;
        const std::uint32_t size = static_cast<std::uint32_t>(std::abs(loop));
        if (size > faceListSize - used - 1)
            return false;
        for (std::uint32_t i = 0; i < size; ++i) {
            std::int32_t index;
            if (!cursor.take(index) || index < 0 || static_cast<std::uint32_t>(index) >= vertexCount)
                return false;
        }
        used += size + 1;
        edges += size;
        faces += loop > 0 ? 1 : 0;
    }
    counts.edges = static_cast<std::uint32_t>(edges);
    counts.faces = static_cast<std::uint32_t>(faces);
    counts.vertices = vertexCount;
    return true;
}

bool walkBlock(RecordCursor& cursor, BlockKind kind, std::uint32_t count, const IdArrayList* ids)
{
    std::uint32_t flags;
    if (!cursor.take(flags))
        return false;
    if (flags == 0)
        return true;
    if (kind == BlockKind::vertex) {
        if (flags & ~std::uint32_t{kKoGiBlockNormals | kKoGiBlockOrientation})
            return false;
        return (!(flags & kKoGiBlockNormals) || cursor.skipArray(count, 24)) &&
               (!(flags & kKoGiBlockOrientation) || cursor.skip(4));
    }
    const bool edge = kind == BlockKind::edge;
    std::uint32_t known =
        kKoGiBlockColors | kKoGiBlockLayerIndices | kKoGiBlockLayerIds | kKoGiBlockMarkers | kKoGiBlockVisibility;
    known |= edge ? kKoGiBlockLinetypeIndices | kKoGiBlockLinetypeIds : kKoGiBlockNormals;
    if ((flags & ~known) || ((flags & kKoGiBlockLayerIndices) && (flags & kKoGiBlockLayerIds)) ||
        ((flags & kKoGiBlockLinetypeIndices) && (flags & kKoGiBlockLinetypeIds)))
        return false;
    if ((flags & kKoGiBlockColors) && !cursor.skipArray(count, 2, true))
        return false;
    if ((flags & kKoGiBlockLayerIndices) && !cursor.skipArray(count, 2, true))
        return false;
    if ((flags & kKoGiBlockLayerIds) && !walkIdArea(cursor, count, ids))
        return false;
    if ((flags & kKoGiBlockLinetypeIndices) && !cursor.skipArray(count, 2, true))
        return false;
    if ((flags & kKoGiBlockLinetypeIds) && !walkIdArea(cursor, count, ids))
        return false;
    if ((flags & kKoGiBlockMarkers) && !cursor.skipArray(count, 4))
        return false;
    if ((flags & kKoGiBlockNormals) && !cursor.skipArray(count, 24))
        return false;
    return !(flags & kKoGiBlockVisibility) || cursor.skipArray(count, 4);
}

bool isWellFormedRecord(const std::uint8_t* record, std::uint32_t size, const IdArrayList* ids)
{
    if (size < kRecordHeadSize || recordSize(record) != size)
        return false;
    const char* schema = recordSchema(recordOpcode(record));
    if (!schema)
        return false;
    RecordCursor cursor(const_cast<std::uint8_t*>(record) + kRecordHeadSize, size - kRecordHeadSize);
    for (const char* field = schema; *field; ++field)
        if (!walkField(cursor, *field, ids))
            return false;
    return true;
}

} // namespace kodb
