// The common data of every object in the exchange format: type name, handle, extension dictionary, persistent
// reactors and owner.

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/objects/object_imp.h"
#include "database/objects/proxy_services.h"
#include "database/objects/reactor_list.h"
#include "database/objects/xdata.h"
#include "database/proxies/class_map.h"
#include "foundation/strings/ascii_case.h"

#include <string_view>

namespace {

constexpr std::u16string_view kDictionaryList = u"{TARN_XDICTIONARY";
constexpr std::u16string_view kReactorList = u"{TARN_REACTORS";
constexpr std::u16string_view kListEnd = u"}";

enum class OpenList { kNone, kDictionary, kReactors };

// A dimension style record files its handle under 105: its group 5 is the arrowhead of older files.
bool isDimensionStyle(const KoDbObject& object)
{
    const char16_t* name = object.isA()->ztxName();
    return name && std::u16string_view(name) == u"DIMSTYLE";
}

bool isViewport(const KoDbObject& object)
{
    const char16_t* name = object.isA()->ztxName();
    return name && std::u16string_view(name) == u"VIEWPORT";
}

// Files before version 20 know proxies by their older names, and version 23 knows the data table under a name of
// its own.
const char16_t* exchangeTypeName(const char16_t* name, KoDb::KoDbZsfVersion version)
{
    const std::u16string_view given(name);
    if (version < KoDb::kZsfR13) {
        if (given == u"TARN_PROXY_OBJECT")
            return u"TARN_ZOMBIE_OBJECT";
        if (given == u"TARN_PROXY_ENTITY")
            return u"TARN_ZOMBIE_ENTITY";
    }
    if (version == KoDb::kZsf2004 && kodb::equalsAsciiNoCase(given, u"DATATABLE"))
        return u"KODBDATATABLE";
    return name;
}

} // namespace

Tarn::ErrorStatus KoDbObject::ztxIn(KoDbZtxFiler* filer)
{
    // The object's own groups end where its extended data starts, which the filer tells.
    const Tarn::ErrorStatus status = ztxInFields(filer);
    if ((status != Tarn::eOk && status != Tarn::eEndOfFile) || !filer->atExtendedData())
        return status;
    // The groups after the object's own name their applications and layers.
    KoZoVData* data = &mImp->madeKoZoVData(database());
    mImp->setFlag(KoDbImpObject::kXDataModified, true);
    const Tarn::ErrorStatus read = data->ztxIn(filer);
    if (data->isEmpty()) {
        delete data;
        mImp->clearItem(KoDbImpObject::kItemExtendedData);
    }
    return read;
}

Tarn::ErrorStatus KoDbObject::ztxOut(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // A viewport written to an entity list, or for a format that keeps the view in extended data, writes the
    // extended data with its view block, which it adds itself when asked for them.
    if (isViewport(*this)) {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        const bool told = filer->zsfVersion(version, maintenance) == Tarn::eOk;
        if (filer->filerType() == KoDb::kBagFiler || !told || version < KoDb::kZsf2000) {
            resbufPointer chain(xData());
            const KoZoVData* own = mImp->getKoZoVData();
            KoDbDatabase* naming = database() ? database() : (own ? own->database() : nullptr);
            if (KoDbHostApplicationServices* host = naming ? nullptr : kodbHostApplicationServices())
                naming = host->workingDatabase();
            KoZoVData generated(naming);
            if (!chain.get() || generated.setFromRbChain(chain.get(), naming, nullptr, false) != Tarn::eOk)
                return Tarn::eAmbiguousOutput;
            return generated.ztxOut(filer);
        }
    }
    if (const KoZoVData* data = mImp->getKoZoVData())
        return data->ztxOut(filer);
    return status;
}

Tarn::ErrorStatus KoDbObject::ztxOutFields(KoDbZtxFiler* filer) const
{
    const KoRxClass* ownClass = isA();
    const char16_t* typeName = ownClass->ztxName();
    KoDb::KoDbZsfVersion fileVersion = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion fileMaintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(fileVersion, fileMaintenance);
    // A proxy is named as the class it stands for, when its data go back as they are.
    if (const char16_t* proxyName = kodb::proxyRecordName(*this, fileVersion)) {
        typeName = proxyName;
    } else if (KoDbDatabase* own = database()) {
        // A class that the drawing numbers itself is named as its class records it.
        KoRxClassDictionary& classes = kodb::classMapOf(*own);
        const std::int32_t number = classes.getIDfor(ownClass);
        if (const KoDbClassInfo* info =
                number >= KoRxClassDictionary::kFirstCustomNumber ? classes.classInfo(number) : nullptr;
            info && info->ztxName && *info->ztxName)
            typeName = info->ztxName;
    }
    if (!typeName || !*typeName) {
        // A file names an object by its class's exchange name, the only name by which a reader makes it again:
        // without one it would be read past and lost, so it is refused before anything of it is written.
        if (filer->filerType() == KoDb::kFileFiler)
            return Tarn::eNotThatKindOfClass;
        if (!typeName)
            typeName = ownClass->name();
    }
    (void)filer->writeString(kodb::ztx::kRecordType, exchangeTypeName(typeName, fileVersion));
    if (const char16_t* tableName = kodb::symbolTableExchangeName(*this))
        (void)filer->writeString(kodb::ztx::kSymbolName, tableName);
    // A dimension style record files its handle under 105: its group 5 is the arrowhead of older files.
    const bool inDatabase = !objectId().isNull();
    const bool dimensionStyle = isDimensionStyle(*this);
    if (inDatabase)
        (void)filer->writeKoDbHandle(dimensionStyle ? kodb::ztx::kDimStyleHandle : kodb::ztx::kHandle,
                                     objectId().handle());

    const KoDbObjectId dictionary = mImp->extensionDictionaryId();
    if (!dictionary.isNull()) {
        (void)filer->writeString(kodb::ztx::kAppGroup, kDictionaryList.data());
        (void)filer->writeObjectId(kodb::ztx::kExtensionDictionaryId, dictionary);
        (void)filer->writeString(kodb::ztx::kAppGroup, kListEnd.data());
    }

    if (const KoDbReactorList* list = mImp->reactorList()) {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        (void)filer->zsfVersion(version, maintenance);
        const bool groupsLeftOut = filer->filerType() == KoDb::kFileFiler && version == KoDb::kZsfR12;
        bool opened = false;
        for (void* entry : list->entries()) {
            if (!KoDbReactorList::isPersistent(entry))
                continue;
            const KoDbObjectId reactor = KoDbReactorList::persistentId(entry);
            KoDbObject* object = nullptr;
            const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, reactor, KoDb::kForRead, true);
            bool isGroup = false;
            bool erased = false;
            if (status == Tarn::eOk) {
                isGroup = object->isA()->name() && std::u16string_view(object->isA()->name()) == u"KoDbGroup";
                erased = object->isErased();
                (void)object->close();
            } else if (status == Tarn::ePermanentlyErased) {
                continue; // a reactor that is gone is not written
            }
            // Nor is an erased one written to a file, which holds no erased object: its handle would name nothing
            // when the file is read.
            if (erased && filer->filerType() == KoDb::kFileFiler)
                continue;
            if (isGroup && groupsLeftOut)
                continue; // files of version 19 keep no groups among the reactors
            if (!opened) {
                (void)filer->writeString(kodb::ztx::kAppGroup, kReactorList.data());
                opened = true;
            }
            (void)filer->writeObjectId(kodb::ztx::kOwnerId, reactor);
        }
        if (opened)
            (void)filer->writeString(kodb::ztx::kAppGroup, kListEnd.data());
    }
    if (inDatabase)
        (void)filer->writeObjectId(kodb::ztx::kOwnerId, ownerId());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbObject::ztxInFields(KoDbZtxFiler* filer)
{
    OpenList open = OpenList::kNone;
    bool reactorsCleared = false;
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        const std::int16_t code = item.restype;
        const std::u16string_view text = (code == kodb::ztx::kAppGroup && item.resval.rstring)
                                             ? std::u16string_view(item.resval.rstring)
                                             : std::u16string_view();
        KoDbObjectId id(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
        if (code == kodb::ztx::kAppGroup) {
            if (text == kDictionaryList || text == kReactorList) {
                if (open != OpenList::kNone) {
                    filer->setError(u"A list of the common data opens inside another");
                    return filer->filerStatus();
                }
                open = text == kDictionaryList ? OpenList::kDictionary : OpenList::kReactors;
            } else if (text == kListEnd) {
                open = OpenList::kNone;
            }
        } else if (code == kodb::ztx::kOwnerId && open == OpenList::kReactors) {
            if (!reactorsCleared) {
                if (KoDbReactorList* list = mImp->reactorList())
                    list->removePersistent();
                reactorsCleared = true;
            }
            // An entity changed from a list of groups keeps its groups through their own membership lists.
            // The groups' class is theirs, above the database: it is found by its name. Thread rule: a class
            // slot's (rx_registration.h).
            static KoRxClass* groupClass = nullptr;
            const bool groupOfEntity = filer->filerType() == KoDb::kBagFiler && mImp->isEntity() && !id.isNull() &&
                                       id.objectClass() &&
                                       id.objectClass()->isDerivedFrom(kodb::keptClass(groupClass, u"KoDbGroup"));
            if (!id.isNull() && id != objectId() && !groupOfEntity) {
                mImp->madeReactorList().add(KoDbReactorList::persistentEntry(id));
            }
        } else if (code == kodb::ztx::kOwnerId) {
            (void)mImp->setOwnerId(id);
            if (filer->filerType() == KoDb::kBagFiler && !filer->isModifyingExistingObject())
                mImp->setFlag(KoDbImpObject::kOwnerAssigned, true);
        } else if (code == kodb::ztx::kExtensionDictionaryId && open == OpenList::kDictionary) {
            if (id.isNull())
                mImp->clearItem(KoDbImpObject::kItemExtensionDictionary);
            else
                mImp->setItem(KoDbImpObject::kItemExtensionDictionary, id.asValue());
        } else if (code == (isDimensionStyle(*this) ? kodb::ztx::kDimStyleHandle : kodb::ztx::kHandle)) {
            // The object's own handle goes through the reader's handle check, which keeps the highest one.
            if (auto* input = dynamic_cast<BaseZtxInFiler*>(filer))
                (void)input->readObjectHandle(item);
        }
    }
    return filer->filerStatus();
}
