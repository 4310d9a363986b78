#include <kodb/platform/files/path.h>

#include <kodb/platform/interop/utf8.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace kodb::platform {

namespace {

bool isSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

bool entryExists(const std::string& native)
{
    struct stat info;
    return ::lstat(native.c_str(), &info) == 0;
}

bool sameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    UErrorCode status = U_ZERO_ERROR;
    const int order = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                       static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && order == 0;
}

bool isAscii(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Whether an entry's name may match an ASCII name: folding case maps ASCII only onto ASCII, so a name of ASCII
// bytes matches just when it is the same with letters of either case. A name with other bytes is asked of the full
// comparison (a sign or ligature may fold onto ASCII letters).
bool mayMatchAscii(const char* entry, std::u16string_view name)
{
    std::size_t i = 0;
    for (; entry[i] != '\0'; ++i) {
        const auto byte = static_cast<unsigned char>(entry[i]);
        if (byte >= 0x80)
            return true;
        if (i >= name.size() || asciiLower(byte) != asciiLower(name[i]))
            return false;
    }
    return i == name.size();
}

// The entry of folder whose name matches name when case is ignored; the lowest by code unit among several.
std::optional<std::string> findIgnoringCase(const std::string& folder, std::u16string_view name)
{
    // The folder is closed however the walk ends, a failed allocation among the ways.
    const std::unique_ptr<DIR, int (*)(DIR*)> open(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    DIR* const directory = open.get();
    if (!directory)
        return std::nullopt;
    // A folder holds many entries and most share no letter with the name: for an ASCII name those are passed over
    // on their bytes, without a conversion or a comparison of folded text each.
    const bool asciiName = isAscii(name);
    std::optional<std::u16string> best;
    std::optional<std::string> bestNative;
    while (const dirent* entry = ::readdir(directory)) {
        if (asciiName && !mayMatchAscii(entry->d_name, name))
            continue;
        const std::u16string candidate = utf16FromUtf8(entry->d_name);
        if (sameIgnoringCase(candidate, name) && (!best || candidate < *best)) {
            best = candidate;
            bestNative = entry->d_name;
        }
    }
    return bestNative;
}

std::vector<std::u16string_view> splitParts(std::u16string_view text)
{
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text[i])) {
            if (i > start)
                parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string nativeResolved(std::u16string_view text)
{
    // Most paths name what is there as they are written; only the others are searched part by part.
    std::u16string direct(text);
    std::replace(direct.begin(), direct.end(), u'\\', u'/');
    if (std::string native = utf8FromUtf16(direct); entryExists(native))
        return native;
    std::string result = isAbsolutePath(text) ? "/" : "";
    bool searching = true;
    for (const std::u16string_view part : splitParts(text)) {
        std::string native = utf8FromUtf16(part);
        std::string candidate = result + native;
        if (searching && part != u"." && part != u".." && !entryExists(candidate)) {
            if (auto found = findIgnoringCase(result, part))
                candidate = result + *found;
            else
                searching = false;
        }
        result = std::move(candidate) + "/";
    }
    if (result.size() > 1 && !text.empty() && !isSeparator(text.back()))
        result.pop_back();
    return result;
}

} // namespace

bool isAbsolutePath(std::u16string_view text)
{
    return !text.empty() && isSeparator(text[0]);
}

std::u16string withSlashes(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isSeparator(text[i]))
            out += text[i];
        else if (i == 0 || !isSeparator(text[i - 1]) || i == 1)
            out += u'/';
    }
    return out;
}

std::u16string resolvePath(std::u16string_view text)
{
    return utf16FromUtf8(nativeResolved(text));
}

bool pathExists(std::u16string_view text)
{
    struct stat info;
    return !text.empty() && ::stat(nativeResolved(text).c_str(), &info) == 0;
}

std::u16string_view fileNamePart(std::u16string_view text)
{
    const std::size_t last = text.find_last_of(u"/\\");
    return last == std::u16string_view::npos ? text : text.substr(last + 1);
}

std::u16string_view folderPart(std::u16string_view text)
{
    const std::size_t last = text.find_last_of(u"/\\");
    if (last == std::u16string_view::npos)
        return {};
    return last == 0 ? text.substr(0, 1) : text.substr(0, last);
}

std::u16string joinPath(std::u16string_view folder, std::u16string_view name)
{
    std::u16string out(folder);
    if (!out.empty() && !isSeparator(out.back()))
        out += u'/';
    out += name;
    return out;
}

std::u16string currentFolder()
{
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return utf16FromUtf8(buffer.data());
}

std::u16string absolutePath(std::u16string_view text)
{
    const std::u16string resolved = resolvePath(text);
    const std::u16string full = isAbsolutePath(resolved) ? resolved : joinPath(currentFolder(), resolved);
    std::vector<std::u16string_view> kept;
    for (const std::u16string_view part : splitParts(full)) {
        if (part == u"..") {
            if (!kept.empty())
                kept.pop_back();
        } else if (part != u".") {
            kept.push_back(part);
        }
    }
    std::u16string out;
    for (const std::u16string_view part : kept) {
        out += u'/';
        out += part;
    }
    return out.empty() ? u"/" : out;
}

std::u16string temporaryFolder()
{
    if (const char* folder = std::getenv("TMPDIR"); folder && *folder) {
        struct stat info;
        if (::stat(folder, &info) == 0 && S_ISDIR(info.st_mode)) {
            std::u16string text = utf16FromUtf8(folder);
            while (text.size() > 1 && text.back() == u'/')
                text.pop_back();
            return text;
        }
    }
    return u"/tmp";
}

} // namespace kodb::platform
