#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CQvUiPathname;
class CQvUiVolumeDescriptor;

namespace kodb::platform {
class File;
}

enum path_type : std::int32_t {
    kPathTypeEmpty = 0,
    kPathTypeAbsent = 1, ///< a valid path of which nothing is known to exist
    kPathTypeWildcard = 2,
    kPathTypeFile = 3,
    kPathTypeFolder = 4,
    kPathTypeDevice = 5,
};

enum PathErr : std::int32_t {
    kPathOk = 0,
    kPathInvalid = 1,
    kPathNotAPath = 2,
    kPathAtRoot = 3,
    kPathNoComponent = 4,
};

/// A parsed path that knows its volume and checks every change against that volume's rules. Drive paths
/// ("C:\a\b"), network paths ("\\server\share\a") and this system's own paths ("/a/b") are taken; either separator
/// is read, the backslash is kept. Drive and network paths are kept as the references that drawings store: they
/// are parsed and checked, but no volume of this system answers for them. Texts come back as fresh strings.
class KODB_API KoDbPathname
{
public:
    KoDbPathname();
    KoDbPathname(const KoDbPathname& other);
    KoDbPathname& operator=(const KoDbPathname& other);
    ~KoDbPathname();

    PathErr Parse(const char16_t* text, bool allowWildcards = false);
    PathErr ParseRelative(const char16_t* text, const KoDbPathname* base, bool allowWildcards = false);
    /// Parses relative to the folder that the host's base-folder callback (KoDbHostCallback::kXrefBaseFolder, a
    /// function answering a const KoDbPathname*) gives, where the host installed one; else as Parse.
    PathErr ParseFromHostBase(const char16_t* text);
    int ParseAndOSFind(const char16_t* text);
    int IsEmpty() const;
    int IsPath() const;
    path_type GetPathType() const;
    int WasRoot() const;
    int WasAbsolute() const;
    int HadPrefix() const;
    const char16_t* GetPathString() const;
    /// The full path; empty for an empty object.
    std::u16string GetFullPath() const;
    /// The full path into a buffer of size characters (terminator included); 0 when it is empty, the buffer is
    /// null or too small (the buffer then holds an empty text).
    int GetFullPath(char16_t* buffer, std::size_t size) const;
    void GetFullUNCPath(std::u16string& out) const;
    void GetBasename(std::u16string& out) const;
    void GetFilename(std::u16string& out) const;
    void GetExtension(std::u16string& out) const;
    std::u16string GetDisplayName(std::int32_t maxLength) const;
    void GetParent(KoDbPathname& out) const;
    /// A name in the same folder that does not exist: 1 with out set, 0 with out empty when none was found.
    int GetUniqueName(KoDbPathname& out, bool alwaysNew) const;
    int VerifyExtension(const char16_t* list) const;
    PathErr AddExtensionAlways(const char16_t* extension);
    PathErr ReplaceExtensionAlways(const char16_t* extension);
    void RemoveExtensionAlways();
    PathErr AddExtensionIfNoMatch(const char16_t* list);
    PathErr ReplaceExtensionIfNoMatch(const char16_t* list);
    void RemoveExtensionIfMatch(const char16_t* list);
    PathErr AppendComponent(const char16_t* name);
    PathErr Append(const char16_t* text);
    PathErr AppendSlash();
    PathErr TrimComponent();
    PathErr TrimSlash();
    PathErr Trim();
    void BaseToUpper();
    void BaseToLower();
    void RemoveSpaces();
    int PathMatch(const char16_t* text) const;
    int PathMatch(const KoDbPathname* path) const;
    int Exists();
    /// Opens the full path as a C stream with the given fopen mode; 1 when opened, else 0 with a null stream.
    int Open(std::FILE** stream, const char* mode) const;
    /// Opens the full path for reading, shared for reading, existing files only; 1 when opened.
    int OpenReadOnly(std::unique_ptr<kodb::platform::File>& file) const;
    /// Creates or empties the full path for writing, shared with nobody; 1 when opened.
    int OpenWriteOnly(std::unique_ptr<kodb::platform::File>& file) const;
    /// 1 | 2 when the path exists, 4 when it exists and may be written, 8 when its folder exists and may be
    /// written; 4 and 8 never on a read-only volume. 0 for an empty object.
    int GetAccess() const;
    int Remove();
    int Rename(const char16_t* newName);
    void Empty();
    const CQvUiVolumeDescriptor* volume() const;

    CQvUiPathname& implementation() { return *mImp; }
    const CQvUiPathname& implementation() const { return *mImp; }

private:
    std::unique_ptr<CQvUiPathname> mImp;
};
