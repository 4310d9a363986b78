#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/legacy/legacy_entities.h>

#include <new>

KoDbDatabase* KoDbSystemInternals::newKoDbDatabase()
{
    return new (std::nothrow) KoDbDatabase(true, false);
}

void KoDbSystemInternals::delKoDbDatabase(KoDbDatabase* database)
{
    delete database;
}

KoDbObjectIterator* KoDbSystemInternals::newKoDbObjectIterator(const KoDbObject* object)
{
    if (!object)
        return nullptr;
    auto* iterator = new KoDbObjectIterator(object);
    iterator->start(false, false);
    return iterator;
}

KoDbObjectIterator* KoDbSystemInternals::newKoDbObjectIteratorIfNonEmpty(const KoDbObject* object)
{
    if (!object)
        return nullptr;
    KoDbObjectIterator probe(object);
    probe.start(false, true);
    if (probe.done())
        return nullptr;
    return newKoDbObjectIterator(object);
}
