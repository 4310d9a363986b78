#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbContextDataSubManager;
class KoDbObject;
class KoDbObjectContext;
class KoDbObjectContextCollection;
class KoDbObjectContextData;
class KoDbObjectContextDataManager;
class KoDbZsfFiler;
class KoString;

/// How the rest of the system asks an object about its object contexts: through the protocol extension that the
/// object's class carries for this class, never through the object itself.
class KODB_API KoDbObjectContextInterface : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextInterface);

public:
    ~KoDbObjectContextInterface() override;

    virtual bool supportsCollection(const KoDbObject* object, const KoString& collectionName) const = 0;
    virtual bool hasContext(const KoDbObject* object, const KoDbObjectContext& context) const = 0;
    virtual Tarn::ErrorStatus addContext(KoDbObject* object, const KoDbObjectContext& context) const = 0;
    virtual Tarn::ErrorStatus removeContext(KoDbObject* object, const KoDbObjectContext& context) const = 0;

protected:
    KoDbObjectContextInterface() = default;
};

/// The answer for objects of classes without contexts: nothing is supported.
class KODB_API KoDbObjectContextDefaultPE : public KoDbObjectContextInterface
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextDefaultPE);

public:
    bool supportsCollection(const KoDbObject* object, const KoString& collectionName) const override;
    bool hasContext(const KoDbObject* object, const KoDbObjectContext& context) const override;
    /// eNotImplementedYet.
    Tarn::ErrorStatus addContext(KoDbObject* object, const KoDbObjectContext& context) const override;
    Tarn::ErrorStatus removeContext(KoDbObject* object, const KoDbObjectContext& context) const override;
};

/// The full protocol for classes whose objects keep one representation per context. It keeps them through the
/// object's KoDbObjectContextDataManager, made on first need, with one sub-manager per collection, each with a
/// default data made on demand (also for objects in no database). A class derives from it and supplies where
/// its objects keep the manager and which data class a new context gets.
///
/// Every operation checks its object first: null gives eNullObjectPointer, or null, 0 or false. The data handed
/// out stay the object's; the contexts handed out are the caller's.
class KODB_API KoDbObjectContextPE : public KoDbObjectContextInterface
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextPE);

public:
    ~KoDbObjectContextPE() override;

    /// The protocol extension of the object's class, when it is a full one.
    static KoDbObjectContextPE* getObjectContextPE(const KoDbObject* object);

    /// Whether the database of the object (the working database when it has none) registers the collection.
    bool supportsCollection(const KoDbObject* object, const KoString& collectionName) const override;
    /// Whether the object has data of its own for the context (the default not counted).
    bool hasContext(const KoDbObject* object, const KoDbObjectContext& context) const override;
    Tarn::ErrorStatus addContext(KoDbObject* object, const KoDbObjectContext& context) const override;
    /// Removes the data of the context and erases its stored copy: eNotImplementedYet without sub-manager,
    /// eInvalidInput when the object has no data for the context.
    Tarn::ErrorStatus removeContext(KoDbObject* object, const KoDbObjectContext& context) const override;

    /// The number of data of the collection; 0 when only the default is there.
    virtual int numContexts(const KoDbObject* object, const KoString& collectionName) const;
    virtual Tarn::ErrorStatus getContexts(const KoDbObject* object, const KoString& collectionName,
                                          KoArray<void*>& contexts) const;
    /// Adds data for the context, made from the template (the caller's) or the default data. Adding a context the
    /// object has already is eOk and changes nothing.
    virtual Tarn::ErrorStatus addContext(KoDbObject* object, const KoDbObjectContext& context,
                                         KoDbObjectContextData* templateData) const;
    virtual Tarn::ErrorStatus addCurrentContext(KoDbObject* object, const KoString& collectionName,
                                                KoDbObjectContextData* templateData) const;
    /// Consumes the data: removes and deletes it when the object holds it; eInvalidInput when it does not, and
    /// data that another object's sub-manager holds are left alone.
    virtual Tarn::ErrorStatus removeContext(KoDbObject* object, KoDbObjectContextData* data) const;
    virtual Tarn::ErrorStatus replaceContext(KoDbObject* object, KoDbObjectContextData* data, bool addIfMissing) const;
    virtual Tarn::ErrorStatus removeAllContexts(KoDbObject* object, const KoString& collectionName) const;
    /// Removes the data whose scale no longer exists.
    virtual Tarn::ErrorStatus removeInvalidContexts(KoDbObject* object, const KoString& collectionName) const;
    virtual Tarn::ErrorStatus setDefaultContext(KoDbObject* object, const KoDbObjectContext& context) const;
    /// The data for the collection's current context: with allowDefault, the default without data, the one data
    /// when there is one, and the default when none matches.
    virtual KoDbObjectContextData* getCurrentContextData(const KoDbObject* object, const KoString& collectionName,
                                                         bool allowDefault) const;
    /// The data of the context, else the default.
    virtual KoDbObjectContextData* getContextData(const KoDbObject* object, const KoDbObjectContext& context) const;
    /// The default data, made with the manager when `create`.
    virtual KoDbObjectContextData* getDefaultContextData(const KoDbObject* object, const KoString& collectionName,
                                                         bool create) const;
    virtual Tarn::ErrorStatus copyContextData(const KoDbObject* source, KoDbObject* target) const;
    virtual Tarn::ErrorStatus deleteContextData(KoDbObject* object) const;
    /// Writes the changed data to the extension dictionary; the first failing status.
    virtual Tarn::ErrorStatus saveContextData(const KoDbObject* object) const;
    /// The manager in undo, copy and the other memory records of the object; nothing in drawing files.
    virtual Tarn::ErrorStatus zsfOutContextData(const KoDbObject* object, KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus zsfInContextData(const KoDbObject* object, KoDbZsfFiler* filer) const;
    /// The in-memory copy of a stored data: a clone.
    virtual KoDbObjectContextData* copyExtDictContextData(const KoDbObject* object, KoDbObjectContextData* data) const;
    virtual KoDbObjectContextCollection* contextCollection(const KoDbObject* object,
                                                           const KoString& collectionName) const;

    /// A new data for the collection: for `context` when given, from `templateData` when given. Null when the
    /// class makes none.
    virtual KoDbObjectContextData* createContextData(const KoDbObject* object, const KoString& collectionName,
                                                     const KoDbObjectContext* context,
                                                     KoDbObjectContextData* templateData,
                                                     const KoDbContextDataSubManager* subManager) const = 0;
    /// The manager the object keeps; with update, refreshed from the extension dictionary first.
    virtual KoDbObjectContextDataManager* contextDataManager(const KoDbObject* object, bool update) const = 0;

    KoDbContextDataSubManager* getContextDataSubManager(const KoDbObject* object, const KoString& collectionName,
                                                        bool create, bool update) const;
    KoDbContextDataSubManager* getContextDataSubManager(const KoDbObject* object, const KoDbObjectContext& context,
                                                        bool create, bool update) const;
    /// Makes every other representation take over the shared values of the one for the context:
    /// eNotImplementedYet here.
    virtual Tarn::ErrorStatus synchronizeContextData(const KoDbObject* object, const KoDbObjectContext& context) const;

protected:
    /// Stores the manager in the object without write check (it owns it from then on; the manager stored before
    /// is the caller's to delete): eInvalidInput for an object of another class.
    virtual Tarn::ErrorStatus saveContextDataManager(KoDbObject* object,
                                                     KoDbObjectContextDataManager* manager) const = 0;
    Tarn::ErrorStatus updateContextData(const KoDbObject* object, KoDbObjectContextDataManager* manager) const;

    KoDbObjectContextPE() = default;

private:
    KoDbObjectContextDataManager* managerFor(const KoDbObject* object, bool update, bool create) const;
    KoDbContextDataSubManager* newSubManager(const KoDbObject* object, const KoString& collectionName,
                                             KoDbObjectContextDataManager* manager) const;
};
