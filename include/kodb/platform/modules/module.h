#pragma once

#include <kodb/platform/files/system_error.h>

#include <string>
#include <string_view>

namespace kodb::platform {

/// A loaded module (a shared library). It stays loaded until unload or until the object ends; a module loaded
/// twice is counted by the system and stays until both have let it go. It can be moved, not copied.
class Module
{
public:
    Module() = default;
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();

    /// Loads a module by name or path. A text with a separator is a path, found as resolvePath finds it. A bare
    /// name is looked for in the folder of this library first, then where the system keeps its libraries; never
    /// in the current folder. A name that ends in ".dll" is also tried with ".so" in its place. moduleNotFound
    /// when none is found, badModuleFormat when what was found cannot be loaded; lastErrorText then says more.
    SystemError load(std::u16string_view name);
    /// Lets the module go. Its entries must not be called afterwards.
    SystemError unload();

    bool isLoaded() const { return mHandle != nullptr; }
    /// The path of the file that was loaded.
    const std::u16string& path() const { return mPath; }

    /// The address of an exported entry, or null (procedureNotFound through error) when there is none.
    void* entry(const char* name, SystemError* error = nullptr) const;

    /// What the system said of the last failed load on this thread, for a report.
    static std::u16string lastErrorText();

private:
    void* mHandle = nullptr;
    std::u16string mPath;
};

/// An exported entry of the program itself or of any module loaded into the process, the program first; null when
/// none has it.
void* findEntryInProcess(const char* name);

/// The path of the program that the process runs, the host's executable; empty when the system does not say.
std::u16string executablePath();

/// The path of this library's own file, and the folder that holds it.
std::u16string libraryPath();
std::u16string libraryFolder();

/// The path of the module file that holds an address, or an empty text when the address is in none.
std::u16string modulePathOf(const void* address);

} // namespace kodb::platform
