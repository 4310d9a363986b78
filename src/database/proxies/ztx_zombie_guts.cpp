/*
 * Holds an object's exchange records as a chain of result buffers, and carries that chain through
 * exchange filers record by record and through binary filers as pairs of group code and value.
 * Both readers gather nodes in a ChainBuilder and hand the chain to setData, which becomes its
 * owner and releases the one before. The output methods only walk the chain. The type of a value
 * comes from its group code, so writeValue and readValue must treat a code alike, or the rest of
 * the stream is read out of step.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/proxies/ztx_zombie_guts.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/runtime/host/host_services.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/proxies/class_map.h"
#include "foundation/strings/text_copy.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Top bit of the word in front of a class record; zsfInFields masks it off before it uses the
// size.
constexpr std::uint32_t kClassRecordFlag = 0x80000000u;

// Id translation and paging keep the object in the same database, so they carry no class record.
bool carriesClassRecord(KoDb::FilerType type)
{
    return type != KoDb::kFileFiler && type != KoDb::kIdXlateFiler && type != KoDb::kPageFiler;
}

bool isIdType(KoDbGroupCodeType type)
{
    // Only nodes of these four types hold an id in rlname. Another type uses a different member of
    // resval, which idOf would turn into a bogus pointer.
    return type == kKoDbTypeHardOwnershipId || type == kKoDbTypeSoftOwnershipId || type == kKoDbTypeHardPointerId ||
           type == kKoDbTypeSoftPointerId;
}

KoDbObjectId idOf(const resbuf& node)
{
    // The first cell holds the stub's address as an integer, so the id is rebuilt without a
    // lookup.
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(node.resval.rlname[0])));
}

void setId(resbuf& node, KoDbObjectId id)
{
    node.resval.rlname[0] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(id.stub()));
    // The second cell is cleared, not sealed with kodbSetKey: these nodes are read back through
    // idOf, which looks at the first cell alone.
    node.resval.rlname[1] = 0;
}

std::size_t textLength(const char16_t* text)
{
    std::size_t units = 0;
    while (text && text[units])
        ++units;
    return units;
}

// A node of the guts' own: texts and chunks are copied, since the filer keeps what it handed out.
resbuf* copyNode(const resbuf& item)
{
    resbuf* node = koutNewRb(item.restype);
    if (!node)
        return nullptr;
    // This copies item's pointers too, so a text or chunk node must get its own memory below
    // before it joins a chain that will be released.
    node->resval = item.resval;
    const KoDbGroupCodeType type = kodbGroupCodeToType(item.restype);
    if (type == kKoDbTypeText) {
        node->resval.rstring =
            kodb::mallocTextCopy(std::u16string_view(item.resval.rstring, textLength(item.resval.rstring)));
        if (!node->resval.rstring) {
            std::free(node);
            return nullptr;
        }
    } else if (type == kKoDbTypeBinaryChunk) {
        // A negative length is taken as 0. The buffer then still gets one byte, so a null result
        // from malloc means lack of memory and not an empty chunk.
        const std::int16_t length = item.resval.rbinary.clen > 0 ? item.resval.rbinary.clen : 0;
        node->resval.rbinary.clen = length;
        node->resval.rbinary.buf = static_cast<char*>(std::malloc(length > 0 ? static_cast<std::size_t>(length) : 1));
        if (!node->resval.rbinary.buf) {
            std::free(node);
            return nullptr;
        }
        if (length > 0)
            std::memcpy(node->resval.rbinary.buf, item.resval.rbinary.buf, static_cast<std::size_t>(length));
    }
    return node;
}

// Appends to a chain without walking it each time.
class ChainBuilder
{
public:
    ~ChainBuilder()
    {
        // Covers a reader that returns early. After release() the head is null and nothing is
        // freed.
        if (mHead)
            (void)koutRelRb(mHead);
    }
    void append(resbuf* node)
    {
        // The first node becomes head and tail at once, and each later one hangs on the tail. The
        // node must arrive with a null rbnext, since append does not clear it.
        if (mTail)
            mTail->rbnext = node;
        else
            mHead = node;
        mTail = node;
    }
    resbuf* release()
    {
        resbuf* head = mHead;
        mHead = mTail = nullptr;
        return head;
    }

private:
    resbuf* mHead = nullptr;
    resbuf* mTail = nullptr;
};

Tarn::ErrorStatus writeValue(KoDbZsfFiler& filer, const resbuf& node)
{
    switch (kodbGroupCodeToType(node.restype)) {
    case kKoDbTypeReal: return filer.writeDouble(node.resval.rreal);
    case kKoDbTypeInt32: return filer.writeInt32(node.resval.rlong);
    // 8-bit and boolean groups travel as 16-bit integers, like the exchange format gives them.
    case kKoDbTypeInt16:
    case kKoDbTypeInt8: return filer.writeInt16(node.resval.rint);
    // A null text goes out as an empty one, so that a string still follows the group code and the
    // reader keeps its place.
    case kKoDbTypeText: return filer.writeString(node.resval.rstring ? node.resval.rstring : u"");
    case kKoDbTypeBinaryChunk: return filer.writeBChunk(node.resval.rbinary);
    case kKoDbTypeHardOwnershipId: return filer.writeHardOwnershipId(KoDbHardOwnershipId(idOf(node)));
    case kKoDbTypeSoftOwnershipId: return filer.writeSoftOwnershipId(KoDbSoftOwnershipId(idOf(node)));
    case kKoDbTypeHardPointerId: return filer.writeHardPointerId(KoDbHardPointerId(idOf(node)));
    case kKoDbTypeSoftPointerId: return filer.writeSoftPointerId(KoDbSoftPointerId(idOf(node)));
    case kKoDbTypePoint:
        return filer.writePoint3d(KoGePoint3d(node.resval.rpoint[0], node.resval.rpoint[1], node.resval.rpoint[2]));
    default: return Tarn::eFilerError;
    }
}

Tarn::ErrorStatus readValue(KoDbZsfFiler& filer, resbuf& node)
{
    switch (kodbGroupCodeToType(node.restype)) {
    case kKoDbTypeReal: return filer.readDouble(&node.resval.rreal);
    case kKoDbTypeInt32: return filer.readInt32(&node.resval.rlong);
    case kKoDbTypeInt16:
    case kKoDbTypeInt8: return filer.readInt16(&node.resval.rint);
    case kKoDbTypeText: {
        // The filer fills a local KoString, so the node needs a copy that outlives it.
        KoString text;
        const Tarn::ErrorStatus status = filer.readString(text);
        if (status != Tarn::eOk)
            return status;
        node.resval.rstring =
            kodb::mallocTextCopy(std::u16string_view(text.kwszPtr(), static_cast<std::size_t>(text.length())));
        return node.resval.rstring ? Tarn::eOk : Tarn::eOutOfMemory;
    }
    case kKoDbTypeBinaryChunk: return filer.readBChunk(&node.resval.rbinary);
    case kKoDbTypeHardOwnershipId: {
        KoDbHardOwnershipId id;
        const Tarn::ErrorStatus status = filer.readHardOwnershipId(&id);
        // The id is stored even when the read failed; zsfInFields then drops the whole chain, so
        // the value is not seen. The other three id cases work the same way.
        setId(node, id);
        return status;
    }
    case kKoDbTypeSoftOwnershipId: {
        KoDbSoftOwnershipId id;
        const Tarn::ErrorStatus status = filer.readSoftOwnershipId(&id);
        setId(node, id);
        return status;
    }
    case kKoDbTypeHardPointerId: {
        KoDbHardPointerId id;
        const Tarn::ErrorStatus status = filer.readHardPointerId(&id);
        setId(node, id);
        return status;
    }
    case kKoDbTypeSoftPointerId: {
        KoDbSoftPointerId id;
        const Tarn::ErrorStatus status = filer.readSoftPointerId(&id);
        setId(node, id);
        return status;
    }
    case kKoDbTypePoint: {
        KoGePoint3d point;
        const Tarn::ErrorStatus status = filer.readPoint3d(&point);
        node.resval.rpoint[0] = point.x;
        node.resval.rpoint[1] = point.y;
        node.resval.rpoint[2] = point.z;
        return status;
    }
    default: return Tarn::eFilerError;
    }
}

} // namespace

KoDbZtxZombieGuts::KoDbZtxZombieGuts() : KoDbZombieGuts(kExchangeGuts) {}

KoDbZtxZombieGuts::~KoDbZtxZombieGuts()
{
    setData(nullptr);
}

void KoDbZtxZombieGuts::setData(resbuf* chain)
{
    // Passing the chain already held keeps it, where releasing it would leave mData pointing at
    // freed nodes. A null argument empties the guts, as the destructor does.
    if (mData && mData != chain)
        (void)koutRelRb(mData);
    mData = chain;
}

Tarn::ErrorStatus KoDbZtxZombieGuts::ztxInFields(KoDbZtxFiler* filer)
{
    // With the halt off, reading goes on across later subclass markers, so one chain can hold the
    // records of several classes. Each way out turns the halt on again.
    filer->haltAtClassBoundries(false);
    resbuf item{};
    Tarn::ErrorStatus status = filer->readResBuf(&item);
    // The records must open with a subclass marker. If they do not, or the read fails, mData keeps
    // its old chain.
    if (status != Tarn::eOk || item.restype != kodb::ztx::kSubclassMarker) {
        filer->haltAtClassBoundries(true);
        return status != Tarn::eOk ? status : Tarn::eBadZtxSequence;
    }
    ChainBuilder chain;
    Tarn::ErrorStatus result = Tarn::eOk;
    for (;;) {
        resbuf* node = copyNode(item);
        if (!node) {
            result = Tarn::eOutOfMemory;
            break;
        }
        chain.append(node);
        status = filer->readResBuf(&item);
        if (status == Tarn::eEndOfFile)
            break; // the last record of the input
        // A later read error is reported as eInvalidInput whatever its cause, and the nodes
        // gathered so far still replace the old data below.
        if (status != Tarn::eOk) {
            result = Tarn::eInvalidInput;
            break;
        }
        // The record's extended data are the object's, not the class's: they are read as such.
        if (item.restype == kodb::ztx::kRecordType || item.restype == kodb::ztx::kXDataAppName) {
            // This item belongs to whoever reads next, so it goes back to the filer; it has not
            // been copied into the chain.
            result = filer->pushBackItem();
            break;
        }
    }
    filer->haltAtClassBoundries(true);
    setData(chain.release());
    return result;
}

Tarn::ErrorStatus KoDbZtxZombieGuts::ztxOutFields(KoDbZtxFiler* filer) const
{
    for (const resbuf* node = mData; node; node = node->rbnext) {
        const Tarn::ErrorStatus status = filer->writeResBuf(*node);
        if (status != Tarn::eOk)
            return status;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbZtxZombieGuts::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (mData && carriesClassRecord(filer->filerType())) {
        if (const Tarn::ErrorStatus status = kodb::writeClassRecordWithSize(owner(), realClassNumber(), filer);
            status != Tarn::eOk)
            return status;
    }
    for (const resbuf* node = mData; node; node = node->rbnext) {
        Tarn::ErrorStatus status = filer->writeInt16(node->restype);
        if (status == Tarn::eOk)
            status = writeValue(*filer, *node);
        if (status != Tarn::eOk)
            return status;
    }
    // Zero is the end mark that zsfInFields waits for: two nodes go out as code, value, code,
    // value, 0. It is written for an empty chain too, and no node may carry code 0.
    return filer->writeInt16(0);
}

Tarn::ErrorStatus KoDbZtxZombieGuts::zsfInFields(KoDbZsfFiler* filer)
{
    ChainBuilder chain;
    if (carriesClassRecord(filer->filerType())) {
        std::uint32_t word = 0;
        Tarn::ErrorStatus status = filer->readUInt32(&word);
        if (status != Tarn::eOk)
            return status;
        // The low 31 bits are the size: 0x80000024 gives 0x24, or 36.
        const std::uint32_t size = word & ~kClassRecordFlag;
        // The owner's database comes first; the host's working database serves when there is no
        // owner or the owner has no database.
        KoDbDatabase* database = owner() ? owner()->database() : nullptr;
        if (!database && kodbHostApplicationServices())
            database = kodbHostApplicationServices()->workingDatabase();
        // With a database the record is read and its class number kept. Without one the filer is
        // moved on by the record's size.
        if (size != 0 && database) {
            std::int32_t number = 0;
            if ((status = kodb::readClassRecord(*database, filer, number)) != Tarn::eOk)
                return status;
            setRealClassNumber(static_cast<std::uint32_t>(number));
        } else if (size != 0 && (status = filer->seek(size, 1)) != Tarn::eOk) {
            return status;
        }
    }
    for (;;) {
        std::int16_t code = 0;
        Tarn::ErrorStatus status = filer->readInt16(&code);
        if (status != Tarn::eOk)
            return status;
        if (code == 0)
            break;
        resbuf* node = koutNewRb(code);
        if (!node)
            return Tarn::eOutOfMemory;
        // The node joins the chain before its value is read, so a failed read releases it with the
        // others. mData keeps its old chain until the end mark has been reached.
        chain.append(node);
        // A failed read leaves the node's text or chunk null, so releasing the partial chain stays safe.
        status = readValue(*filer, *node);
        if (status != Tarn::eOk)
            return status;
    }
    setData(chain.release());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbZtxZombieGuts::getReferences(std::vector<KoDbObjectId>& ids,
                                                   std::vector<std::int16_t>& codes) const
{
    for (const resbuf* node = mData; node; node = node->rbnext) {
        if (!isIdType(kodbGroupCodeToType(node->restype)))
            continue;
        // Both vectors grow in step, so one index fits both. They are not cleared first, and null
        // ids are reported as well.
        ids.push_back(idOf(*node));
        codes.push_back(node->restype);
    }
    return Tarn::eOk;
}
