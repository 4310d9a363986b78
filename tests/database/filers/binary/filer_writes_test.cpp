// The common fields of objects and entities, and the compact fields of lines, are written in line into the drawing
// writer's own filer and through the virtual operations into any other. Both forms must write the same bits, and a
// class derived from the memory filer must be written through its own operations.

#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/vector3d.h>

#include "database/filers/binary/compact_values.h"
#include "database/filers/binary/filer_reads.h"
#include "database/filers/binary/filer_writes.h"
#include "database/filers/binary/memory_filer.h"
#include "support/filer_bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

using kodb::test::bitsOf;

// Every kind of value the common writers put out, with the boundaries of each compact form, started one bit off a
// byte boundary so that the raw fields straddle bytes.
template <class Writes>
void writeValues(Writes& out)
{
    (void)out.writeBool(true);
    (void)out.writeBoolean(5);
    (void)out.writeBoolean(0);
    (void)out.writeUInt8(0xA5);
    for (const std::uint16_t value : {0, 1, 255, 256, 257, 0xFFFF})
        (void)out.writeUInt16(value);
    for (const std::int16_t value : {0, 7, -1, 300})
        (void)out.writeInt16(value);
    for (const std::int32_t value : {0, 9, 256, -2, 0x12345678})
        (void)out.writeInt32(value);
    for (const std::uint32_t value : {0u, 255u, 256u, 0xFFFFFFFFu})
        (void)out.writeUInt32(value);
    for (const double value : {0.0, -0.0, 1.0, -1.0, -3.75, std::numeric_limits<double>::quiet_NaN(), 1e300})
        (void)out.writeDouble(value);
    (void)out.writeVector3d(KoGeVector3d(0, 1, -0.5));
    for (const int count : {1, 2, 4, 7, 8})
        (void)out.writeLowBytes(0xEFCDAB8967452301ull, count);
    (void)out.writeHardPointerId(KoDbObjectId::kNull);
    (void)out.writeSoftPointerId(KoDbObjectId::kNull);
    (void)out.writeHardOwnershipId(KoDbObjectId::kNull);
}

// A filer of the memory class's kind that counts its one-bit writes.
class CountingFiler : public KoDbMemoryZsfFiler
{
public:
    Tarn::ErrorStatus writeBool(bool value) override
    {
        ++bits;
        return KoDbMemoryZsfFiler::writeBool(value);
    }
    int bits = 0;
};

} // namespace

TEST(FilerWrites, BothFormsWriteTheSameBits)
{
    KoDbMemoryZsfFiler direct;
    KoDbMemoryZsfFiler generic;
    for (KoDbMemoryZsfFiler* filer : {&direct, &generic})
        (void)filer->writeBool(false);
    kodb::MemoryFilerWrites inLine(direct);
    kodb::FilerWrites through(generic);
    writeValues(inLine);
    writeValues(through);
    ASSERT_EQ(direct.filerStatus(), Tarn::eOk);
    ASSERT_EQ(generic.filerStatus(), Tarn::eOk);
    EXPECT_EQ(direct.data().bitEnd(), generic.data().bitEnd());
    EXPECT_EQ(bitsOf(direct), bitsOf(generic));
}

// The compact values of entities: the in-line form writes a code and the bytes after it as one field, the other form
// field by field. Each code of a double against its default, at every offset from a byte boundary, and fields that
// run over the buffer's first page.
TEST(FilerWrites, CompactValuesGoOutAlikeInBothForms)
{
    const auto bitsAgainst = [](double value, std::uint64_t flipped) {
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) ^ flipped);
    };
    struct Case
    {
        double value, defaultValue;
    };
    const Case cases[] = {
        {2.5, 2.5},                                     // code 0: equal
        {bitsAgainst(2.5, 0x00000000F00F0001ull), 2.5}, // code 1: the low four bytes differ
        {bitsAgainst(2.5, 0x0000A5A500000000ull), 2.5}, // code 2: bytes 4 and 5 differ
        {bitsAgainst(2.5, 0x0000A5A5F00F0001ull), 2.5}, // code 2: and the low four
        {-1e300, 2.5},                                  // code 3: all eight
        {0.0, -0.0},                                    // code 3: the sign alone
    };
    for (int offset = 0; offset < 8; ++offset) {
        KoDbMemoryZsfFiler direct;
        KoDbMemoryZsfFiler generic;
        kodb::MemoryFilerWrites inLine(direct);
        kodb::FilerWrites through(generic);
        // Enough values to cross the buffer's first pages, whatever their size.
        for (int round = 0; round < 3000; ++round) {
            for (int bit = 0; bit < (round == 0 ? offset : round % 3); ++bit) {
                (void)inLine.writeBool(true);
                (void)through.writeBool(true);
            }
            for (const Case& c : cases) {
                EXPECT_EQ(kodb::writeDoubleWithDefault(inLine, c.value, c.defaultValue), Tarn::eOk);
                EXPECT_EQ(kodb::writeDoubleWithDefault(through, c.value, c.defaultValue), Tarn::eOk);
            }
            for (const std::uint32_t code : {0u, 1u, 2u, 3u}) {
                (void)kodb::writeTwoBitCode(inLine, code);
                (void)kodb::writeTwoBitCode(through, code);
            }
        }
        ASSERT_EQ(direct.filerStatus(), Tarn::eOk);
        ASSERT_EQ(generic.filerStatus(), Tarn::eOk);
        EXPECT_EQ(direct.data().bitEnd(), generic.data().bitEnd()) << "offset " << offset;
        EXPECT_EQ(bitsOf(direct), bitsOf(generic)) << "offset " << offset;
        // And each reads back as written.
        ASSERT_EQ(direct.data().seekBits(0), Tarn::eOk);
        kodb::FilerReads back(direct);
        for (int bit = 0; bit < offset; ++bit) {
            bool ignored = false;
            (void)back.readBool(&ignored);
        }
        for (const Case& c : cases) {
            double value = 0.0;
            ASSERT_EQ(kodb::readDoubleWithDefault(back, value, c.defaultValue), Tarn::eOk);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value));
        }
    }
}

TEST(FilerWrites, FailedFilerTakesNoMoreBitsInEitherForm)
{
    KoDbMemoryZsfFiler direct;
    KoDbMemoryZsfFiler generic;
    for (KoDbMemoryZsfFiler* filer : {&direct, &generic}) {
        (void)filer->writeBool(true);
        filer->setFilerStatus(Tarn::eFilerError);
    }
    kodb::MemoryFilerWrites inLine(direct);
    kodb::FilerWrites through(generic);
    EXPECT_EQ(inLine.writeDouble(-3.75), Tarn::eFilerError);
    EXPECT_EQ(through.writeDouble(-3.75), Tarn::eFilerError);
    EXPECT_EQ(inLine.writeUInt16(300), Tarn::eFilerError);
    EXPECT_EQ(inLine.writeLowBytes(0x1234, 2), Tarn::eFilerError);
    EXPECT_EQ(direct.data().bitEnd(), 1u);
    EXPECT_EQ(generic.data().bitEnd(), 1u);
}

TEST(FilerWrites, OnlyTheMemoryFilerItselfIsWrittenInLine)
{
    KoDbMemoryZsfFiler plain;
    bool inLine = false;
    (void)kodb::withFilerWrites(&plain, [&](auto& out) {
        inLine = std::is_same_v<std::decay_t<decltype(out)>, kodb::MemoryFilerWrites>;
        return out.writeBool(true);
    });
    EXPECT_TRUE(inLine);

    // A derived class may override any write: it gets every one through its operations.
    CountingFiler counting;
    (void)kodb::withFilerWrites(&counting, [&](auto& out) {
        inLine = std::is_same_v<std::decay_t<decltype(out)>, kodb::MemoryFilerWrites>;
        (void)out.writeBool(true);
        return out.writeBool(false);
    });
    EXPECT_FALSE(inLine);
    EXPECT_EQ(counting.bits, 2);
}

TEST(FilerWrites, BothFormsAnswerTheFilersTypeAndVersion)
{
    KoDbMemoryZsfFiler filer;
    filer.setVersion(KoDb::kZsf2004, KoDb::kMReleaseCurrent);
    kodb::FilerWrites operations(filer);
    kodb::MemoryFilerWrites inLine(filer);
    EXPECT_EQ(operations.filerType(), KoDb::kFileFiler);
    EXPECT_EQ(inLine.filerType(), KoDb::kFileFiler);
    EXPECT_EQ(operations.version(), KoDb::kZsf2004);
    EXPECT_EQ(inLine.version(), KoDb::kZsf2004);
}
