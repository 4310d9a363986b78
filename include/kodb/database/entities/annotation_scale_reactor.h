#pragma once

#include <kodb/runtime/classes/rx_object.h>

class KoDbAnnotationScale;
class KoDbDatabase;
class KoDbViewport;

/// Hears of changes of annotation scales: the current scale of a database (viewport null) or the scale of a
/// viewport. initializing is true when the database had no scale before.
class KODB_API KoDbAnnotationScaleReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbAnnotationScaleReactor);

public:
    ~KoDbAnnotationScaleReactor() override;
    virtual void annotationScaleChanged(const KoDbDatabase* database, const KoDbViewport* viewport,
                                        const KoDbAnnotationScale* scale, bool initializing);
};

/// Lists a reactor once; false for null or one listed already. The caller keeps ownership.
KODB_API bool kodbAddAnnotationScaleReactor(KoDbAnnotationScaleReactor* reactor);
/// Takes a reactor out of the list; false when it was not listed. A reactor may remove itself (or others)
/// while it is being told.
KODB_API bool kodbRemoveAnnotationScaleReactor(KoDbAnnotationScaleReactor* reactor);

/// Tells every listed reactor of the change, in list order. The walk goes over the reactors listed when it
/// starts and skips those removed meanwhile.
KODB_API void notifyAnnotationScaleChanged(const KoDbDatabase* database, const KoDbViewport* viewport,
                                           const KoDbAnnotationScale* scale, bool initializing);
