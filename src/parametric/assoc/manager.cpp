// The associative manager, the host's evaluation allower and the drawing's evaluation at command boundaries.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/lock.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/objects/object_imp.h"
#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/dictionary_lookup.h"
#include "parametric/assoc/evaluation_callbacks.h"
#include "parametric/assoc/protocols/protocol_attachment.h"
#include "parametric/assoc/ztx_items.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace kodb::assoc;

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbAssocManager, KoDbObject, .drawingVersion = KoDb::kZsf2010,
                                           .maintenanceVersion = kClassMaintenance, .proxyFlags = kClassProxyFlags,
                                           .ztxName = u"KODBASSOCMANAGER", .appName = u"KoDbAssocManager")

namespace {

constexpr const char16_t* kManagerKey = u"TARN_ASSOCMANAGER";
constexpr const char16_t* kDrawingNetworkKey = u"TARN_2009_WORKS_ASSOCNETWORK";

// The document lock modes that the evaluation at command boundaries watches.
constexpr std::int32_t kNotLocked = 2;
constexpr std::int32_t kWriteLocked = 4;

class KoDbImpAssocManager : public KoDbImpObject
{
public:
    explicit KoDbImpAssocManager(KoDbAssocManager* owner) : KoDbImpObject(owner) {}

    KoDbObjectId networkId;
};

KoDbImpAssocManager* impOf(const KoDbAssocManager* manager)
{
    return static_cast<KoDbImpAssocManager*>(manager->imp());
}

void forgetDyingDatabase(const KoDbDatabase* database);

class KoDbAssocDatabaseReactor : public KoDbDatabaseReactor
{
public:
    void goodbye(const KoDbDatabase* database) override { forgetDyingDatabase(database); }
};

// Brings a drawing's top-level network up to date when its document is locked for write and when that lock is
// released.
class KoDbAssocDatabaseEvaluationReactor : public KoDbLockReactor
{
public:
    explicit KoDbAssocDatabaseEvaluationReactor(KoDbDatabase* database) : mDatabase(database)
    {
        mDatabase->addReactor(&mDatabaseReactor);
    }
    ~KoDbAssocDatabaseEvaluationReactor() override
    {
        if (!mDatabaseGoing)
            mDatabase->removeReactor(&mDatabaseReactor);
    }

    const KoDbDatabase* database() const { return mDatabase; }
    /// The database is saying goodbye to its reactors: its list is not to be changed under it.
    void databaseGoing() { mDatabaseGoing = true; }

    void lockModeWillChange(std::int32_t myCurrentMode, std::int32_t myNewMode, std::int32_t /*documentMode*/,
                            const char16_t* commandName) override
    {
        if (myCurrentMode == kWriteLocked && myNewMode == kNotLocked &&
            !isOneOf(commandName, {u"#U", u"#UNDO", u"#PARTIALREGEN", u"PARTIALREGEN"}))
            evaluateDrawing(mDatabase, commandName);
    }

    void lockModeChanged(std::int32_t myCurrentMode, std::int32_t myNewMode, std::int32_t /*documentMode*/,
                         const char16_t* commandName) override
    {
        if (myCurrentMode == kNotLocked && myNewMode == kWriteLocked &&
            !isOneOf(commandName, {u"#U", u"#UNDO", u"DOCINIT"}))
            evaluateDrawing(mDatabase, commandName);
    }

private:
    // Command names compare whole and case-sensitively; a null name matches nothing.
    static bool isOneOf(const char16_t* name, std::initializer_list<const char16_t*> names)
    {
        if (!name)
            return false;
        const std::u16string_view given(name);
        return std::any_of(names.begin(), names.end(), [&](const char16_t* n) { return given == n; });
    }

    static void evaluateDrawing(KoDbDatabase* database, const char16_t* commandName)
    {
        MyEvaluationCallback callback(commandName);
        const KoDbObjectId networkId = KoDbAssocNetwork::getInstanceFromDatabase(database, false, kDrawingNetworkKey);
        if (networkId.isNull())
            return;
        KoDbSmartObjectPointer<KoDbAssocNetwork> network(networkId, KoDb::kForWrite);
        if (network.status() != Tarn::eOk)
            return;
        if (kodbAssocNeedsEvaluation(network->status()))
            network->evaluate(&callback);
    }

    KoDbDatabase* mDatabase;
    KoDbAssocDatabaseReactor mDatabaseReactor;
    bool mDatabaseGoing = false;
};

// Installs the evaluation reactor of a drawing once a file that held a network has been read.
class KoAssocEventReactor : public KoRxEventReactor
{
public:
    void initialZsfFileOpenComplete(KoDbDatabase* database) override { installFor(database); }
    void ztxInComplete(KoDbDatabase* database) override { installFor(database); }

private:
    static void installFor(KoDbDatabase* database)
    {
        KoDbAssocDatabaseReactorManager::addReactor(database);
        KoDbAssocDatabaseReactorManager::removeRxEventReactor();
    }
};

// Thread rule: the state below is the process's and unguarded; the framework uses it on the thread that works on
// the databases and changes their document locks.
KoDbAssocEvaluationAllower* gAllower = nullptr;
bool gPrintEvaluationMessages = false;
std::vector<std::unique_ptr<KoDbAssocDatabaseEvaluationReactor>> gReactors;
std::unique_ptr<KoAssocEventReactor> gEventReactor;
bool gInitialized = false;

void forgetDyingDatabase(const KoDbDatabase* database)
{
    for (const auto& reactor : gReactors)
        if (reactor->database() == database)
            reactor->databaseGoing();
    KoDbAssocDatabaseReactorManager::removeReactor(database);
}

} // namespace

// The manager

KoDbAssocManager::KoDbAssocManager() : KoDbObject(new KoDbImpAssocManager(this)) {}

KoDbAssocManager::~KoDbAssocManager() = default;

KoDbAssocEvaluationAllower::~KoDbAssocEvaluationAllower() = default;

KoDbObjectId KoDbAssocManager::networkId() const
{
    assertReadEnabled();
    return impOf(this)->networkId;
}

KoDbObjectId KoDbAssocManager::getInstanceFromDatabase(KoDbDatabase* database, bool createIfDoesNotExist,
                                                       const KoString& dictionaryKey)
{
    if (!database)
        return KoDbObjectId::kNull;
    const char16_t* key = dictionaryKey.isEmpty() ? kManagerKey : dictionaryKey.kwszPtr();
    const KoDbObjectId inner =
        findOrMakeEntry<KoDbDictionary>(database->namedObjectsDictionaryId(), key, createIfDoesNotExist);
    if (inner.isNull())
        return KoDbObjectId::kNull;
    return findOrMakeEntry<KoDbAssocManager>(inner, kManagerKey, createIfDoesNotExist);
}

void KoDbAssocManager::evaluate(KoDbAssocEvaluationCallback* callback, KoDbObjectId actionId)
{
    if (!callback)
        return;
    const KoDbObjectId id = actionId.isNull() ? networkId() : actionId;
    if (id.isNull())
        return;
    KoDbSmartObjectPointer<KoDbAssocAction> action(id, KoDb::kForWrite);
    if (action.status() == Tarn::eOk)
        action->evaluate(callback);
}

Tarn::ErrorStatus KoDbAssocManager::initialize()
{
    if (gInitialized)
        return Tarn::eOk;
    gInitialized = true;
    kodbAttachAssocPersSubentIdPEs();
    attachVariableValueProvider();
    return Tarn::eOk;
}

void KoDbAssocManager::setEvaluationAllower(KoDbAssocEvaluationAllower* allower)
{
    gAllower = allower;
}

bool KoDbAssocManager::isActionEvaluationAllowed(const KoDbAssocAction* action)
{
    return gAllower && gAllower->isActionEvaluationAllowed(action);
}

Tarn::ErrorStatus KoDbAssocManager::zsfOutFields(KoDbZsfFiler* filer) const
{
    assertReadEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeUInt16(kRecordVersion);
    (void)filer->writeSoftPointerId(KoDbSoftPointerId(impOf(this)->networkId));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbAssocManager::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readRecordVersion(filer); status != Tarn::eOk)
        return status;
    KoDbSoftPointerId network;
    if (filer->readSoftPointerId(&network) != Tarn::eOk)
        return filer->filerStatus();
    impOf(this)->networkId = network;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocManager::ztxOutFields(KoDbZtxFiler* filer) const
{
    assertReadEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kGroupSubclass, u"KoDbAssocManager");
    (void)filer->writeInt32(kGroupInt32, kRecordVersion);
    (void)filer->writeObjectId(kGroupSoftPointer, impOf(this)->networkId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbAssocManager::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbAssocManager"))
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = readZtxRecordVersion(filer); status != Tarn::eOk)
        return status;
    KoDbObjectId network;
    if (const Tarn::ErrorStatus status = readZtxId(filer, kGroupSoftPointer, network); status != Tarn::eOk)
        return status;
    impOf(this)->networkId = network;
    return filer->filerStatus();
}

// The reactors of the databases

void KoDbAssocDatabaseReactorManager::addReactor(KoDbDatabase* database)
{
    if (!database || hasReactor(database))
        return;
    auto reactor = std::make_unique<KoDbAssocDatabaseEvaluationReactor>(database);
    kodbAddLockReactor(database, reactor.get());
    gReactors.push_back(std::move(reactor));
}

void KoDbAssocDatabaseReactorManager::removeReactor(const KoDbDatabase* database)
{
    if (!database)
        return;
    const auto found = std::find_if(gReactors.begin(), gReactors.end(),
                                    [database](const auto& reactor) { return reactor->database() == database; });
    if (found == gReactors.end())
        return;
    std::unique_ptr<KoDbAssocDatabaseEvaluationReactor> reactor = std::move(*found);
    gReactors.erase(found);
    kodbRemoveLockReactor(database, reactor.get());
}

bool KoDbAssocDatabaseReactorManager::hasReactor(const KoDbDatabase* database)
{
    return std::any_of(gReactors.begin(), gReactors.end(),
                       [database](const auto& reactor) { return reactor->database() == database; });
}

void KoDbAssocDatabaseReactorManager::addRxEventReactor()
{
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    if (gEventReactor || !events)
        return;
    gEventReactor = std::make_unique<KoAssocEventReactor>();
    events->addReactor(gEventReactor.get());
}

void KoDbAssocDatabaseReactorManager::removeRxEventReactor()
{
    if (!gEventReactor)
        return;
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        events->removeReactor(gEventReactor.get());
    gEventReactor.reset();
}

bool KoDbAssocDatabaseReactorManager::isPrintingEvaluationMessages()
{
    return gPrintEvaluationMessages;
}

void KoDbAssocDatabaseReactorManager::setPrintEvaluationMessages(bool print)
{
    gPrintEvaluationMessages = print;
}
