#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/storage/files/afile.h>

#include <cstdarg>
#include <string>

// Console printing, defined beside the library's standard output stream.

namespace {

constexpr std::int32_t kNormalResult = 5100;

std::int32_t collect(void* context, const char16_t* text, std::uint32_t count)
{
    static_cast<std::u16string*>(context)->append(text, count);
    return 0;
}

} // namespace

std::int32_t koutPrintf(const char16_t* format, ...)
{
    std::u16string text;
    va_list args;
    va_start(args, format);
    (void)_fmtout(collect, &text, format ? format : u"", args);
    va_end(args);
    (void)AFILE::stdOut()->writeString(text.c_str(), static_cast<std::int32_t>(text.size()));
    kodb::logConsoleText(format, text.c_str());
    return kNormalResult;
}
