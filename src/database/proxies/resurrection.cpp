// Proxies turned back into objects of their real classes once a module defines them again.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/entity_from_list.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy_counts.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zombie_guts.h>
#include <kodb/database/resbuf/entity_list.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/document_switch.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/objects/object_imp.h"
#include "database/proxies/class_map.h"
#include "database/proxies/proxy_class.h"
#include "database/proxies/proxy_records.h"
#include "database/proxies/record_image.h"

#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace kodb::proxies {

namespace {

// The newest format whose data the library can read.
constexpr std::int32_t kNewestReadableVersion = KoDb::kZsf2010;

// Looks up the class number kept in the guts in the database's class map. Null means that there is
// still nothing real to build, because the proxy has no database or its class is not defined.
// makeRealObject takes that as an ordinary outcome and not as an error.
KoRxClass* realClassOf(const KoDbObject& proxy, const KoDbZombieGuts& guts)
{
    KoDbDatabase* database = proxy.database();
    if (!database)
        return nullptr;
    KoRxClass* aClass = classMapOf(*database).classOf(static_cast<std::int32_t>(guts.realClassNumber()));
    // The map may answer with one of the two proxy classes. Creating such an object would only
    // turn one proxy into another, so that answer counts as no real class.
    if (!aClass || aClass == KoDbZombieEntity::desc() || aClass == KoDbZombieObject::desc())
        return nullptr;
    return aClass;
}

// Exchange data go through an entity list: the proxy's common groups and the kept groups of the real class.
Tarn::ErrorStatus remakeFromGroups(const KoDbObject& proxy, KoRxClass* aClass, KoDb::KoDbZsfVersion version,
                                   KoDb::MaintenanceReleaseVersion maintenance, KoDbObject*& made)
{
    made = nullptr;
    BagOutFiler out;
    out.setZsfVersion(version, maintenance);
    // The qualified calls bypass virtual dispatch: the base class writes its common groups, and no
    // override in the proxy classes can add groups of its own. The kept groups of the real class
    // then follow from the guts.
    const auto* entity = KoDbEntity::cast(&proxy);
    Tarn::ErrorStatus status = entity ? entity->KoDbEntity::ztxOutFields(&out) : proxy.KoDbObject::ztxOutFields(&out);
    if (status == Tarn::eOk && gutsOf(proxy))
        status = gutsOf(proxy)->ztxOutFields(&out);
    // The chain is taken before the status is looked at, so that Release gives it back on every
    // path, also when writing the groups failed halfway.
    resbuf* chain = out.getResBufChain();
    struct Release
    {
        resbuf* chain;
        ~Release() { (void)koutRelRb(chain); }
    } release{chain};
    if (status != Tarn::eOk)
        return status;
    std::int16_t paperSpace = 0;
    char16_t* layout = nullptr;
    std::int32_t error = 0;
    // The class is handed over, so the reader does not work it out from the list. The record name
    // at the head of the chain is then only skipped.
    made = kodb::createNonDBObjectFromKdsResbufChainImp(chain, paperSpace, layout, error, proxy.database(), version,
                                                        maintenance, aClass);
    // The space and the layout name are not needed here, but the string is the caller's to free.
    // When the read failed it is still null, which free accepts.
    std::free(layout);
    if (made)
        return Tarn::eOk;
    // Codes from 1000 up carry a status: 1003 becomes the status with the value 3. The small
    // codes, such as 8 or 36, have no status behind them and become eInvalidInput.
    return error >= 1000 ? static_cast<Tarn::ErrorStatus>(error - 1000) : Tarn::eInvalidInput;
}

} // namespace

// Has three outcomes the caller must tell apart: an error, eOk with an object the caller then
// owns, and eOk with null when the real class is not defined. The proxy keeps its place in the
// database here; swapIn does the exchange.
Tarn::ErrorStatus makeRealObject(KoDbObject& proxy, KoDbZombieGuts& guts, KoDbObject*& made)
{
    made = nullptr;
    // The version is checked before the class, so data in a format newer than the library reads
    // give an error even when the class is undefined.
    if (static_cast<std::int32_t>(guts.version()) > kNewestReadableVersion)
        return Tarn::eInvalidZsfVersion;
    KoRxClass* aClass = realClassOf(proxy, guts);
    if (!aClass)
        return Tarn::eOk;
    if (guts.gutsKind() == KoDbZombieGuts::kExchangeGuts)
        return remakeFromGroups(proxy, aClass, guts.version(), guts.maintenance(), made);
    std::unique_ptr<KoDbObject> real(KoDbObject::cast(aClass->create()));
    if (!real)
        return Tarn::eWrongObjectType;
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // The proxy is written out and read back into the new object in the version and
        // maintenance release of the kept data, since the real class has to see the layout it was
        // saved in. The block ends the image's life before the result is judged.
        RecordImage image(proxy.database(), guts.version(), guts.maintenance());
        status = image.write(proxy);
        if (status == Tarn::eOk)
            status = image.read(*real, proxy);
    }
    // A half-read object is deleted by its unique_ptr here, and made stays null.
    if (status != Tarn::eOk)
        return status;
    made = real.release();
    return Tarn::eOk;
}

// Swaps a real object in for an open proxy. The proxy is gone on eOk; otherwise it stays and is closed.
Tarn::ErrorStatus swapIn(KoDbObject* proxy, KoDbObject* made)
{
    // Everything needed from the proxy is read before the handover, because the proxy is deleted
    // further down while the owner, class number and kind are still in use.
    const KoDbObjectId owner = proxy->ownerId();
    // The counts by application lose the proxy once it is gone.
    KoDbDatabase* database = proxy->database();
    const KoDbZombieGuts* guts = gutsOf(*proxy);
    const std::uint32_t number = guts ? guts->realClassNumber() : 0;
    const std::int32_t kind = proxyCountKind(*proxy);
    // An erased proxy does not lower the counts when it goes.
    const bool counted = !proxy->isErased();
    // Here eObjectToBeDeleted is the success answer: the new object has taken the proxy's place
    // and the caller must delete the proxy. Any other status means that no swap took place, and a
    // plain eOk is therefore turned into eCannotBeResurrected below.
    const Tarn::ErrorStatus status = proxy->handOverTo(made, true, true);
    if (status != Tarn::eObjectToBeDeleted) {
        delete made;
        (void)proxy->close();
        return status == Tarn::eOk ? Tarn::eCannotBeResurrected : status;
    }
    if (KoDbGlobals* globals = database ? getGlobalsOf(database) : nullptr; globals && counted)
        globals->GetZombieArrayPtr()->removeProxyObject(number, database, kind);
    delete proxy;
    if (!owner.isNull())
        (void)made->setOwnerId(owner);
    // Runs while the new object is still open. If it is an entity, it receives the moves made
    // while it was a proxy, which its kept data know nothing of.
    applyProxyEntityData(*made);
    (void)made->close();
    return Tarn::eOk;
}

// Takes a proxy that is open for write and uses it up: on return it has been either closed or
// deleted, so the caller must not touch or close it again.
Tarn::ErrorStatus resurrectOpenProxy(KoDbObject* proxy)
{
    KoDbObject* made = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    // The object must be one of the two proxy kinds, since the second cast is used without a
    // check. Callers test with isZombie first.
    if (auto* entity = KoDbZombieEntity::cast(proxy))
        status = entity->resurrectMe(made);
    else
        status = KoDbZombieObject::cast(proxy)->resurrectMe(made);
    // eOk without an object means that the real class is not defined. For a caller that asked for
    // the swap this is a failure, so it becomes eCannotBeResurrected.
    if (status != Tarn::eOk || !made) {
        (void)proxy->close();
        return status != Tarn::eOk ? status : Tarn::eCannotBeResurrected;
    }
    return swapIn(proxy, made);
}

} // namespace kodb::proxies

// Only builds the real object and leaves the proxy as it is. Without guts there is nothing to
// build from, and the answer is eOk with null.
Tarn::ErrorStatus KoDbZombieObject::resurrectMe(KoDbObject*& newObject)
{
    newObject = nullptr;
    if (!mGuts)
        return Tarn::eOk;
    return mGuts->resurrect(newObject);
}

Tarn::ErrorStatus KoDbZombieEntity::resurrectMe(KoDbObject*& newObject)
{
    newObject = nullptr;
    if (!mGuts)
        return Tarn::eOk;
    // While the real entity is made, the host shows proxies as the recorded graphics say.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // The host gives the address of the variable itself, so writing through this pointer changes
    // the setting for everything that reads it until it is put back.
    auto* show = host ? static_cast<std::int32_t*>(host->tarnInternalGetvar(u"showproxygraphics")) : nullptr;
    const bool follows = show && database() && database()->saveproxygraphics() == 1;
    const std::int32_t kept = show ? *show : 0;
    // The values are those showProxyGraphics reads: 0 shows nothing, 1 the full graphics, 2 the
    // box. A proxy that recorded only its bounding box thus sets 2.
    if (follows)
        *show = graphicsKind() == kNoGraphics ? 0 : graphicsKind() == kBoundingBox ? 2 : 1;
    const Tarn::ErrorStatus status = mGuts->resurrect(newObject);
    // Restored whatever the status is. A return placed between the two assignments would leave the
    // host with the proxy's setting.
    if (follows)
        *show = kept;
    return status;
}

namespace kodb {

namespace {

constexpr std::int16_t kSpaceGroup = 67;

// Groups are not made from lists: their members are named by the group's own operations.
KoRxClass* groupClass()
{
    KoRxDictionary* classes = korxSysClasses();
    return classes ? KoRxClass::cast(classes->getAt(u"KoDbGroup")) : nullptr;
}

bool hasGroup(const resbuf* chain, std::int16_t code)
{
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == code)
            return true;
    return false;
}

// 1 (paper space) while the drawing shows a layout and the host works in its paper-space viewport, else 0.
std::int16_t shownSpace(KoDbDatabase* database)
{
    // With tilemode on, the drawing shows model space, so the host need not be asked.
    if (!database || database->tilemode())
        return 0;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    std::int32_t viewport = 0;
    return internal && internal->currentViewportNumber(viewport) && viewport == 1 ? 1 : 0;
}

} // namespace
} // namespace kodb

// Adds the missing space group only to a list that whatIsInThisResbufChain answers 1 for. In every
// other case the chain stays as it was and errorCode is 0; 8 means that no group could be
// allocated. The new group becomes part of the chain and is released with it, unless the caller
// cuts it off first.
void checkAndFixVisibility(resbuf* chain, std::int16_t& errorCode, KoDbDatabase* database)
{
    errorCode = 0;
    KoRxClass* described = nullptr;
    std::int16_t classError = 0;
    if (!chain || whatIsInThisResbufChain(chain, described, classError, database) != 1 ||
        kodb::hasGroup(chain, kodb::kSpaceGroup))
        return;
    resbuf* space = koutNewRb(kodb::kSpaceGroup);
    if (!space) {
        errorCode = 8;
        return;
    }
    space->resval.rint = kodb::shownSpace(database);
    resbuf* last = chain;
    while (last->rbnext)
        last = last->rbnext;
    last->rbnext = space;
}

namespace kodb {

// Builds an object that is in no database and belongs to the caller, as does layoutName. On
// failure it answers null and sets errorCode: 8 for no chain, 36 when the class could not create
// an object, 1000 plus a status for read errors, or the code from the class lookup.
KoDbObject* createNonDBObjectFromKdsResbufChainImp(const resbuf* chain, std::int16_t& paperSpace, char16_t*& layoutName,
                                                   std::int32_t& errorCode, KoDbDatabase* database,
                                                   KoDb::KoDbZsfVersion version,
                                                   KoDb::MaintenanceReleaseVersion maintenance, KoRxClass* aClass)
{
    paperSpace = 0;
    layoutName = nullptr;
    errorCode = 0;
    if (!chain) {
        errorCode = 8;
        return nullptr;
    }
    // A list without its space is read as if it said the space the drawing shows. The group goes on the
    // caller's chain for the read only: the chain is given back as it came.
    resbuf* last = const_cast<resbuf*>(chain);
    // The last group is found before the fix, so whatever hangs behind it afterwards is exactly
    // what was added.
    while (last->rbnext)
        last = last->rbnext;
    std::int16_t spaceError = 0;
    checkAndFixVisibility(const_cast<resbuf*>(chain), spaceError, database);
    // A destructor does the cutting because there are many early returns below, and each must give
    // the chain back unchanged.
    struct TakeBackSpace
    {
        resbuf* last;
        ~TakeBackSpace()
        {
            (void)koutRelRb(last->rbnext);
            last->rbnext = nullptr;
        }
    } takeBack{last};
    if (!aClass) {
        std::int16_t classError = 0;
        if (whatIsInThisResbufChain(chain, aClass, classError, database) < 0) {
            errorCode = classError;
            return nullptr;
        }
    }
    const bool entity = aClass->isDerivedFrom(KoDbEntity::desc());
    BagInFiler in(chain, database);
    in.setZsfVersion(version, maintenance);
    if (entity && in.prescanOrderIndependentGroups() != Tarn::eOk) {
        errorCode = 1000 + static_cast<std::int32_t>(in.filerStatus());
        return nullptr;
    }
    // The leading groups name the record; the object reads what follows.
    for (int i = chain->restype == kodb::ztx::kEntityName ? 2 : 1; i > 0; --i) {
        // A list that starts with an entity name loses two groups here, that name and the record
        // name after it; other lists lose one.
        resbuf item{};
        if (in.readResBuf(&item) != Tarn::eOk) {
            errorCode = 1000 + static_cast<std::int32_t>(in.filerStatus());
            return nullptr;
        }
    }
    // The common groups of an entity may stand anywhere after its record name.
    if (entity)
        in.setEntityHeaderMode(true);
    std::unique_ptr<KoDbObject> made(KoDbObject::cast(aClass->create()));
    if (!made) {
        errorCode = 36;
        return nullptr;
    }
    // The unique_ptr deletes the group just created, and 1003 tells the caller of the refusal.
    if (KoRxClass* group = groupClass(); group && made->isKindOf(group)) {
        errorCode = 1003;
        return nullptr;
    }
    // Set before the read, so that groups in the list override them. The scale and visibility come
    // after the database defaults, so a list that is silent on them gives 1.0 and visible,
    // whatever the drawing's current settings are.
    if (auto* madeEntity = KoDbEntity::cast(made.get())) {
        if (database)
            madeEntity->setDatabaseDefaults(database);
        (void)madeEntity->setLinetypeScale(1.0, false);
        (void)madeEntity->setVisibility(KoDb::kVisible, false);
    }
    in.haltAtClassBoundries(true);
    Tarn::ErrorStatus status = made->ztxInFields(&in);
    // Running out of groups is the normal end of a list. Both the object and the filer must say
    // so; an end of file reported by the object alone remains an error.
    if (status == Tarn::eEndOfFile && in.filerStatus() == Tarn::eEndOfFile)
        status = Tarn::eOk;
    if (status != Tarn::eOk) {
        errorCode = 1000 + static_cast<std::int32_t>(status);
        return nullptr;
    }
    // A 3D solid made from a list refers to a history that is another solid's, not its own: it lets go of it.
    kodb::letGoOfReadHistory(made.get());
    // The space group added above is still on the chain, so its value arrives here too. With
    // several groups the last space counts, but the first layout name.
    for (const resbuf* item = chain; item; item = item->rbnext) {
        if (item->restype == kSpaceGroup)
            paperSpace = item->resval.rint;
        else if (item->restype == kodb::ztx::kLayoutName && item->resval.rstring && !layoutName)
            (void)koutNewString(item->resval.rstring, layoutName);
    }
    if (!layoutName)
        (void)koutNewString(u"", layoutName);
    return made.release();
}

} // namespace kodb

KoDbObject* createNonDBObjectFromKdsResbufChain(const resbuf* chain, std::int16_t& paperSpace, char16_t*& layoutName,
                                                std::int32_t& errorCode, KoDbDatabase* database,
                                                KoDb::KoDbZsfVersion version,
                                                KoDb::MaintenanceReleaseVersion maintenance)
{
    return kodb::createNonDBObjectFromKdsResbufChainImp(chain, paperSpace, layoutName, errorCode, database, version,
                                                        maintenance, nullptr);
}

namespace kodb {

namespace {

// Every database reactor hears which objects came back, unless a deep clone is under way.
void notifyProxyResurrection(KoDbDatabase& database, const char16_t* application, KoArray<KoDbObjectId>& ids)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    if (!imp || imp->inDeepClone())
        return;
    KoArray<KoDbDatabaseReactor*>& reactors = imp->reactors();
    const int count = reactors.length();
    // The length is checked again on every turn because a reactor may change the list while it is
    // called. Reactors added meanwhile wait for the next notice, and a shortened list is not read
    // past its end.
    for (int index = 0; index < count && index < reactors.length(); ++index)
        if (KoDbDatabaseReactor* reactor = reactors[index])
            reactor->proxyResurrectionCompleted(&database, application ? application : u"", ids);
}

} // namespace

/// Brings back, as objects of their real classes, the proxies whose classes modules registered since the last
/// load; answers how many came back.
std::int32_t resurrectProxies(KoDbDatabase& database)
{
    KoRxClassDictionary& classes = classMapOf(database);
    std::set<std::uint32_t> numbers;
    // The reactors are told of the first application that brought a class back.
    const char16_t* application = nullptr;
    // The first pass only collects the numbers of classes that became real and updates their
    // records; no object is touched before all the numbers are known.
    for (std::int32_t i = 0; i < korxNumNewClasses(); ++i) {
        KoRxClass* aClass = korxNthNewClass(i);
        if (!aClass || !aClass->isDerivedFrom(KoDbObject::desc()))
            continue;
        const std::int32_t number = classes.getIDfor(aClass);
        // Numbers below the first custom one are passed over, as is a class for which the map
        // leads back from its number to another class.
        KoDbClassInfo* info = number >= KoRxClassDictionary::kFirstCustomNumber ? classes.classInfo(number) : nullptr;
        if (!info || classes.classOf(number) != aClass)
            continue;
        info->proxyFlags = static_cast<std::uint32_t>(aClass->proxyFlags());
        info->appName = internText(aClass->appName());
        info->isPlaceholder = false;
        if (!application)
            application = info->appName;
        numbers.insert(static_cast<std::uint32_t>(number));
    }
    // Without a matching class the handle table is not walked and no reactor is called.
    if (numbers.empty())
        return 0;
    // The stubs are collected first, so that the table is not being iterated while objects are
    // exchanged in it.
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&database)->handleTable());
    for (iterator.start(true); !iterator.done(); iterator.step(true))
        stubs.push_back(iterator.stub());
    KoArray<KoDbObjectId> resurrected;
    for (KoDbStub* stub : stubs) {
        // Only objects already in memory are considered; nothing is loaded for this.
        if (stub->isForwarding() || !stub->residentObject())
            continue;
        KoDbObject* object = nullptr;
        if (stub->openKoDbObject(object, KoDb::kForWrite, true, true) != Tarn::eOk)
            continue;
        const KoDbZombieGuts* guts = gutsOf(*object);
        if (!isZombie(*object) || !guts || numbers.count(guts->realClassNumber()) == 0) {
            (void)object->close();
            continue;
        }
        // No close follows, whatever the answer, because resurrectOpenProxy has already closed or
        // deleted the object. The stub remains valid and gives the id under which the new object
        // is found.
        if (proxies::resurrectOpenProxy(object) == Tarn::eOk)
            resurrected.append(KoDbObjectId(stub));
    }
    // Once a class has matched, the reactors are called even if no proxy came back; the list is
    // then empty.
    notifyProxyResurrection(database, application, resurrected);
    return resurrected.length();
}

} // namespace kodb

// Brings back one proxy on request. An object that is no proxy answers eOk, since there is nothing
// left to do for it.
Tarn::ErrorStatus kodbResurrectMeNow(const KoDbObjectId& id)
{
    if (id.isNull())
        return Tarn::eInvalidInput;
    // The proxy's document is made current (or locked) for the time of the work.
    const KoDbDocumentSwitchGuard document(id.database());
    if (document.lockStatus() != Tarn::eOk)
        return Tarn::eInvalidContext;
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForWrite, true); status != Tarn::eOk)
        return status;
    if (!kodb::isZombie(*object)) {
        (void)object->close();
        return Tarn::eOk;
    }
    const KoDbZombieGuts* guts = kodb::gutsOf(*object);
    // Checked up front, so that a missing class record and a too new format both answer
    // eCannotBeResurrected. Data in exactly the newest readable version pass.
    if (!guts || !kodb::proxies::realClassInfo(*object, guts) ||
        guts->version() > kodb::proxies::kNewestReadableVersion) {
        (void)object->close();
        return Tarn::eCannotBeResurrected;
    }
    return kodb::proxies::resurrectOpenProxy(object);
}
