// The block properties that older drawing formats keep in extended data: written there before a save in such a
// format, and taken back into the record's fields after such a drawing was read.

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/id_buffer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/round_trip.h"
#include "database/objects/proxy_services.h"
#include "database/objects/xdata.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kUnitsApplication = u"TARN";
constexpr const char16_t* kUnitsMarker = u"Plazaview Data";
constexpr const char16_t* kDescriptionApplication = u"CONTENTBLOCKDESCRIPTION";
constexpr const char16_t* kIconApplication = u"CONTENTBLOCKICON";
// The old stores cut texts and bytes into pieces of these sizes.
constexpr std::size_t kTextPiece = 120;
constexpr std::size_t kBytePiece = 127;
constexpr const char16_t* kLongPathSection = u"ESNPATHNAME";
// The section holds the cut path first, then the whole path in pieces.
enum LongPathCode : std::int16_t {
    kCutPath = 1,
    kPathPiece = 2,
};
constexpr const char16_t* kLayoutSelfReference = u"TARN_LAYOUTSELFREF";
constexpr const char16_t* kEditDictionary = u"KoDbBlockTableRecordData";
constexpr const char16_t* kEditRecord = u"Edit";
// The reference list of formats that kept none of their own, in id buffers of the extension dictionary.
constexpr const char16_t* kPhantomBuffer = u"TARN_PHANTOMS";
constexpr const char16_t* kPlainBuffer = u"TARN_BLKREFS";
constexpr const char16_t* kGhostBuffer = u"TARN_GHOSTS";
constexpr const char16_t* kUnloadMark = u"TARN_UNLOAD";

resbuf* textItem(std::int16_t code, const char16_t* text)
{
    resbuf* item = koutNewRb(code);
    if (item)
        (void)koutNewString(text, item->resval.rstring);
    return item;
}

resbuf* integerItem(std::int16_t code, std::int16_t value)
{
    resbuf* item = koutNewRb(code);
    if (item)
        item->resval.rint = value;
    return item;
}

// Appends to a chain kept by its head and tail.
void append(resbuf*& head, resbuf*& tail, resbuf* item)
{
    if (!item)
        return;
    (head ? tail->rbnext : head) = item;
    tail = item;
}

// The 1000 "Plazaview Data" item that opens the units group: followed by 1002, 1070 1 and the 1070 of the units.
resbuf* findUnitsGroup(resbuf* chain, resbuf** before)
{
    resbuf* previous = nullptr;
    for (resbuf* item = chain; item; previous = item, item = item->rbnext) {
        if (item->restype != kodb::ztx::kXDataString || !item->resval.rstring ||
            std::u16string_view(item->resval.rstring) != kUnitsMarker)
            continue;
        const resbuf* brace = item->rbnext;
        const resbuf* version = brace ? brace->rbnext : nullptr;
        const resbuf* units = version ? version->rbnext : nullptr;
        if (brace && brace->restype == kodb::ztx::kXDataControlString && version &&
            version->restype == kodb::ztx::kXDataInteger16 && version->resval.rint == 1 && units &&
            units->restype == kodb::ztx::kXDataInteger16) {
            if (before)
                *before = previous;
            return item;
        }
    }
    return nullptr;
}

} // namespace

// The edit data of older formats: an xrecord "Edit" in the dictionary "KoDbBlockTableRecordData" of the extension
// dictionary, holding 1070 0, 1070 scaling rule, 1070 explodable.

Tarn::ErrorStatus KoDbImpBlockTableRecord::getBlockRecordDataEditId(KoDbObjectId& id) const
{
    id.setNull();
    const KoDbObjectId extension = blockRecord()->extensionDictionary();
    if (extension.isNull())
        return Tarn::eKeyNotFound;
    KoDbObjectPointer<KoDbDictionary> outer(extension, KoDb::kForRead);
    if (outer.status() != Tarn::eOk)
        return outer.status();
    KoDbObjectId innerId;
    const Tarn::ErrorStatus found = outer->getAt(kEditDictionary, innerId);
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbDictionary> inner(innerId, KoDb::kForRead);
    if (inner.status() != Tarn::eOk)
        return Tarn::eNullObjectPointer;
    return inner->getAt(kEditRecord, id);
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::createBlockRecordDataEdit(std::int16_t value, bool scaling)
{
    KoDbBlockTableRecord& record = *blockRecord();
    if (record.extensionDictionary().isNull()) {
        const Tarn::ErrorStatus made = record.createExtensionDictionary();
        if (made != Tarn::eOk)
            return made;
    }
    KoDbObjectPointer<KoDbDictionary> outer(record.extensionDictionary(), KoDb::kForWrite);
    if (outer.status() != Tarn::eOk)
        return outer.status();
    KoDbObjectId innerId;
    if (outer->getAt(kEditDictionary, innerId) != Tarn::eOk) {
        auto* made = new KoDbDictionary;
        const Tarn::ErrorStatus added = outer->setAt(kEditDictionary, made, innerId);
        if (added != Tarn::eOk) {
            delete made;
            return added;
        }
        (void)made->close();
    }
    KoDbObjectPointer<KoDbDictionary> inner(innerId, KoDb::kForWrite);
    if (inner.status() != Tarn::eOk)
        return inner.status();
    inner->setTreatElementsAsHard(true);
    if (inner->has(kEditDictionary))
        return Tarn::eInvalidInput;
    // Held until it is copied, so that a failed allocation on the way loses nothing.
    const resbufPointer chain(koutBuildList(kodb::ztx::kXDataInteger16, 0, kodb::ztx::kXDataInteger16,
                                            scaling ? value : 0, kodb::ztx::kXDataInteger16, scaling ? 1 : value,
                                            RTNONE));
    if (!chain.get())
        return Tarn::eOutOfMemory;
    auto* xrecord = new KoDbXrecord;
    Tarn::ErrorStatus status = xrecord->setFromRbChain(*chain.get());
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = inner->setAt(kEditRecord, xrecord, id);
    if (status != Tarn::eOk) {
        delete xrecord;
        return status;
    }
    return xrecord->close();
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::setLegacyEditValue(int position, std::int16_t value, bool keepDefault)
{
    assertWriteEnabled(1, 1);
    KoDbObjectId id;
    const Tarn::ErrorStatus found = getBlockRecordDataEditId(id);
    if (found == Tarn::eKeyNotFound)
        return keepDefault ? Tarn::eOk : createBlockRecordDataEdit(value, position == 1);
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbXrecord> xrecord(id, KoDb::kForWrite);
    if (xrecord.status() != Tarn::eOk)
        return xrecord.status();
    resbuf* chain = nullptr;
    Tarn::ErrorStatus status = xrecord->rbChain(&chain);
    // Held until the end, so that a failed allocation while it is set back loses nothing.
    const resbufPointer held(chain);
    if (status != Tarn::eOk)
        return status;
    resbuf* item = chain;
    for (int at = 0; item && at < position; ++at)
        item = item->rbnext;
    if (item && item->restype == kodb::ztx::kXDataInteger16) {
        item->resval.rint = value;
        status = xrecord->setFromRbChain(*chain);
    }
    return status;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::setLegacyExplodable(bool explodable)
{
    return setLegacyEditValue(2, explodable ? 1 : 0, explodable);
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::setLegacyBlockScaling(KoDbBlockTableRecord::BlockScaling scaling)
{
    return setLegacyEditValue(1, static_cast<std::int16_t>(scaling), scaling == KoDbBlockTableRecord::kAny);
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::setLegacyInsertUnits(KoDb::UnitsValue units)
{
    assertWriteEnabled(1, 1);
    KoDbObject& record = *blockRecord();
    resbuf* chain = record.xData(kUnitsApplication);
    if (resbuf* group = findUnitsGroup(chain, nullptr)) {
        group->rbnext->rbnext->rbnext->resval.rint = static_cast<std::int16_t>(units);
    } else {
        resbuf* tail = chain;
        while (tail && tail->rbnext)
            tail = tail->rbnext;
        if (!chain)
            append(chain, tail, textItem(kodb::ztx::kXDataAppName, kUnitsApplication));
        append(chain, tail, textItem(kodb::ztx::kXDataString, kUnitsMarker));
        append(chain, tail, textItem(kodb::ztx::kXDataControlString, u"{"));
        append(chain, tail, integerItem(kodb::ztx::kXDataInteger16, 1));
        append(chain, tail, integerItem(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(units)));
        append(chain, tail, textItem(kodb::ztx::kXDataControlString, u"}"));
    }
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    const resbufPointer held(chain);
    return chain ? record.setXData(chain) : Tarn::eOutOfMemory;
}

std::int32_t KoDbImpBlockTableRecord::takeLegacyUnitsGroup()
{
    KoDbObject& record = *blockRecord();
    resbuf* chain = record.xData(kUnitsApplication);
    resbuf* before = nullptr;
    resbuf* group = findUnitsGroup(chain, &before);
    if (!group) {
        koutRelRb(chain);
        return 0;
    }
    const std::int32_t units = group->rbnext->rbnext->rbnext->resval.rint;
    // The group goes from its 1000 to its closing brace.
    resbuf* last = group->rbnext->rbnext->rbnext;
    if (last->rbnext && last->rbnext->restype == kodb::ztx::kXDataControlString)
        last = last->rbnext;
    resbuf* rest = last->rbnext;
    last->rbnext = nullptr;
    (before ? before->rbnext : chain) = rest;
    koutRelRb(group);
    if (!chain || !chain->rbnext) {
        // Only the application's name is left: that removes its data.
        koutRelRb(chain);
        chain = textItem(kodb::ztx::kXDataAppName, kUnitsApplication);
    }
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    const resbufPointer held(chain);
    (void)record.setXData(chain);
    return units;
}

namespace {

// Fills the id buffer under a key of the record's extension dictionary with the ids, making the dictionary and
// the buffer when they are missing; an existing buffer is emptied first.
Tarn::ErrorStatus storeIdBuffer(KoDbObject& record, const char16_t* key, const std::vector<KoDbObjectId>& ids)
{
    KoDbIdBuffer* buffer = nullptr;
    if (const Tarn::ErrorStatus got = kodb::openNamedIdBuffer(record, key, buffer, 1); got != Tarn::eOk)
        return got;
    for (std::int32_t i = 0; i < buffer->numIds(); ++i)
        (void)buffer->setAt(i, KoDbObjectId::kNull);
    buffer->compact();
    Tarn::ErrorStatus status = Tarn::eOk;
    for (const KoDbObjectId id : ids)
        if (status == Tarn::eOk)
            status = buffer->add(id);
    (void)buffer->close();
    return status;
}

// Takes the ids of the buffer under a key out of the record's extension dictionary, which loses the buffer.
// False when there is none.
bool takeIdBuffer(KoDbObject& record, const char16_t* key, std::vector<KoDbObjectId>& ids)
{
    if (record.extensionDictionary().isNull())
        return false;
    KoDbObjectPointer<KoDbDictionary> dictionary(record.extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk || !dictionary->has(key))
        return false;
    KoDbObjectId removed;
    if (dictionary->remove(key, removed) != Tarn::eOk)
        return false;
    KoDbObjectPointer<KoDbObject> gone(removed, KoDb::kForWrite);
    if (gone.status() != Tarn::eOk)
        return true;
    if (const auto* buffer = KoDbIdBuffer::cast(gone.object()))
        for (std::int32_t i = 0; i < buffer->numIds(); ++i)
            if (!buffer->id(i).isNull())
                ids.push_back(buffer->id(i));
    (void)gone->erase();
    return true;
}

} // namespace

// The entries of the reference list that an older format keeps in id buffers.
Tarn::ErrorStatus KoDbImpBlockTableRecord::writeLegacyReferenceStores(std::int32_t version)
{
    KoDbObject& record = *blockRecord();
    std::vector<KoDbObjectId> phantoms;
    std::vector<KoDbObjectId> plain;
    std::vector<KoDbObjectId> ghosts;
    for (const ReferenceEntry& entry : mReferences) {
        if (entry.kind == kPhantomEntry)
            phantoms.push_back(entry.id);
        else if (entry.kind == kGhostReference)
            ghosts.push_back(entry.id);
        else if (entry.id.database() == database())
            plain.push_back(entry.id);
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!phantoms.empty() || (!record.extensionDictionary().isNull() && hasLegacyStore(kPhantomBuffer)))
        status = storeIdBuffer(record, kPhantomBuffer, phantoms);
    if (status != Tarn::eOk)
        return status;
    if (version == KoDb::kZsfR14 && mIsFromExternalReference) {
        if (!plain.empty())
            status = storeIdBuffer(record, kPlainBuffer, plain);
        if (status == Tarn::eOk && !ghosts.empty())
            status = storeIdBuffer(record, kGhostBuffer, ghosts);
        if (status == Tarn::eOk && isUnloaded() && !hasLegacyStore(kUnloadMark))
            status = storeIdBuffer(record, kUnloadMark, {});
        if (status != Tarn::eOk)
            return status;
    }
    return status;
}

bool KoDbImpBlockTableRecord::hasLegacyStore(const char16_t* key) const
{
    const KoDbObjectId extension = blockRecord()->extensionDictionary();
    if (extension.isNull())
        return false;
    KoDbObjectPointer<KoDbDictionary> dictionary(extension, KoDb::kForRead);
    return dictionary.status() == Tarn::eOk && dictionary->has(key);
}

void KoDbImpBlockTableRecord::readLegacyReferenceStores(std::int32_t version)
{
    KoDbObject& record = *blockRecord();
    const auto holds = [this](KoDbObjectId id, ReferenceKind kind) {
        return std::any_of(mReferences.begin(), mReferences.end(),
                           [&](const ReferenceEntry& e) { return e.id == id && (kind == 0 || e.kind == kind); });
    };
    std::vector<KoDbObjectId> ids;
    if (takeIdBuffer(record, kPhantomBuffer, ids))
        for (const KoDbObjectId id : ids)
            if (!holds(id, kPhantomEntry))
                mReferences.push_back({id, kPhantomEntry});
    // The stores of an external reference's entries come with files from the version after the first 12 on.
    if (version <= KoDb::kZsfR12 || !mIsFromExternalReference)
        return;
    ids.clear();
    if (takeIdBuffer(record, kPlainBuffer, ids))
        for (auto id = ids.rbegin(); id != ids.rend(); ++id)
            if (!holds(*id, ReferenceKind{}))
                mReferences.push_back({*id, kPlainReference});
    ids.clear();
    if (takeIdBuffer(record, kGhostBuffer, ids))
        for (auto id = ids.rbegin(); id != ids.rend(); ++id)
            mReferences.push_back({*id, kGhostReference});
    ids.clear();
    if (takeIdBuffer(record, kUnloadMark, ids))
        mIsUnloaded = true;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::writeLegacyStores(std::int32_t version)
{
    if (version > KoDb::kZsf2007)
        return Tarn::eOk;
    if (mInsertUnits != 0)
        (void)setLegacyInsertUnits(insertUnits());
    (void)setLegacyExplodable(mExplodable);
    (void)setLegacyBlockScaling(blockScaling());
    if (version >= KoDb::kZsf2000)
        return Tarn::eOk;
    KoDbObject& record = *blockRecord();
    KoDbDatabase* db = database();
    // Paths end at 255 characters in these formats: the whole path waits in a round-trip section, in pieces.
    const std::vector<std::u16string> pieces =
        version <= KoDb::kZsfR14 ? splitLongPathName() : std::vector<std::u16string>();
    if (!pieces.empty()) {
        resbuf* chain = nullptr;
        resbuf* tail = nullptr;
        append(chain, tail, textItem(kCutPath, pieces.front().c_str()));
        for (const std::u16string& piece : pieces)
            append(chain, tail, textItem(kPathPiece, piece.c_str()));
        // Held from here on, so that a failed allocation while it is kept loses nothing.
        const resbufPointer held(chain);
        if (chain)
            (void)KoXrecRoundTrip::putSection(*chain, &record, kLongPathSection);
    }
    const std::u16string text = comments();
    if (!text.empty() && addRegisteredApplication(kDescriptionApplication, db) == Tarn::eOk) {
        resbuf* chain = nullptr;
        resbuf* tail = nullptr;
        append(chain, tail, textItem(kodb::ztx::kXDataAppName, kDescriptionApplication));
        resbuf* zero = koutNewRb(kodb::ztx::kXDataInteger32);
        if (zero)
            zero->resval.rlong = 0;
        append(chain, tail, zero);
        append(chain, tail, splitTextIntoResbufs(kodb::ztx::kXDataString, text, kTextPiece + 1));
        while (tail && tail->rbnext)
            tail = tail->rbnext;
        // Held from here on, so that a failed allocation while it is set loses nothing.
        const resbufPointer held(chain);
        (void)record.setXData(chain);
    }
    if (!mPreviewIcon.empty() && addRegisteredApplication(kIconApplication, db) == Tarn::eOk) {
        resbuf* chain = nullptr;
        resbuf* tail = nullptr;
        append(chain, tail, textItem(kodb::ztx::kXDataAppName, kIconApplication));
        resbuf* zero = koutNewRb(kodb::ztx::kXDataInteger32);
        if (zero)
            zero->resval.rlong = 0;
        append(chain, tail, zero);
        bool complete = true;
        for (std::size_t at = 0; at < mPreviewIcon.size() && complete; at += kBytePiece) {
            resbuf* chunk = koutNewRb(kodb::ztx::kXDataBinaryChunk);
            const std::size_t length = std::min(kBytePiece, mPreviewIcon.size() - at);
            void* bytes = nullptr;
            complete = chunk && koutNewBuffer(bytes, static_cast<std::int32_t>(length)) == Tarn::eOk;
            if (complete) {
                std::copy_n(mPreviewIcon.data() + at, length, static_cast<std::uint8_t*>(bytes));
                chunk->resval.rbinary.clen = static_cast<std::int16_t>(length);
                chunk->resval.rbinary.buf = static_cast<char*>(bytes);
            }
            append(chain, tail, chunk);
        }
        // Held from here on, so that a failed allocation while it is set loses nothing.
        const resbufPointer held(chain);
        if (complete)
            (void)record.setXData(chain);
    }
    if (const Tarn::ErrorStatus status = writeLegacyReferenceStores(version); status != Tarn::eOk)
        return status;
    return mLayout.isNull() ? Tarn::eOk : writeLayoutSelfReference();
}

// A layout block of these formats refers to itself from its extension dictionary, so that it stays referenced. A
// record that a read of such a drawing brought along is used again, so that saving it again changes nothing.
Tarn::ErrorStatus KoDbImpBlockTableRecord::writeLayoutSelfReference()
{
    KoDbBlockTableRecord& record = *blockRecord();
    if (record.extensionDictionary().isNull())
        if (const Tarn::ErrorStatus made = record.createExtensionDictionary(); made != Tarn::eOk)
            return made;
    KoDbObjectPointer<KoDbDictionary> dictionary(record.extensionDictionary(), KoDb::kForWrite);
    if (dictionary.status() != Tarn::eOk)
        return dictionary.status();
    // The record is held until it is closed, also when an allocation fails on the way.
    KoDbObjectPointer<KoDbXrecord> xrecord;
    KoDbObjectId id;
    if (dictionary->getAt(kLayoutSelfReference, id) == Tarn::eOk)
        (void)xrecord.open(id, KoDb::kForWrite);
    if (!xrecord) {
        auto* made = new KoDbXrecord;
        (void)xrecord.acquire(made);
        if (const Tarn::ErrorStatus added = dictionary->setAt(kLayoutSelfReference, xrecord, id); added != Tarn::eOk)
            return added;
    }
    (void)kodbSetReferenced(record.objectId());
    resbuf* chain = koutNewRb(340);
    Tarn::ErrorStatus status = Tarn::eOutOfMemory;
    try {
        if (chain && kodbGetKdsName(chain->resval.rlname, record.objectId()) == Tarn::eOk)
            status = xrecord->setFromRbChain(*chain);
    } catch (...) {
        koutRelRb(chain);
        throw;
    }
    koutRelRb(chain);
    return status;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::readLegacyStores(std::int32_t version)
{
    if (version >= KoDb::kZsf2010Beta)
        return Tarn::eOk;
    KoDbObject& record = *blockRecord();
    mInsertUnits = static_cast<std::uint16_t>(takeLegacyUnitsGroup());
    // The scaling rule and the explodable flag, from the edit data that follows its leading 0.
    mBlockScaling = 0;
    mExplodable = true;
    KoDbObjectId editId;
    if (getBlockRecordDataEditId(editId) == Tarn::eOk) {
        KoDbObjectPointer<KoDbXrecord> xrecord(editId, KoDb::kForRead);
        resbuf* values = nullptr;
        if (xrecord.status() == Tarn::eOk && xrecord->rbChain(&values) == Tarn::eOk && values) {
            const resbuf* scaling = values->rbnext;
            const resbuf* explodable = scaling ? scaling->rbnext : nullptr;
            if (scaling && scaling->restype == kodb::ztx::kXDataInteger16)
                mBlockScaling = static_cast<std::uint8_t>(scaling->resval.rint);
            if (explodable && explodable->restype == kodb::ztx::kXDataInteger16)
                mExplodable = explodable->resval.rint != 0;
        }
        koutRelRb(values);
    }
    if (const KoDbObjectId extension = record.extensionDictionary(); !extension.isNull()) {
        KoDbObjectPointer<KoDbDictionary> outer(extension, KoDb::kForWrite);
        if (outer.status() == Tarn::eOk && outer->has(kEditDictionary)) {
            KoDbObjectId removed;
            if (outer->remove(kEditDictionary, removed) == Tarn::eOk) {
                KoDbObjectPointer<KoDbObject> gone(removed, KoDb::kForWrite);
                if (gone.status() == Tarn::eOk)
                    (void)gone->erase();
            }
        }
    }
    if (version > KoDb::kZsfR14)
        return Tarn::eOk;
    // Each chain is held until the end, so that a failed allocation while its value is taken or its data set loses
    // nothing.
    const resbufPointer heldDescription(record.xData(kDescriptionApplication));
    if (const resbuf* description = heldDescription.get()) {
        const resbuf* text = description->rbnext && description->rbnext->restype == kodb::ztx::kXDataInteger32 &&
                                     description->rbnext->resval.rlong == 0
                                 ? description->rbnext->rbnext
                                 : nullptr;
        std::u16string joined;
        for (; text && text->restype == kodb::ztx::kXDataString; text = text->rbnext)
            joined += text->resval.rstring ? text->resval.rstring : u"";
        if (!joined.empty())
            setComments(joined.c_str());
        const resbufPointer empty(textItem(kodb::ztx::kXDataAppName, kDescriptionApplication));
        (void)record.setXData(empty.get());
    }
    const resbufPointer heldIcon(record.xData(kIconApplication));
    if (const resbuf* icon = heldIcon.get()) {
        std::vector<std::uint8_t> bytes;
        const resbuf* item = icon->rbnext;
        if (item && item->restype == kodb::ztx::kXDataInteger32 && item->resval.rlong == 0)
            for (item = item->rbnext; item && item->restype == kodb::ztx::kXDataBinaryChunk; item = item->rbnext)
                if (item->resval.rbinary.clen > 0 && item->resval.rbinary.buf)
                    bytes.insert(bytes.end(), item->resval.rbinary.buf,
                                 item->resval.rbinary.buf + item->resval.rbinary.clen);
        if (!bytes.empty())
            setPreviewIconBytes(std::move(bytes));
        const resbufPointer empty(textItem(kodb::ztx::kXDataAppName, kIconApplication));
        (void)record.setXData(empty.get());
    }
    // The whole path of a block whose path a format cut, when the cut path is still the one in force.
    resbuf* pieces = nullptr;
    if (KoXrecRoundTrip::yankSection(pieces, &record, kLongPathSection) == KoXrecRoundTrip::eOk && pieces) {
        const resbufPointer owned(pieces);
        if (pieces->restype == kCutPath && pieces->resval.rstring &&
            std::u16string_view(pieces->resval.rstring) == pathName()) {
            std::u16string whole;
            for (const resbuf* item = pieces->rbnext; item && item->restype == kPathPiece; item = item->rbnext)
                whole += item->resval.rstring ? item->resval.rstring : u"";
            if (!whole.empty())
                mPathName = whole;
        }
    }
    readLegacyReferenceStores(version);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::ztxInFromVersion(std::int32_t version, std::int32_t maintenance)
{
    return ztxInVersionFixup(version, maintenance);
}

// The symbol-table record's conversion first, then the block record's own stores.
Tarn::ErrorStatus KoDbImpBlockTableRecord::ztxInVersionFixup(std::int32_t version, std::int32_t maintenance)
{
    if (const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::ztxInFromVersion(version, maintenance);
        base != Tarn::eOk)
        return base;
    return readLegacyStores(version);
}

KoDbObject* KoDbBlockTableRecord::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                   bool& exchangeXData)
{
    replaceId.setNull();
    exchangeXData = false;
    // A block record is never replaced: what the older format lacks goes into its own stores.
    (void)blockImp()->writeLegacyStores(version);
    // A dynamic definition that the format writes as anonymous keeps its name as its true name, which a read takes
    // back.
    if (kodbiSavesAsAnonymousRepresentation(this, true, version))
        kodbiKeepDynamicBlockTrueName(this);
    return nullptr;
}
