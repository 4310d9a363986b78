#pragma once

#include <kodb/runtime/classes/rx_service.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class KoRxTextString;
class KoRxGenHand;

namespace kodb::platform {
class Module;
}

/// The entry of a module in the table of the legacy application interface.
struct RxKDSAppTableEntryType
{
    std::int32_t appFlag = 0;
    const char16_t* fileName = nullptr;
    KoRxGenHand* record = nullptr;
};

/// The dynamic linker's record of one loaded module: its handle and file name, the logical application names it
/// is known by, why it was loaded, and what decides whether it may be unloaded (busy count, one reference of the
/// user interface and a count of program-interface references). Services name their provider by it.
class KODB_API KoRxGenHand : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxGenHand);

    /// How a module was loaded, in the low bits of the status flags.
    enum KrxPbxFlags : std::uint32_t {
        kNew = 1,
        kLibraryModule = 2,
        kExtensionModule = 4,
    };

    KoRxGenHand();
    /// A record of the same module, without names, with every other field new.
    KoRxGenHand(const KoRxGenHand& other);
    KoRxGenHand& operator=(const KoRxGenHand&) = delete;
    ~KoRxGenHand() override;

    /// The module's identity: equal handles mean the same loaded library.
    const void* getVal() const { return mHandle; }
    void setVal(const void* handle) { mHandle = handle; }
    bool operator==(const KoRxGenHand& other) const { return mHandle == other.mHandle; }
    bool operator!=(const KoRxGenHand& other) const { return !(*this == other); }
    bool isEqualTo(const KoRxObject* other) const override;

    /// The mapped library, owned by the record; null for the records of the host process.
    kodb::platform::Module* module() const { return mModule.get(); }
    void adoptModule(std::unique_ptr<kodb::platform::Module> module);
    std::unique_ptr<kodb::platform::Module> releaseModule();
    /// Whether the module exports an entry point.
    bool hasEntryPoint() const;

    void setfileName(const char16_t* name);
    /// The file name as first read; null while none is set.
    const char16_t* FileName();
    virtual RxKDSAppTableEntryType* getAppInfoPtr();
    void clrAppLflag() { mAppEntry.appFlag = 0; }

    bool isLocked() const { return mLocked != 0; }
    void setLocked(bool locked) { mLocked = locked ? 1 : 0; }
    bool isMDIAware() const { return mMDIAware != 0; }
    void setMDIAware(bool aware) { mMDIAware = aware ? 1 : 0; }
    /// Counts the module busy or idle; the count never falls below 0.
    void setAppBusy(bool busy);
    bool isBusy() const { return mBusy > 0; }
    std::int32_t busyCount() const { return mBusy; }

    bool uiAddRef();
    bool uiRelease();
    std::uint8_t uiValue() const { return mUiReference; }
    std::uint16_t apiAddRef();
    std::uint16_t apiRelease();
    std::uint16_t apiCount() const { return mApiReferences; }
    void setApiCount(std::uint16_t count) { mApiReferences = count; }
    /// True exactly when the user interface holds the module and no program does.
    bool safeToUnloadFromUI() const;

    void appStatusFlags(std::uint32_t set, std::uint32_t mask);
    std::uint32_t statusFlags() const { return mStatusFlags; }
    void loadReason(std::uint32_t reason) { mLoadReason = reason; }
    std::uint32_t loadReason() const { return mLoadReason; }

    /// The first logical name that is still held, or null.
    const char16_t* logicalAppName() const;
    void addLogicalAppName(const char16_t* name);
    bool hasLogicalAppName(const char16_t* name) const;
    void removeLogicalAppName(const char16_t* name);

    /// Sends a message to this record's module through the dynamic linker.
    bool sendAppMessage(KoRx::AppMsgCode code, void* data);

private:
    struct NameOrder
    {
        using is_transparent = void;
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };

    const void* mHandle = nullptr;
    std::unique_ptr<kodb::platform::Module> mModule;
    std::unique_ptr<KoRxTextString> mFileName;
    std::unique_ptr<std::u16string> mFileNameCopy;
    RxKDSAppTableEntryType mAppEntry;
    std::uint8_t mLocked = 1;
    std::uint8_t mMDIAware = 0;
    std::int32_t mBusy = 0;
    std::uint32_t mLoadReason = 0;
    std::uint32_t mStatusFlags = kNew;
    std::u16string mFirstName; // the logical name given first, while it is held
    std::set<std::u16string, NameOrder> mNames;
    std::uint8_t mUiReference = 0;
    std::uint16_t mApiReferences = 0;
};

/// The address that stands for the host process's own module among module handles.
KODB_API const void* GetCurrentHandle();
/// The path of the module in control, for failure messages; "[MainApp]" when it cannot be had.
KODB_API const char16_t* ErrorString();
