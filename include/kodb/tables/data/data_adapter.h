#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbDataLink;
class KoDbImpDataAdapterManager;
class KoDbObject;

namespace KoDb {

/// Why a host asks an adapter for the source files of a link. The library hands the value through; its meaning
/// is agreed between hosts and adapters.
enum DataLinkGetSourceContext : std::int32_t {
    kDataLinkGetSourceContextUnknown = 0,
};

/// How an adapter rewrites the paths of a link's source files. The library hands the value through; its meaning
/// is agreed between hosts and adapters.
enum PathOption : std::int32_t {
    kPathOptionNone = 0,
};

} // namespace KoDb

/// Moves data between an outside source and the cache object of a data link. Adapters live in extension modules;
/// the library brings none. The link handed to every operation is the public link.
class KODB_API KoDbDataAdapter : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDataAdapter);

public:
    /// What a host should do after a source file of a link changed; values other than kUpdateActionDefault are
    /// agreed between hosts and adapters.
    enum UpdateAction : std::int32_t {
        kUpdateActionDefault = 1,
    };

    KoDbDataAdapter();
    ~KoDbDataAdapter() override;

    /// Whether the link's connection string names a source that this adapter can serve.
    virtual bool isValid(KoDbDataLink* link) = 0;
    /// A new object, in no database, that will hold the link's data; the link takes it over.
    virtual KoDbObject* createCache(KoDbDataLink* link) = 0;
    /// Direction 1 reads the source into the cache, direction 2 writes the cache to the source; the option is the
    /// link's update option with the caller's or-ed in.
    virtual Tarn::ErrorStatus update(KoDbDataLink* link, KoDbObject* cache, std::int32_t direction,
                                     std::uint32_t updateOption) = 0;
    /// Appends the names of the files that the link reads; eNotImplementedYet by default.
    virtual Tarn::ErrorStatus getSourceFiles(KoDbDataLink* link, KoDb::DataLinkGetSourceContext context,
                                             KoArray<KoString>& names);
    /// Rewrites the link's connection string for a new base path; eNotImplementedYet by default.
    virtual Tarn::ErrorStatus repathSourceFiles(KoDbDataLink* link, const char16_t* basePath,
                                                KoDb::PathOption pathOption);
    /// Tells the adapter that a source file changed; by default the action is kUpdateActionDefault and eOk.
    virtual Tarn::ErrorStatus sourceFileModified(KoDbDataLink* link, const char16_t* fileName, UpdateAction& action);
};

/// Hands out the adapters of an extension module. The module registers it with the adapter manager while it is
/// loaded and unregisters it before it is unloaded; the manager does not own it.
class KODB_API KoDbDataAdapterProvider : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDataAdapterProvider);

public:
    KoDbDataAdapterProvider();
    ~KoDbDataAdapterProvider() override;

    /// The adapter served under the id, or null.
    virtual KoDbDataAdapter* dataAdapter(const char16_t* adapterId) = 0;
};

/// The one adapter manager of the process (kodbGetDataAdapterManager). It finds the adapter of an id by asking
/// the registered providers in order, and when none answers, by loading the module that the settings declare for
/// the id under "DATAADAPTERS". Found adapters are remembered by id, compared with case, until their provider is
/// unregistered. It is used from the thread that works on the databases and takes no lock.
class KODB_API KoDbDataAdapterManager : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbDataAdapterManager);

public:
    KoDbDataAdapterManager();
    ~KoDbDataAdapterManager() override;

    /// eInvalidInput for null; eOk, once, for a provider registered already.
    virtual Tarn::ErrorStatus registerAdapterProvider(KoDbDataAdapterProvider* provider);
    /// eInvalidInput for null; eKeyNotFound for one not registered. Forgets the adapters that it supplied.
    virtual Tarn::ErrorStatus unregisterAdapterProvider(KoDbDataAdapterProvider* provider);
    virtual std::int32_t adapterProviderCount() const;
    /// Null for an index out of range.
    virtual KoDbDataAdapterProvider* getAdapterProvider(std::int32_t index) const;
    /// The adapter of an id; null and eInvalidInput for a null or empty id, eDataLinkAdapterNotFound when neither
    /// a provider nor a declared module supplies it, eLoadFailed when the declared module does not load.
    virtual Tarn::ErrorStatus getDataAdapter(const char16_t* adapterId, KoDbDataAdapter*& adapter);

    KoDbImpDataAdapterManager* imp() const { return mImp; }

protected:
    /// A public object without implementation, for derived classes.
    explicit KoDbDataAdapterManager(KoDbImpDataAdapterManager* imp);

private:
    KoDbImpDataAdapterManager* mImp;
};

/// The manager of the process, made when the library starts.
KODB_API KoDbDataAdapterManager* kodbGetDataAdapterManager();
