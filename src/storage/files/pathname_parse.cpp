/*
 * Turns raw text into the fields of a CQvUiPathname and builds full paths back from them. parse()
 * makes a base from the current folder and hands over to parseRelative(). That strips quotes and
 * blanks, picks out device names, finds root kind and volume, lets the volume judge the joined
 * path, stores the result and calls classify() to ask the disk. fullPath() joins prefix and text
 * anew at each call. A text that parseRelative() refuses leaves the type kPathTypeEmpty, but a
 * null input returns before anything changes.
 */
#include "storage/files/cqvui_pathname.h"

#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/text/characters.h>

#include <algorithm>
#include <vector>

namespace platform = kodb::platform;

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

std::u16string trimmed(const std::u16string& text)
{
    std::size_t from = 0, to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

std::u16string upper(std::u16string text)
{
    for (char16_t& c : text)
        c = kodb::text::toUpper(c);
    return text;
}

bool isSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// Reserved device names: a text of three or more characters ending in a colon, or whose last stem is one of the
// reserved names. LPT with another digit would need a network connection of that name, which this system has not.
bool isDevice(const std::u16string& text)
{
    // Two characters are too few for a device, so "C:" goes on to be a drive, while "AB:" is a
    // device.
    if (text.size() < 3)
        return false;
    if (text.back() == u':')
        return true;
    std::size_t start = text.find_last_of(u"\\/");
    if (start == std::u16string::npos)
        start = text.rfind(u':');
    std::u16string last = start == std::u16string::npos ? text : text.substr(start + 1);
    // The extension is dropped, so "dir\nul.txt" is a device as well.
    if (const std::size_t dot = last.rfind(u'.'); dot != std::u16string::npos)
        last = last.substr(0, dot);
    static const char16_t* const reserved[] = {u"CON",    u"PRN",      u"NUL",      u"AUX",      u"LPT1",    u"LPT2",
                                               u"LPT3",   u"COM1",     u"COM2",     u"COM3",     u"COM4",    u"CLOCK$",
                                               u"MACWD$", u"EMMXXXX0", u"PROTMAN$", u"SETVERXX", u"XMSXXXX0"};
    const std::u16string stem = upper(last);
    return std::any_of(std::begin(reserved), std::end(reserved), [&](const char16_t* r) { return stem == r; });
}

// The system's full-path expansion of a rooted text: "." and ".." components are taken out behind the root (a
// ".." at the root stays there). Other texts, and texts without such components, stand as they are.
std::u16string expanded(const std::u16string& text)
{
    std::size_t root = 0;
    if (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\') {
        const std::size_t server = text.find(u'\\', 2);
        const std::size_t share = server == std::u16string::npos ? server : text.find(u'\\', server + 1);
        if (share == std::u16string::npos)
            return text;
        root = share + 1;
    } else if (text.size() >= 3 && kodb::text::isAlpha(text[0]) && text[1] == u':' && text[2] == u'\\') {
        root = 3;
    } else if (!text.empty() && text[0] == u'\\') {
        root = 1;
    } else {
        return text;
    }
    // Walks component by component behind the root: "C:\a\.\b\..\c" collects a and b, drops b at
    // "..", then adds c and gives "C:\a\c".
    std::vector<std::u16string> parts;
    bool changed = false;
    for (std::size_t at = root; at <= text.size();) {
        const std::size_t end = std::min(text.find(u'\\', at), text.size());
        const std::u16string part = text.substr(at, end - at);
        if (part == u".") {
            changed = true;
        } else if (part == u"..") {
            changed = true;
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() || end == text.size()) {
            // An empty part is kept just at the end, where it stands for a closing separator:
            // "C:\a\b\..\" gives "C:\a\". Elsewhere it comes from a doubled separator and is
            // dropped.
            parts.push_back(part);
        }
        at = end + 1;
    }
    if (!changed)
        return text;
    std::u16string out = text.substr(0, root);
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? u"\\" : u"") + parts[i];
    return out;
}

} // namespace

void CQvUiPathname::clear()
{
    mType = kPathTypeEmpty;
    mVolume = nullptr;
    mText.clear();
    mHasText = false;
    mPrefix.clear();
    mHasPrefix = false;
}

std::u16string CQvUiPathname::fullPath() const
{
    if (mType == kPathTypeEmpty)
        return {};
    if (mType == kPathTypeDevice)
        return mText;
    std::u16string full;
    // A slash text takes the root name from its volume. A wildcard text fails isPath() and takes
    // that name from mPrefix instead, if parseRelative() stored one there.
    if (isPath() && mRoot == kRootSlash && mVolume)
        full = mVolume->GetRootName();
    else if (mHasPrefix) {
        full = mPrefix;
        if (!full.empty() && full.back() != u'\\' && !(mText.size() && mText[0] == u'\\'))
            full.push_back(u'\\');
    }
    full += mText;
    // An expansion of 520 units or more is not used; the joined text is then returned with its "."
    // and ".." still in it.
    if (std::u16string wide = expanded(full); wide.size() < 520)
        return wide;
    return full;
}

bool CQvUiPathname::accepts(const std::u16string& full) const
{
    return mVolume && mVolume->IsValidPath(full, mType == kPathTypeWildcard);
}

std::u16string CQvUiPathname::lastComponent() const
{
    std::size_t start = mText.rfind(u'\\');
    if (start == std::u16string::npos)
        start = mText.rfind(u':');
    return start == std::u16string::npos ? mText : mText.substr(start + 1);
}

// Existence, by the full path; a wildcard in the last component makes it a pattern.
void CQvUiPathname::classify()
{
    // Just the last component is searched, so "a*\b" does not become a pattern.
    const std::u16string last = lastComponent();
    if (last.find_first_of(u"*?") != std::u16string::npos) {
        mType = kPathTypeWildcard;
        return;
    }
    platform::FileAttributes attributes;
    // A volume with a root name counts as absent without asking the system. In the other case
    // attributes is used below only after fileAttributes() has succeeded.
    const bool drivePath = mVolume && !mVolume->GetRootName().empty();
    if (drivePath || !platform::succeeded(platform::fileAttributes(fullPath(), attributes))) {
        mType = kPathTypeAbsent;
        return;
    }
    mType = attributes.isFolder ? kPathTypeFolder : kPathTypeFile;
}

// Sets the root kind from mText after GetParent() has moved the prefix into it. A text without a
// root leaves mRoot as it was.
void CQvUiPathname::recomputeRoot()
{
    if (mText.size() >= 1 && mText[0] == u'\\')
        mRoot = mText.size() >= 2 && mText[1] == u'\\' ? kRootUnc : kRootSlash;
    else if (mText.size() >= 2 && kodb::text::isAlpha(mText[0]) && mText[1] == u':') {
        mRoot = kRootDrive;
        mText[0] = kodb::text::toUpper(mText[0]);
    }
}

PathErr CQvUiPathname::parse(const std::u16string* text, bool allowWildcards)
{
    CQvUiPathname current;
    std::u16string folder = platform::currentFolder();
    // No current folder means no base: rooted texts can still be parsed, relative ones fail with
    // kPathInvalid.
    if (!folder.empty()) {
        if (current.parseRelative(&folder, nullptr, false) != kPathOk)
            return kPathNoComponent;
        if (current.mText.empty() || current.mText.back() != u'\\')
            current.mText.push_back(u'\\');
    }
    return parseRelative(text, folder.empty() ? nullptr : &current, allowWildcards);
}

PathErr CQvUiPathname::parseRelative(const std::u16string* input, const CQvUiPathname* base, bool allowWildcards)
{
    if (!input)
        return kPathInvalid;
    // Copied before clear(), which would wipe an input that lies in this object. base must be
    // another object, because clear() runs before base is read.
    std::u16string text = *input;
    clear();
    if (const std::u16string t = trimmed(text); t.size() >= 2 && t.front() == u'"' && t.back() == u'"')
        text = t.substr(1, t.size() - 2);
    text = trimmed(text);
    if (text.empty() || std::count(text.begin(), text.end(), u':') > 1)
        return kPathInvalid;
    if (isDevice(text)) {
        mText = upper(text);
        mHasText = true;
        mType = kPathTypeDevice;
        return kPathOk;
    }
    const bool posixRooted = text[0] == u'/' && !(text.size() > 1 && isSeparator(text[1]));
    std::replace(text.begin(), text.end(), u'/', u'\\');
    RootKind root = kRootRelative;
    if (text[0] == u'\\')
        root = text.size() > 1 && text[1] == u'\\' ? kRootUnc : kRootSlash;
    else if (text.size() >= 2 && kodb::text::isAlpha(text[0]) && text[1] == u':') {
        root = kRootDrive;
        text[0] = kodb::text::toUpper(text[0]);
    }
    // A text rooted at this system's own tree needs no base: it names its place from the root.
    const bool ownTree =
        root == kRootSlash && (posixRooted || !base || !base->mVolume || base->mVolume->GetRootName().empty());
    if (((root == kRootSlash && !ownTree) || root == kRootRelative) && !base)
        return kPathInvalid;
    if (root != kRootDrive && text.find(u':') != std::u16string::npos)
        return kPathInvalid;
    // A device, a pattern or an empty path cannot serve as base.
    if (root == kRootRelative && !base->isPath())
        return kPathInvalid;
    mRoot = root;
    std::u16string rootText;
    switch (root) {
    case kRootDrive:
        rootText = text.substr(0, 2);
        mVolume = CQvUiVolumeDescriptor::GetVolumeDescriptor(rootText);
        break;
    case kRootSlash: mVolume = ownTree ? CQvUiVolumeDescriptor::GetVolumeDescriptor(u"/") : base->mVolume; break;
    case kRootRelative: mVolume = base->mVolume; break;
    case kRootUnc: {
        if (text.size() < 3)
            return kPathInvalid;
        // Both server and share are needed: "\\srv" and "\\srv\" fail, while "\\srv\share\x" has
        // separators at 5 and 11, so rootText is "\\srv\share".
        const std::size_t first = text.find(u'\\', 2);
        if (first == std::u16string::npos || first + 1 == text.size())
            return kPathInvalid;
        const std::size_t second = text.find(u'\\', first + 1);
        rootText = second == std::u16string::npos ? text : text.substr(0, second);
        mVolume = CQvUiVolumeDescriptor::GetVolumeDescriptor(rootText);
        break;
    }
    }
    if (!mVolume)
        return kPathInvalid;
    // A bare share gets its closing separator, so that the text names the share's root folder.
    if (root == kRootUnc && text == rootText)
        text.push_back(u'\\');
    if (root == kRootDrive && text.size() == 2)
        text.push_back(u'\\'); // no drive of that letter here: its root
    mVolume->NormalizeCase(text);
    if (root == kRootRelative) {
        // The base's full path is kept as text, so later changes to base do not reach this path.
        const std::u16string baseFull = base->fullPath();
        if (!baseFull.empty())
            mPrefix = baseFull, mHasPrefix = true;
    } else if (root == kRootSlash && !ownTree) {
        mPrefix = base->mVolume->GetRootName();
        mHasPrefix = true;
    }
    std::u16string joined = mPrefix;
    if (mHasPrefix && !joined.empty() && joined.back() != u'\\' && text[0] != u'\\')
        joined.push_back(u'\\');
    joined += text;
    // A relative text that makes a long joined path is judged by its expanded full path.
    const bool longRelative = root == kRootRelative && mHasPrefix && joined.size() >= 260;
    // With a prefix of 250 characters, "..\..\plan.dwg" joins to 250 + 1 + 14 = 265, over the
    // bound of 260, though the expanded path is shorter than the prefix and name together.
    if (!mVolume->IsValidPath(longRelative ? expanded(joined) : joined, allowWildcards)) {
        mPrefix.clear();
        mHasPrefix = false;
        mType = kPathTypeEmpty;
        return kPathInvalid;
    }
    mText = text;
    mHasText = true;
    // Set before classify(), since fullPath() gives an empty text while the type is
    // kPathTypeEmpty.
    mType = kPathTypeAbsent;
    classify();
    // mHadPrefix tells that the text had a folder or drive part: "a/b" sets it, "b.dwg" does not.
    // It is not tied to mPrefix.
    if (mText.find(u'\\') != std::u16string::npos || input->find(u':') != std::u16string::npos)
        mHadPrefix = true;
    return kPathOk;
}
