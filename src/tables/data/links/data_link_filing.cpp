// The data link in both file formats, and its write-block clone into another database's data link dictionary.

#include "tables/data/links/data_link_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/filers/exchange/shared_group_codes.h"

#include <cstdint>
#include <string_view>

namespace {

// The groups of the data link subclass.
enum Group : std::int16_t {
    kGroupAdapterId = 1,
    kGroupOption = 90,
    kGroupUpdateOption = 91,
    kGroupUpdateDirection = 92,
    kGroupUpdateStatus = 93,
    kGroupTargetCount = 94,
    kGroupYear = 170,
    kGroupMonth = 171,
    kGroupDay = 172,
    kGroupHour = 173,
    kGroupMinute = 174,
    kGroupSecond = 175,
    kGroupMillisecond = 176,
    kGroupDayOfWeek = 177,
    kGroupDescription = 300,
    kGroupToolTip = 301,
    kGroupConnectionEnd = 302,
    kGroupConnectionPiece = 303,
    kGroupUpdateMessage = 304,
    kGroupCustomData = 305,
    kGroupTarget = 330,
    kGroupCache = 360,
};

constexpr const char16_t* kSubclass = u"KoDbDataLink";
constexpr const char16_t* kCustomDataMarker = u"CUSTOMDATA";
// The exchange format's strings stay below its line length; longer connection strings go in pieces.
constexpr std::size_t kConnectionPiece = 250;

// The ids of the targets that have one: only they are filed.
std::vector<KoDbObjectId> filedTargets(const KoDbImpDataLink& imp)
{
    std::vector<KoDbObjectId> ids;
    for (const kodb::datalink::ObjectReference& target : imp.targets) {
        const KoDbObjectId id = target.object() ? target.object()->objectId() : target.id();
        if (!id.isNull())
            ids.push_back(id);
    }
    return ids;
}

// The cache is filed only when it lives in the database beside the link.
KoDbObjectId filedCache(const KoDbImpDataLink& imp)
{
    if ((imp.option & KoDbDataLink::kOptionCacheInDatabase) == 0)
        return KoDbObjectId();
    const kodb::datalink::ObjectReference& cache = imp.cache();
    return cache.object() ? cache.object()->objectId() : cache.id();
}

KoDbObjectId idOf(const resbuf& item)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
}

std::u16string textOf(const resbuf& item)
{
    return item.resval.rstring ? item.resval.rstring : u"";
}

} // namespace

Tarn::ErrorStatus KoDbDataLink::zsfOutFields(KoDbZsfFiler* filer) const
{
    assertReadEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpDataLink& imp = *KoDbImpDataLink::of(this);
    (void)filer->writeString(imp.adapterId.c_str());
    (void)filer->writeString(imp.description.c_str());
    (void)filer->writeString(imp.toolTip.c_str());
    (void)filer->writeString(imp.connection.c_str());
    const bool withCustomData = !imp.customData.empty();
    (void)filer->writeInt32(withCustomData ? imp.option | KoDbImpDataLink::kOptionCustomDataFollows : imp.option);
    (void)filer->writeInt32(static_cast<std::int32_t>(imp.updateOption));
    (void)filer->writeInt32(imp.updateDirection);
    const kodb::platform::SystemTime& time = imp.mUpdateTime;
    for (const std::uint16_t part :
         {time.year, time.month, time.day, time.hour, time.minute, time.second, time.milliseconds, time.dayOfWeek})
        (void)filer->writeUInt16(part);
    (void)filer->writeInt32(imp.updateStatus);
    (void)filer->writeString(imp.updateMessage.c_str());
    const std::vector<KoDbObjectId> targets = filedTargets(imp);
    (void)filer->writeInt32(static_cast<std::int32_t>(targets.size()));
    for (const KoDbObjectId& target : targets)
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(target));
    (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(filedCache(imp)));
    if (withCustomData)
        (void)imp.customData.zsfOutFields(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDataLink::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpDataLink& imp = *KoDbImpDataLink::of(this);
    KoString text;
    (void)filer->readString(text);
    imp.adapterId = text.kwszPtr();
    (void)filer->readString(text);
    imp.description = text.kwszPtr();
    (void)filer->readString(text);
    imp.toolTip = text.kwszPtr();
    (void)filer->readString(text);
    imp.connection = text.kwszPtr();
    std::int32_t value = 0;
    (void)filer->readInt32(&value);
    const bool withCustomData = (value & KoDbImpDataLink::kOptionCustomDataFollows) != 0;
    imp.option = value & ~KoDbImpDataLink::kOptionCustomDataFollows;
    (void)filer->readInt32(&value);
    imp.updateOption = static_cast<std::uint32_t>(value);
    (void)filer->readInt32(&imp.updateDirection);
    kodb::platform::SystemTime& time = imp.mUpdateTime;
    for (std::uint16_t* part : {&time.year, &time.month, &time.day, &time.hour, &time.minute, &time.second,
                                &time.milliseconds, &time.dayOfWeek})
        (void)filer->readUInt16(part);
    (void)filer->readInt32(&value);
    imp.updateStatus = static_cast<Tarn::ErrorStatus>(value);
    (void)filer->readString(text);
    imp.updateMessage = text.kwszPtr();
    std::int32_t count = 0;
    (void)filer->readInt32(&count);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    imp.targets.clear();
    // A count that the data cannot hold ends the read at the first id the filer cannot give.
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoDbSoftPointerId target;
        (void)filer->readSoftPointerId(&target);
        if (!target.isNull())
            imp.addTarget(target, false);
    }
    KoDbHardOwnershipId cache;
    (void)filer->readHardOwnershipId(&cache);
    if (!cache.isNull())
        imp.mCache.setId(cache);
    if (withCustomData)
        (void)imp.customData.zsfInFields(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDataLink::ztxOutFields(KoDbZtxFiler* filer) const
{
    assertReadEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpDataLink& imp = *KoDbImpDataLink::of(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, kSubclass);
    (void)filer->writeString(kGroupAdapterId, imp.adapterId.c_str());
    (void)filer->writeString(kGroupDescription, imp.description.c_str());
    (void)filer->writeString(kGroupToolTip, imp.toolTip.c_str());
    std::u16string_view rest = imp.connection;
    while (rest.size() > kConnectionPiece) {
        (void)filer->writeString(kGroupConnectionPiece, std::u16string(rest.substr(0, kConnectionPiece)).c_str());
        rest.remove_prefix(kConnectionPiece);
    }
    (void)filer->writeString(kGroupConnectionEnd, std::u16string(rest).c_str());
    (void)filer->writeInt32(kGroupOption, imp.option);
    (void)filer->writeInt32(kGroupUpdateOption, static_cast<std::int32_t>(imp.updateOption));
    (void)filer->writeInt32(kGroupUpdateDirection, imp.updateDirection);
    const kodb::platform::SystemTime& time = imp.mUpdateTime;
    (void)filer->writeUInt16(kGroupYear, time.year);
    (void)filer->writeUInt16(kGroupMonth, time.month);
    (void)filer->writeUInt16(kGroupDay, time.day);
    (void)filer->writeUInt16(kGroupHour, time.hour);
    (void)filer->writeUInt16(kGroupMinute, time.minute);
    (void)filer->writeUInt16(kGroupSecond, time.second);
    (void)filer->writeUInt16(kGroupMillisecond, time.milliseconds);
    (void)filer->writeUInt16(kGroupDayOfWeek, time.dayOfWeek);
    (void)filer->writeInt32(kGroupUpdateStatus, imp.updateStatus);
    (void)filer->writeString(kGroupUpdateMessage, imp.updateMessage.c_str());
    const std::vector<KoDbObjectId> targets = filedTargets(imp);
    (void)filer->writeInt32(kGroupTargetCount, static_cast<std::int32_t>(targets.size()));
    for (const KoDbObjectId& target : targets)
        (void)filer->writeObjectId(kGroupTarget, target);
    (void)filer->writeObjectId(kGroupCache, filedCache(imp));
    (void)filer->writeString(kGroupCustomData, kCustomDataMarker);
    (void)imp.customData.ztxOutFields(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDataLink::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(kSubclass))
        return filer->filerStatus();
    KoDbImpDataLink& imp = *KoDbImpDataLink::of(this);
    imp.connection.clear();
    imp.targets.clear();
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        kodb::platform::SystemTime& time = imp.mUpdateTime;
        switch (item.restype) {
        case kGroupAdapterId: imp.adapterId = textOf(item); break;
        case kGroupDescription: imp.description = textOf(item); break;
        case kGroupToolTip: imp.toolTip = textOf(item); break;
        case kGroupConnectionPiece:
        case kGroupConnectionEnd: imp.connection += textOf(item); break;
        case kGroupOption: imp.option = item.resval.rlong; break;
        case kGroupUpdateOption: imp.updateOption = static_cast<std::uint32_t>(item.resval.rlong); break;
        case kGroupUpdateDirection: imp.updateDirection = item.resval.rlong; break;
        case kGroupYear: time.year = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupMonth: time.month = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupDay: time.day = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupHour: time.hour = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupMinute: time.minute = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupSecond: time.second = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupMillisecond: time.milliseconds = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupDayOfWeek: time.dayOfWeek = static_cast<std::uint16_t>(item.resval.rint); break;
        case kGroupUpdateStatus: imp.updateStatus = static_cast<Tarn::ErrorStatus>(item.resval.rlong); break;
        case kGroupUpdateMessage: imp.updateMessage = textOf(item); break;
        case kGroupTargetCount: break;
        case kGroupTarget:
            if (!idOf(item).isNull())
                imp.addTarget(idOf(item), false);
            break;
        case kGroupCache: imp.mCache.setId(idOf(item)); break;
        case kGroupCustomData:
            if (const Tarn::ErrorStatus status = imp.customData.ztxInFields(filer); status != Tarn::eOk)
                return status;
            break;
        default: (void)filer->pushBackItem(); return Tarn::eOk;
        }
    }
    return Tarn::eOk;
}

// ---------------------------------------------------------------------------------------------------------------
// Cloning.

Tarn::ErrorStatus KoDbDataLink::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                            bool isPrimary) const
{
    if (!kodbMergesDictionaryEntries(idMap))
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    clone = nullptr;
    // A database as the owner stands for its data link dictionary, made when it has none yet.
    KoRxObject* destination = owner;
    KoDbObjectId dictionaryId;
    if (auto* database = KoDbDatabase::cast(owner)) {
        KoDbDictionary* links = nullptr;
        if (const Tarn::ErrorStatus status = database->getDataLinkDictionary(links, KoDb::kForWrite);
            status != Tarn::eOk)
            return status;
        dictionaryId = links->objectId();
        (void)links->close();
    } else if (auto* dictionary = KoDbObject::cast(owner)) {
        dictionaryId = dictionary->objectId();
    }
    KoDbIdPair holder(ownerId(), KoDbObjectId(), false, false, false);
    if (!ownerId().isNull() && !dictionaryId.isNull() && (!idMap.compute(holder) || holder.value().isNull()))
        (void)idMap.assign(KoDbIdPair(ownerId(), dictionaryId, false, false, true));
    KoDbDictionaryEntryMerge rules;
    // A link of the same name stands for this one under the replace rule too.
    rules.replaceKeepsEntry = true;
    rules.bindPrefix = kodbXrefBindPrefix(database());
    return kodbWblockCloneDictionaryEntry(*this, destination, clone, idMap, isPrimary, rules);
}
