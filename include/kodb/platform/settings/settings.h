#pragma once

#include <kodb/platform/files/system_error.h>
#include <kodb/platform/interop/file_time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kodb::platform {

// The settings store stands where hosts of this library keep their registry: a tree of keys, each with named,
// typed values, under two roots. Both live in text files under the configuration folders of the desktop
// standards; the environment variable KODB_CONFIG_HOME moves both into one folder of its own (tests do that, so
// that they never see the user's settings). Key and value names ignore case and keep the case they were made in;
// a key path separates its keys with backslashes (slashes are taken too). Every change is written to a new file
// that then replaces the old one, under a lock that other processes respect, so that a reader sees the store
// before or after a change, never in between.

/// The two roots: the user's own settings, and those of the machine, which a user may often read but not change.
enum class SettingsRoot : std::uint32_t {
    currentUser = 1,
    localMachine = 2,
};

/// The kinds of value, by the numbers that hosts store them under.
enum class SettingType : std::uint32_t {
    none = 0,
    text = 1,
    expandableText = 2, ///< text in which %NAME% stands for an environment value
    binary = 3,
    number32 = 4,
    multiText = 7,
    number64 = 11,
};

/// One value: its kind and the field that the kind uses.
struct SettingValue
{
    SettingType type = SettingType::none;
    std::u16string text;               ///< text, expandableText
    std::vector<std::u16string> texts; ///< multiText
    std::vector<std::uint8_t> bytes;   ///< binary, none
    std::uint64_t number = 0;          ///< number32, number64

    static SettingValue ofText(std::u16string value);
    static SettingValue ofNumber32(std::uint32_t value);
    static SettingValue ofNumber64(std::uint64_t value);
    static SettingValue ofBinary(std::vector<std::uint8_t> value);
    static SettingValue ofTexts(std::vector<std::u16string> value);

    friend bool operator==(const SettingValue&, const SettingValue&) = default;
};

/// The bytes that a value's data takes as hosts count it: texts in 16-bit units with their terminators (a list
/// with one more at its end), numbers 4 or 8, binary data its length.
std::uint32_t storedSize(const SettingValue& value);

/// The folder that holds the user's settings, where profile files of the user's own (such as one with the
/// international settings) live too.
std::u16string configurationFolder();

/// The file of a root, where it lives now.
std::u16string settingsFile(SettingsRoot root);

/// An open key. It names its key by path; a key removed after it was opened gives keyDeleted.
class SettingsKey
{
public:
    SettingsKey() = default;

    /// Opens an existing key; fileNotFound when there is none. An empty path opens the root.
    static SystemError open(SettingsRoot root, std::u16string_view path, SettingsKey& out);
    /// Opens a key, making it and any key missing on its way. accessDenied when the root cannot be written.
    static SystemError create(SettingsRoot root, std::u16string_view path, SettingsKey& out);

    bool isOpen() const { return mOpen; }
    SettingsRoot root() const { return mRoot; }
    /// The path as the store spells it.
    const std::u16string& path() const { return mPath; }

    /// A value by name ("" for the key's default value); fileNotFound when the key has none of that name.
    SystemError read(std::u16string_view name, SettingValue& out) const;
    /// Sets a value, replacing one of the same name.
    SystemError write(std::u16string_view name, const SettingValue& value);
    SystemError removeValue(std::u16string_view name);

    /// Removes a sub-key with every key and value under it.
    SystemError removeSubKey(std::u16string_view name);

    /// The names of the sub-keys and of the values, in the order they were made.
    SystemError subKeyNames(std::vector<std::u16string>& out) const;
    SystemError valueNames(std::vector<std::u16string>& out) const;
    /// When the key, its values or its list of sub-keys last changed.
    SystemError lastWriteTime(FileTime& out) const;

private:
    SettingsRoot mRoot = SettingsRoot::currentUser;
    std::u16string mPath;
    bool mOpen = false;
};

} // namespace kodb::platform
