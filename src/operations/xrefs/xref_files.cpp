// File names of referenced drawings, and the local copies that a host may ask them to be read through.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/copy_stamp.h>
#include <kodb/storage/files/pathname.h>

#include "database/core/database_imp.h"
#include "foundation/strings/ascii_case.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_files.h"
#include "operations/xrefs/xref_internal.h"
#include "runtime/modules/imp_dynamic_linker.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kodb::xrefs {

namespace {

std::u16string lastPart(const KoDbPathname& path)
{
    std::u16string stem;
    std::u16string extension;
    path.GetFilename(stem);
    path.GetExtension(extension);
    return extension.empty() ? stem : stem + u"." + extension;
}

// The name a drawing is known by: its file name's last part without the drawing extension.
std::u16string drawingName(const char16_t* text)
{
    KoDbPathname path;
    if (!text || path.Parse(text) != kPathOk)
        return text ? text : u"";
    path.RemoveExtensionIfMatch(u"zsf");
    return lastPart(path);
}

} // namespace

bool isRelativeFolderPath(const char16_t* path)
{
    KoDbPathname parsed;
    return path && parsed.Parse(path) == kPathOk && parsed.HadPrefix() && !parsed.WasAbsolute();
}

PathErr getPathBaseName(const char16_t* path, std::u16string& name)
{
    KoDbPathname parsed;
    const PathErr status = path ? parsed.ParseFromHostBase(path) : kPathInvalid;
    if (status == kPathOk)
        name = lastPart(parsed);
    return status;
}

int splitFilePath(const char16_t* path, std::u16string* folder, std::u16string* stem, std::u16string* extension)
{
    KoDbPathname parsed;
    if (!path || parsed.Parse(path) != kPathOk)
        return 0;
    std::u16string ownStem;
    parsed.GetFilename(ownStem);
    if (stem)
        *stem = ownStem;
    if (extension) {
        std::u16string own;
        parsed.GetExtension(own);
        *extension = own.empty() ? std::u16string() : u"." + own;
    }
    if (folder) {
        folder->clear();
        if (parsed.HadPrefix()) {
            KoDbPathname parent;
            parsed.GetParent(parent);
            (void)parent.AppendSlash();
            *folder = parent.GetFullPath();
        }
    }
    return ownStem.empty() ? 0 : 1;
}

bool getOriginalXrefFolder(const KoDbDatabase* database, KoDbPathname& folder)
{
    const char16_t* original = database ? KoDbImpDatabase::of(database)->originalXrefFullPath() : nullptr;
    KoDbPathname path;
    if (!original || path.ParseFromHostBase(original) != kPathOk)
        return false;
    path.GetParent(folder);
    return true;
}

void makeXrefPathRelative(const KoDbDatabase* referenced, const KoDbDatabase* host, std::u16string& path)
{
    KoDbPathname folder;
    if (!getOriginalXrefFolder(referenced, folder))
        return;
    // The host drawing is the file the host names for the drawing of its current document, where it names one; a
    // bare name gives nothing to be relative to, and the full path stays.
    rebaseXrefPath(path, folder, host ? currentDocumentName(*host) : std::u16string());
}

void rebaseXrefPath(std::u16string& path, const KoDbPathname& folder, const std::u16string& hostFile)
{
    KoDbPathname full;
    if (full.ParseRelative(path.c_str(), &folder) != kPathOk)
        return;
    path = full.GetFullPath();
    if (hostFile.empty())
        return;
    std::u16string hostFolder;
    std::u16string stem;
    if (!splitFilePath(hostFile.c_str(), &hostFolder, &stem, nullptr) || hostFolder.empty())
        return;
    // The path from the host's folder: up one step for each folder where the two part ways, then down.
    const std::u16string from = kodb::platform::absolutePath(kodb::platform::withSlashes(hostFolder));
    const std::u16string to = kodb::platform::absolutePath(kodb::platform::withSlashes(path));
    auto parts = [](const std::u16string& text) {
        std::vector<std::u16string> list;
        std::u16string part;
        for (const char16_t c : text) {
            if (c == u'/') {
                if (!part.empty())
                    list.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        if (!part.empty())
            list.push_back(part);
        return list;
    };
    const std::vector<std::u16string> base = parts(from);
    const std::vector<std::u16string> target = parts(to);
    std::size_t shared = 0;
    while (shared < base.size() && shared + 1 < target.size() && base[shared] == target[shared])
        ++shared;
    if (shared == 0)
        return; // nothing in common but the root: the full path stays
    std::u16string relative;
    for (std::size_t i = shared; i < base.size(); ++i)
        relative += u"..\\";
    for (std::size_t i = shared; i < target.size(); ++i)
        relative += target[i] + (i + 1 < target.size() ? u"\\" : u"");
    path = relative;
}

bool namesDatabaseDrawing(const char16_t* text, const KoDbDatabase* database)
{
    if (!text || !database)
        return false;
    KoDbPathname parsed;
    std::u16string stem;
    if (parsed.Parse(text) == kPathOk)
        parsed.GetFilename(stem);
    const std::u16string file = fileNameOf(*database);
    // The host names its working drawing itself, where it gives that name.
    std::u16string ownStem = file;
    if (const std::optional<std::u16string> named = hostNameOfDrawing(HostDrawingName::kWorking, database)) {
        ownStem = *named;
    } else {
        KoDbPathname own;
        if (own.Parse(file.c_str()) == kPathOk)
            own.GetFilename(ownStem);
    }
    if (!stem.empty() && kodb::asciiLowercase(stem) == kodb::asciiLowercase(ownStem))
        return true;
    // A web address names the drawing when the host fetched the drawing's file from that address; the working
    // drawing's local file is the one the host says.
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    const std::u16string local = hostNameOfDrawing(HostDrawingName::kLocalFile, database).value_or(file);
    if (!services || local.empty() || !services->isURL(text))
        return false;
    constexpr std::size_t kRemoteNameLength = 1024;
    std::vector<char16_t> remote(kRemoteNameLength, 0);
    if (!services->isRemoteFile(local.c_str(), remote.data()))
        return false;
    remote.back() = 0;
    return kodb::asciiLowercase(remote.data()) == kodb::asciiLowercase(text);
}

bool isSameDrawingName(const char16_t* text, const KoDbDatabase* database)
{
    if (!text || !database)
        return false;
    // The host names its working drawing as it is to be compared, where it gives that name.
    const std::u16string own =
        hostNameOfDrawing(HostDrawingName::kCurrent, database).value_or(drawingName(fileNameOf(*database).c_str()));
    const bool same = !own.empty() && kodb::asciiLowercase(own) == kodb::asciiLowercase(drawingName(text));
    if (same)
        tell(database, formatMessage(kodb::messageText(kodb::msg::xrefNamesHost), text));
    return same;
}

namespace {

using FromDesignFileQuery = bool (*)(const char16_t* text);

// The module of the converter from design files.
constexpr const char16_t* kDesignFileModule = u"kodgnio.pbx";

// The converter's own answer, when its module is loaded: its entry is looked up once.
FromDesignFileQuery designFileQuery()
{
    // Thread rule: set by the first resolution that meets a conversion, on the thread that holds the host's
    // document; read after by the same thread.
    static FromDesignFileQuery query = nullptr;
    if (!query)
        query =
            reinterpret_cast<FromDesignFileQuery>(kodb::loadedModuleEntry(kDesignFileModule, "DGNZsfIsFromDgnXref"));
    return query;
}

} // namespace

bool isOrdinaryDrawingFile(const char16_t* text)
{
    // Only a conversion from another design format makes drawings that are no ordinary ones, and only its module
    // can tell which.
    if (!text || !kodbIsDgnToZsfInProgress())
        return true;
    const FromDesignFileQuery query = designFileQuery();
    if (!query)
        return true;
    if (query(text))
        return false;
    // A drawing made from a design file "NAME-PART" stands beside "NAME.dgn".
    const std::u16string_view whole(text);
    const std::size_t dash = whole.rfind(u'-');
    if (dash == std::u16string_view::npos)
        return true;
    KoDbPathname source;
    return source.Parse((std::u16string(whole.substr(0, dash)) + u".dgn").c_str()) != kPathOk || !source.Exists();
}

namespace {

// Thread rule: fetched by the resolution of references on the thread that holds the host's document, forgotten by
// resetDemandLoadMode on the same thread.
const KoDbHostPreferences* gDemandLoadPreferences = nullptr;

} // namespace

std::int16_t demandLoadMode()
{
    if (!gDemandLoadPreferences)
        gDemandLoadPreferences = getPrefsVariable();
    return gDemandLoadPreferences ? gDemandLoadPreferences->demandLoadMode : 0;
}

void resetDemandLoadMode()
{
    gDemandLoadPreferences = nullptr;
}

bool getXrefCopyFolder(std::u16string& folder)
{
    const KoDbHostPreferences* preferences = getPrefsVariable();
    if (!preferences || demandLoadMode() != 2 || !preferences->xrefCopyFolder[0])
        return false;
    KoDbPathname parsed;
    if (parsed.Parse(preferences->xrefCopyFolder) != kPathOk || !parsed.IsPath() || !parsed.Exists() ||
        (parsed.GetAccess() & 4) == 0)
        return false;
    (void)parsed.AppendSlash();
    folder = parsed.GetFullPath();
    return true;
}

int getFileAccess(const char16_t* path)
{
    kodb::platform::FileAttributes attributes;
    if (!path || kodb::platform::fileAttributes(path, attributes) != kodb::platform::SystemError::success)
        return 0;
    return attributes.readOnly ? 3 : 7;
}

bool copyFileRaw(const char16_t* source, const char16_t* target)
{
    using namespace kodb::platform;
    if (!source || !target)
        return false;
    File from;
    if (from.open(source, FileAccess::read, FileShare::readWrite, FileDisposition::openExisting) !=
        SystemError::success)
        return false;
    File to;
    if (to.open(target, FileAccess::write, FileShare::none, FileDisposition::createAlways) != SystemError::success)
        return false;
    // A read or a write that fails part-way leaves no copy that could pass for a whole one.
    std::vector<std::uint8_t> block(65536);
    bool whole = true;
    for (;;) {
        std::size_t read = 0;
        if (from.read(block.data(), block.size(), read) != SystemError::success) {
            whole = false;
            break;
        }
        std::size_t written = 0;
        if (read > 0 && (to.write(block.data(), read, written) != SystemError::success || written != read)) {
            whole = false;
            break;
        }
        if (read < block.size())
            break;
    }
    whole = to.close() == SystemError::success && whole;
    (void)from.close();
    if (!whole)
        (void)removeFile(target);
    return whole;
}

bool stampCopy(const std::u16string& source, const std::u16string& copy)
{
    AFILE* stream = AFILE::open(copy.c_str(), "r+b");
    bool stamped = stream && stream->seek(0, SEEK_END) && writeCopyStamp(stream, source.c_str(), source.c_str());
    if (stream)
        stamped = AFILE::close(stream) == 0 && stamped;
    return stamped;
}

int findXrefCopyName(std::u16string& out, const std::u16string& folder, const std::u16string& stem,
                     const char16_t* source)
{
    for (int n = 0; n < 4; ++n) {
        KoString ending;
        ending.format(u"$%d$.ko$", n);
        out = folder + stem + ending.kwszPtr();
        if (!kodb::platform::pathExists(out))
            return 2;
        if (source && copyStampMatches(out.c_str(), source))
            return 1;
    }
    return 0;
}

} // namespace kodb::xrefs
