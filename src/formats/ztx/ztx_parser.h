#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/files/file.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class KoDbHandle;

namespace kodb {
class CodePageTable;
}

namespace kodb::ztx {

/// One raw group as the file holds it: the code and one value, by the decade of the code.
struct RawGroup
{
    enum class Kind { kText, kChunk, kReal, kAngle, kLong, kShort, kBoolean };
    std::int32_t code = 0;
    Kind kind = Kind::kText;
    std::u16string text;             ///< text values (capacity kept from group to group)
    std::vector<std::uint8_t> bytes; ///< binary chunks
    double real = 0.0;               ///< reals; angles already in radians
    std::int32_t integer = 0;        ///< shorts, longs and booleans
};

/// The lexer of exchange files: opens the file, tells the binary form from the text form, reads one group after
/// another through a buffer of its own, and reads the few header variables that must be known before the real
/// read. Positions can be marked and returned to.
class KoDbZtxinParser
{
public:
    KoDbZtxinParser();
    ~KoDbZtxinParser();

    /// eBadZtxFile when the file does not open.
    Tarn::ErrorStatus create(const std::u16string& fileName);
    bool opened() const { return mOpened; }
    bool binary() const { return mBinary; }
    /// Whether the opened file holds no byte at all.
    bool isEmpty();

    /// The next group into `group`; false at the end of the file or on a malformed group (see failure()).
    bool readGroup(RawGroup& group);
    /// Why the last readGroup answered false: empty at a clean end of the file.
    const std::u16string& failure() const { return mFailure; }
    /// The first malformed group met since the file was opened, with where it stands; empty when none was.
    const std::u16string& firstFailure() const { return mFirstFailure; }

    /// Reads $TARNVER, $TARNMAINTVER, $ZSFCODEPAGE, $HANDLING and $HANDSEED ahead, and returns to where it was.
    Tarn::ErrorStatus readInPreHeader();

    std::int32_t version() const { return mVersion; }
    std::int32_t maintenance() const { return mMaintenance; }
    const std::u16string& codePageName() const { return mCodePageName; }
    const std::u16string& handleSeed() const { return mHandleSeed; }
    bool handling() const { return mHandling; }

    struct Mark
    {
        std::uint64_t offset = 0;
        std::uint64_t line = 0;
    };
    Mark mark() const { return Mark{mBase + mAt, mLine}; }
    void returnTo(const Mark& mark)
    {
        // Inside the buffer the bytes are kept; elsewhere the next read fills it from the mark.
        if (mark.offset >= mBase && mark.offset <= mBase + mEnd) {
            mAt = static_cast<std::size_t>(mark.offset - mBase);
        } else {
            mBase = mark.offset;
            mAt = 0;
            mEnd = 0;
        }
        mLine = mark.line;
    }
    /// Lines read so far (two per group in the text form); the byte offset in the binary form.
    std::uint64_t line() const { return mLine; }
    std::uint64_t offset() const { return mBase + mAt; }

    /// The highest handle (groups 5 and 105) from here to the end of the file, or to its first malformed group; the
    /// place and what the parser knows of failures are kept.
    KoDbHandle highestHandleAhead();
    /// The preview that the file carries in its THUMBNAILIMAGE section, or empty; the position is kept.
    std::vector<std::uint8_t> thumbnailBitmap();
    /// Looks ahead, from the place after the current group, for a group of the code before the record's end (a
    /// group 0, or one of 999 and above): 1 when it comes, 0 when the record ends first, -1 when a read fails.
    /// The place is kept.
    int peekForCode(std::int16_t code);
    /// The smallest files that can carry a preview: smaller ones are not searched for one.
    static constexpr std::uint64_t kSmallestBinaryWithPreview = 20479;
    static constexpr std::uint64_t kSmallestTextWithPreview = 40960;

private:
    bool fill();
    int peekByte();
    int takeByte();
    // One line without its end: a view into the buffer when the line lies in it, else a copy kept in storage. The
    // view holds until the next read.
    bool readLine(std::string& storage, std::string_view& line);
    bool readLineAcrossBuffers(std::string& storage, std::string_view& line);
    bool takeCodeLine(std::int32_t& code);
    /// A value line as the writers put it, taken where it lies: a plain decimal real, or a short text of bytes that
    /// stand for themselves. False, with nothing taken, for any other line, which the general reading takes.
    bool takePlainRealLine(double& value);
    bool takePlainTextLine(std::u16string& text);
    bool takePlainIntegerLine(std::int32_t& value);
    /// False, with the failure set, for a short or a boolean whose value its kind cannot hold.
    bool integerInRange(const RawGroup& group);
    bool takeBytes(void* out, std::size_t size);
    bool fail(const char16_t* why);
    bool decodeText(std::string_view line, std::u16string& out);
    /// The Windows code page that the texts of a file before UTF-8 are in: the one its header names when this
    /// system can convert it, else the system's.
    std::uint32_t textCodePage() const;
    /// Appends the character of the code-page bytes at `at` (one, or a lead and a trail byte), moving past them.
    void appendInCodePage(std::string_view bytes, std::size_t& at, std::u16string& out) const;
    bool readBinaryText(std::u16string& out);
    bool readCode(std::int32_t& code);
    bool readBinaryValue(RawGroup& group);
    /// The value line of a group whose value is not in a form that is taken where it lies.
    bool readTextValue(RawGroup& group);

    kodb::platform::File mFile;
    std::vector<char> mBuffer;
    std::size_t mAt = 0;
    std::size_t mEnd = 0;
    std::uint64_t mBase = 0; // file offset of the buffer's first byte
    std::uint64_t mLine = 0;
    bool mOpened = false;
    bool mBinary = false;
    bool mTwoByteCodes = true;
    bool mUtf8 = false;
    std::u16string mFailure;
    std::u16string mFirstFailure;
    std::string mLineText;
    std::string mValueText;

    std::int32_t mVersion = KoDb::kZsfLater;
    std::int32_t mMaintenance = KoDb::kMReleaseUnknown;
    std::u16string mCodePageName;
    const kodb::CodePageTable* mCodePage = nullptr; ///< texts of files before UTF-8 are in this one
    std::u16string mHandleSeed;
    bool mHandling = true;
};

/// The format version named by a $TARNVER text; -1 for a text that names none.
std::int32_t versionFromName(std::u16string_view name);
/// The $TARNVER text of a version; null when the version has none.
const char16_t* versionName(std::int32_t version);

} // namespace kodb::ztx
