#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/modules/module.h>

#include <kodb/platform/interop/utf8.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <vector>

namespace kodb::platform {

namespace {

// Thread rule: each thread's own, like the system's last error.
thread_local std::u16string tLastError;

bool endsWithIgnoringCase(std::u16string_view text, std::u16string_view end)
{
    if (text.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char16_t c = text[text.size() - end.size() + i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != end[i])
            return false;
    }
    return true;
}

// The names to try for one asked for: itself, and for a ".dll" the same with ".so".
std::vector<std::u16string> spellings(std::u16string_view name)
{
    std::vector<std::u16string> names{std::u16string(name)};
    if (endsWithIgnoringCase(name, u".dll"))
        names.push_back(std::u16string(name.substr(0, name.size() - 4)) + u".so");
    return names;
}

bool isFile(const std::u16string& path)
{
    FileAttributes attributes;
    return succeeded(fileAttributes(path, attributes)) && !attributes.isFolder;
}

} // namespace

Module::Module(Module&& other) noexcept : mHandle(other.mHandle), mPath(std::move(other.mPath))
{
    other.mHandle = nullptr;
}

Module& Module::operator=(Module&& other) noexcept
{
    if (this != &other) {
        (void)unload();
        mHandle = other.mHandle;
        mPath = std::move(other.mPath);
        other.mHandle = nullptr;
    }
    return *this;
}

Module::~Module()
{
    (void)unload();
}

SystemError Module::load(std::u16string_view name)
{
    (void)unload();
    tLastError.clear();
    if (name.empty())
        return SystemError::invalidParameter;
    const bool isPath = name.find_first_of(u"/\\") != std::u16string_view::npos;
    std::vector<std::u16string> candidates;
    for (const std::u16string& spelling : spellings(name)) {
        if (isPath) {
            candidates.push_back(resolvePath(spelling));
        } else {
            const std::u16string beside = resolvePath(joinPath(libraryFolder(), spelling));
            if (isFile(beside))
                candidates.push_back(beside);
        }
    }
    // A bare name that is not beside the library goes to the system's own search, which never looks in the
    // current folder.
    if (!isPath)
        for (const std::u16string& spelling : spellings(name))
            candidates.push_back(spelling);

    SystemError error = SystemError::moduleNotFound;
    for (const std::u16string& candidate : candidates) {
        if ((isPath || candidate.find(u'/') != std::u16string::npos) && !isFile(candidate))
            continue;
        void* handle = ::dlopen(utf8FromUtf16(candidate).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            mHandle = handle;
            link_map* map = nullptr;
            mPath = ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name
                        ? absolutePath(utf16FromUtf8(map->l_name))
                        : candidate;
            return SystemError::success;
        }
        const char* why = ::dlerror();
        tLastError = utf16FromUtf8(why ? why : "");
        // A file that is there but cannot be loaded says more than a name that was not found.
        if (candidate.find(u'/') != std::u16string::npos)
            error = SystemError::badModuleFormat;
    }
    if (tLastError.empty())
        tLastError = std::u16string(u"no module of the name ") + std::u16string(name) + u" was found";
    return error;
}

SystemError Module::unload()
{
    if (!mHandle)
        return SystemError::success;
    const int result = ::dlclose(mHandle);
    mHandle = nullptr;
    mPath.clear();
    return result == 0 ? SystemError::success : SystemError::generalFailure;
}

void* Module::entry(const char* name, SystemError* error) const
{
    void* address = mHandle && name ? ::dlsym(mHandle, name) : nullptr;
    if (error)
        *error = address ? SystemError::success : mHandle ? SystemError::procedureNotFound : SystemError::invalidHandle;
    return address;
}

std::u16string Module::lastErrorText()
{
    return tLastError;
}

std::u16string modulePathOf(const void* address)
{
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    return absolutePath(utf16FromUtf8(info.dli_fname));
}

void* findEntryInProcess(const char* name)
{
    if (!name)
        return nullptr;
    // The program first, then every module in the order the system loaded them.
    if (void* program = ::dlopen(nullptr, RTLD_NOW)) {
        void* address = ::dlsym(program, name);
        ::dlclose(program);
        if (address)
            return address;
    }
    struct Search
    {
        const char* name;
        void* found;
    } search{name, nullptr};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            if (!info->dlpi_name || !*info->dlpi_name)
                return 0;
            void* handle = ::dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
            if (!handle)
                return 0;
            search->found = ::dlsym(handle, search->name);
            ::dlclose(handle);
            return search->found ? 1 : 0;
        },
        &search);
    return search.found;
}

std::u16string executablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size())
            return utf16FromUtf8(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
        buffer.resize(buffer.size() * 2);
    }
}

std::u16string libraryPath()
{
    return modulePathOf(reinterpret_cast<const void*>(&libraryPath));
}

std::u16string libraryFolder()
{
    return std::u16string(folderPart(libraryPath()));
}

} // namespace kodb::platform
