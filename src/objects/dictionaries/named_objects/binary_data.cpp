// Named byte strings that an object keeps in its extension dictionary: one xrecord per key, whose data is the
// string cut into binary chunks of at most 127 bytes.

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Payload size of a full chunk. The last one carries the remainder, so 300 bytes become chunks of
// 127, 127 and 46.
constexpr std::int32_t kChunkBytes = 127;
constexpr std::int16_t kChunkGroup = 310;

} // namespace

Tarn::ErrorStatus KoDbObject::setBinaryData(const char16_t* key, std::int32_t size, const char* data)
{
    // The size and the pointer must agree: a null pointer with size 0 asks for the entry to be
    // erased, and a non-null pointer needs at least one byte. An empty string therefore cannot be
    // stored.
    if (!key || !key[0] || size < 0 || (size == 0 && data) || (size > 0 && !data))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    if (extensionDictionary().isNull()) {
        const Tarn::ErrorStatus made = createExtensionDictionary();
        // eAlreadyInDb is no failure here, since the goal is only that a dictionary exists; the id
        // is read again below to confirm it.
        if (made != Tarn::eOk && made != Tarn::eAlreadyInDb)
            return made;
    }
    if (extensionDictionary().isNull())
        return Tarn::eNullObjectId;
    KoDbObjectPointer<KoDbDictionary> dictionary(extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectId entryId;
    KoDbObjectPointer<KoDbXrecord> entry;
    if (dictionary->getAt(key, entryId) == Tarn::eOk) {
        if (entry.open(entryId, KoDb::kForWrite) != Tarn::eOk)
            return entry.status();
    } else if (data) {
        auto* made = new KoDbXrecord;
        const Tarn::ErrorStatus added = dictionary->setAt(key, made, entryId);
        if (added != Tarn::eOk) {
            // A null object id means the database never took the xrecord, so it is still this
            // method's to delete. With an id it belongs to the database and may only be closed.
            if (made->objectId().isNull())
                delete made;
            else
                (void)made->close();
            return added;
        }
        (void)entry.acquire(made);
    }
    if (!data) {
        // The entry is null when the key was not found, so erasing an absent key also ends in eOk.
        if (entry.object())
            (void)entry->erase(true);
        return Tarn::eOk;
    }
    resbuf* head = nullptr;
    // Points at the link to fill next, so the first chunk and the later ones are attached in the
    // same way.
    resbuf** tail = &head;
    for (std::int32_t at = 0; at < size; at += kChunkBytes) {
        resbuf* chunk = koutNewRb(kChunkGroup);
        const std::int32_t length = size - at < kChunkBytes ? size - at : kChunkBytes;
        if (chunk)
            chunk->resval.rbinary.buf = static_cast<char*>(std::malloc(static_cast<std::size_t>(length)));
        // The current chunk is not linked yet, so it is freed apart from the chain built so far.
        if (!chunk || !chunk->resval.rbinary.buf) {
            std::free(chunk);
            (void)koutRelRb(head);
            return Tarn::eOutOfMemory;
        }
        chunk->resval.rbinary.clen = static_cast<std::int16_t>(length);
        std::memcpy(chunk->resval.rbinary.buf, data + at, static_cast<std::size_t>(length));
        *tail = chunk;
        tail = &chunk->rbnext;
    }
    resbufPointer owned(head);
    // The chain has at least one chunk here, because non-null data implies a positive size.
    return entry->setFromRbChain(*head);
}

Tarn::ErrorStatus KoDbObject::getBinaryData(const char16_t* key, std::int32_t& size, char*& data) const
{
    // Both outputs are reset first, so each early return leaves size 0 and a null pointer.
    size = 0;
    data = nullptr;
    if (!key || !key[0])
        return Tarn::eInvalidInput;
    if (extensionDictionary().isNull())
        return Tarn::eNullObjectId;
    KoDbObjectPointer<KoDbDictionary> dictionary(extensionDictionary(), KoDb::kForRead);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    KoDbObjectId entryId;
    // A missing key is reported as eOk with no data, unlike a missing extension dictionary.
    if (dictionary->getAt(key, entryId) != Tarn::eOk)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbXrecord> entry(entryId, KoDb::kForRead);
    if (entry.status() != Tarn::eOk)
        return entry.status();
    resbuf* chain = nullptr;
    const Tarn::ErrorStatus read = entry->rbChain(&chain);
    // Ownership is taken before the status is checked, so a chain delivered along with an error is
    // released too.
    resbufPointer owned(chain);
    if (read != Tarn::eOk)
        return read;
    std::int64_t total = 0;
    for (const resbuf* at = chain; at; at = at->rbnext) {
        // The whole chain is checked before anything is allocated, so the copy loop below meets
        // only binary chunks of non-negative length.
        if (at->restype != kChunkGroup || at->resval.rbinary.clen < 0)
            return Tarn::eBadZtxSequence;
        total += at->resval.rbinary.clen;
    }
    if (total == 0)
        return Tarn::eOk;
    // The sum is kept in 64 bits so it cannot wrap, and this bound keeps it within the 32-bit size
    // output.
    if (total > 0x3FFFFFFF)
        return Tarn::eOutOfMemory;
    auto* bytes = new char[static_cast<std::size_t>(total)];
    std::size_t offset = 0;
    for (const resbuf* at = chain; at; at = at->rbnext) {
        std::memcpy(bytes + offset, at->resval.rbinary.buf, static_cast<std::size_t>(at->resval.rbinary.clen));
        offset += static_cast<std::size_t>(at->resval.rbinary.clen);
    }
    // The array comes from new[] and passes to the caller, who releases it with delete[].
    data = bytes;
    size = static_cast<std::int32_t>(total);
    return Tarn::eOk;
}
