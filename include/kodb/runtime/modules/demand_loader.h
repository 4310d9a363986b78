#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kodb::platform {
class Module;
}

/// A module that is loaded only when one of its entries is first needed, and that keeps the entries it resolved
/// by number. Loading it again clears what was resolved before.
class KODB_API DllDemandLoader
{
public:
    explicit DllDemandLoader(const char16_t* path = nullptr, std::int16_t cacheLength = 0);
    virtual ~DllDemandLoader();
    DllDemandLoader(const DllDemandLoader&) = delete;
    DllDemandLoader& operator=(const DllDemandLoader&) = delete;

    /// The entry of a number, resolved by name on first use; null when the module does not load or lacks it. A
    /// null name resolves nothing: the answer is what the slot holds.
    virtual void* getEntry(std::int32_t number, const char* name);
    /// The entry of a number as getEntry finds it. While the check mode is set and a check name is given, the entry
    /// is looked up by that name as well, in the module itself; when the two differ, the thread's last system error
    /// becomes procedureNotFound and the answer is null. What the check name finds is never kept in the slot.
    void* getCheckedEntry(std::int32_t number, const char* name, const char* checkName);
    /// Sets whether lookups that carry a check name are checked; answers the mode before. Not to be changed while
    /// other threads look entries up.
    bool setCheckMode(bool on);
    bool checkMode() const { return mCheckMode; }
    /// Loads the module unless it is loaded, keeping the path when none is kept yet. Answers whether it is loaded.
    virtual bool ensureLoaded(const char16_t* path = nullptr);
    /// Lets the module go; answers whether one was loaded and let go.
    virtual bool unload();

    bool isLoaded() const;
    std::size_t cacheLength() const { return mCache.size(); }

protected:
    virtual std::unique_ptr<kodb::platform::Module> loadModule(const std::u16string& path);
    virtual void* resolve(kodb::platform::Module& module, const char* name);

private:
    std::u16string mPath;
    std::unique_ptr<kodb::platform::Module> mModule;
    std::vector<void*> mCache;
    bool mCheckMode = false;
};

/// The address of an exported symbol of a module, or null after writing why to the host's text output.
KODB_API void* GetSymbolAddress(kodb::platform::Module& module, const char* name);
/// Writes the system's description of an error code to the host's text output; nothing for 0.
KODB_API void reportSystemError(std::uint32_t code, const char16_t* insert = nullptr);

/// Bounded copy and append into a destination of 260 units; null when the text does not fit (the destination
/// then holds what it held).
KODB_API char16_t* safeCopyMaxPath(char16_t* destination, const char16_t* source);
KODB_API char16_t* safeAppendMaxPath(char16_t* destination, const char16_t* source);

/// Tells the solid modeler that the host is shutting down.
KODB_API void setIsGoingToShutDownTarnkit(std::int32_t flag);
KODB_API std::int32_t* isGoingToShutDownTarnkitFlag();
