#include "database/objects/xdata.h"

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/resbuf/packed_bytes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/allocation.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/id_ref_queue.h"
#include "database/objects/messages.h"
#include "database/objects/object_imp.h"

#include <kodb/database/objects/object.h>

KORX_CONS_DEFINE_MEMBERS(KoZoVData, KoRxObject)

namespace {

constexpr std::int32_t kBlockLimit = 32768;
constexpr std::int32_t kLargestChunk = 255;

/// The old release's count of one item, beside its code byte: the item as packed, its code byte included, but a
/// layer by a 16-bit index, a text by its 16-bit count and characters, a chunk by its length byte and bytes, and
/// any other value as eight bytes.
std::int32_t countedSizeOf(std::int32_t code, std::int32_t length)
{
    if (code == kodb::ztx::kXDataLayerName)
        return 3;
    if (code == kodb::ztx::kXDataString)
        return 3 + 2 * length;
    if (code == kodb::ztx::kXDataBinaryChunk)
        return 2 + length;
    const std::int32_t fixed = packedFixedValueBytes(code);
    return 1 + (fixed < 0 ? 8 : fixed);
}

void putHandle(std::uint8_t* room, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        room[i] = static_cast<std::uint8_t>(value >> ((7 - i) * 8));
}

} // namespace

std::int32_t packedFixedValueBytes(std::int32_t code)
{
    switch (code) {
    case kodb::ztx::kXDataString:                  // a 16-bit character count and the characters
    case kodb::ztx::kXDataBinaryChunk: return 0;   // a length byte and the bytes
    case kodb::ztx::kXDataControlString: return 1; // the control code
    case kodb::ztx::kXDataLayerName:               // a layer's handle, 8 bytes high first
    case kodb::ztx::kXDataHandle: return 8;        // a handle, 8 bytes as filed
    case kodb::ztx::kXDataInteger16: return 2;
    case kodb::ztx::kXDataInteger32: return 4;
    default:
        if (code >= kodb::ztx::kXDataPoint && code <= kodb::ztx::kXDataWorldDirection)
            return 24; // three reals
        if (code >= kodb::ztx::kXDataReal && code <= kodb::ztx::kXDataScaleFactor)
            return 8;
        return -1;
    }
}

std::uint64_t kodb::packedHandleValue(const std::uint8_t* value)
{
    std::uint64_t handle = 0;
    for (int i = 0; i < 8; ++i)
        handle = (handle << 8) | value[i];
    return handle;
}

bool kodb::nextPackedHandle(const XDataChain* block, std::int32_t& offset, std::uint64_t& handle)
{
    while (block && offset >= 0 && offset < block->length) {
        const std::int32_t size = packedValueSize(block->data, block->length, offset, false);
        if (size < 0)
            return false;
        const std::int32_t at = offset;
        offset += 1 + size;
        if (kodb::ztx::kXDataString + block->data[at] == kodb::ztx::kXDataHandle) {
            handle = packedHandleValue(block->data + at + 1);
            return true;
        }
    }
    return false;
}

std::int32_t packedValueSize(const std::uint8_t* data, std::int32_t length, std::int32_t offset, bool multibyte)
{
    const std::int32_t code = kodb::ztx::kXDataString + data[offset];
    const std::int32_t left = length - offset - 1;
    std::int32_t size = packedFixedValueBytes(code);
    if (size == 0) {
        if (code == kodb::ztx::kXDataString && left >= 2) {
            std::uint16_t count = 0;
            std::memcpy(&count, data + offset + 1, 2);
            size = multibyte ? 3 + count : 2 + 2 * count;
        } else if (code == kodb::ztx::kXDataBinaryChunk && left >= 1) {
            size = 1 + data[offset + 1];
        } else {
            size = -1;
        }
    }
    return size >= 0 && size <= left ? size : -1;
}

XDataChain::~XDataChain()
{
    kodbFree(data);
}

Tarn::ErrorStatus XDataChain::reserve(std::uint16_t count, std::uint8_t*& room)
{
    const std::int32_t needed = static_cast<std::int32_t>(length) + count;
    if (needed >= kBlockLimit)
        return Tarn::eXdataSizeExceeded;
    KoPackedBytes packed{capacity, length, data};
    std::uint8_t* reserved = reservePackedBytes(packed, count);
    if (!reserved)
        return Tarn::eOutOfMemory;
    data = packed.storage;
    capacity = packed.capacity;
    length = static_cast<std::uint16_t>(packed.used);
    room = reserved;
    return Tarn::eOk;
}

Tarn::ErrorStatus XDataChain::appendRaw(const resbuf& item, bool allowNullLayer)
{
    const std::int32_t code = item.restype;
    const std::uint16_t before = length;
    if (countedSize < 0)
        countedSize = 3;
    const std::int32_t fixed = packedFixedValueBytes(code);
    if (fixed < 0)
        return Tarn::eInvalidInput;
    std::uint32_t valueBytes = static_cast<std::uint32_t>(fixed);
    if (code == kodb::ztx::kXDataString) {
        std::uint32_t characters = 0;
        while (item.resval.rstring && item.resval.rstring[characters] != 0)
            ++characters;
        valueBytes = 2 + 2 * characters;
    } else if (code == kodb::ztx::kXDataLayerName && item.resval.rlname[0] == 0 && !allowNullLayer) {
        return Tarn::eInvalidInput;
    } else if (code == kodb::ztx::kXDataBinaryChunk) {
        // One length byte holds the chunk's size: a longer chunk is refused, leaving the block as it was.
        if (item.resval.rbinary.clen < 0 || item.resval.rbinary.clen > kLargestChunk)
            return Tarn::eInvalidInput;
        valueBytes = 1 + static_cast<std::uint32_t>(item.resval.rbinary.clen);
    }
    if (valueBytes + 1 >= static_cast<std::uint32_t>(kBlockLimit))
        return Tarn::eXdataSizeExceeded;
    std::uint8_t* room = nullptr;
    const Tarn::ErrorStatus reserved = reserve(static_cast<std::uint16_t>(1 + valueBytes), room);
    if (reserved != Tarn::eOk) {
        length = before;
        return reserved;
    }
    *room++ = static_cast<std::uint8_t>(code - kodb::ztx::kXDataString);
    std::int32_t countedLength = 0;
    switch (code) {
    case kodb::ztx::kXDataString: {
        const auto characters = static_cast<std::uint16_t>((valueBytes - 2) / 2);
        std::memcpy(room, &characters, 2);
        if (characters)
            std::memcpy(room + 2, item.resval.rstring, 2u * characters);
        countedLength = characters;
        break;
    }
    case kodb::ztx::kXDataControlString: *room = static_cast<std::uint8_t>(item.resval.rint); break;
    case kodb::ztx::kXDataLayerName: {
        const KoDbObjectId layer(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
        putHandle(room, layer.isNull() ? 0 : layer.handle().value());
        break;
    }
    case kodb::ztx::kXDataBinaryChunk:
        *room = static_cast<std::uint8_t>(item.resval.rbinary.clen);
        if (item.resval.rbinary.clen > 0)
            std::memcpy(room + 1, item.resval.rbinary.buf, static_cast<std::size_t>(item.resval.rbinary.clen));
        countedLength = item.resval.rbinary.clen;
        break;
    case kodb::ztx::kXDataHandle: std::memcpy(room, item.resval.rlname, 8); break;
    case kodb::ztx::kXDataInteger16: std::memcpy(room, &item.resval.rint, 2); break;
    case kodb::ztx::kXDataInteger32: std::memcpy(room, &item.resval.rlong, 4); break;
    default:
        std::memcpy(room, code <= kodb::ztx::kXDataWorldDirection ? item.resval.rpoint : &item.resval.rreal,
                    valueBytes);
        break;
    }
    countedSize += countedSizeOf(code, countedLength);
    return Tarn::eOk;
}

KoZoVData::KoZoVData(const KoZoVData& other) : KoRxObject()
{
    *this = other;
}

KoZoVData& KoZoVData::operator=(const KoZoVData& other)
{
    // A copy that cannot be made whole would lose data silently; nothing can be answered from here.
    if (this != &other && copyWithExclusions(other, KoArray<KoDbObjectId>()) != Tarn::eOk)
        KODB_FATAL(u"extended data could not be copied");
    return *this;
}

KoZoVData::~KoZoVData()
{
    removeAll();
}

Tarn::ErrorStatus KoZoVData::copyFrom(const KoRxObject* other)
{
    const KoZoVData* source = KoZoVData::cast(other);
    if (!source)
        return Tarn::eWrongObjectType; // only another set can be copied
    *this = *source;
    return Tarn::eOk;
}

void KoZoVData::removeAll()
{
    while (mFirst) {
        XDataChain* next = mFirst->next;
        delete mFirst;
        mFirst = next;
    }
    mLast = nullptr;
    mDatabase = nullptr;
}

XDataChain* KoZoVData::blockOf(KoDbObjectId application) const
{
    for (XDataChain* block = mFirst; block; block = block->next)
        if (block->application == application)
            return block;
    return nullptr;
}

std::int32_t KoZoVData::r12Size() const
{
    std::int32_t size = 0;
    for (const XDataChain* block = mFirst; block; block = block->next)
        size += block->countedSize < 0 ? 3 : block->countedSize;
    return size;
}

Tarn::ErrorStatus KoZoVData::appendRawResbuf(const resbuf& item)
{
    if (item.restype == kodb::ztx::kXDataAppName) {
        const KoDbObjectId application(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
        if (application.isNull() || blockOf(application))
            return Tarn::eInvalidInput;
        auto* block = new XDataChain;
        block->owner = this;
        block->application = application;
        (mLast ? mLast->next : mFirst) = block;
        mLast = block;
        return Tarn::eOk;
    }
    if (!mLast)
        return Tarn::eInvalidInput;
    return mLast->appendRaw(item);
}

Tarn::ErrorStatus KoZoVData::copyWithExclusions(const KoZoVData& source, const KoArray<KoDbObjectId>& excluded)
{
    removeAll();
    mDatabase = source.mDatabase;
    for (const XDataChain* block = source.mFirst; block; block = block->next) {
        if (excluded.contains(block->application))
            continue;
        auto* copy = new XDataChain;
        copy->owner = this;
        copy->application = block->application;
        copy->countedSize = block->countedSize;
        if (block->length) {
            copy->data = static_cast<std::uint8_t*>(kodbAlloc(block->length));
            if (!copy->data) {
                delete copy;
                return Tarn::eOutOfMemory;
            }
            std::memcpy(copy->data, block->data, block->length);
            copy->capacity = copy->length = block->length;
        }
        if (block->application.isValid() && block->application.isErased())
            kodb::uneraseApplication(block->application);
        (mLast ? mLast->next : mFirst) = copy;
        mLast = copy;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoZoVData::copyWithExclusion(const KoZoVData& source, KoDbObjectId excluded)
{
    KoArray<KoDbObjectId> list;
    list.append(excluded);
    return copyWithExclusions(source, list);
}

Tarn::ErrorStatus KoZoVData::bind(KoDbDatabase* database)
{
    if (mDatabase)
        return mDatabase == database ? Tarn::eOk : Tarn::eWrongDatabase;
    if (!database)
        return Tarn::eNoDatabase;
    mDatabase = database;
    return Tarn::eOk;
}

XDataChain* KoZoVData::detach(KoDbObjectId application)
{
    XDataChain* previous = nullptr;
    for (XDataChain* block = mFirst; block; previous = block, block = block->next) {
        if (block->application != application)
            continue;
        (previous ? previous->next : mFirst) = block->next;
        if (mLast == block)
            mLast = previous;
        block->next = nullptr;
        return block;
    }
    return nullptr;
}

void KoZoVData::link(XDataChain* block)
{
    block->next = nullptr;
    (mLast ? mLast->next : mFirst) = block;
    mLast = block;
}

namespace {

/// The bytes of the value behind a code byte at offset, or -1 when the block ends before it does.
std::int32_t valueSize(const XDataChain& block, std::int32_t offset);

// The control strings of 1002 items, by their stored code.
constexpr const char16_t* kControlStrings[] = {u"{", u"}", u"{POLY"};

bool sameText(const char16_t* left, const char16_t* right)
{
    while (*left && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

// Handles travel as hexadecimal text in the named form; anything but 1 to 16 hexadecimal digits is refused.
bool parseHandle(const char16_t* text, std::uint64_t& value)
{
    value = 0;
    int digits = 0;
    for (; text && *text; ++text, ++digits) {
        const char16_t c = *text;
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0 || digits >= 16)
            return false;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return digits > 0;
}

std::uint64_t readHandle(const std::uint8_t* bytes)
{
    return kodb::packedHandleValue(bytes);
}

void appendNode(resbuf*& head, resbuf*& tail, resbuf* node)
{
    (tail ? tail->rbnext : head) = node;
    tail = node;
}

// The entries of the applications that a chain names, by id: walked while they are few, as a chain names one or
// two, and hashed once they are many.
class ApplicationEntries
{
public:
    const std::size_t* find(std::uint64_t application) const
    {
        if (!mMany.empty()) {
            const auto found = mMany.find(application);
            return found == mMany.end() ? nullptr : &found->second;
        }
        for (const auto& [key, entry] : mFew)
            if (key == application)
                return &entry;
        return nullptr;
    }
    /// False when the application has an entry already.
    bool insert(std::uint64_t application, std::size_t entry)
    {
        if (find(application))
            return false;
        if (mMany.empty() && mFew.size() < kFew) {
            mFew.emplace_back(application, entry);
            return true;
        }
        if (mMany.empty())
            mMany.insert(mFew.begin(), mFew.end());
        mMany.emplace(application, entry);
        return true;
    }

private:
    static constexpr std::size_t kFew = 16;
    std::vector<std::pair<std::uint64_t, std::size_t>> mFew;
    std::unordered_map<std::uint64_t, std::size_t> mMany;
};

} // namespace

Tarn::ErrorStatus KoZoVData::appendNamed(const resbuf& item)
{
    if (!mLast)
        return Tarn::eInvalidInput;
    resbuf raw = item;
    raw.rbnext = nullptr;
    switch (item.restype) {
    case kodb::ztx::kXDataControlString: {
        raw.resval.rint = -1;
        for (std::int16_t code = 0; code < 3; ++code)
            if (item.resval.rstring && sameText(item.resval.rstring, kControlStrings[code]))
                raw.resval.rint = code;
        if (raw.resval.rint < 0)
            return Tarn::eInvalidInput;
        break;
    }
    case kodb::ztx::kXDataLayerName: {
        KoDbObjectId layer;
        if (!item.resval.rstring || kodb::getLayerIdByName(layer, item.resval.rstring, mDatabase) != Tarn::eOk)
            return Tarn::eInvalidInput;
        raw.resval.rlname[0] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(layer.stub()));
        raw.resval.rlname[1] = 0;
        break;
    }
    case kodb::ztx::kXDataHandle: {
        std::uint64_t handle = 0;
        // An empty handle is the null id, as the overrides of a dimension write it.
        const bool empty = !item.resval.rstring || !*item.resval.rstring;
        if (!empty && !parseHandle(item.resval.rstring, handle))
            return Tarn::eInvalidInput;
        // The raw form keeps the handle's bytes as the block stores them, the highest first.
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(handle >> ((7 - i) * 8));
        std::memcpy(raw.resval.rlname, bytes, 8);
        break;
    }
    default: break;
    }
    return mLast->appendRaw(raw);
}

Tarn::ErrorStatus KoZoVData::setFromRbChain(const resbuf* chain, KoDbDatabase* database, KoDbObject* object,
                                            bool checkSize)
{
    if (!(object && mDatabase && object->isKoDbObjectIdsInFlux())) {
        const Tarn::ErrorStatus bound = bind(database);
        if (bound != Tarn::eOk)
            return bound;
    }
    if (!chain)
        return Tarn::eOk;
    if (chain->restype < 0) // the sentinel of extended data in entity lists
        chain = chain->rbnext;
    if (!chain || chain->restype != kodb::ztx::kXDataAppName)
        return Tarn::eBadZtxSequence;

    // The blocks that the chain replaces, kept until the whole chain was taken: one per application it names, taken
    // off the object's list in one walk before the first new block is made (an empty one for an application that
    // had none).
    struct Saved
    {
        KoDbObjectId application;
        XDataChain* block;
        bool taken;
        bool made; // the chain's data for it stand already
    };
    std::vector<Saved> saved;
    // The applications named, with their entry in saved: each is looked for in every step below.
    ApplicationEntries named;
    const auto entryOf = [&named](KoDbObjectId application) { return named.find(application.asValue()); };
    // The application of each name of the chain, in its order, up to the first that is not registered: the
    // second walk takes them from here.
    std::vector<KoDbObjectId> applications;
    // The object's blocks as they stood, which a failure puts back in their order.
    std::vector<XDataChain*> before;
    XDataChain* duplicates = nullptr;
    {
        try {
            for (const resbuf* item = chain; item; item = item->rbnext) {
                if (item->restype != kodb::ztx::kXDataAppName)
                    continue;
                KoDbObjectId application;
                if (kodb::findRegisteredApplication(mDatabase, item->resval.rstring, application) != Tarn::eOk)
                    break; // the walk below stops here with the status
                applications.push_back(application);
                if (!named.insert(application.asValue(), saved.size()))
                    continue;
                saved.push_back(Saved{application, nullptr, false, false});
                auto* empty = new XDataChain;
                empty->owner = this;
                empty->application = application;
                saved.back().block = empty;
            }
            for (XDataChain* block = mFirst; block; block = block->next)
                before.push_back(block);
        } catch (...) {
            for (const Saved& entry : saved)
                delete entry.block;
            throw;
        }
        // Nothing can fail from here on. A damaged object may hold two blocks of one application: the first is
        // its entry's, the others wait on a chain of their own, to go with it once the new data stand.
        XDataChain* previous = nullptr;
        for (XDataChain* block = mFirst; block;) {
            XDataChain* next = block->next;
            const std::size_t* index = entryOf(block->application);
            if (!index) {
                previous = block;
                block = next;
                continue;
            }
            (previous ? previous->next : mFirst) = next;
            if (mLast == block)
                mLast = previous;
            block->next = nullptr;
            if (Saved& entry = saved[*index]; !entry.taken) {
                delete entry.block;
                entry.block = block;
                entry.taken = true;
            } else {
                block->next = duplicates;
                duplicates = block;
            }
            block = next;
        }
    }
    // A failure, or a failed allocation on the way, leaves the object's data as they were: the blocks made for the
    // named applications go, and the earlier blocks stand in their order again.
    const auto restore = [this, &saved, &entryOf, &before, &duplicates]() {
        for (XDataChain* block = mFirst; block;) {
            XDataChain* next = block->next;
            if (entryOf(block->application))
                delete block;
            block = next;
        }
        mFirst = mLast = nullptr;
        for (XDataChain* block : before)
            link(block);
        duplicates = nullptr;
        for (const Saved& entry : saved)
            if (!entry.taken)
                delete entry.block;
        saved.clear();
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        std::size_t nameIndex = 0;
        for (const resbuf* item = chain; item && status == Tarn::eOk; ++nameIndex) {
            KoDbObjectId application;
            if (nameIndex < applications.size())
                application = applications[nameIndex];
            else
                status = kodb::findRegisteredApplication(mDatabase, item->resval.rstring, application);
            if (status != Tarn::eOk)
                break;
            if (object)
                object->imp()->setFlag(KoDbImpObject::kXDataModified, true);
            // An application named twice keeps only its last data, and only its first state is worth restoring.
            if (const std::size_t* index = entryOf(application); index && saved[*index].made)
                delete detach(application);
            else if (index)
                saved[*index].made = true;
            item = item->rbnext;
            if (!item)
                break; // a name at the end removes the application's data
            auto* block = new XDataChain;
            block->owner = this;
            block->application = application;
            block->countedSize = 3;
            link(block);
            for (; item && item->restype != kodb::ztx::kXDataAppName && status == Tarn::eOk; item = item->rbnext)
                status = appendNamed(*item);
        }
        if (status == Tarn::eOk && checkSize && r12Size() > kMaxR12Size)
            status = Tarn::eXdataSizeExceeded;
    } catch (...) {
        restore();
        throw;
    }
    if (status != Tarn::eOk) {
        restore();
        return status;
    }
    for (const Saved& entry : saved)
        delete entry.block;
    while (duplicates) {
        XDataChain* next = duplicates->next;
        delete duplicates;
        duplicates = next;
    }
    return status;
}

Tarn::ErrorStatus KoZoVData::appendNamedItems(const XDataChain& block, resbuf*& head, resbuf*& tail) const
{
    char16_t* name = nullptr;
    Tarn::ErrorStatus status = kodb::symbolRecordName(block.application, name);
    if (status == Tarn::eWasErased)
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    resbuf* node = koutNewRb(kodb::ztx::kXDataAppName);
    if (!node) {
        std::free(name);
        return Tarn::eOutOfMemory;
    }
    node->resval.rstring = name;
    appendNode(head, tail, node);
    for (std::int32_t offset = 0; offset < block.length;) {
        const std::int32_t size = valueSize(block, offset);
        if (size < 0)
            return Tarn::eInvalidInput;
        const std::int32_t code = kodb::ztx::kXDataString + block.data[offset];
        const std::uint8_t* value = block.data + offset + 1;
        offset += 1 + size;
        node = koutNewRb(static_cast<std::int16_t>(code));
        if (!node)
            return Tarn::eOutOfMemory;
        switch (code) {
        case kodb::ztx::kXDataString: {
            std::uint16_t characters = 0;
            std::memcpy(&characters, value, 2);
            status = koutNewString(node->resval.rstring, characters + 1);
            if (status == Tarn::eOk && characters)
                std::memcpy(node->resval.rstring, value + 2, 2u * characters);
            if (status == Tarn::eOk)
                node->resval.rstring[characters] = 0;
            break;
        }
        case kodb::ztx::kXDataControlString:
            if (*value > 2)
                status = Tarn::eInvalidInput;
            else
                status = koutNewString(kControlStrings[*value], node->resval.rstring);
            break;
        case kodb::ztx::kXDataLayerName: {
            KoDbObjectId layer;
            status =
                mDatabase ? mDatabase->getKoDbObjectId(layer, false, KoDbHandle(readHandle(value))) : Tarn::eNoDatabase;
            if (status == Tarn::eOk)
                status = kodb::symbolRecordName(layer, node->resval.rstring);
            break;
        }
        case kodb::ztx::kXDataBinaryChunk:
            node->resval.rbinary.clen = value[0];
            node->resval.rbinary.buf = nullptr;
            if (value[0]) {
                void* bytes = nullptr;
                status = koutNewBuffer(bytes, value[0]);
                if (status == Tarn::eOk) {
                    std::memcpy(bytes, value + 1, value[0]);
                    node->resval.rbinary.buf = static_cast<char*>(bytes);
                }
            }
            break;
        case kodb::ztx::kXDataHandle: {
            char16_t text[17];
            const std::uint64_t handle = readHandle(value);
            int length = 0;
            for (int shift = 60; shift >= 0; shift -= 4) {
                const int digit = static_cast<int>((handle >> shift) & 0xF);
                if (digit || length || shift == 0)
                    text[length++] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10);
            }
            text[length] = 0;
            status = koutNewString(text, node->resval.rstring);
            break;
        }
        case kodb::ztx::kXDataInteger16: std::memcpy(&node->resval.rint, value, 2); break;
        case kodb::ztx::kXDataInteger32: std::memcpy(&node->resval.rlong, value, 4); break;
        default:
            std::memcpy(code <= kodb::ztx::kXDataWorldDirection ? static_cast<void*>(node->resval.rpoint)
                                                                : &node->resval.rreal,
                        value, static_cast<std::size_t>(size));
            break;
        }
        if (status == Tarn::eWasErased) { // an item naming an erased record is left out
            koutRelRb(node);
            status = Tarn::eOk;
            continue;
        }
        if (status != Tarn::eOk) {
            koutRelRb(node);
            return status;
        }
        appendNode(head, tail, node);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoZoVData::getRbChain(resbuf** chain) const
{
    *chain = nullptr;
    resbuf* tail = nullptr;
    try {
        for (const XDataChain* block = mFirst; block; block = block->next) {
            const Tarn::ErrorStatus status = appendNamedItems(*block, *chain, tail);
            if (status != Tarn::eOk)
                return status;
        }
    } catch (...) {
        // A failed allocation leaves the caller no chain to free.
        (void)koutRelRb(*chain);
        *chain = nullptr;
        throw;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoZoVData::getRbChain(KoDbObjectId application, resbuf** chain) const
{
    *chain = nullptr;
    if (application.isNull())
        return Tarn::eNullObjectId;
    const XDataChain* block = blockOf(application);
    if (!block)
        return Tarn::eRegappIdNotFound;
    resbuf* tail = nullptr;
    try {
        return appendNamedItems(*block, *chain, tail);
    } catch (...) {
        // A failed allocation leaves the caller no chain to free.
        (void)koutRelRb(*chain);
        *chain = nullptr;
        throw;
    }
}

namespace {

std::int32_t valueSize(const XDataChain& block, std::int32_t offset)
{
    return packedValueSize(block.data, block.length, offset, false);
}

bool isIdentity(const KoGeMatrix3d& matrix)
{
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 4; ++column)
            if (matrix(row, column) != (row == column ? 1.0 : 0.0))
                return false;
    return true;
}

} // namespace

std::int32_t transformXDataBlock(XDataChain& block, const KoGeMatrix3d& transform)
{
    KoGeMatrix3d linear = transform;
    linear(0, 3) = linear(1, 3) = linear(2, 3) = 0.0;
    const bool linearIsIdentity = isIdentity(linear);
    const double determinant = transform.det();
    const double factor = std::copysign(std::cbrt(std::fabs(determinant)), determinant);
    std::int32_t changed = 0;
    for (std::int32_t offset = 0; offset < block.length;) {
        const std::int32_t size = valueSize(block, offset);
        if (size < 0)
            break; // a damaged block is left as it is from here on
        const std::int32_t code = kodb::ztx::kXDataString + block.data[offset];
        std::uint8_t* value = block.data + offset + 1;
        if (code == kodb::ztx::kXDataWorldPosition) {
            KoGePoint3d point;
            std::memcpy(&point.x, value, 24);
            point.transformBy(transform);
            std::memcpy(value, &point.x, 24);
            ++changed;
        } else if ((code == kodb::ztx::kXDataWorldDisplacement || code == kodb::ztx::kXDataWorldDirection) &&
                   !linearIsIdentity) {
            KoGeVector3d vector;
            std::memcpy(&vector.x, value, 24);
            const double before = vector.length();
            vector.transformBy(linear);
            const double after = vector.length();
            // A direction keeps its length; one that the matrix maps to nothing cannot be rescaled.
            if (code == kodb::ztx::kXDataWorldDirection && after != 0.0)
                vector *= before / after;
            std::memcpy(value, &vector.x, 24);
            ++changed;
        } else if (code == kodb::ztx::kXDataDistance || code == kodb::ztx::kXDataScaleFactor) {
            double number = 0;
            std::memcpy(&number, value, 8);
            number *= factor;
            std::memcpy(value, &number, 8);
            ++changed;
        }
        offset += 1 + size;
    }
    return changed;
}

Tarn::ErrorStatus KoZoVData::transformBy(const KoGeMatrix3d& transform)
{
    for (XDataChain* block = mFirst; block; block = block->next)
        (void)transformXDataBlock(*block, transform);
    return Tarn::eOk;
}

void KoZoVData::dropEmptyLast()
{
    if (mLast && mLast->length == 0)
        delete detach(mLast->application);
}

Tarn::ErrorStatus KoZoVData::ztxIn(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus bound = bind(filer->database());
    if (bound != Tarn::eOk) {
        filer->setError(bound, u"");
        return filer->filerStatus();
    }
    if (!filer->atExtendedData())
        return filer->filerStatus();
    filer->haltAtClassBoundries(false);
    // The applications that have a block, so that the block of one that has none yet is added without a walk of
    // the others; and the block this read linked last with the one before it, so that it goes without a walk when
    // it stays empty.
    std::unordered_set<std::uint64_t> held;
    for (const XDataChain* block = mFirst; block; block = block->next)
        held.insert(block->application.asValue());
    XDataChain* linked = nullptr;
    XDataChain* beforeLinked = nullptr;
    const auto dropEmpty = [this, &held, &linked, &beforeLinked]() {
        if (!mLast || mLast->length != 0)
            return;
        held.erase(mLast->application.asValue());
        if (mLast != linked) {
            dropEmptyLast();
            return;
        }
        (beforeLinked ? beforeLinked->next : mFirst) = nullptr;
        mLast = beforeLinked;
        delete linked;
        linked = nullptr;
    };
    while (filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (item.restype < kodb::ztx::kXDataString) {
            (void)filer->pushBackItem();
            break;
        }
        if (item.restype == kodb::ztx::kXDataAppName) {
            // A new block of the application; what the object held of it before goes.
            KoDbObjectId application;
            if (kodb::findRegisteredApplication(mDatabase, item.resval.rstring, application) != Tarn::eOk) {
                filer->setError(Tarn::eRegappIdNotFound, kodb::messageText(kodb::msg::unknownXDataApplication),
                                item.resval.rstring ? item.resval.rstring : u"");
                break;
            }
            dropEmpty();
            if (held.count(application.asValue()))
                delete detach(application);
            auto* block = new XDataChain;
            block->owner = this;
            block->application = application;
            block->countedSize = 3;
            beforeLinked = mLast;
            link(block);
            linked = block;
            held.insert(application.asValue());
            continue;
        }
        const Tarn::ErrorStatus appended = appendNamed(item);
        if (appended != Tarn::eOk) {
            filer->setError(appended, kodb::messageText(kodb::msg::badXDataGroup), item.restype);
            break;
        }
    }
    dropEmpty();
    filer->haltAtClassBoundries(true);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoZoVData::ztxOut(KoDbZtxFiler* filer) const
{
    bool started = false;
    for (const XDataChain* block = mFirst; block; block = block->next) {
        if (block->length == 0)
            continue;
        resbuf* head = nullptr;
        resbuf* tail = nullptr;
        const Tarn::ErrorStatus named = appendNamedItems(*block, head, tail);
        resbufPointer owned(head);
        if (named != Tarn::eOk)
            return named;
        if (!head)
            continue; // an erased application is left out
        if (!started) {
            (void)filer->writeXDataStart();
            started = true;
        }
        for (const resbuf* item = head; item; item = item->rbnext) {
            const Tarn::ErrorStatus written = filer->writeResBuf(*item);
            if (written != Tarn::eOk)
                return written;
        }
    }
    return filer->filerStatus();
}

namespace {

bool usesWideForm(const KoDbZsfFiler& filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    return filer.zsfVersion(version, maintenance) == Tarn::eOk && !KoDb::kodbIsOlderZsfVersion(version);
}

void appendCount(std::vector<std::uint8_t>& out, std::uint16_t count)
{
    std::uint8_t bytes[2];
    std::memcpy(bytes, &count, 2);
    out.insert(out.end(), bytes, bytes + 2);
}

/// A block's bytes as older formats keep them: every string in the system code page, as its byte count, the
/// drawing format's number of that code page and the bytes; characters the code page lacks become escapes.
/// eXdataSizeExceeded when the converted block no longer fits its 16-bit length, eInvalidInput when a string
/// cannot be converted at all: it is never written as an empty string in its place.
Tarn::ErrorStatus toMultibyteForm(const XDataChain& block, std::vector<std::uint8_t>& out)
{
    out.clear();
    out.reserve(block.length);
    const std::uint32_t codePage = kodb::systemCodePage();
    const auto codePageByte = static_cast<std::uint8_t>(KoCodePage::CodePageToCodePageId(codePage));
    std::u16string text;
    std::string bytes;
    for (std::int32_t offset = 0; offset < block.length;) {
        const std::int32_t size = valueSize(block, offset);
        if (size < 0)
            return Tarn::eInvalidInput;
        const std::uint8_t* item = block.data + offset;
        offset += 1 + size;
        if (item[0] != 0) {
            out.insert(out.end(), item, item + 1 + size);
            continue;
        }
        std::uint16_t characters = 0;
        std::memcpy(&characters, item + 1, 2);
        text.resize(characters);
        if (characters)
            std::memcpy(text.data(), item + 3, 2u * characters);
        bytes.clear();
        if (characters) {
            const std::int32_t count = WideCharToMultiByteVUD(codePage, 0, text.data(), characters, nullptr, 0);
            if (count <= 0)
                return Tarn::eInvalidInput;
            bytes.resize(static_cast<std::size_t>(count));
            if (WideCharToMultiByteVUD(codePage, 0, text.data(), characters, bytes.data(), count) != count)
                return Tarn::eInvalidInput;
        }
        if (bytes.size() > 0xFFFF)
            return Tarn::eXdataSizeExceeded;
        out.push_back(0);
        appendCount(out, static_cast<std::uint16_t>(bytes.size()));
        out.push_back(codePageByte);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out.size() <= 0xFFFF ? Tarn::eOk : Tarn::eXdataSizeExceeded;
}

/// The bytes of a block that an older format kept, turned into the form held in memory: each string is read in
/// the code page that its item names (the system's, when the library cannot convert that one). eFilerError
/// when the bytes are not a sequence of whole, known items, eXdataSizeExceeded when the block outgrows its limit.
Tarn::ErrorStatus toWideForm(const std::uint8_t* data, std::int32_t length, std::vector<std::uint8_t>& out)
{
    out.clear();
    out.reserve(static_cast<std::size_t>(length));
    std::u16string text;
    for (std::int32_t offset = 0; offset < length;) {
        const std::int32_t size = packedValueSize(data, length, offset, true);
        if (size < 0)
            return Tarn::eFilerError;
        const std::uint8_t* item = data + offset;
        offset += 1 + size;
        if (item[0] != 0) {
            out.insert(out.end(), item, item + 1 + size);
            continue;
        }
        const auto count = static_cast<std::int32_t>(size - 3);
        std::uint32_t codePage = KoCodePage::CodePageIdToCodePage(static_cast<code_page_id>(item[3]));
        if (!kodb::isSupportedCodePage(codePage))
            codePage = kodb::systemCodePage();
        const char* bytes = reinterpret_cast<const char*>(item + 4);
        text.clear();
        if (count > 0) {
            const std::int32_t units = MultiByteVUDToWideChar(codePage, 0, bytes, count, nullptr, 0);
            if (units > 0) {
                text.resize(static_cast<std::size_t>(units));
                if (MultiByteVUDToWideChar(codePage, 0, bytes, count, text.data(), units) != units)
                    text.clear();
            }
        }
        if (text.size() > 0xFFFF)
            return Tarn::eXdataSizeExceeded;
        out.push_back(0);
        appendCount(out, static_cast<std::uint16_t>(text.size()));
        const auto* units = reinterpret_cast<const std::uint8_t*>(text.data());
        out.insert(out.end(), units, units + 2 * text.size());
        if (out.size() >= static_cast<std::size_t>(kBlockLimit))
            return Tarn::eXdataSizeExceeded;
    }
    return out.size() < static_cast<std::size_t>(kBlockLimit) ? Tarn::eOk : Tarn::eXdataSizeExceeded;
}

/// Whether a block's bytes are a sequence of whole, known items: data from a file is checked before use.
bool isWellFormed(const XDataChain& block)
{
    for (std::int32_t offset = 0; offset < block.length;) {
        const std::int32_t size = valueSize(block, offset);
        if (size < 0)
            return false;
        offset += 1 + size;
    }
    return true;
}

bool gathersReferences(KoDb::FilerType type)
{
    return type == KoDb::kDeepCloneFiler || type == KoDb::kWblockCloneFiler || type == KoDb::kPurgeFiler ||
           type == KoDb::kIdFiler || type == KoDb::kCopyFiler;
}

} // namespace

Tarn::ErrorStatus KoZoVData::zsfOut(KoDbZsfFiler* filer) const
{
    const bool multibyte = !usesWideForm(*filer);
    std::vector<std::uint8_t> converted;
    KoDbIdRefQueue references;
    for (const XDataChain* block = mFirst; block; block = block->next) {
        if (multibyte) {
            // The block in memory stays as it is; a copy takes the older form.
            if (const Tarn::ErrorStatus status = toMultibyteForm(*block, converted); status != Tarn::eOk) {
                filer->setFilerStatus(status);
                return status;
            }
            (void)filer->writeUInt16(static_cast<std::uint16_t>(converted.size()));
            (void)filer->writeHardPointerId(block->application);
            (void)filer->writeBytes(converted.data(), static_cast<std::uint32_t>(converted.size()));
        } else {
            (void)filer->writeUInt16(block->length);
            (void)filer->writeHardPointerId(block->application);
            (void)filer->writeBytes(block->data, block->length);
        }
        if (!gathersReferences(filer->filerType()))
            continue;
        for (std::int32_t offset = 0; offset < block->length;) {
            const std::int32_t size = valueSize(*block, offset);
            if (size < 0)
                break;
            const std::int32_t code = kodb::ztx::kXDataString + block->data[offset];
            if ((code == kodb::ztx::kXDataLayerName || code == kodb::ztx::kXDataHandle) && mDatabase) {
                std::uint64_t handle = 0;
                for (int i = 0; i < 8; ++i)
                    handle = (handle << 8) | block->data[offset + 1 + i];
                KoDbObjectId id;
                // Handles that the database does not know are skipped.
                if (mDatabase->getKoDbObjectId(id, false, KoDbHandle(handle)) == Tarn::eOk) {
                    if (code == kodb::ztx::kXDataHandle)
                        references.add(id, KoDbReferenceKind::kSoftPointer);
                    else if (!id.isErased())
                        references.add(id, KoDbReferenceKind::kHardPointer);
                }
            }
            offset += 1 + size;
        }
    }
    if (gathersReferences(filer->filerType()) && !references.references().empty())
        (void)filer->addReferences(references);
    (void)filer->writeUInt16(0);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoZoVData::zsfIn(KoDbZsfFiler* filer, std::uint16_t firstLength)
{
    KoDbDatabase* database = mDatabase;
    removeAll();
    mDatabase = database;
    const bool multibyte = !usesWideForm(*filer);
    std::vector<std::uint8_t> read;
    std::vector<std::uint8_t> converted;
    for (std::uint16_t length = firstLength; length != 0;) {
        KoDbHardPointerId application;
        if (filer->readHardPointerId(&application) != Tarn::eOk)
            return filer->filerStatus();
        if (application.isNull() && database) // a block whose application is lost gets one that stands in
            application = kodb::replacementApplication(database);
        // The block is the read's own until the set holds it, so that a failed allocation on the way frees it.
        auto made = std::make_unique<XDataChain>();
        XDataChain* const block = made.get();
        block->owner = this;
        block->application = application;
        std::size_t size = length;
        if (multibyte) {
            read.resize(length);
            if (filer->readBytes(read.data(), length) != Tarn::eOk)
                return filer->filerStatus();
            if (const Tarn::ErrorStatus status = toWideForm(read.data(), length, converted); status != Tarn::eOk) {
                filer->setFilerStatus(status);
                return status;
            }
            size = converted.size();
        }
        // Bytes already in the wide form are read straight into the block.
        if (size > 0) {
            block->data = static_cast<std::uint8_t*>(kodbAlloc(size));
            if (!block->data)
                return Tarn::eOutOfMemory;
            if (multibyte)
                std::memcpy(block->data, converted.data(), size);
            else if (filer->readBytes(block->data, length) != Tarn::eOk)
                return filer->filerStatus();
        }
        block->capacity = static_cast<std::int32_t>(size);
        block->length = static_cast<std::uint16_t>(size);
        // A block whose items do not parse fails the read instead of reaching those who walk it later.
        if (!isWellFormed(*block)) {
            filer->setFilerStatus(Tarn::eFilerError);
            return Tarn::eFilerError;
        }
        block->countedSize = 3;
        for (std::int32_t offset = 0; offset < block->length;) {
            const std::int32_t size = valueSize(*block, offset);
            const std::int32_t code = kodb::ztx::kXDataString + block->data[offset];
            std::int32_t counted = 0;
            if (code == kodb::ztx::kXDataString) {
                std::uint16_t characters = 0;
                std::memcpy(&characters, block->data + offset + 1, 2);
                counted = characters;
            } else if (code == kodb::ztx::kXDataBinaryChunk) {
                counted = block->data[offset + 1];
            }
            block->countedSize += countedSizeOf(code, counted);
            offset += 1 + size;
        }
        (mLast ? mLast->next : mFirst) = made.release();
        mLast = block;
        if (filer->readUInt16(&length) != Tarn::eOk)
            return filer->filerStatus();
    }
    return filer->filerStatus();
}

namespace {

enum class BraceCode { kOpen, kClose, kBad };

BraceCode braceOf(std::uint8_t code)
{
    if (code == 0 || code == 2)
        return BraceCode::kOpen;
    return code == 1 ? BraceCode::kClose : BraceCode::kBad;
}

// Calls visit with the control byte of every 1002 item; false when the block is damaged before its end.
template <class Visit>
bool forEachControlCode(XDataChain& block, Visit visit)
{
    for (std::int32_t offset = 0; offset < block.length;) {
        const std::int32_t size = valueSize(block, offset);
        if (size < 0)
            return false;
        if (block.data[offset] == 2)
            visit(block.data[offset + 1]);
        offset += 1 + size;
    }
    return true;
}

} // namespace

Tarn::ErrorStatus XDataChain::auditControlCodes(KoDbAuditInfo* info, const KoDbObject* object)
{
    std::int32_t opens = 0;
    std::int32_t closes = 0;
    std::int32_t bad = 0;
    const bool whole = forEachControlCode(*this, [&](std::uint8_t code) {
        const BraceCode brace = braceOf(code);
        opens += brace == BraceCode::kOpen;
        closes += brace == BraceCode::kClose;
        bad += brace == BraceCode::kBad;
    });
    if (!whole)
        return Tarn::eInvalidResBuf;
    if (bad == 0 || !info)
        return Tarn::eOk;
    info->printError(object, u"Xdata", u"Bad Control Codes", u"Convert to Open/Close");
    info->errorsFound(1);
    if (!info->fixErrors())
        return Tarn::eOk;
    std::int32_t depth = 0;
    (void)forEachControlCode(*this, [&](std::uint8_t& code) {
        const BraceCode brace = braceOf(code);
        if (brace == BraceCode::kOpen) {
            ++depth;
        } else if (brace == BraceCode::kClose && depth == 0) {
            code = 0;
            ++opens;
            --closes;
            depth = 1;
        } else if (brace == BraceCode::kClose) {
            --depth;
        } else if (depth > 0 && opens >= closes) {
            code = 1;
            ++closes;
            --depth;
        } else {
            code = 0;
            ++opens;
            ++depth;
        }
    });
    info->errorsFixed(1);
    return Tarn::eOk;
}
