/*
 * Keeps a record's values as one packed byte buffer and carries them between resbuf chains, binary
 * filers, text filers and clones. Chains and text items are packed by appendItem and unpacked by
 * decodeItem, while binary filers move the buffer as a whole and convert its texts for older
 * formats. References lie in the buffer as plain handles, so saving, cloning and closing each walk
 * the items to find them. The iterator and the comparison read the same buffer by byte offset,
 * which makes any change to the data unsettle offsets already taken.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/id_ref_queue.h"
#include "database/objects/object_imp.h"
#include "foundation/strings/ascii_case.h"
#include "objects/dictionaries/xrecord_data.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

KORX_CONS_DEFINE_MEMBERS(KoDbXrecord, KoDbObject, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"XRECORD", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbXrecordIterator, KoRxObject)

namespace {

// The mark that may lead the data of a dictionary's extension record.
constexpr std::int16_t kLeadingFlag = 290;

// The xrecord's own group, before its items.
constexpr std::int16_t kGroupMergeStyle = 280;

constexpr const char16_t* kMergeStyle = u"MERGESTYLE";

/// The first format version that files xrecord texts in their wide form.

class KoDbImpXrecord : public KoDbImpObject
{
public:
    explicit KoDbImpXrecord(KoDbXrecord* owner) : KoDbImpObject(owner) {}

    // Holds the wide form whatever version the file had, so the walks over it pass false for
    // `narrow`.
    kodb::xrecord::Buffer data;
    // Binary files do not store this switch, so a record read from one keeps the value it had
    // before the read.
    bool translateReferences = true;
    // kDupIgnore is also the style for which decomposeForSave adds no extended data.
    KoDb::DuplicateRecordCloning mergeStyle = KoDb::kDupIgnore;
};

// Answers false for a type that is no reference and leaves `kind` as it was, so callers must test
// the result before using it.
bool referenceKind(std::int32_t type, KoDbReferenceKind& kind)
{
    switch (type) {
    case kKoDbTypeHardOwnershipId: kind = KoDbReferenceKind::kHardOwnership; return true;
    case kKoDbTypeSoftOwnershipId: kind = KoDbReferenceKind::kSoftOwnership; return true;
    case kKoDbTypeHardPointerId: kind = KoDbReferenceKind::kHardPointer; return true;
    case kKoDbTypeSoftPointerId: kind = KoDbReferenceKind::kSoftPointer; return true;
    default: return false;
    }
}

// Builds the handle from its highest byte down, which gives the same value on a machine of either
// byte order: the bytes 2A 01 and six zeros give 0x12A. The eight bytes must lie within the data;
// callers take the offset from items(), which has checked them.
std::uint64_t handleAt(std::span<const std::uint8_t> data, std::uint32_t payload)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | data[payload + static_cast<std::uint32_t>(i)];
    return value;
}

// The objects that the reference items name, with their kinds.
Tarn::ErrorStatus collectFrom(std::span<const std::uint8_t> data, bool narrow, KoDbDatabase* database,
                              KoDbIdRefQueue& queue)
{
    std::vector<kodb::xrecord::ItemView> views;
    // Any damage is answered with this one status, whatever items() gave.
    if (kodb::xrecord::items(data, narrow, views) != Tarn::eOk)
        return Tarn::eInvalidZtxCode;
    for (const kodb::xrecord::ItemView& view : views) {
        KoDbReferenceKind kind{};
        if (!referenceKind(view.type, kind))
            continue;
        const std::uint64_t value = handleAt(data, view.payload);
        // A zero handle names no object, and without a database no handle can be looked up;
        // neither is an error.
        if (value == 0 || !database)
            continue;
        KoDbObjectId id;
        const Tarn::ErrorStatus status = database->getKoDbObjectId(id, false, KoDbHandle(value));
        if (status == Tarn::eUnknownHandle || id.isNull())
            continue;
        if (status != Tarn::eOk)
            return status;
        // An erased object is not reported as referenced.
        if (!id.isErased())
            queue.add(id, kind);
    }
    return Tarn::eOk;
}

// The references of the packed items travel as raw bytes, so the filer learns of them apart: the saver and the
// gathering filers see them as if they had been filed as ids.
Tarn::ErrorStatus handReferencesTo(KoDbZsfFiler* filer, std::span<const std::uint8_t> data, bool narrow,
                                   KoDbDatabase* database)
{
    KoDbIdRefQueue queue;
    if (const Tarn::ErrorStatus status = collectFrom(data, narrow, database, queue); status != Tarn::eOk) {
        // The status is also put on the filer, because zsfOutFields ignores the result of this
        // call.
        filer->setFilerStatus(status);
        return status;
    }
    return filer->addReferences(queue);
}

/// The node before the first 1000 item of the text (the chain's head counts as before itself), or null.
resbuf* beforeItem(resbuf* head, std::u16string_view text)
{
    // The search begins behind the head, which in extended data is the application name. Handing
    // out the node before the match lets the caller unlink it from a chain with single links.
    for (resbuf* node = head; node && node->rbnext; node = node->rbnext) {
        const resbuf* next = node->rbnext;
        if (next->restype == kodb::ztx::kXDataString && next->resval.rstring &&
            std::u16string_view(next->resval.rstring) == text)
            return node;
    }
    return nullptr;
}

KoDbImpXrecord* impOf(const KoDbXrecord* xrecord)
{
    // The cast holds because the constructor of KoDbXrecord installs a KoDbImpXrecord. It also
    // drops const, so const methods can reach data they must not change.
    return static_cast<KoDbImpXrecord*>(xrecord->imp());
}

/// An older file keeps the merge style in the "TARN" extended data: the pair gives its value and leaves them.
void takeMergeStylePair(KoDbXrecord& xrecord)
{
    // Held until the end, so that a failed allocation while the rest is set back loses nothing.
    const resbufPointer held(xrecord.xData(u"TARN"));
    resbuf* data = held.get();
    resbuf* before = beforeItem(data, kMergeStyle);
    if (!before)
        return;
    resbuf* marker = before->rbnext;
    resbuf* value = marker->rbnext;
    // If the marker is not followed by a 16-bit integer, the marker alone is removed and whatever
    // follows it stays. From "TARN", "MERGESTYLE", 1070 with 1 and another text, what remains is
    // "TARN" and that text, and the style becomes 1.
    resbuf* rest = value && value->restype == kodb::ztx::kXDataInteger16 ? value->rbnext : value;
    if (value && value->restype == kodb::ztx::kXDataInteger16) {
        impOf(&xrecord)->mergeStyle = static_cast<KoDb::DuplicateRecordCloning>(value->resval.rint);
        // The link is cut before the release, because koutRelRb frees a node with everything
        // behind it.
        value->rbnext = nullptr;
    } else {
        marker->rbnext = nullptr;
    }
    before->rbnext = rest;
    koutRelRb(marker);
    (void)xrecord.setXData(data);
}

/// Drops the memory that a replaced buffer no longer uses.
void trim(kodb::xrecord::Buffer& data)
{
    // Shrinking copies the data, so it is done when the unused part exceeds an eighth of the size:
    // 800 bytes in a buffer of 880 stay, in one of 1000 they are moved. An emptied buffer gives up
    // its memory.
    if (data.capacity() - data.size() > data.size() / 8)
        data.shrink_to_fit();
}

// Replaces the record's items with those of the chain. The old items are cleared first, so when an
// item is refused the record holds the items before it and the status tells why. The chain is a
// reference and has at least one item; a caller with none must clear the data itself.
Tarn::ErrorStatus fillFromChain(KoDbXrecord* xrecord, const resbuf& chain, bool adopt)
{
    xrecord->assertWriteEnabled();
    kodb::xrecord::Buffer& data = impOf(xrecord)->data;
    data.clear();
    // The sizes are summed first so that the buffer is allocated once rather than growing with the
    // items.
    std::size_t room = 0;
    for (const resbuf* item = &chain; item; item = item->rbnext)
        room += kodb::xrecord::wideItemBytes(*item);
    data.reserve(room);
    Tarn::ErrorStatus status = Tarn::eOk;
    for (const resbuf* item = &chain; item && status == Tarn::eOk; item = item->rbnext)
        status = kodb::xrecord::appendItem(data, *item, adopt ? xrecord : nullptr, false);
    trim(data);
    return status;
}

// A drawing-standards file that the data name (a text of 5 to 259 units ending in ".zsq", in any case) is a file
// the drawing depends on.
void recordStandardsFiles(const kodb::xrecord::Buffer& data, KoDbDatabase& database)
{
    const std::span<const std::uint8_t> bytes(data);
    std::uint32_t offset = 0;
    while (offset < bytes.size()) {
        resbuf item{};
        if (kodb::xrecord::decodeItem(bytes, offset, false, item, &database) != Tarn::eOk)
            return;
        if (kodbGroupCodeToType(static_cast<std::int16_t>(item.restype)) == kKoDbTypeText && item.resval.rstring) {
            const std::u16string_view name(item.resval.rstring);
            // A name shorter than four units is taken whole here and refused by the length test.
            // The minimum of five asks for at least one unit before the ending, so "a.zsq" counts
            // and ".zsq" does not.
            const std::u16string_view ending = name.substr(name.size() >= 4 ? name.size() - 4 : 0);
            if (name.size() >= 5 && name.size() <= 259 && kodb::equalsAsciiNoCase(ending, u".zsq"))
                (void)database.imp()->fileDependencies().createEntry(u"Tarn:Standards", item.resval.rstring, false,
                                                                     false);
        }
        kodbFreeResBufContents(&item);
        // Stepping off the last item gives eIteratorDone, so this return is also the normal end of
        // the walk.
        if (kodb::xrecord::stepItem(bytes, offset, false) != Tarn::eOk)
            return;
    }
}

} // namespace

namespace kodb::xrecord {

// One pair stands for a value: a pair from an earlier save is replaced, not joined by another.
Tarn::ErrorStatus putTarnPair(KoDbObject& object, const char16_t* name, std::int16_t value)
{
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    resbufPointer held(object.xData(u"TARN"));
    // An object without "TARN" data gets a chain of one item, the application name, which extended
    // data must begin with.
    if (!held.get()) {
        held.reset(koutNewRb(kodb::ztx::kXDataAppName));
        if (!held.get() || koutNewString(u"TARN", held.get()->resval.rstring) != Tarn::eOk)
            return Tarn::eOutOfMemory;
    }
    resbuf* chain = held.get();
    // Runs until no such name is left, so several pairs under one name also end as one. The head
    // is not removed, so `held` still owns the chain that `chain` points to.
    while (resbuf* before = beforeItem(chain, name)) {
        resbuf* marker = before->rbnext;
        // The 16-bit integer goes with the marker if it stands right behind it; otherwise the
        // marker is both first and last of the part taken out.
        resbuf* last =
            marker->rbnext && marker->rbnext->restype == kodb::ztx::kXDataInteger16 ? marker->rbnext : marker;
        before->rbnext = last->rbnext;
        last->rbnext = nullptr;
        koutRelRb(marker);
    }
    resbuf* marker = koutNewRb(kodb::ztx::kXDataString);
    resbuf* item = koutNewRb(kodb::ztx::kXDataInteger16);
    // Both nodes are tested together and released here, since neither belongs to the held chain
    // yet.
    if (!marker || !item || koutNewString(name, marker->resval.rstring) != Tarn::eOk) {
        koutRelRb(marker);
        koutRelRb(item);
        return Tarn::eOutOfMemory;
    }
    item->resval.rint = value;
    marker->rbnext = item;
    // From here on the pair is part of the held chain and is released with it.
    kds_catrb(&chain, marker);
    return object.setXData(chain);
}

Tarn::ErrorStatus putMergeStylePair(KoDbXrecord& xrecord, KoDb::DuplicateRecordCloning style)
{
    return putTarnPair(xrecord, kMergeStyle, static_cast<std::int16_t>(style));
}

namespace {

// The units of the text item whose payload starts at `at`, up to its first null as a chain's copy would end.
std::u16string_view textAt(const Buffer& data, std::uint32_t at, std::u16string& units)
{
    // The view that is returned points into `units`, so it lasts until that string is used again.
    // sameItems therefore keeps one string for each side. Stored units "ab", a null and "cd" give
    // the view "ab".
    units.resize(valueAt<std::uint16_t>(data, at));
    std::memcpy(units.data(), data.data() + at + 2, 2 * units.size());
    return std::u16string_view(units.c_str());
}

} // namespace

// The span looks into the record's own buffer and is valid until the record's data change.
std::span<const std::uint8_t> packedItems(const KoDbXrecord& record)
{
    return impOf(&record)->data;
}

bool sameItems(const KoDbXrecord& first, const KoDbXrecord& second)
{
    const Buffer& a = impOf(&first)->data;
    const Buffer& b = impOf(&second)->data;
    KoDbDatabase* firstBase = first.database();
    KoDbDatabase* secondBase = second.database();
    std::u16string firstUnits;
    std::u16string secondUnits;
    std::uint32_t i = 0;
    std::uint32_t j = 0;
    while (i < a.size() && j < b.size()) {
        // The starts are kept because stepItem moves i and j to the next items. Stepping comes
        // first as it also checks that both items lie within their data, which the reads below
        // rely on.
        const std::uint32_t at = i;
        const std::uint32_t bt = j;
        const Tarn::ErrorStatus stepped = stepItem(a, i, false);
        const Tarn::ErrorStatus otherStepped = stepItem(b, j, false);
        if ((stepped != Tarn::eOk && stepped != Tarn::eIteratorDone) ||
            (otherStepped != Tarn::eOk && otherStepped != Tarn::eIteratorDone))
            return false;
        const std::int16_t code = valueAt<std::int16_t>(a, at);
        if (code != valueAt<std::int16_t>(b, bt))
            return false;
        const std::uint32_t p = at + 2;
        const std::uint32_t q = bt + 2;
        bool same = false;
        switch (kodbGroupCodeToType(code)) {
        case kKoDbTypeNone: same = true; break;
        // Compared as numbers rather than as bytes, so 0.0 equals -0.0 although their bytes
        // differ.
        case kKoDbTypeReal: same = valueAt<double>(a, p) == valueAt<double>(b, q); break;
        case kKoDbTypePoint:
            same = valueAt<double>(a, p) == valueAt<double>(b, q) &&
                   valueAt<double>(a, p + 8) == valueAt<double>(b, q + 8) &&
                   valueAt<double>(a, p + 16) == valueAt<double>(b, q + 16);
            break;
        case kKoDbTypeInt32: same = valueAt<std::int32_t>(a, p) == valueAt<std::int32_t>(b, q); break;
        case kKoDbTypeInt16: same = valueAt<std::int16_t>(a, p) == valueAt<std::int16_t>(b, q); break;
        case kKoDbTypeInt8: same = a[p] == b[q]; break;
        case kKoDbTypeText: same = textAt(a, p, firstUnits) == textAt(b, q, secondUnits); break;
        case kKoDbTypeBinaryChunk:
            // The count bytes are compared first; memcmp may then use the count of either side.
            same = a[p] == b[q] && std::memcmp(a.data() + p + 1, b.data() + q + 1, a[p]) == 0;
            break;
        case kKoDbTypeHardOwnershipId:
        case kKoDbTypeSoftOwnershipId:
        case kKoDbTypeHardPointerId:
        case kKoDbTypeSoftPointerId:
            // One handle of one drawing names one object; apart, each is looked up.
            same = (firstBase == secondBase && valueAt<std::uint64_t>(a, p) == valueAt<std::uint64_t>(b, q)) ||
                   referenceAt(a, p, firstBase) == referenceAt(b, q, secondBase);
            break;
        default: same = false; break;
        }
        if (!same)
            return false;
    }
    // The loop ends with the shorter record. Both offsets must be at their end, or a record would
    // equal a longer one that begins with the same items.
    return i == a.size() && j == b.size();
}

} // namespace kodb::xrecord

KoDbXrecord::KoDbXrecord() : KoDbObject(new KoDbImpXrecord(this)) {}

KoDbXrecord::~KoDbXrecord() = default;

KoDbXrecord* newKoDbXrecord()
{
    return new KoDbXrecord;
}

// Counts the bytes of the packed form, not the items.
std::uint32_t KoDbXrecord::dataLength() const
{
    return static_cast<std::uint32_t>(impOf(this)->data.size());
}

// Builds a new chain that the caller must release. A record without items answers eOk with a null
// chain, so callers must test for null before using the first item.
Tarn::ErrorStatus KoDbXrecord::rbChain(resbuf** chain, KoDbDatabase* db) const
{
    if (!chain)
        return Tarn::eInvalidInput;
    *chain = nullptr;
    // The record's own database takes precedence; `db` serves a record that is in none.
    KoDbDatabase* lookup = database() ? database() : db;
    const kodb::xrecord::Buffer& data = impOf(this)->data;
    // The chain made so far goes with any failure, a failed allocation among them: the caller gets all or nothing.
    struct Made
    {
        ~Made()
        {
            if (!kept)
                (void)koutRelRb(head);
        }
        resbuf* head = nullptr;
        bool kept = false;
    } made;
    resbuf* tail = nullptr;
    std::uint32_t offset = 0;
    while (offset < data.size()) {
        resbuf* item = bagNewResbuf(-1);
        if (!item)
            return Tarn::eOutOfMemory;
        (tail ? tail->rbnext : made.head) = item;
        // The node is linked before it is decoded, so that a failure in decodeItem returns with
        // the node already in the chain that `made` releases.
        tail = item;
        if (const Tarn::ErrorStatus status = kodb::xrecord::decodeItem(data, offset, false, *item, lookup);
            status != Tarn::eOk)
            return status;
        (void)kodb::xrecord::stepItem(data, offset, false);
    }
    *chain = made.head;
    // Set after the last item; from here the chain is the caller's.
    made.kept = true;
    return Tarn::eOk;
}

namespace kodb::xrecord {

// The kept nodes are members of this object, so their payloads are freed one by one and the nodes
// are not. A longer chain is made of heap nodes and goes through koutRelRb. The members are reset,
// so the object can be read into again or destroyed.
void ItemChain::release() noexcept
{
    // A node owns what decodeItem allocated for its type.
    for (std::size_t i = 0; i < mUsed; ++i) {
        resbuf& item = mKept[i];
        switch (kodbGroupCodeToType(static_cast<std::int16_t>(item.restype))) {
        case kKoDbTypeText:
        case kKoDbTypeHandle: std::free(item.resval.rstring); break;
        case kKoDbTypeBinaryChunk: std::free(item.resval.rbinary.buf); break;
        default: break;
        }
    }
    mUsed = 0;
    (void)koutRelRb(mHeapChain);
    mHeapChain = nullptr;
    mHead = nullptr;
}

Tarn::ErrorStatus ItemChain::read(const KoDbXrecord& record, KoDbDatabase* database)
{
    release();
    KoDbDatabase* lookup = record.database() ? record.database() : database;
    const Buffer& data = impOf(&record)->data;
    resbuf* tail = nullptr;
    std::uint32_t offset = 0;
    while (offset < data.size()) {
        // Reached with the thirteenth item: the twelve decoded so far are given up and rbChain
        // decodes the record anew. A record of exactly twelve items ends the loop before this
        // test. If rbChain fails, the head is null, as it clears the pointer first.
        if (mUsed == kKept) {
            release();
            const Tarn::ErrorStatus status = record.rbChain(&mHeapChain, database);
            mHead = mHeapChain;
            return status;
        }
        // Zeroed as a new node of a chain is, so that a reader sees the same bytes beside the value.
        resbuf& item = mKept[mUsed];
        std::memset(&item, 0, sizeof item);
        if (const Tarn::ErrorStatus status = decodeItem(data, offset, false, item, lookup); status != Tarn::eOk) {
            // The node that failed is not counted in mUsed yet, so release() frees the payloads of
            // the earlier nodes alone.
            release();
            return status;
        }
        ++mUsed;
        (tail ? tail->rbnext : mHead) = &item;
        tail = &item;
        (void)stepItem(data, offset, false);
    }
    return Tarn::eOk;
}

} // namespace kodb::xrecord

// Packs copies of the items, so the chain stays the caller's. Objects named by ownership ids
// become owned by this record. The database argument is not used.
Tarn::ErrorStatus KoDbXrecord::setFromRbChain(const resbuf& chain, KoDbDatabase*)
{
    return fillFromChain(this, chain, true);
}

// As setFromRbChain, but the owners of the named objects are left as they are.
Tarn::ErrorStatus KoDbXrecord::setFromRbChainWithoutSettingOwnedObjectOwnerIds(const resbuf& chain, KoDbDatabase*)
{
    return fillFromChain(this, chain, false);
}

void setXrecordLeadingFlag(KoDbXrecord* record, bool flag)
{
    if (!record)
        return;
    // A record open for write already needs no upgrade.
    if (const Tarn::ErrorStatus status = record->upgradeOpen(); status != Tarn::eOk && status != Tarn::eWasOpenForWrite)
        return;
    // The chain is a copy of the items: the mark is added or removed there and the result is
    // packed back into the record.
    resbuf* chain = nullptr;
    if (record->rbChain(&chain) != Tarn::eOk) {
        koutRelRb(chain);
        return;
    }
    if (flag) {
        resbuf* mark = koutNewRb(kLeadingFlag);
        if (!mark) {
            koutRelRb(chain);
            return;
        }
        mark->resval.rint = 1;
        mark->rbnext = chain;
        chain = mark;
    } else if (chain && chain->restype == kLeadingFlag) {
        // Only the mark itself goes: a first item of the application's own stays.
        resbuf* first = chain;
        chain = first->rbnext;
        // Cut off before the release, or the items of the application behind the mark would be
        // freed with it.
        first->rbnext = nullptr;
        koutRelRb(first);
    }
    if (chain)
        (void)record->setFromRbChain(*chain);
    else {
        // setFromRbChain takes a reference to a first item, so a record left without items is
        // emptied directly, with the same write check that the filling makes.
        record->assertWriteEnabled();
        impOf(record)->data.clear();
        trim(impOf(record)->data);
    }
    koutRelRb(chain);
}

bool KoDbXrecord::isXlateReferences() const
{
    return impOf(this)->translateReferences;
}

void KoDbXrecord::setXlateReferences(bool translate)
{
    impOf(this)->translateReferences = translate;
}

KoDb::DuplicateRecordCloning KoDbXrecord::mergeStyle() const
{
    return impOf(this)->mergeStyle;
}

void KoDbXrecord::setMergeStyle(KoDb::DuplicateRecordCloning style)
{
    impOf(this)->mergeStyle = style;
}

// Answers eOk for a null pointer as well and then writes nothing.
Tarn::ErrorStatus KoDbXrecord::getClassID(kodb::platform::Guid* classId) const
{
    static constexpr kodb::platform::Guid kXrecord{
        0xF5522F0C, 0x962A, 0x48AC, {0x99, 0x92, 0xE8, 0x1B, 0x07, 0x62, 0x8F, 0x1F}};
    if (classId)
        *classId = kXrecord;
    return Tarn::eOk;
}

// Returns null on each path with a null replacement id, so the record is saved as itself. What it
// may change is its extended data: a format before kZsf2000 has no field for the merge style, and
// takeMergeStylePair reads the pair back.
KoDbObject* KoDbXrecord::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    replaceId.setNull();
    exchangeXData = false;
    // A save changes the live object inside a transaction that it aborts afterwards; an object it did not open
    // for write is left alone.
    if (version >= KoDb::kZsf2000 || impOf(this)->mergeStyle == KoDb::kDupIgnore || !isWriteEnabled())
        return nullptr;
    (void)kodb::xrecord::putMergeStylePair(*this, impOf(this)->mergeStyle);
    return nullptr;
}

// Writes the length, the packed bytes, the merge style from kZsf2000 on, and for filers other than
// files the translation switch. zsfInFields reads the same parts under the same conditions; a
// change to one side must be made on the other, or the reads that follow go out of step.
Tarn::ErrorStatus KoDbXrecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    const kodb::xrecord::Buffer& live = impOf(this)->data;
    // Older formats take the narrow texts: a copy is converted, the xrecord keeps its own data.
    kodb::xrecord::Buffer narrow;
    // A view of either the live data or the converted copy. The copy is declared at function level
    // so that it outlives its use through the view.
    std::span<const std::uint8_t> data(live);
    if (KoDb::kodbIsOlderZsfVersion(version) && !live.empty()) {
        status = kodb::xrecord::convertForm(live, true, narrow);
        if (status != Tarn::eOk) {
            filer->setFilerStatus(status);
            return status;
        }
        data = narrow;
    }
    // A drawing file names the standards files that the data name among the files the drawing depends on.
    if (filer->filerType() == KoDb::kFileFiler && database() && !live.empty())
        recordStandardsFiles(live, *database());
    (void)filer->writeInt32(static_cast<std::int32_t>(data.size()));
    if (!data.empty()) {
        status = filer->writeBytes(data.data(), static_cast<std::uint32_t>(data.size()));
        if (status != Tarn::eOk)
            return filer->filerStatus();
        // The bytes are walked in the form just written, so the narrow flag must match the version
        // test that chose the copy.
        if (filer->usesReferences())
            (void)handReferencesTo(filer, data, KoDb::kodbIsOlderZsfVersion(version), database());
    }
    if (version >= KoDb::kZsf2000)
        (void)filer->writeInt32(impOf(this)->mergeStyle);
    // Files do not keep the switch; copies, clones and undo records carry it.
    if (filer->filerType() != KoDb::kFileFiler)
        (void)filer->writeBool(impOf(this)->translateReferences);
    return filer->filerStatus();
}

// The old items are cleared before the length is read, so a read that fails leaves the record
// without items rather than with the former ones. The bytes are gathered apart and judged in the
// form the file's version uses before they become the record's data.
Tarn::ErrorStatus KoDbXrecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpXrecord* imp = impOf(this);
    imp->data.clear();
    std::int32_t length = 0;
    if ((status = filer->readInt32(&length)) != Tarn::eOk)
        return status;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    // Checked before the conversion to unsigned below, where a negative length would turn into a
    // very large one.
    if (length < 0) {
        filer->setFilerStatus(Tarn::eInvalidInput);
        return Tarn::eInvalidInput;
    }
    if (length > 0) {
        // The bytes are read in pieces, so that a length beyond the record fails without a large allocation.
        constexpr std::uint32_t kPiece = 64 * 1024;
        kodb::xrecord::Buffer raw;
        std::uint32_t left = static_cast<std::uint32_t>(length);
        while (left > 0) {
            const std::uint32_t piece = left < kPiece ? left : kPiece;
            const std::size_t at = raw.size();
            raw.resize(at + piece);
            if ((status = filer->readBytes(raw.data() + at, piece)) != Tarn::eOk)
                return status;
            left -= piece;
        }
        const bool narrow = KoDb::kodbIsOlderZsfVersion(version);
        // Checked before any conversion, which needs whole items to work on.
        if (!kodb::xrecord::isWellFormed(raw, narrow)) {
            // Damaged data stay as read for the audit; they are never converted, and the database counts them.
            if (KoDbImpDatabase* database = KoDbImpDatabase::of(this->database()))
                database->countError();
            imp->data = std::move(raw);
        } else if (narrow) {
            status = kodb::xrecord::convertForm(raw, false, imp->data);
            if (status != Tarn::eOk) {
                imp->data = std::move(raw);
            }
        } else {
            imp->data = std::move(raw);
        }
    }
    if (version >= KoDb::kZsf2000) {
        // Preset to kDupIgnore, though a failed read returns before the value is used.
        std::int32_t style = KoDb::kDupIgnore;
        if ((status = filer->readInt32(&style)) != Tarn::eOk)
            return status;
        imp->mergeStyle = static_cast<KoDb::DuplicateRecordCloning>(style);
    } else
        takeMergeStylePair(*this);
    if (filer->filerType() != KoDb::kFileFiler) {
        bool translate = true;
        if ((status = filer->readBool(&translate)) != Tarn::eOk)
            return status;
        imp->translateReferences = translate;
    }
    return filer->filerStatus();
}

// Items are decoded one at a time and freed before the next, so the whole chain is not in memory
// at once. Unlike in the binary form, the translation switch is not written.
Tarn::ErrorStatus KoDbXrecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbXrecord");
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    if (version >= KoDb::kZsf2000)
        (void)filer->writeUInt8(kGroupMergeStyle, static_cast<std::uint8_t>(impOf(this)->mergeStyle));
    const kodb::xrecord::Buffer& data = impOf(this)->data;
    std::uint32_t offset = 0;
    while (offset < data.size()) {
        resbuf item{};
        status = kodb::xrecord::decodeItem(data, offset, false, item, database());
        if (status != Tarn::eOk)
            return status;
        // Older formats have no lineweight group, so such an item is left out for them; the status
        // is then still the eOk of its decoding.
        if (version >= KoDb::kZsf2000 || item.restype != kodb::ztx::kLineWeight)
            status = filer->writeResBuf(item);
        // Freed before the status is tested, so that a failed write does not lose the item's text
        // or chunk.
        kodbFreeResBufContents(&item);
        if (status != Tarn::eOk)
            return status;
        (void)kodb::xrecord::stepItem(data, offset, false);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbXrecord::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbXrecord"))
        return filer->filerStatus();
    KoDbImpXrecord* imp = impOf(this);
    imp->data.clear();
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    // Reading a file does not set the owners of the objects named by ownership ids; copies and
    // other filers do.
    const bool adopt = filer->filerType() != KoDb::kFileFiler;
    bool first = version >= KoDb::kZsf2000;
    resbuf item{};
    for (;;) {
        if (filer->readResBuf(&item) != Tarn::eOk) {
            // The data of a plain xrecord are the last of its record: a subclass marker or the start of an
            // embedded object among them is an item like any other (the record of a multi-line attribute holds its
            // MText's groups so), where the filer stops for the classes of other records. The next record and the
            // extended data end them. In a class derived from the xrecord a subclass marker still begins that
            // class's own data.
            const bool lastClass = isA() == KoDbXrecord::desc();
            if (!lastClass || !filer->atEOF() ||
                (item.restype != kodb::ztx::kSubclassMarker && item.restype != kodb::ztx::kEmbeddedObject))
                break;
            filer->resetFilerStatus();
        }
        // Group 280 means the merge style when it is the first item and the version has the field.
        // Of 280 with 1, 280 with 5 and a text, the first sets the style to 1, while the second is
        // kept as data beside the text.
        if (first && item.restype == kGroupMergeStyle) {
            imp->mergeStyle = static_cast<KoDb::DuplicateRecordCloning>(item.resval.rint);
        } else {
            status = kodb::xrecord::appendItem(imp->data, item, adopt ? this : nullptr, false);
            if (status != Tarn::eOk) {
                // The item that cannot be kept fails the read, rather than ending it quietly.
                trim(imp->data);
                filer->setError(status, u"An xrecord item of group code %d cannot be stored",
                                static_cast<int>(item.restype));
                return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : status;
            }
        }
        first = false;
    }
    // The loop ends with an item that is not part of this record's data; it is pushed back below
    // so that whatever reads next finds it.
    trim(imp->data);
    (void)filer->pushBackItem();
    return filer->filerStatus();
}

// The iterator

KoDbXrecordIterator::KoDbXrecordIterator(const KoDbXrecord* xrecord) : mXrecord(xrecord) {}

KoDbXrecordIterator::~KoDbXrecordIterator() = default;

void KoDbXrecordIterator::start()
{
    mOffset = 0;
}

// An iterator without a record counts as done, which keeps the other methods from using the null
// pointer.
bool KoDbXrecordIterator::done() const
{
    return !mXrecord || mOffset >= impOf(mXrecord)->data.size();
}

// Stepping off the last item already answers eIteratorDone, as does a call when the iterator is
// done. A loop that treats eOk as "an item is here" therefore stops in time.
Tarn::ErrorStatus KoDbXrecordIterator::next()
{
    if (done())
        return Tarn::eIteratorDone;
    return kodb::xrecord::stepItem(impOf(mXrecord)->data, mOffset, false);
}

// Answers -1 at the end and -9999 when fewer than the two bytes of a group code are left, which
// happens with damaged data.
std::int32_t KoDbXrecordIterator::curRestype() const
{
    if (done())
        return -1;
    const kodb::xrecord::Buffer& data = impOf(mXrecord)->data;
    if (data.size() - mOffset < 2)
        return -9999;
    std::int16_t code = 0;
    // Copied byte by byte because items are packed without padding, so a code may start at an odd
    // offset.
    std::memcpy(&code, data.data() + mOffset, sizeof code);
    return code;
}

// Leaves the iterator where it stands. The text or chunk in `item` is allocated for the caller,
// who frees it.
Tarn::ErrorStatus KoDbXrecordIterator::getCurResbuf(resbuf& item, KoDbDatabase* db) const
{
    if (done())
        return Tarn::eIteratorDone;
    KoDbDatabase* lookup = mXrecord->database() ? mXrecord->database() : db;
    return kodb::xrecord::decodeItem(impOf(mXrecord)->data, mOffset, false, item, lookup);
}

// Checks that the packed items end exactly at the end of the data and, when fixing, cuts off
// whatever follows the last whole item. With two whole items of 10 bytes and 7 bytes of a third,
// 27 bytes become 20. One error is counted however many items are lost.
Tarn::ErrorStatus KoDbXrecord::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbObject::audit(auditInfo);
    if (base == Tarn::eUnrecoverableErrors || !auditInfo)
        return base;
    kodb::xrecord::Buffer& data = impOf(this)->data;
    std::uint32_t goodLength = 0;
    const bool damaged = !kodb::xrecord::isWellFormed(data, false, &goodLength);
    if (damaged) {
        auditInfo->errorsFound(1);
        if (auditInfo->fixErrors()) {
            assertWriteEnabled();
            data.resize(goodLength);
            trim(data);
            auditInfo->errorsFixed(1);
        }
    }
    // A status from the base class outranks the result for the items, which has been counted in
    // the audit info by now.
    if (base != Tarn::eOk)
        return base;
    if (!damaged)
        return Tarn::eOk;
    return auditInfo->fixErrors() ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}

Tarn::ErrorStatus KoDbXrecord::collectReferences(KoDbIdRefQueue& queue) const
{
    assertReadEnabled();
    return collectFrom(impOf(this)->data, false, database(), queue);
}

// On closing a new or changed record, marks the block records it refers to by hard references, if
// the database tracks such marks.
Tarn::ErrorStatus KoDbXrecord::subClose()
{
    if (const Tarn::ErrorStatus status = KoDbObject::subClose(); status != Tarn::eOk)
        return status;
    KoDbDatabase* owner = database();
    KoDbImpDatabase* tracking = KoDbImpDatabase::of(owner);
    if (!tracking || !tracking->tracksReferencedObjects() || !(isNewObject() || isModified()))
        return Tarn::eOk;
    KoDbIdRefQueue queue;
    // Items that cannot be walked do not make the close fail; they just give no marks.
    if (collectFrom(impOf(this)->data, false, owner, queue) != Tarn::eOk)
        return Tarn::eOk;
    // Block records are known by their class, which a folder built on this one registers.
    KoRxDictionary* classes = korxSysClasses();
    const KoRxClass* blockClass = classes ? KoRxClass::cast(classes->getAt(u"KoDbBlockTableRecord")) : nullptr;
    for (const KoDbIdRefQueue::Reference& reference : queue.references()) {
        const bool hard =
            reference.kind == KoDbReferenceKind::kHardOwnership || reference.kind == KoDbReferenceKind::kHardPointer;
        // Testing the mark first saves opening an object that already has it.
        if (!hard || !blockClass || reference.id.stub()->hasFlag(KoDbStub::kReferenced))
            continue;
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, reference.id, KoDb::kForRead) != Tarn::eOk)
            continue;
        // The class can be told from the open object alone, so it is opened for this test and
        // closed again before the mark is set through its id.
        const bool block = object->isKindOf(blockClass);
        (void)object->close();
        if (block)
            (void)kodbSetReferenced(reference.id);
    }
    return Tarn::eOk;
}

// After cloning, replaces each handle in the items with the handle of the object that the map
// gives for it. The stored handles still belong to the source drawing, so they are looked up in
// the source database and not in the record's own.
Tarn::ErrorStatus KoDbXrecord::xlateReferences(const KoDbIdMapping& idMap)
{
    assertWriteEnabled();
    if (!database())
        return Tarn::eOk;
    KoDbDatabase* source = nullptr;
    const Tarn::ErrorStatus found = idMap.origDb(source);
    if (found == Tarn::eNullObjectId)
        return Tarn::eOk;
    if (found != Tarn::eOk) {
        const KoDb::DeepCloneType context = idMap.deepCloneContext();
        // In these four contexts a map that can name no source database is no failure; in others
        // its status is returned.
        const bool passedOver = (found == Tarn::eNotApplicable || found == Tarn::eNoDatabase) &&
                                (context == KoDb::kCloneObjects || context == KoDb::kCloneWblockObjects ||
                                 context == KoDb::kCloneXrefInsert || context == KoDb::kCloneXrefBind);
        if (!passedOver)
            return found;
    }
    KoDbImpXrecord* imp = impOf(this);
    if (!imp->translateReferences || !source)
        return Tarn::eOk;
    // The offsets stay valid through the loop, because a handle takes eight bytes before and after
    // and the buffer does not change its length.
    std::vector<kodb::xrecord::ItemView> views;
    if (kodb::xrecord::items(imp->data, false, views) != Tarn::eOk)
        return Tarn::eInvalidZtxCode;
    for (const kodb::xrecord::ItemView& view : views) {
        KoDbReferenceKind kind{};
        if (!referenceKind(view.type, kind))
            continue;
        // Stays 0, which names no object, when the old handle is unknown in the source or the map
        // gives no id for it.
        std::uint64_t translated = 0;
        if (const std::uint64_t value = handleAt(imp->data, view.payload); value != 0) {
            KoDbObjectId id;
            if (source->getKoDbObjectId(id, false, KoDbHandle(value)) == Tarn::eOk && !id.isNull()) {
                // As for the ids of fields: what the map makes of the id, which in the contexts that keep
                // unmapped ids is the id itself.
                KoDbIdPair pair(id, KoDbObjectId::kNull, false, false, false);
                (void)idMap.compute(pair);
                if (!pair.value().isNull())
                    translated = pair.value().handle().value();
            }
        }
        // The reverse of handleAt, lowest byte first: 0x12A is stored as 2A 01 and six zeros.
        for (std::uint32_t i = 0; i < 8; ++i)
            imp->data[view.payload + i] = static_cast<std::uint8_t>(translated >> (8 * i));
    }
    return Tarn::eOk;
}
