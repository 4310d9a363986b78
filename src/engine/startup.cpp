// The library starts when the process loads it and stops when the process unloads it. Everything is brought up
// here, in an order written out by hand, and torn down in the reverse order; no other static initializer of the
// library creates run-time objects.

#include "engine/startup.h"
#include "entities/hatches/reactors/hatch_xref_reactor.h"

#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "engine/class_tables.h"
#include "fields/objects/field_engine_imp.h"
#include "fonts/shape_store.h"
#include "objects/layouts/layout_manager_imp.h"
#include "operations/composition/anno_scale_composition.h"
#include "operations/composition/manager_lifetime.h"
#include "operations/composition/multiline_attribute_composition.h"
#include "operations/composition/spatial_filter_composition.h"
#include "operations/composition/table_composition.h"
#include "operations/composition/table_style_composition.h"
#include "parametric/dynblocks/references/reactors/protocol_reactors.h"
#include "runtime/classes/class_table.h"
#include "runtime/classes/runtime_state.h"
#include "runtime/host/fatal.h"
#include "runtime/host/language_module.h"
#include "runtime/host/library_thread.h"
#include "tables/data/links/data_adapter_imp.h"

#include <kodb/database/core/event.h>
#include <kodb/engine/services.h>
#include <kodb/foundation/basics/date.h>
#include <kodb/objects/classification/classification_events.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/task_manager.h>

#include <cstdint>
#include <functional>
#include <thread>

namespace kodb {
namespace {

// Thread rule: start-up and shut-down, and so these, run on one thread while no other uses the library.
std::int32_t gAttachCount = 0;
bool gEngineStarted = false;
std::uint32_t gMainThread = 0;

KoDbDate& startDate()
{
    static KoDbDate date;
    return date;
}

// The registration of every class of the library, its object type numbers and its protocol extensions, folder
// by folder.
void registerLibraryClasses()
{
    for (const FolderTable* table : libraryClassTables())
        registerFolderClasses(*table);
    KoDbServices::rxInit();
    korxBuildClassHierarchy();
    auto* events = new KoDbEventImp;
    KoDbEventImp::setKoDbEventObj(events);
    (void)korxSysRegistry()->setAt(u"KoRxEvent", events);
    KoDbOcEventReactor::setKoDbOcEventObj(new KoDbOcEventReactor);
    startLibraryServices();
    for (const FolderTable* table : libraryClassTables())
        attachFolderExtensions(*table);
    // The fields' folder table attaches the field hooks of objects and texts with the others, the dimensions'
    // table that of dimensions, the tables' that of tables.
    // The dynamic blocks' folder table attaches the block representation extension to KoDbBlockReference; the
    // block representation equivalence and application grips reactors join it through the protocol-reactor
    // manager.
    kodb::dynblocks::attachProtocolReactors();
    // The text entities' and the hatches' folder tables attach their paper-orientation extensions with the others.
    setKoDbResolveHatchXrefObj(new KoDbResolveHatchXrefReactor);
    (void)kodbCompositionManager()->registerReactor(tableStyleCompositionReactor());
    (void)kodbCompositionManager()->registerReactor(tableCompositionReactor());
    (void)kodbCompositionManager()->registerReactor(spatialFilterCompositionReactor());
    (void)kodbCompositionManager()->registerReactor(annoScaleCompositionReactor());
    (void)kodbCompositionManager()->registerReactor(kodb::attributes::multilineCompositionReactor());
}

void initializeEngine()
{
    if (gEngineStarted)
        return;
    gEngineStarted = true;
    registerLibraryClasses();
    korxBuildClassHierarchy();
    KoDbHostApplicationServices::rxInit();
    KoDbHostApplicationServiceRestrictions::rxInit();
    korxBuildClassHierarchy();
    startDate() = KoDbDate(KoDbDate::kInitLocalTime);
}

} // namespace

std::uint32_t threadNumber(std::thread::id id)
{
    return static_cast<std::uint32_t>(std::hash<std::thread::id>{}(id));
}

void attachLibrary()
{
    if (++gAttachCount > 1) {
        hostFatalError({u"Can't run to instances on Win32s."});
        return;
    }
    RuntimeState& state = runtimeState();
    state.busy = true;
    korxInitSystem();
    state.busy = false;
    initializeEngine();
    kodb::fields::createFieldEngine();
    kodb::datalink::createDataAdapterManager();
    gMainThread = threadNumber(std::this_thread::get_id());
}

void detachLibrary()
{
    RuntimeState& state = runtimeState();
    if (state.busy || gAttachCount == 0)
        return;
    platform::writeDebuggerOutput("KoDb.dll Terminating!\n");
    --gAttachCount;
    releaseLayoutManager();
    KoMTEManager::deleteManager();
    releaseDocumentUndoController();
    // The older file roads let go of their files first: the font maps, the shape fonts' files and cache, and the
    // font search folder.
    releaseShapeFontState();
    killKoDb();
    kodb::undo::releaseFilerPool();
    releaseSetup();
    state.busy = true;
    korxKillSystem();
    state.busy = false;
    // The modules are gone, their evaluator loaders and field reactors with them.
    kodb::fields::destroyFieldEngine();
    kodb::datalink::destroyDataAdapterManager();
    unloadLanguageModule();
    releaseRuntimeState();
    gEngineStarted = false;
}

} // namespace kodb

std::uint32_t kodbGetMainThreadId()
{
    return kodb::gMainThread;
}

std::uint32_t kodbCurrentThreadId()
{
    return kodb::threadNumber(std::this_thread::get_id());
}

bool kodb::onLibraryMainThread()
{
    return kodbCurrentThreadId() == kodbGetMainThreadId();
}

const KoDbDate& kodbStartDate()
{
    return kodb::startDate();
}

namespace {

__attribute__((constructor)) void loadLibrary()
{
    kodb::attachLibrary();
}

__attribute__((destructor)) void unloadLibrary()
{
    kodb::detachLibrary();
}

} // namespace
