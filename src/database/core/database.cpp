#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/core/lock.h>

#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/basics/date.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include <kodb/foundation/basics/fatal.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "foundation/basics/held_exception.h"
#include "runtime/host/host_state.h"

#include <algorithm>
#include <new>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbDatabase, KoRxObject)

namespace {

// Thread rule for this file: databases are made and deleted on one thread at a time (the guide says so), since
// making one joins it to the current document's globals, tells the event reactors and lists it among the active
// databases; so the identifiers, the count, the list and the documents' undo controller need no guard.
std::uint64_t gLastRuntimeId = 0;
std::int32_t gLiveDatabases = 0;

} // namespace

KoArray<KoDbDatabase*>& kodbActiveDatabaseArray()
{
    static KoArray<KoDbDatabase*> live(0, 8);
    return live;
}

std::uint64_t kodbRuntimeId(const KoDbDatabase* database)
{
    return database ? database->imp()->runtimeId() : 0;
}

std::int32_t kodb::defaultDrawingMeasurement(KoDbDatabase& database)
{
    // A new drawing of a host with documents follows the document the user is working in.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    TarnDocumentManager* documents = internal ? internal->documentManager() : nullptr;
    KoDbDatabase* current = host ? host->workingDatabase() : nullptr;
    if (database.imp()->buildingDefaultDrawing() && documents && documents->curDocument() && current &&
        current != &database)
        return current->measurement();
    return database.measurement();
}

std::int32_t kodb::liveDatabaseCount()
{
    return gLiveDatabases;
}

namespace {

// A host that keeps no documents makes every database one without a document.
bool belongsToNoDocument(bool noDocument)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    return noDocument || !host || (internal && !internal->documentManager());
}

// The undo controller of the documents, made once for the process when the host has none. Held by pointer: the
// library's teardown frees it, after the destructors of statics may have run.
KoDbImpUndoController* gProcessController = nullptr;

KoDbUndoController* documentUndoController(KoDbHostApplicationServices& host)
{
    KoDbUndoController* controller = host.defaultUndoController();
    if (!controller) {
        if (!gProcessController)
            gProcessController = new KoDbImpUndoController(nullptr);
        controller = gProcessController;
        host.setDefaultUndoController(controller);
    }
    return controller;
}

} // namespace

void kodb::releaseDocumentUndoController()
{
    delete gProcessController;
    gProcessController = nullptr;
}

namespace {

// Everything that a database holds and tells of itself goes, as at its end. Also for a database whose
// construction failed midway: it then lets go of what it had taken so far.
void releaseDatabase(KoDbDatabase* database, KoDbImpDatabase* imp)
{
    // Every undo controller that lists the database hears it go through the broadcaster. Without one, only the
    // controller that the database shares can still be told.
    KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj();
    if (broadcaster) {
        // Every listener is told; a listener's exception cannot go on from the end of the database.
        try {
            broadcaster->sendDatabaseToBeDestroyed(database);
        } catch (...) {
        }
    } else if (auto* controller = dynamic_cast<KoDbImpUndoController*>(imp->ownUndoController());
               controller && !imp->ownsUndoController())
        controller->editorReactor().removeDatabase(database);
    KoArray<KoDbDatabase*>& live = kodbActiveDatabaseArray();
    int index = 0;
    if (live.find(database, index))
        live.removeAt(index);
    // A last dimension of the drawing goes first, while the drawing can still close it.
    if (KoDbGlobals* current = kodbCurrentGlobals(kodbHostApplicationServices()))
        current->forgetLastDimensionOf(database);
    if (KoDbGlobals* globals = imp->handleTable().globals()) {
        globals->forgetLastDimensionOf(database);
        globals->removeStandaloneDb(database);
    }
    delete imp;
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices(); host && host->workingDatabase() == database)
        host->setWorkingDatabase(nullptr);
    // Another thread may work in the database too; it must not keep it past its end.
    kodb::forgetWorkingDatabase(database);
}

} // namespace

KoDbDatabase::KoDbDatabase(bool buildDefaultDrawing, bool noDocument)
    : mImp(new KoDbImpDatabase(this, belongsToNoDocument(noDocument)))
{
    // The database keeps the globals of the document under which it was made; one without a document is listed
    // with them, so that it moves on when they go, and undoes its changes on its own.
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    mImp->handleTable().setGlobals(globals);
    // A construction that runs out of memory midway leaves nothing behind: no list of the globals, controller or
    // listener keeps a database that never came to be.
    try {
        if (mImp->hasNoDocument()) {
            if (globals)
                globals->addStandaloneDb(this);
            auto* controller = new KoDbImpUndoController(nullptr);
            mImp->setOwnUndoController(controller, true);
            controller->addDatabase(this);
        } else if (mImp->setUndoController(documentUndoController(*kodbHostApplicationServices())) != Tarn::eOk) {
            // Undo recorded under another document's globals would play back into that document.
            KODB_FATAL(u"the host's undo controller serves another document");
        }
        mImp->setDataLinkManager(kodb::makeDataLinkManager(this));
        KoDbDate now;
        now.getUniversalTime();
        mImp->header().storeValue(kodb::HeaderKey::kTducreate, kodb::HeaderValue::ofDate(now));
        mImp->header().storeValue(kodb::HeaderKey::kTduupdate, kodb::HeaderValue::ofDate(now));
        if (buildDefaultDrawing) {
            (void)mImp->buildDefaultZsf(true);
            if (kodb::createDefaultLayout(*this, 2, false) != Tarn::eOk)
                KODB_FATAL(u"the second layout of a new drawing cannot be made");
            mImp->setEmptyDrawing();
            mImp->fixupHeaderData();
        }
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
            broadcaster->sendDatabaseConstructed(this);
        kodbActiveDatabaseArray().append(this);
    } catch (...) {
        releaseDatabase(this, mImp);
        mImp = nullptr;
        throw;
    }
}

KoDbDatabase* newKoDbDatabase()
{
    return new (std::nothrow) KoDbDatabase(true, false);
}

void delKoDbDatabase(KoDbDatabase* database)
{
    delete database;
}

KoDbDataLinkManager* KoDbDatabase::getDataLinkManager() const
{
    return mImp->dataLinkManager();
}

KoDbDatabase::~KoDbDatabase()
{
    releaseDatabase(this, mImp);
    mImp = nullptr;
}

Tarn::ErrorStatus KoDbDatabase::addKoDbObject(KoDbObjectId& id, KoDbObject* object)
{
    if (object && object->isKindOf(KoDbEntity::desc()))
        return Tarn::eWrongObjectType;
    return mImp->addKoDbObject(id, object);
}

Tarn::ErrorStatus KoDbDatabase::addKoDbObject(KoDbObject* object)
{
    KoDbObjectId scratch;
    return addKoDbObject(scratch, object);
}

Tarn::ErrorStatus KoDbDatabase::getKoDbObjectId(KoDbObjectId& id, bool createIfNotFound, const KoDbHandle& handle,
                                                std::uint32_t)
{
    id.setNull();
    KoDbStub* stub = nullptr;
    if (!createIfNotFound) {
        stub = mImp->handleTable().find(handle);
        if (!stub)
            return Tarn::eUnknownHandle;
        id = stub;
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus status = mImp->handleTable().findOrAdd(stub, handle);
    if (status == Tarn::eOk)
        id = stub;
    return status;
}

KoDbHandle KoDbDatabase::handseed() const
{
    return mImp->handseed();
}

Tarn::ErrorStatus KoDbDatabase::setHandseed(const KoDbHandle& handle)
{
    mImp->setHandseed(handle);
    return Tarn::eOk;
}

std::int32_t KoDbDatabase::approxNumObjects() const
{
    return static_cast<std::int32_t>(mImp->handleTable().stubCount());
}

bool KoDbDatabase::undoRecording() const
{
    return mImp->undoRecording();
}

void KoDbDatabase::disableUndoRecording(bool disable)
{
    mImp->disableUndoRecording(disable);
}

KoDbUndoController* KoDbDatabase::undoController() const
{
    return mImp->activeUndoController();
}

KoDbTransactionManager* KoDbDatabase::transactionManager() const
{
    KoDbUndoController* controller = mImp->activeUndoController();
    return controller ? controller->transactionManager() : nullptr;
}

void KoDbDatabase::addReactor(KoDbDatabaseReactor* reactor) const
{
    if (!reactor)
        return;
    KoArray<KoDbDatabaseReactor*>& reactors = mImp->reactors();
    // A removal leaves a null entry; the highest one is reused.
    int freeEntry = -1;
    for (int index = reactors.length() - 1; index >= 0; --index) {
        if (reactors[index] == reactor)
            return;
        if (!reactors[index] && freeEntry < 0)
            freeEntry = index;
    }
    if (freeEntry >= 0)
        reactors[freeEntry] = reactor;
    else
        reactors.append(reactor);
}

void KoDbDatabase::removeReactor(KoDbDatabaseReactor* reactor) const
{
    KoArray<KoDbDatabaseReactor*>& reactors = mImp->reactors();
    int index = 0;
    if (reactor && reactors.find(reactor, index))
        reactors[index] = nullptr;
}

namespace {

using Filed = KoDbHeader::FiledObject;

KoDbObjectId filed(const KoDbImpDatabase* imp, Filed which)
{
    return imp->header().filedObject(which);
}

} // namespace

KoDbObjectId KoDbDatabase::regAppTableId() const
{
    return mImp->regAppTableId();
}

KoDbObjectId KoDbDatabase::namedObjectsDictionaryId() const
{
    return mImp->namedObjectsDictionaryId();
}

#define KODB_FILED_ID(getter, which)          \
    KoDbObjectId KoDbDatabase::getter() const \
    {                                         \
        return filed(mImp, Filed::which);     \
    }
KODB_FILED_ID(blockTableId, kBlockTable)
KODB_FILED_ID(layerTableId, kLayerTable)
KODB_FILED_ID(textStyleTableId, kTextStyleTable)
KODB_FILED_ID(linetypeTableId, kLinetypeTable)
KODB_FILED_ID(viewTableId, kViewTable)
KODB_FILED_ID(UCSTableId, kUcsTable)
KODB_FILED_ID(viewportTableId, kViewportTable)
KODB_FILED_ID(dimStyleTableId, kDimStyleTable)
KODB_FILED_ID(groupDictionaryId, kGroupDictionary)
KODB_FILED_ID(mLStyleDictionaryId, kMlineStyleDictionary)
KODB_FILED_ID(layoutDictionaryId, kLayoutDictionary)
KODB_FILED_ID(plotSettingsDictionaryId, kPlotSettingsDictionary)
KODB_FILED_ID(plotStyleNameDictionaryId, kPlotStyleNameDictionary)
KODB_FILED_ID(materialDictionaryId, kMaterialDictionary)
KODB_FILED_ID(visualStyleDictionaryId, kVisualStyleDictionary)
KODB_FILED_ID(colorDictionaryId, kColorDictionary)
KODB_FILED_ID(scaleListDictionaryId, kScaleListDictionary)
KODB_FILED_ID(byLayerLinetype, kByLayerLinetype)
KODB_FILED_ID(byBlockLinetype, kByBlockLinetype)
KODB_FILED_ID(continuousLinetype, kContinuousLinetype)
#undef KODB_FILED_ID

Tarn::ErrorStatus KoDbDatabase::getFilename(const char16_t*& name) const
{
    name = mImp->fileName() ? mImp->fileName()->c_str() : nullptr;
    return name ? Tarn::eOk : Tarn::eNotApplicable;
}

const char16_t* KoDbDatabase::originalFileName() const
{
    return mImp->originalFileName() ? mImp->originalFileName()->c_str() : nullptr;
}

KoDb::KoDbZsfVersion KoDbDatabase::originalFileVersion() const
{
    return mImp->fileVersions().original;
}

KoDb::MaintenanceReleaseVersion KoDbDatabase::originalFileMaintenanceVersion() const
{
    return mImp->fileVersions().originalMaintenance;
}

KoDb::KoDbZsfVersion KoDbDatabase::originalFileSavedByVersion() const
{
    return mImp->fileVersions().savedBy;
}

KoDb::MaintenanceReleaseVersion KoDbDatabase::originalFileSavedByMaintenanceVersion() const
{
    return mImp->fileVersions().savedByMaintenance;
}

KoDb::KoDbZsfVersion KoDbDatabase::lastSavedAsVersion() const
{
    return mImp->fileVersions().lastSavedAs;
}

KoDb::MaintenanceReleaseVersion KoDbDatabase::lastSavedAsMaintenanceVersion() const
{
    return mImp->fileVersions().lastSavedAsMaintenance;
}

std::int32_t KoDbDatabase::numberOfSaves() const
{
    return mImp->fileVersions().saves;
}

KoDb::MaintenanceReleaseVersion KoDbDatabase::maintenanceReleaseVersion() const
{
    return KoDb::kMReleaseCurrent;
}

bool KoDbDatabase::zsfFileWasSavedByCorvanexSoftware() const
{
    return mImp->fileVersions().savedByThisFamily;
}

bool KoDbDatabase::retainOriginalThumbnailBitmap() const
{
    return mImp->retainsOriginalThumbnail();
}

void KoDbDatabase::setRetainOriginalThumbnailBitmap(bool retain)
{
    mImp->setRetainsOriginalThumbnail(retain);
}

KoGsModel* KoDbDatabase::gsModel() const
{
    return mImp->graphicsModel();
}

void KoDbDatabase::setGsModel(KoGsModel* model)
{
    mImp->setGraphicsModel(model);
}

KoGsModel* KoDbDatabase::gsHighlightModel() const
{
    return mImp->highlightModel();
}

void KoDbDatabase::setGsHighlightModel(KoGsModel* model)
{
    mImp->setHighlightModel(model);
}

KoDbObjectId KoDbDatabase::xrefBlockId() const
{
    return mImp->xrefBlockId();
}

bool KoDbDatabase::xrefsChanged() const
{
    return mImp->xrefsChanged();
}

void KoDbDatabase::setXrefsChanged(bool changed)
{
    mImp->setXrefsChanged(changed);
}

std::int32_t KoDbDatabase::xrefChangeFlags() const
{
    return mImp->xrefChangeFlags();
}

void KoDbDatabase::setXrefChangeFlags(std::int32_t flags)
{
    mImp->setXrefChangeFlags(flags);
}

bool KoDbDatabase::keepXrefDependents() const
{
    return mImp->keepsXrefDependents();
}

void KoDbDatabase::setKeepXrefDependents(bool keep)
{
    mImp->setKeepsXrefDependents(keep);
}

bool KoDbDatabase::isXrefIncompatible() const
{
    return mImp->isXrefIncompatible();
}

void KoDbDatabase::setXrefIncompatible(bool incompatible)
{
    mImp->setXrefIncompatible(incompatible);
}

KoDbObjectId KoDbImpDatabase::namedObjectsDictionaryId() const
{
    return filed(this, Filed::kNamedObjectsDictionary);
}

void KoDbImpDatabase::setNamedObjectsDictionaryId(KoDbObjectId id)
{
    header().setFiledObject(Filed::kNamedObjectsDictionary, id);
}

KoDbObjectId KoDbImpDatabase::regAppTableId() const
{
    return filed(this, Filed::kRegAppTable);
}

void KoDbImpDatabase::setRegAppTableId(KoDbObjectId id)
{
    header().setFiledObject(Filed::kRegAppTable, id);
}

KoDbObjectId KoDbImpDatabase::modelSpaceId() const
{
    return filed(this, Filed::kModelSpace);
}

KoDbObjectId KoDbImpDatabase::paperSpaceId() const
{
    return filed(this, Filed::kPaperSpace);
}

void KoDbImpDatabase::setSpaceIds(KoDbObjectId modelSpace, KoDbObjectId paperSpace)
{
    header().setFiledObject(Filed::kModelSpace, modelSpace);
    header().setFiledObject(Filed::kPaperSpace, paperSpace);
}

KoDbImpDatabase::KoDbImpDatabase(KoDbDatabase* publicDatabase, bool noDocument)
    : mPublic(publicDatabase), mHandleTable(publicDatabase, true), mRuntimeId(++gLastRuntimeId), mNoDocument(noDocument)
{
    ++gLiveDatabases;
    mVerticalFlags = kodbVertVer()->verticalFlags();
}

KoDbImpDatabase::~KoDbImpDatabase()
{
    mTearingDown = true;
    // Without a drawing file open every member is in memory, and the groups can be taken off them at once.
    if (!mObjectReader)
        kodb::removeGroupReactorsFromMembers(mPublic);
    notifyGoodbye();
    // The databases of external references go first, each with its forwarding into them cut.
    for (KoDbDatabase* xref = mNextXref; xref;) {
        KoDbImpDatabase* imp = of(xref);
        KoDbDatabase* next = imp->xDbs();
        imp->resetXDbs();
        imp->nullOutForwardingStubs();
        delete xref;
        xref = next;
    }
    resetXDbs();
    kodb::forgetIndexCaches(mPublic);
    kodb::forgetCachedTextStyles(mPublic);
    kodb::clearArrowIdCache();
    clearWblockData();
    (void)closeAllObjects();
    // The database owns its objects: every one is told goodbye while all are still alive (a goodbye reaches the
    // persistent reactors, which are objects of this database), then each is deleted with its stub.
    KoDbHandleTableIterator iterator(mHandleTable);
    for (int pass = 0; pass < 2; ++pass) {
        for (iterator.start(); !iterator.done(); iterator.step()) {
            KoDbStub* stub = iterator.stub();
            if (stub->isForwarding())
                continue;
            KoDbObject* object = stub->residentObject();
            if (!object)
                continue;
            if (pass == 0)
                object->imp()->sayGoodbye();
            else
                delete object;
        }
    }
    if (mOwnsUndoController)
        delete mUndoController;
    if (mOwnsXrefUndoController)
        delete mXrefUndoController;
    --gLiveDatabases;
}

Tarn::ErrorStatus KoDbImpDatabase::addKoDbObject(KoDbObjectId& id, KoDbObject* object)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    if (!writeAllowed())
        return Tarn::eLockViolation;
    // The seed stays consumed even when the handle cannot be taken.
    const KoDbHandle handle = mHandseed;
    ++mHandseed;
    return addKoDbObjectAtKoDbHandle(&id, object, handle, true);
}

Tarn::ErrorStatus KoDbImpDatabase::addKoDbObjectAtKoDbHandle(KoDbObjectId* id, KoDbObject* object, KoDbHandle handle,
                                                             bool newObject)
{
    if (object) {
        if (!object->objectId().isNull())
            return Tarn::eAlreadyInDb;
        object->imp()->assertWriteEnabled(0, 0);
        if (newObject)
            kodb::undo::readyCreationRecord(this);
    }
    KoDbStub* stub = nullptr;
    const Tarn::ErrorStatus added = mHandleTable.findOrAdd(stub, handle);
    if (added != Tarn::eOk)
        return added;
    KoDbObject* present = nullptr;
    const Tarn::ErrorStatus taken = stub->getObject(present);
    if (taken == Tarn::eOk)
        return Tarn::eHandleInUse;
    if (taken != Tarn::ePermanentlyErased)
        return taken;
    if (stub->hasFlag(KoDbStub::kGivenBack)) {
        stub->setFlag(KoDbStub::kGivenBack, false);
        mHandleTable.adjustStubCount(1);
    }
    if (id)
        *id = stub;
    if (object) {
        object->imp()->attachToStub(stub, newObject);
        kodb::postPendingFields(*object);
        kodb::tableDataJoinedDatabase(*object);
        if (object->imp()->hasFurtherMark(KoDbImpObject::kBorrowedExtensionDictionary))
            kodb::adoptBorrowedExtensionDictionary(*object);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDatabase::closeAllObjects()
{
    KoDbHandleTableIterator iterator(mHandleTable);
    for (iterator.start(true); !iterator.done(); iterator.step(true)) {
        KoDbObject* object = iterator.stub()->residentObject();
        if (!object || iterator.stub()->isForwarding())
            continue;
        KoDbImpObject* imp = object->imp();
        if (!imp->isReadEnabled() || imp->isTransactionResident())
            continue;
        if (imp->isNotifyEnabled())
            (void)imp->close();
        if (imp->isWriteEnabled())
            (void)imp->close();
        while (imp->readerCount() > 0 && imp->isReadEnabled())
            (void)imp->close();
    }
    return Tarn::eOk;
}

bool KoDbImpDatabase::writeAllowed() const
{
    // A database without a document lets every context write.
    return mDocumentLock == nullptr || mDocumentLock->isMine();
}

void KoDbImpDatabase::disableUndoRecording(bool disable)
{
    if (disable)
        mUndoFlags &= ~kUndoRecordingOn;
    else
        mUndoFlags |= kUndoRecordingOn | kUndoRecordingEverOn;
}

KoDbUndoController* KoDbImpDatabase::activeUndoController() const
{
    return usesXrefUndoController() ? mXrefUndoController : mUndoController;
}

void KoDbImpDatabase::setOwnUndoController(KoDbUndoController* controller, bool owned)
{
    if (mOwnsUndoController && mUndoController != controller)
        delete mUndoController;
    mUndoController = controller;
    mOwnsUndoController = owned;
}

Tarn::ErrorStatus KoDbImpDatabase::setUndoController(KoDbUndoController* controller)
{
    auto* imp = dynamic_cast<KoDbImpUndoController*>(controller);
    if (imp && imp->globals() && imp->globals() != mHandleTable.globals())
        return Tarn::eNotFromThisDocument;
    setOwnUndoController(controller, false);
    if (imp)
        imp->addDatabase(mPublic);
    return Tarn::eOk;
}

void KoDbDatabase::disablePartialOpen()
{
    mImp->setPartialOpenAllowed(false);
}

void KoDbDatabase::forceWblockDatabaseCopy()
{
    mImp->setForcesWblockCopy(true);
}

// Attaching an external reference gives its database the controller that records the attach, from the start of
// the attach to its end, and takes it away again with null.
void KoDbImpDatabase::adoptXrefUndoController(KoDbUndoController* controller)
{
    if (mOwnsXrefUndoController && mXrefUndoController != controller)
        delete mXrefUndoController;
    mXrefUndoController = controller;
    mOwnsXrefUndoController = controller != nullptr;
}

KoDbObjectId KoDbImpDatabase::resolveSwappedId(KoDbObjectId id) const
{
    for (auto swap = mIdSwaps.rbegin(); swap != mIdSwaps.rend(); ++swap) {
        if (id == swap->first)
            id = swap->second;
        else if (id == swap->second)
            id = swap->first;
    }
    return id;
}

void KoDbImpDatabase::removeIdSwapsOf(const KoDbZsfUndoFiler* filer)
{
    std::erase_if(mIdSwaps, [filer](const IdSwap& swap) { return swap.filer == filer; });
}

KoArray<KoDbDatabaseReactor*>* KoDbImpDatabase::viewReactors(bool create)
{
    if (!mViewReactors && create)
        mViewReactors = std::make_unique<KoArray<KoDbDatabaseReactor*>>(0, 8);
    return mViewReactors.get();
}

namespace {

// Asked on every change of every object, before anything is set up to tell them: a drawing that nobody listens to
// passes its events at once.
bool anyListens(const KoArray<KoDbDatabaseReactor*>& reactors, const void* viewReactors,
                KoDbDatabaseReactor* const* slots)
{
    if (reactors.length() != 0 || viewReactors)
        return true;
    if (!slots)
        return false;
    // The slots taken together, without a branch for each.
    static_assert(KoDbImpDatabase::kInternalReactorSlots == 8);
    const auto word = [slots](int index) { return reinterpret_cast<std::uintptr_t>(slots[index]); };
    return (((word(0) | word(1)) | (word(2) | word(3))) | ((word(4) | word(5)) | (word(6) | word(7)))) != 0;
}

} // namespace

void KoDbImpDatabase::notifyReactors(DatabaseEvent event, const KoDbObject* object)
{
    if (mNotificationsDisabled || !anyListens(mReactors, mViewReactors.get(), nullptr))
        return;
    tellReactors(event, object, nullptr);
}

bool KoDbImpDatabase::notifyReactorsHeard(DatabaseEvent event, const KoDbObject* object)
{
    if (mNotificationsDisabled || !anyListens(mReactors, mViewReactors.get(), nullptr))
        return false;
    tellReactors(event, object, nullptr);
    return true;
}

bool KoDbImpDatabase::hearsModifyOrErase() const
{
    return anyListens(mReactors, mViewReactors.get(), mErasedSlots);
}

void KoDbImpDatabase::sendObjectModified(const KoDbObject* object)
{
    if (mNotificationsDisabled || !anyListens(mReactors, mViewReactors.get(), mModifiedSlots))
        return;
    tellReactors(DatabaseEvent::kModified, object, mModifiedSlots);
}

void KoDbImpDatabase::sendObjectErased(const KoDbObject* object, bool erased)
{
    if (mInDeepClone || !anyListens(mReactors, mViewReactors.get(), mErasedSlots))
        return;
    tellReactors(erased ? DatabaseEvent::kErased : DatabaseEvent::kUnerased, object, mErasedSlots);
}

void KoDbImpDatabase::tellReactors(DatabaseEvent event, const KoDbObject* object, KoDbDatabaseReactor* const* slots)
{
    auto tell = [&](KoDbDatabaseReactor* reactor) {
        switch (event) {
        case DatabaseEvent::kAppended: reactor->objectAppended(mPublic, object); break;
        case DatabaseEvent::kUnAppended: reactor->objectUnAppended(mPublic, object); break;
        case DatabaseEvent::kReAppended: reactor->objectReAppended(mPublic, object); break;
        case DatabaseEvent::kOpenedForModify: reactor->objectOpenedForModify(mPublic, object); break;
        case DatabaseEvent::kModified: reactor->objectModified(mPublic, object); break;
        case DatabaseEvent::kErased: reactor->objectErased(mPublic, object, true); break;
        case DatabaseEvent::kUnerased: reactor->objectErased(mPublic, object, false); break;
        }
    };
    // The count is taken once: reactors added meanwhile hear the next event. A reactor's exception goes on once
    // every reactor was told.
    kodb::HeldException held;
    const int count = mReactors.length();
    for (int index = 0; index < count && index < mReactors.length(); ++index)
        if (KoDbDatabaseReactor* reactor = mReactors[index])
            held.run([&] { tell(reactor); });
    if (slots)
        for (int index = 0; index < kInternalReactorSlots; ++index)
            if (KoDbDatabaseReactor* reactor = slots[index])
                held.run([&] { tell(reactor); });
    if (mViewReactors && object && kodb::isViewTableRecord(*object)) {
        const int viewCount = mViewReactors->length();
        for (int index = 0; index < viewCount && index < mViewReactors->length(); ++index)
            if (KoDbDatabaseReactor* reactor = (*mViewReactors)[index])
                held.run([&] { tell(reactor); });
    }
    held.passOn();
}

void KoDbImpDatabase::notifyGoodbye()
{
    if (mNotificationsDisabled)
        return;
    // The database ends whatever a reactor does: every reactor is told, and an exception cannot go on from there.
    auto tell = [this](KoDbDatabaseReactor* reactor) {
        try {
            reactor->goodbye(mPublic);
        } catch (...) {
        }
    };
    const int count = mReactors.length();
    for (int index = 0; index < count && index < mReactors.length(); ++index)
        if (KoDbDatabaseReactor* reactor = mReactors[index])
            tell(reactor);
    for (KoDbDatabaseReactor* reactor : mBuiltInReactors)
        if (reactor)
            tell(reactor);
}

KoDbHandle KoDbImpDatabase::issueKoDbHandle()
{
    const KoDbHandle issued = mHandseed;
    ++mHandseed;
    return issued;
}
