#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

/// Result codes of the procedural interface.
inline constexpr std::int32_t RTNORM = 5100;
inline constexpr std::int32_t RTERROR = -5001;

/// Interface type codes of result buffers (5000 and above); codes below are group codes.
enum KoResbufType : std::int16_t {
    RTNONE = 5000, // ends an argument list of koutBuildList
    RTREAL = 5001,
    RTPOINT = 5002, // a 2D point (z carried as well)
    RTSHORT = 5003,
    RTANG = 5004, // an angle, stored as RTREAL
    RTSTR = 5005,
    RTENAME = 5006, // an entity name
    RTPICKS = 5007, // a selection-set name
    RTORINT = 5008, // an orientation, stored as RTREAL
    RT3DPOINT = 5009,
    RTLONG = 5010,
    RTVOID = 5014,
    RTLB = 5016, // list begin
    RTLE = 5017, // list end
    RTDOTE = 5018,
    RTNIL = 5019,
    RTDXF0 = 5020, // group code 0 with its text
    RTT = 5021,
    RTRESBUF = 5023, // a whole chain, appended
    RTINT64 = 5030,
    RTUINT64 = 5031,
};

/// A binary chunk: a length and that many bytes, owned by whoever owns the node or record that holds it.
struct kds_binary
{
    std::int16_t clen;
    char* buf;
};

/// The name of an entity in the result-buffer interface: two 64-bit words, the first the id's stub address and
/// the second a key that seals it (see kodbSetKey).
using kds_name = std::int64_t[2];
using kds_point = double[3];

/// One value of the result-buffer interface.
union KoResbufValue
{
    double rreal;
    double rpoint[3];
    std::int16_t rint;
    std::int32_t rlong;
    std::int64_t mnInt64;
    char16_t* rstring;
    std::int64_t rlname[2];
    kds_binary rbinary;
};

/// A node of a singly linked chain: entity lists, extended data, xrecord contents, variable values and arguments
/// pass as chains. The type code is a group code (below 5000, negative codes of entity lists included) or an
/// interface type code; it decides which member of the value is set. A chain owns its nodes, the texts of its
/// text nodes and the bytes of its binary chunks. Whoever receives a chain from an interface function releases it
/// with koutRelRb. All of it comes from malloc and free, not from the library's object allocator.
struct resbuf
{
    resbuf* rbnext;
    std::int16_t restype;
    KoResbufValue resval;
};

/// A new node: next null, the code set, the first 64 bits of the value zero. Null when memory is short (the host
/// is told).
KODB_API resbuf* koutNewRb(std::int32_t type);
/// The same, for the filers that gather result buffers.
KODB_API resbuf* bagNewResbuf(std::int32_t type);

/// The node of the bag filers, made as koutNewRb makes one; the bag filers release their chains with bagDelResbuf.
KODB_API resbuf* bagNewResbuf(std::int32_t type);

/// Releases a whole chain with what it owns. RTNORM, or RTERROR when the host's internal services keep it.
KODB_API std::int32_t koutRelRb(resbuf* chain);

/// Builds a chain from (type code, value) arguments ended by 0, RTNONE or -RTNONE; see the value kinds of
/// buildlistValueKind. Null on any failure, never a partial chain; the message goes to the host's text output.
KODB_API resbuf* koutBuildList(std::int32_t type, ...);

/// Strings and buffers that belong to the caller, freed with koutDelBuffer.
KODB_API Tarn::ErrorStatus koutNewString(const char16_t* text, char16_t*& out);
KODB_API Tarn::ErrorStatus koutUpdString(const char16_t* text, char16_t*& inout);
KODB_API Tarn::ErrorStatus koutNewString(char16_t*& out, std::int32_t length);
/// eInvalidInput for a size below 1 or above 0x3FFFFFFF bytes, leaving out untouched; eOutOfMemory.
KODB_API Tarn::ErrorStatus koutNewBuffer(void*& out, std::int32_t size);
KODB_API void koutDelBuffer(void*& inout);

/// A text too long for one group, as a chain of text nodes of the code in text order: pieces of pieceLength - 1
/// characters, the last taking the rest. Null for an empty text, a piece length below 2, or when memory runs out
/// (nothing is left over).
KODB_API resbuf* splitTextIntoResbufs(std::int16_t code, std::u16string_view text, std::size_t pieceLength);

/// The number of nodes; 0 for null.
KODB_API std::int32_t ResbufLen(const resbuf* chain);
/// Appends tail to the chain whose first-node pointer is *head.
KODB_API void kds_catrb(resbuf** head, resbuf* tail);
/// The first group-1000 node whose text is name (case matters), or null.
KODB_API resbuf* kds_find_section(resbuf* chain, const char16_t* name);
/// Removes every section from a group-1000 node with the name through the next group-1002 "}".
KODB_API void kds_delete_section(resbuf** head, const char16_t* name);
/// Removes a "{" "}" pair of group 1002 at the head of the chain.
KODB_API void kds_delete_empty_section(resbuf** head);

/// Frees what one node's value owns (by its group code's data type), not the node.
KODB_API void kodbFreeResBufContents(resbuf* node);

/// Owns a chain and releases it when it ends.
class KODB_API resbufPointer
{
public:
    explicit resbufPointer(resbuf* chain = nullptr) noexcept : mChain(chain) {}
    ~resbufPointer();
    resbufPointer(const resbufPointer&) = delete;
    resbufPointer& operator=(const resbufPointer&) = delete;

    resbuf* get() const noexcept { return mChain; }
    resbuf* release() noexcept
    {
        resbuf* chain = mChain;
        mChain = nullptr;
        return chain;
    }
    void reset(resbuf* chain = nullptr) noexcept;

private:
    resbuf* mChain;
};
using autoResbuf = resbufPointer;
