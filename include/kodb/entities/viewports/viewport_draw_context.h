#pragma once

#include <kodb/platform/export.h>

class KoDbObject;
class KoDbObjectContext;
class KoDbObjectContextCollection;
class KoGiViewportDraw;

/// While it lives, an annotative object drawn in a viewport shows the representation of that viewport's
/// annotation scale: the object's scale and scale-view collections are locked to the viewport's scale, and what
/// they were locked to before comes back when it ends. Nothing changes for a viewport without a scale.
class KODB_API KoSetViewportDrawContext
{
public:
    KoSetViewportDrawContext(KoDbObject* object, KoGiViewportDraw* viewportDraw);
    ~KoSetViewportDrawContext();
    KoSetViewportDrawContext(const KoSetViewportDrawContext&) = delete;
    KoSetViewportDrawContext& operator=(const KoSetViewportDrawContext&) = delete;

private:
    KoDbObjectContextCollection* mScales = nullptr;
    KoDbObjectContextCollection* mViews = nullptr;
    KoDbObjectContext* mSavedScale = nullptr;
    KoDbObjectContext* mSavedView = nullptr;
    bool mHoldsScale = false;
    bool mHoldsView = false;
};
