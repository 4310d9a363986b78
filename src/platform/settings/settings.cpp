#include <kodb/platform/clock/clock.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_replacement.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/settings/settings.h>

#include "platform/settings/settings_text.h"
#include <kodb/platform/interop/utf8.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace kodb::platform {

namespace {

struct KeyNode
{
    std::u16string name;
    FileTime written;
    std::vector<std::pair<std::u16string, SettingValue>> values;
    std::vector<std::unique_ptr<KeyNode>> children;

    KeyNode* child(std::u16string_view wanted) const
    {
        for (const auto& node : children)
            if (sameName(node->name, wanted))
                return node.get();
        return nullptr;
    }
    SettingValue* value(std::u16string_view wanted)
    {
        for (auto& [name, value] : values)
            if (sameName(name, wanted))
                return &value;
        return nullptr;
    }
};

std::u16string folderOf(SettingsRoot root)
{
    if (const char* moved = std::getenv("KODB_CONFIG_HOME"); moved && *moved)
        return utf16FromUtf8(moved);
    if (root == SettingsRoot::localMachine) {
        // The first absolute folder of the list; a relative one would be taken against the current folder.
        const char* dirs = std::getenv("XDG_CONFIG_DIRS");
        const std::string list = dirs ? dirs : "";
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (list[start] == '/')
                return utf16FromUtf8(list.substr(start, end - start) + "/kodb");
            start = end + 1;
        }
        return u"/etc/xdg/kodb";
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return utf16FromUtf8(std::string(config) + "/kodb");
    const char* home = std::getenv("HOME");
    return utf16FromUtf8(std::string(home && *home ? home : "/") + "/.config/kodb");
}

// Holds the root's lock file, shared for reading and exclusive for changing, for as long as it lives.
class StoreLock
{
public:
    StoreLock(SettingsRoot root, bool exclusive)
    {
        const std::u16string folder = folderOf(root);
        if (exclusive) {
            mError = createFolders(folder);
            if (!succeeded(mError))
                return;
        }
        const std::string native = utf8FromUtf16(settingsFile(root)) + ".lock";
        mDescriptor = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (mDescriptor < 0) {
            // A reader of a store that nobody made yet, or that it may not lock, goes without.
            if (exclusive)
                mError = systemErrorFromErrno(errno);
            return;
        }
        while (::flock(mDescriptor, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    ~StoreLock()
    {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    SystemError error() const { return mError; }

private:
    int mDescriptor = -1;
    SystemError mError = SystemError::success;
};

std::vector<std::u16string> keyNames(std::u16string_view path)
{
    std::vector<std::u16string> names;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\' || path[i] == u'/') {
            if (i > start)
                names.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return names;
}

// The store file: a section for every key, named by its path, with its last write time and its values.
//
//   [Software\Example]
//   @written=133500000000000000
//   Name=text:Value
void writeKey(const KeyNode& node, const std::u16string& path, std::u16string& out)
{
    out += u'[' + path + u"]\n@written=" + decimalText(node.written.ticks) + u'\n';
    for (const auto& [name, value] : node.values)
        out += escapedName(name) + u'=' + encodedValue(value) + u'\n';
    for (const auto& child : node.children) {
        out += u'\n';
        writeKey(*child, path.empty() ? escapedName(child->name) : path + u'\\' + escapedName(child->name), out);
    }
}

SystemError parseStore(std::u16string_view text, KeyNode& root)
{
    KeyNode* current = &root;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find(u'\n', lineStart);
        if (lineEnd == std::u16string_view::npos)
            lineEnd = text.size();
        std::u16string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == u'#')
            continue;
        if (line[0] == u'[') {
            if (line.back() != u']')
                return SystemError::fileCorrupt;
            current = &root;
            for (const std::u16string& part : keyNames(line.substr(1, line.size() - 2))) {
                const std::u16string name = unescapedName(part);
                if (name.find_first_of(u"\\/") != std::u16string::npos)
                    return SystemError::fileCorrupt; // a separator cannot be part of a key's name
                KeyNode* next = current->child(name);
                if (!next) {
                    current->children.push_back(std::make_unique<KeyNode>());
                    next = current->children.back().get();
                    next->name = name;
                }
                current = next;
            }
        } else if (line.starts_with(u"@written=")) {
            if (!decimalValue(line.substr(9), current->written.ticks))
                return SystemError::fileCorrupt;
        } else {
            const std::size_t equals = line.find(u'=');
            SettingValue value;
            if (equals == std::u16string_view::npos || !decodedValue(line.substr(equals + 1), value))
                return SystemError::fileCorrupt;
            current->values.emplace_back(unescapedName(line.substr(0, equals)), std::move(value));
        }
    }
    return SystemError::success;
}

SystemError loadStore(SettingsRoot root, KeyNode& out)
{
    File file;
    const SystemError opened =
        file.open(settingsFile(root), FileAccess::read, FileShare::read, FileDisposition::openExisting);
    if (opened == SystemError::fileNotFound || opened == SystemError::pathNotFound)
        return SystemError::success; // a store nobody wrote yet holds the root alone
    if (!succeeded(opened))
        return opened;
    std::string bytes;
    char buffer[8192];
    for (;;) {
        std::size_t got = 0;
        if (const SystemError error = file.read(buffer, sizeof buffer, got); !succeeded(error))
            return error;
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    return parseStore(utf16FromUtf8(bytes), out);
}

SystemError saveStore(SettingsRoot root, const KeyNode& tree)
{
    std::u16string text = u"# KoDb settings. Written by the library; edit only while no program uses it.\n";
    writeKey(tree, u"", text);
    const std::string bytes = utf8FromUtf16(text);

    // Replaced as profiles and drawings are: a store that is a link stays one, and one that is there keeps its
    // rights. A new store of the user's is private; the machine's is for every user to read.
    FileReplacement replacement;
    if (const SystemError refused = replacement.begin(settingsFile(root)); !succeeded(refused))
        return refused;
    File file;
    FileOptions options;
    options.ownerOnly = true;
    if (const SystemError error =
            file.open(replacement.scratch(), FileAccess::write, FileShare::none, FileDisposition::createNew, options);
        !succeeded(error))
        return error;
    std::size_t put = 0;
    SystemError error = file.write(bytes.data(), bytes.size(), put);
    if (succeeded(error))
        error = file.flush();
    const SystemError closed = file.close();
    if (succeeded(error))
        error = closed;
    if (succeeded(error) && root == SettingsRoot::localMachine)
        ::chmod(utf8FromUtf16(replacement.scratch()).c_str(), 0644);
    return succeeded(error) ? replacement.complete() : error;
}

KeyNode* findKey(KeyNode& root, std::u16string_view path)
{
    KeyNode* node = &root;
    for (const std::u16string& name : keyNames(path)) {
        node = node->child(name);
        if (!node)
            return nullptr;
    }
    return node;
}

// Runs a change on the loaded store of a key's root and saves it, all under the exclusive lock.
template <typename Change>
SystemError changeKey(SettingsRoot root, std::u16string_view path, Change&& change)
{
    StoreLock lock(root, true);
    if (!succeeded(lock.error()))
        return lock.error();
    KeyNode tree;
    if (const SystemError error = loadStore(root, tree); !succeeded(error))
        return error;
    KeyNode* key = findKey(tree, path);
    if (!key)
        return SystemError::keyDeleted;
    if (const SystemError error = change(*key); !succeeded(error))
        return error;
    return saveStore(root, tree);
}

template <typename Look>
SystemError lookAtKey(SettingsRoot root, std::u16string_view path, Look&& look)
{
    StoreLock lock(root, false);
    KeyNode tree;
    if (const SystemError error = loadStore(root, tree); !succeeded(error))
        return error;
    const KeyNode* key = findKey(tree, path);
    return key ? look(*key) : SystemError::keyDeleted;
}

} // namespace

SettingValue SettingValue::ofText(std::u16string value)
{
    SettingValue out;
    out.type = SettingType::text;
    out.text = std::move(value);
    return out;
}

SettingValue SettingValue::ofNumber32(std::uint32_t value)
{
    SettingValue out;
    out.type = SettingType::number32;
    out.number = value;
    return out;
}

SettingValue SettingValue::ofNumber64(std::uint64_t value)
{
    SettingValue out;
    out.type = SettingType::number64;
    out.number = value;
    return out;
}

SettingValue SettingValue::ofBinary(std::vector<std::uint8_t> value)
{
    SettingValue out;
    out.type = SettingType::binary;
    out.bytes = std::move(value);
    return out;
}

SettingValue SettingValue::ofTexts(std::vector<std::u16string> value)
{
    SettingValue out;
    out.type = SettingType::multiText;
    out.texts = std::move(value);
    return out;
}

std::uint32_t storedSize(const SettingValue& value)
{
    switch (value.type) {
    case SettingType::text:
    case SettingType::expandableText: return static_cast<std::uint32_t>((value.text.size() + 1) * 2);
    case SettingType::number32: return 4;
    case SettingType::number64: return 8;
    case SettingType::multiText: {
        std::size_t units = 1;
        for (const std::u16string& text : value.texts)
            units += text.size() + 1;
        return static_cast<std::uint32_t>(units * 2);
    }
    case SettingType::binary:
    case SettingType::none: return static_cast<std::uint32_t>(value.bytes.size());
    }
    return 0;
}

std::u16string configurationFolder()
{
    return folderOf(SettingsRoot::currentUser);
}

std::u16string settingsFile(SettingsRoot root)
{
    return joinPath(folderOf(root), root == SettingsRoot::localMachine ? u"machine.settings" : u"user.settings");
}

SystemError SettingsKey::open(SettingsRoot root, std::u16string_view path, SettingsKey& out)
{
    if (root != SettingsRoot::currentUser && root != SettingsRoot::localMachine)
        return SystemError::invalidHandle;
    std::u16string spelled;
    const SystemError error = lookAtKey(root, u"", [&](const KeyNode& top) {
        const KeyNode* node = &top;
        for (const std::u16string& name : keyNames(path)) {
            node = node->child(name);
            if (!node)
                return SystemError::fileNotFound;
            spelled += (spelled.empty() ? u"" : u"\\") + node->name;
        }
        return SystemError::success;
    });
    if (succeeded(error)) {
        out.mRoot = root;
        out.mPath = std::move(spelled);
        out.mOpen = true;
    }
    return error;
}

SystemError SettingsKey::create(SettingsRoot root, std::u16string_view path, SettingsKey& out)
{
    if (root != SettingsRoot::currentUser && root != SettingsRoot::localMachine)
        return SystemError::invalidHandle;
    if (const SystemError error = open(root, path, out); error != SystemError::fileNotFound)
        return error;
    std::u16string spelled;
    const SystemError error = changeKey(root, u"", [&](KeyNode& top) {
        KeyNode* node = &top;
        const FileTime now = universalNow();
        for (const std::u16string& name : keyNames(path)) {
            KeyNode* next = node->child(name);
            if (!next) {
                node->children.push_back(std::make_unique<KeyNode>());
                next = node->children.back().get();
                next->name = name;
                next->written = now;
                node->written = now;
            }
            node = next;
            spelled += (spelled.empty() ? u"" : u"\\") + node->name;
        }
        return SystemError::success;
    });
    if (succeeded(error)) {
        out.mRoot = root;
        out.mPath = std::move(spelled);
        out.mOpen = true;
    }
    return error;
}

SystemError SettingsKey::read(std::u16string_view name, SettingValue& out) const
{
    if (!mOpen)
        return SystemError::invalidHandle;
    return lookAtKey(mRoot, mPath, [&](const KeyNode& key) {
        for (const auto& [valueName, value] : key.values) {
            if (sameName(valueName, name)) {
                out = value;
                return SystemError::success;
            }
        }
        return SystemError::fileNotFound;
    });
}

SystemError SettingsKey::write(std::u16string_view name, const SettingValue& value)
{
    if (!mOpen)
        return SystemError::invalidHandle;
    if (!isStorableType(value.type))
        return SystemError::invalidParameter;
    return changeKey(mRoot, mPath, [&](KeyNode& key) {
        if (SettingValue* existing = key.value(name))
            *existing = value;
        else
            key.values.emplace_back(std::u16string(name), value);
        key.written = universalNow();
        return SystemError::success;
    });
}

SystemError SettingsKey::removeValue(std::u16string_view name)
{
    if (!mOpen)
        return SystemError::invalidHandle;
    return changeKey(mRoot, mPath, [&](KeyNode& key) {
        for (auto it = key.values.begin(); it != key.values.end(); ++it) {
            if (sameName(it->first, name)) {
                key.values.erase(it);
                key.written = universalNow();
                return SystemError::success;
            }
        }
        return SystemError::fileNotFound;
    });
}

SystemError SettingsKey::removeSubKey(std::u16string_view name)
{
    if (!mOpen)
        return SystemError::invalidHandle;
    if (keyNames(name).size() != 1)
        return SystemError::invalidParameter;
    return changeKey(mRoot, mPath, [&](KeyNode& key) {
        for (auto it = key.children.begin(); it != key.children.end(); ++it) {
            if (sameName((*it)->name, keyNames(name).front())) {
                key.children.erase(it);
                key.written = universalNow();
                return SystemError::success;
            }
        }
        return SystemError::fileNotFound;
    });
}

SystemError SettingsKey::subKeyNames(std::vector<std::u16string>& out) const
{
    out.clear();
    if (!mOpen)
        return SystemError::invalidHandle;
    return lookAtKey(mRoot, mPath, [&](const KeyNode& key) {
        for (const auto& child : key.children)
            out.push_back(child->name);
        return SystemError::success;
    });
}

SystemError SettingsKey::valueNames(std::vector<std::u16string>& out) const
{
    out.clear();
    if (!mOpen)
        return SystemError::invalidHandle;
    return lookAtKey(mRoot, mPath, [&](const KeyNode& key) {
        for (const auto& value : key.values)
            out.push_back(value.first);
        return SystemError::success;
    });
}

SystemError SettingsKey::lastWriteTime(FileTime& out) const
{
    if (!mOpen)
        return SystemError::invalidHandle;
    return lookAtKey(mRoot, mPath, [&](const KeyNode& key) {
        out = key.written;
        return SystemError::success;
    });
}

} // namespace kodb::platform
