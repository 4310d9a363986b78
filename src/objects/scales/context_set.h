#pragma once

#include <kodb/objects/scales/context_collections.h>

#include <vector>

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
    /// The objects that wait for an annotation update.
    std::vector<KoDbObjectId> annotationUpdates;
};

/// The database's list of objects that wait for an annotation update.
std::vector<KoDbObjectId>& annotationUpdates(KoDbDatabase& database);

} // namespace kodb
