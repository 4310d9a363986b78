#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/basics/date.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/interop/utf8.h>
#include <kodb/platform/memory/heap.h>
#include <kodb/platform/modules/module.h>

#include "foundation/basics/debugger.h"
#include "foundation/basics/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kMaxSuppressed = 50;
constexpr std::size_t kMaxLogPath = 259;
constexpr std::size_t kMaxCondition = 400;
constexpr std::size_t kMaxStatus = 200;
constexpr std::size_t kMaxName = 260;
constexpr const char16_t* kDialogTitle = u"ASSERT Error.  Shift-Ignore to suppress";

bool gShowDialogs = true;
bool gShowing = false;
std::int32_t gSuppressed[kMaxSuppressed];
std::size_t gSuppressedCount = 0;
kodb::AssertionDialog gDialog = nullptr;
kodb::ConsoleLogQuery gShouldLog = nullptr;
kodb::ConsoleLogWriter gLogWriter = nullptr;

std::u16string_view orNull(const char16_t* text)
{
    return text ? std::u16string_view(text) : std::u16string_view(u"(null)");
}

std::u16string widened(const char* text)
{
    std::u16string wide;
    for (const char* c = text ? text : "(null)"; *c; ++c)
        wide += static_cast<char16_t>(static_cast<unsigned char>(*c));
    return wide;
}

std::u16string decimal(std::int64_t value)
{
    return widened(std::to_string(value).c_str());
}

std::size_t lastSeparator(std::u16string_view path)
{
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string_view::npos ? 0 : slash + 1;
}

bool appendToFile(const std::u16string& path, const std::string& text)
{
    using namespace kodb::platform;
    File file;
    if (file.open(path, FileAccess::write, FileShare::readWrite, FileDisposition::openAlways) != SystemError::success ||
        file.seek(0, SeekOrigin::end) != SystemError::success)
        return false;
    std::size_t written = 0;
    (void)file.write(text.data(), text.size(), written);
    (void)file.close();
    return true;
}

// One line of the record, by a format of the C library with at most two texts or numbers in it.
template <typename... Values>
std::string recordLine(const char* format, Values... values)
{
    const int size = std::snprintf(nullptr, 0, format, values...);
    std::string text(size > 0 ? std::size_t(size) : 0, '\0');
    if (size > 0)
        (void)std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

void logAssertion(std::u16string_view condition, std::u16string_view file, std::int32_t line, const char16_t* status)
{
    using kodb::platform::utf8FromUtf16;
    std::u16string module = kodb::platform::executablePath();
    if (module.empty())
        module = u"assert.xxx";
    KoDbDate now(KoDbDate::kInitLocalTime);
    std::string record =
        recordLine("Assert failure at %d:%02d:%02d on %d/%02d/%04d\n", int(now.hour()), int(now.minute()),
                   int(now.second()), int(now.month()), int(now.day()), int(now.year()));
    record += recordLine("Condition: %s\n", utf8FromUtf16(condition).c_str());
    if (status)
        record += recordLine("Status: %s\n", utf8FromUtf16(status).c_str());
    record += recordLine("Module: %s\n", utf8FromUtf16(module).c_str());
    record += recordLine("File: %s\n", utf8FromUtf16(file).c_str());
    record += recordLine("Line: %d\n", int(line));
    record += "-------------\n";
    const std::u16string logName = kodb::assertionLogName(module);
    if (!appendToFile(logName, record))
        (void)appendToFile(logName.substr(lastSeparator(logName)), record);
}

std::u16string dialogText(std::u16string_view condition, std::u16string_view file, std::int32_t line,
                          const char16_t* status)
{
    std::u16string statusPart;
    if (status)
        statusPart = u"Status:  " + std::u16string(std::u16string_view(status).substr(0, kMaxStatus)) + u".\n";
    std::u16string program = kodb::platform::executablePath();
    program = program.substr(lastSeparator(program));
    return u"Failed:  " + std::u16string(condition.substr(0, kMaxCondition)) + u".\n" + statusPart + u"Module:  " +
           std::u16string(std::u16string_view(program).substr(0, kMaxName)) + u".\nFile: \"" +
           std::u16string(file.substr(0, kMaxName)) + u"\".  Line: " + decimal(line) + u".";
}

void reportAssertion(const char16_t* conditionText, const char16_t* fileText, std::int32_t line, const char16_t* status)
{
    if (gShowing)
        return;
    gShowing = true;
    const std::u16string_view condition = orNull(conditionText);
    const std::u16string_view file = orNull(fileText);
    logAssertion(condition, file, line, status);
    if (gShowDialogs && gDialog && !kodb::isAssertionLineSuppressed(line)) {
        const std::u16string text = dialogText(condition, file, line, status);
        switch (gDialog(kDialogTitle, text.c_str())) {
        case kodb::AssertionAnswer::abort:
            kodb::hostFatalError(
                (u"User aborted during ASSERT file " + std::u16string(file) + u", line " + decimal(line)).c_str());
        case kodb::AssertionAnswer::retry: kodb::breakIntoDebugger(); break;
        case kodb::AssertionAnswer::ignoreAndSuppress: (void)kodb::suppressAssertionLine(line); break;
        case kodb::AssertionAnswer::ignore: break;
        }
    }
    gShowing = false;
}

} // namespace

std::u16string kodb::assertionLogName(std::u16string_view programPath)
{
    std::u16string name(programPath.empty() ? std::u16string_view(u"assert.xxx") : programPath);
    if (name.size() > kMaxLogPath)
        name.resize(kMaxLogPath);
    const std::size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos && dot >= lastSeparator(name))
        name.resize(dot);
    return name + u".err";
}

void kodb::setAssertionDialog(AssertionDialog dialog)
{
    gDialog = dialog;
}

void kodb::setConsoleLogHooks(ConsoleLogQuery shouldLog, ConsoleLogWriter write)
{
    gShouldLog = shouldLog;
    gLogWriter = write;
}

void kodb::logConsoleText(const char16_t* format, const char16_t* text)
{
    const std::u16string_view shape(format ? format : u"");
    if (shape != u"\n" && shape != u"\r" && gShouldLog && gShouldLog() && gLogWriter)
        gLogWriter(text);
}

void kodb::consoleLogHooks(ConsoleLogQuery& shouldLog, ConsoleLogWriter& write)
{
    shouldLog = gShouldLog;
    write = gLogWriter;
}

bool kodb::suppressAssertionLine(std::int32_t line)
{
    if (isAssertionLineSuppressed(line))
        return true;
    if (gSuppressedCount < kMaxSuppressed)
        gSuppressed[gSuppressedCount++] = line;
    return false;
}

bool kodb::isAssertionLineSuppressed(std::int32_t line)
{
    return std::find(gSuppressed, gSuppressed + gSuppressedCount, line) != gSuppressed + gSuppressedCount;
}

void koutAssertMessage(const char16_t* condition, const char16_t* file, std::int32_t line, const char16_t* status)
{
    reportAssertion(condition, file, line, status);
}

void badassrt(const char16_t* condition, const char16_t* file, std::int32_t line)
{
    reportAssertion(condition, file, line, nullptr);
}

void koutAssertDia()
{
    gShowDialogs = !gShowDialogs;
}

void tarn__assert(const char* expression, const char* file, std::int32_t line)
{
    reportAssertion(widened(expression).c_str(), widened(file).c_str(), line, nullptr);
}

void* tarn_malloc(std::size_t size)
{
    return std::malloc(size);
}

void* tarn_calloc(std::size_t count, std::size_t size)
{
    return std::calloc(count, size);
}

void* tarn_realloc(void* block, std::size_t size)
{
    return std::realloc(block, size);
}

void tarn_free(void* block)
{
    std::free(block);
}

char16_t* tarn__strdup(const char16_t* text)
{
    if (!text)
        return nullptr;
    const std::size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
    auto* copy = static_cast<char16_t*>(std::malloc(bytes));
    if (copy)
        std::memcpy(copy, text, bytes);
    return copy;
}

std::size_t tarn__msize(void* block)
{
    return kodb::platform::runtimeBlockSize(block);
}

void koutErrorLogNotice()
{
    aprint(kodb::messageText(kodb::msg::errorLogNotice));
}
