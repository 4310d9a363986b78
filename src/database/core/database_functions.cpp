/*
 * Gives callers plain functions that read or change the state of a drawing database or ask the
 * host and loaded modules for something. A request goes from the public database to its
 * implementation object, header or globals, or from the host services to their internal services;
 * where a link is missing, the function answers with an error status, false, zero or a null id.
 * Writes of the modification flags take a second path: after the globals change, both writers
 * report the old and new value to DbmodChanges::noted, which updates the calling thread's chain of
 * watches. A new writer of these flags has to report likewise, or takeBack would miss its change.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/modules/rx_gen_hand.h>

#include "database/core/database_imp.h"
#include "database/core/dbmod_changes.h"
#include "database/core/notification_suppression.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/proxies/class_map.h"
#include "runtime/modules/imp_dynamic_linker.h"

Tarn::ErrorStatus kodbGetExtnames(bool& flag, const KoDbDatabase* database)
{
    if (!database)
        return Tarn::eInvalidInput;
    flag = database->extnames();
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbSetExtnames(KoDbDatabase* database, bool flag)
{
    return database ? database->setExtnames(flag) : Tarn::eInvalidInput;
}

// Answers eOk for every id that is not null, even when nothing was marked because the id has no
// database or its database is not tracking references. The status therefore does not tell whether
// the flag was set.
Tarn::ErrorStatus kodbSetReferenced(KoDbObjectId id)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbImpDatabase* imp = KoDbImpDatabase::of(id.database());
    if (imp && imp->tracksReferencedObjects())
        id.stub()->setFlag(KoDbStub::kReferenced, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbSetPlotStyleMode(KoDbDatabase* database, bool flag)
{
    return database ? database->setPlotStyleMode(flag) : Tarn::eInvalidInput;
}

std::int32_t kodbGetDbmod(const KoDbDatabase* database)
{
    const KoDbGlobals* globals = getGlobalsOf(database);
    return globals ? globals->dbmod() : 0;
}

// Replaces the whole flag word, where changeDbmod touches only chosen bits. The result 0 can mean
// either that no flag was set before or that there are no globals.
std::int32_t kodbSetDbmod(KoDbDatabase* database, std::int32_t flags)
{
    KoDbGlobals* globals = getGlobalsOf(database);
    if (!globals)
        return 0;
    const std::int32_t previous = globals->exchangeDbmod(flags);
    kodb::DbmodChanges::noted(globals, previous, flags);
    return previous;
}

std::int32_t kodb::changeDbmod(KoDbDatabase* database, std::int32_t turnOn, std::int32_t turnOff)
{
    KoDbGlobals* globals = getGlobalsOf(database);
    if (!globals)
        return 0;
    const std::int32_t previous = globals->changeDbmod(turnOn, turnOff);
    // The new value is worked out from previous, not read again, so that a change another thread
    // makes in between is not credited to this one. A bit in both masks ends up on. With previous
    // 5, turnOn 2 and turnOff 4 the value is (5 & ~4) | 2 = 3.
    DbmodChanges::noted(globals, previous, (previous & ~turnOff) | turnOn);
    return previous;
}

namespace {

// Thread rule: each thread's watches of the modification flags are its own, innermost first.
thread_local kodb::DbmodChanges* tInnermostWatch = nullptr;

} // namespace

// mOuter takes the present innermost watch before the body puts this one in its place; the other
// order would link the watch to itself. The const_cast is there because takeBack later writes
// through mDatabase.
kodb::DbmodChanges::DbmodChanges(const KoDbDatabase* database)
    : mDatabase(const_cast<KoDbDatabase*>(database)), mGlobals(getGlobalsOf(database)), mOuter(tInnermostWatch)
{
    tInnermostWatch = this;
}

kodb::DbmodChanges::~DbmodChanges()
{
    stop();
}

void kodb::DbmodChanges::stop()
{
    // Makes a second call harmless: takeBack stops the watch first and the destructor stops it
    // again.
    if (!mWatching)
        return;
    // The walk holds the address of the link rather than the watch, so the same assignment unlinks
    // the innermost watch and one further out.
    mWatching = false;
    // Watches end innermost first; one that ended out of turn leaves the chain where it stands.
    for (DbmodChanges** link = &tInnermostWatch; *link; link = &(*link)->mOuter)
        if (*link == this) {
            *link = mOuter;
            break;
        }
}

void kodb::DbmodChanges::takeBack()
{
    // Has to come before the flags are restored, so that this watch does not note its own
    // restoration. Outer watches on the same globals stay in the chain and do note it, which
    // cancels the change in their records too.
    stop();
    if (!mGlobals || (mTurnedOn == 0 && mTurnedOff == 0))
        return;
    // In one step: a flag that another thread sets between a read and a write would be lost.
    (void)changeDbmod(mDatabase, mTurnedOff, mTurnedOn);
    // Cleared so that a second takeBack returns early instead of undoing flags that were set
    // since.
    mTurnedOn = mTurnedOff = 0;
}

// Folds one change into every watch of this thread on the same globals, keeping the net difference
// since each began. Going from 1 to 3 gives on = 2, so mTurnedOn becomes 2. Going back to 1 gives
// off = 2: mTurnedOn returns to 0, and mTurnedOff stays 0 because wasOn already held the bit.
void kodb::DbmodChanges::noted(const KoDbGlobals* globals, std::int32_t before, std::int32_t after)
{
    const std::int32_t on = after & ~before;
    const std::int32_t off = before & ~after;
    for (DbmodChanges* watch = tInnermostWatch; watch; watch = watch->mOuter) {
        if (watch->mGlobals != globals)
            continue;
        // A flag turned back to what it was when the watch began is no change of the watch's.
        const std::int32_t wasOn = watch->mTurnedOn;
        const std::int32_t wasOff = watch->mTurnedOff;
        // Uses the saved wasOn and wasOff because the next line needs the value of mTurnedOn from
        // before this assignment.
        watch->mTurnedOn = (wasOn | (on & ~wasOff)) & ~off;
        watch->mTurnedOff = (wasOff | (off & ~wasOn)) & ~on;
    }
}

bool kodbSetDrawInGhostColor(KoDbDatabase* database, bool flag)
{
    KoDbGlobals* globals = database ? getGlobalsOf(database) : nullptr;
    if (!globals)
        return false;
    const bool previous = globals->drawsInGhostColor();
    globals->setDrawsInGhostColor(flag);
    return previous;
}

namespace {

// Thread rule: as notification_suppression.h says.
std::uint64_t gSuppressionChanges = 0;

} // namespace

std::uint64_t kodb::notificationSuppressionChanges()
{
    return gSuppressionChanges;
}

bool kodbSetDbNotificationSuppression(KoDbDatabase* database, bool suppress)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return false;
    const bool previous = imp->notificationsDisabled();
    imp->setNotificationsDisabled(suppress);
    // Counts every call that reaches a database, even one that sets the value already in place. An
    // unequal count therefore means that the setter ran, not that the state differs.
    ++gSuppressionChanges;
    return previous;
}

Tarn::ErrorStatus kodbSetThumbnailBitmaps(KoDbDatabase* database, const void* bitmap, const void* secondBitmap)
{
    // A second bitmap without a first is refused, while two null pointers are passed on to the
    // database.
    if (!database || (!bitmap && secondBitmap))
        return Tarn::eInvalidInput;
    return database->setThumbnailBitmaps(bitmap, secondBitmap);
}

// Judges only objects in memory: an id whose object is not loaded answers false, whatever its
// class.
bool kodbIsCustomObject(const KoDbObjectId& id)
{
    if (id.isNull() || !id.isResident())
        return false;
    // Follows forwarding first, so that the object examined, and the database whose class map is
    // asked, are those the id finally leads to.
    const KoDbStub* stub = id.stub()->forwarded();
    const KoDbObject* object = stub ? stub->residentObject() : nullptr;
    KoDbDatabase* database = object ? object->database() : nullptr;
    if (!database)
        return false;
    return kodb::classMapOf(*database).getIDfor(object->isA()) >= KoRxClassDictionary::kFirstCustomNumber;
}

void kodbVerifyEntMatchesE(const KoDbEntity*) {}

namespace {

// Thread rule for this file: the vertical services are the host's, installed while no other thread uses the
// library; the query below is looked up in the loaded modules on first use, by the module loader's thread.
KoDbImpVerticalServices gVerticalServices;

} // namespace

KoDbImpVerticalServices::~KoDbImpVerticalServices() = default;

void KoDbImpVerticalServices::setVerticalFlags(std::uint32_t flags)
{
    mFlags = flags;
}

// The object is a static of the process, so callers share its flags and must not delete it.
KoDbImpVerticalServices* kodbVertVer()
{
    return &gVerticalServices;
}

void kodbTriggerTarnOctTreeReclassification()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr)
        internal->reclassifyOctTree();
}

bool kodbInternalGetComments(KoDbDatabase* database, const char16_t*& comments)
{
    // Set first so that the caller holds null, not an old pointer, when there is no database.
    comments = nullptr;
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    return imp && imp->documentProperties().comments(comments) == Tarn::eOk;
}

bool kodbInternalSetComments(KoDbDatabase* database, const char16_t* comments)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    // Null is refused rather than taken as a wish to clear the comments.
    if (!imp || !comments)
        return false;
    imp->documentProperties().setComments(comments);
    return true;
}

std::int32_t kodbUnitTypeToTarnkitUnit(std::uint32_t unitFormat)
{
    switch (unitFormat) {
    case KoFdImp::kScientific: return kodb::kScientificUnits;
    case KoFdImp::kDecimal: return kodb::kDecimalUnits;
    case KoFdImp::kEngineering: return kodb::kEngineeringUnits;
    case KoFdImp::kArchitectural: return kodb::kArchitecturalUnits;
    case KoFdImp::kFractional: return kodb::kFractionalUnits;
    // A format outside the five cases counts as decimal instead of being reported.
    default: return kodb::kDecimalUnits;
    }
}

// Wraps the text in place, "abc" becoming "%<abc>%". It does not look for existing markers, so a
// second call wraps the text again.
Tarn::ErrorStatus kodbAddMarker(std::u16string& text)
{
    text = u"%<" + text + u">%";
    return Tarn::eOk;
}

KoDbObjectId kodbiFontTableId(const KoDbDatabase* database)
{
    if (!database)
        return KoDbObjectId::kNull;
    return kodb::headerOf(database).filedObject(KoDbHeader::FiledObject::kFontTable);
}

// Takes the first 16-bit integer in the application's extended data and ignores items of other
// types. When it answers false, value keeps what the caller put there.
bool kodbGetExemptCheckFlag(const KoDbObject* object, std::int16_t& value)
{
    if (!object)
        return false;
    resbufPointer data(object->xData(u"TARN_EXEMPT_FROM_CAD_STANDARDS"));
    for (const resbuf* item = data.get(); item; item = item->rbnext)
        if (item->restype == kodb::ztx::kXDataInteger16) {
            value = item->resval.rint;
            return true;
        }
    return false;
}

namespace {

TarnInternalServices* internalServices()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->tarnInternalServices() : nullptr;
}

} // namespace

Tarn::ErrorStatus kodbSetViewportVisualStyle(const KoDbObjectId& visualStyle)
{
    TarnInternalServices* internal = internalServices();
    // The status without internal services differs from the one kodbSetBreak3dQueueForRegen gives,
    // so callers can't test both functions for the same code.
    return internal ? internal->setViewportVisualStyle(visualStyle) : Tarn::eNotImplementedYet;
}

KoDbObjectId kodbGetViewportVisualStyle()
{
    KoDbObjectId visualStyle;
    if (TarnInternalServices* internal = internalServices())
        internal->viewportVisualStyle(visualStyle);
    return visualStyle;
}

Tarn::ErrorStatus kodbSetBreak3dQueueForRegen(bool breakUp)
{
    TarnInternalServices* internal = internalServices();
    return internal ? internal->setBreak3dQueueForRegen(breakUp) : Tarn::eNotApplicable;
}

std::int32_t kodbFindClassesFromModule(KoDbDatabase* database, const char16_t* moduleName, KoArray<KoRxClass*>& classes)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current();
    // Looks at the class map slot directly, so a drawing that has no class map yet answers 0 and
    // is not given one.
    if (!imp || !moduleName || !linker || !imp->classMapSlot())
        return 0;
    const KoRxObject* module = linker->moduleHandlePtr(moduleName);
    if (!module)
        return 0;
    std::vector<KoRxClass*> found;
    const std::int32_t count = imp->classMapSlot()->findClassesFromModule(module, found);
    // Appends to the caller's array, which keeps its earlier entries; the returned count covers
    // this search alone.
    for (KoRxClass* aClass : found)
        classes.append(aClass);
    return count;
}

namespace {

bool moduleIsLoaded(const char16_t* moduleName)
{
    KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current();
    return linker && linker->moduleHandlePtr(moduleName);
}

} // namespace

bool kodbIsDgnToZsfInProgress()
{
    using Query = bool (*)();
    static Query query = nullptr;
    // Only a successful lookup is kept, so the search is repeated on each call until the module
    // offers the entry.
    if (!query)
        query = reinterpret_cast<Query>(kodb::loadedModuleEntry(u"kodgnio.pbx", "Dgn2ZsfInProgress"));
    return query && query();
}

bool isFinalized(const void* object)
{
    using Query = bool (*)(const void*);
    // Looked up on every call, unlike the cached query above. The cast must match the signature of
    // the module's function, since nothing checks it.
    const auto query = reinterpret_cast<Query>(kodb::loadedModuleEntry(u"kodbmgd.dll", "isFinalized"));
    if (!query)
        return false;
    // Under a full host the managed layer answers only with its own module in place.
    static const bool fullHost = internalServices() != nullptr;
    // fullHost is settled once, by the first call that finds the query, while the presence of this
    // module is checked on each call.
    if (fullHost && !moduleIsLoaded(u"komgd.dll"))
        return false;
    return query(object);
}
