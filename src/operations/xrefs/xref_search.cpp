// Finding the file of a reference path. The stored text is only ever joined and handed to the platform layer,
// which turns it into a place on disk; the file found is read as a drawing and nothing else.

#include <kodb/database/core/database.h>
#include <kodb/operations/xrefs/xref_paths.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/storage/files/pathname.h>

#include "foundation/strings/ascii_case.h"
#include "operations/xrefs/xref_internal.h"

#include <algorithm>

#include <string>
#include <string_view>

namespace {

bool isSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

bool hasDrive(std::u16string_view path)
{
    return path.size() >= 2 && path[1] == u':' &&
           ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z'));
}

// The folder of a path with its separator, as the path writes it; empty without one.
std::u16string folderWithSeparator(std::u16string_view path)
{
    const std::size_t last = path.find_last_of(u"\\/");
    return last == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, last + 1));
}

std::u16string_view fileNameOf(std::u16string_view path)
{
    const std::size_t last = path.find_last_of(u"\\/:");
    return last == std::u16string_view::npos ? path : path.substr(last + 1);
}

// A drive letter names no place on this system, and a relative text would be taken from the current folder,
// which no drawing chose: neither is looked at directly. A folder is no drawing, whatever its name.
bool isFile(const std::u16string& path)
{
    kodb::platform::FileAttributes attributes;
    return !path.empty() && !hasDrive(path) && !xrefIsRelativePath(path.c_str()) &&
           kodb::platform::fileAttributes(kodb::platform::resolvePath(path), attributes) ==
               kodb::platform::SystemError::success &&
           !attributes.isFolder;
}

// What the search found, as this system names it: its own separators, with no "." or ".." steps left.
bool takeAsFound(std::u16string& path)
{
    path = kodb::platform::absolutePath(path);
    return true;
}

} // namespace

namespace {

// A device of the old systems whose names drawings may still hold: never a file to look for.
bool namesDevice(std::u16string_view path)
{
    if (path.size() >= 3 && path.back() == u':')
        return true;
    const std::size_t last = path.find_last_of(u"\\/:");
    std::u16string base(last == std::u16string_view::npos ? path : path.substr(last + 1));
    base = kodb::asciiUppercase(base.substr(0, base.find(u'.')));
    for (const char16_t* device : {u"CON", u"PRN", u"NUL", u"AUX", u"LPT1", u"LPT2", u"LPT3", u"COM1", u"COM2", u"COM3",
                                   u"COM4", u"CLOCK$", u"MACWD$", u"EMMXXXX0", u"PROTMAN$", u"SETVERXX", u"XMSXXXX0"})
        if (base == device)
            return true;
    return false;
}

} // namespace

bool xrefIsRelativePath(const char16_t* path)
{
    if (!path)
        return false;
    std::u16string_view text(path);
    const auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = text.substr(1, text.size() - 2);
    if (text.empty() || std::count(text.begin(), text.end(), u':') > 1 || namesDevice(text))
        return false;
    // A path from the root of this system is as absolute as one from a drive or a server.
    return !isSeparator(text[0]) && !hasDrive(text);
}

namespace kodb::xrefs {

namespace {

// The host functions of the search: the project context of a drawing and its end, and the whole search, which
// writes the path it tried and the file it found into buffers of the given length.
constexpr std::int32_t kHostProjectBegins = 54;
constexpr std::int32_t kHostProjectEnds = 55;
constexpr std::int32_t kHostSearchesXrefFile = 90;
using HostProjectBegins = KoProjectInfo* (*)(KoDbDatabase* host);
using HostProjectEnds = void (*)(KoProjectInfo* project);
using HostSearchesXrefFile = bool (*)(KoDbDatabase* host, const char16_t* path, const char16_t* searchBase,
                                      KoProjectInfo* project, char16_t* fullPath, char16_t* foundFile,
                                      std::int32_t length);
constexpr std::int32_t kSearchBufferLength = 260;

} // namespace

ProjectContext::ProjectContext(KoProjectInfo* given, KoDbDatabase* host) : mProject(given)
{
    if (mProject)
        return;
    if (const auto begins = reinterpret_cast<HostProjectBegins>(kodbHostCallback(kHostProjectBegins))) {
        mProject = begins(host);
        mOwned = mProject != nullptr;
    }
}

ProjectContext::~ProjectContext()
{
    if (!mOwned)
        return;
    if (const auto ends = reinterpret_cast<HostProjectEnds>(kodbHostCallback(kHostProjectEnds)))
        ends(mProject);
}

std::u16string searchBaseFrom(const std::u16string& fileName)
{
    if (fileName.empty() || !kodbHostCallback(KoDbHostCallback::kXrefBaseFolder))
        return fileName;
    KoDbPathname parsed;
    if (parsed.ParseFromHostBase(fileName.c_str()) != kPathOk)
        return fileName;
    return parsed.GetFullPath();
}

namespace {

// The kind of file a reference names, and the redirection asked of a path that a search found.
constexpr std::int32_t kXrefDrawingKind = 1;
constexpr std::int32_t kRedirectFound = 3;

bool hostSearchesXrefFile(HostSearchesXrefFile search, KoDbDatabase* host, std::u16string_view path,
                          const std::u16string& base, KoProjectInfo* project, std::u16string& fullPath)
{
    char16_t tried[kSearchBufferLength] = {};
    char16_t found[kSearchBufferLength] = {};
    const std::u16string wanted(path);
    const bool located = search(host, wanted.c_str(), base.c_str(), project, tried, found, kSearchBufferLength);
    // Whatever the host wrote ends within its buffer.
    tried[kSearchBufferLength - 1] = 0;
    found[kSearchBufferLength - 1] = 0;
    fullPath = located && found[0] ? found : tried;
    return located && !fullPath.empty();
}

bool searchXrefFile(KoDbDatabase* host, std::u16string_view path, std::u16string_view searchBase,
                    std::u16string& fullPath, KoProjectInfo* project)
{
    fullPath.clear();
    if (path.empty())
        return false;
    const std::u16string hostName = host ? searchBaseFrom(fileNameOf(*host)) : std::u16string();
    const std::u16string base(searchBase.empty() ? std::u16string_view(hostName) : searchBase);
    if (const auto search = reinterpret_cast<HostSearchesXrefFile>(kodbHostCallback(kHostSearchesXrefFile)))
        return hostSearchesXrefFile(search, host, path, base, project, fullPath);
    // A path that names a folder, not a file, finds nothing anywhere.
    const std::u16string_view bare = ::fileNameOf(path);
    if (bare.empty())
        return false;
    const bool relative = xrefIsRelativePath(std::u16string(path).c_str());
    fullPath = relative ? folderWithSeparator(base) + std::u16string(path) : std::u16string(path);
    if (isFile(fullPath))
        return takeAsFound(fullPath);
    const std::u16string hostFolder = folderWithSeparator(hostName);
    if (relative && !hostFolder.empty()) {
        if (std::u16string candidate = hostFolder + std::u16string(path); isFile(candidate)) {
            fullPath = candidate;
            return takeAsFound(fullPath);
        }
    }
    if (!hostFolder.empty()) {
        if (std::u16string candidate = hostFolder + std::u16string(bare); isFile(candidate)) {
            fullPath = candidate;
            return takeAsFound(fullPath);
        }
    }
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    if (!services)
        return false;
    char16_t found[260] = {};
    const std::u16string name(bare);
    if (services->findFile(found, 260, name.c_str(), host, KoDb::kXRefDrawing) != Tarn::eOk || !found[0])
        return false;
    fullPath = found;
    return true;
}

} // namespace

bool xrefFileSearch(KoDbDatabase* host, std::u16string_view path, std::u16string_view searchBase,
                    std::u16string& fullPath, KoProjectInfo* project, const char16_t* referencing, const char16_t* name,
                    std::int32_t command, std::u16string_view parentPath, bool* tookParentPath)
{
    if (tookParentPath)
        *tookParentPath = false;
    bool found = searchXrefFile(host, path, searchBase, fullPath, project);
    if (path.empty())
        return false;
    // The path by which the nesting drawing names the reference may still lead to the file where this one fails.
    if (!found && !parentPath.empty() && !sameStoredPath(parentPath, path)) {
        std::u16string fromParent;
        if (searchXrefFile(host, parentPath, searchBase, fromParent, project)) {
            fullPath = fromParent;
            found = true;
            if (tookParentPath)
                *tookParentPath = true;
        }
    }
    // What the search found, or the path it tried first, may be redirected by the host.
    const std::u16string candidate = fullPath.empty() ? std::u16string(path) : fullPath;
    const std::u16string from = referencing ? std::u16string(referencing) : host ? fileNameOf(*host) : std::u16string();
    std::u16string redirected;
    if (resolveReferencePath(redirected, candidate.c_str(), from.c_str(), name, kXrefDrawingKind, kRedirectFound,
                             command) &&
        !redirected.empty()) {
        fullPath = redirected;
        return true;
    }
    return found;
}

} // namespace kodb::xrefs

bool kodbFindXrefFile(KoDbDatabase* host, const char16_t* path, const char16_t* searchBase, char16_t* fullPath,
                      std::int32_t bufferLength)
{
    if (!path || !fullPath || bufferLength <= 0)
        return false;
    std::u16string found;
    const bool ok = kodb::xrefs::xrefFileSearch(host, path, searchBase ? searchBase : u"", found);
    if (!ok || static_cast<std::int32_t>(found.size()) >= bufferLength) {
        fullPath[0] = 0;
        return false;
    }
    std::copy(found.begin(), found.end(), fullPath);
    fullPath[found.size()] = 0;
    return true;
}
