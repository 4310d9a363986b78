#include "runtime/host/fatal.h"

#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/runtime/host/abort.h>

#include <cstdarg>
#include <string>
#include <string_view>

namespace {

std::int32_t appendPiece(void* context, const char16_t* text, std::uint32_t count)
{
    static_cast<std::u16string*>(context)->append(text, count);
    return 0;
}

std::u16string fileNameOf(const char* path)
{
    std::string_view text(path ? path : "");
    const std::size_t slash = text.find_last_of("/\\");
    if (slash != std::string_view::npos)
        text.remove_prefix(slash + 1);
    return std::u16string(text.begin(), text.end());
}

} // namespace

void korx_abort(const char16_t* format, ...)
{
    // The report grows with its text, so that nothing of a long one is lost.
    std::u16string report = u"!";
    va_list args;
    va_start(args, format);
    (void)_fmtout(appendPiece, &report, format ? format : u"", args);
    va_end(args);
    kodb::hostFatalError({report});
}

void korx_abort_file_line(const char* sourceFile, std::int32_t line)
{
    korx_abort(u"!%s@%d", fileNameOf(sourceFile).c_str(), line);
}

void korx_abort_file_line(const char* sourceFile, std::int32_t line, const char16_t* text)
{
    korx_abort(u"!%s@%d: %s", fileNameOf(sourceFile).c_str(), line, text ? text : u"");
}
