// The common fields of objects and entities, and the compact fields of lines, are written in line into the drawing
// writer's own filer and through the virtual operations into any other. Both forms must write the same bits, and a
// class derived from the memory filer must be written through its own operations.

#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/vector3d.h>

#include "database/filers/binary/filer_writes.h"
#include "database/filers/binary/memory_filer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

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

// The written bits, eight at a time, the last field padded with zeros.
std::vector<std::uint64_t> bitsOf(KoDbMemoryZsfFiler& filer)
{
    KoDbMemoryBuffer& data = filer.data();
    const std::uint64_t end = data.bitEnd();
    std::vector<std::uint64_t> bits;
    EXPECT_EQ(data.seekBits(0), Tarn::eOk);
    for (std::uint64_t at = 0; at < end; at += 8) {
        const int count = static_cast<int>(std::min<std::uint64_t>(8, end - at));
        bits.push_back(data.readBits(count) << (8 - count));
    }
    return bits;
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
