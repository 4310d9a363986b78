/*
 * Gives callers a path object whose state lives in a CQvUiPathname that each instance owns.
 * Parsing is handed to that object; queries read its text, root kind and type. Appending and
 * extension edits have the volume judge the resulting full path, and a refused edit leaves the
 * text as it was. These edits do not ask the disk; Exists() does, and renews the type. Edits that
 * need a path return kPathNotAPath for empty, device and wildcard texts.
 */
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/storage/files/pathname.h>

#include "storage/files/cqvui_pathname.h"

#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/text/characters.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform = kodb::platform;

namespace {

std::u16string upper(std::u16string text)
{
    for (char16_t& c : text)
        c = kodb::text::toUpper(c);
    return text;
}

std::u16string lower(std::u16string text)
{
    for (char16_t& c : text)
        c = kodb::text::toLower(c);
    return text;
}

// The extension of the last component: from its last dot, when that lies after the last separator.
std::size_t extensionDot(const std::u16string& text)
{
    const std::size_t dot = text.rfind(u'.');
    const std::size_t separator = text.find_last_of(u"\\:");
    if (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator))
        return std::u16string::npos;
    return dot;
}

std::u16string firstEntry(const char16_t* list)
{
    const std::u16string text(list ? list : u"");
    return text.substr(0, text.find(u';'));
}

// Keeps the text when the edit makes a path that the volume refuses.
template <typename Edit>
PathErr guarded(CQvUiPathname& p, Edit&& edit)
{
    // Just mText is saved, so an edit may touch no other field. accepts() runs before mType
    // changes, because it reads mType to decide whether wildcards pass.
    const std::u16string old = p.mText;
    edit();
    if (!p.accepts(p.fullPath())) {
        p.mText = old;
        return kPathInvalid;
    }
    // The edited text may name something else, so what the disk said before no longer holds;
    // Exists() asks again.
    p.mType = kPathTypeAbsent;
    return kPathOk;
}

} // namespace

KoDbPathname::KoDbPathname() : mImp(std::make_unique<CQvUiPathname>()) {}
KoDbPathname::KoDbPathname(const KoDbPathname& other) : mImp(std::make_unique<CQvUiPathname>(*other.mImp)) {}
KoDbPathname& KoDbPathname::operator=(const KoDbPathname& other)
{
    if (this != &other)
        mImp->copyFrom(*other.mImp);
    return *this;
}
KoDbPathname::~KoDbPathname() = default;

PathErr KoDbPathname::Parse(const char16_t* text, bool allowWildcards)
{
    if (!text)
        return kPathInvalid;
    const std::u16string copy(text);
    return mImp->parse(&copy, allowWildcards);
}

PathErr KoDbPathname::ParseRelative(const char16_t* text, const KoDbPathname* base, bool allowWildcards)
{
    if (!text)
        return kPathInvalid;
    const std::u16string copy(text);
    return mImp->parseRelative(&copy, base ? base->mImp.get() : nullptr, allowWildcards);
}

// A host without the callback, or one whose callback returns null, gets the plain Parse(), which
// resolves against the current folder.
PathErr KoDbPathname::ParseFromHostBase(const char16_t* text)
{
    using BaseFolder = const KoDbPathname* (*)();
    if (const auto base = reinterpret_cast<BaseFolder>(kodbHostCallback(KoDbHostCallback::kXrefBaseFolder)))
        if (const KoDbPathname* folder = base())
            return ParseRelative(text, folder);
    return Parse(text);
}

// The system's search order: the text as it stands (from the current folder), then the folders of PATH.
int KoDbPathname::ParseAndOSFind(const char16_t* text)
{
    if (!text || !*text)
        return 0;
    const std::u16string wanted(text);
    std::u16string found;
    if (platform::pathExists(wanted)) {
        found = platform::absolutePath(wanted);
    } else if (const std::optional<std::string> path = platform::environmentValue("PATH");
               path && wanted.find_first_of(u"/\\") == std::u16string::npos) {
        const std::string& folders = *path;
        // The bound is <= so that the last folder, which has no colon after it, needs no special
        // case: there end is size(), and the next at lies beyond it. An empty entry, as in "a::b",
        // is skipped.
        for (std::size_t at = 0; at <= folders.size();) {
            const std::size_t end = std::min(folders.find(':', at), folders.size());
            const std::u16string folder(folders.begin() + std::ptrdiff_t(at), folders.begin() + std::ptrdiff_t(end));
            if (!folder.empty() && platform::pathExists(platform::joinPath(folder, wanted))) {
                found = platform::joinPath(folder, wanted);
                break;
            }
            at = end + 1;
        }
    }
    if (found.empty())
        return 0;
    return mImp->parseRelative(&found, nullptr, false) == kPathOk ? 1 : 0;
}

int KoDbPathname::IsEmpty() const
{
    return mImp->mType == kPathTypeEmpty;
}
int KoDbPathname::IsPath() const
{
    return mImp->isPath();
}
path_type KoDbPathname::GetPathType() const
{
    return mImp->mType;
}
int KoDbPathname::WasRoot() const
{
    return mImp->mRoot == kRootSlash;
}
int KoDbPathname::WasAbsolute() const
{
    return mImp->mRoot == kRootDrive || mImp->mRoot == kRootUnc ||
           (mImp->mRoot == kRootSlash && mImp->mVolume && mImp->mVolume->GetRootName().empty());
}
int KoDbPathname::HadPrefix() const
{
    return mImp->mHadPrefix;
}
const char16_t* KoDbPathname::GetPathString() const
{
    return mImp->mHasText ? mImp->mText.c_str() : nullptr;
}
std::u16string KoDbPathname::GetFullPath() const
{
    return mImp->fullPath();
}
const CQvUiVolumeDescriptor* KoDbPathname::volume() const
{
    return mImp->mVolume;
}

int KoDbPathname::GetFullPath(char16_t* buffer, std::size_t size) const
{
    if (!buffer || size == 0)
        return 0;
    // Set before the checks below, so a failure there leaves an empty string. A path is not cut to
    // fit: 10 characters need a size of 11 because of the closing zero.
    buffer[0] = 0;
    const std::u16string full = mImp->fullPath();
    if (IsEmpty() || full.size() + 1 > size)
        return 0;
    std::copy(full.begin(), full.end(), buffer);
    buffer[full.size()] = 0;
    return 1;
}

// Network names of mapped drives are the system's business on the machines that have them; here a path has none.
void KoDbPathname::GetFullUNCPath(std::u16string& out) const
{
    out.clear();
    if (mImp->mRoot == kRootUnc)
        out = mImp->fullPath();
}

void KoDbPathname::GetBasename(std::u16string& out) const
{
    out = mImp->lastComponent();
}

void KoDbPathname::GetFilename(std::u16string& out) const
{
    out.clear();
    const path_type t = mImp->mType;
    // Folders and patterns give an empty name here, though GetBasename() and GetExtension() still
    // read their last component. For a file, "a.b.dwg" gives "a.b".
    if (t != kPathTypeAbsent && t != kPathTypeFile && t != kPathTypeDevice)
        return;
    out = mImp->lastComponent();
    if (const std::size_t dot = out.rfind(u'.'); dot != std::u16string::npos)
        out.resize(dot);
}

void KoDbPathname::GetExtension(std::u16string& out) const
{
    out.clear();
    const std::u16string last = mImp->lastComponent();
    if (const std::size_t dot = last.rfind(u'.'); dot != std::u16string::npos)
        out = last.substr(dot + 1);
}

// Shortens the text by dropping leading components behind "...". With limit 16,
// "aa\bbbb\cccc\plan.dwg" (21 characters) gives "...\plan.dwg"; with 18 it gives
// "...\cccc\plan.dwg". Limits below 12 count as 12, and -1 means no limit.
std::u16string KoDbPathname::GetDisplayName(std::int32_t maxLength) const
{
    const CQvUiPathname& p = *mImp;
    if (!p.isPath())
        return {};
    const std::int32_t m = std::max(maxLength, 12);
    const std::u16string& text = p.mText;
    if (maxLength == -1 || std::int32_t(text.size()) <= m)
        return text;
    const std::u16string last = p.lastComponent();
    const std::int32_t b = std::int32_t(last.size());
    if (b > m) {
        const std::size_t dot = last.rfind(u'.');
        const std::int32_t e = dot == std::u16string::npos ? 0 : std::int32_t(last.size() - dot - 1);
        // The 3 leaves room for "~", the dot and at least one character of the name. With m at 12,
        // "abcdefghijklmnop.dwg" keeps 12 - 2 - 3 = 7 characters and becomes "abcdefg~.dwg", which
        // is exactly 12 long.
        const bool keep = e > 0 && m >= e + 3;
        std::u16string out = last.substr(0, std::size_t(m - 2 - (keep ? e : 0))) + u"~";
        if (keep)
            out += u"." + last.substr(dot + 1);
        return out;
    }
    std::u16string out;
    std::size_t r = 0;
    if (p.mRoot == kRootSlash || p.mRoot == kRootRelative) {
        if (m < b + 4)
            return last;
        out = u"...";
    } else {
        r = p.mVolume ? p.mVolume->GetRootName().size() : 0;
        if (m < std::int32_t(r) + b + 5)
            return last;
        out = text.substr(0, r) + u"\\...";
    }
    std::size_t start = r;
    const std::size_t lastSeparator = text.rfind(u'\\');
    // Moves start from separator to separator until the rest fits behind the root and the four
    // characters of "\...". It stops at the last separator, so the last component stays whole.
    while (text.size() - start + r + 4 > std::size_t(m)) {
        const std::size_t next = text.find(u'\\', start + 1);
        if (next == std::u16string::npos || next > lastSeparator)
            break;
        start = next;
    }
    if (start < text.size() && text[start] != u'\\')
        start = std::min(text.find(u'\\', start), lastSeparator);
    return out + text.substr(start);
}

// The separator is kept: "C:\a\b.dwg" gives "C:\a\". TrimSlash() runs before the cut so that
// "C:\a\" gives "C:\" and not itself; a bare "C:\" is its own parent. If this is not a path, out
// stays empty.
void KoDbPathname::GetParent(KoDbPathname& out) const
{
    out.Empty();
    if (!IsPath() || !mImp->mHasText)
        return;
    out = *this;
    CQvUiPathname& p = *out.mImp;
    p.mType = kPathTypeFolder;
    (void)out.TrimSlash();
    std::size_t cut = p.mText.rfind(u'\\');
    if (cut == std::u16string::npos)
        cut = p.mText.rfind(u':');
    if (cut != std::u16string::npos) {
        p.mText.resize(cut + 1);
        return;
    }
    if (!p.mHasPrefix) {
        out.Empty();
        return;
    }
    // A single relative component has its parent in the prefix: "b.dwg" parsed against "\home\x"
    // gives the text "\home\x". That text has a root of its own, so mRoot must follow, or the trim
    // functions would cut it by the rules for relative texts.
    p.mText = p.mPrefix;
    p.mPrefix.clear();
    p.mHasPrefix = false;
    p.recomputeRoot();
}

// Appends a name of stem, four digits and extension, and tries random numbers until classify()
// reports the path absent. Unless alwaysNew is set, a path that is already free is returned as it
// is. A result of 1 means that out holds a name; no file is made. When no name can be built or
// found, out is emptied.
int KoDbPathname::GetUniqueName(KoDbPathname& out, bool alwaysNew) const
{
    if (IsEmpty())
        return 0;
    out = *this;
    if (!alwaysNew && !out.Exists())
        return 1;
    std::u16string stem, extension;
    GetFilename(stem);
    GetExtension(extension);
    if (stem.empty())
        stem = u"atmp";
    (void)out.Trim();
    const CQvUiVolumeDescriptor* v = mImp->mVolume;
    // The 5 stands for the four digits and the dot. With a component limit of 255 and the
    // extension "dwg", the stem may have 255 - 5 - 3 = 247 characters, unless the path limit
    // leaves less.
    const std::int64_t room =
        std::int64_t(std::min<std::uint64_t>(
            v->maxComponentLength(),
            std::uint64_t(std::max<std::int64_t>(0, std::int64_t(v->maxPathLength()) -
                                                        std::int64_t(out.mImp->fullPath().size()))))) -
        5 - std::int64_t(extension.size());
    if (room < 1) {
        out.Empty();
        return 0;
    }
    if (std::int64_t(stem.size()) > room)
        stem.resize(std::size_t(room));
    std::u16string name = stem + u"0000" + (extension.empty() ? u"" : u"." + extension);
    if (!v->IsValidName(name, false) || out.Append(name.c_str()) != kPathOk) {
        out.Empty();
        return 0;
    }
    CQvUiPathname& p = *out.mImp;
    // Index of the first of the four zeros: Append() put name at the end of mText, and the digits
    // follow the stem. They are overwritten in place, so the length that Append() checked holds
    // for each attempt; 42 is written as "0042".
    const std::size_t digits = p.mText.size() - name.size() + stem.size();
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int number = std::rand() % 10000;
        for (int i = 3, n = number; i >= 0; --i, n /= 10)
            p.mText[digits + std::size_t(i)] = char16_t(u'0' + n % 10);
        p.classify();
        if (p.mType == kPathTypeAbsent)
            return 1;
    }
    out.Empty();
    return 0;
}

// Returns 1 if the extension equals an entry of the semicolon-separated list, ignoring case: "DWG"
// matches "dwg;dxf". A null or empty list matches just a path without an extension.
int KoDbPathname::VerifyExtension(const char16_t* list) const
{
    std::u16string extension;
    GetExtension(extension);
    const std::u16string entries(list ? list : u"");
    if (entries.empty())
        return extension.empty();
    if (extension.empty())
        return 0;
    const std::u16string wanted = upper(extension);
    for (std::size_t at = 0; at <= entries.size();) {
        const std::size_t end = std::min(entries.find(u';', at), entries.size());
        if (upper(entries.substr(at, end - at)) == wanted)
            return 1;
        at = end + 1;
    }
    return 0;
}

PathErr KoDbPathname::AddExtensionAlways(const char16_t* ext)
{
    if (!ext)
        return kPathInvalid;
    if (!IsPath())
        return kPathNotAPath;
    std::u16string e(ext);
    mImp->mVolume->NormalizeCase(e);
    if (!mImp->mVolume->IsValidName(e, false))
        return kPathInvalid;
    // The old extension stays in front, as in "plan.dwg.bak". The dot is put in here, so ext comes
    // without one.
    return guarded(*mImp, [&] {
        if (!e.empty())
            mImp->mText += u"." + e;
    });
}

PathErr KoDbPathname::ReplaceExtensionAlways(const char16_t* ext)
{
    if (!IsPath())
        return kPathNotAPath;
    if (!ext)
        return kPathInvalid;
    std::u16string e(ext);
    mImp->mVolume->NormalizeCase(e);
    if (!mImp->mVolume->IsValidName(e, false))
        return kPathInvalid;
    return guarded(*mImp, [&] {
        // The old extension goes before the new one is added. A leading dot in e is not doubled,
        // and an empty e adds nothing, which leaves the path without its last extension.
        if (const std::size_t dot = extensionDot(mImp->mText); dot != std::u16string::npos)
            mImp->mText.resize(dot);
        if (!e.empty())
            mImp->mText += (e[0] == u'.' ? u"" : u".") + e;
    });
}

void KoDbPathname::RemoveExtensionAlways()
{
    if (!IsPath())
        return;
    (void)guarded(*mImp, [&] {
        if (const std::size_t dot = extensionDot(mImp->mText); dot != std::u16string::npos)
            mImp->mText.resize(dot);
    });
}

PathErr KoDbPathname::AddExtensionIfNoMatch(const char16_t* list)
{
    return VerifyExtension(list) ? kPathOk : AddExtensionAlways(firstEntry(list).c_str());
}

PathErr KoDbPathname::ReplaceExtensionIfNoMatch(const char16_t* list)
{
    return VerifyExtension(list) ? kPathOk : ReplaceExtensionAlways(firstEntry(list).c_str());
}

void KoDbPathname::RemoveExtensionIfMatch(const char16_t* list)
{
    if (VerifyExtension(list))
        RemoveExtensionAlways();
}

PathErr KoDbPathname::AppendComponent(const char16_t* name)
{
    if (!IsPath() || !mImp->mHasText)
        return kPathNotAPath;
    return guarded(*mImp, [&] {
        if (mImp->mText.empty() || mImp->mText.back() != u'\\')
            mImp->mText.push_back(u'\\');
        if (name)
            mImp->mText += name;
        mImp->mVolume->NormalizeCase(mImp->mText);
    });
}

// Puts in no separator, so a new component needs a path that already ends in one, as
// GetUniqueName() arranges with Trim(). The check comes before the edit, so a refusal leaves
// nothing to undo.
PathErr KoDbPathname::Append(const char16_t* text)
{
    if (!IsPath() || !mImp->mHasText)
        return kPathNotAPath;
    std::u16string added(text ? text : u"");
    std::u16string full = mImp->fullPath() + added;
    mImp->mVolume->NormalizeCase(full);
    if (!mImp->accepts(full))
        return kPathInvalid;
    mImp->mText += added;
    mImp->mType = kPathTypeAbsent;
    return kPathOk;
}

PathErr KoDbPathname::AppendSlash()
{
    if (!IsPath() || !mImp->mHasText)
        return kPathNotAPath;
    const std::u16string& t = mImp->mText;
    // A text ending in a separator or colon needs none, so repeated calls add just one.
    if (t.empty() || t.back() == u'\\' || t.back() == u':')
        return kPathOk;
    if (!mImp->accepts(mImp->fullPath() + u"\\"))
        return kPathInvalid;
    mImp->mText.push_back(u'\\');
    if (mImp->mType != kPathTypeFolder)
        mImp->mType = kPathTypeAbsent;
    return kPathOk;
}

namespace {

// Where TrimComponent and Trim cut, by root kind; an error when nothing can be cut.
PathErr trimPoint(const CQvUiPathname& p, std::size_t& cut, bool keepSeparator)
{
    const std::u16string& t = p.mText;
    const std::size_t separator = t.rfind(u'\\');
    switch (p.mRoot) {
    case kRootDrive:
        if (separator != std::u16string::npos)
            cut = keepSeparator ? separator + 1 : separator;
        else if (const std::size_t colon = t.find(u':'); colon != std::u16string::npos)
            cut = colon + 1;
        else
            return kPathNoComponent;
        return kPathOk;
    case kRootUnc: {
        if (separator == std::u16string::npos)
            return kPathNoComponent;
        // With a root name "\\srv\share" of 11 characters, the text "\\srv\share\a" has its last
        // separator at 11 and can be cut; "\\srv\share" has it at 5, inside the root, and cannot.
        const std::size_t rootLength = p.mVolume ? p.mVolume->GetRootName().size() : 0;
        if (separator < rootLength)
            return kPathAtRoot;
        cut = keepSeparator ? separator + 1 : separator;
        return kPathOk;
    }
    case kRootSlash:
        if (separator == std::u16string::npos)
            return kPathNoComponent;
        // The separator at 0 is the root itself and stays: "\a" becomes "\", not an empty text.
        cut = keepSeparator || separator == 0 ? separator + 1 : separator;
        return kPathOk;
    case kRootRelative:
        if (separator == std::u16string::npos)
            return kPathAtRoot;
        cut = keepSeparator ? separator + 1 : separator;
        return kPathOk;
    }
    return kPathNoComponent;
}

} // namespace

// Removes the last component with its separator: "C:\a\b" becomes "C:\a". If the text ends in a
// separator, just that goes. At "C:\" or "\" the result is kPathOk with the text unchanged, so a
// loop that climbs upward must compare texts and not wait for an error.
PathErr KoDbPathname::TrimComponent()
{
    if (!IsPath() || !mImp->mHasText)
        return kPathNotAPath;
    std::size_t cut = 0;
    if (const PathErr e = trimPoint(*mImp, cut, false); e != kPathOk)
        return e;
    std::u16string& t = mImp->mText;
    t.resize(cut);
    // Cutting "C:\a" at 2 leaves "C:", which on its own does not name the drive's root, so the
    // separator is put back.
    if (mImp->mRoot == kRootDrive && t.size() == 2)
        t.push_back(u'\\');
    mImp->mType = kPathTypeAbsent;
    return kPathOk;
}

// Unlike TrimComponent() this keeps the separator: "C:\a\b" becomes "C:\a\". A text that ends in
// one is left alone, so a second call changes nothing.
PathErr KoDbPathname::Trim()
{
    if (!IsPath() || !mImp->mHasText)
        return kPathNotAPath;
    std::u16string& t = mImp->mText;
    if (!t.empty() && t.back() == u'\\')
        return kPathOk;
    std::size_t cut = 0;
    if (const PathErr e = trimPoint(*mImp, cut, true); e != kPathOk)
        return e;
    t.resize(cut);
    if (mImp->mRoot == kRootDrive && t.size() == 2)
        t.push_back(u'\\');
    mImp->mType = kPathTypeAbsent;
    return kPathOk;
}

PathErr KoDbPathname::TrimSlash()
{
    if (!IsPath() || !mImp->mHasText)
        return kPathNotAPath;
    std::u16string& t = mImp->mText;
    if (t.empty() || t.back() != u'\\')
        return kPathOk;
    const std::size_t rootLength = mImp->mVolume ? mImp->mVolume->GetRootName().size() : 0;
    switch (mImp->mRoot) {
    case kRootDrive:
        if (t.size() == 3)
            return kPathAtRoot;
        break;
    case kRootUnc:
        if (t.size() - 1 <= rootLength)
            return kPathAtRoot;
        break;
    case kRootSlash:
        if (t.size() == 1)
            return kPathAtRoot;
        break;
    case kRootRelative: break;
    }
    t.pop_back();
    mImp->mType = kPathTypeAbsent;
    return kPathOk;
}

namespace {

void changeBase(CQvUiPathname& p, std::u16string (*change)(std::u16string))
{
    const std::size_t separator = p.mText.find_last_of(u"\\:");
    const std::size_t start = separator == std::u16string::npos ? 0 : separator + 1;
    p.mText = p.mText.substr(0, start) + change(p.mText.substr(start));
}

} // namespace

void KoDbPathname::BaseToUpper()
{
    changeBase(*mImp, upper);
}

void KoDbPathname::BaseToLower()
{
    changeBase(*mImp, lower);
}

// Strips blanks around the stem of the last component and puts the extension back as it was: "
// plan .dwg" becomes "plan.dwg". Spaces inside the stem stay, and a stem of blanks alone becomes
// empty.
void KoDbPathname::RemoveSpaces()
{
    std::u16string& t = mImp->mText;
    if (t.empty() || t == u"." || t == u"..")
        return;
    const std::size_t separator = t.find_last_of(u"\\:");
    const std::size_t start = separator == std::u16string::npos ? 0 : separator + 1;
    std::u16string last = t.substr(start), extension;
    if (const std::size_t dot = last.rfind(u'.'); dot != std::u16string::npos)
        extension = last.substr(dot), last.resize(dot);
    const std::size_t from = last.find_first_not_of(u" \t");
    const std::size_t to = last.find_last_not_of(u" \t");
    last = from == std::u16string::npos ? std::u16string() : last.substr(from, to - from + 1);
    t = t.substr(0, start) + last + extension;
}

// Both sides get the same closing separator before the volume compares them, so its presence on
// one side makes no difference. The drive letter is raised because parsing stores it in upper
// case.
int KoDbPathname::PathMatch(const char16_t* text) const
{
    if (!text || IsEmpty() || !mImp->mVolume)
        return 0;
    std::u16string other(text), full = mImp->fullPath();
    if (other.size() >= 2 && other[1] == u':')
        other[0] = kodb::text::toUpper(other[0]);
    const bool a = !full.empty() && full.back() == u'\\', b = !other.empty() && other.back() == u'\\';
    if (a && !b)
        other.push_back(u'\\');
    if (b && !a)
        full.push_back(u'\\');
    return mImp->mVolume->NamesMatch(&full, &other);
}

int KoDbPathname::PathMatch(const KoDbPathname* path) const
{
    if (!path)
        return 0;
    if (path == this)
        return 1;
    // Descriptors are compared by address, so two paths can match only if they were parsed to the
    // same descriptor object.
    if (path->mImp->mVolume != mImp->mVolume || path->IsEmpty())
        return 0;
    const std::u16string full = path->GetFullPath();
    return PathMatch(full.c_str());
}

// Not const: for a path it runs classify() at each call and stores the answer in mType. A device
// counts as existing and a pattern as missing, both without asking the disk.
int KoDbPathname::Exists()
{
    switch (mImp->mType) {
    case kPathTypeEmpty:
    case kPathTypeWildcard: return 0;
    case kPathTypeDevice: return 1;
    default: mImp->classify(); return mImp->mType != kPathTypeAbsent;
    }
}

int KoDbPathname::Open(std::FILE** stream, const char* mode) const
{
    if (!stream)
        return 0;
    *stream = nullptr;
    if (!mode || (!IsPath() && mImp->mType != kPathTypeDevice))
        return 0;
    *stream = platform::openCStream(mImp->fullPath(), mode);
    return *stream ? 1 : 0;
}

int KoDbPathname::OpenReadOnly(std::unique_ptr<platform::File>& file) const
{
    file.reset();
    if (!IsPath() && mImp->mType != kPathTypeDevice)
        return 0;
    auto opened = std::make_unique<platform::File>();
    if (!platform::succeeded(opened->open(mImp->fullPath(), platform::FileAccess::read, platform::FileShare::read,
                                          platform::FileDisposition::openExisting)))
        return 0;
    file = std::move(opened);
    return 1;
}

int KoDbPathname::OpenWriteOnly(std::unique_ptr<platform::File>& file) const
{
    file.reset();
    if (!IsPath() && mImp->mType != kPathTypeDevice)
        return 0;
    // Unlike OpenReadOnly() this asks for createAlways, so the file need not exist, and for no
    // sharing while it is open.
    auto opened = std::make_unique<platform::File>();
    if (!platform::succeeded(opened->open(mImp->fullPath(), platform::FileAccess::write, platform::FileShare::none,
                                          platform::FileDisposition::createAlways)))
        return 0;
    file = std::move(opened);
    return 1;
}

// Builds a bit set: 1 and 2 if the file's attributes can be read, 4 if it is also not read-only, 8
// if its folder is not read-only. A writable file in a writable folder gives 15; on a read-only
// volume 4 and 8 are taken out and 3 is left. A missing file in a writable folder gives 8.
int KoDbPathname::GetAccess() const
{
    if (IsEmpty())
        return 0;
    KoDbPathname folder;
    GetParent(folder);
    (void)folder.TrimSlash();
    KoDbPathname reparsed;
    const std::u16string folderText = folder.GetFullPath();
    if (folderText.empty() || reparsed.ParseFromHostBase(folderText.c_str()) != kPathOk)
        return 0;
    int bits = 0;
    platform::FileAttributes attributes;
    if (platform::succeeded(platform::fileAttributes(mImp->fullPath(), attributes))) {
        bits |= 1 | 2;
        if (!attributes.readOnly)
            bits |= 4;
    }
    if (platform::succeeded(platform::fileAttributes(reparsed.GetFullPath(), attributes)) && !attributes.readOnly)
        bits |= 8;
    if (mImp->mVolume && mImp->mVolume->IsReadOnly())
        bits &= ~(4 | 8);
    return bits;
}

int KoDbPathname::Remove()
{
    if (!IsPath())
        return 0;
    return platform::succeeded(platform::removeFile(mImp->fullPath())) ? 1 : 0;
}

int KoDbPathname::Rename(const char16_t* newName)
{
    if (!IsPath() || !newName)
        return 0;
    std::u16string target(newName);
    // A relative name is completed with mPrefix, the place against which the text was parsed:
    // "b.dwg" with the prefix "\home\x" targets "\home\x\b.dwg", wherever the current folder is by
    // now.
    if (mImp->mHasPrefix && !platform::isAbsolutePath(target))
        target = mImp->mPrefix + u"\\" + target;
    if (!platform::succeeded(platform::renameFile(mImp->fullPath(), target, false)))
        return 0;
    mImp->mText = newName;
    return 1;
}

void KoDbPathname::Empty()
{
    mImp->clear();
}
