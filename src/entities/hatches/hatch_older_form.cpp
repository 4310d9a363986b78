// Hatches in the formats before KO1014, which hold none: a hatch is saved as a reference to an anonymous block of
// its pattern lines (or of the entities its solid fill draws), and keeps what the hatch was in its extended data
// under "TARN", where a later read finds it again.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/hatch_older_form.h"
#include "entities/hatches/hatch_round_trip_list.h"
#include "entities/hatches/messages.h"
#include "runtime/host/fatal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Extended data may hold this many bytes, counted as older readers count them.
constexpr std::int32_t kMostXDataBytes = 16384;
// The version of the hatch's own block of extended data.
constexpr std::int16_t kHatchDataVersion = 19;
constexpr std::int16_t kDerivedLoopCode = 1;
constexpr std::int16_t kOtherLoopCode = 2;

std::u16string handleText(KoDbObjectId id)
{
    char16_t text[KoDbHandle::kTextCapacity];
    id.handle().getIntoAsciiBuffer(text);
    return text;
}

// A text entity, or one of a class derived from it (text is a layer above the hatches).
bool isText(const KoDbObject& object)
{
    for (const KoRxClass* c = object.isA(); c; c = c->parentClass())
        if (std::u16string_view(c->name()) == u"KoDbText")
            return true;
    return false;
}

// The size of an item as older readers count it against the limit.
std::int32_t itemSize(const resbuf& item)
{
    switch (item.restype) {
    case 1000:
    case 1001: {
        const std::size_t length = item.resval.rstring ? std::char_traits<char16_t>::length(item.resval.rstring) : 0;
        return static_cast<std::int32_t>(2 * length + 3);
    }
    case 1002: return 2;
    case 1003:
    case 1005: return 9;
    case 1004: return item.resval.rbinary.clen + 2;
    case 1040:
    case 1041:
    case 1042: return 9;
    case 1070: return 3;
    case 1071: return 5;
    default: return item.restype >= 1010 && item.restype <= 1013 ? 25 : 0;
    }
}

std::int32_t listSize(const resbuf* chain)
{
    std::int32_t size = 0;
    for (const resbuf* item = chain; item; item = item->rbnext)
        size += itemSize(*item);
    return size;
}

// A chain of extended-data items made one at a time; freed unless it is handed on.
class Chain
{
public:
    Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain() { (void)koutRelRb(mHead); }

    void text(std::int16_t code, const std::u16string& value)
    {
        if (resbuf* item = add(code))
            (void)koutNewString(value.c_str(), item->resval.rstring);
    }
    void integer(std::int16_t value)
    {
        if (resbuf* item = add(1070))
            item->resval.rint = value;
    }
    void real(double value)
    {
        if (resbuf* item = add(1040))
            item->resval.rreal = value;
    }
    void point(const KoGePoint3d& value)
    {
        if (resbuf* item = add(1011)) {
            item->resval.rpoint[0] = value.x;
            item->resval.rpoint[1] = value.y;
            item->resval.rpoint[2] = value.z;
        }
    }
    // Takes another chain's items at the end.
    void take(Chain& other)
    {
        if (!other.mHead)
            return;
        if (mTail)
            mTail->rbnext = other.mHead;
        else
            mHead = other.mHead;
        mTail = other.mTail;
        other.mHead = other.mTail = nullptr;
    }
    void takeRaw(resbuf* chain)
    {
        Chain other;
        other.mHead = chain;
        for (other.mTail = chain; other.mTail && other.mTail->rbnext; other.mTail = other.mTail->rbnext) {
        }
        take(other);
    }
    resbuf* head() const { return mHead; }
    resbuf*& headSlot() { return mHead; }
    std::int32_t size() const { return listSize(mHead); }

private:
    resbuf* add(std::int16_t code)
    {
        resbuf* item = koutNewRb(code);
        if (!item)
            return nullptr;
        if (mTail)
            mTail->rbnext = item;
        else
            mHead = item;
        mTail = item;
        return item;
    }

    resbuf* mHead = nullptr;
    resbuf* mTail = nullptr;
};

// Makes an anonymous block of the entities (which it takes) in the drawing's block table. The block and each entity
// are held until they are closed, however the making ends, a failed allocation among the ways: one that reached the
// drawing is closed there, for the transaction it was made in to take back, and one that did not is freed.
Tarn::ErrorStatus makeBlock(KoDbDatabase& database, const char16_t* name,
                            std::vector<std::unique_ptr<KoDbEntity>>& entities, KoDbObjectId& blockId)
{
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    KoDbObjectPointer<KoDbBlockTableRecord> record;
    KoDbBlockTableRecord* made = new KoDbBlockTableRecord;
    (void)record.acquire(made);
    if (const Tarn::ErrorStatus named = record->setName(name); named != Tarn::eOk)
        return named;
    if (const Tarn::ErrorStatus added = table->add(blockId, record.object()); added != Tarn::eOk)
        return added;
    for (std::unique_ptr<KoDbEntity>& entity : entities) {
        KoDbObjectPointer<KoDbEntity> held;
        KoDbEntity* part = entity.release();
        (void)held.acquire(part);
        (void)record->appendKoDbEntity(held.object());
    }
    return record.close();
}

// The extended data of the hatch's round trip, within what the budget leaves; the message when it does not fit.
void appendRoundTrip(const KoDbHatch& hatch, Chain& list, std::int32_t& budget)
{
    resbuf* raw = nullptr;
    const Tarn::ErrorStatus made = kodb::hatchRoundTripList(hatch, raw);
    Chain roundTrip;
    roundTrip.takeRaw(raw);
    if (made != Tarn::eOk || budget + roundTrip.size() >= kMostXDataBytes) {
        kodb::printMessage(kodb::msg::hatchRoundTripTooLong, handleText(hatch.objectId()).c_str());
        return;
    }
    budget += roundTrip.size();
    list.take(roundTrip);
}

// The loops of an associative hatch by their boundary objects, from the last loop to the first, and the seed point:
// the boundary section that readers of the KO1012 format tie the hatch to its boundary with. A loop whose objects
// cannot be listed for want of memory is a failure, so that no loop is written without its objects.
Tarn::ErrorStatus appendBoundarySection(const KoDbHatch& hatch, Chain& section)
{
    const int loops = hatch.numLoops();
    section.text(1000, u"ASC_BOUNDS");
    section.integer(0); // the count, set once the loops are written
    resbuf* count = section.head();
    while (count && count->rbnext)
        count = count->rbnext;
    std::int16_t written = 0;
    bool derivedWritten = false;
    resbuf* lastOther = nullptr;
    std::vector<KoDbObjectId> references;
    for (int loop = loops - 1; loop >= 0; --loop) {
        KoArray<KoDbObjectId> ids;
        if (const Tarn::ErrorStatus listed = hatch.getAssocObjIdsAt(loop, ids); listed != Tarn::eOk)
            return listed;
        std::int16_t code = (hatch.loopTypeAt(loop) & KoDbHatch::kDerived) != 0 ? kDerivedLoopCode : kOtherLoopCode;
        if (ids.length() == 1) {
            KoDbObjectPointer<KoDbEntity> only(ids[0], KoDb::kForRead);
            if (only.status() == Tarn::eOk && isText(*only.object()))
                code = kOtherLoopCode;
            if (only.status() == Tarn::eOk && KoDbBlockReference::cast(only.object())) {
                // A block reference around two loops is written for one of them.
                bool seen = false;
                for (const KoDbObjectId id : references)
                    seen = seen || id == ids[0];
                if (seen)
                    continue;
                references.push_back(ids[0]);
            }
        }
        section.integer(code);
        resbuf* codeItem = section.head();
        while (codeItem->rbnext)
            codeItem = codeItem->rbnext;
        section.integer(static_cast<std::int16_t>(ids.length()));
        for (int i = 0; i < ids.length(); ++i)
            if (KoDbObjectPointer<KoDbObject>(ids[i], KoDb::kForRead).status() == Tarn::eOk)
                section.text(1005, handleText(ids[i]));
        ++written;
        derivedWritten = derivedWritten || code == kDerivedLoopCode;
        if (code == kOtherLoopCode)
            lastOther = codeItem;
    }
    if (written == 1 && loops > 0 && (hatch.loopTypeAt(0) & KoDbHatch::kDerived) != 0 && !derivedWritten && lastOther)
        lastOther->resval.rint = kDerivedLoopCode;
    if (count)
        count->resval.rint = written;
    KoGePoint2d seed;
    const bool hasSeed = hatch.numSeedPoints() > 0 && hatch.getSeedPoint(0, seed);
    const KoGePoint3d plane =
        hasSeed ? KoGePoint3d(seed.x, seed.y, hatch.elevation()) : KoGePoint3d(0.0, 0.0, hatch.elevation());
    section.text(1000, u"ASC_SEEDPOINT");
    section.point(KoGeMatrix3d::planeToWorld(hatch.normal()) * plane);
    return Tarn::eOk;
}

// Each boundary object of the hatch, listed in ids, names the hatch in its own block of "TARN".
void markBoundaryObjects(const KoDbHatch& hatch, const KoArray<KoDbObjectId>& ids)
{
    const std::u16string hatchHandle = handleText(hatch.objectId());
    for (int i = ids.length() - 1; i >= 0; --i) {
        KoDbObjectPointer<KoDbObject> object(ids[i], KoDb::kForWrite);
        if (object.status() != Tarn::eOk)
            continue;
        Chain data;
        data.takeRaw(object->xData(u"TARN"));
        if (!data.head()) {
            data.text(1001, u"TARN");
        } else if (resbuf* section = kds_find_section(data.head(), u"ASC_BOUNDS")) {
            // The hatch joins the others right after the section's version.
            for (resbuf* item = section; item; item = item->rbnext)
                if (item->restype == 1070) {
                    resbuf* handle = koutNewRb(1005);
                    if (handle && koutNewString(hatchHandle.c_str(), handle->resval.rstring) == Tarn::eOk) {
                        handle->rbnext = item->rbnext;
                        item->rbnext = handle;
                    } else {
                        (void)koutRelRb(handle);
                    }
                    break;
                }
            (void)object->setXData(data.head());
            continue;
        }
        data.text(1000, u"ASC_BOUNDS");
        data.text(1002, u"{");
        data.integer(kHatchDataVersion);
        data.text(1005, hatchHandle);
        data.text(1002, u"}");
        (void)object->setXData(data.head());
    }
}

// The reference that stands for the hatch: at the origin, with the hatch's colour, layer, linetype, linetype scale
// and visibility; freed again when a step after its making runs out of memory.
std::unique_ptr<KoDbBlockReference> referenceFor(const KoDbHatch& hatch, KoDbObjectId blockId)
{
    auto reference = std::make_unique<KoDbBlockReference>(KoGePoint3d(0.0, 0.0, 0.0), blockId);
    (void)reference->setColor(hatch.color());
    (void)reference->setLayer(hatch.layerId());
    (void)reference->setLinetype(hatch.linetypeId());
    (void)reference->setLinetypeScale(hatch.linetypeScale());
    (void)reference->setVisibility(hatch.visibility());
    return reference;
}

// A boundary that could not be listed: for want of memory the save fails; otherwise the hatch keeps its form.
KoDbObject* failedListing(Tarn::ErrorStatus listed)
{
    if (listed == Tarn::eOutOfMemory)
        throw std::bad_alloc();
    return nullptr;
}

} // namespace

namespace kodb {

KoDbObject* hatchForOlderFormat(KoDbHatch& hatch, std::int32_t version)
{
    KoDbDatabase* database = hatch.database();
    if (!database) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        database = host ? host->workingDatabase() : nullptr;
    }
    if (!database)
        return nullptr;
    std::vector<std::unique_ptr<KoDbEntity>> pieces;
    Chain list;
    std::int32_t budget = 0;
    const char16_t* blockName = u"*X";
    if (hatch.isSolidFill()) {
        blockName = u"*U";
        std::vector<KoDbEntity*> drawn;
        (void)hatchFillEntities(hatch, *database, drawn);
        for (KoDbEntity* entity : drawn)
            pieces.emplace_back(entity);
        {
            Chain existing;
            existing.takeRaw(hatch.xData());
            budget = existing.size();
        }
        list.text(1001, u"TARN");
        list.text(1002, u"{");
        budget += list.size();
    } else {
        // The lines from the last to the first, each in world coordinates at the hatch's elevation.
        const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(hatch.normal());
        const double z = hatch.elevation();
        // Lines that could not be made for want of memory are not a hatch without lines.
        KoGePoint2dArray starts;
        KoGePoint2dArray ends;
        if (hatch.getHatchLinesData(starts, ends) == Tarn::eOutOfMemory)
            throw std::bad_alloc();
        for (int i = std::min(starts.length(), ends.length()) - 1; i >= 0; --i) {
            const KoGePoint2d start = starts[i];
            const KoGePoint2d end = ends[i];
            auto line = std::make_unique<KoDbLine>(toWorld * KoGePoint3d(start.x, start.y, z),
                                                   toWorld * KoGePoint3d(end.x, end.y, z));
            (void)line->setNormal(hatch.normal());
            (void)line->setLayer(database->layerZero());
            (void)line->setColorIndex(0);
            pieces.push_back(std::move(line));
        }
        list.text(1001, u"TARN");
        list.text(1000, u"HATCH");
        list.text(1002, u"{");
        list.integer(kHatchDataVersion);
        list.text(1000, hatch.patternName() ? hatch.patternName() : u"");
        list.real(hatch.patternScale());
        list.real(hatch.patternAngle());
        if (isHatchPatternNameSimple(hatch.patternName()))
            list.integer(hatch.patternDouble() ? 1 : 0);
        budget = list.size();
        if (hatch.associative() && version == KoDb::kZsfR12) {
            Chain section;
            if (const Tarn::ErrorStatus listed = appendBoundarySection(hatch, section); listed != Tarn::eOk)
                return failedListing(listed);
            if (budget + section.size() >= kMostXDataBytes) {
                kodb::printMessage(kodb::msg::hatchBoundaryTooLong, handleText(hatch.objectId()).c_str());
            } else {
                budget += section.size();
                list.take(section);
            }
        }
    }
    // The boundary objects to mark are listed before the block is made.
    const bool marks = !hatch.isSolidFill() && hatch.associative() && version == KoDb::kZsfR12;
    KoArray<KoDbObjectId> boundary;
    if (marks)
        if (const Tarn::ErrorStatus listed = hatch.getAssocObjIds(boundary); listed != Tarn::eOk)
            return failedListing(listed);
    KoDbObjectId blockId;
    if (makeBlock(*database, blockName, pieces, blockId) != Tarn::eOk)
        return nullptr;
    appendRoundTrip(hatch, list, budget);
    list.text(1002, u"}");
    kds_delete_empty_section(&list.headSlot());
    if (marks)
        markBoundaryObjects(hatch, boundary);
    // A hatch that cannot be written keeps its form; the block made for it stays.
    if (!hatch.isWriteEnabled())
        return nullptr;
    std::unique_ptr<KoDbBlockReference> reference = referenceFor(hatch, blockId);
    (void)hatch.setXData(list.head());
    (void)hatch.hatchImp()->removeAssociativity(false);
    return reference.release();
}

} // namespace kodb
