#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "objects/dictionaries/xrecord_data.h"

#include <unordered_set>
#include <vector>

namespace {

KoDbImpDictionary* impOf(const KoDbDictionary* dictionary)
{
    return static_cast<KoDbImpDictionary*>(dictionary->imp());
}

// The maintenance release of version 20 that began to file the hard-ownership flag.
constexpr std::int32_t kFirstHardFlagR13Maintenance = 5;

bool filesHardFlag(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance)
{
    return version >= KoDb::kZsfR14 || (version == KoDb::kZsfR13 && maintenance >= kFirstHardFlagR13Maintenance);
}

bool filesMergeStyle(KoDb::KoDbZsfVersion version)
{
    return version >= KoDb::kZsf2000;
}

/// Takes the value of a 1000 item of the name and the 1070 item after it from the object's "TARN" extended data,
/// and cuts both out; false when the data hold no such item.
bool takeTarnPair(KoDbObject& object, std::u16string_view name, std::int16_t& value)
{
    // Held until the end, so that a failed allocation while the rest is set back loses nothing.
    const resbufPointer held(object.xData(u"TARN"));
    resbuf* data = held.get();
    bool found = false;
    for (resbuf* before = data; before && before->rbnext && !found; before = before->rbnext) {
        resbuf* marker = before->rbnext;
        resbuf* item = marker->rbnext;
        if (marker->restype != kodb::ztx::kXDataString || !marker->resval.rstring || name != marker->resval.rstring ||
            !item || item->restype != kodb::ztx::kXDataInteger16)
            continue;
        found = true;
        value = item->resval.rint;
        before->rbnext = item->rbnext;
        item->rbnext = nullptr;
        koutRelRb(marker);
        (void)object.setXData(data);
    }
    return found;
}

bool isInMemoryFiler(KoDb::FilerType type)
{
    return type != KoDb::kFileFiler;
}

/// The object of a stub that is in memory now, without loading or opening anything.
KoDbObject* residentObjectOf(KoDbObjectId id)
{
    KoDbStub* stub = id.isNull() ? nullptr : id.stub()->forwarded();
    return stub ? stub->residentObject() : nullptr;
}

bool usesHardIds(const KoDbImpDictionary& imp, KoDb::FilerType type)
{
    return imp.treatElementsAsHard && (type == KoDb::kWblockCloneFiler || type == KoDb::kPurgeFiler);
}

} // namespace

Tarn::ErrorStatus KoDbDictionary::zsfOutFields(KoDbZsfFiler* filer) const
{
    const KoDb::FilerType type = filer->filerType();
    Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpDictionary* imp = impOf(this);
    // An entry whose object the file leaves out (one that is not part of the drawing counts as erased while it is
    // written) is left out with it: read back, it would name nothing.
    const auto written = [type](KoDbObjectId id) { return type != KoDb::kFileFiler || !id.isErased(); };
    std::uint32_t count = 0;
    // A key that an older file would cut could meet another key when read, and take its entry: the save fails
    // instead.
    for (const auto& entry : imp->index()) {
        if (!written(entry.second))
            continue;
        if (!kodbZsfFilerKeepsName(*filer, entry.first.c_str())) {
            filer->setFilerStatus(Tarn::eStringTooLong);
            return Tarn::eStringTooLong;
        }
        ++count;
    }
    (void)filer->writeUInt32(count);
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    if (filesMergeStyle(version))
        (void)filer->writeInt32(imp->mergeStyle);
    if (filesHardFlag(version, maintenance))
        (void)filer->writeUInt8(imp->treatElementsAsHard ? 1 : 0);
    if (isInMemoryFiler(type))
        (void)filer->writeUInt32(imp->anonymousCounter);
    const bool hard = usesHardIds(*imp, type);
    status = filer->filerStatus();
    for (const auto& [key, id] : imp->index()) {
        if (!written(id))
            continue;
        (void)filer->writeString(key.c_str());
        status = hard ? filer->writeHardOwnershipId(KoDbHardOwnershipId(id))
                      : filer->writeSoftOwnershipId(KoDbSoftOwnershipId(id));
    }
    return status;
}

Tarn::ErrorStatus KoDbDictionary::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const KoDb::FilerType type = filer->filerType();
    const Tarn::ErrorStatus baseStatus = KoDbObject::zsfInFields(filer);
    KoDbImpDictionary* imp = impOf(this);
    std::uint32_t count = 0;
    (void)filer->readUInt32(&count);
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    if (filesMergeStyle(version)) {
        std::int32_t style = KoDb::kDupIgnore;
        (void)filer->readInt32(&style);
        imp->mergeStyle = static_cast<KoDb::DuplicateRecordCloning>(style);
    }
    if (filesHardFlag(version, maintenance)) {
        std::uint8_t flag = 0;
        (void)filer->readUInt8(&flag);
        imp->treatElementsAsHard = flag != 0;
    }
    // Older files keep what they have no field for in the "TARN" extended data, read before the fields.
    if (type == KoDb::kFileFiler && !filesMergeStyle(version))
        if (std::int16_t value = 0; takeTarnPair(*this, u"MERGESTYLE", value))
            imp->mergeStyle = static_cast<KoDb::DuplicateRecordCloning>(value);
    if (type == KoDb::kFileFiler && !filesHardFlag(version, maintenance))
        if (std::int16_t value = 0; takeTarnPair(*this, u"TREAT_AS_HARD", value))
            imp->treatElementsAsHard = value != 0;
    if (isInMemoryFiler(type))
        (void)filer->readUInt32(&imp->anonymousCounter);
    if (baseStatus != Tarn::eOk)
        return baseStatus;
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();

    const bool hard = usesHardIds(*imp, type);
    const bool keepKeysOnly = type == KoDb::kIdXlateFiler || type == KoDb::kUndoFiler;
    // A copy or undo record replaces the whole index; an id translation only gives existing keys new ids.
    if (isInMemoryFiler(type) && !keepKeysOnly) {
        for (auto entry = imp->index().begin(); entry != imp->index().end(); ++entry)
            imp->entryLeaving(entry);
        imp->index().clear();
    } else if (type == KoDb::kUndoFiler) {
        for (auto entry = imp->index().begin(); entry != imp->index().end(); ++entry)
            imp->entryLeaving(entry);
        imp->index().clear();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        KoString keyText;
        std::u16string key;
        if (filer->readString(keyText) != Tarn::eOk || !keyText.kwszPtr()) {
            filer->resetFilerStatus();
            key = u"*";
        } else {
            key = keyText.kwszPtr();
        }
        KoDbObjectId id;
        Tarn::ErrorStatus status;
        if (hard) {
            KoDbHardOwnershipId read;
            status = filer->readHardOwnershipId(&read);
            id = read;
        } else {
            KoDbSoftOwnershipId read;
            status = filer->readSoftOwnershipId(&read);
            id = read;
        }
        if (status == Tarn::eUnknownHandle) {
            filer->resetFilerStatus();
            id.setNull();
        } else if (status != Tarn::eOk) {
            return status;
        }
        if (!id.isNull()) {
            if (type == KoDb::kIdXlateFiler) {
                if (auto entry = imp->index().find(key); entry != imp->index().end())
                    entry->second = id;
                continue;
            }
            if (type == KoDb::kFileFiler && !key.empty() && key.front() == u'*')
                key = imp->nextAnonymousKey();
            imp->index()[key] = id;
        } else if (type == KoDb::kFileFiler) {
            imp->index()[key] = id;
        } else if (auto entry = imp->index().find(key); entry != imp->index().end()) {
            imp->entryLeaving(entry);
            imp->index().erase(entry);
        }
    }
    // An extension dictionary read after its owner: the owner, in memory already, names it.
    if (type == KoDb::kFileFiler)
        if (const KoDbObject* owner = residentObjectOf(ownerId()); owner && owner->extensionDictionary() == objectId())
            imp->treatElementsAsHard = true;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDictionary::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpDictionary* imp = impOf(this);
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    const bool bag = filer->filerType() == KoDb::kBagFiler;
    const bool hardIds = imp->treatElementsAsHard && filesHardFlag(version, maintenance);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbDictionary");
    if (bag)
        (void)filer->writeUInt8(kodb::ztx::kHardOwnerFlag, imp->treatElementsAsHard ? 1 : 0);
    else if (hardIds)
        (void)filer->writeUInt8(kodb::ztx::kHardOwnerFlag, 1);
    if (filesMergeStyle(version))
        (void)filer->writeUInt8(kodb::ztx::kMergeStyle, static_cast<std::uint8_t>(imp->mergeStyle));
    // A file before 2000 holds short keys only; the dictionary keeps its own.
    std::vector<std::u16string> shortNames;
    if (filer->filerType() == KoDb::kFileFiler && KoDb::isPre2000Version(version)) {
        std::vector<std::u16string> keys;
        for (const auto& entry : imp->index())
            keys.push_back(entry.first);
        shortNames = kodb::shortNamesOf(keys);
    }
    std::size_t place = 0;
    for (const auto& [key, id] : imp->index()) {
        const std::u16string* written = &key;
        if (place < shortNames.size() && !shortNames[place].empty())
            written = &shortNames[place];
        ++place;
        // A key that the reader would cut could meet another key there and take its entry, so the save fails
        // instead.
        if (!kodbZtxFilerKeepsName(*filer, written->c_str()))
            return Tarn::eStringTooLong;
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead, false) != Tarn::eOk)
            continue;
        // Exchange files before the layouts came hold none of them.
        const bool layout = object->isKindOf(KoDbLayout::desc());
        (void)object->close();
        if (layout && version < KoDb::kZsf2000)
            continue;
        (void)filer->writeString(kodb::ztx::kEntryName, written->c_str());
        (void)filer->writeObjectId(hardIds ? kodb::ztx::kHardOwnedEntryId : kodb::ztx::kSoftOwnedEntryId, id);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDictionary::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbDictionary"))
        return filer->filerStatus();
    KoDbImpDictionary* imp = impOf(this);
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kBagFiler)
        imp->clearEntries();
    else if (type != KoDb::kFileFiler)
        KODB_FATAL(u"a dictionary reads the exchange format only from files and entity lists");

    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        const std::int16_t code = item.restype;
        if (code == kodb::ztx::kHardOwnerFlag) {
            imp->treatElementsAsHard = item.resval.rint != 0;
        } else if (code == kodb::ztx::kMergeStyle) {
            imp->mergeStyle = static_cast<KoDb::DuplicateRecordCloning>(item.resval.rint);
        } else if (code == kodb::ztx::kEntryName) {
            std::u16string key = item.resval.rstring ? item.resval.rstring : u"";
            if (filer->readResBuf(&item) != Tarn::eOk)
                break;
            if (item.restype != kodb::ztx::kSoftOwnedEntryId && item.restype != kodb::ztx::kHardOwnedEntryId) {
                (void)filer->pushBackItem();
                filer->setError(u"Handle (group code 350 or 360) expected");
                return filer->filerStatus();
            }
            const KoDbObjectId id(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
            if (!key.empty() && key.front() == u'*')
                key = imp->nextAnonymousKey();
            imp->index()[key] = id;
            KoDbObject* entry = nullptr;
            if (!objectId().isNull() && kodbOpenKoDbObject(entry, id, KoDb::kForWrite, true) == Tarn::eOk) {
                // Closed before a refusal for want of memory goes on.
                try {
                    entry->addPersistentReactor(objectId());
                } catch (...) {
                    (void)entry->close();
                    throw;
                }
                status = entry->close();
                if (status != Tarn::eOk)
                    return status;
            }
        } else {
            (void)filer->pushBackItem();
            break;
        }
    }
    return filer->filerStatus();
}

namespace kodb {

// Owner and dictionary come from the file in either order: whichever is read second sets the flag, and a file
// read neither records undo nor marks the dictionary changed.
void extensionDictionaryRead(KoDbObjectId dictionary)
{
    if (auto* read = KoDbDictionary::cast(residentObjectOf(dictionary)))
        impOf(read)->treatElementsAsHard = true;
}

} // namespace kodb

KoDbObject* KoDbDictionary::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    replaceId.setNull();
    exchangeXData = false;
    const KoDbImpDictionary* imp = impOf(this);
    if (!KoDb::isPre2000Version(version) || !isWriteEnabled())
        return nullptr;
    if (imp->mergeStyle != KoDb::kDupIgnore)
        (void)kodb::xrecord::putTarnPair(*this, u"MERGESTYLE", static_cast<std::int16_t>(imp->mergeStyle));
    if (version == KoDb::kZsfR12)
        (void)kodb::xrecord::putTarnPair(*this, u"TREAT_AS_HARD", imp->treatElementsAsHard ? 1 : 0);
    return nullptr;
}

namespace {

/// Hands the object of the id to `look`, opened for read or, when someone holds it open for write (an audit that
/// walks it), as it is in memory; false when it cannot be had.
template <class Look>
bool lookAt(KoDbObjectId id, Look look)
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead, false);
    if (opened == Tarn::eOk) {
        look(*object);
        (void)object->close();
        return true;
    }
    if (opened != Tarn::eWasOpenForWrite || id.isErased())
        return false;
    const KoDbObject* held = residentObjectOf(id);
    if (!held)
        return false;
    look(*held);
    return true;
}

} // namespace

bool kodb::isOrphaned(KoDbObjectId id, KoDbDatabase* database)
{
    std::unordered_map<std::uint64_t, bool> known;
    return isOrphaned(id, database, known);
}

bool kodb::isOrphaned(KoDbObjectId id, KoDbDatabase* database, std::unordered_map<std::uint64_t, bool>& known)
{
    // Every object of the chain walked leads where the last one does: each gets the same answer.
    std::vector<std::uint64_t> walked;
    const auto answer = [&](bool orphaned) {
        for (const std::uint64_t handle : walked)
            known[handle] = orphaned;
        return orphaned;
    };
    // An owner chain that comes back to an object met before never reaches a root.
    std::unordered_set<std::uint64_t> seen;
    while (true) {
        if (!database || !id.isValid())
            return answer(true);
        if (id == database->namedObjectsDictionaryId())
            return answer(false);
        if (const auto found = known.find(id.asValue()); found != known.end())
            return answer(found->second);
        if (!seen.insert(id.asValue()).second)
            return answer(true);
        walked.push_back(id.asValue());
        bool foreign = true;
        KoDbObjectId owner;
        bool table = false;
        bool databaseTable = false;
        if (!lookAt(id, [&](const KoDbObject& object) {
                foreign = object.database() != database;
                owner = object.ownerId();
                table = kodb::isSymbolTable(object, databaseTable);
            }))
            return answer(true);
        if (foreign)
            return answer(true);
        // A symbol table hangs from the database itself, when it is the database's table of its kind.
        if (table)
            return answer(!databaseTable);
        if (!owner.isValid())
            return answer(true);
        bool listed = false;
        if (!lookAt(owner, [&](const KoDbObject& object) {
                const auto* dictionary = KoDbDictionary::cast(&object);
                listed = !dictionary || dictionary->has(id);
            }))
            return answer(true);
        if (!listed)
            return answer(true);
        id = owner;
    }
}
