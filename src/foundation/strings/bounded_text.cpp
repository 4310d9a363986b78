// Copies into buffers of a fixed size, which refuse a text that does not fit rather than cut it.

#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/wide_string.h>

#include <cstdarg>
#include <cstring>
#include <string>

namespace kodb {

namespace {

char16_t* fitInto(char16_t* buffer, std::size_t capacity, std::u16string_view text)
{
    if (!buffer || capacity == 0)
        return nullptr;
    if (text.size() >= capacity) {
        buffer[0] = 0;
        return nullptr;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    return buffer;
}

std::int32_t collect(void* context, const char16_t* text, std::uint32_t count)
{
    static_cast<std::u16string*>(context)->append(text, count);
    return 0;
}

} // namespace

char16_t* boundedCopy(char16_t* buffer, std::size_t capacity, const char16_t* text)
{
    return fitInto(buffer, capacity, text ? std::u16string_view(text) : std::u16string_view());
}

char16_t* boundedCopy(char16_t* buffer, std::size_t capacity, const char16_t* text, std::size_t count)
{
    const std::u16string_view whole = text ? std::u16string_view(text) : std::u16string_view();
    return fitInto(buffer, capacity, whole.substr(0, count));
}

char16_t* boundedDecimal(char16_t* buffer, std::size_t capacity, std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return fitInto(buffer, capacity, std::u16string(digits.begin(), digits.end()));
}

char16_t* boundedFormat(char16_t* buffer, std::size_t capacity, const char16_t* format, ...)
{
    std::u16string text;
    va_list args;
    va_start(args, format);
    (void)_fmtout(collect, &text, format ? format : u"", args);
    va_end(args);
    return fitInto(buffer, capacity, text);
}

char16_t* fileNameAndExtension(char16_t* buffer, std::size_t capacity, const char16_t* path)
{
    const std::u16string_view whole = path ? std::u16string_view(path) : std::u16string_view();
    const std::size_t separator = whole.find_last_of(u"/\\");
    return fitInto(buffer, capacity, separator == std::u16string_view::npos ? whole : whole.substr(separator + 1));
}

const char16_t* advanceCharacters(const char16_t* text, std::size_t count)
{
    if (!text)
        return nullptr;
    while (count > 0 && *text) {
        ++text;
        --count;
    }
    return text;
}

bool hasText(const char16_t* text)
{
    return text && *text;
}

void unitSingularAndPlural(std::u16string_view name, std::u16string& singular, std::u16string& plural)
{
    const std::size_t open = name.find(u'(');
    if (open == std::u16string_view::npos) {
        singular = plural = std::u16string(name);
        return;
    }
    std::u16string_view inside = name.substr(open + 1);
    inside = inside.substr(0, inside.find(u')'));
    singular = plural = std::u16string(name.substr(0, open));
    const std::size_t dot = inside.find(u'.');
    if (dot == std::u16string_view::npos) {
        plural += inside;
        return;
    }
    singular += inside.substr(0, dot);
    plural += inside.substr(dot + 1);
}

} // namespace kodb
