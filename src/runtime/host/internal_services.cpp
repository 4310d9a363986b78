#include <kodb/foundation/colors/entity_color.h>
#include <kodb/runtime/host/internal_services.h>

TarnDocumentManager::~TarnDocumentManager() = default;

Tarn::ErrorStatus TarnDocumentManager::disableDocumentActivation()
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus TarnDocumentManager::enableDocumentActivation()
{
    return Tarn::eNotImplementedYet;
}

TarnInternalServices::TarnInternalServices() = default;
TarnInternalServices::~TarnInternalServices() = default;

void TarnInternalServices::workingDatabaseChanged(KoDbDatabase*) {}

TarnDocumentManager* TarnInternalServices::documentManager()
{
    return nullptr;
}

std::int32_t TarnInternalServices::documentCount()
{
    return 1;
}

std::int32_t TarnInternalServices::documentMode()
{
    return 0;
}

void TarnInternalServices::setDocumentMode(std::int32_t, std::int32_t) {}

bool TarnInternalServices::unloadMustWait()
{
    return false;
}

TarnHostFunction TarnInternalServices::hostFunction(std::int32_t)
{
    return nullptr;
}

void* TarnInternalServices::internalValue(std::int32_t)
{
    return nullptr;
}

TarnInternalServices::UnitConversionBegin TarnInternalServices::unitConversionBeginHook()
{
    return nullptr;
}

TarnInternalServices::UnitConversionEnd TarnInternalServices::unitConversionEndHook()
{
    return nullptr;
}

void TarnInternalServices::hatchChanged(const KoDbObjectId&, std::int32_t, const KoDbObjectId&, std::int32_t, bool) {}

void TarnInternalServices::updateHatchBoundary(const KoDbObjectId&) {}

void TarnInternalServices::releaseReaders(const KoDbObjectId&) {}

std::int32_t TarnInternalServices::maximumHatchLines()
{
    return 1000000;
}

std::int32_t TarnInternalServices::fadePercentage()
{
    return 60;
}

std::int32_t TarnInternalServices::modelerHostState()
{
    return 0;
}

bool TarnInternalServices::isInteractiveDrag()
{
    return false;
}

bool TarnInternalServices::allowsMouseInterrupts()
{
    return false;
}

void TarnInternalServices::showStatusText(const char16_t*) {}

void TarnInternalServices::endStatusText() {}

std::uint32_t TarnInternalServices::paletteColor(std::int32_t colorIndex)
{
    return KoCmEntityColor::lookUpRGB(static_cast<std::uint8_t>(colorIndex));
}

std::int32_t TarnInternalServices::queueForRegen(const KoDbObjectId*, std::int32_t)
{
    return 0;
}

const TarnInternalServices::NamedScale* TarnInternalServices::namedScales(std::int32_t& count)
{
    count = 0;
    return nullptr;
}

void TarnInternalServices::releaseNamedScales(const NamedScale*) {}

bool TarnInternalServices::askRetryOrCancel(const char16_t*)
{
    return false;
}

std::int32_t TarnInternalServices::askYesOrNo(const char16_t*, std::int32_t, std::int32_t)
{
    return 7;
}

void TarnInternalServices::drawingReadBegins(std::int32_t) {}

void TarnInternalServices::storeCurrentViews(KoDbDatabase*) {}

void TarnInternalServices::setErrorNumber(std::int32_t number)
{
    mErrorNumber = number;
}

Tarn::ErrorStatus TarnInternalServices::objectsReclaimed(KoDbDatabase*, const KoDbObjectId*, std::int32_t)
{
    return Tarn::eOk;
}

bool TarnInternalServices::keepsResultChain(const resbuf*)
{
    return false;
}

void TarnInternalServices::objectsWblockedIn() {}

void TarnInternalServices::extrusionChanged() {}

void TarnInternalServices::viewportViewUpdated(KoDbViewport*) {}

void TarnInternalServices::groupMembersChanging() {}
void TarnInternalServices::reclassifyOctTree() {}

bool TarnInternalServices::tessellateLine(const KoGePoint3d*, const KoGeMatrix3d&, double, double, KoGiCommonDraw*,
                                          const KoDbObjectId&, double)
{
    return false;
}

bool TarnInternalServices::tessellateArc(const KoGeCircArc3d&, const KoGeMatrix3d&, double, double, KoGiCommonDraw*,
                                         const KoDbObjectId&, double, double)
{
    return false;
}

bool TarnInternalServices::tessellatePolyline(bool, bool, std::uint32_t, const KoGePoint3d*, KoGiViewportDraw*,
                                              const KoDbObjectId&, double, const KoGeVector3d*)
{
    return false;
}

bool TarnInternalServices::tessellatePolyline(bool, bool, std::uint32_t, const KoGePoint3d*, KoGiWorldDraw*,
                                              const KoDbObjectId&, double, const KoGeVector3d*)
{
    return false;
}

void TarnInternalServices::currentEntity(KoDbObjectId&) {}

void TarnInternalServices::applyLayerTableChanges() {}

const char16_t* TarnInternalServices::noPlotDeviceName()
{
    return nullptr;
}

bool TarnInternalServices::replacesPlotDevice(const char16_t*)
{
    return false;
}

bool TarnInternalServices::currentViewportNumber(std::int32_t&)
{
    return false;
}

std::int32_t TarnInternalServices::currentUserViewportNumber()
{
    return -1;
}

void TarnInternalServices::fieldBeingDrawn(KoGiContext*, const KoDbField*) {}

std::int64_t TarnInternalServices::highlightContext()
{
    return 0;
}

Tarn::ErrorStatus TarnInternalServices::highlightMarkers(bool, std::int32_t, const KoDbObjectId*, std::int32_t,
                                                         const std::int64_t*, std::int64_t)
{
    return Tarn::eNotSupportedInZsfApi;
}

Tarn::ErrorStatus TarnInternalServices::highlightEntity(bool, const KoDbObjectId&, std::int64_t)
{
    return Tarn::eNotSupportedInZsfApi;
}

void TarnInternalServices::updateEntity(KoDbEntity*) {}

void TarnInternalServices::entityRegenBegins(const KoDbEntity*) {}

void TarnInternalServices::entityRegenEnds(const KoDbEntity*) {}

bool TarnInternalServices::isHighlightActive()
{
    return false;
}

bool TarnInternalServices::isPathHighlighted(const KoDbFullSubentPath&)
{
    return false;
}

bool TarnInternalServices::movesWithStretch(const KoDbObjectId&)
{
    return false;
}

Tarn::ErrorStatus TarnInternalServices::allowsEditAgainst(const KoDbObjectId&)
{
    return Tarn::eNotApplicable;
}

void TarnInternalServices::currentViewport(KoDbObjectId&) {}

KoViewport* TarnInternalServices::layoutWindows(const KoDbDatabase*)
{
    return nullptr;
}

void* TarnInternalServices::viewHistoryContext(const KoDbDatabase*)
{
    return nullptr;
}

void TarnInternalServices::recordViewChange(void*, const KoViewport&, KoViewport*) {}

void TarnInternalServices::recordWindowMember(KoViewport*, const void*, std::int32_t) {}

bool TarnInternalServices::updateViewportFromWindow(KoDbViewport*, KoViewport*)
{
    return false;
}

Tarn::ErrorStatus TarnInternalServices::setViewportVisualStyle(const KoDbObjectId&)
{
    return Tarn::eNotImplementedYet;
}

void TarnInternalServices::viewportVisualStyle(KoDbObjectId&) {}

void TarnInternalServices::flushGraphics() {}

std::int32_t TarnInternalServices::noteObjectEvent(const KoDbObjectId&, std::int32_t, std::int32_t)
{
    return 0;
}

Tarn::ErrorStatus TarnInternalServices::setBreak3dQueueForRegen(bool)
{
    return Tarn::eNotApplicable;
}

bool TarnInternalServices::showsLayout(const KoDbDatabase*)
{
    return false;
}

bool TarnInternalServices::isSheetAreaVisible(const KoDbDatabase*, const double*, const double*)
{
    return true;
}

void TarnInternalServices::createViewportWindow(const KoDbObjectId&) {}

void TarnInternalServices::removeViewportWindow(KoViewport*) {}

bool TarnInternalServices::refreshViewportWindow(KoViewport*)
{
    return false;
}

void TarnInternalServices::redrawDocument() {}

KoViewport* TarnInternalServices::findViewportWindow(const KoDbDatabase*, std::int32_t)
{
    return nullptr;
}

void TarnInternalServices::makeWindowCurrent(KoViewport*) {}

void TarnInternalServices::switchActiveWindow(KoViewport*) {}

void TarnInternalServices::switchActiveWindowBack() {}

void TarnInternalServices::keepActiveWindow(KoViewport*) {}

bool TarnInternalServices::newDrawingsUseColorPlotStyles()
{
    return true;
}

const char16_t* TarnInternalServices::defaultPlotStyleForObjects()
{
    return nullptr;
}

const char16_t* TarnInternalServices::defaultPlotStyleForLayer0()
{
    return nullptr;
}

bool TarnInternalServices::penTableNames(const KoDbDatabase*, std::u16string*, std::int32_t)
{
    return false;
}
