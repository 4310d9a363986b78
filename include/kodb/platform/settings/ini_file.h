#pragma once

#include <kodb/platform/files/system_error.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kodb::platform {

/// A profile file of sections and "key=value" entries, such as the font maps and the product identity. Section
/// and key names ignore case; where a key stands twice in a section, the first counts. Lines that begin with ';'
/// are comments, kept where they stand when the file is saved again.
class IniFile
{
public:
    /// Reads a file: UTF-16 when it begins with a byte-order mark, else UTF-8 (a mark of its own skipped); a file
    /// that is not valid UTF-8 is read byte by byte as Latin-1. fileNotFound when it is not there, in which case
    /// the object is empty.
    SystemError load(std::u16string_view path);
    /// Writes the file, as a new file that replaces the old in one step: in UTF-8, or in UTF-16 with a byte-order
    /// mark when the text holds what UTF-8 would not give back (a lone surrogate), so that nothing read is lost.
    /// A path that is a symbolic link keeps it, and the file keeps its access rights (FileReplacement); accessDenied,
    /// with the file as it was, for a read-only one.
    SystemError save(std::u16string_view path) const;

    /// The value of a key: spaces around it and one pair of enclosing quotes taken off. False when there is none.
    bool read(std::u16string_view section, std::u16string_view key, std::u16string& out) const;
    std::u16string readText(std::u16string_view section, std::u16string_view key,
                            std::u16string_view fallback = {}) const;
    /// The decimal number at the start of the value (a minus sign allowed); 0 when the value starts with none,
    /// fallback when there is no such key.
    std::int32_t readInteger(std::u16string_view section, std::u16string_view key, std::int32_t fallback) const;

    /// Sets a key, adding the section or the key at its end when missing.
    void write(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    void removeKey(std::u16string_view section, std::u16string_view key);
    void removeSection(std::u16string_view section);

    std::vector<std::u16string> sectionNames() const;
    std::vector<std::u16string> keyNames(std::u16string_view section) const;

private:
    struct Line
    {
        std::u16string key; // empty for a comment or another line kept as it stands
        std::u16string text;
    };
    struct Section
    {
        std::u16string name;
        std::vector<Line> lines;
    };
    Section* find(std::u16string_view section);
    const Section* find(std::u16string_view section) const;

    std::vector<Section> mSections; // the first holds the lines before any section header, and has no name
};

} // namespace kodb::platform
