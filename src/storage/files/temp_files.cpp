/*
 * Opens temporary streams as AFILE objects, either on disk under a name not taken yet or from a
 * bare name through the AFILE open mode w+bt. The disk path builds a candidate name, creates the
 * file only if it does not exist, and after a clash moves a generator on and builds the next name.
 * Other failures give null, are put to the user, or end in a fatal message, depending on the
 * caller and the host. The generator is shared by the whole process, so threads that look for
 * names at the same time tend to get different ones.
 */
#include <kodb/storage/files/temp_files.h>

#include "storage/files/messages.h"

#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/storage/files/afile.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

namespace platform = kodb::platform;

namespace {

constexpr char16_t kExtension[] = u".ko$";
constexpr int kAttempts = 12;

// Thread rule: the process's, atomic: every thread that names a temporary file moves it on.
std::atomic<std::uint32_t> gGenerator{0xB0DEB0DEu};

// Doubles the generator, feeding back bits 14, 17 and 24, and now and then stirs in the clock.
void advance(int attempt)
{
    std::uint32_t generator = gGenerator.load(std::memory_order_relaxed);
    std::uint32_t next = 0;
    // If another thread changes the generator first, the exchange reloads it and the step is
    // worked out again from the new value, so no thread's step is lost.
    do {
        next = generator << 1;
        // Even parity of the three bits sets the low bit, so a generator of 0 moves on to 1
        // instead of staying 0. From the starting value, 0xB0DEB0DE doubles to 0x61BD61BC, whose
        // bits 14, 17 and 24 are 1, 0 and 1, and the result is 0x61BD61BD.
        if ((((next >> 14) ^ (next >> 17) ^ (next >> 24)) & 1) == 0)
            next |= 1;
        // Within the twelve attempts this holds for 1 and 9. The clock separates processes that
        // would otherwise walk through the same names from the same starting value.
        if (attempt % 8 == 1)
            next += std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
    } while (!gGenerator.compare_exchange_weak(generator, next, std::memory_order_relaxed));
}

// Attempt 0 uses the whole prefix; later ones keep three characters of it and add hex digits of
// the generator. With the generator at 0x61BD61BD, prefix "abcdef" gives abcdef.ko$ first and then
// abcd61bd.ko$.
std::u16string candidate(const std::u16string& folder, const std::u16string& prefix, int attempt)
{
    std::u16string path = folder + prefix;
    if (attempt > 0) {
        const std::size_t k = std::min<std::size_t>(prefix.size(), 3);
        // The mask keeps prefix and digits within eight characters: k of 1, 2 or 3 leaves 7, 6 or
        // 5 hex digits. For k of 3 the shift is 11 and the mask 0xFFFFF. A k of 0 is handled
        // apart, because 4 * k - 1 would wrap to a huge shift count.
        const std::uint32_t mask = k == 0 ? 0 : 0x7FFFFFFFu >> (4 * k - 1);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%x", gGenerator.load(std::memory_order_relaxed) & mask);
        path = folder + prefix.substr(0, 3);
        for (const char* d = digits; *d; ++d)
            path.push_back(char16_t(*d));
    }
    return path + kExtension;
}

std::u16string temporaryFolder()
{
    // One unit more than the host is told of, and all zero, so a path of 260 units still ends in a
    // zero.
    char16_t buffer[261] = {};
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        if (host->getTempPath(260, buffer) > 0)
            return buffer;
    const std::string fallback = "/tmp/";
    return std::u16string(fallback.begin(), fallback.end());
}

// A message of the language module, or the text of our own when no module gives one.
const char16_t* textOr(kodb::MessageId id, const char16_t* builtIn)
{
    const char16_t* text = kodb::messageText(id);
    return *text ? text : builtIn;
}

// Does not return, so a caller needs no result after it. The path goes only into the general
// message; a refused access has a message of its own.
[[noreturn]] void reportFailure(platform::SystemError error, const std::u16string& path)
{
    if (error == platform::SystemError::accessDenied)
        KODB_FATAL(textOr(kodb::msg::tempFolderReadOnly,
                          u"!TMPFOPEN 1, To access files in a read-only directory\nyou must configure a temporary file "
                          u"location other than  DRAWING  ."));
    char16_t text[600];
    asprintf_s(text, 600, textOr(kodb::msg::tempFileNotOpened, u"!TMPFOPEN 2, Can't open file %s"), path.c_str());
    KODB_FATAL(text);
}

// After a failed attempt: whether to try the next. A host with internal services asks the user; without one
// the attempts go on.
bool tryAgain(const std::u16string& path)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (!internal)
        return true;
    char16_t question[600];
    asprintf_s(question, 600, kodb::messageText(kodb::msg::tempFileRetry), path.c_str());
    aprintf(kodb::messageText(kodb::msg::tempFileQuestionLine), question);
    const bool retry = internal->askRetryOrCancel(question);
    aprintf(kodb::messageText(retry ? kodb::msg::tempFileRetrying : kodb::msg::tempFileCancelled));
    return retry;
}

} // namespace

// Existing files are not overwritten whatever skipExisting says, because createNew refuses them;
// the flag only looks for the file before trying to create it.
AFILE* openTempFileOnDisk(const char16_t* prefix, const char16_t* folder, bool reportErrors, bool skipExisting,
                          bool textMode)
{
    std::u16string base = folder ? std::u16string(folder) : temporaryFolder();
    if (!base.empty() && base.back() != u'/' && base.back() != u'\\')
        base.push_back(u'/');
    const std::u16string stem = prefix ? prefix : u"";
    platform::SystemError last = platform::SystemError::success;
    std::u16string path;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        path = candidate(base, stem, attempt);
        platform::FileAttributes attributes;
        // The lookup alone cannot settle the matter: another process may create the file right
        // after it, and the open below then reports the clash.
        bool taken = skipExisting && platform::succeeded(platform::fileAttributes(path, attributes));
        if (!taken) {
            auto file = std::make_unique<platform::File>();
            platform::FileOptions options;
            options.ownerOnly = true;
            last = file->open(path, platform::FileAccess::readWrite, platform::FileShare::none,
                              platform::FileDisposition::createNew, options);
            if (platform::succeeded(last)) {
                AFILE* stream = AFILE::open(path.c_str(), std::move(file), 0xC0000000u, 0, 1,
                                            textMode ? std::uint32_t(AFILE::kText) : 0u);
                if (stream)
                    return stream;
                // The file already exists on disk here although no stream came of it, so it is
                // removed again before the error is judged.
                last = AFILE::lastOpenError();
                (void)platform::removeFile(path);
            }
            taken = last == platform::SystemError::fileExists || last == platform::SystemError::alreadyExists;
            // Only a clash of names goes on quietly. Without reportErrors any other error ends the
            // search at once, and the user is not asked.
            if (!taken && !reportErrors)
                return nullptr;
            if (!taken && !tryAgain(path))
                break;
        }
        // A retry the user asked for does not move the generator; only a taken name does.
        if (taken)
            advance(attempt);
    }
    if (reportErrors)
        reportFailure(last, path);
    return nullptr;
}

// A null name counts as empty and gives plain .ko$. Without reportErrors the caller gets null on
// failure and must test for it.
AFILE* openTempFileInMemory(const char16_t* name, bool reportErrors)
{
    const std::u16string full = std::u16string(name ? name : u"") + kExtension;
    AFILE* stream = AFILE::open(full.c_str(), "w+bt");
    if (!stream && reportErrors) {
        char16_t text[600];
        asprintf_s(text, 600, kodb::messageText(kodb::msg::memoryStreamNotMade), full.c_str());
        KODB_FATAL(text);
    }
    return stream;
}
