// The common data of every object in binary form: owner, persistent reactors and extension dictionary, filed by
// what the filer is for. Every class files its own fields after these, and undo, copy, clone, purge and id
// translation all come through here.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/filer_reads.h"
#include "database/filers/binary/filer_writes.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/object_fields.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "database/objects/xdata.h"

#include <memory>
#include <type_traits>

namespace {

// Thread rule: class slots (rx_registration.h), filled on first use by any thread.
KoRxClass* gSymbolTableClass = nullptr;
KoRxClass* gSymbolTableRecordClass = nullptr;

// A drawing file may write an owner relative to the handle of the object it owns (null when the object has none,
// and then the reference is read as it stands). The drawing reader's own filer is reached without a cast.
template <class Reads>
Tarn::ErrorStatus readFileOwner(Reads& in, const KoDbHandle& own, KoDbObjectId& owner)
{
    if constexpr (std::is_same_v<Reads, kodb::MemoryFilerReads>) {
        return static_cast<KoDbMemoryZsfFiler*>(in.filer())->readRelativeReference(owner, own);
    } else {
        if (auto* memory = dynamic_cast<KoDbMemoryZsfFiler*>(in.filer()))
            return memory->readRelativeReference(owner, own);
        KoDbSoftPointerId read;
        const Tarn::ErrorStatus status = in.readSoftPointerId(&read);
        owner = read;
        return status;
    }
}

// Entities, symbol tables and their records are reached through their containers, which a clone or an id
// translation takes care of: their own owner reference is left out.
bool leavesOwnerToItsContainer(const KoDbObject& object)
{
    if (object.imp()->isEntity())
        return true;
    const KoRxClass* table = kodb::keptClass(gSymbolTableClass, u"KoDbSymbolTable");
    const KoRxClass* record = kodb::keptClass(gSymbolTableRecordClass, u"KoDbSymbolTableRecord");
    return (table && object.isKindOf(table)) || (record && object.isKindOf(record));
}

// Format versions after this one carry a bit telling that an object has no extension dictionary.
constexpr KoDb::KoDbZsfVersion kLastVersionWithoutDictionaryBit = KoDb::kZsf2004;

bool versionHasDictionaryBit(const KoDbZsfFiler& filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer.zsfVersion(version, maintenance);
    return version > kLastVersionWithoutDictionaryBit;
}

/// Filers whose readers expect a "none" flag before the extension dictionary.
bool filesDictionaryFlag(KoDb::FilerType type)
{
    return type == KoDb::kIdXlateFiler || type == KoDb::kDeepCloneFiler || type == KoDb::kIdFiler ||
           type == KoDb::kPurgeFiler || type == KoDb::kWblockCloneFiler;
}

// The persistent reactors: those read replace those the object had; transient ones stay. A reactor that names an
// erased or unknown object is passed over; the first other failure is answered, with the object's own persistent
// reactors back in its list: a second read of an object (a clone's translation of its copy, an undo) that fails
// part-way loses none of them. A list that a notification walks (a reactor cancelling the object's changes while it
// hears) stays, emptied, for the walk to go on over.
template <class Reads>
Tarn::ErrorStatus readPersistentReactors(KoDbImpObject& imp, Reads& in, KoDb::FilerType type, KoDbObjectId self)
{
    // The object's own are set aside first; the first read of an object has none, and sets nothing aside.
    KoArray<void*> own(0, 4);
    if (KoDbReactorList* list = imp.reactorList()) {
        for (void* entry : list->entries())
            if (KoDbReactorList::isPersistent(entry) && own.append(entry) < 0) {
                in.filer()->setFilerStatus(Tarn::eOutOfMemory);
                return Tarn::eOutOfMemory;
            }
        list->removePersistent();
    }
    // Without what was read, and with the object's own again: their room is the room they had.
    const auto refuse = [&](Tarn::ErrorStatus failure) {
        if (KoDbReactorList* list = imp.reactorList()) {
            list->removePersistent();
            for (void* entry : own)
                (void)list->addAbsent(entry);
        }
        return failure;
    };
    std::uint32_t count = 0;
    if (type == KoDb::kFileFiler) {
        std::int32_t signedCount = 0;
        (void)in.readInt32(&signedCount);
        count = signedCount < 0 ? 0 : static_cast<std::uint32_t>(signedCount);
    } else {
        (void)in.readUInt32(&count);
    }
    for (std::uint32_t index = 0; index < count && in.status() == Tarn::eOk; ++index) {
        KoDbSoftPointerId reactor;
        const Tarn::ErrorStatus status = in.readSoftPointerId(&reactor);
        if (status != Tarn::eOk && status != Tarn::ePermanentlyErased && status != Tarn::eUnknownHandle)
            return refuse(status);
        if (reactor.isNull() || reactor == self)
            continue;
        KoDbReactorList* list = imp.reactorList();
        if (!list) {
            // The object's item store may fail to grow: the list is its own until the object holds it.
            auto made = std::make_unique<KoDbReactorList>();
            imp.setItem(KoDbImpObject::kItemTransientReactors, reinterpret_cast<std::uint64_t>(made.get()));
            list = made.release();
        }
        // A reactor that finds no room in the list would be lost from the object unnoticed. The filer holds the
        // failure too, for the classes that answer the filer's status when their parent's read fails: an undo's
        // playback then reads the object's state once more (an undo filer starts clean for each record and object).
        void* const entry = KoDbReactorList::persistentEntry(reactor);
        if (!list->add(entry) && !list->contains(entry)) {
            in.filer()->setFilerStatus(Tarn::eOutOfMemory);
            return refuse(Tarn::eOutOfMemory);
        }
    }
    if (KoDbReactorList* list = imp.reactorList(); list && list->length() == 0 && !list->walked()) {
        delete list;
        imp.clearItem(KoDbImpObject::kItemTransientReactors);
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbObject::zsfIn(KoDbZsfFiler* filer)
{
    filer->controller().clearFiledMarks();
    const Tarn::ErrorStatus status = zsfInFields(filer);
    if (status != Tarn::eOk || filer->translatesIds())
        return status;
    std::uint16_t length = 0;
    if (filer->readUInt16(&length) != Tarn::eOk)
        return filer->filerStatus(); // the set stays as it was
    if (length == 0) {
        // Most objects have no set to drop.
        if (mImp->hasItem(KoDbImpObject::kItemExtendedData)) {
            delete mImp->getKoZoVData();
            mImp->clearItem(KoDbImpObject::kItemExtendedData);
        }
        return filer->filerStatus();
    }
    return mImp->madeKoZoVData(database()).zsfIn(filer, length);
}

Tarn::ErrorStatus KoDbObject::zsfOut(KoDbZsfFiler* filer) const
{
    filer->controller().clearFiledMarks();
    const Tarn::ErrorStatus status = zsfOutFields(filer);
    if (status != Tarn::eOk || filer->translatesIds())
        return status;
    // A viewport saved in a format before 2000 has put its view into its extended data before the save.
    if (const KoZoVData* data = mImp->getKoZoVData())
        return data->zsfOut(filer);
    (void)filer->writeUInt16(0);
    return filer->filerStatus();
}

template <class Writes>
Tarn::ErrorStatus kodb::writeObjectFields(const KoDbObject& object, KoDbZsfFiler* filer, Writes& out)
{
    KoDbImpObject* imp = object.imp();
    const KoDb::FilerType type = out.filerType();
    const KoDbObjectId owner = object.ownerId();
    const KoDbObjectId dictionary = imp->extensionDictionaryId();

    // Owner.
    if (type == KoDb::kFileFiler) {
        bool written = false;
        if (imp->isEntity()) {
            KoDbImpDatabase* database = imp->databaseImp();
            const bool inModelSpace = database && !owner.isNull() && owner == database->modelSpaceId();
            const bool inPaperSpace = database && !owner.isNull() && owner == database->paperSpaceId();
            (void)out.writeBool(inModelSpace);
            (void)out.writeBool(inPaperSpace);
            written = inModelSpace || inPaperSpace;
        }
        if (!written)
            (void)out.writeSoftPointerId(owner);
    } else if (type == KoDb::kIdXlateFiler || type == KoDb::kWblockCloneFiler) {
        if (!leavesOwnerToItsContainer(object))
            (void)out.writeHardPointerId(owner);
    } else if (type == KoDb::kPurgeFiler) {
        (void)out.writeSoftPointerId(owner);
        (void)out.writeHardOwnershipId(dictionary);
        filer->controller().flags |= KoDbFilerController::kBaseFieldsFiled;
        return out.status();
    } else if (type != KoDb::kDeepCloneFiler && type != KoDb::kIdFiler) {
        (void)out.writeSoftPointerId(owner);
    }

    // Persistent reactors.
    const KoDbReactorList* list = imp->reactorList();
    const std::uint32_t count = list ? static_cast<std::uint32_t>(list->persistentCount()) : 0;
    if (type == KoDb::kFileFiler)
        (void)out.writeInt32(static_cast<std::int32_t>(count));
    else
        (void)out.writeUInt32(count);
    if (list) {
        for (void* entry : list->entries()) {
            if (!KoDbReactorList::isPersistent(entry) || KoDbReactorList::persistentId(entry).isNull())
                continue;
            (void)out.writeSoftPointerId(KoDbReactorList::persistentId(entry));
        }
    }

    // Extension dictionary.
    if (type == KoDb::kFileFiler) {
        if (versionHasDictionaryBit(*filer)) {
            (void)out.writeBool(dictionary.isNull());
            if (!dictionary.isNull())
                (void)out.writeHardOwnershipId(dictionary);
        } else {
            (void)out.writeHardOwnershipId(dictionary);
        }
    } else if (filesDictionaryFlag(type)) {
        (void)out.writeBool(dictionary.isNull());
        if (!dictionary.isNull())
            (void)out.writeHardOwnershipId(dictionary);
    } else {
        (void)out.writeHardOwnershipId(dictionary);
    }
    filer->controller().flags |= KoDbFilerController::kBaseFieldsFiled;
    // A filer that keeps the type of every value takes those of the class's own fields, which a proxy of the
    // class reads back value by value. The in-line forms are only ever given filers of their own exact class.
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(out)>, kodb::FilerWrites>)
        if (auto* typed = KoDbMemoryZsfFilerWithTypeInfo::cast(filer))
            typed->setRecordTypes(true);
    return out.status();
}

template Tarn::ErrorStatus kodb::writeObjectFields(const KoDbObject&, KoDbZsfFiler*, kodb::FilerWrites&);
template Tarn::ErrorStatus kodb::writeObjectFields(const KoDbObject&, KoDbZsfFiler*, kodb::MemoryFilerWrites&);
template Tarn::ErrorStatus kodb::writeObjectFields(const KoDbObject&, KoDbZsfFiler*, kodb::UndoFilerRun&);

Tarn::ErrorStatus KoDbObject::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The drawing writer's own filer is written in line, and an undo record's fields as one run; every other
    // through its operations.
    return kodb::withFilerWrites(filer, [&](auto& writes) -> Tarn::ErrorStatus {
        return kodb::inOneRun(
            writes, [&](auto& out) -> Tarn::ErrorStatus { return kodb::writeObjectFields(*this, filer, out); });
    });
}

Tarn::ErrorStatus KoDbObject::zsfInFields(KoDbZsfFiler* filer)
{
    // The drawing reader's own filer is read in line; every other through its operations.
    return kodb::withFilerReads(filer, [&](auto& in) -> Tarn::ErrorStatus {
        const KoDb::FilerType type = in.filerType();

        // Owner.
        bool ownerIsSpace = false;
        if (type == KoDb::kFileFiler && mImp->isEntity()) {
            bool inModelSpace = false;
            bool inPaperSpace = false;
            (void)in.readBool(&inModelSpace);
            (void)in.readBool(&inPaperSpace);
            if (inModelSpace || inPaperSpace) {
                ownerIsSpace = true;
                KoDbObjectId space;
                // An entity read outside a database takes the spaces of the drawing the host works on.
                KoDbImpDatabase* spaces = mImp->databaseImp();
                if (!spaces)
                    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
                        spaces = KoDbImpDatabase::of(host->workingDatabase());
                if (spaces && !filer->controller().legacyReadMode)
                    space = inModelSpace ? spaces->modelSpaceId() : spaces->paperSpaceId();
                (void)mImp->setOwnerId(space);
            }
        }
        if (type == KoDb::kFileFiler && !ownerIsSpace) {
            KoDbObjectId owner;
            (void)readFileOwner(in, mImp->stub() ? mImp->stub()->ownHandle() : KoDbHandle(), owner);
            if (ownerId().isNull())
                (void)mImp->setOwnerId(owner);
        } else if (type == KoDb::kIdXlateFiler || type == KoDb::kWblockCloneFiler) {
            if (!leavesOwnerToItsContainer(*this)) {
                KoDbHardPointerId dropped;
                (void)in.readHardPointerId(&dropped);
            }
        } else if (type != KoDb::kFileFiler && type != KoDb::kDeepCloneFiler) {
            KoDbSoftPointerId owner;
            (void)in.readSoftPointerId(&owner);
            (void)mImp->setOwnerId(owner);
        }
        if (in.status() != Tarn::eOk)
            return in.status();

        if (const Tarn::ErrorStatus status = readPersistentReactors(*mImp, in, type, objectId()); status != Tarn::eOk)
            return status;

        // Extension dictionary.
        KoDbHardOwnershipId dictionary;
        bool none = false;
        if (type == KoDb::kFileFiler && versionHasDictionaryBit(*filer)) {
            (void)in.readBool(&none);
            if (!none)
                (void)in.readHardOwnershipId(&dictionary);
        } else if (type == KoDb::kIdXlateFiler || type == KoDb::kDeepCloneFiler || type == KoDb::kWblockCloneFiler) {
            (void)in.readBool(&none);
            if (!none)
                (void)in.readHardOwnershipId(&dictionary);
        } else {
            (void)in.readHardOwnershipId(&dictionary);
        }
        if (in.status() != Tarn::eOk)
            return in.status();
        if (dictionary.isNull()) {
            if (mImp->hasItem(KoDbImpObject::kItemExtensionDictionary))
                mImp->clearItem(KoDbImpObject::kItemExtensionDictionary);
        } else {
            mImp->setItem(KoDbImpObject::kItemExtensionDictionary, dictionary.asValue());
        }
        if (type == KoDb::kFileFiler && !dictionary.isNull())
            kodb::extensionDictionaryRead(dictionary);
        filer->controller().flags |= KoDbFilerController::kBaseFieldsFiled;
        return in.status();
    });
}

Tarn::ErrorStatus KoDbObject::copyFrom(const KoRxObject* other)
{
    // An object of this one's very class is a KoDbObject: the class is compared first, without a walk up the
    // other's classes.
    if (!other || other->isA() != isA())
        return Tarn::eWrongObjectType;
    const auto* source = static_cast<const KoDbObject*>(other);
    assertWriteEnabled();
    if (source == this)
        return Tarn::eOk;
    const kodb::CopyFilerLease filer;
    Tarn::ErrorStatus status = source->zsfOutFields(filer.get());
    if (status != Tarn::eOk)
        return status;
    filer->rewind();
    // A copy keeps its own owner: the source's belongs to the source's place. The extension dictionary is
    // hard-owned, so the copy never takes the source's: in a database it gets a copy of its contents, outside one it
    // reads the source's until it joins one.
    const KoDbObjectId owner = ownerId();
    const KoDbObjectId ownDictionary = mImp->extensionDictionaryId();
    status = zsfInFields(filer.get());
    (void)mImp->setOwnerId(owner);
    const KoDbObjectId sourceDictionary = mImp->extensionDictionaryId();
    const bool inDatabase = !objectId().isNull() && database();
    const KoDbObjectId kept = inDatabase ? ownDictionary : sourceDictionary;
    if (kept.isNull())
        mImp->clearItem(KoDbImpObject::kItemExtensionDictionary);
    else
        mImp->setItem(KoDbImpObject::kItemExtensionDictionary, kept.asValue());
    mImp->setFurtherMark(KoDbImpObject::kBorrowedExtensionDictionary, !inDatabase && !kept.isNull());
    if (status != Tarn::eOk || !inDatabase)
        return status;
    return kodb::copyExtensionDictionary(*this, sourceDictionary);
}
