#pragma once

#include <kodb/graphics/recording/record_opcodes.h>

#include "graphics/recording/record_cursor.h"

#include <cstdint>
#include <vector>

class KoDbObjectId;

namespace kodb {

inline constexpr std::uint32_t kRecordHeadSize = 8;

/// The id arrays that a buffer made while it read layer and linetype ids of mesh and shell blocks; a block
/// holding ids names one by its position.
using IdArrayList = std::vector<std::vector<KoDbObjectId>>;

/// How the fields of an opcode's payload are laid out, one letter per field (see record_layout.cpp). Empty for
/// an opcode without fields, null for one that is no opcode.
const char* recordSchema(std::uint32_t opcode);

bool isRecordOpcode(std::uint32_t opcode);

/// The element counts of the three blocks of a mesh or shell.
struct BlockCounts
{
    std::uint32_t edges = 0;
    std::uint32_t faces = 0;
    std::uint32_t vertices = 0;
};

/// Walks a mesh's head: rows and columns (both at least 1) and their points. False when they do not fit.
bool walkMeshHead(RecordCursor& cursor, std::uint32_t& rows, std::uint32_t& columns, BlockCounts& counts);
/// Walks a shell's head: vertices, face list (every loop inside the list, every index a vertex). False when
/// they do not fit.
bool walkShellHead(RecordCursor& cursor, std::uint32_t& vertexCount, std::uint32_t& faceListSize, BlockCounts& counts);

enum class BlockKind { edge, face, vertex };
/// Walks one block of count elements. Cached id bits are accepted only when ids is given and the array they
/// name is there with count ids.
bool walkBlock(RecordCursor& cursor, BlockKind kind, std::uint32_t count, const IdArrayList* ids);

/// Whether a whole record (head included) is well formed: its size as given and at least 8, its opcode valid,
/// and its payload laid out as its opcode says within its size.
bool isWellFormedRecord(const std::uint8_t* record, std::uint32_t size, const IdArrayList* ids);

inline std::uint32_t recordSize(const std::uint8_t* record)
{
    std::uint32_t size;
    std::memcpy(&size, record, 4);
    return size;
}
inline std::uint32_t recordOpcode(const std::uint8_t* record)
{
    std::uint32_t opcode;
    std::memcpy(&opcode, record + 4, 4);
    return opcode;
}

} // namespace kodb
