#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

class KoDbDatabase;
class KoDbObject;

/// The packed form of an xrecord's values: items of a 16-bit group code and a payload chosen by the code's stored
/// type, one after another, little-endian. Texts are a 16-bit count and that many UTF-16 units; in the narrow
/// form, kept only while older files are read or written, a 16-bit byte count, a code-page byte and the bytes.
/// Chunks are an 8-bit count and the bytes; references the 8-byte handle of the object, 0 for none.
class KoDbXrecord;

namespace kodb::xrecord {

using Buffer = std::vector<std::uint8_t>;

constexpr std::uint32_t kMaxTextUnits = 0xFFFF;
constexpr std::uint32_t kMaxChunkBytes = 0xFF;

/// Appends one item. `owner`, when given, becomes the owner of an object named by an ownership id (an entity is
/// refused with eInvalidInput). A text longer than 65535 units or bytes (eStringTooLong), a chunk longer than 255
/// bytes (eInvalidInput), a text that the code page cannot take (eInvalidInput), an invalid entity name
/// (eInvalidKdsName) or an unknown type (eInvalidZtxCode) leaves the buffer as it was.
Tarn::ErrorStatus appendItem(Buffer& buffer, const resbuf& item, KoDbObject* owner, bool narrow);
/// The bytes that appendItem adds for the item in the wide form when it takes it: what a list of items needs,
/// summed, to be stored without the buffer growing item by item.
std::size_t wideItemBytes(const resbuf& item);

/// The value of type T stored at `at`, which lies within the data.
template <typename T>
T valueAt(std::span<const std::uint8_t> data, std::uint32_t at)
{
    T value;
    std::memcpy(&value, data.data() + at, sizeof(T));
    return value;
}

/// The object that a reference item's payload at `at` names, looked up in the database: the null id for the zero
/// handle, an unknown handle or no database.
KoDbObjectId referenceAt(std::span<const std::uint8_t> data, std::uint32_t at, KoDbDatabase* database);

/// Steps over the item at `offset`: eOk when more data follow, eIteratorDone at the exact end, eInvalidInput when
/// the item runs past the end or the offset lies past it, eInvalidZtxCode for an unknown type.
Tarn::ErrorStatus stepItem(std::span<const std::uint8_t> data, std::uint32_t& offset, bool narrow);

/// Whether stepping from the start ends exactly at the end; `goodLength` is the end of the last whole item.
bool isWellFormed(std::span<const std::uint8_t> data, bool narrow, std::uint32_t* goodLength = nullptr);

/// Decodes the item at `offset` into `item` (texts and chunks allocated with malloc); references are looked up
/// in the database, unknown handles and the zero handle give a null name.
Tarn::ErrorStatus decodeItem(std::span<const std::uint8_t> data, std::uint32_t offset, bool narrow, resbuf& item,
                             KoDbDatabase* database);

/// Converts between the two forms into `out`; `data` is not changed. Damaged data give eInvalidInput.
Tarn::ErrorStatus convertForm(std::span<const std::uint8_t> data, bool toNarrow, Buffer& out);

/// The group code, stored type and the offset of the payload of every item, for reference walks.
struct ItemView
{
    std::int16_t code;
    std::int32_t type;
    std::uint32_t payload;
};
/// The items of well-formed data in order; stops at the first damaged item with its status.
Tarn::ErrorStatus items(std::span<const std::uint8_t> data, bool narrow, std::vector<ItemView>& out);

/// The record's items as they are kept, in the wide form.
std::span<const std::uint8_t> packedItems(const KoDbXrecord& record);
/// Whether two xrecords hold the same items, as their chains would compare item by item: the same codes in the same
/// order; numbers equal as numbers, so that a value that is not a number equals nothing; texts up to their first
/// null; chunks byte for byte; references naming the same object (the zero handle and unknown handles name none).
/// Items of any other kind, and damaged data, count as unequal.
bool sameItems(const KoDbXrecord& first, const KoDbXrecord& second);

/// An xrecord's items as the chain that rbChain makes, for a reader that only walks it: the nodes of a record of
/// up to kKept items live in the chain itself rather than in a heap block each; a longer record's chain is rbChain's
/// own. Texts and chunks are allocated as rbChain allocates them and go with the chain.
class ItemChain
{
public:
    static constexpr std::size_t kKept = 12;

    ItemChain() = default;
    ~ItemChain() { release(); }
    ItemChain(const ItemChain&) = delete;
    ItemChain& operator=(const ItemChain&) = delete;

    /// Decodes the record's items, as rbChain does (references are looked up in the record's database, else in
    /// `database`), in place of any chain read before; a failure leaves the chain empty and answers rbChain's status.
    Tarn::ErrorStatus read(const KoDbXrecord& record, KoDbDatabase* database = nullptr);
    /// The first item; null when the record holds none.
    const resbuf* head() const { return mHead; }

private:
    void release() noexcept;

    resbuf mKept[kKept];
    std::size_t mUsed = 0;
    resbuf* mHead = nullptr;
    resbuf* mHeapChain = nullptr; // a longer record's chain, as rbChain makes it
};

/// Keeps the merge style in the xrecord's "TARN" extended data for a format that has no field for it: 1000
/// "MERGESTYLE" and 1070 the style, in place of any such pair there. The xrecord must be open for write.
Tarn::ErrorStatus putMergeStylePair(KoDbXrecord& xrecord, KoDb::DuplicateRecordCloning style);
/// The same for any object and any value: 1000 `name` and 1070 `value` in place of any such pair there, the
/// "TARN" group made when the object has none. The object must be open for write.
Tarn::ErrorStatus putTarnPair(KoDbObject& object, const char16_t* name, std::int16_t value);

} // namespace kodb::xrecord
