/*
 * Adapts the library to a terminal: a Host installs itself as the host services when constructed,
 * and the library then calls back into it to find files, show text, report an audit and get a
 * progress meter. Text leaves the library through narrow and enters it through widen. Ordinary
 * output goes to stdout, while alerts, failures and the progress bar go to stderr. displayString
 * and endLine share mMidLine, which remembers whether stdout stands in the middle of a line.
 */
#include "host.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace floorplan {

// Joins a surrogate pair before encoding it: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// U+1F600, written as F0 9F 98 80. A surrogate without its partner becomes U+FFFD.
std::string narrow(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string widen(std::string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a continuation byte where a lead byte should stand. That, or a sequence
        // cut off by the end of the text, yields one U+FFFD and advances a single byte, so
        // decoding picks up again at the next lead byte.
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        // Strips the length bits from the lead byte: for length 3, 0x7F >> 3 = 0x0F keeps the low
        // four.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

namespace {

// A bar on the terminal, redrawn when it grows by a step; nothing at all for short work or without a terminal.
class TerminalMeter : public KoDbHostApplicationProgressMeter
{
public:
    void start(const char16_t* title) override
    {
        mTitle = title ? narrow(title) : std::string();
        mDone = 0;
        draw();
    }
    void setLimit(std::int32_t limit) override { mLimit = std::max(limit, 0); }
    void meterProgress() override
    {
        ++mDone;
        draw();
    }
    void stop() override
    {
        if (mShown >= 0)
            std::fprintf(stderr, "\n");
        mShown = -1;
    }

private:
    // The bar shows from the start of long work, so that work that the host steps itself, or not at all, is seen.
    void draw()
    {
        // This test also keeps a limit of 0 out of the division below.
        if (mLimit < kLongWork || !isatty(STDERR_FILENO))
            return;
        // With a limit of 3000 a cell fills every 100 steps, so 250 steps give 2. The cap at
        // mLimit keeps kWidth - filled from going negative when more steps arrive than announced;
        // the product is 64-bit because a large limit times 30 overflows 32 bits.
        const int filled = static_cast<int>(std::min<std::int64_t>(mDone, mLimit) * kWidth / mLimit);
        if (filled == mShown)
            return;
        mShown = filled;
        std::fprintf(stderr, "\r%-40.40s [%s%s]", mTitle.c_str(), std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str());
        std::fflush(stderr);
    }

    static constexpr std::int32_t kLongWork = 2000; // objects
    static constexpr int kWidth = 30;
    std::string mTitle;
    std::int32_t mLimit = 0;
    std::int64_t mDone = 0;
    // Cells last drawn. -1 means no bar is on the screen; 0 is an empty bar, whose line stop()
    // must still end.
    int mShown = -1;
};

} // namespace

Host::Host()
{
    (void)kodbSetHostApplicationServices(this);
}

Host::~Host()
{
    // Another host may have been installed since; that one stays.
    if (kodbHostApplicationServices() == this)
        (void)kodbSetHostApplicationServices(nullptr);
}

Tarn::ErrorStatus Host::findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName, KoDbDatabase*,
                                 KoDb::FindFileHint)
{
    if (!fullPath || bufferLength <= 0 || !fileName || !*fileName)
        return Tarn::eInvalidInput;
    std::error_code failed;
    const std::filesystem::path found = std::filesystem::absolute(narrow(fileName), failed);
    if (failed || !std::filesystem::is_regular_file(found, failed)) {
        fullPath[0] = 0;
        return Tarn::eFileNotFound;
    }
    const std::u16string text = widen(found.string());
    // The terminating zero needs a place too: a path of 259 units takes a buffer of 260.
    if (text.size() >= static_cast<std::size_t>(bufferLength))
        return Tarn::eBufferTooSmall;
    std::copy(text.begin(), text.end(), fullPath);
    fullPath[text.size()] = 0;
    return Tarn::eOk;
}

void Host::fatalError(const char16_t* message)
{
    std::fprintf(stderr, "fatal: %s\n", narrow(message ? message : u"").c_str());
    std::abort();
}

void Host::displayString(const char16_t* text, std::int32_t count)
{
    if (!text)
        return;
    // A negative count means that the text ends at its zero.
    const std::string shown = narrow(count < 0 ? std::u16string_view(text) : std::u16string_view(text, count));
    std::fputs(shown.c_str(), stdout);
    // Empty output leaves the cursor where it was, so the flag keeps its value.
    if (!shown.empty())
        mMidLine = shown.back() != '\n';
}

void Host::endLine()
{
    if (mMidLine)
        std::fputc('\n', stdout);
    mMidLine = false;
}

void Host::alert(const char16_t* message)
{
    std::fprintf(stderr, "%s\n", narrow(message ? message : u"").c_str());
}

void Host::auditPrintReport(KoDbAuditInfo* auditInfo, const char16_t* line, std::int32_t toCommandLine)
{
    KoDbHostApplicationServices::auditPrintReport(auditInfo, line, toCommandLine);
    // The running counts are left out here: the audit prints them on the display as it goes, without a line end,
    // and then reports them here, which ends their line.
    endLine();
    if (!toCommandLine || !line || !*line)
        return;
    std::printf("  %s\n", narrow(line).c_str());
}

KoDbHostApplicationProgressMeter* Host::newProgressMeter()
{
    // The caller owns the meter and deletes it.
    return new TerminalMeter;
}

bool ok(Tarn::ErrorStatus status, const char* step)
{
    if (status != Tarn::eOk)
        std::fprintf(stderr, "%s: %s\n", step, narrow(tarnErrorStatusText(status)).c_str());
    return status == Tarn::eOk;
}

KoDbObjectId modelSpaceOf(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
    return blocks.status() == Tarn::eOk ? blocks->modelSpaceId() : KoDbObjectId::kNull;
}

} // namespace floorplan
