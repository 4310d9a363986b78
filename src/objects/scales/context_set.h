#pragma once

#include <kodb/database/objects/database_reactor.h>
#include <kodb/objects/scales/context_collections.h>

#include <vector>

namespace kodb {

/// Watches a database for the databases whose annotation-update lists hold ids of it: when it goes, those lists
/// lose its ids.
class KoAnnoUpdateDbReactor : public KoDbDatabaseReactor
{
public:
    void goodbye(const KoDbDatabase* database) override;

    /// The watching databases, each once.
    std::vector<KoDbDatabase*> watchers;
};

/// One entry of an annotation-update list: an object and the database it belongs to.
struct AnnotationUpdate
{
    KoDbObjectId id;
    KoDbDatabase* database;
};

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
    std::vector<AnnotationUpdate> annotationUpdates;
    KoAnnoUpdateDbReactor updateReactor;
    KoDbDatabase* database;
};

/// The database's list of objects that wait for an annotation update, and its changes: an id of another database
/// makes this database a watcher of that one.
const std::vector<AnnotationUpdate>& annotationUpdates(KoDbDatabase& database);
void addAnnotationUpdate(KoDbDatabase& database, KoDbObjectId id);
void removeAnnotationUpdate(KoDbDatabase& database, KoDbObjectId id);

} // namespace kodb
