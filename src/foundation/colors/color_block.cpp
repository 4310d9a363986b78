#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>

#include "foundation/strings/text_copy.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The self-contained block that undo records, header variables and table values keep: 32-bit words for the
// size, the format, the value, the name flags, then each name as its byte length and its bytes. Format 2 holds
// the names as UTF-16 text, format 1 as multibyte text in the current code page; both end with a terminator.

namespace {

constexpr std::uint32_t kWideNames = 2;
constexpr std::uint32_t kMultibyteNames = 1;
constexpr std::uint32_t kSizeOffset = 0;
constexpr std::uint32_t kFormatOffset = 4;
constexpr std::uint32_t kFieldsOffset = 8;

class BlockWriter
{
public:
    explicit BlockWriter(unsigned char* buffer) : mBuffer(buffer) {}

    void put(std::uint32_t offset, const void* data, std::uint32_t size)
    {
        if (mBuffer && size > 0)
            std::memcpy(mBuffer + offset, data, size);
    }

    void append(const void* data, std::uint32_t size)
    {
        put(mEnd, data, size);
        mEnd += size;
        put(kSizeOffset, &mEnd, sizeof mEnd);
    }

    void appendWord(std::uint32_t word) { append(&word, sizeof word); }

    std::uint32_t end() const { return mEnd; }

private:
    unsigned char* mBuffer;
    std::uint32_t mEnd = kFieldsOffset;
};

class BlockReader
{
public:
    BlockReader(const unsigned char* block, std::uint32_t size) : mBlock(block), mSize(size) {}

    bool word(std::uint32_t& out)
    {
        if (mSize < sizeof out || mAt > mSize - sizeof out)
            return false;
        std::memcpy(&out, mBlock + mAt, sizeof out);
        mAt += sizeof out;
        return true;
    }

    bool bytes(std::uint32_t count, const unsigned char*& out)
    {
        if (count > mSize - mAt)
            return false;
        out = mBlock + mAt;
        mAt += count;
        return true;
    }

    void seek(std::uint32_t offset) { mAt = offset; }

private:
    const unsigned char* mBlock;
    std::uint32_t mSize;
    std::uint32_t mAt = 0;
};

void appendWideName(BlockWriter& out, const char16_t* name)
{
    const std::size_t length = name ? std::char_traits<char16_t>::length(name) : 0;
    if (length == 0) {
        out.appendWord(0);
        return;
    }
    const auto bytes = static_cast<std::uint32_t>((length + 1) * sizeof(char16_t));
    out.appendWord(bytes);
    out.append(name, bytes);
}

// A wide name of count bytes, which must hold whole characters; the terminator, where there is one, ends it.
bool readWideName(BlockReader& in, std::u16string& name, bool& present)
{
    std::uint32_t count = 0;
    const unsigned char* bytes = nullptr;
    if (!in.word(count) || !in.bytes(count, bytes) || count % sizeof(char16_t) != 0)
        return false;
    present = count > 0;
    name.resize(count / sizeof(char16_t));
    if (count > 0)
        std::memcpy(name.data(), bytes, count);
    const std::size_t terminator = name.find(u'\0');
    if (terminator != std::u16string::npos)
        name.resize(terminator);
    return true;
}

void appendMultibyteName(BlockWriter& out, const char16_t* name)
{
    if (!name || !name[0]) {
        out.appendWord(0);
        return;
    }
    const KoString text(name);
    const char* bytes = text.kszPtr();
    const auto count = static_cast<std::uint32_t>(std::strlen(bytes) + 1);
    out.appendWord(count);
    out.append(bytes, count);
}

// A multibyte name of count bytes in the system code page; an empty one counts as none.
bool readMultibyteName(BlockReader& in, std::u16string& name, bool& present)
{
    std::uint32_t count = 0;
    const unsigned char* bytes = nullptr;
    if (!in.word(count) || !in.bytes(count, bytes))
        return false;
    const std::string text(reinterpret_cast<const char*>(bytes), count);
    const KoString converted(text.c_str());
    name = converted.kwszPtr();
    present = !name.empty();
    return true;
}

} // namespace

Tarn::ErrorStatus KoCmColor::serializeOut(void* buffer, std::uint32_t* size, int version) const
{
    BlockWriter out(static_cast<unsigned char*>(buffer));
    const std::uint32_t format = KoDb::kodbIsOlderZsfVersion(version) ? kMultibyteNames : kWideNames;
    out.put(kFormatOffset, &format, sizeof format);
    out.appendWord(color());
    out.appendWord(mNameFlags);
    if (format == kWideNames) {
        appendWideName(out, colorName());
        appendWideName(out, bookName());
    } else {
        appendMultibyteName(out, colorName());
        appendMultibyteName(out, bookName());
    }
    if (size)
        *size = out.end();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoCmColor::serializeIn(const void* block, std::uint32_t* size)
{
    if (!block || !size)
        return Tarn::eInvalidInput;
    const auto* bytes = static_cast<const unsigned char*>(block);
    std::uint32_t blockSize = 0;
    std::memcpy(&blockSize, bytes, sizeof blockSize);
    *size = blockSize;

    BlockReader in(bytes, blockSize);
    in.seek(kFormatOffset);
    std::uint32_t format = 0, value = 0, flags = 0;
    if (!in.word(format) || (format != kWideNames && format != kMultibyteNames))
        return Tarn::eInvalidInput;
    const auto readName = format == kWideNames ? readWideName : readMultibyteName;
    std::u16string colorText, bookText;
    bool hasColorText = false, hasBookText = false;
    if (!in.word(value) || !in.word(flags) || !readName(in, colorText, hasColorText) ||
        !readName(in, bookText, hasBookText))
        return Tarn::eInvalidInput;

    // The names are copied before the colour changes, so that a copy that throws leaves it as it was.
    std::unique_ptr<char16_t[]> colorName(hasColorText ? kodb::newTextCopy(colorText) : nullptr);
    std::unique_ptr<char16_t[]> bookName(hasBookText ? kodb::newTextCopy(bookText) : nullptr);
    (void)mEntityColor.setColor(value);
    mNameFlags = static_cast<std::uint8_t>(flags);
    freeNames();
    mColorName = colorName.release();
    mBookName = bookName.release();
    return Tarn::eOk;
}
