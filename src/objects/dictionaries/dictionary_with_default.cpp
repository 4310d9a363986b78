#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/wide_string.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "objects/dictionaries/dictionary_clone.h"
#include "objects/dictionaries/dictionary_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbDictionaryWithDefault, KoDbDictionary, .drawingVersion = KoDb::kZsf2000,
                         .maintenanceVersion = 42, .proxyFlags = 0, .ztxName = u"KODBDICTIONARYWDFLT",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbPlaceHolder, KoDbObject, .drawingVersion = KoDb::kZsf2000, .maintenanceVersion = 42,
                         .proxyFlags = 0, .ztxName = u"KODBPLACEHOLDER", .appName = u"Plexibase Classes")

namespace {

// The group of the "KoDbDictionaryWithDefault" subclass, and the one group that a place holder files for the oldest
// formats.
constexpr std::int16_t kGroupDefaultEntry = 340;
constexpr std::int16_t kGroupPlaceHolderMark = 280;

constexpr KoDb::KoDbZsfVersion kBirthVersion = KoDb::kZsf2000;
constexpr KoDb::MaintenanceReleaseVersion kBirthMaintenance = static_cast<KoDb::MaintenanceReleaseVersion>(42);

class KoDbImpDictionaryWithDefault : public KoDbImpDictionary
{
public:
    explicit KoDbImpDictionaryWithDefault(KoDbDictionaryWithDefault* owner) : KoDbImpDictionary(owner) {}

    KoDbObjectId defaultId;
    KoDbObjectId secondId;
};

KoDbImpDictionaryWithDefault* impOf(const KoDbDictionaryWithDefault* dictionary)
{
    return static_cast<KoDbImpDictionaryWithDefault*>(dictionary->imp());
}

} // namespace

KoDbDictionaryWithDefault::KoDbDictionaryWithDefault() : KoDbDictionary(new KoDbImpDictionaryWithDefault(this)) {}

KoDbDictionaryWithDefault::~KoDbDictionaryWithDefault() = default;

KoDbObjectId KoDbDictionaryWithDefault::defaultId() const
{
    return impOf(this)->defaultId;
}

Tarn::ErrorStatus KoDbDictionaryWithDefault::setDefaultId(const KoDbObjectId& id)
{
    assertWriteEnabled();
    if (id.isNull() || !has(id))
        return Tarn::eInvalidInput;
    impOf(this)->defaultId = id;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDictionaryWithDefault::setSecondId(const KoDbObjectId& id)
{
    if (id.isNull() || !has(id))
        return Tarn::eInvalidInput;
    impOf(this)->secondId = id;
    return Tarn::eOk;
}

KoDbObjectId KoDbDictionaryWithDefault::secondId() const
{
    return impOf(this)->secondId;
}

Tarn::ErrorStatus KoDbDictionaryWithDefault::getObjectSaveVersion(const KoDbZsfFiler* filer,
                                                                  KoDb::KoDbZsfVersion& version,
                                                                  KoDb::MaintenanceReleaseVersion& maintenance) const
{
    const Tarn::ErrorStatus status = KoDbDictionary::getObjectSaveVersion(filer, version, maintenance);
    if (status != Tarn::eOk)
        return status;
    if (version < kBirthVersion || (version == kBirthVersion && maintenance < kBirthMaintenance)) {
        version = kBirthVersion;
        maintenance = kBirthMaintenance;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDictionaryWithDefault::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbDictionary::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (filer->filerType() == KoDb::kPurgeFiler && database() &&
        kodb::headerOf(database()).filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary) == objectId()) {
        // The plot style "Normal" (reserved name 5) is kept by a purge like the default; when it is the default,
        // the default's own pointer keeps it.
        constexpr std::int32_t kNormalName = 5;
        KoDbObjectId normal;
        if (getAt(kodbGetReservedString(kNormalName, false), normal) == Tarn::eOk && normal != impOf(this)->defaultId) {
            const Tarn::ErrorStatus added = filer->writeHardPointerId(KoDbHardPointerId(normal));
            if (added != Tarn::eOk)
                return added;
        }
    }
    return filer->writeHardPointerId(KoDbHardPointerId(impOf(this)->defaultId));
}

Tarn::ErrorStatus KoDbDictionaryWithDefault::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbDictionary::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbHardPointerId id;
    const Tarn::ErrorStatus read = filer->readHardPointerId(&id);
    if (read == Tarn::eOk)
        impOf(this)->defaultId = id;
    return read;
}

Tarn::ErrorStatus KoDbDictionaryWithDefault::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (KoDbDictionary::ztxOutFields(filer) == Tarn::eOk) {
        (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbDictionaryWithDefault");
        (void)filer->writeObjectId(kGroupDefaultEntry, impOf(this)->defaultId);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDictionaryWithDefault::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbDictionary::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbDictionaryWithDefault"))
        return filer->filerStatus();
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype == kGroupDefaultEntry)
            impOf(this)->defaultId =
                KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
    }
    return filer->filerStatus();
}

// The place holder

KoDbPlaceHolder::KoDbPlaceHolder() = default;

KoDbPlaceHolder::~KoDbPlaceHolder() = default;

Tarn::ErrorStatus KoDbPlaceHolder::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                               bool isPrimary) const
{
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    const bool byName =
        context == KoDb::kCloneXrefBind || context == KoDb::kCloneXrefInsert || context == KoDb::kCloneWblockObjects;
    KoDbDatabase* source = database();
    if (!byName || (source && ownerId() != source->plotStyleNameDictionaryId()))
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    clone = nullptr;
    if (context != KoDb::kCloneWblockObjects)
        return Tarn::eOk;
    KoDbIdPair done(objectId(), KoDbObjectId(), false, false, false);
    if (idMap.compute(done) && !done.value().isNull())
        return Tarn::eOk;

    // The destination: the plot-style-name dictionary of a database, or the dictionary given.
    KoDbObjectPointer<KoDbDictionary> opened;
    KoDbDictionary* destination = nullptr;
    if (const Tarn::ErrorStatus status = kodb::openCloneDictionary(owner, &KoDbDatabase::plotStyleNameDictionaryId,
                                                                   *this, idMap, opened, destination);
        status != Tarn::eOk)
        return status;
    KoString key;
    {
        KoDbObjectPointer<KoDbDictionary> names(ownerId(), KoDb::kForRead);
        if (names.status() != Tarn::eOk)
            return names.status();
        if (const Tarn::ErrorStatus status = names->nameAt(objectId(), key); status != Tarn::eOk)
            return status;
    }
    const char16_t* name = key.kwszPtr() ? key.kwszPtr() : u"";
    if (KoDbObjectId existing; destination->getAt(name, existing) == Tarn::eOk && !existing.isNull())
        return idMap.assign(KoDbIdPair(objectId(), existing, false, false, true));
    return kodb::cloneIntoDictionary(*this, *destination, name, clone, idMap, false);
}

Tarn::ErrorStatus KoDbPlaceHolder::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (KoDbObject::ztxOutFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    if (version < KoDb::kZsf2000) {
        (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbPlaceHolder");
        (void)filer->writeUInt8(kGroupPlaceHolderMark, 0);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPlaceHolder::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    if (version >= KoDb::kZsf2000 || !filer->atSubclassData(u"KoDbPlaceHolder"))
        return filer->filerStatus();
    resbuf item{};
    if (filer->readResBuf(&item) == Tarn::eOk && item.restype != kGroupPlaceHolderMark)
        filer->setError(Tarn::eBadZtxSequence, u"");
    return filer->filerStatus();
}

namespace {

/// The plot-style-name dictionary of the database and the name of its default entry.
bool defaultPlotStyleName(KoDbDatabase* database, KoDbObjectPointer<KoDbDictionaryWithDefault>& dictionary,
                          KoString& name)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return false;
    const KoDbObjectId id = imp->header().filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary);
    if (dictionary.open(id, KoDb::kForRead) != Tarn::eOk)
        return false;
    return dictionary->nameAt(dictionary->defaultId(), name) == Tarn::eOk;
}

} // namespace

bool findMatchingDefault(KoDbDatabase* from, KoDbDatabase* to, KoDbObjectId& id)
{
    KoDbObjectPointer<KoDbDictionaryWithDefault> source;
    KoDbObjectPointer<KoDbDictionaryWithDefault> target;
    KoString sourceName;
    KoString targetName;
    if (!defaultPlotStyleName(from, source, sourceName))
        return false;
    if (!defaultPlotStyleName(to, target, targetName) || targetName.isEmpty())
        return false;
    if (koStricmp(targetName.kwszPtr(), sourceName.kwszPtr()) == 0)
        return false;
    return target->getAt(sourceName.kwszPtr(), id) == Tarn::eOk;
}
