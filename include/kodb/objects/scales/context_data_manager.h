#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

class KoDbContextDataSubManager;
class KoDbDatabase;
class KoDbObject;
class KoDbObjectContext;
class KoDbObjectContextCollection;
class KoDbObjectContextData;
class KoDbObjectContextManager;
class KoDbObjectContextPE;
class KoDbZsfFiler;

/// The context data of one object, in memory: one sub-manager per context collection. The object's class keeps
/// the manager and hands it out through its object-context protocol extension (KoDbObjectContextPE). Stored
/// copies live in the object's extension dictionary under "KoDbContextDataManager", one dictionary per collection
/// below it, one anonymous entry per data below that.
class KODB_API KoDbObjectContextDataManager
{
public:
    /// The name of the annotation-scale collection. Handing this very object to the lookups takes the cached
    /// sub-manager; an equal string of another object searches the list.
    static const KoString mAnnotationScaleCollectionName;

    KoDbObjectContextDataManager();
    virtual ~KoDbObjectContextDataManager();
    /// Every annotative object keeps a manager beside itself: managers come from the small blocks of the heaps
    /// that implementation objects use. A class that needs more alignment than the small blocks give comes from the
    /// C++ heap, aligned as it asks.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;
    /// The other forms of new stay as for any class: null instead of an exception when memory runs out (a
    /// constructor that fails after it gives the block back all the same), and in storage of the caller's.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* memory, std::size_t size, std::align_val_t alignment) noexcept;
    /// The form that a new-expression gives the memory back by when the constructor throws.
    static void operator delete(void* memory, std::align_val_t alignment) noexcept;
    static void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory, std::align_val_t alignment, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t, void* storage) noexcept { return storage; }
    static void operator delete(void*, void*) noexcept {}
    KoDbObjectContextDataManager(const KoDbObjectContextDataManager&) = delete;
    KoDbObjectContextDataManager& operator=(const KoDbObjectContextDataManager&) = delete;

    /// Takes over the sub-manager: eNullObjectPointer, or eInvalidInput when one of that collection is held.
    Tarn::ErrorStatus addSubManager(KoDbContextDataSubManager* subManager);
    KoDbContextDataSubManager* getSubManager(const KoString& name) const;
    KoDbContextDataSubManager* getSubManager(int index) const;
    int numSubManagers() const;
    /// Whether no sub-manager holds data beside its default.
    bool hasDefaultContextOnly() const;
    /// The data of the annotation scales that stand whatever the current scale, found without loading or making
    /// anything: with every sub-manager loaded and holding its default, the annotation scales' default while they
    /// hold no data, their one data while they hold one. Null otherwise.
    KoDbObjectContextData* settledAnnotationScaleData() const;
    /// The sub-manager of the annotation scales, found without loading or making anything: with every sub-manager
    /// loaded and holding its default, the one the manager holds. Null otherwise, also when it holds none.
    KoDbContextDataSubManager* settledAnnotationScaleSubManager() const;

    /// The id of the manager's dictionary in the object's extension dictionary; with `create` the dictionaries
    /// are made when missing. Null for an object outside a database.
    KoDbObjectId contextDataManagerDictId(const KoDbObject* object, bool create);
    Tarn::ErrorStatus setContextDataManagerDictId(KoDbObjectId id);
    /// Whether the cached dictionary id is still the object's; with `reset` a fresh lookup stays cached.
    bool dictIdIsValid(const KoDbObject* object, bool reset);
    /// Forgets the cached database when it is not the object's.
    void validateCachedPointers(const KoDbObject* object);
    /// The context manager of the object's database (for an object outside a database, of the database of its
    /// default scale, else of the host's working database; for an external reference, of its host drawing).
    KoDbObjectContextManager* objectContextManager(const KoDbObject* object);
    bool isRecomposeInProgress(const KoDbObject* object);

    Tarn::ErrorStatus updateFromExtensionDictionary(const KoDbObject* object, KoDbObjectContextPE* pe);
    /// Writes each sub-manager's changes to the extension dictionary, stopping at the first failure, whose
    /// status is answered.
    Tarn::ErrorStatus saveToExtensionDictionary(const KoDbObject* object);
    Tarn::ErrorStatus removeFromExtensionDictionary(KoDbObjectContextData* data);

    /// The whole state, for undo and copy records.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(const KoDbObject* object, KoDbObjectContextPE* pe, KoDbZsfFiler* filer);
    /// Makes the data of `targetObject` those of `sourceManager` (the manager of `sourceObject`).
    Tarn::ErrorStatus copyFrom(const KoDbObject* sourceObject, KoDbObject* targetObject,
                               const KoDbObjectContextDataManager* sourceManager);

    /// Appends a sub-manager without the checks of addSubManager, for the protocol extension. The manager owns it
    /// from then on, also when the list finds no room for it (it is deleted).
    void appendSubManager(KoDbContextDataSubManager* subManager);

private:
    /// The room of the list of sub-managers, from the small blocks that managers come from: most managers hold
    /// one sub-manager, whose list would otherwise be the only thing a new one takes from the C++ heap.
    struct ListRoom
    {
        using value_type = KoDbContextDataSubManager*;
        template <class T>
        struct rebind
        {
            using other = ListRoom;
        };
        static value_type* allocate(std::size_t count);
        static void deallocate(value_type* room, std::size_t count) noexcept;
        friend bool operator==(const ListRoom&, const ListRoom&) noexcept { return true; }
    };
    using SubManagerList = std::vector<KoDbContextDataSubManager*, ListRoom>;

    void resolveDatabase(const KoDbObject* object);
    void replaceSubManagers(SubManagerList&& kept);

    KoDbObjectId mDictionaryId;
    SubManagerList mSubManagers;
    KoDbObjectContextManager* mContextManager = nullptr;
    KoDbDatabase* mDatabase = nullptr;
    KoDbContextDataSubManager* mAnnotationScaleSubManager = nullptr;
    bool mSaving = false;
};

/// The context data of one object for one collection: the data (objects outside the database, owned here), the
/// ids of their stored copies, and the default data. While data are held, the default is one of them; without
/// data the default is a data without context, owned here alone.
class KODB_API KoDbContextDataSubManager
{
public:
    /// Loads the data from the object's extension dictionary (unless an exchange read defers it).
    KoDbContextDataSubManager(const KoDbObject* object, const KoString& collectionName,
                              KoDbObjectContextDataManager* manager, KoDbObjectContextPE* pe);
    /// The sub-manager of the annotation scales of an object outside any database, which has no stored data to
    /// load: the same as the manager's own name given to the constructor above, with `madeDefault` (new, without
    /// context, and of the data class that the object's protocol extension makes) as the default it would make.
    /// The sub-manager owns it from here on.
    KoDbContextDataSubManager(const KoDbObject* object, KoDbObjectContextDataManager* manager,
                              KoDbObjectContextData* madeDefault);
    virtual ~KoDbContextDataSubManager();
    /// From the small blocks of the heaps that implementation objects use, as managers are.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;
    /// The other forms of new, as the manager has them.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* memory, std::size_t size, std::align_val_t alignment) noexcept;
    /// The form that a new-expression gives the memory back by when the constructor throws.
    static void operator delete(void* memory, std::align_val_t alignment) noexcept;
    static void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory, std::align_val_t alignment, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t, void* storage) noexcept { return storage; }
    static void operator delete(void*, void*) noexcept {}
    KoDbContextDataSubManager(const KoDbContextDataSubManager&) = delete;
    KoDbContextDataSubManager& operator=(const KoDbContextDataSubManager&) = delete;

    KoString contextCollectionName() const;
    bool matchesCollectionName(const KoString& name) const;
    /// The collection of the object's database; null without context manager.
    KoDbObjectContextCollection* contextCollection(const KoDbObject* object) const;
    /// The collection's current context for the object, new and the caller's; or null.
    KoDbObjectContext* currentContext(const KoDbObject* object) const;

    /// The number of data; without data 1 when the default is counted, else 0.
    int numContexts(bool countDefault) const;
    bool hasDefaultContextOnly() const;
    /// The data of the context; without one the default when `fallback`, else null.
    KoDbObjectContextData* getContextData(const KoDbObjectContext& context, bool fallback) const;
    KoDbObjectContextData* getContextData(int index, bool fallback) const;
    KoDbObjectContextData* getDefaultContextData() const;
    /// Empties the array and fills it with the contexts of the data (new, the caller's); eOutOfMemory, with none, when
    /// it cannot take them all.
    Tarn::ErrorStatus getContexts(KoArray<void*>& contexts) const;

    Tarn::ErrorStatus setDefaultContextData(KoDbObjectContextData* data);
    /// eInvalidInput when no data has the context.
    Tarn::ErrorStatus setDefaultContext(const KoDbObjectContext& context);
    /// Takes over the data: eNullObjectPointer; eInvalidInput (the data stay the caller's) when it has no context
    /// or its context has data here already.
    Tarn::ErrorStatus addContextData(KoDbObjectContextData* data);
    /// Puts the data in place of the data of its context, which is deleted; eInvalidInput when there is none
    /// and `addIfMissing` is false.
    Tarn::ErrorStatus replaceContextData(KoDbObjectContextData* data, bool addIfMissing);
    /// eInvalidInput for data not held here (they are left alone). The last data left stays as the default
    /// without context.
    Tarn::ErrorStatus removeContextData(KoDbObjectContextData* data, bool eraseStored);
    /// Removes every data but `keep` (the default when null), then `keep`, which stays as the default.
    Tarn::ErrorStatus removeAllContextData(bool eraseStored, KoDbObjectContextData* keep = nullptr);
    /// Whether the data must be loaded again from the dictionary before use.
    void setUpdate(bool update);
    bool getUpdate() const;
    /// Whether the data held are those of the dictionary.
    bool inStep() const;

    KoDbObjectId contextDataSubManagerDictId(const KoDbObject* object, bool create);
    bool dictIdIsValid(const KoDbObject* object, bool reset);
    /// Loads when the update flag asks for it, then makes sure of a default.
    Tarn::ErrorStatus updateFromExtensionDictionary(const KoDbObject* object, KoDbObjectContextPE* pe);
    /// Loads the stored data, appending them to those held.
    Tarn::ErrorStatus updateFromExtensionDictionary1(const KoDbObject* object, KoDbObjectContextPE* pe);
    Tarn::ErrorStatus saveToExtensionDictionary(const KoDbObject* object);
    Tarn::ErrorStatus removeFromExtensionDictionary(KoDbObjectContextData* data);
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(const KoDbObject* object, KoDbObjectContextPE* pe, KoDbZsfFiler* filer);
    Tarn::ErrorStatus copyFrom(const KoDbObject* object, const KoDbContextDataSubManager* source);

    /// Gives the sub-manager a default when it has none: the first data, else a new one made by the protocol
    /// extension (of the object's class when `pe` is null).
    void ensureDefault(const KoDbObject* object, KoDbObjectContextPE* pe);

private:
    /// Where a data is held; -1 when it is not.
    int indexOf(const KoDbObjectContextData* data) const;

    KoString mCollectionName;
    KoDbObjectContextDataManager* mManager;
    std::int32_t mCollectionKind = 0;
    KoDbObjectId mDictionaryId;
    std::vector<KoDbObjectContextData*> mData;
    std::vector<KoDbObjectId> mStoredIds;
    KoDbObjectContextData* mDefault = nullptr;
    bool mUpdate = true;
    bool mInStep = true;
};

/// Keeps context data of the database's objects from being written to their extension dictionaries while it
/// lives, except when an object's last open ends. Guards nest.
class KODB_API KoDbSuspendSaveContextData
{
public:
    explicit KoDbSuspendSaveContextData(const KoDbDatabase* database);
    ~KoDbSuspendSaveContextData();
    KoDbSuspendSaveContextData(const KoDbSuspendSaveContextData&) = delete;
    KoDbSuspendSaveContextData& operator=(const KoDbSuspendSaveContextData&) = delete;

private:
    const KoDbDatabase* mDatabase;
};
