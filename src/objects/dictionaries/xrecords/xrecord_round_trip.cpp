// The round-trip data that an object keeps for a later release, in an xrecord of its extension dictionary. Declared
// with the filers, which read and write it; defined here, with the dictionaries that hold it.

#include "database/filers/round_trip.h"

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "foundation/strings/ascii_case.h"
#include "foundation/strings/text_copy.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace KoXrecRoundTrip {

namespace {

constexpr const char16_t* kRoundTripKey = u"TARN_XREC_ROUNDTRIP";
constexpr std::int16_t kSectionGroup = kodb::ztx::kAppGroup;

// A section that holds one value holds one group, whose code tells the value's kind.
enum SingleValueGroup : std::int16_t {
    kBinaryGroup = kodb::ztx::kXDataBinaryChunk,
    kInt32Group = 90,
    kInt16Group = 70,
    kInt8Group = 280,
    kTextGroup = 1,
    kObjectIdGroup = 360,
};

bool isSectionStart(const resbuf* node, const char16_t* name)
{
    return node->restype == kSectionGroup && node->resval.rstring &&
           std::u16string_view(node->resval.rstring) == std::u16string_view(name);
}

resbuf* copyChain(const resbuf* chain)
{
    resbuf* head = nullptr;
    resbuf** link = &head;
    for (; chain; chain = chain->rbnext) {
        resbuf* node = koutNewRb(chain->restype);
        // A section short of its groups would pass for the data kept.
        if (!node) {
            (void)koutRelRb(head);
            throw std::bad_alloc();
        }
        *node = kodbCopyGroup(*chain);
        *link = node;
        link = &node->rbnext;
    }
    return head;
}

// Cuts the section `name` out of the chain and hands back its data (without the name); null when it is not there.
resbuf* cutSection(resbuf*& chain, const char16_t* name, bool& found)
{
    found = false;
    resbuf** link = &chain;
    while (*link && !isSectionStart(*link, name))
        link = &(*link)->rbnext;
    if (!*link)
        return nullptr;
    found = true;
    resbuf* start = *link;
    resbuf* last = start;
    while (last->rbnext && last->rbnext->restype != kSectionGroup)
        last = last->rbnext;
    *link = last->rbnext;
    last->rbnext = nullptr;
    resbuf* data = start->rbnext;
    start->rbnext = nullptr;
    (void)koutRelRb(start);
    return data;
}

// Erases the emptied xrecord, and the dictionary when that leaves it empty.
void dropXrecord(KoDbObject* xrecord, KoDbObject* owner)
{
    (void)xrecord->erase();
    (void)xrecord->close();
    if (owner->isWriteEnabled())
        (void)owner->releaseExtensionDictionary(); // refused while other entries remain
}

ErrorStatus openRoundTrip(KoDbObject* object, KoDbXrecord*& xrecord)
{
    xrecord = nullptr;
    const KoDbObjectId dictionaryId = object->extensionDictionary();
    if (dictionaryId.isNull())
        return eNoRoundTripData;
    // An extension "dictionary" of another class holds no round-trip data.
    KoDbDictionary* dictionary = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForRead);
    // A load that lacked memory fails the work as the allocation did: a read must not go on as if the object had
    // no round-trip data and leave its sections behind.
    if (opened == Tarn::eOutOfMemory)
        throw std::bad_alloc();
    if (opened == Tarn::eNotThatKindOfClass)
        return eNoRoundTripData;
    if (opened != Tarn::eOk)
        return eCannotUpdate;
    KoDbObjectId xrecordId;
    const bool has = dictionary->getAt(kRoundTripKey, xrecordId) == Tarn::eOk;
    (void)dictionary->close();
    if (!has)
        return eNoRoundTripData;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(xrecord, xrecordId, KoDb::kForWrite);
    if (status == Tarn::eOutOfMemory)
        throw std::bad_alloc();
    return status == Tarn::eOk ? eOk : eCannotUpdate;
}

// The answer of a round-trip xrecord's fill; a fill that lacked memory is let out as the shortage.
ErrorStatus filled(Tarn::ErrorStatus status)
{
    if (status == Tarn::eOutOfMemory)
        throw std::bad_alloc();
    return status == Tarn::eOk ? eOk : eCannotUpdate;
}

} // namespace

ErrorStatus putSection(const resbuf& data, KoDbObject* object, const char16_t* name)
{
    if (!object)
        return eNullObject;
    if (!name || !*name)
        return eInvalidInput;
    for (const resbuf* node = &data; node; node = node->rbnext)
        if (node->restype == kSectionGroup)
            return eInvalidInput;

    (void)object->createExtensionDictionary(); // it may be there already
    const KoDbObjectId dictionaryId = object->extensionDictionary();
    if (dictionaryId.isNull())
        return eCannotUpdate;

    // A section that finds no room fails the work as the allocation did: the caller must not go on as if the data
    // were kept.
    resbuf* section = koutNewRb(kSectionGroup);
    if (!section || !(section->resval.rstring = kodb::mallocTextCopy(name))) {
        (void)koutRelRb(section);
        throw std::bad_alloc();
    }
    try {
        section->rbnext = copyChain(&data);
    } catch (...) {
        (void)koutRelRb(section);
        throw;
    }

    // The objects are held and the chains let go however the update ends, a failed allocation among the ways.
    KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk) {
        (void)koutRelRb(section);
        return eCannotUpdate;
    }
    KoDbObjectId xrecordId;
    ErrorStatus result = eOk;
    resbuf* chain = nullptr;
    try {
        if (dictionary->getAt(kRoundTripKey, xrecordId) != Tarn::eOk) {
            auto* made = new KoDbXrecord;
            KoDbObjectPointer<KoDbXrecord> xrecord;
            (void)xrecord.acquire(made);
            const Tarn::ErrorStatus added = dictionary->setAt(kRoundTripKey, xrecord, xrecordId);
            if (added == Tarn::eOutOfMemory)
                throw std::bad_alloc();
            if (added != Tarn::eOk) {
                result = eCannotUpdate;
            } else {
                xrecord->setXlateReferences(true);
                result = filled(xrecord->setFromRbChain(*section));
            }
        } else {
            const KoDbObjectPointer<KoDbXrecord> xrecord(xrecordId, KoDb::kForWrite);
            if (xrecord.status() != Tarn::eOk || xrecord->rbChain(&chain) != Tarn::eOk) {
                result = eCannotUpdate;
            } else {
                bool found = false;
                (void)koutRelRb(cutSection(chain, name, found));
                kds_catrb(&chain, section);
                section = nullptr;
                result = filled(xrecord->setFromRbChain(*chain));
            }
        }
    } catch (...) {
        (void)koutRelRb(chain);
        (void)koutRelRb(section);
        throw;
    }
    (void)koutRelRb(chain);
    (void)koutRelRb(section);
    return result;
}

ErrorStatus yankSection(resbuf*& data, KoDbObject* object, const char16_t* name)
{
    data = nullptr;
    if (!object)
        return eNullObject;
    if (!name || !*name)
        return eInvalidInput;
    KoDbXrecord* xrecord = nullptr;
    if (const ErrorStatus status = openRoundTrip(object, xrecord); status != eOk)
        return status;
    resbuf* chain = nullptr;
    if (xrecord->rbChain(&chain) != Tarn::eOk) {
        (void)xrecord->close();
        return eCannotUpdate;
    }
    if (!chain) {
        dropXrecord(xrecord, object);
        return eCannotUpdate;
    }
    bool found = false;
    // The chain is freed if a failed allocation cuts the work short.
    struct FreeIfThrown
    {
        ~FreeIfThrown()
        {
            if (std::uncaught_exceptions() > exceptions)
                (void)koutRelRb(chain);
        }
        resbuf*& chain;
        const int exceptions = std::uncaught_exceptions();
    } freeIfThrown{chain};
    data = cutSection(chain, name, found);
    if (chain) {
        // What stays was the record's already: writing it back takes no object from the owner it has now.
        (void)xrecord->setFromRbChainWithoutSettingOwnedObjectOwnerIds(*chain);
        (void)koutRelRb(chain);
        chain = nullptr;
        (void)xrecord->close();
    } else {
        dropXrecord(xrecord, object);
    }
    return found ? eOk : eNoSection;
}

ErrorStatus readSection(resbuf*& data, KoDbObject* object, const char16_t* name)
{
    data = nullptr;
    if (!object)
        return eNullObject;
    if (!name || !*name)
        return eInvalidInput;
    KoDbXrecord* xrecord = nullptr;
    if (const ErrorStatus status = openRoundTrip(object, xrecord); status != eOk)
        return status;
    resbuf* chain = nullptr;
    const bool read = xrecord->rbChain(&chain) == Tarn::eOk;
    (void)xrecord->close();
    if (!read)
        return eCannotUpdate;
    const resbufPointer owned(chain);
    const resbuf* start = chain;
    while (start && !isSectionStart(start, name))
        start = start->rbnext;
    if (!start)
        return eNoSection;
    resbuf* head = nullptr;
    resbuf** link = &head;
    for (const resbuf* item = start->rbnext; item && item->restype != kSectionGroup; item = item->rbnext) {
        resbuf* node = koutNewRb(item->restype);
        if (!node)
            break;
        *node = kodbCopyGroup(*item);
        node->rbnext = nullptr;
        *link = node;
        link = &node->rbnext;
    }
    data = head;
    return eOk;
}

ErrorStatus putSectionBinary(KoDbObject* object, const char16_t* name, const void* bytes, std::int32_t size)
{
    if (size < 0 || size > 0x7FFF)
        return eInvalidInput;
    resbuf chunk{};
    chunk.restype = kBinaryGroup;
    chunk.resval.rbinary.clen = static_cast<std::int16_t>(size);
    chunk.resval.rbinary.buf = static_cast<char*>(const_cast<void*>(bytes));
    return putSection(chunk, object, name);
}

namespace {

// Takes a section that must be exactly one group of `code`; the group passes to the caller.
ErrorStatus yankSingle(KoDbObject* object, const char16_t* name, std::int16_t code, resbuf*& single)
{
    single = nullptr;
    resbuf* data = nullptr;
    if (const ErrorStatus status = yankSection(data, object, name); status != eOk)
        return status;
    if (!data || data->rbnext || data->restype != code) {
        (void)koutRelRb(data);
        return eNotThatKind;
    }
    single = data;
    return eOk;
}

} // namespace

ErrorStatus yankSectionBinary(KoDbObject* object, const char16_t* name, void*& bytes, std::int32_t& size)
{
    resbuf* single = nullptr;
    if (const ErrorStatus status = yankSingle(object, name, kBinaryGroup, single); status != eOk)
        return status;
    bytes = single->resval.rbinary.buf;
    size = single->resval.rbinary.clen;
    single->resval.rbinary.buf = nullptr;
    (void)koutRelRb(single);
    return eOk;
}

ErrorStatus yankSectionInt32(KoDbObject* object, const char16_t* name, std::int32_t& value)
{
    resbuf* single = nullptr;
    if (const ErrorStatus status = yankSingle(object, name, kInt32Group, single); status != eOk)
        return status;
    value = single->resval.rlong;
    (void)koutRelRb(single);
    return eOk;
}

ErrorStatus yankSectionInt16(KoDbObject* object, const char16_t* name, std::int16_t& value)
{
    resbuf* single = nullptr;
    if (const ErrorStatus status = yankSingle(object, name, kInt16Group, single); status != eOk)
        return status;
    value = single->resval.rint;
    (void)koutRelRb(single);
    return eOk;
}

ErrorStatus yankSectionInt8(KoDbObject* object, const char16_t* name, std::int8_t& value)
{
    resbuf* single = nullptr;
    if (const ErrorStatus status = yankSingle(object, name, kInt8Group, single); status != eOk)
        return status;
    value = static_cast<std::int8_t>(single->resval.rint);
    (void)koutRelRb(single);
    return eOk;
}

ErrorStatus yankSectionString(KoDbObject* object, const char16_t* name, char16_t*& value)
{
    resbuf* single = nullptr;
    if (const ErrorStatus status = yankSingle(object, name, kTextGroup, single); status != eOk)
        return status;
    value = single->resval.rstring;
    single->resval.rstring = nullptr;
    (void)koutRelRb(single);
    return eOk;
}

ErrorStatus yankSectionObjectId(KoDbObject* object, const char16_t* name, KoDbObjectId& value)
{
    resbuf* single = nullptr;
    if (const ErrorStatus status = yankSingle(object, name, kObjectIdGroup, single); status != eOk)
        return status;
    value = KoDbObjectId();
    (void)kodbGetObjectId(value, single->resval.rlname);
    (void)koutRelRb(single);
    return eOk;
}

namespace {

// Keys are compared ignoring the case of ASCII letters.
bool equalIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return kodb::equalsAsciiNoCase(a, b);
}

} // namespace

Tarn::ErrorStatus lookUpString(KoDbObjectId objectId, const char16_t* key, char16_t*& value)
{
    value = nullptr;
    if (!objectId.isValid() || !key)
        return Tarn::eInvalidInput;
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, objectId, KoDb::kForRead); status != Tarn::eOk)
        return status;
    const KoDbObjectId dictionaryId = object->extensionDictionary();
    (void)object->close();
    if (dictionaryId.isNull())
        return Tarn::eNullObjectId;
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForRead);
        status != Tarn::eOk)
        return status == Tarn::eNotThatKindOfClass ? Tarn::eNullObjectId : status;
    KoDbObjectId xrecordId;
    const bool has = dictionary->getAt(kRoundTripKey, xrecordId) == Tarn::eOk;
    (void)dictionary->close();
    if (!has)
        return Tarn::eNullObjectId;
    KoDbXrecord* xrecord = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(xrecord, xrecordId, KoDb::kForRead); status != Tarn::eOk)
        return status;
    resbuf* chain = nullptr;
    const Tarn::ErrorStatus read = xrecord->rbChain(&chain);
    (void)xrecord->close();
    if (read != Tarn::eOk)
        return read;
    if (!chain)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus result = Tarn::eKeyNotFound;
    for (const resbuf* node = chain; node; node = node->rbnext) {
        if (node->restype == kNameGroup && node->resval.rstring && node->rbnext &&
            node->rbnext->restype == kNamedTextGroup && equalIgnoringCase(node->resval.rstring, key)) {
            const char16_t* text = node->rbnext->resval.rstring;
            // An empty value counts as none; a copy that finds no memory is that failure.
            if (text && *text)
                result = (value = kodb::mallocTextCopy(text)) != nullptr ? Tarn::eOk : Tarn::eOutOfMemory;
            break;
        }
    }
    (void)koutRelRb(chain);
    return result;
}

} // namespace KoXrecRoundTrip

KoXrecRoundTrip::ErrorStatus kodbYankIdSection(KoDbObject* object, const char16_t* name, KoDbObjectId& id,
                                               std::int16_t group)
{
    id = KoDbObjectId::kNull;
    resbuf* data = nullptr;
    if (const KoXrecRoundTrip::ErrorStatus status = KoXrecRoundTrip::yankSection(data, object, name);
        status != KoXrecRoundTrip::eOk)
        return status;
    const resbufPointer owned(data);
    if (!data || data->rbnext || data->restype != group || kodbGetObjectId(id, data->resval.rlname) != Tarn::eOk)
        return KoXrecRoundTrip::eNotThatKind;
    return KoXrecRoundTrip::eOk;
}
