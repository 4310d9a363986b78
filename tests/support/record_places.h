#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>

#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/object_map.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kodb::test {

/// Reads the object map of a drawing file of the stream layout into table; false when it cannot be read.
inline bool readObjectMapOf(const std::u16string& name, KoDbHandleTable& table)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(name.c_str(), true, status));
    std::vector<std::uint8_t> map;
    if (!file || file->readSection(kodb::zsf::Section::handles, map) != Tarn::eOk)
        return false;
    std::vector<kodb::zsf::ObjectMapBlock> blocks;
    bool duplicate = false;
    return kodb::zsf::readObjectMap(map, table, true, blocks, duplicate) == Tarn::eOk;
}

/// Where the record of a handle lies in a drawing file of the stream layout, by the file's own object map; 0 when it
/// cannot be told.
inline std::uint64_t recordPosition(const std::u16string& name, KoDbHandle handle)
{
    KoDbHandleTable table;
    if (!readObjectMapOf(name, table))
        return 0;
    const KoDbStub* placed = table.find(handle);
    return placed ? placed->targetWord() : 0;
}

/// Where the record of every object of a drawing file of the stream layout lies, by handle; empty when the file's
/// object map cannot be read.
inline std::map<std::uint64_t, std::uint64_t> recordPositions(const std::u16string& name)
{
    std::map<std::uint64_t, std::uint64_t> positions;
    KoDbHandleTable table;
    if (!readObjectMapOf(name, table))
        return positions;
    KoDbHandleTableIterator walk(table);
    for (walk.start(); !walk.done(); walk.step())
        positions[walk.stub()->ownHandle().value()] = walk.stub()->targetWord();
    return positions;
}

/// Destroys the head of the record of a handle among the bytes of its drawing file (name), so that the record no
/// longer reads; false when the record cannot be found.
inline bool destroyRecord(std::vector<std::uint8_t>& bytes, const std::u16string& name, KoDbHandle handle)
{
    const std::uint64_t at = recordPosition(name, handle);
    if (at == 0 || at + 8 > bytes.size())
        return false;
    for (std::uint64_t byte = at + 2; byte < at + 8; ++byte)
        bytes[byte] = static_cast<std::uint8_t>(0xA5 ^ byte);
    return true;
}

} // namespace kodb::test
