#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_replacement.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/settings/ini_file.h>

#include "platform/settings/settings_text.h"
#include <kodb/platform/interop/utf8.h>

#include <algorithm>

namespace kodb::platform {

namespace {

std::u16string_view trimmed(std::u16string_view text)
{
    const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Bytes that are not UTF-8 come back from utf16FromUtf8 as units U+DC80 to U+DCFF, which UTF-8 cannot hold.
bool isValidUtf8(const std::string& bytes)
{
    const std::u16string text = utf16FromUtf8(bytes);
    return std::none_of(text.begin(), text.end(), [](char16_t c) { return c >= 0xDC80 && c < 0xDD00; });
}

std::u16string decodeFile(const std::string& bytes)
{
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const bool little = byte(0) == 0xFF;
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1));
        return text;
    }
    const std::string body =
        bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF ? bytes.substr(3) : bytes;
    if (isValidUtf8(body))
        return utf16FromUtf8(body);
    std::u16string text;
    for (const char c : body)
        text += static_cast<char16_t>(static_cast<unsigned char>(c));
    return text;
}

// UTF-8, unless the text holds what UTF-8 cannot carry back (a lone surrogate, or a mark at its start that a reader
// would take for the file's own): then UTF-16 with a byte-order mark.
std::string encodeFile(const std::u16string& text)
{
    bool lone = !text.empty() && text[0] == 0xFEFF;
    for (std::size_t i = 0; i < text.size() && !lone; ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            ++i;
        else
            lone = c >= 0xD800 && c < 0xE000;
    }
    if (!lone)
        return utf8FromUtf16(text);
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

} // namespace

IniFile::Section* IniFile::find(std::u16string_view section)
{
    for (std::size_t i = 1; i < mSections.size(); ++i)
        if (sameName(mSections[i].name, section))
            return &mSections[i];
    return nullptr;
}

const IniFile::Section* IniFile::find(std::u16string_view section) const
{
    return const_cast<IniFile*>(this)->find(section);
}

SystemError IniFile::load(std::u16string_view path)
{
    mSections.clear();
    File file;
    if (const SystemError error = file.open(path, FileAccess::read, FileShare::read, FileDisposition::openExisting);
        !succeeded(error))
        return error;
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
    const std::u16string text = decodeFile(bytes);
    mSections.push_back({});
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string_view raw = std::u16string_view(text).substr(start, end - start);
        start = end + 1;
        const std::u16string_view line = trimmed(raw);
        if (line.size() >= 2 && line.front() == u'[' && line.find(u']') != std::u16string_view::npos) {
            mSections.push_back({std::u16string(trimmed(line.substr(1, line.find(u']') - 1))), {}});
            continue;
        }
        const std::size_t equals = line.find(u'=');
        if (line.empty() || line.front() == u';' || equals == std::u16string_view::npos || equals == 0)
            mSections.back().lines.push_back({u"", std::u16string(trimmed(raw))});
        else
            mSections.back().lines.push_back(
                {std::u16string(trimmed(line.substr(0, equals))), std::u16string(line.substr(equals + 1))});
    }
    return SystemError::success;
}

SystemError IniFile::save(std::u16string_view path) const
{
    std::u16string text;
    for (std::size_t i = 0; i < mSections.size(); ++i) {
        if (i > 0)
            text += u'[' + mSections[i].name + u"]\n";
        for (const Line& line : mSections[i].lines)
            text += (line.key.empty() ? line.text : line.key + u'=' + line.text) + u'\n';
    }
    const std::string bytes = encodeFile(text);
    // A profile that is a link to one kept elsewhere stays a link, and one that is there keeps its rights. A new
    // profile is the user's own, and private.
    FileOptions options;
    options.ownerOnly = true;
    return replaceFileWith(std::u16string(path), bytes.data(), bytes.size(), options);
}

bool IniFile::read(std::u16string_view section, std::u16string_view key, std::u16string& out) const
{
    const Section* found = find(section);
    if (!found)
        return false;
    for (const Line& line : found->lines) {
        if (!line.key.empty() && sameName(line.key, key)) {
            std::u16string_view value = trimmed(line.text);
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            out = value;
            return true;
        }
    }
    return false;
}

std::u16string IniFile::readText(std::u16string_view section, std::u16string_view key,
                                 std::u16string_view fallback) const
{
    std::u16string value;
    return read(section, key, value) ? value : std::u16string(fallback);
}

std::int32_t IniFile::readInteger(std::u16string_view section, std::u16string_view key, std::int32_t fallback) const
{
    std::u16string value;
    if (!read(section, key, value))
        return fallback;
    std::size_t i = 0;
    const bool negative = !value.empty() && value[0] == u'-';
    i += negative;
    // Past the range of 32 bits the number wraps, as profile readers have always done.
    std::uint32_t number = 0;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i)
        number = number * 10 + static_cast<std::uint32_t>(value[i] - u'0');
    return static_cast<std::int32_t>(negative ? 0u - number : number);
}

void IniFile::write(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    if (mSections.empty())
        mSections.push_back({});
    Section* found = find(section);
    if (!found) {
        mSections.push_back({std::u16string(section), {}});
        found = &mSections.back();
    }
    for (Line& line : found->lines) {
        if (!line.key.empty() && sameName(line.key, key)) {
            line.text = value;
            return;
        }
    }
    found->lines.push_back({std::u16string(key), std::u16string(value)});
}

void IniFile::removeKey(std::u16string_view section, std::u16string_view key)
{
    if (Section* found = find(section))
        std::erase_if(found->lines, [key](const Line& line) { return !line.key.empty() && sameName(line.key, key); });
}

void IniFile::removeSection(std::u16string_view section)
{
    if (const Section* found = find(section))
        mSections.erase(mSections.begin() + (found - mSections.data()));
}

std::vector<std::u16string> IniFile::sectionNames() const
{
    std::vector<std::u16string> names;
    for (std::size_t i = 1; i < mSections.size(); ++i)
        names.push_back(mSections[i].name);
    return names;
}

std::vector<std::u16string> IniFile::keyNames(std::u16string_view section) const
{
    std::vector<std::u16string> names;
    if (const Section* found = find(section))
        for (const Line& line : found->lines)
            if (!line.key.empty())
                names.push_back(line.key);
    return names;
}

} // namespace kodb::platform
