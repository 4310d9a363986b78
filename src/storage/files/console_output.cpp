#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/storage/files/afile.h>

#include <cstdarg>
#include <memory>
#include <new>
#include <string_view>

// The formatted output and input of the library over its streams.

namespace {

/// Writes a piece to the host's text output stream; fails when the stream takes less than it was given.
std::int32_t toConsole(void* context, const char16_t* text, std::uint32_t count)
{
    const auto n = static_cast<std::int32_t>(count);
    return static_cast<AFILE*>(context)->writeString(text, n) == n ? 0 : -1;
}

/// Writes a piece one character at a time, each in the stream's own encoding. Never fails.
std::int32_t characterByCharacter(void* context, const char16_t* text, std::uint32_t count)
{
    auto* file = static_cast<AFILE*>(context);
    for (std::uint32_t i = 0; i < count; ++i)
        (void)file->writeString(text + i, 1);
    return 0;
}

std::int32_t toConsole(const char16_t* format, va_list& args)
{
    AFILE* console = AFILE::stdOut();
    if (!console)
        return -1;
    return _fmtout(toConsole, console, format, args);
}

std::int32_t nextOf(void* context)
{
    return afgetc(static_cast<AFILE*>(context));
}

void giveBack(std::int32_t c, void* context)
{
    (void)aungetc(c, static_cast<AFILE*>(context));
}

} // namespace

std::int32_t aprintf(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const std::int32_t count = toConsole(format, args);
    va_end(args);
    // What goes to the console goes to the host's log too, but for bare line ends.
    kodb::ConsoleLogQuery shouldLog = nullptr;
    kodb::ConsoleLogWriter write = nullptr;
    kodb::consoleLogHooks(shouldLog, write);
    const std::u16string_view shape(format ? format : u"");
    if (shape != u"\n" && shape != u"\r" && shouldLog && shouldLog() && count != -1 && write) {
        std::unique_ptr<char16_t[]> text(new (std::nothrow) char16_t[static_cast<std::size_t>(count) + 100]);
        if (text) {
            char16_t* next = text.get();
            *next = 0;
            (void)_fmtout(alib_store, &next, format, again);
            write(text.get());
        }
    }
    va_end(again);
    return count;
}

std::int32_t externc_aprintf(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::int32_t count = toConsole(format, args);
    va_end(args);
    return count;
}

std::int32_t afprintfVA(AFILE* file, const char16_t* format, va_list& args)
{
    if (!file)
        return -1;
    return _fmtout(characterByCharacter, file, format, args);
}

void printct(std::int32_t* status, const char16_t* format, std::int32_t count)
{
    (void)aprintf(format, count);
    if (status)
        *status &= ~4;
}

std::int32_t afscanf(AFILE* file, const char16_t* format, ...)
{
    if (!file)
        return -1;
    const KoScanSource source{nextOf, giveBack, file};
    va_list args;
    va_start(args, format);
    const std::int32_t stored = _fmtin(source, format, args);
    va_end(args);
    return stored;
}
