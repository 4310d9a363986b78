#pragma once

// The stored form of bodies: the kernel's binary shape format inside records of our own, as a byte stream for
// the binary filers and as lines of text for the modeler's text file. docs/formats/modeler-bodies.md describes
// both.

#include <cstdint>
#include <string>
#include <vector>

struct ENTITY;

namespace modeler {

/// The version of the body record that this modeler writes; it reads every version up to it. Version 2 added the
/// persistent names of faces and edges, version 3 the named lists of numbers and the records of free curves.
constexpr std::uint32_t kRecordVersion = 4;
constexpr std::uint32_t kNamesVersion = 2;
constexpr std::uint32_t kNamedValuesVersion = 3;
constexpr std::uint32_t kCurvesVersion = 3;
constexpr std::uint32_t kMappersVersion = 4;

/// The drawing-era save versions that the library asks for (0 for the current one, and in undo).
bool isWritableVersion(std::int32_t version);

/// The bytes of one body's record, and a body made again from them. A record of a kind we do not know, or whose
/// shape cannot be read, comes back as a foreign body that keeps the record's bytes.
std::vector<std::uint8_t> encodeRecord(ENTITY* entity);

/// Where the stream of records comes from or goes to: one block of bytes a call, false on failure.
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    virtual bool put(const void* bytes, std::uint32_t count) = 0;
};

class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual bool get(void* bytes, std::uint32_t count) = 0;
};

/// Writes the stream of a list of entities: its header, then each record.
bool writeStream(ByteSink& sink, const std::vector<ENTITY*>& entities);
/// Reads a stream; on failure nothing is handed out.
bool readStream(ByteSource& source, std::vector<ENTITY*>& entities);

/// The text form: the same records as lines. Text that is not ours comes back as one foreign body holding it.
std::string writeText(const std::vector<ENTITY*>& entities);
bool readText(const std::string& text, std::vector<ENTITY*>& entities);

} // namespace modeler
