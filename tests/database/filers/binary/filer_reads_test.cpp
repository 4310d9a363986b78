// The common fields of objects and entities are read in line from the drawing reader's own filer and through the
// virtual operations from any other. Both forms must give the same values and failures, and a class derived from
// the memory filer must be read through its own operations.

#include <kodb/geometry/linear/vector3d.h>

#include "database/filers/binary/compact_values.h"
#include "database/filers/binary/filer_reads.h"
#include "database/filers/binary/memory_filer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

// A sequence of every kind of value the common readers take, started one bit off a byte boundary so that the raw
// fields straddle bytes.
void writeValues(KoDbMemoryZsfFiler& filer)
{
    (void)filer.writeBool(true);
    (void)filer.writeBoolean(5);
    (void)filer.writeUInt8(0xA5);
    for (const std::int16_t value : {0, 7, 256, -1, 300})
        (void)filer.writeInt16(value);
    for (const std::int32_t value : {0, 9, 256, -2, 0x12345678})
        (void)filer.writeInt32(value);
    for (const double value : {0.0, 1.0, -3.75})
        (void)filer.writeDouble(value);
    (void)filer.writeVector3d(KoGeVector3d(0, 1, -0.5));
    const std::uint8_t raw[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    (void)filer.writeBytes(raw, 2);
    (void)filer.writeBytes(raw, 4);
    (void)filer.writeBytes(raw, 8);
}

// Everything read back through one form, as text-free numbers to compare.
template <class Reads>
std::vector<std::uint64_t> readValues(Reads& in)
{
    std::vector<std::uint64_t> out;
    bool flag = false;
    std::int32_t boolean = 0;
    std::uint8_t byte = 0;
    EXPECT_EQ(in.readBool(&flag), Tarn::eOk);
    EXPECT_EQ(in.readBoolean(&boolean), Tarn::eOk);
    EXPECT_EQ(in.readUInt8(&byte), Tarn::eOk);
    out.insert(out.end(), {flag, static_cast<std::uint64_t>(boolean), byte});
    for (int i = 0; i < 5; ++i) {
        std::int16_t value = 0;
        EXPECT_EQ(in.readInt16(&value), Tarn::eOk);
        out.push_back(static_cast<std::uint16_t>(value));
    }
    for (int i = 0; i < 5; ++i) {
        std::int32_t value = 0;
        EXPECT_EQ(in.readInt32(&value), Tarn::eOk);
        out.push_back(static_cast<std::uint32_t>(value));
    }
    for (int i = 0; i < 3; ++i) {
        double value = 9;
        EXPECT_EQ(in.readDouble(&value), Tarn::eOk);
        out.push_back(std::bit_cast<std::uint64_t>(value));
    }
    KoGeVector3d vector;
    EXPECT_EQ(in.readVector3d(&vector), Tarn::eOk);
    out.insert(out.end(), {std::bit_cast<std::uint64_t>(vector.x), std::bit_cast<std::uint64_t>(vector.y),
                           std::bit_cast<std::uint64_t>(vector.z)});
    for (const int count : {2, 4, 8}) {
        std::uint64_t bits = 0;
        EXPECT_EQ(in.readLowBytes(bits, count), Tarn::eOk);
        out.push_back(bits);
    }
    return out;
}

// A filer of the memory class's kind that counts its one-bit reads.
class CountingFiler : public KoDbMemoryZsfFiler
{
public:
    Tarn::ErrorStatus readBool(bool* value) override
    {
        ++bits;
        return KoDbMemoryZsfFiler::readBool(value);
    }
    int bits = 0;
};

} // namespace

TEST(FilerReads, BothFormsReadTheSameValuesAndFailTheSameWay)
{
    KoDbMemoryZsfFiler filer;
    (void)filer.writeBool(false);
    writeValues(filer);
    ASSERT_EQ(filer.filerStatus(), Tarn::eOk);

    const std::vector<std::uint64_t> expected = {1,
                                                 1,
                                                 0xA5,
                                                 0,
                                                 7,
                                                 256,
                                                 0xFFFF,
                                                 300,
                                                 0,
                                                 9,
                                                 256,
                                                 0xFFFFFFFE,
                                                 0x12345678,
                                                 std::bit_cast<std::uint64_t>(0.0),
                                                 std::bit_cast<std::uint64_t>(1.0),
                                                 std::bit_cast<std::uint64_t>(-3.75),
                                                 std::bit_cast<std::uint64_t>(0.0),
                                                 std::bit_cast<std::uint64_t>(1.0),
                                                 std::bit_cast<std::uint64_t>(-0.5),
                                                 0x2301,
                                                 0x67452301,
                                                 0xEFCDAB8967452301};
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "in line" : "through the operations");
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        bool lead = true;
        ASSERT_EQ(filer.readBool(&lead), Tarn::eOk);
        std::vector<std::uint64_t> read;
        if (direct) {
            kodb::MemoryFilerReads in(filer);
            read = readValues(in);
        } else {
            kodb::FilerReads in(filer);
            read = readValues(in);
        }
        EXPECT_EQ(read, expected);
    }

    // Seven bytes left of an eight-byte field: both forms fail with the same status and leave the value alone.
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "in line" : "through the operations");
        KoDbMemoryZsfFiler shorter;
        (void)shorter.writeBool(true);
        const std::uint8_t raw[7] = {1, 2, 3, 4, 5, 6, 7};
        (void)shorter.writeBytes(raw, 7);
        ASSERT_EQ(shorter.seek(0, 0), Tarn::eOk);
        bool lead = false;
        ASSERT_EQ(shorter.readBool(&lead), Tarn::eOk);
        std::uint64_t bits = 42;
        Tarn::ErrorStatus status = Tarn::eOk;
        if (direct) {
            kodb::MemoryFilerReads in(shorter);
            status = in.readLowBytes(bits, 8);
        } else {
            kodb::FilerReads in(shorter);
            status = in.readLowBytes(bits, 8);
        }
        EXPECT_EQ(status, Tarn::eOutOfRange);
        EXPECT_EQ(bits, 42u);
        EXPECT_EQ(shorter.filerStatus(), Tarn::eOutOfRange);
    }
}

// The in-line form reads a two-bit code as one field: each code at every offset from a byte boundary, across the
// buffer's first page, comes back as the other form reads it, and a code with one bit left fails alike.
TEST(FilerReads, TwoBitCodesReadAlikeInBothForms)
{
    KoDbMemoryZsfFiler filer;
    std::vector<std::uint32_t> written;
    for (int round = 0; round < 9000; ++round) {
        const auto code = static_cast<std::uint32_t>((round * 7 + round / 4) % 4);
        (void)filer.writeBool((code & 2u) != 0);
        (void)filer.writeBool((code & 1u) != 0);
        written.push_back(code);
        if (round % 5 == 0) {
            (void)filer.writeBool(true);
            written.push_back(9);
        }
    }
    ASSERT_EQ(filer.filerStatus(), Tarn::eOk);
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "in line" : "through the operations");
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        kodb::MemoryFilerReads inLine(filer);
        kodb::FilerReads through(filer);
        std::vector<std::uint32_t> read;
        for (const std::uint32_t expected : written) {
            if (expected == 9) {
                bool bit = false;
                ASSERT_EQ(filer.readBool(&bit), Tarn::eOk);
                read.push_back(bit ? 9 : 0);
                continue;
            }
            std::uint32_t code = 7;
            ASSERT_EQ(direct ? kodb::readTwoBitCode(inLine, code) : kodb::readTwoBitCode(through, code), Tarn::eOk);
            read.push_back(code);
        }
        EXPECT_EQ(read, written);
    }

    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "in line" : "through the operations");
        KoDbMemoryZsfFiler shorter;
        (void)shorter.writeBool(true);
        ASSERT_EQ(shorter.seek(0, 0), Tarn::eOk);
        kodb::MemoryFilerReads inLine(shorter);
        kodb::FilerReads through(shorter);
        std::uint32_t code = 0;
        EXPECT_EQ(direct ? kodb::readTwoBitCode(inLine, code) : kodb::readTwoBitCode(through, code), Tarn::eOutOfRange);
        EXPECT_EQ(shorter.filerStatus(), Tarn::eOutOfRange);
    }
}

TEST(FilerReads, OnlyThePlainMemoryFilerIsReadInLine)
{
    // A class derived from the memory filer, and a filer of another type, are read through their operations; the
    // drawing reader's own class in line. The derived class's override sees every bit it is asked for.
    auto form = [](KoDbZsfFiler& filer) {
        bool flag = false;
        bool inLine = false;
        const Tarn::ErrorStatus status = kodb::withFilerReads(&filer, [&](auto& in) {
            inLine = std::is_same_v<std::remove_cvref_t<decltype(in)>, kodb::MemoryFilerReads>;
            return in.readBool(&flag);
        });
        EXPECT_EQ(status, Tarn::eOk);
        EXPECT_TRUE(flag);
        return inLine;
    };
    KoDbMemoryZsfFiler plain;
    CountingFiler derived;
    KoDbMemoryCopyFiler copy;
    for (KoDbMemoryZsfFiler* filer :
         {&plain, static_cast<KoDbMemoryZsfFiler*>(&derived), static_cast<KoDbMemoryZsfFiler*>(&copy)}) {
        (void)filer->writeBool(true);
        ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
    }
    EXPECT_TRUE(form(plain));
    EXPECT_FALSE(form(derived));
    EXPECT_EQ(derived.bits, 1);
    EXPECT_FALSE(form(copy));
}
