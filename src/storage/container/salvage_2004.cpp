/*
 * Copies what can still be read of a container into a new one. salvageContainer() opens the source
 * in the usual way or, if that fails and the header at the front is unusable, through the header
 * copy in the last bytes of the file. Salvage::copy() then carries over the settings, the bytes
 * ahead of the header and one stream after another, in pieces written at their old offsets.
 * Troubles with the source go to a callback whose answer decides whether to go on, so a damaged
 * piece or stream need not end the run.
 */
#include "storage/container/container_2004.h"

#include <cstring>
#include <new>

namespace kodb::container {

namespace {

// Returned as the result, while the other codes of this group go to the callback through report().
constexpr std::int32_t kNotToBeCopied = -1026;
constexpr std::int32_t kHeaderMisplaced = -1027;
constexpr std::int32_t kNoHeaderAtStart = -1028;
constexpr std::int32_t kSizeUnknown = -1029;
constexpr std::int32_t kCopiesDiffer = -1030;
constexpr std::int32_t kCopyMisplaced = -1031;
constexpr std::int32_t kOutputNotOpened = -1033;
constexpr std::int32_t kCallerAreaUnreadable = -1034;
constexpr std::int32_t kStreamSkipped = -1035;
constexpr std::int32_t kStreamUnopened = -1036;
constexpr std::int32_t kPieceUnreadable = -1037;
constexpr std::uint32_t kPiece = 4096;

// Success has to come out as 0, because copy() takes any other value from copyStream() as a reason
// to stop.
std::int32_t number(ZsfStatus status)
{
    return std::int32_t(platform::errorNumber(status));
}

// Holds the callback for one run. A non-zero answer ends the salvage and becomes the result of
// salvageContainer().
class Salvage
{
public:
    Salvage(ZsfSalvageCallback callback, void* context) : mCallback(callback), mContext(context) {}

    // The callback's answer; 0 goes on.
    std::int32_t report(std::int32_t code, std::int32_t detail = 0) const
    {
        return mCallback ? mCallback(mContext, code, detail) : 0;
    }

    std::int32_t copy(ZsfContainer2004& source, ZsfContainer2004& output, platform::File* outputFile,
                      std::int64_t headerOffset);

private:
    std::int32_t copyStream(ZsfContainer2004& source, ZsfContainer2004& output, const ZsfStreamInfo& info);

    ZsfSalvageCallback mCallback;
    void* mContext;
};

std::int32_t Salvage::copy(ZsfContainer2004& source, ZsfContainer2004& output, platform::File* outputFile,
                           std::int64_t headerOffset)
{
    ZsfStatistics statistics;
    if (auto error = source.getStatistics(&statistics); !platform::succeeded(error))
        return number(error);
    if (statistics.flags & 1)
        return kNotToBeCopied;
    output.setPageSize(source.pageSize());
    output.setAlignment(source.alignment());
    output.setCompression(source.compression());
    output.setLevel(source.level());
    output.setHeaderOffset(headerOffset);
    // The open error ends the copy either way; the callback can only replace the number that is
    // returned.
    if (auto error = output.openOnHandle(outputFile, kZsfRead | kZsfWrite); !platform::succeeded(error)) {
        const std::int32_t answer = report(kOutputNotOpened, number(error));
        return answer ? answer : number(error);
    }
    (void)output.setFlags(~0u, statistics.flags);
    // Failing to read the bytes ahead of the header is reported and may be passed over; failing to
    // write them ends the copy.
    if (headerOffset > 0) {
        std::vector<std::uint8_t> area(std::size_t(headerOffset), 0);
        const auto error = source.readRaw(area.data(), std::int32_t(headerOffset), 0);
        if (!platform::succeeded(error)) {
            if (const std::int32_t answer = report(kCallerAreaUnreadable, number(error)))
                return answer;
        } else if (auto written = output.writeRaw(area.data(), std::int32_t(headerOffset), 0);
                   !platform::succeeded(written)) {
            return number(written);
        }
    }
    for (std::int32_t index = 0; index < std::int32_t(statistics.streamCount); ++index) {
        ZsfStreamInfo info;
        if (!platform::succeeded(source.getStreamInfo(index, &info)))
            continue;
        if (info.flags & 1) {
            if (const std::int32_t answer = report(kStreamSkipped))
                return answer;
            continue;
        }
        if (const std::int32_t result = copyStream(source, output, info))
            return result;
    }
    return number(output.close());
}

// Trouble on the source side goes to the callback, trouble on the output side ends the salvage
// with its error number.
std::int32_t Salvage::copyStream(ZsfContainer2004& source, ZsfContainer2004& output, const ZsfStreamInfo& info)
{
    ZsfContainerStream* from = nullptr;
    if (auto error = source.findStream(info.name, info.id, &from); !platform::succeeded(error)) {
        return report(kStreamUnopened, number(error));
    }
    ZsfContainerStream* to = nullptr;
    std::uint32_t id = info.id;
    const char16_t* name = info.name[0] ? info.name : nullptr;
    // The default stream of the output is found by its id 0 and an empty name.
    if (info.id == 0 && source.lookup(nullptr, 0) == from)
        name = nullptr;
    if (auto error = output.openStream(name, &id, kZsfRead | kZsfWrite, ZsfDisposition::createAlways, &to, info.method,
                                       info.pageSize, info.flags);
        !platform::succeeded(error))
        return number(error);
    output.setLevel(info.level);
    std::vector<std::uint8_t> piece(kPiece);
    // A stream of 10000 bytes goes in pieces of 4096, 4096 and 1808. Each piece seeks anew on both
    // sides, so an unreadable one costs only its own range.
    for (std::uint64_t at = 0; at < info.size; at += kPiece) {
        std::fill(piece.begin(), piece.end(), 0);
        std::uint32_t length = std::uint32_t(std::min<std::uint64_t>(kPiece, info.size - at));
        // read() changes length to what it delivered, so the write below uses the value kept here.
        const std::uint32_t wanted = length;
        auto error = from->seek(std::int64_t(at), 0);
        if (platform::succeeded(error))
            error = from->read(piece.data(), length);
        if (!platform::succeeded(error)) {
            // A failed read may have filled part of the piece. It is wiped and written as zeros,
            // so that the bytes behind it keep their offsets.
            std::fill(piece.begin(), piece.end(), 0);
            if (const std::int32_t answer = report(kPieceUnreadable, number(error)))
                return answer;
        }
        if (auto seekError = to->seek(std::int64_t(at), 0); !platform::succeeded(seekError))
            return number(seekError);
        if (auto written = to->write(piece.data(), wanted); !platform::succeeded(written))
            return number(written);
    }
    // Truncating at the recorded size settles the length of the output stream, also for an empty
    // one that wrote no piece.
    if (auto error = to->seek(std::int64_t(info.size), 0); !platform::succeeded(error))
        return number(error);
    return number(to->truncate());
}

// Looks for a sound header block from a position in steps of 128 bytes.
ZsfStatus findHeader(platform::File& file, Header2004& header, std::uint64_t& position, std::uint64_t limit)
{
    // Blocks that do not decode are stepped over. The first that does ends the search and sets
    // position, even if its ranges are then refused. A short read means the end of the file.
    for (std::uint64_t at = position; at < limit; at += 128) {
        std::uint8_t block[kHeader2004Size];
        std::size_t got = 0;
        if (auto error = file.readAt(at, block, sizeof block, got); !platform::succeeded(error))
            return error;
        if (got != sizeof block)
            break;
        if (!platform::succeeded(decodeHeader2004(block, header)))
            continue;
        position = at;
        return checkHeaderRanges2004(header);
    }
    return SystemError::notFound;
}

// Compares the encoded forms, so only what would be written to the file counts.
bool sameHeader(const Header2004& a, const Header2004& b)
{
    std::uint8_t x[kHeader2004Size], y[kHeader2004Size];
    encodeHeader2004(a, x);
    encodeHeader2004(b, y);
    return std::memcmp(x, y, sizeof x) == 0;
}

} // namespace

} // namespace kodb::container

// Returns 0 on success, otherwise an error number, kNotToBeCopied or the callback's non-zero
// answer. A negative headerOffset counts as 0.
std::int32_t salvageContainer(kodb::platform::File* sourceFile, kodb::platform::File* outputFile,
                              std::int64_t headerOffset, ZsfSalvageCallback callback, void* context)
{
    using namespace kodb::container;
    if (!sourceFile || !outputFile)
        return number(SystemError::invalidParameter);
    headerOffset = std::max<std::int64_t>(headerOffset, 0);
    std::unique_ptr<ZsfContainer2004> source, output;
    try {
        source = std::make_unique<ZsfContainer2004>();
        output = std::make_unique<ZsfContainer2004>();
    } catch (const std::bad_alloc&) {
        return number(SystemError::notEnoughMemory);
    }
    source->setHeaderOffset(headerOffset);
    output->setHeaderOffset(headerOffset);
    Salvage salvage(callback, context);
    if (!kodb::platform::succeeded(source->openOnHandle(sourceFile, kZsfRead))) {
        // The search moves in steps of 128, so the offset is rounded up to match: 0 stays 0 and
        // 200 becomes 256.
        const std::uint64_t h = std::uint64_t(headerOffset + 127) / 128 * 128;
        Header2004 first, last;
        std::uint64_t firstAt = 0;
        bool firstValid = false, lastValid = false;
        // Tries 0, 128 and so on up to 896; only a header found exactly at h counts as a valid
        // first one.
        const ZsfStatus found = findHeader(*sourceFile, first, firstAt, 1024);
        if (found == SystemError::notFound || !kodb::platform::succeeded(found)) {
            if (const std::int32_t answer = salvage.report(kNoHeaderAtStart))
                return answer;
        } else if (firstAt != h) {
            if (const std::int32_t answer = salvage.report(kHeaderMisplaced))
                return answer;
        } else {
            firstValid = true;
        }
        std::uint64_t size = 0;
        std::uint64_t lastAt = 0;
        if (!kodb::platform::succeeded(sourceFile->size(size)) || size < kHeader2004Size) {
            if (const std::int32_t answer = salvage.report(kSizeUnknown))
                return answer;
        } else {
            lastAt = size - kHeader2004Size;
            lastValid = kodb::platform::succeeded(findHeader(*sourceFile, last, lastAt, size)) &&
                        lastAt == size - kHeader2004Size;
            // Two headers that both decode but disagree leave neither to rely on, so the copy is
            // given up too.
            if (lastValid && firstValid && !sameHeader(first, last)) {
                lastValid = false;
                if (const std::int32_t answer = salvage.report(kCopiesDiffer))
                    return answer;
            } else if (lastValid && std::uint64_t(last.headerCopyOffset) != size - kHeader2004Size) {
                // The copy records its own offset and is not used when it stands elsewhere.
                lastValid = false;
                if (const std::int32_t answer = salvage.report(kCopyMisplaced))
                    return answer;
            }
        }
        // With a sound first header the open failed for another reason, which the copy would not
        // cure. The copy serves only where the front is unusable and the end is good.
        if (firstValid || !lastValid)
            return number(SystemError::fileCorrupt);
        if (!kodb::platform::succeeded(source->openAt(sourceFile, nullptr, kZsfRead, lastAt)))
            return number(SystemError::fileCorrupt);
    }
    const std::int32_t result = salvage.copy(*source, *output, outputFile, headerOffset);
    return result;
}
