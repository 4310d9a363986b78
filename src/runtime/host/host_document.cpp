#include <kodb/runtime/host/host_document.h>

KoDbDocumentGlobals::~KoDbDocumentGlobals() = default;

KoDbHostDocument::~KoDbHostDocument() = default;

KoDbDocumentGlobals* KoDbHostDocument::documentGlobals()
{
    return nullptr;
}

bool KoDbHostDocument::currentDocumentContains(const KoDbDatabase*)
{
    return false;
}

std::int32_t KoDbHostDocument::defaultPlotStyleMode()
{
    return 1;
}

void KoDbHostDocument::headerVariableWillChange(const char16_t*) {}

void KoDbHostDocument::headerVariableChanged(const char16_t*, bool) {}

void KoDbHostDocument::refreshCurrentSettings() {}

void KoDbHostDocument::orthoSwitchedOn() {}

void KoDbHostDocument::lineWeightDisplayChanged(bool) {}

void KoDbHostDocument::treeDepthChanged(std::int32_t, std::int32_t, std::int32_t) {}

void KoDbHostDocument::switchTilemode(bool) {}

void KoDbHostDocument::tilemodeSwitchCompleted() {}

void KoDbHostDocument::currentAnnotationScaleChanged(const KoDbObjectId&) {}
