// A database's watch over the modules that come and go: the objects of a module that goes are turned into proxies
// while its code is still there, and the proxies of the classes that a module brings are turned back.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zombie_guts.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/document_switch.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>
#include <kodb/runtime/modules/rx_gen_hand.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/proxies/class_map.h"
#include "database/proxies/proxy_class.h"
#include "database/proxies/proxy_records.h"
#include "database/proxies/record_image.h"
#include "runtime/classes/runtime_state.h"
#include "runtime/modules/imp_dynamic_linker.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace kodb {

namespace {

// Up to this many classes are looked up in a list; more go into a set.
constexpr std::size_t kLinearSearchLimit = 10;

class ClassSet
{
public:
    explicit ClassSet(std::vector<KoRxClass*> classes) : mList(std::move(classes))
    {
        if (mList.size() > kLinearSearchLimit)
            mSet.insert(mList.begin(), mList.end());
    }
    bool contains(const KoRxClass* aClass) const
    {
        if (!mSet.empty())
            return mSet.count(const_cast<KoRxClass*>(aClass)) != 0;
        return std::find(mList.begin(), mList.end(), aClass) != mList.end();
    }
    bool empty() const { return mList.empty(); }

private:
    std::vector<KoRxClass*> mList;
    std::unordered_set<KoRxClass*> mSet;
};

std::vector<KoDbStub*> stubsOf(KoDbDatabase& database)
{
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&database)->handleTable());
    for (iterator.start(true); !iterator.done(); iterator.step(true))
        stubs.push_back(iterator.stub());
    return stubs;
}

// The object of a stub that is in memory, loaded when it must be; null when there is none to have.
KoDbObject* residentObject(KoDbStub* stub)
{
    if (!stub || stub->isForwarding())
        return nullptr;
    KoDbObject* object = nullptr;
    if (stub->openKoDbObject(object, KoDb::kForRead, true, true) != Tarn::eOk || !object)
        return nullptr;
    (void)object->close();
    return object;
}

// Opens an object that is to become a proxy; when that fails, the host's listener hears of it and the open is
// tried once more.
Tarn::ErrorStatus openTellingTheHost(KoDbStub* stub, KoDb::OpenMode mode, KoDbObject*& object)
{
    Tarn::ErrorStatus status = stub->openKoDbObject(object, mode, true, true);
    if (status == Tarn::eOk)
        return status;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbHostDocumentListener* listener = host ? host->hostDocumentListener() : nullptr;
    if (!listener)
        return status;
    listener->objectOpenFailed(KoDbObjectId(stub));
    return stub->openKoDbObject(object, mode, true, true);
}

} // namespace

/// The application monitor of one database.
class KoDbAppMonitor : public KoRxDLinkerReactor
{
public:
    explicit KoDbAppMonitor(KoDbDatabase& database) : mDatabase(database) {}

    void rxAppLoaded(const char16_t*) override { (void)resurrectProxies(mDatabase); }
    void rxAppWillBeUnloaded(const char16_t* moduleName) override { prepareProxyGraphics(moduleName); }
    void rxAppUnloaded(const char16_t* moduleName) override { convertObjectsOfDeletedClasses(moduleName); }
    void rxAppUnloadAborted(const char16_t*) override { mPrepared.clear(); }

private:
    void prepareProxyGraphics(const char16_t* moduleName);
    void convertObjectsOfDeletedClasses(const char16_t* moduleName);

    KoDbDatabase& mDatabase;
    // The graphics recorded for each entity of the module that goes, while it could still draw them.
    std::map<KoDbStub*, std::vector<std::uint8_t>> mPrepared;
};

void KoDbAppMonitor::prepareProxyGraphics(const char16_t* moduleName)
{
    mPrepared.clear();
    KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current();
    const KoRxObject* module = linker ? linker->moduleHandlePtr(moduleName) : nullptr;
    if (!module)
        return;
    std::vector<KoRxClass*> found;
    if (classMapOf(mDatabase).findClassesFromModule(module, found) == 0)
        return;
    const ClassSet classes(std::move(found));
    for (KoDbStub* stub : stubsOf(mDatabase)) {
        KoDbObject* object = residentObject(stub);
        if (!object || isZombie(*object) || !classes.contains(object->isA()))
            continue;
        const auto* entity = KoDbEntity::cast(object);
        if (!entity) {
            mPrepared[stub];
            continue;
        }
        KoDbObject* opened = nullptr;
        if (openTellingTheHost(stub, KoDb::kForRead, opened) != Tarn::eOk)
            continue;
        mPrepared[stub] = recordGraphicsForSave(*entity, KoDb::kZsfCurrent);
        (void)opened->close();
    }
}

namespace proxies {

// Turns one object into a proxy of its class's number through its record, in place: the proxy takes over its
// id, handle, data, extended data and extension dictionary. A failure leaves the object as it was.
Tarn::ErrorStatus convertObjectToProxy(KoDbDatabase& database, KoDbObject* object, std::int32_t number,
                                       const std::vector<std::uint8_t>* prepared)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    KoDbStub* stub = object->objectId().stub();
    KoDbObject* opened = nullptr;
    Tarn::ErrorStatus status = openTellingTheHost(stub, KoDb::kForWrite, opened);
    if (status != Tarn::eOk)
        return status;
    RecordImage image(&database, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    if ((status = image.write(*object)) != Tarn::eOk) {
        (void)object->close();
        return status;
    }
    std::unique_ptr<KoDbObject> proxy = newProxyForBinaryRecord(database, number);
    if (!proxy) {
        (void)object->close();
        return Tarn::eOutOfMemory;
    }
    status = image.read(*proxy, *object);
    if (status != Tarn::eOk) {
        (void)object->close();
        return status;
    }
    if (prepared && !prepared->empty())
        (void)takeRecordGraphics(*proxy, prepared->data(), static_cast<std::uint32_t>(prepared->size()));
    status = object->handOverTo(proxy.get(), true, true);
    if (status != Tarn::eObjectToBeDeleted) {
        (void)object->close();
        return status;
    }
    delete object;
    KoDbObject* made = proxy.release();
    (void)made->close();
    return Tarn::eOk;
}

} // namespace proxies

namespace {

// The code of modules whose objects could not all become proxies: it stays mapped for the whole process, past
// the library's own teardown at exit, which still deletes the classes that code defines. So the list is never
// destroyed.
// Thread rule: the module loader's, which runs on one thread at a time.
std::vector<std::unique_ptr<kodb::platform::Module>>& keptModules()
{
    static auto* kept = new std::vector<std::unique_ptr<kodb::platform::Module>>;
    return *kept;
}

// An object that stays of its class keeps the class registered and the module's code mapped.
void keepClassAndModule(KoRxClassDictionary& classes, const KoRxClass* aClass, const char16_t* moduleName)
{
    std::vector<KoRxClass*>& deleted = runtimeState().deletedClasses;
    deleted.erase(std::remove(deleted.begin(), deleted.end(), aClass), deleted.end());
    (void)classes.getIDfor(aClass);
    KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current();
    if (KoRxGenHand* record = linker ? linker->moduleHandlePtr(moduleName) : nullptr)
        if (std::unique_ptr<kodb::platform::Module> module = record->releaseModule())
            keptModules().push_back(std::move(module));
}

} // namespace

void KoDbAppMonitor::convertObjectsOfDeletedClasses(const char16_t* moduleName)
{
    std::map<KoDbStub*, std::vector<std::uint8_t>> prepared;
    prepared.swap(mPrepared);
    KoRxClassDictionary& classes = classMapOf(mDatabase);
    std::map<const KoRxClass*, std::int32_t> givenUp;
    for (std::int32_t i = 0; i < korxNumDeletedClasses(); ++i) {
        const KoRxClass* aClass = korxNthDeletedClass(i);
        if (!aClass || !aClass->isDerivedFrom(KoDbObject::desc()))
            continue;
        if (const std::int32_t number = classes.giveUpClass(aClass); number != 0)
            givenUp[aClass] = number;
    }
    if (givenUp.empty())
        return;
    // Without the document's lock nothing is converted: the classes and the module's code stay for the objects.
    const KoDbDocumentSwitchGuard document(&mDatabase);
    if (document.lockStatus() != Tarn::eOk) {
        for (const auto& [aClass, number] : givenUp)
            keepClassAndModule(classes, aClass, moduleName);
        return;
    }
    // Every object of a class that goes becomes a proxy, whether or not its graphics could be prepared.
    for (KoDbStub* stub : stubsOf(mDatabase)) {
        KoDbObject* object = residentObject(stub);
        if (!object || isZombie(*object))
            continue;
        const auto found = givenUp.find(object->isA());
        if (found == givenUp.end())
            continue;
        const auto entry = prepared.find(stub);
        if (proxies::convertObjectToProxy(mDatabase, object, found->second,
                                          entry == prepared.end() ? nullptr : &entry->second) != Tarn::eOk)
            keepClassAndModule(classes, found->first, moduleName);
    }
}

std::unique_ptr<KoRxDLinkerReactor> makeAppMonitor(KoDbDatabase& database)
{
    auto monitor = std::make_unique<KoDbAppMonitor>(database);
    if (KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current())
        linker->addDbAppMonitor(monitor.get());
    return monitor;
}

void dropAppMonitor(KoRxDLinkerReactor* monitor)
{
    if (!monitor)
        return;
    if (KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current())
        linker->removeDbAppMonitor(monitor);
}

} // namespace kodb
