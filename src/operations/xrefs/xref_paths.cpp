// Web addresses of references: built from the host's address, recognised, and fetched through the host.

#include <kodb/operations/xrefs/xref_paths.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>

#include "foundation/strings/ascii_case.h"
#include "operations/xrefs/xref_internal.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace {

bool isSlash(char16_t c)
{
    return c == u'\\' || c == u'/';
}

bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (kodb::asciiLower(text[i]) != prefix[i])
            return false;
    return true;
}

// The end of scheme and server ("http://srv"): the "/" behind "//", npos without one.
std::size_t serverEnd(const std::u16string& url)
{
    const std::size_t slashes = url.find(u"//");
    if (slashes == std::u16string::npos)
        return std::u16string::npos;
    return url.find(u'/', slashes + 2);
}

} // namespace

bool ConstructXrefURL(std::u16string& result, const char16_t* savedPath, const std::u16string& hostUrl)
{
    result.clear();
    if (!savedPath)
        return false;
    const std::size_t lastSlash = hostUrl.rfind(u'/');
    if (lastSlash == std::u16string::npos)
        return false;
    // An address that ends at its server ("http://srv") has no folder: the saved path would name the server.
    if (const std::size_t slashes = hostUrl.find(u"//"); slashes != std::u16string::npos && lastSlash <= slashes + 1)
        return false;
    std::u16string_view path(savedPath);
    const std::size_t root = serverEnd(hostUrl);
    std::u16string base;
    if (!path.empty() && path[0] == u'\\') {
        if (path.size() > 1 && path[1] == u'\\')
            return false; // a network path names a server of its own
        if (root == std::u16string::npos)
            return false;
        base = hostUrl.substr(0, root);
        path.remove_prefix(1);
    } else {
        base = hostUrl.substr(0, lastSlash);
    }
    // The folders below the server, which the steps of the path may climb out of one by one, never above it.
    const std::size_t rootLength = root == std::u16string::npos ? base.size() : std::min(root, base.size());
    std::vector<std::u16string> folders;
    for (std::size_t at = rootLength; at < base.size();) {
        const std::size_t next = base.find(u'/', at + 1);
        const std::size_t end = next == std::u16string::npos ? base.size() : next;
        if (end > at + 1)
            folders.emplace_back(base.substr(at + 1, end - at - 1));
        at = end;
    }
    std::vector<std::u16string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = at;
        while (end < path.size() && !isSlash(path[end]))
            ++end;
        const std::u16string_view part = path.substr(at, end - at);
        if (part == u"..") {
            if (!parts.empty())
                parts.pop_back();
            else if (!folders.empty())
                folders.pop_back();
            else
                return false;
        } else if (!part.empty() && part != u".") {
            parts.emplace_back(part);
        }
        at = end + 1;
    }
    if (parts.empty())
        return false;
    result = base.substr(0, rootLength);
    for (const std::u16string& folder : folders)
        result += u"/" + folder;
    for (const std::u16string& part : parts)
        result += u"/" + part;
    return true;
}

bool normalizeUrl(std::u16string& path)
{
    const auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!path.empty() && isSpace(path.back()))
        path.pop_back();
    std::size_t first = 0;
    while (first < path.size() && isSpace(path[first]))
        ++first;
    path.erase(0, first);
    if (path.size() >= 6)
        for (const char16_t* scheme : {u"ftp://", u"http:/", u"https:", u"file:/"})
            if (startsWithNoCase(path, scheme))
                return true;
    if (path.size() > 7) {
        if (startsWithNoCase(path, u"www.")) {
            path.insert(0, u"http://");
            return true;
        }
        if (startsWithNoCase(path, u"ftp.")) {
            path.insert(0, u"ftp://");
            return true;
        }
        if (startsWithNoCase(path, u"mailto:") || startsWithNoCase(path, u"gopher:"))
            return true;
    }
    return false;
}

bool getUniversalName(const char16_t* path, std::u16string& result)
{
    if (!path)
        return false;
    result = path;
    if (result.size() > 2 && result[0] == u'\\' && result[1] == u'\\')
        return true;
    result.clear();
    std::u16string universal;
    if (!kodb::platform::succeeded(kodb::platform::universalName(path, universal)))
        return false;
    result = universal;
    return true;
}

bool isLocalDrivePath(const std::u16string& path)
{
    // Only a path from the root of this system has a drive of its own: a server's path ("\\srv") lies elsewhere,
    // and a relative one names no drive. The drive is the one of the nearest folder on the way that exists.
    if (path.size() < 2 || !isSlash(path[0]) || isSlash(path[1]))
        return false;
    kodb::platform::VolumeInformation volume;
    std::u16string place = kodb::platform::withSlashes(path);
    while (kodb::platform::volumeInformation(kodb::platform::resolvePath(place), volume) !=
           kodb::platform::SystemError::success) {
        const std::u16string_view folder = kodb::platform::folderPart(place);
        if (folder.empty() || folder.size() >= place.size())
            return false;
        place = std::u16string(folder);
    }
    using kodb::platform::DriveKind;
    return volume.drive == DriveKind::fixed || volume.drive == DriveKind::removable ||
           volume.drive == DriveKind::cdRom || volume.drive == DriveKind::ramDisk;
}

bool TransferFile(std::u16string& localName, const std::u16string& url, Tarn::ErrorStatus& status, bool ignoreCache)
{
    localName.clear();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host) {
        status = Tarn::eNotHandled;
        return false;
    }
    std::vector<char16_t> buffer(1024, 0);
    status = host->getRemoteFile(url.c_str(), buffer.data(), ignoreCache);
    if (status != Tarn::eInetOk && status != Tarn::eInetInCache)
        return false;
    buffer.back() = 0;
    localName = buffer.data();
    return !localName.empty();
}

namespace {

// Thread rule: set by the host while no reference is being resolved; read by the resolution.
KoDbXrefPathRedirector gRedirector = nullptr;

// The redirector's result buffer, in units, terminator included.
constexpr std::int32_t kRedirectedLength = 260;

} // namespace

void kodbSetXrefPathRedirector(KoDbXrefPathRedirector redirector)
{
    gRedirector = redirector;
}

namespace {

// The host's resolver of remote reference paths, which its function 119 hands out when it has one: called with the
// path, the drawing that references it, a buffer of kRedirectedLength units, the reference's name and the command
// (an attach, a resolve, a reload); true when it wrote the file to read into the buffer.
using HostRemoteResolver = bool (*)(const char16_t* path, const char16_t* referencingDrawing, char16_t* buffer,
                                    const char16_t* name, std::int32_t command);
using HostSuppliesRemoteResolver = HostRemoteResolver (*)();
constexpr std::int32_t kHostRemoteResolver = 119;

} // namespace

namespace kodb::xrefs {

bool resolveReferencePath(std::u16string& result, const char16_t* path, const char16_t* referencingDrawing,
                          const char16_t* name, std::int32_t kind, std::int32_t mode, std::int32_t command)
{
    const std::u16string first = path ? path : u"";
    const std::u16string second = referencingDrawing ? referencingDrawing : u"";
    const std::u16string third = name ? name : u"";
    if (gRedirector) {
        char16_t buffer[kRedirectedLength] = {};
        if (!gRedirector(first.c_str(), second.c_str(), buffer, kRedirectedLength, third.c_str(), kind))
            return false;
        buffer[kRedirectedLength - 1] = 0;
        result = buffer;
        return true;
    }
    const auto supplies = reinterpret_cast<HostSuppliesRemoteResolver>(kodbHostCallback(kHostRemoteResolver));
    if (const HostRemoteResolver resolver = supplies ? supplies() : nullptr) {
        char16_t buffer[kRedirectedLength] = {};
        if (!resolver(first.c_str(), second.c_str(), buffer, third.c_str(), command))
            return false;
        buffer[kRedirectedLength - 1] = 0;
        result = buffer;
        return true;
    }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host)
        return false;
    const std::u16string request = first + u"|" + second + u"|" + third;
    char16_t* redirected = nullptr;
    const Tarn::ErrorStatus status = host->redirectPathName(request.c_str(), mode, redirected);
    const std::unique_ptr<char16_t[]> owned(redirected);
    if (status == Tarn::eNotHandled || !redirected)
        return false;
    result = redirected;
    return true;
}

} // namespace kodb::xrefs

bool redirectXrefPath(std::u16string& result, const char16_t* path, const char16_t* referencingDrawing,
                      const char16_t* foundPath, std::int32_t kind, std::int32_t mode)
{
    return kodb::xrefs::resolveReferencePath(result, path, referencingDrawing, foundPath, kind, mode,
                                             KoDb::kXrefCmdResolve);
}

bool getRedirectedXrefPathName(std::u16string& result, const char16_t* path, const char16_t* referencingDrawing,
                               const char16_t* foundPath, std::int32_t kind)
{
    return redirectXrefPath(result, path, referencingDrawing, foundPath, kind, 1);
}
