#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

class KoDbContextDataSubManager;
class KoDbObject;
class KoDbObjectContext;
class KoDbObjectContextCollection;
class KoDbObjectContextData;
class KoDbObjectContextDataManager;
class KoString;

/// Lists the context data of one collection of an object as they are; an object with no data yields its default
/// data once. Using it makes the object's manager, sub-manager and default data when they are missing.
class KODB_API KoDbObjectContextDataIterNoLock
{
public:
    KoDbObjectContextDataIterNoLock(const KoDbObject* object, const KoString& collectionName);
    /// The annotation scales.
    explicit KoDbObjectContextDataIterNoLock(const KoDbObject* object);
    /// The manager's annotation-scale sub-manager when it has one, else as for the object.
    KoDbObjectContextDataIterNoLock(KoDbObjectContextDataManager* manager, const KoDbObject* object);

    bool done() const;
    /// The data at the position, then one step on.
    KoDbObjectContextData* next();

private:
    KoDbContextDataSubManager* mSubManager = nullptr;
    std::int32_t mPosition = 0;
};

/// Walks the data of one collection of an object and makes each in turn the current context of the collection,
/// so that the object computes and draws itself as at that scale. The collection's former lock comes back when the
/// iterator ends.
class KODB_API KoDbObjectContextDataIterator
{
public:
    /// Stands on the first data.
    KoDbObjectContextDataIterator(const KoDbObject* object, const KoString& collectionName);
    virtual ~KoDbObjectContextDataIterator();
    KoDbObjectContextDataIterator(const KoDbObjectContextDataIterator&) = delete;
    KoDbObjectContextDataIterator& operator=(const KoDbObjectContextDataIterator&) = delete;

    virtual bool done() const;
    /// Moves to the next data and pins the collection to its context; false past the end.
    virtual bool next();
    /// The data the iterator stands on.
    KoDbObjectContextData* current() const;

private:
    KoDbContextDataSubManager* mSubManager = nullptr;
    KoDbObjectContextCollection* mCollection = nullptr;
    KoDbObjectContext* mLockedBefore = nullptr;
    std::int32_t mCount = 0;
    std::int32_t mPosition = -1;
};

/// Keeps an object's data from being reloaded from its extension dictionary while it lives; the second form
/// also empties the data in memory and makes the next access reload them.
class KODB_API KoDbObjectContextDataRefresher
{
public:
    KoDbObjectContextDataRefresher(const KoDbObject* object, const KoString& collectionName);
    KoDbObjectContextDataRefresher(const KoDbObject* object, const KoString& collectionName, bool);
    virtual ~KoDbObjectContextDataRefresher();
    KoDbObjectContextDataRefresher(const KoDbObjectContextDataRefresher&) = delete;
    KoDbObjectContextDataRefresher& operator=(const KoDbObjectContextDataRefresher&) = delete;

private:
    KoDbContextDataSubManager* mSubManager = nullptr;
    bool mRestore = false;
};
