// Names that a folder holds are any bytes: each must survive the way into UTF-16 and back.

#include <kodb/platform/interop/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kodb::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (utf8FromUtf16(utf16FromUtf8(bytes)) != bytes)
        std::abort();
    // Every text of units without lone surrogates survives the other way.
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const std::u16string back = utf16FromUtf8(utf8FromUtf16(text));
    bool lone = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            ++i;
        else if (c >= 0xD800 && c < 0xE000)
            lone = true;
    }
    if (!lone && back != text)
        std::abort();
    return 0;
}
