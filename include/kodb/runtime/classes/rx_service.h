#pragma once

#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

namespace KoRx {

/// The messages that the library sends to a module's entry point. Other codes pass through unchanged.
enum AppMsgCode : std::int32_t {
    kNullMsg = 0,
    kInitAppMsg = 1,
    kUnloadAppMsg = 2,
    kLoadDrawingMsg = 3,
    kUnloadDrawingMsg = 4,
    kInvkSubrMsg = 5,
    kCfgMsg = 6,
    kEndMsg = 7,
    kQuitMsg = 8,
    kSaveMsg = 9,
    kDependencyMsg = 10,
    kNoDependencyMsg = 11,
    kOleUnloadAppMsg = 12,
    kPreQuitMsg = 13,
    kInitDialogMsg = 14,
    kEndDialogMsg = 15,
    kSuspendMsg = 16,
};

/// The answers of a module's entry point.
enum AppRetCode : std::int32_t {
    kRetOK = 0,
    kRetError = 3,
};

/// The answer to the initialise message by which a module asks to be unloaded again while its load counts as
/// done.
inline constexpr AppRetCode kRetUnloadAfterInit = static_cast<AppRetCode>(2);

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
