#pragma once

#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

namespace KoRx {

/// The messages that the library sends to a module's entry point and treats itself. Every other code that a
/// caller sends passes through unchanged.
enum AppMsgCode : std::int32_t {
    kInitialise = 1,
    kUnload = 2,
    kLoadDrawing = 3,
    kUnloadDrawing = 4,
    kFirstUser = 10,
    kLastUserGone = 11,
    kShutDownNear = 13,
};

/// The answers of a module's entry point: 0 for success, anything else a failure.
enum AppRetCode : std::int32_t {
    kAnswerOk = 0,
    /// To the initialise message: unload the module again, yet count its load as done.
    kAnswerUnloadAgain = 2,
    /// What an exception that leaves the entry point counts as, when such exceptions are caught.
    kAnswerFailed = 3,
};

} // namespace KoRx

using KoRxDependencyFunction = KoRx::AppRetCode (*)(KoRx::AppMsgCode, void*);

class KoRxService;

/// What a service knows of its provider: the provider's module record, and how many users depend on it.
class KODB_API KoRxServicePrototype
{
public:
    virtual ~KoRxServicePrototype();
    virtual KoRxObject* getSysInfo() const = 0;
    /// Replaces the module record; the old one is not deleted.
    virtual void setSysInfo(KoRxObject* sysInfo) = 0;
    virtual void addDependency(KoRxService* service) = 0;
    virtual void removeDependency(KoRxService* service) = 0;
    virtual bool unloadable() const = 0;
    virtual KoRxDependencyFunction dependencyFunctionPtr() const = 0;
    virtual void setDependencyFunctionPtr(KoRxDependencyFunction function) = 0;
};

/// A named object that a module offers to others through the service dictionary. The provider hears of its first
/// user (message 10) and of the departure of its last one (message 11), and may be unloaded only without users.
class KODB_API KoRxService : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxService);

    KoRxService();
    KoRxService(const KoRxService&) = delete;
    ~KoRxService() override;

    /// The module record of the provider, owned by the service; null until the service is registered.
    KoRxObject* getSysInfo() const;
    void setSysInfo(KoRxObject* sysInfo);
    /// Counts a user in or out. Unbalanced removals are ignored.
    void addDependency();
    void removeDependency();
    /// True while no user depends on the service.
    bool unloadable() const;
    KoRxDependencyFunction dependencyFunctionPtr() const;
    void setDependencyFunctionPtr(KoRxDependencyFunction function);
    KoRxServicePrototype* prototype() const { return mPrototype; }

private:
    KoRxServicePrototype* mPrototype;
};

/// Whether the service dictionary holds a service under the name.
KODB_API bool korxServiceIsRegistered(const char16_t* serviceName);
