#pragma once

#include <kodb/objects/scales/context_collections.h>

namespace kodb {

/// What a database keeps of object contexts: its manager and the two collections registered in it.
struct ObjectContexts
{
    explicit ObjectContexts(KoDbDatabase* database);
    ~ObjectContexts();
    ObjectContexts(const ObjectContexts&) = delete;
    ObjectContexts& operator=(const ObjectContexts&) = delete;

    KoDbObjectContextManager manager;
    KoDbAnnotationScaleCollection scales;
    KoDbAnnotationScaleViewCollection views;
};

} // namespace kodb
