/*
 * Turns result-buffer items into one flat run of bytes and back. An item is a two-byte group code
 * followed by a payload whose size follows from the code's type, with a count in front for text
 * and binary chunks. Data comes in a wide and a narrow form that differ only in text; the bytes do
 * not say which form they are in, so callers must pass the flag the data was written with. Reading
 * rests on stepItem, which checks an item's bounds before anything looks at its payload, while
 * appendItem does the writing. Changing form is a step, a decode and an append for texts, and a
 * plain copy for the rest. No state is kept between calls.
 */
#include "objects/dictionaries/xrecord_data.h"

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace kodb::xrecord {
namespace {

// The group code of an item that holds no value yet.
constexpr std::int16_t kNoValue = -9999;

// The code-page ids of the library's table; a narrow text naming another one cannot be read.
bool isValidCodePageId(std::uint8_t id)
{
    return id < CODE_PAGE_COUNT;
}

// The bytes of one item before its payload of variable length, or of a whole item of fixed length (a code and at
// most a point), gathered on the stack so that the buffer grows once for them.
class ItemBytes
{
public:
    // Callers name T explicitly, because it fixes the width stored whatever type the argument has.
    // There is no bounds check: the puts for one item must fit in mBytes.
    template <typename T>
    void put(T value)
    {
        std::memcpy(mBytes + mLength, &value, sizeof(T));
        mLength += sizeof(T);
    }
    void appendTo(Buffer& buffer) const { buffer.insert(buffer.end(), mBytes, mBytes + mLength); }

private:
    // Room for 2 + 3 * 8 = 26 bytes, which a point item fills exactly; the heads of texts and
    // chunks need at most 5.
    std::uint8_t mBytes[sizeof(std::int16_t) + 3 * sizeof(double)];
    std::size_t mLength = 0;
};

// Payload bytes for types whose size depends on the type alone. Texts, chunks and unknown types
// also give 0, so stepItem has to deal with those before it calls this.
std::uint32_t fixedPayload(KoDbGroupCodeType type)
{
    switch (type) {
    case kKoDbTypeNone: return 0;
    case kKoDbTypeReal: return 8;
    case kKoDbTypeInt32: return 4;
    case kKoDbTypeInt16: return 2;
    case kKoDbTypeInt8: return 1;
    case kKoDbTypeHandle:
    case kKoDbTypeHardOwnershipId:
    case kKoDbTypeSoftOwnershipId:
    case kKoDbTypeHardPointerId:
    case kKoDbTypeSoftPointerId: return 8;
    case kKoDbTypePoint: return 24;
    default: return 0;
    }
}

// Counts units up to the terminator; a null pointer counts as an empty text.
std::size_t wideLength(const char16_t* text)
{
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

// Makes owner the owner of the object behind id. The object is opened for read first and upgraded
// only when its owner really has to change, and every path after a successful open closes it
// again.
Tarn::ErrorStatus adopt(KoDbObject* owner, KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForRead, false);
    if (status != Tarn::eOk)
        return status;
    // Already owned by this owner: success without write access. This comes before the entity
    // test, so an entity that already belongs to the owner is accepted.
    if (object->ownerId() == owner->objectId()) {
        (void)object->close();
        return Tarn::eOk;
    }
    // An entity belonging to something else is refused, not moved.
    if (object->isKindOf(KoDbEntity::desc())) {
        (void)object->close();
        return Tarn::eInvalidInput;
    }
    status = object->upgradeOpen();
    if (status == Tarn::eOk)
        status = object->setOwnerId(owner->objectId());
    (void)object->close();
    return status;
}

} // namespace

// Size of the item in the wide form, computed without writing it. A text of 3 units takes 2 + 2 +
// 6 = 10 bytes and a point 2 + 24 = 26. Lengths past the limits are clamped here, whereas
// appendItem rejects them.
std::size_t wideItemBytes(const resbuf& item)
{
    const KoDbGroupCodeType type = kodbGroupCodeToType(item.restype);
    const std::size_t head = sizeof(std::int16_t);
    if (type == kKoDbTypeText)
        return head + sizeof(std::uint16_t) +
               sizeof(char16_t) * std::min<std::size_t>(wideLength(item.resval.rstring), kMaxTextUnits);
    if (type == kKoDbTypeBinaryChunk) {
        const std::int32_t length = item.resval.rbinary.clen;
        // The extra 1 is the chunk's length byte; a negative length counts as no data.
        return head + 1 + (length > 0 ? std::min<std::size_t>(static_cast<std::size_t>(length), kMaxChunkBytes) : 0);
    }
    return head + fixedPayload(type);
}

// Writes one item at the end of buffer, in the form chosen by narrow. With a non-null owner,
// objects named by ownership codes are also handed to that owner; pointer codes never change
// ownership. On failure the buffer has its earlier length again.
Tarn::ErrorStatus appendItem(Buffer& buffer, const resbuf& item, KoDbObject* owner, bool narrow)
{
    const KoDbGroupCodeType type = kodbGroupCodeToType(item.restype);
    // The item goes straight onto the end of the buffer: a failure, or an exception, takes its bytes off again.
    struct Undone
    {
        Buffer& buffer;
        // Taken before anything is written, so the destructor cuts back to exactly this size. Each
        // successful path must set kept before it returns.
        const std::size_t size;
        bool kept = false;
        ~Undone()
        {
            if (!kept)
                buffer.resize(size);
        }
    } undone{buffer, buffer.size()};
    ItemBytes encoded;
    encoded.put<std::int16_t>(item.restype);
    switch (type) {
    case kKoDbTypeNone: break;
    case kKoDbTypeReal: encoded.put<double>(item.resval.rreal); break;
    case kKoDbTypeInt32: encoded.put<std::int32_t>(item.resval.rlong); break;
    case kKoDbTypeInt16: encoded.put<std::int16_t>(item.resval.rint); break;
    // Only the low byte is stored, and decodeItem reads it back unsigned: -1 is written as 255 and
    // returns as 255.
    case kKoDbTypeInt8: encoded.put<std::uint8_t>(static_cast<std::uint8_t>(item.resval.rint)); break;
    case kKoDbTypeText: {
        const char16_t* text = item.resval.rstring;
        const std::size_t units = wideLength(text);
        if (!narrow) {
            if (units > kMaxTextUnits)
                return Tarn::eStringTooLong;
            encoded.put<std::uint16_t>(static_cast<std::uint16_t>(units));
            encoded.appendTo(buffer);
            // The units as they lie in memory, as each would be put.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
            buffer.insert(buffer.end(), bytes, bytes + units * sizeof(char16_t));
            undone.kept = true;
            return Tarn::eOk;
        }
        // The narrow form uses the system code page and records its id beside the text, so a
        // reader converts with the page used for writing.
        const std::uint32_t codePage = kodb::systemCodePage();
        std::string bytes;
        // An empty text skips the conversion, whose result of 0 would be taken for a failure
        // below.
        if (units > 0) {
            // The first call only measures; the second fills the string and must produce the same
            // count.
            const std::int32_t count =
                WideCharToMultiByteVUD(codePage, 0, text, static_cast<std::int32_t>(units), nullptr, 0);
            if (count <= 0)
                return Tarn::eInvalidInput;
            bytes.resize(static_cast<std::size_t>(count));
            if (WideCharToMultiByteVUD(codePage, 0, text, static_cast<std::int32_t>(units), bytes.data(), count) !=
                count)
                return Tarn::eInvalidInput;
        }
        // The limit is checked after conversion because the narrow count is in bytes, and one
        // character can take several of them.
        if (bytes.size() > kMaxTextUnits)
            return Tarn::eStringTooLong;
        encoded.put<std::uint16_t>(static_cast<std::uint16_t>(bytes.size()));
        encoded.put<std::uint8_t>(static_cast<std::uint8_t>(KoCodePage::CodePageToCodePageId(codePage)));
        encoded.appendTo(buffer);
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        undone.kept = true;
        return Tarn::eOk;
    }
    case kKoDbTypeBinaryChunk: {
        const std::int32_t length = item.resval.rbinary.clen;
        // The sign is tested before the cast, which would turn a negative length into a huge one.
        // A null buffer is accepted only for length 0.
        if (length < 0 || static_cast<std::uint32_t>(length) > kMaxChunkBytes ||
            (length > 0 && !item.resval.rbinary.buf))
            return Tarn::eInvalidInput;
        encoded.put<std::uint8_t>(static_cast<std::uint8_t>(length));
        encoded.appendTo(buffer);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(item.resval.rbinary.buf);
        buffer.insert(buffer.end(), bytes, bytes + length);
        undone.kept = true;
        return Tarn::eOk;
    }
    case kKoDbTypeHandle: {
        const KoDbHandle handle(item.resval.rstring);
        encoded.put<std::uint64_t>(handle.value());
        break;
    }
    case kKoDbTypeHardOwnershipId:
    case kKoDbTypeSoftOwnershipId:
    case kKoDbTypeHardPointerId:
    case kKoDbTypeSoftPointerId: {
        // References are stored as the object's handle, not as the id given in the entity name. A
        // zero name is stored as handle 0.
        const auto value = static_cast<std::uint64_t>(item.resval.rlname[0]);
        std::uint64_t handle = 0;
        if (value != 0) {
            const KoDbObjectId id = KoDbObjectId::fromCheckedValue(value);
            if (!id.isValid())
                return Tarn::eInvalidKdsName;
            if (owner && (type == kKoDbTypeHardOwnershipId || type == kKoDbTypeSoftOwnershipId)) {
                const Tarn::ErrorStatus status = adopt(owner, id);
                if (status != Tarn::eOk)
                    return status;
            }
            handle = id.handle().value();
        }
        encoded.put<std::uint64_t>(handle);
        break;
    }
    case kKoDbTypePoint:
        for (const double coordinate : item.resval.rpoint)
            encoded.put<double>(coordinate);
        break;
    default: return Tarn::eInvalidZtxCode;
    }
    encoded.appendTo(buffer);
    undone.kept = true;
    return Tarn::eOk;
}

// Resolves the stored handle at the given payload offset. A failed lookup yields a null id and no
// error, so a reference to an object that cannot be found still decodes.
KoDbObjectId referenceAt(std::span<const std::uint8_t> data, std::uint32_t at, KoDbDatabase* database)
{
    const KoDbHandle handle(valueAt<std::uint64_t>(data, at));
    KoDbObjectId id;
    if (!handle.isNull() && database && database->getKoDbObjectId(id, false, handle) != Tarn::eOk)
        id.setNull();
    return id;
}

// Moves offset past one item after checking that it lies wholly inside data. eIteratorDone means
// the end was reached, either by this step or already before it, so callers must treat it as
// success for the item just passed. On an error offset is left where it was.
Tarn::ErrorStatus stepItem(std::span<const std::uint8_t> data, std::uint32_t& offset, bool narrow)
{
    const std::size_t length = data.size();
    if (offset == length)
        return Tarn::eIteratorDone;
    // The order matters: with offset beyond the end, the unsigned subtraction would wrap to a
    // large number.
    if (offset > length || length - offset < 2)
        return Tarn::eInvalidInput;
    const KoDbGroupCodeType type = kodbGroupCodeToType(valueAt<std::int16_t>(data, offset));
    std::size_t next = offset + 2;
    if (type == kKoDbTypeText) {
        // The wide head is the 2-byte count; the narrow one adds the code-page id. Two characters
        // of one byte each therefore take 2 + 2 + 4 = 8 bytes wide and 2 + 3 + 2 = 7 narrow.
        const std::size_t head = narrow ? 3 : 2;
        if (length - next < head)
            return Tarn::eInvalidInput;
        const std::size_t count = valueAt<std::uint16_t>(data, static_cast<std::uint32_t>(next));
        next += head + (narrow ? count : 2 * count);
    } else if (type == kKoDbTypeBinaryChunk) {
        if (length - next < 1)
            return Tarn::eInvalidInput;
        next += 1 + data[next];
    } else if (type == kKoDbTypeUnknown || type < 0 || type > kKoDbTypePoint) {
        return Tarn::eInvalidZtxCode;
    } else {
        next += fixedPayload(type);
    }
    // One check covers every kind of payload; next is still local, so a truncated item does not
    // move offset.
    if (next > length)
        return Tarn::eInvalidInput;
    offset = static_cast<std::uint32_t>(next);
    return next == length ? Tarn::eIteratorDone : Tarn::eOk;
}

// Walks the whole data and tells whether it splits exactly into items. goodLength, which may be
// null, receives the end of the last whole item: two 4-byte Int16 items followed by one stray byte
// give 8 and false. Empty data is well formed.
bool isWellFormed(std::span<const std::uint8_t> data, bool narrow, std::uint32_t* goodLength)
{
    std::uint32_t offset = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    std::uint32_t lastGood = 0;
    while (status == Tarn::eOk && offset < data.size()) {
        status = stepItem(data, offset, narrow);
        if (status == Tarn::eOk || status == Tarn::eIteratorDone)
            lastGood = offset;
    }
    if (goodLength)
        *goodLength = lastGood;
    return data.empty() || status == Tarn::eIteratorDone;
}

// Lists the items without decoding them. Entries are added to out, which is not cleared, and those
// found before an error stay in it.
Tarn::ErrorStatus items(std::span<const std::uint8_t> data, bool narrow, std::vector<ItemView>& out)
{
    std::uint32_t offset = 0;
    while (offset < data.size()) {
        const std::uint32_t at = offset;
        const Tarn::ErrorStatus status = stepItem(data, offset, narrow);
        if (status != Tarn::eOk && status != Tarn::eIteratorDone)
            return status;
        // The recorded offset is just past the group code, so for a text or chunk it points at the
        // count and not at the content.
        out.push_back({valueAt<std::int16_t>(data, at), kodbGroupCodeToType(valueAt<std::int16_t>(data, at)), at + 2});
    }
    return Tarn::eOk;
}

// Decodes the item starting at offset, which must lie before the end of data. Texts, handles and
// chunks are returned in malloc memory that the caller releases with free. The database is used
// only for references.
Tarn::ErrorStatus decodeItem(std::span<const std::uint8_t> data, std::uint32_t offset, bool narrow, resbuf& item,
                             KoDbDatabase* database)
{
    std::uint32_t end = offset;
    const Tarn::ErrorStatus stepped = stepItem(data, end, narrow);
    if (stepped != Tarn::eOk && stepped != Tarn::eIteratorDone)
        return stepped;
    const std::int16_t code = valueAt<std::int16_t>(data, offset);
    const KoDbGroupCodeType type = kodbGroupCodeToType(code);
    const std::uint32_t at = offset + 2;
    // The item holds no value until it is read whole.
    item.restype = kNoValue;
    switch (type) {
    case kKoDbTypeNone: break;
    case kKoDbTypeReal: item.resval.rreal = valueAt<double>(data, at); break;
    case kKoDbTypeInt32: item.resval.rlong = valueAt<std::int32_t>(data, at); break;
    case kKoDbTypeInt16: item.resval.rint = valueAt<std::int16_t>(data, at); break;
    case kKoDbTypeInt8: item.resval.rint = data[at]; break;
    case kKoDbTypeText: {
        const std::uint16_t count = valueAt<std::uint16_t>(data, at);
        std::u16string text;
        if (!narrow) {
            text.resize(count);
            std::memcpy(text.data(), data.data() + at + 2, 2u * count);
        } else if (!isValidCodePageId(data[at + 2])) {
            // The id is checked even when the text is empty, and before it is used to look up a
            // code page.
            return Tarn::eInvalidZtxCode;
        } else if (count > 0) {
            const std::uint32_t codePage = KoCodePage::CodePageIdToCodePage(static_cast<code_page_id>(data[at + 2]));
            const char* bytes = reinterpret_cast<const char*>(data.data() + at + 3);
            const std::int32_t units = MultiByteVUDToWideChar(codePage, 0, bytes, count, nullptr, 0);
            if (units <= 0)
                return Tarn::eInvalidInput;
            text.resize(static_cast<std::size_t>(units));
            if (MultiByteVUDToWideChar(codePage, 0, bytes, count, text.data(), units) != units)
                return Tarn::eInvalidInput;
        }
        // One unit more than the text, for the terminator that c_str() supplies.
        auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
        if (!copy)
            return Tarn::eOutOfMemory;
        std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        item.resval.rstring = copy;
        break;
    }
    case kKoDbTypeBinaryChunk: {
        const std::uint8_t count = data[at];
        // At least one byte is requested, since malloc(0) may return null and an empty chunk would
        // then look like a failed allocation.
        char* copy = static_cast<char*>(std::malloc(count ? count : 1));
        if (!copy)
            return Tarn::eOutOfMemory;
        std::memcpy(copy, data.data() + at + 1, count);
        item.resval.rbinary.clen = count;
        item.resval.rbinary.buf = copy;
        break;
    }
    case kKoDbTypeHandle: {
        char16_t text[KoDbHandle::kTextCapacity];
        KoDbHandle(valueAt<std::uint64_t>(data, at)).getIntoAsciiBuffer(text);
        const std::size_t length = wideLength(text);
        auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
        if (!copy)
            return Tarn::eOutOfMemory;
        std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
        item.resval.rstring = copy;
        break;
    }
    case kKoDbTypeHardOwnershipId:
    case kKoDbTypeSoftOwnershipId:
    case kKoDbTypeHardPointerId:
    case kKoDbTypeSoftPointerId: {
        const KoDbObjectId id = referenceAt(data, at, database);
        // The id goes out as an entity name, sealed like every name the interface hands out, so that readers
        // that check names take it back.
        item.resval.rlname[0] = static_cast<std::int64_t>(id.asValue());
        kodbSetKey(item.resval.rlname);
        break;
    }
    case kKoDbTypePoint:
        for (int i = 0; i < 3; ++i)
            item.resval.rpoint[i] = valueAt<double>(data, at + 8u * static_cast<std::uint32_t>(i));
        break;
    default: return Tarn::eInvalidZtxCode;
    }
    // Set last, so the real code appears only once the value is complete.
    item.restype = code;
    return Tarn::eOk;
}

// Rewrites data in the other form; data must be in the form opposite to toNarrow and must not be a
// view of out, which is cleared first. After an error out holds the items converted so far.
Tarn::ErrorStatus convertForm(std::span<const std::uint8_t> data, bool toNarrow, Buffer& out)
{
    out.clear();
    std::uint32_t offset = 0;
    while (offset < data.size()) {
        const std::uint32_t at = offset;
        const Tarn::ErrorStatus stepped = stepItem(data, offset, !toNarrow);
        if (stepped != Tarn::eOk && stepped != Tarn::eIteratorDone)
            return stepped;
        const KoDbGroupCodeType type = kodbGroupCodeToType(valueAt<std::int16_t>(data, at));
        if (type != kKoDbTypeText) {
            // Everything but text has the same bytes in both forms and is copied as it stands, so
            // references need no database here.
            out.insert(out.end(), data.begin() + at, data.begin() + offset);
            continue;
        }
        // Zeroed so that the text pointer is null, and freeing it harmless, when decoding fails
        // before a text is allocated.
        resbuf item{};
        Tarn::ErrorStatus status = decodeItem(data, at, !toNarrow, item, nullptr);
        // The text is freed however the append ends, a failed allocation among the ways.
        const std::unique_ptr<char16_t, void (*)(void*)> text(item.resval.rstring, std::free);
        if (status == Tarn::eOk)
            status = appendItem(out, item, nullptr, toNarrow);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace kodb::xrecord
