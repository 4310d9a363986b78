#pragma once

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/handle.h>
#include <kodb/platform/files/file.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kodb {
class CodePageTable;
}

namespace kodb::ztx {

/// The bytes that open a binary exchange file; a reader compares the first 18 of them.
inline constexpr char kBinarySentinel[] = "Tarnkit Binary ZTX\r\n\x1a";
inline constexpr std::size_t kBinarySentinelSize = 22; // with its closing zero byte
inline constexpr std::size_t kBinarySentinelCompared = 18;

/// Degrees in files, radians in memory.
inline constexpr double kDegreesPerRadian = 57.29577951308232;

/// The powers of ten that 64 bits hold: the scales of the reals written and read.
inline constexpr std::uint64_t kPowersOfTenInWords[] = {1ULL,
                                                        10ULL,
                                                        100ULL,
                                                        1000ULL,
                                                        10000ULL,
                                                        100000ULL,
                                                        1000000ULL,
                                                        10000000ULL,
                                                        100000000ULL,
                                                        1000000000ULL,
                                                        10000000000ULL,
                                                        100000000000ULL,
                                                        1000000000000ULL,
                                                        10000000000000ULL,
                                                        100000000000000ULL,
                                                        1000000000000000ULL,
                                                        10000000000000000ULL,
                                                        100000000000000000ULL,
                                                        1000000000000000000ULL,
                                                        10000000000000000000ULL};

/// The lines of the codes below 1000 as the text form writes them: three columns, right-aligned, and the carriage
/// return of the line's end.
inline constexpr auto kCodeLines = [] {
    std::array<std::array<char, 4>, 1000> lines{};
    for (int code = 0; code < 1000; ++code) {
        auto& line = lines[static_cast<std::size_t>(code)];
        line[0] = code >= 100 ? static_cast<char>('0' + code / 100) : ' ';
        line[1] = code >= 10 ? static_cast<char>('0' + code / 10 % 10) : ' ';
        line[2] = static_cast<char>('0' + code % 10);
        line[3] = '\r';
    }
    return lines;
}();

/// Encodes groups into an exchange file, as text or binary, through a buffer of its own. A bad state of the file
/// becomes eFilerError at the next group, and from then on nothing more is written.
class ZtxOutPort
{
public:
    ZtxOutPort(kodb::platform::File& file, std::int32_t precision, bool utf8);
    ~ZtxOutPort();

    bool binary() const { return mPrecision < 0; }
    std::int32_t precision() const { return mPrecision; }
    void setPrecision(std::int32_t precision) { mPrecision = precision; }
    bool failed() const { return mFailed; }
    /// Whether texts are written as UTF-8; else in a code page, the system's unless useCodePage chose another.
    bool utf8() const { return mUtf8; }
    const kodb::CodePageTable* codePage() const { return mCodePage; }
    void useCodePage(const kodb::CodePageTable* table) { mCodePage = table; }

    void writeCode(std::int16_t code)
    {
        // The codes of three digits or fewer in the text form, nearly every one written, fill their three columns
        // exactly.
        if (!binary() && code >= 0 && code < 1000) {
            char* at = room(5);
            std::memcpy(at, kCodeLines[static_cast<std::size_t>(code)].data(), 4);
            at[4] = '\n';
            return;
        }
        writeOtherCode(code);
    }
    void writeInt16(std::int16_t value);
    void writeInt32(std::int32_t value);
    void writeBoolean(bool value);
    void writeReal(double value);
    /// A real of the text form with `precision` decimals in place of the port's own; the binary form ignores it.
    void writeReal(double value, std::int32_t precision);
    /// The encoded string form: carets for control characters in text, UTF-8 or escapes above 127.
    void writeString(const char16_t* text);
    /// A text of the hexadecimal digits of a value, in capitals and without leading zeros, as a handle is written.
    void writeHex(std::uint64_t value);
    /// Whether the reader keeps the whole of a text that writeString writes here: its written form, not its
    /// length in memory, is what the reader's limits count.
    bool readsBackWhole(const char16_t* text) const;
    void writeChunk(const std::uint8_t* bytes, std::size_t size);
    void writeRaw(const void* bytes, std::size_t size);
    /// Empties the buffer into the file; false when the file refused.
    bool flush();

private:
    /// The most bytes that encodeAbove127 gives: two escapes, for a character beyond the 16-bit range.
    static constexpr std::size_t kLongestEncoding = 14;
    /// The bytes that stand for a character above 127 in this file; answers their count.
    std::size_t encodeAbove127(char32_t c, char* out) const;
    void endLine();
    /// A code of the binary form, or one of four digits or a minus sign.
    void writeOtherCode(std::int16_t code);
    /// Space for `size` bytes at the end of the buffer, which is emptied first when they do not fit.
    char* room(std::size_t size)
    {
        if (mUsed + size > mBuffer.size())
            makeRoom(size);
        char* at = mBuffer.data() + mUsed;
        mUsed += size;
        return at;
    }
    void makeRoom(std::size_t size);

    kodb::platform::File& mFile;
    std::int32_t mPrecision;
    bool mUtf8;
    bool mFailed = false;
    std::vector<char> mBuffer;
    const kodb::CodePageTable* mCodePage; ///< the system's, for texts of versions before UTF-8
    std::size_t mUsed = 0;
};

/// floor(log10(magnitude)) for a positive magnitude: the count of digits before the point less one or, below 1, minus
/// one more than the zeros after the point. Next to a power of ten it answers what the rounded logarithm gives, even
/// where that differs from the exact exponent.
int decimalExponent(double magnitude);

/// The fixed notation of a real with `decimals` decimals (0 to 16, else the general conversion takes it), as the
/// standard conversion gives it: the sign, the digits before the point, the point and the decimals. Answers the
/// length; `out` holds 400 characters.
std::size_t fixedDecimal(double value, int decimals, char* out);

/// Formats a real as the text form of the exchange files writes it, with p decimals (0 to 16); answers the length.
/// At 16 decimals a value that they would round to zero is written in the exponent form and reads back as itself.
/// `out` holds 64 characters.
std::size_t formatReal(double value, std::int32_t precision, char* out);

/// A set of object ids in one flat table, probed in turn from a place that the id's value picks: one allocation
/// while it grows, none an id.
class WrittenIds
{
public:
    /// Adds the value; false when it was there already.
    bool insert(std::uint64_t value)
    {
        if (value == 0) {
            const bool added = !mHasZero;
            mHasZero = true;
            return added;
        }
        if ((mCount + 1) * 2 > mSlots.size())
            grow();
        const std::size_t mask = mSlots.size() - 1;
        for (std::size_t at = place(value, mask);; at = (at + 1) & mask) {
            if (mSlots[at] == value)
                return false;
            if (mSlots[at] == 0) {
                mSlots[at] = value;
                ++mCount;
                return true;
            }
        }
    }

private:
    static std::size_t place(std::uint64_t value, std::size_t mask)
    {
        // Ids are addresses: the multiplication spreads their low zero bits over the whole word, whose high bits
        // pick the place.
        return static_cast<std::size_t>((value * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
    }
    void grow();

    std::vector<std::uint64_t> mSlots; ///< 0 for a free slot; a power of two long
    std::size_t mCount = 0;
    bool mHasZero = false;
};

/// The filer that writes objects into an exchange file. It holds back an entity's handle (and its group 67) so that
/// they come after the layer, linetype, colour and thickness when the entity writes those first, and collects the
/// objects that written records own, for the section of objects.
class ZtxOutFiler : public KoDbZtxFiler
{
public:
    ZtxOutFiler(kodb::platform::File& file, std::int32_t precision, KoDb::KoDbZsfVersion version,
                KoDb::MaintenanceReleaseVersion maintenance);
    ~ZtxOutFiler() override;

    void setDatabase(KoDbDatabase* database) { mDatabase = database; }
    ZtxOutPort& port() { return mPort; }
    const ZtxOutPort& port() const { return mPort; }

    std::int32_t rewindFiler() override;
    Tarn::ErrorStatus filerStatus() const override { return mStatus; }
    void resetFilerStatus() override { mStatus = Tarn::eOk; }
    KoDb::FilerType filerType() const override { return KoDb::kFileFiler; }
    KoDbDatabase* database() const override { return mDatabase; }
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override;
    std::int32_t precision() const override { return mDefaultPrecision; }
    void setPrecision(std::int32_t places) override { mDefaultPrecision = places < 0 ? -1 : places; }
    bool includesDefaultValues() const override { return false; }
    bool isModifyingExistingObject() const override { return false; }
    Tarn::ErrorStatus readResBuf(resbuf* item) override;

    Tarn::ErrorStatus writeEmbeddedObjectStart() override;

    /// Emits what the ordering holds back; writes no group.
    Tarn::ErrorStatus writeEOF();
    /// Arms (true, from off) or disables (false, from armed) the ordering of entity headers; tells whether it is
    /// armed or running afterwards.
    bool validateForEntities(bool on)
    {
        if (!on && mOrderState == -1) {
            mOrderState = -2;
            return false;
        }
        if (on && mOrderState == -2)
            mOrderState = -1;
        return mOrderState >= -1;
    }
    /// Starts the ordering afresh for the next record: armed for an entity, off for anything else.
    void resetOrdering(bool armed)
    {
        mOrderState = armed ? -1 : -2;
        m67Pending = false;
    }
    /// The section of the preview, when the drawing has one.
    Tarn::ErrorStatus writeThumbnailImage(const std::vector<std::uint8_t>& bytes);

    void writeOwnedObjectLater(const KoDbObjectId& id) override;
    /// The next owned object to be written in the section of objects, null when none is left; each is given once.
    KoDbObjectId takeOwnedObject();
    /// Marks an object as written so that an ownership reference to it does not queue it.
    void markWritten(KoDbObjectId id) { mQueued.insert(id.asValue()); }
    /// Whether ownership references queue their objects.
    void setCollectOwned(bool on) { mCollect = on; }
    /// While set, a header variable's name group of `from` is written as `to` (an older release's name for it);
    /// empty texts end it.
    void renameVariable(std::u16string from, std::u16string to) { mRenamedVariable = {std::move(from), std::move(to)}; }

private:
    /// Emits the held-back groups whose place comes before a group of `code`; false when nothing may be written.
    bool order(std::int16_t code);
    bool begin(std::int16_t code);
    Tarn::ErrorStatus end();
    void writeRealAt(std::int16_t code, double value, std::int32_t precision);
    std::int32_t callPrecision(std::int32_t precision) const;

    ZtxOutPort mPort;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    KoDbDatabase* mDatabase = nullptr;
    std::int32_t mOrderState = -1;
    KoDbHandle mDeferredHandle;
    std::int16_t mDeferred67 = 0;
    bool m67Pending = false;
    std::int32_t mDefaultPrecision;
    KoDb::KoDbZsfVersion mVersion;
    KoDb::MaintenanceReleaseVersion mMaintenance;
    bool mCollect = true;
    std::deque<KoDbObjectId> mOwned;
    WrittenIds mQueued;
    std::pair<std::u16string, std::u16string> mRenamedVariable;

public:
#include <kodb/database/filers/ztx_write_overrides.inc>
};

} // namespace kodb::ztx
