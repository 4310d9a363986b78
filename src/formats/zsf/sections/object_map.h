#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <vector>

class KoDbHandleTable;
class KoDbStub;

namespace kodb::zsf {

/// One object and where its record lies in the objects area.
struct ObjectLocation
{
    KoDbStub* stub = nullptr;
    std::uint64_t handle = 0;
    std::uint64_t position = 0;
};

/// One block of the object map as it stands in the file, kept for incremental saving and recovery.
struct ObjectMapBlock
{
    std::uint64_t firstHandle = 0;
    std::uint64_t lastHandle = 0;
    std::uint64_t filePosition = 0;
    std::vector<std::uint8_t> bytes; ///< size field through CRC
};

/// Sorts the locations by handle: a radix sort over the bytes of the handle, least significant first, that stops
/// when no handle has a higher byte left.
void sortObjectLocations(std::vector<ObjectLocation>& locations);

/// Encodes the object map of sorted locations: blocks of at most 2048 bytes, each with its size and CRC most
/// significant byte first, ended by an empty block. The blocks are recorded with their positions in the map.
std::vector<std::uint8_t> encodeObjectMap(const std::vector<ObjectLocation>& sorted,
                                          std::vector<ObjectMapBlock>& blocks);

/// Reads an object map into the handle table: every handle gets its stub, marked as in the file at its position.
/// duplicate tells whether a handle came twice (the later position holds). eZsfObjectImproperlyRead for a block
/// size below 2 or above 2048, a block that passes the end of the map or an entry that passes its block;
/// eZsfCRCDoesNotMatch for a damaged block while checks are asked for; the table's status when a stub cannot be
/// made.
Tarn::ErrorStatus readObjectMap(const std::vector<std::uint8_t>& map, KoDbHandleTable& table, bool checkCrcs,
                                std::vector<ObjectMapBlock>& blocks, bool& duplicate);

/// The entries of one recorded block, in order; false when the block is damaged.
bool decodeObjectMapBlock(const ObjectMapBlock& block, std::vector<ObjectLocation>& entries);

} // namespace kodb::zsf
