/*
 * Turns a fatal error into a report, a log entry and the end of the process. The fatalAt overloads
 * put file and line before the text and call hostFatalError, which here leads to fatalStop. That
 * one logs the shortened message, stops in an attached debugger and exits.
 */
#include <kodb/foundation/basics/date.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/interop/utf8.h>
#include <kodb/platform/settings/settings.h>

#include "foundation/basics/debugger.h"
#include "foundation/basics/error_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kodb {
namespace {

constexpr std::size_t kStopMessageLength = 80;

std::u16string widened(const char* text)
{
    std::u16string wide;
    // The cast through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9. Bytes are widened one by one, not decoded as UTF-8.
    for (const char* c = text ? text : "(null)"; *c; ++c)
        wide += static_cast<char16_t>(static_cast<unsigned char>(*c));
    return wide;
}

std::u16string reportHead(const char* file, int line)
{
    return u"!" + widened(file) + u"@" + widened(std::to_string(line).c_str());
}

// The form of the C library's ctime: "Mon Dec  8 09:05:01 2026\n", from the library's clock.
std::string localDateAndTime()
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const KoDbDate now(KoDbDate::kInitLocalTime);
    // Day 2305814, 1 January 1601, gives 2305815 % 7 = 1, "Mon".
    const int weekday = (now.julianDay() + 1) % 7; // day 0 of the count was a Monday
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[weekday],
                  kMonths[(now.month() + 11) % 12], now.day(), now.hour(), now.minute(), now.second(), now.year());
    return text;
}

} // namespace

void appendToErrorLog(const char16_t* message)
{
    appendErrorLogEntry("------------------------\n", message);
}

void appendErrorLogEntry(std::string_view rule, const char16_t* message)
{
    using namespace kodb::platform;
    // In the user's settings folder, never the current one, which may be anybody's; a link in the log's place is
    // not followed, so that nobody can have the entry written into a file of their choice.
    const std::u16string folder = configurationFolder();
    // Any step that fails ends the call without a report. openAlways keeps an existing log, so the
    // seek to its end is what saves earlier entries from being overwritten.
    File log;
    if (!succeeded(createFolders(folder)) ||
        log.open(joinPath(folder, u"kodb.err"), FileAccess::write, FileShare::readWrite, FileDisposition::openAlways,
                 {.ownerOnly = true, .noFollow = true}) != SystemError::success ||
        log.seek(0, SeekOrigin::end) != SystemError::success)
        return;
    const std::string entry =
        std::string(rule) + localDateAndTime() + platform::utf8FromUtf16(message ? message : u"(null)") + "\n";
    std::size_t written = 0;
    (void)log.write(entry.data(), entry.size(), written);
    (void)log.close();
}

// Does not return. The entry is written before the debugger stop, so it exists even if the process
// is killed there.
void fatalStop(const char16_t* message)
{
    std::u16string cut(message ? message : u"");
    if (cut.size() > kStopMessageLength)
        cut.resize(kStopMessageLength);
    appendToErrorLog(cut.c_str());
    breakIntoDebugger();
    // Leaves without running static destructors or atexit handlers, which could touch state that
    // is already broken.
    std::_Exit(kFatalExitCode);
}

void fatalAt(const char* file, int line)
{
    hostFatalError(reportHead(file, line).c_str());
}

void fatalAt(const char* file, int line, const char16_t* text)
{
    hostFatalError((reportHead(file, line) + u": " + (text ? text : u"(null)")).c_str());
}

void fatalAt(const char* file, int line, Tarn::ErrorStatus status)
{
    fatalAt(file, line, tarnErrorStatusText(status));
}

} // namespace kodb
