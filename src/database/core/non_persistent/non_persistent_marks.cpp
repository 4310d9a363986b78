// Which objects of a database a save leaves out.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>

#include "database/core/database_imp.h"
#include "database/core/non_persistent/non_persistent_objects.h"

namespace {

KoDbImpDatabase* databaseOf(KoDbObjectId id)
{
    KoDbStub* stub = id.stub();
    stub = stub ? stub->forwarded() : nullptr;
    return stub ? KoDbImpDatabase::of(stub->database()) : nullptr;
}

Tarn::ErrorStatus openCollection(KoDbObjectId id, KoDb::OpenMode mode, KoDbImpNonPersistentObjectsCollection*& out)
{
    out = nullptr;
    KoDbImpNonPersistentObjectsCollection* object = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, mode);
    if (status == Tarn::eOk)
        out = object;
    return status;
}

} // namespace

bool KoDbDatabase::isObjectNonPersistent(KoDbObjectId id)
{
    if (id.isNull())
        return true;
    KoDbImpDatabase* database = databaseOf(id);
    if (!database || database->nonPersistentObjects().isNull())
        return false;
    KoDbImpNonPersistentObjectsCollection* collection = nullptr;
    const Tarn::ErrorStatus status = openCollection(database->nonPersistentObjects(), KoDb::kForRead, collection);
    if (status == Tarn::eWasErased)
        database->setNonPersistentObjects(KoDbObjectId::kNull);
    if (status != Tarn::eOk)
        return false;
    const bool marked = collection->has(id);
    (void)collection->close();
    return marked;
}

Tarn::ErrorStatus KoDbDatabase::markObjectNonPersistent(KoDbObjectId id, bool mark)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbImpDatabase* database = databaseOf(id);
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectId collectionId = database->nonPersistentObjects();
    if (collectionId.isNull() || collectionId.isErased()) {
        if (!mark)
            return Tarn::eOk;
        auto* collection = new KoDbImpNonPersistentObjectsCollection;
        if (const Tarn::ErrorStatus added = database->addKoDbObject(collectionId, collection); added != Tarn::eOk) {
            delete collection;
            return added;
        }
        (void)collection->close();
        database->setNonPersistentObjects(collectionId);
        // The collection is no part of the drawing either.
        if (const Tarn::ErrorStatus marked = markObjectNonPersistent(collectionId, true); marked != Tarn::eOk)
            return marked;
    }
    KoDbImpNonPersistentObjectsCollection* collection = nullptr;
    if (const Tarn::ErrorStatus opened = openCollection(collectionId, KoDb::kForWrite, collection); opened != Tarn::eOk)
        return opened;
    if (mark)
        collection->add(id);
    else
        collection->remove(id);
    return collection->close();
}

kodb::HiddenNonPersistentObjects::HiddenNonPersistentObjects(KoDbDatabase& database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    if (!imp || imp->nonPersistentObjects().isNull())
        return;
    KoDbImpNonPersistentObjectsCollection* collection = nullptr;
    if (openCollection(imp->nonPersistentObjects(), KoDb::kForRead, collection) != Tarn::eOk)
        return;
    const std::vector<KoDbObjectId> members = collection->ids();
    (void)collection->close();
    mHidden.reserve(members.size());
    for (const KoDbObjectId id : members) {
        KoDbStub* stub = id.stub();
        if (stub && !stub->isErased()) {
            stub->setErased(true);
            mHidden.push_back(id);
        }
    }
}

kodb::HiddenNonPersistentObjects::~HiddenNonPersistentObjects()
{
    for (const KoDbObjectId id : mHidden)
        if (KoDbStub* stub = id.stub())
            stub->setErased(false);
}
