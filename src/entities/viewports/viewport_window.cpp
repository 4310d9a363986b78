/*
 * Connects a viewport entity with the window the host shows for it. Windows are found by number in
 * the host's list, view data is copied in both directions, and windows are created, moved or
 * removed as the viewport's sheet area comes into sight or leaves it. Edits are marked by status
 * flags and a pending copy of the view, which updateDisplay turns into host callbacks and then
 * clears. For that work it makes the window current and afterwards restores the former viewport
 * and display. Host services and callbacks may be absent, so they are tested before use.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/layouts/layout_manager.h>
#include <kodb/objects/visual_styles/render_modes.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/core/database_imp.h"
#include "entities/viewports/viewport_imp.h"
#include "graphics/interface/viewport_window_facts.h"
#include "objects/layouts/plot_settings_imp.h"

#include <cmath>
#include <cstdlib>

namespace {

// Null when there is no host or it offers no such services. Callers take this as having no windows
// to deal with.
TarnInternalServices* internalServices()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->tarnInternalServices() : nullptr;
}

// The switches of the status word that the window keeps in words of its own, bit by bit.
constexpr std::uint32_t kViewModeBits =
    kodb::kVpPerspective | kodb::kVpFrontClip | kodb::kVpBackClip | kodb::kVpUcsFollow | kodb::kVpFrontClipNotAtEye;
// The grid display switches fill four bits of the status word, 18 to 21. A window value of 5 is
// stored as 5 << 18 = 0x140000 and comes back as 5 when shifted down.
constexpr int kGridDisplayShift = 18;
constexpr std::uint32_t kGridDisplayBits = 15u << kGridDisplayShift;

// Render modes of the stored field against those of the host's graphics view.
std::int32_t storedRenderMode(std::int32_t windowMode)
{
    // Modes 2 to 7 of the window become 1 to 6, and everything else becomes 0. Window mode 4 is
    // stored as 3 and returns as 4, but window mode 1 is stored as 0 and returns as 0.
    switch (windowMode) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    case 7: return 6;
    default: return 0;
    }
}

std::int32_t windowRenderMode(std::int32_t storedMode)
{
    // The reverse of storedRenderMode for 1 to 6; a stored value outside that range gives 0.
    return storedMode >= 1 && storedMode <= 6 ? storedMode + 1 : 0;
}

bool environmentSays(const char* name)
{
    // Only the presence of the variable counts, its value is not looked at.
    return kodb::platform::environmentValue(name).has_value();
}

} // namespace

// Finds the window by its number among those of the layout on show. The result belongs to the
// host's list and must not be freed. Null is a normal answer, for example for a viewport that lies
// on another layout.
KoViewport* KoDbImpViewport::getWindowData() const
{
    KoDbDatabase* database = viewport()->database();
    TarnInternalServices* services = internalServices();
    if (!database || !services)
        return nullptr;
    // The host answers only for the layout it shows of a drawing it is not loading.
    KoViewport* windows = services->layoutWindows(database);
    if (!windows || vxRecord.isNull())
        return nullptr;
    // Numbers are compared only for a viewport of the current paper space, so that one on another
    // layout cannot pick up a window with the same number.
    if (viewport()->ownerId() != database->imp()->header().filedObject(KoDbHeader::FiledObject::kPaperSpace))
        return nullptr;
    const std::int32_t number = vxIndex();
    for (KoViewport* window = windows; window; window = window->next)
        if (window->number == number)
            return window;
    return nullptr;
}

// Takes the copy at the first edit only. Later edits get the same record back, so before keeps the
// view as it was ahead of them all, until updateDisplay discards the record.
KoDbImpViewport::PendingView& KoDbImpViewport::pendingViewOf(const KoViewport& window)
{
    if (!pendingView) {
        pendingView = std::make_unique<PendingView>();
        // The grid switch is kept apart from the two copies because showPendingView compares it
        // with the window on its own.
        pendingView->gridOn = window.gridOn;
        pendingView->before = window;
        pendingView->after = window;
        // The copies are no members of the host's window list, so they must not point into it.
        pendingView->before.next = pendingView->after.next = nullptr;
        // Each variable blanks its field in both copies alike, so before and after cannot differ
        // in it.
        if (environmentSays("TARN_NO_RENDERMODE"))
            pendingView->before.renderMode = pendingView->after.renderMode = 0;
        if (environmentSays("TARN_NO_VS"))
            pendingView->before.visualStyleId = pendingView->after.visualStyleId = KoDbObjectId::kNull;
    }
    return *pendingView;
}

void KoDbImpViewport::recordViewChange(KoViewport& window, const KoViewport& view) const
{
    if (TarnInternalServices* services = internalServices())
        services->recordViewChange(services->viewHistoryContext(viewport()->database()), view, &window);
}

void KoDbImpViewport::recordWindowMember(KoViewport& window, const void* member, std::int32_t size) const
{
    if (TarnInternalServices* services = internalServices())
        services->recordWindowMember(&window, member, size);
}

// Takes the window's view into the entity's fields. They are set directly, without the checks and
// side effects of the public setters: the render mode, for instance, selects no visual style here.
// The caller sees to write access.
void KoDbImpViewport::copyViewDataFromKoViewport(const KoViewport& window)
{
    viewTarget = window.viewTarget;
    viewDirection = window.viewDirection;
    twistAngle = window.twistAngle;
    viewHeight = window.viewHeight;
    viewCenter = window.viewCenter;
    lensLength = window.lensLength;
    frontClip = window.frontClipDistance;
    backClip = window.backClipDistance;
    // Only the bits named in the mask are taken from the window; all other switches of the status
    // word stay as they are.
    status = (status & ~kViewModeBits) | (static_cast<std::uint32_t>(window.viewMode) & kViewModeBits);
    circleSides = static_cast<std::uint16_t>(window.circleSides);
    // Bit 1 of the icon flags means visible and bit 2 means at the origin, so 3 sets both switches
    // and 0 clears both.
    setStatus(kodb::kVpUcsIconVisible, (window.ucsIconFlags & 1) != 0);
    setStatus(kodb::kVpUcsIconAtOrigin, (window.ucsIconFlags & 2) != 0);
    setStatus(kodb::kVpSnap, window.snapOn != 0);
    setStatus(kodb::kVpGrid, window.gridOn != 0);
    setStatus(kodb::kVpIsometricSnap, window.snapStyle != 0);
    // The mask is applied after the shift, so an out-of-range plane cannot spill into neighbouring
    // switches.
    status = (status & ~kodb::kVpIsoPairMask) |
             ((static_cast<std::uint32_t>(window.isometricPlane) << kodb::kVpIsoPairShift) & kodb::kVpIsoPairMask);
    status = (status & ~kGridDisplayBits) |
             ((static_cast<std::uint32_t>(window.gridDisplay) << kGridDisplayShift) & kGridDisplayBits);
    snapAngle = window.snapAngle;
    snapBase = window.snapBase;
    snapIncrement = window.snapIncrement;
    gridIncrement = window.gridIncrement;
    gridMajor = static_cast<std::uint16_t>(window.gridMajor);
    shadePlot = window.shadePlot;
    shadePlotId = window.shadePlotId;
    // The hidden-plot switch is derived from the shade plot mode: it is on for mode 2 and off for
    // any other.
    setStatus(kodb::kVpHiddenPlot, window.shadePlot == 2);
    defaultLightingOn = window.defaultLightingOn != 0;
    defaultLightingType = window.defaultLightingType;
    brightness = window.brightness;
    contrast = window.contrast;
    ambientColor = window.ambientLightColor;
    if (!environmentSays("TARN_NO_RENDERMODE"))
        renderMode = storedRenderMode(window.renderMode);
    // A null style or one from another drawing is not taken over, since the entity may refer only
    // to objects of its own database. It then keeps the style it has.
    if (!environmentSays("TARN_NO_VS") && !window.visualStyleId.isNull() &&
        window.visualStyleId.database() == viewport()->database())
        visualStyle = window.visualStyleId;
}

// The counterpart of copyViewDataFromKoViewport. The window's number, its place in the list and
// its sheet rectangle are not touched, so a window of the host's list can be filled in place.
void KoDbImpViewport::copyViewDataToKoViewport(KoViewport& window) const
{
    window.viewTarget = viewTarget;
    window.viewDirection = viewDirection;
    window.twistAngle = twistAngle;
    window.viewHeight = viewHeight;
    window.viewCenter = viewCenter;
    window.lensLength = lensLength;
    window.frontClipDistance = frontClip;
    window.backClipDistance = backClip;
    window.viewMode = static_cast<std::int16_t>(status & kViewModeBits);
    window.circleSides = static_cast<std::int16_t>(circleSides);
    window.ucsIconFlags = static_cast<std::int16_t>((hasStatus(kodb::kVpUcsIconVisible) ? 1 : 0) |
                                                    (hasStatus(kodb::kVpUcsIconAtOrigin) ? 2 : 0));
    window.snapOn = hasStatus(kodb::kVpSnap) ? 1 : 0;
    window.gridOn = hasStatus(kodb::kVpGrid) ? 1 : 0;
    window.snapStyle = hasStatus(kodb::kVpIsometricSnap) ? 1 : 0;
    // Masked before shifting down, the reverse order of the other direction, so that only the
    // isometric pair arrives.
    window.isometricPlane = static_cast<std::int16_t>((status & kodb::kVpIsoPairMask) >> kodb::kVpIsoPairShift);
    window.gridDisplay = static_cast<std::int16_t>((status & kGridDisplayBits) >> kGridDisplayShift);
    window.snapAngle = snapAngle;
    window.snapBase = snapBase;
    window.snapIncrement = snapIncrement;
    window.gridIncrement = gridIncrement;
    window.gridMajor = static_cast<std::int16_t>(gridMajor);
    window.hiddenPlot = hasStatus(kodb::kVpHiddenPlot) ? 1 : 0;
    window.shadePlot = shadePlot;
    window.shadePlotId = shadePlotId;
    window.defaultLightingOn = defaultLightingOn ? 1 : 0;
    window.defaultLightingType = defaultLightingType;
    window.brightness = brightness;
    window.contrast = contrast;
    window.ambientLightColor = ambientColor;
    if (!environmentSays("TARN_NO_RENDERMODE"))
        window.renderMode = windowRenderMode(renderMode);
    if (!environmentSays("TARN_NO_VS"))
        window.visualStyleId = visualStyle;
    // The annotation scale goes out only if it belongs to the host's working database; otherwise
    // the window keeps its own. The other copy function does not read it back.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!annotationScale.isNull() && annotationScale.isValid() && host &&
        annotationScale.database() == host->workingDatabase())
        window.annotationScaleId = annotationScale;
}

// Gives a new viewport the view of the current window and freezes in it the layers marked for new
// viewports. Without a current window the view fields stay as they are, and the layers are still
// handled.
Tarn::ErrorStatus KoDbImpViewport::initVportViewData()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbGlobals* globals = host && host->tarnInternalServices() ? kodbCurrentGlobals(host) : nullptr;
    if (const KoViewport* current = globals ? globals->currentViewport() : nullptr) {
        copyViewDataFromKoViewport(*current);
        // For a clipped viewport the icon is switched on whatever the window's flags said, so this
        // has to follow the copy.
        if (kodbLayoutManager()->isViewportNumberClipped(current->number))
            setStatus(kodb::kVpUcsIconVisible, true);
    }
    // A viewport not yet added to a database looks to the working database for its layers.
    KoDbDatabase* database = viewport()->database();
    if (!database && host)
        database = host->workingDatabase();
    if (!database)
        return Tarn::eOk;
    KoDbLayerTable* layers = nullptr;
    if (database->getSymbolTable(layers, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    KoDbLayerTableIterator* iterator = nullptr;
    if (layers->newIterator(iterator) != Tarn::eOk || !iterator) {
        (void)layers->close();
        return Tarn::eNullIterator;
    }
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getRecordId(id) != Tarn::eOk)
            continue;
        // A layer that cannot be opened is skipped and does not end the scan. The pointer closes
        // each layer before the next one is opened.
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
        if (layer.status() == Tarn::eOk && layer->VPDFLT())
            frozenLayers.insert(id);
    }
    delete iterator;
    (void)layers->close();
    return Tarn::eOk;
}

// Lets the host bring the entity up to date from its window. Without a window the entity's own
// values stand.
void KoDbImpViewport::updateFromWindow() const
{
    KoViewport* window = getWindowData();
    if (TarnInternalServices* services = window ? internalServices() : nullptr)
        (void)services->updateViewportFromWindow(viewport(), window);
}

void KoDbViewport::subSetDatabaseDefaults(KoDbDatabase* database)
{
    KoDbEntity::subSetDatabaseDefaults(database);
    // A view height of exactly -1 stands for a view not set yet. A viewport that already has a
    // view keeps it when the defaults are applied.
    if (viewportImp()->viewHeight == -1.0)
        (void)viewportImp()->initVportViewData();
}

void KoDbViewport::copyViewDataFromKoViewport(const KoViewport& window)
{
    assertWriteEnabled();
    viewportImp()->copyViewDataFromKoViewport(window);
}

void KoDbViewport::copyViewDataToKoViewport(KoViewport& window) const
{
    viewportImp()->copyViewDataToKoViewport(window);
}

// Accepts the stored modes 0 to 6, not the window's numbering. A mode with a matching visual style
// also sets that style, and the result is then that of setVisualStyle; without a match only the
// mode is kept.
Tarn::ErrorStatus KoDbImpViewport::setRenderMode(std::int32_t mode)
{
    if (mode < 0 || mode > 6)
        return Tarn::eInvalidInput;
    viewport()->assertWriteEnabled();
    renderMode = mode;
    KoDbObjectId style;
    if (KoDbDatabase* database = viewport()->database())
        if (ShareDB::mapRenderModeToVisualStyle(mode, database, style) == Tarn::eOk && !style.isNull())
            return viewport()->setVisualStyle(style);
    return Tarn::eOk;
}

// Brings the host's window in line with the viewport's area on the sheet. An error tells that the
// question does not arise, such as in model space or in a drawing that is not current; eOk covers
// both work done and nothing to do.
Tarn::ErrorStatus KoDbImpViewport::updateActiveStatus()
{
    // Cleared before the tests, so the change counts as handled even if one of them ends the call.
    setStatus(kodb::kVpSheetChanged, false);
    TarnInternalServices* services = internalServices();
    if (!services)
        return Tarn::eOk;
    KoDbViewport* self = viewport();
    KoDbDatabase* database = self->database();
    if (!database)
        return Tarn::eNotInDatabase;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || host->workingDatabase() != database)
        return Tarn::eNotCurrentDatabase;
    if (database->tilemode())
        return Tarn::eNotInPaperspace;
    if (vxRecord.isNull())
        return Tarn::eMissingSymbolTableRec;
    const KoDbObjectId paperSpace = database->imp()->header().filedObject(KoDbHeader::FiledObject::kPaperSpace);
    // The sheet's own viewport, one switched off and one outside the shown layout get no window
    // from here.
    if (isPaperSpaceViewport() || !services->showsLayout(database) || !self->isOn() || self->ownerId() != paperSpace)
        return Tarn::eOk;
    const std::int32_t number = vxIndex();
    KoViewport* window = services->layoutWindows(database);
    while (window && window->number != number)
        window = window->next;
    const std::array<KoGePoint3d, 4> sheet = corners();
    // The first two corners serve as the lower and upper limits of the area on the sheet.
    const double low[2] = {sheet[0].x, sheet[0].y};
    const double high[2] = {sheet[1].x, sheet[1].y};
    const bool visible = services->isSheetAreaVisible(database, low, high);
    // Four cases follow. Visible without a window creates one, visible with a window moves it, out
    // of sight with a window removes it, and out of sight without one needs nothing.
    if (!window) {
        if (!visible)
            return Tarn::eOk;
        services->createViewportWindow(self->ownerId());
        // A new window has nothing drawn yet. The flag makes updateDisplay go on with its display
        // work after this call.
        setStatus(kodb::kVpRegenNeeded, true);
    } else if (visible) {
        window->sheetMinX = low[0];
        window->sheetMinY = low[1];
        window->sheetMaxX = high[0];
        window->sheetMaxY = high[1];
        if (services->refreshViewportWindow(window))
            setStatus(kodb::kVpRegenNeeded, true);
    } else {
        return removeWindow();
    }
    services->redrawDocument();
    return Tarn::eOk;
}

// Makes the window with the given number current and takes its view into this entity. The number
// comes from the caller and is not read from the viewport.
void KoDbImpViewport::handOverWindow(std::int32_t number)
{
    TarnInternalServices* services = internalServices();
    KoDbViewport* self = viewport();
    KoDbDatabase* database = self->database();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!services || !database || !host || host->workingDatabase() != database || database->tilemode())
        return;
    // Only the layout the host shows has windows; a document being loaded shows none yet.
    const KoDbObjectId paperSpace = database->imp()->header().filedObject(KoDbHeader::FiledObject::kPaperSpace);
    if (self->ownerId() != paperSpace || !services->showsLayout(database))
        return;
    KoViewport* window = services->findViewportWindow(database, number);
    if (!window)
        return;
    KoDbGlobals* globals = kodbCurrentGlobals(host);
    // Remembered because the window becomes current only for the time of the call if the host has
    // another one active.
    KoViewport* previous = globals->currentViewport();
    globals->SetCurrentViewport(window);
    copyViewDataFromKoViewport(*window);
    services->makeWindowCurrent(window);
    std::int32_t active = 0;
    // If the host names another active window, or none, the active window is switched over and
    // back and the former current viewport is restored. If it already names this one, the window
    // stays current.
    if (!services->currentViewportNumber(active) || active != window->number) {
        services->switchActiveWindow(window);
        services->switchActiveWindowBack();
        globals->SetCurrentViewport(previous);
    } else {
        services->keepActiveWindow(window);
    }
}

// Takes the viewport's window off the display. Having no host, database, shown layout or window
// counts as success, so it can be called without asking first.
Tarn::ErrorStatus KoDbImpViewport::removeWindow()
{
    TarnInternalServices* services = internalServices();
    KoDbDatabase* database = viewport()->database();
    if (!services || !database || !services->showsLayout(database))
        return Tarn::eOk;
    const std::int32_t number = vxIndex();
    KoViewport* window = services->layoutWindows(database);
    while (window && window->number != number)
        window = window->next;
    if (!window)
        return Tarn::eOk;
    // What the window changed stays with the viewport when the window goes.
    (void)services->updateViewportFromWindow(viewport(), window);
    // The window pointer is not used after this call, because the window has left the host's list.
    services->removeViewportWindow(window);
    services->redrawDocument();
    return Tarn::eOk;
}

namespace kodb {

// The id and named belong together. An id with named set is the current viewport; a null id with
// named set stands for number 1, which has no id reported; a null id with named clear means that
// no viewport could be determined.
KoDbObjectId hostCurrentViewport(KoDbDatabase& database, bool& named)
{
    named = false;
    TarnInternalServices* services = internalServices();
    std::int32_t number = 0;
    if (!services || !services->currentViewportNumber(number))
        return KoDbObjectId::kNull;
    if (number == 1) {
        named = true;
        return KoDbObjectId::kNull;
    }
    KoDbObjectPointer<KoDbLayout> layout(kodbCurrentLayoutId(&database), KoDb::kForRead);
    if (layout.status() != Tarn::eOk)
        return KoDbObjectId::kNull;
    const KoArray<KoDbObjectId> viewports = layout->getViewportArray();
    for (int at = 0; at < viewports.length(); ++at) {
        KoDbObjectPointer<KoDbViewport> viewport(viewports[at], KoDb::kForRead);
        // A viewport that cannot be opened is passed over, and the search goes on with the next
        // one.
        if (viewport.status() == Tarn::eOk && viewport->viewportImp()->vxIndex() == number) {
            named = true;
            return viewports[at];
        }
    }
    return KoDbObjectId::kNull;
}

} // namespace kodb

// The display update

namespace {

// The flags that updateDisplay settles itself. A changed sheet area is kept apart, since
// updateActiveStatus deals with it first.
constexpr std::uint32_t kDisplayWork = kodb::kVpRegenNeeded | kodb::kVpViewChanged | kodb::kVpAidsChanged;

template <typename Function>
Function displayFunction(std::int32_t number)
{
    // The cast checks nothing, so the function type named by the caller must be the one that
    // belongs to the number. The result is null for a callback the host has not set.
    return reinterpret_cast<Function>(kodbHostCallback(number));
}

void notify(std::int32_t number)
{
    if (auto function = displayFunction<KoDbHostCallback::Notice>(number))
        function();
}

void notifyWindow(std::int32_t number, KoViewport* window)
{
    if (auto function = displayFunction<KoDbHostCallback::WindowNotice>(number))
        function(window);
}

void selectDisplay(void* display)
{
    if (auto select = displayFunction<KoDbHostCallback::SelectDisplay>(KoDbHostCallback::kSelectDisplay))
        select(display, 0, 0);
}

// A viewport open for write outside a transaction is read through one for the time of the update.
class UpdateTransaction
{
public:
    // Does nothing for a viewport that is not open for write or already lives in a transaction.
    // Without a database there is no manager, and this counts as a failure.
    UpdateTransaction(KoDbViewport& viewport, KoDbDatabase* database)
    {
        if (!viewport.isWriteEnabled() || viewport.isTransactionResident())
            return;
        mManager = database ? database->transactionManager() : nullptr;
        if (!mManager || !mManager->startTransaction()) {
            // Forgets the manager, so that the destructor does not end a transaction that never
            // began.
            mManager = nullptr;
            mFailed = true;
            return;
        }
        KoDbObject* object = nullptr;
        // The manager is kept when this fails, because the transaction is running by now and the
        // destructor has to end it.
        if (mManager->getObject(object, viewport.objectId(), KoDb::kForRead) != Tarn::eOk)
            mFailed = true;
    }
    ~UpdateTransaction()
    {
        if (mManager)
            (void)mManager->endTransaction();
    }
    // A copy would end the same transaction a second time.
    UpdateTransaction(const UpdateTransaction&) = delete;
    UpdateTransaction& operator=(const UpdateTransaction&) = delete;

    bool failed() const { return mFailed; }

private:
    KoDbTransactionManager* mManager = nullptr;
    bool mFailed = false;
};

} // namespace

// Settles the marked work in steps: the sheet area first, then either the pending view or the
// release of the graphics view, with the window made current in between. A failed transaction
// returns early and leaves the flags set, so the work is still due at the next call.
void KoDbImpViewport::updateDisplay()
{
    if (!hasStatus(kDisplayWork | kodb::kVpSheetChanged))
        return;
    KoDbViewport& self = *viewport();
    // A window created or refreshed in this step may have set the regeneration flag, so the flags
    // are read again afterwards.
    if (hasStatus(kodb::kVpSheetChanged) && self.isWriteEnabled() && updateActiveStatus() == Tarn::eOk &&
        !hasStatus(kDisplayWork))
        return;
    KoViewport* window = getWindowData();
    const auto currentDisplay = displayFunction<KoDbHostCallback::CurrentDisplay>(KoDbHostCallback::kCurrentDisplay);
    if (!currentDisplay || !window) {
        // With no window or no display there is nothing to draw on. The flags are dropped, or each
        // later call would come this far again.
        setStatus(kDisplayWork | kodb::kVpSheetChanged, false);
        return;
    }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = self.database() ? self.database() : (host ? host->workingDatabase() : nullptr);
    UpdateTransaction transaction(self, database);
    if (transaction.failed())
        return;
    KoDbGlobals* globals = getGlobalsOf(database);
    // The former display and viewport are noted before anything is switched, because both are put
    // back at the end.
    void* const formerDisplay = currentDisplay();
    KoViewport* const formerViewport = globals->currentViewport();
    const auto displayOf = displayFunction<KoDbHostCallback::DisplayOfGlobals>(KoDbHostCallback::kDisplayOfGlobals);
    void* const display = displayOf ? displayOf(globals) : nullptr;
    selectDisplay(display);
    globals->SetCurrentViewport(window);

    const bool sheet = database && database->paperSpaceVportId() == self.objectId();
    // Read once here, since the regeneration below may clear graphicsView. The begin and end
    // notices then always come as a pair.
    const bool withoutGraphics = !window->graphicsView;
    if (withoutGraphics)
        notify(sheet ? KoDbHostCallback::kBeginSheetDisplay : KoDbHostCallback::kBeginViewportDisplay);
    // A window about to be regenerated does not need the pending edits shown first. The last
    // argument tells whether the window was already current before this call made it so.
    if (!hasStatus(kodb::kVpRegenNeeded) && pendingView)
        showPendingView(*window, *globals, formerDisplay == display && formerViewport == window);
    if (hasStatus(kodb::kVpRegenNeeded)) {
        // Kept in a local so that the notice and the clearing of the window's pointer depend on
        // what was there before the release.
        void* const graphicsView = window->graphicsView;
        if (auto release =
                displayFunction<KoDbHostCallback::ReleaseGraphicsView>(KoDbHostCallback::kReleaseGraphicsView))
            release(graphicsView);
        if (graphicsView) {
            notify(KoDbHostCallback::kGraphicsViewReleased);
            window->graphicsView = nullptr;
        }
    }
    if (withoutGraphics)
        notify(sheet ? KoDbHostCallback::kEndSheetDisplay : KoDbHostCallback::kEndViewportDisplay);
    setStatus(kDisplayWork, false);

    // Restored in the reverse order of the switch: first the viewport of these globals, then the
    // display.
    globals->SetCurrentViewport(formerViewport);
    selectDisplay(formerDisplay);
    pendingView.reset();
}

// The edits kept in the pending record reach the window: the grid as it was switched, a changed snap style,
// then either the drawing aids redrawn or the changed view handed over.
void KoDbImpViewport::showPendingView(KoViewport& window, KoDbGlobals& globals, bool alreadyCurrent)
{
    const PendingView& pending = *pendingView;
    // The grid is switched here only for a window that was current before the update. The callback
    // is told whether the grid is now off.
    if (alreadyCurrent && pending.gridOn != window.gridOn) {
        window.gridOn = pending.gridOn;
        if (auto switched = displayFunction<KoDbHostCallback::GridSwitched>(KoDbHostCallback::kGridSwitched))
            switched(window.gridOn == 0);
    }
    if (pending.changeKind != 0)
        notify(KoDbHostCallback::kSnapStyleChanged);
    if (!hasStatus(kodb::kVpViewChanged)) {
        // The grid is marked off while the window is erased and redrawn, then marked on and drawn
        // again if it was on. Its state has to be saved first, since the next line overwrites it.
        const std::int16_t gridOn = window.gridOn;
        window.gridOn = 0;
        window.gridDisplayCache = -1.0;
        notify(KoDbHostCallback::kEraseGrid);
        if (auto redraw = displayFunction<KoDbHostCallback::RedrawWindow>(KoDbHostCallback::kRedrawWindow))
            redraw(0, &window);
        if (gridOn != 0) {
            window.gridOn = 1;
            notify(KoDbHostCallback::kDrawGrid);
        }
        // Read before the hide notice, so the icon returns even if the host changes the flags
        // while hiding it.
        const bool iconShown = (window.ucsIconFlags & 1) != 0;
        notifyWindow(KoDbHostCallback::kHideUcsIcon, &window);
        if (iconShown)
            notifyWindow(KoDbHostCallback::kShowUcsIcon, &window);
        return;
    }
    // The mark stays set while the host applies the new view and is taken back right after. The
    // view handed over lives in the pending record, which updateDisplay frees only after this
    // method has returned.
    globals.setWindowViewChanging(1);
    notifyWindow(KoDbHostCallback::kBeginWindowViewChange, &window);
    if (auto change = displayFunction<KoDbHostCallback::ChangeWindowView>(KoDbHostCallback::kChangeWindowView))
        change(&pending.after, 0);
    globals.setWindowViewChanging(0);
    if (TarnInternalServices* services = internalServices())
        services->viewportViewUpdated(viewport());
}

Tarn::ErrorStatus KoDbViewport::updateDisplay()
{
    KoDbImpViewport& v = *viewportImp();
    v.updateDisplay();
    // What the edits kept of the view before them is done with, also when the host took none of it.
    v.pendingView.reset();
    return Tarn::eOk;
}

// Null without a host, and also while no viewport is current, so callers have to test the result.
KoViewport* TarnInternalServices::koGetCurVP() const
{
    return hostServices() ? kodbCurrentGlobals(hostServices())->currentViewport() : nullptr;
}

KoDbObjectId kodb::currentViewportVisualStyle()
{
    const TarnInternalServices* services = internalServices();
    const KoViewport* current = services ? services->koGetCurVP() : nullptr;
    return current ? current->visualStyleId : KoDbObjectId::kNull;
}

void TarnInternalServices::koSetCurVP(KoViewport* viewport)
{
    if (hostServices())
        kodbCurrentGlobals(hostServices())->SetCurrentViewport(viewport);
}

// Reads the globals of the document passed in, not those of the current one. Either argument or
// host missing gives null.
KoViewport* TarnInternalServices::koGetDocsCurVP(const KoDbGlobals* globals) const
{
    return hostServices() && globals ? globals->currentViewport() : nullptr;
}

void TarnInternalServices::koSetDocsCurVP(KoViewport* viewport, KoDbGlobals* globals)
{
    if (hostServices() && globals)
        globals->SetCurrentViewport(viewport);
}

// Works out how far a drawn curve may stray from the true one at a point. With a display size of
// 0.02 and 200 circle sides this is 0.01 * 100 / 200 = 0.005. A facet resolution of 2 halves it to
// 0.0025 for facets.
double kodbViewportDeviation(const KoViewport& viewport, KoGiDeviationType type, const KoGePoint3d& point,
                             double facetResolution)
{
    double deviation = 0.5 * viewport.displaySize;
    // In perspective a point farther from the eye shows smaller, so it may stray farther.
    if ((viewport.viewMode & 1) != 0 && viewport.lensLength != 0.0) {
        // The point is brought into view coordinates first, so that its z can be set against the
        // eye's depth. With an eye depth of 100, z = 0 and a lens length of 50 the tolerance
        // doubles.
        KoGePoint3d seen = point;
        seen.transformBy(viewport.viewTransform);
        deviation *= std::fabs((viewport.eyeDepth - seen.z) / viewport.lensLength);
    }
    // 100 sides leave the value unchanged, more make it finer and fewer coarser. Zero or less is
    // ignored, which also avoids a division by zero.
    if (viewport.circleSides > 0)
        deviation *= 100.0 / viewport.circleSides;
    if (deviation < viewport.minimumDeviation)
        deviation = viewport.minimumDeviation;
    // Applied after the lower limit, so a facet tolerance can fall below minimumDeviation.
    if (type == kKoGiMaxDevForFacet && facetResolution != 0.0)
        deviation /= facetResolution;
    return deviation;
}

std::int16_t kodb::viewportCircleSides(const KoViewport& viewport)
{
    return viewport.circleSides;
}
