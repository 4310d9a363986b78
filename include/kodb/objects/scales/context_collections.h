#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbAnnotationScaleView;
class KoDbDatabase;
class KoDbDictionaryIterator;
class KoDbImpAnnotationScaleCollection;
class KoDbImpAnnotationScaleCollectionIterator;
class KoDbImpObjectContextManager;
class KoDbObject;
class KoDbObjectContext;
class KoDbObjectContextCollectionIterator;
class KoString;

/// A named collection of object contexts. Contexts, iterators and collections handed out are new objects that the
/// caller deletes.
class KODB_API KoDbObjectContextCollection : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextCollection);

public:
    ~KoDbObjectContextCollection() override;

    virtual KoString name() const = 0;
    /// The context current for the object, or null.
    virtual KoDbObjectContext* currentContext(const KoDbObject* object) const = 0;
    virtual Tarn::ErrorStatus setCurrentContext(const KoDbObjectContext* context) = 0;
    virtual Tarn::ErrorStatus addContext(const KoDbObjectContext* context) = 0;
    virtual Tarn::ErrorStatus removeContext(const KoString& name) = 0;
    /// Pins the current context until unlockContext.
    virtual Tarn::ErrorStatus lockContext(const KoDbObjectContext* context) = 0;
    virtual Tarn::ErrorStatus unlockContext() = 0;
    virtual bool locked() const = 0;
    virtual KoDbObjectContext* getContext(const KoString& name) const = 0;
    virtual bool hasContext(const KoString& name) const = 0;
    virtual KoDbObjectContextCollectionIterator* newIterator() const = 0;

protected:
    KoDbObjectContextCollection() = default;
};

/// A walk over the contexts of a collection.
class KODB_API KoDbObjectContextCollectionIterator : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextCollectionIterator);

public:
    ~KoDbObjectContextCollectionIterator() override;

    virtual Tarn::ErrorStatus start() = 0;
    virtual bool next() = 0;
    virtual bool done() const = 0;
    /// The current context, new and the caller's.
    virtual Tarn::ErrorStatus getContext(KoDbObjectContext*& context) const = 0;

protected:
    KoDbObjectContextCollectionIterator() = default;
};

/// The registry of a database's context collections, by name (compared exactly). It does not own them. Each
/// database has one (KoDbDatabase::objectContextManager) with the library's two collections registered:
/// "KODB_ANNOTATIONSCALES" and "KODB_ANNOTATIONSCALE_VIEW_COLLECTION".
class KODB_API KoDbObjectContextManager : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextManager);

public:
    KoDbObjectContextManager();
    ~KoDbObjectContextManager() override;
    KoDbObjectContextManager(const KoDbObjectContextManager&) = delete;
    KoDbObjectContextManager& operator=(const KoDbObjectContextManager&) = delete;

    /// eInvalidInput for a name registered already.
    Tarn::ErrorStatus registerContextCollection(const KoString& name, KoDbObjectContextCollection* collection);
    /// eInvalidInput for a name not registered; the collection is not deleted.
    Tarn::ErrorStatus unregisterContextCollection(const KoString& name);
    /// The collection registered under the name, or null.
    KoDbObjectContextCollection* contextCollection(const KoString& name) const;

private:
    KoDbImpObjectContextManager* mImp;
};

/// The annotation scales of a database: one bound KoDbAnnotationScale for each KoDbScale of its scale list.
/// Names compare without regard to case.
class KODB_API KoDbAnnotationScaleCollection : public KoDbObjectContextCollection
{
    KORX_DECLARE_MEMBERS(KoDbAnnotationScaleCollection);

public:
    /// Making one without a database is a fatal misuse.
    KoDbAnnotationScaleCollection();
    explicit KoDbAnnotationScaleCollection(KoDbDatabase* database);
    ~KoDbAnnotationScaleCollection() override;

    /// "KODB_ANNOTATIONSCALES".
    KoString name() const override;
    /// The current scale: the one pinned by a lock, else the host's (the current viewport's scale or the
    /// drawing's CANNOSCALE), else the unit scale; null when none is valid. The object is not used.
    KoDbObjectContext* currentContext(const KoDbObject* object) const override;
    /// eLockConflict while locked, eInvalidInput for a context that is not an annotation scale or whose name the
    /// list lacks, eWrongDatabase for a scale of another database. An unbound scale clears the current one.
    Tarn::ErrorStatus setCurrentContext(const KoDbObjectContext* context) override;
    /// Adds an unbound annotation scale to the scale list and binds it to the new scale object: eInvalidInput for
    /// another context or a bound one, eDuplicateRecordName for a name the list holds (the empty name counts).
    Tarn::ErrorStatus addContext(const KoDbObjectContext* context) override;
    /// Erases the scale of that name: eKeyNotFound, or eObjectIsReferenced for the current scale, the drawing's
    /// CANNOSCALE or the unit scale.
    Tarn::ErrorStatus removeContext(const KoString& name) override;
    /// eLockConflict while locked; the previous current scale comes back at unlockContext.
    Tarn::ErrorStatus lockContext(const KoDbObjectContext* context) override;
    /// eLockConflict when not locked.
    Tarn::ErrorStatus unlockContext() override;
    bool locked() const override;
    KoDbObjectContext* getContext(const KoString& name) const override;
    bool hasContext(const KoString& name) const override;
    KoDbObjectContextCollectionIterator* newIterator() const override;

    /// eNoDatabase without a database (the flag untouched); else the flag says whether the name exists.
    virtual Tarn::ErrorStatus nameExists(bool& exists, const KoString& name) const;
    /// The ids of the scales in use (those that the purge test does not free), and the unit scale.
    virtual Tarn::ErrorStatus referencedScaleIds(KoArray<KoDbObjectId>& ids) const;

    KoDbDatabase* database() const;

private:
    KoDbImpAnnotationScaleCollection* mImp;
};

/// The walk over the scale list behind KoDbAnnotationScaleCollection, in dictionary order.
class KODB_API KoDbAnnotationScaleCollectionIterator : public KoDbObjectContextCollectionIterator
{
    KORX_DECLARE_MEMBERS(KoDbAnnotationScaleCollectionIterator);

public:
    /// Making one without a database is a fatal misuse.
    KoDbAnnotationScaleCollectionIterator();
    /// Starts at once.
    explicit KoDbAnnotationScaleCollectionIterator(KoDbDatabase* database);
    ~KoDbAnnotationScaleCollectionIterator() override;

    /// eNoDatabase, or the status of opening the scale list.
    Tarn::ErrorStatus start() override;
    bool next() override;
    bool done() const override;
    /// eNullObjectId for an entry without id, or the status of opening it as a scale.
    Tarn::ErrorStatus getContext(KoDbObjectContext*& context) const override;

private:
    KoDbImpAnnotationScaleCollectionIterator* mImp;
};

/// The annotation scales as model space (a null viewport) and each paper-space viewport see them.
class KODB_API KoDbAnnotationScaleViewCollection : public KoDbObjectContextCollection
{
    KORX_DECLARE_MEMBERS(KoDbAnnotationScaleViewCollection);

public:
    KoDbAnnotationScaleViewCollection();
    explicit KoDbAnnotationScaleViewCollection(KoDbDatabase* database);
    ~KoDbAnnotationScaleViewCollection() override;

    /// "KODB_ANNOTATIONSCALE_VIEW_COLLECTION".
    KoString name() const override;
    /// A view: the locked one, else in model space CANNOSCALE without viewport, else the scale of the current
    /// viewport. Null without database.
    KoDbObjectContext* currentContext(const KoDbObject* object) const override;
    /// eNotImplementedYet: the views follow the viewports.
    Tarn::ErrorStatus setCurrentContext(const KoDbObjectContext* context) override;
    Tarn::ErrorStatus addContext(const KoDbObjectContext* context) override;
    Tarn::ErrorStatus removeContext(const KoString& name) override;
    /// eInvalidInput while locked or for a context that is not a view.
    Tarn::ErrorStatus lockContext(const KoDbObjectContext* context) override;
    Tarn::ErrorStatus unlockContext() override;
    bool locked() const override;
    /// Views have no names: null and false.
    KoDbObjectContext* getContext(const KoString& name) const override;
    bool hasContext(const KoString& name) const override;
    KoDbObjectContextCollectionIterator* newIterator() const override;

private:
    KoDbAnnotationScaleView* mLockedContext = nullptr;
    KoDbDatabase* mDatabase = nullptr;
    bool mLocked = false;
};

/// The views of a database: CANNOSCALE without viewport first, then each viewport that has an annotation scale.
class KODB_API KoDbAnnotationScaleViewCollectionIterator : public KoDbObjectContextCollectionIterator
{
    KORX_DECLARE_MEMBERS(KoDbAnnotationScaleViewCollectionIterator);

public:
    KoDbAnnotationScaleViewCollectionIterator();
    /// Starts at once.
    explicit KoDbAnnotationScaleViewCollectionIterator(KoDbDatabase* database);
    ~KoDbAnnotationScaleViewCollectionIterator() override;

    /// Builds the list again; eOk, or eOutOfMemory when the viewports or their views cannot all be listed, with
    /// the views listed before the shortage.
    Tarn::ErrorStatus start() override;
    /// The answer of the latest start, the one the constructor ran among them.
    Tarn::ErrorStatus startStatus() const { return mStartStatus; }
    bool next() override;
    bool done() const override;
    /// A copy of the current view; eInvalidInput past the end.
    Tarn::ErrorStatus getContext(KoDbObjectContext*& context) const override;

private:
    void clear();
    Tarn::ErrorStatus listViews();

    KoDbDatabase* mDatabase = nullptr;
    KoArray<KoDbAnnotationScaleView*> mViews{0, 8};
    std::int32_t mPosition = 0;
    Tarn::ErrorStatus mStartStatus = Tarn::eOk;
};
