#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>
#include <vector>

class KoDbZsfFiler;

namespace kodb::history {

/// The failure of a history filer: 1 when the drawing filer under it failed, 20 when a read or seek of a file
/// failed, 21 when a text dump could not be scanned.
class KoHsException
{
public:
    explicit KoHsException(std::uint32_t code) : mCode(code) {}
    std::uint32_t code() const { return mCode; }

private:
    std::uint32_t mCode;
};

/// Where the drawing history is written. Each operation returns 0 or throws KoHsException.
class KoHsOutFiler
{
public:
    virtual ~KoHsOutFiler() = default;
    virtual std::uint32_t writeUInt8(std::uint8_t value) = 0;
    virtual std::uint32_t writeInt16(std::int16_t value) = 0;
    virtual std::uint32_t writeInt32(std::int32_t value) = 0;
    virtual std::uint32_t writeDouble(double value) = 0;
    /// Two 32-bit values of this filer, the high half first.
    virtual std::uint32_t writeInt64(std::int64_t value)
    {
        (void)writeInt32(static_cast<std::int32_t>(static_cast<std::uint64_t>(value) >> 32));
        return writeInt32(static_cast<std::int32_t>(static_cast<std::uint64_t>(value)));
    }
    /// A 32-bit length, then the bytes.
    virtual std::uint32_t writeBytes(const void* data, std::uint32_t length) = 0;
    virtual std::uint32_t writeString(const std::u16string& value) = 0;
    /// A description for readers of a dump; no writer of a file keeps it.
    virtual std::uint32_t writeComment(const char* text)
    {
        (void)text;
        return 0;
    }
};

/// Where the drawing history is read from. Every operation throws KoHsException when it fails.
class KoHsInFiler
{
public:
    virtual ~KoHsInFiler() = default;
    virtual std::uint8_t readUInt8() = 0;
    virtual std::int16_t readInt16() = 0;
    virtual std::int32_t readInt32() = 0;
    virtual double readDouble() = 0;
    virtual std::int64_t readInt64()
    {
        const auto high = static_cast<std::uint32_t>(readInt32());
        const auto low = static_cast<std::uint32_t>(readInt32());
        return static_cast<std::int64_t>(std::uint64_t{high} << 32 | low);
    }
    virtual std::vector<std::uint8_t> readBytes() = 0;
    virtual std::u16string readString() = 0;
    /// The bytes that a count read from the file may still claim, so that no count allocates past them.
    virtual std::uint64_t bytesLeft() const = 0;
};

/// The run-length state of 32-bit values: runs of equal or consecutive values become one group.
struct KoHsLongRLEData
{
    std::int32_t count = 0;
    std::int32_t base = 0;
    std::int32_t total = 0;
    std::uint8_t tag = 0;
    bool enabled = false;
    std::int32_t state = 0;
};

/// Codes 32-bit values in runs while enabled; everything else passes through, after the pending run.
class KoHsLongRLEOutFiler final : public KoHsOutFiler
{
public:
    explicit KoHsLongRLEOutFiler(KoHsOutFiler& out) : mOut(out) {}
    void enable() { mRun.enabled = true; }
    /// Writes the pending group and stops coding.
    void flushAndDisable()
    {
        flush();
        mRun.enabled = false;
    }
    std::uint32_t writeUInt8(std::uint8_t value) override;
    std::uint32_t writeInt16(std::int16_t value) override;
    std::uint32_t writeInt32(std::int32_t value) override;
    std::uint32_t writeDouble(double value) override;
    std::uint32_t writeBytes(const void* data, std::uint32_t length) override;
    std::uint32_t writeString(const std::u16string& value) override;
    std::uint32_t writeComment(const char* text) override;

private:
    void start(std::int32_t value);
    std::uint32_t flush();

    KoHsOutFiler& mOut;
    KoHsLongRLEData mRun;
};

/// Decodes what KoHsLongRLEOutFiler wrote.
class KoHsLongRLEInFiler final : public KoHsInFiler
{
public:
    explicit KoHsLongRLEInFiler(KoHsInFiler& in) : mIn(in) {}
    void enable() { mRun.enabled = true; }
    void disable() { mRun.enabled = false; }
    std::uint8_t readUInt8() override { return mIn.readUInt8(); }
    std::int16_t readInt16() override { return mIn.readInt16(); }
    std::int32_t readInt32() override;
    double readDouble() override { return mIn.readDouble(); }
    std::vector<std::uint8_t> readBytes() override { return mIn.readBytes(); }
    std::u16string readString() override { return mIn.readString(); }
    std::uint64_t bytesLeft() const override { return mIn.bytesLeft(); }

private:
    KoHsInFiler& mIn;
    KoHsLongRLEData mRun;
};

/// Over the drawing filer of the history section.
class KoHsDbOutFilerWrapper final : public KoHsOutFiler
{
public:
    explicit KoHsDbOutFilerWrapper(KoDbZsfFiler& filer) : mFiler(filer) {}
    std::uint32_t writeUInt8(std::uint8_t value) override;
    std::uint32_t writeInt16(std::int16_t value) override;
    std::uint32_t writeInt32(std::int32_t value) override;
    std::uint32_t writeDouble(double value) override;
    std::uint32_t writeBytes(const void* data, std::uint32_t length) override;
    std::uint32_t writeString(const std::u16string& value) override;

private:
    KoDbZsfFiler& mFiler;
};

/// Over the bytes of a stream or a history section, read whole: plain little-endian values, strings as a 16-bit
/// count of units with the terminator and the units. A short read throws code 20.
class KoHsKoFsReader final : public KoHsInFiler
{
public:
    explicit KoHsKoFsReader(std::vector<std::uint8_t> bytes, std::size_t position = 0)
        : mBytes(std::move(bytes)), mPosition(position)
    {}
    std::uint8_t readUInt8() override;
    std::int16_t readInt16() override;
    std::int32_t readInt32() override;
    double readDouble() override;
    std::vector<std::uint8_t> readBytes() override;
    std::u16string readString() override;
    std::uint64_t bytesLeft() const override { return mBytes.size() - mPosition; }
    std::size_t position() const { return mPosition; }

private:
    void take(void* into, std::size_t count);

    std::vector<std::uint8_t> mBytes;
    std::size_t mPosition = 0;
};

/// A dump of the history as text, one value a line; it reads back what it wrote, except blocks of bytes, of
/// which a dump keeps only the length.
class KoHsSimpleTextFiler final : public KoHsOutFiler, public KoHsInFiler
{
public:
    KoHsSimpleTextFiler() = default;
    explicit KoHsSimpleTextFiler(std::string text) : mText(std::move(text)) {}
    const std::string& text() const { return mText; }
    /// Appends text as it stands.
    void print(const std::string& text) { mText += text; }

    std::uint32_t writeUInt8(std::uint8_t value) override;
    std::uint32_t writeInt16(std::int16_t value) override;
    std::uint32_t writeInt32(std::int32_t value) override;
    std::uint32_t writeDouble(double value) override;
    std::uint32_t writeInt64(std::int64_t value) override;
    std::uint32_t writeBytes(const void* data, std::uint32_t length) override;
    std::uint32_t writeString(const std::u16string& value) override;

    std::uint8_t readUInt8() override;
    std::int16_t readInt16() override;
    std::int32_t readInt32() override;
    double readDouble() override;
    std::int64_t readInt64() override;
    std::vector<std::uint8_t> readBytes() override;
    /// One word of any length; none left throws.
    std::u16string readString() override;
    std::uint64_t bytesLeft() const override { return mText.size() - mPosition; }

private:
    std::string word();
    std::int64_t number(int base);

    std::string mText;
    std::size_t mPosition = 0;
};

} // namespace kodb::history
