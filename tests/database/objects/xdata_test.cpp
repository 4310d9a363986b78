#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <kodb/foundation/strings/code_page.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

KoDbObjectId fakeId(std::uintptr_t value)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(value));
}

resbuf raw(std::int16_t code)
{
    resbuf item{};
    item.restype = code;
    return item;
}

resbuf application(KoDbObjectId id)
{
    resbuf item = raw(1001);
    item.resval.rlname[0] = static_cast<std::int64_t>(id.asValue());
    return item;
}

double realAt(const XDataChain& block, std::int32_t offset)
{
    double value = 0;
    std::memcpy(&value, block.data + offset + 1, 8);
    return value;
}

} // namespace

TEST(ExtendedData, ARawItemIsAppendedWholeOrNotAtAll)
{
    kodb::test::TestHost host;
    KoZoVData data;
    EXPECT_EQ(data.appendRawResbuf(raw(1070)), Tarn::eInvalidInput); // no block yet
    ASSERT_EQ(data.appendRawResbuf(application(fakeId(0x100))), Tarn::eOk);
    EXPECT_EQ(data.appendRawResbuf(application(fakeId(0x100))), Tarn::eInvalidInput); // one block each

    resbuf number = raw(1070);
    number.resval.rint = 7;
    ASSERT_EQ(data.appendRawResbuf(number), Tarn::eOk);
    EXPECT_EQ(data.r12Size(), 3 + 3);

    char bytes[300] = {};
    resbuf chunk = raw(1004);
    chunk.resval.rbinary = kds_binary{300, bytes};
    const std::uint16_t before = data.first()->length;
    EXPECT_EQ(data.appendRawResbuf(chunk), Tarn::eInvalidInput); // a length byte cannot hold 300
    EXPECT_EQ(data.first()->length, before);
    chunk.resval.rbinary.clen = 255;
    EXPECT_EQ(data.appendRawResbuf(chunk), Tarn::eOk);

    EXPECT_EQ(data.appendRawResbuf(raw(1006)), Tarn::eInvalidInput);
    resbuf layer = raw(1003);
    EXPECT_EQ(data.appendRawResbuf(layer), Tarn::eInvalidInput); // a null layer

    resbuf text = raw(1000);
    const std::u16string big(16000, u'x');
    text.resval.rstring = const_cast<char16_t*>(big.c_str());
    ASSERT_EQ(data.appendRawResbuf(text), Tarn::eOk);
    EXPECT_EQ(data.appendRawResbuf(text), Tarn::eXdataSizeExceeded); // a block stays below 32768 bytes
}

TEST(ExtendedData, CopiesSetsOnlyFromSets)
{
    kodb::test::TestHost host;
    KoZoVData data;
    ASSERT_EQ(data.appendRawResbuf(application(fakeId(0x100))), Tarn::eOk);
    ASSERT_EQ(data.appendRawResbuf(application(fakeId(0x200))), Tarn::eOk);
    KoZoVData copy;
    ASSERT_EQ(copy.copyFrom(&data), Tarn::eOk);
    EXPECT_NE(copy.blockOf(fakeId(0x200)), nullptr);
    KoZoVData other;
    EXPECT_EQ(other.copyFrom(&host), Tarn::eWrongObjectType);
    ASSERT_EQ(other.copyWithExclusion(data, fakeId(0x100)), Tarn::eOk);
    EXPECT_EQ(other.blockOf(fakeId(0x100)), nullptr);
    EXPECT_NE(other.blockOf(fakeId(0x200)), nullptr);
}

TEST(ExtendedData, GeometricItemsFollowATransform)
{
    kodb::test::TestHost host;
    KoZoVData data;
    ASSERT_EQ(data.appendRawResbuf(application(fakeId(0x100))), Tarn::eOk);
    auto vectorItem = [&](std::int16_t code, double x, double y, double z) {
        resbuf item = raw(code);
        item.resval.rpoint[0] = x;
        item.resval.rpoint[1] = y;
        item.resval.rpoint[2] = z;
        ASSERT_EQ(data.appendRawResbuf(item), Tarn::eOk);
    };
    vectorItem(1011, 1, 0, 0); // offset 0
    vectorItem(1013, 0, 3, 0); // offset 25
    resbuf distance = raw(1041);
    distance.resval.rreal = 2.0;
    ASSERT_EQ(data.appendRawResbuf(distance), Tarn::eOk); // offset 50
    XDataChain& block = *data.first();

    KoGeMatrix3d scale;
    scale(0, 0) = scale(1, 1) = scale(2, 2) = 2.0;
    scale(0, 3) = 5.0;
    EXPECT_EQ(transformXDataBlock(block, scale), 3);
    EXPECT_EQ(realAt(block, 0), 7.0);      // the point scaled and moved
    EXPECT_EQ(realAt(block, 25 + 8), 3.0); // the direction keeps its length
    EXPECT_EQ(realAt(block, 50), 4.0);     // the distance by the cube root of the determinant

    KoGeMatrix3d flatten; // maps the direction (0, 3, 0) to nothing
    flatten(1, 1) = 0.0;
    (void)transformXDataBlock(block, flatten);
    EXPECT_EQ(realAt(block, 25 + 8), 0.0); // no division by zero
    EXPECT_FALSE(std::isnan(realAt(block, 25)));

    KoZoVData mirrored;
    ASSERT_EQ(mirrored.appendRawResbuf(application(fakeId(0x100))), Tarn::eOk);
    ASSERT_EQ(mirrored.appendRawResbuf(distance), Tarn::eOk);
    KoGeMatrix3d mirror;
    mirror(0, 0) = -1.0;
    EXPECT_EQ(transformXDataBlock(*mirrored.first(), mirror), 1);
    EXPECT_EQ(realAt(*mirrored.first(), 0), -2.0); // a mirror negates distances
}

namespace {

class Carrier : public KoDbObject
{};

} // namespace

TEST(ExtendedData, TravelsWithItsObjectAndRefusesDamagedBlocks)
{
    kodb::test::TestHost host;
    Carrier source;
    auto* data = new KoZoVData;
    ASSERT_EQ(data->appendRawResbuf(application(fakeId(0x100))), Tarn::eOk);
    resbuf number = raw(1071);
    number.resval.rlong = 123456;
    ASSERT_EQ(data->appendRawResbuf(number), Tarn::eOk);
    source.imp()->setItem(KoDbImpObject::kItemExtendedData, reinterpret_cast<std::uint64_t>(data));

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(source.zsfOut(&filer), Tarn::eOk);
    filer.rewind();
    Carrier copy;
    ASSERT_EQ(copy.zsfIn(&filer), Tarn::eOk);
    const KoZoVData* read = copy.imp()->getKoZoVData();
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->blockOf(fakeId(0x100)), nullptr);
    EXPECT_EQ(read->r12Size(), data->r12Size());

    // A block whose bytes hold an unknown item code fails the read with a status.
    KoDbZsfCopyFiler damaged;
    Carrier plain;
    ASSERT_EQ(plain.zsfOutFields(&damaged), Tarn::eOk);
    ASSERT_EQ(damaged.writeUInt16(3), Tarn::eOk);
    ASSERT_EQ(damaged.writeHardPointerId(fakeId(0x100)), Tarn::eOk);
    const std::uint8_t bytes[3] = {6, 0, 0};
    ASSERT_EQ(damaged.writeBytes(bytes, 3), Tarn::eOk);
    ASSERT_EQ(damaged.writeUInt16(0), Tarn::eOk);
    damaged.rewind();
    Carrier victim;
    EXPECT_EQ(victim.zsfIn(&damaged), Tarn::eFilerError);
}

TEST(ExtendedData, OlderFormatsKeepStringsInACodePage)
{
    kodb::test::TestHost host;
    KoZoVData data;
    ASSERT_EQ(data.appendRawResbuf(application(fakeId(0x100))), Tarn::eOk);
    resbuf text = raw(1000);
    text.resval.rstring = const_cast<char16_t*>(u"Caf\u00e9 \u03a9");
    ASSERT_EQ(data.appendRawResbuf(text), Tarn::eOk);
    resbuf number = raw(1070);
    number.resval.rint = 5;
    ASSERT_EQ(data.appendRawResbuf(number), Tarn::eOk);
    const XDataChain& block = *data.first();
    const std::vector<std::uint8_t> inMemory(block.data, block.data + block.length);

    auto filerOf = [](int version) {
        auto filer = std::make_unique<KoDbMemoryZsfFiler>();
        filer->setAllowNoDatabase(true);
        filer->setVersion(static_cast<KoDb::KoDbZsfVersion>(version), KoDb::kMReleaseCurrent);
        return filer;
    };
    // The length and bytes of the first block a filer holds, which is read from its start.
    auto firstBlockOf = [](KoDbMemoryZsfFiler& filer) {
        (void)filer.data().seekBits(0);
        std::uint16_t length = 0;
        KoDbHardPointerId id;
        EXPECT_EQ(filer.readUInt16(&length), Tarn::eOk);
        EXPECT_EQ(filer.readHardPointerId(&id), Tarn::eOk);
        std::vector<std::uint8_t> bytes(length);
        EXPECT_EQ(filer.readBytes(bytes.data(), length), Tarn::eOk);
        return bytes;
    };
    // Read back through the set's own reader: the length comes first, as an object's reader takes it.
    auto readBack = [](KoDbMemoryZsfFiler& filer, KoZoVData& into) {
        (void)filer.data().seekBits(0);
        std::uint16_t length = 0;
        EXPECT_EQ(filer.readUInt16(&length), Tarn::eOk);
        return into.zsfIn(&filer, length);
    };

    // Version 25: the string in the system code page, the character it lacks as an escape.
    auto old = filerOf(25);
    ASSERT_EQ(data.zsfOut(old.get()), Tarn::eOk);
    const std::vector<std::uint8_t> expected = {
        0, 12, 0, CODE_PAGE_ANSI_1252, 'C', 'a', 'f', 0xE9, ' ', '\\', 'U', '+', '0', '3', 'A', '9', 70, 5, 0};
    EXPECT_EQ(firstBlockOf(*old), expected);
    EXPECT_EQ(std::vector<std::uint8_t>(block.data, block.data + block.length), inMemory); // the set is unchanged
    KoZoVData read;
    ASSERT_EQ(readBack(*old, read), Tarn::eOk);
    ASSERT_NE(read.first(), nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(read.first()->data, read.first()->data + read.first()->length), inMemory);

    // Version 27 keeps the wide form as it is.
    auto current = filerOf(27);
    ASSERT_EQ(data.zsfOut(current.get()), Tarn::eOk);
    EXPECT_EQ(firstBlockOf(*current), inMemory);

    // A string is read in the code page that its item names; a count beyond the block fails the read.
    auto writeBlock = [&](const std::vector<std::uint8_t>& bytes) {
        auto filer = filerOf(23);
        EXPECT_EQ(filer->writeUInt16(static_cast<std::uint16_t>(bytes.size())), Tarn::eOk);
        EXPECT_EQ(filer->writeHardPointerId(KoDbObjectId()), Tarn::eOk);
        EXPECT_EQ(filer->writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size())), Tarn::eOk);
        EXPECT_EQ(filer->writeUInt16(0), Tarn::eOk);
        return filer;
    };
    auto cyrillic = writeBlock({0, 2, 0, CODE_PAGE_ANSI_1251, 0xC0, 0xC1});
    KoZoVData fromCyrillic;
    ASSERT_EQ(readBack(*cyrillic, fromCyrillic), Tarn::eOk);
    const XDataChain& first = *fromCyrillic.first();
    ASSERT_EQ(first.length, 1 + 2 + 4);
    char16_t units[2] = {};
    std::memcpy(units, first.data + 3, 4);
    EXPECT_EQ(std::u16string(units, 2), u"\u0410\u0411");
    auto damaged = writeBlock({0, 9, 0, CODE_PAGE_ANSI_1252, 'a', 'b'});
    KoZoVData fromDamaged;
    EXPECT_EQ(readBack(*damaged, fromDamaged), Tarn::eFilerError);
}

TEST(ExtendedData, AnObjectTakesACopyOfASetAndMarksItModified)
{
    kodb::test::TestHost host;
    struct Plain : KoDbObject
    {};
    Plain object;
    KoDbImpObject& imp = *object.imp();
    KoZoVData given;
    ASSERT_EQ(given.appendRawResbuf(application(fakeId(0x100))), Tarn::eOk);
    resbuf number = raw(1070);
    number.resval.rint = 12;
    ASSERT_EQ(given.appendRawResbuf(number), Tarn::eOk);
    imp.setFlag(KoDbImpObject::kXDataModified, false);

    imp.setKoZoVData(given);
    const KoZoVData* held = imp.getKoZoVData();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, &given); // a copy, not the caller's set
    ASSERT_NE(held->first(), nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(held->first()->data, held->first()->data + held->first()->length),
              std::vector<std::uint8_t>(given.first()->data, given.first()->data + given.first()->length));
    EXPECT_TRUE(imp.hasFlag(KoDbImpObject::kXDataModified));

    // Its own set given back is copied before the old one goes.
    imp.setKoZoVData(*imp.getKoZoVData());
    ASSERT_NE(imp.getKoZoVData(), nullptr);
    ASSERT_NE(imp.getKoZoVData()->first(), nullptr);
    EXPECT_EQ(imp.getKoZoVData()->first()->length, given.first()->length);
}

// Control codes that are neither brace are reported and, when fixing, made into braces that balance; codes that
// are all braces stay as they are, even when they do not balance.
TEST(ExtendedData, TheAuditTurnsBadControlCodesIntoBalancedBraces)
{
    kodb::test::TestHost host;
    struct Case
    {
        std::vector<std::int16_t> codes;
        bool fix;
        std::vector<std::uint8_t> after;
        std::int32_t found;
        std::int32_t fixed;
    };
    const Case cases[] = {
        {{1, 0}, true, {1, 0}, 0, 0},       // a close before an open, but no bad code
        {{0, 7}, true, {0, 1}, 1, 1},       // at depth 1 with opens ahead, a bad code closes
        {{7, 1}, true, {0, 1}, 1, 1},       // at depth 0 a bad code opens
        {{1, 7}, true, {0, 1}, 1, 1},       // the leading close opens, then the bad code closes
        {{0, 7}, false, {0, 7}, 1, 0},      // reported only
        {{2, 9, 9}, true, {2, 1, 0}, 1, 1}, // "{POLY" opens like "{"
    };
    for (const Case& c : cases) {
        KoZoVData data;
        ASSERT_EQ(data.appendRawResbuf(application(fakeId(0x100))), Tarn::eOk);
        for (std::int16_t code : c.codes) {
            resbuf control = raw(1002);
            control.resval.rint = code;
            ASSERT_EQ(data.appendRawResbuf(control), Tarn::eOk);
        }
        KoDbAuditInfo info;
        info.setFixErrors(c.fix);
        EXPECT_EQ(data.first()->auditControlCodes(&info, nullptr), Tarn::eOk);
        std::vector<std::uint8_t> codes;
        for (std::int32_t offset = 0; offset < data.first()->length; offset += 2)
            codes.push_back(data.first()->data[offset + 1]);
        EXPECT_EQ(codes, c.after) << "case starting " << c.codes.front() << (c.fix ? " fixed" : " reported");
        EXPECT_EQ(info.numErrors(), c.found);
        EXPECT_EQ(info.numFixes(), c.fixed);
    }
}

// The structure check walks a chain through its six states; only an application name at the wrong level is
// repaired, by the braces that bring the level back to 0.
TEST(ExtendedData, TheStructureCheckReportsBadChainsAndBalancesNamesInsideBraces)
{
    kodb::test::TestHost host;
    struct Case
    {
        const char* label;
        resbuf* chain;
        std::u16string after;
        std::int32_t found;
        std::int32_t fixed;
    };
    const auto describe = [](const resbuf* chain) {
        std::u16string text;
        for (; chain; chain = chain->rbnext)
            text +=
                chain->restype == 1001 || chain->restype == 1002 ? std::u16string(chain->resval.rstring) + u" " : u"* ";
        return text;
    };
    Case cases[] = {
        {"a well-formed block", koutBuildList(1001, u"A", 1002, u"{", 1000, u"x", 1002, u"}", RTNONE), u"A { * } ", 0,
         0},
        // The brace is reported alone; the name after it, inside it, is taken out, and the end finds it open.
        {"a brace before any name", koutBuildList(1002, u"{", 1001, u"A", RTNONE), u"{ ", 3, 1},
        {"a name inside braces", koutBuildList(1001, u"A", 1002, u"{", 1000, u"x", 1001, u"B", RTNONE), u"A { * B } ",
         1, 1},
        {"a name below the first level", koutBuildList(1001, u"A", 1000, u"x", 1002, u"}", 1001, u"B", RTNONE),
         u"A * } B { ", 2, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        KoDbAuditInfo info;
        info.setFixErrors(true);
        bool changed = false;
        EXPECT_EQ(kodb::checkXDataStructure(c.chain, &info, nullptr, changed), Tarn::eOk);
        EXPECT_EQ(describe(c.chain), c.after);
        EXPECT_EQ(info.numErrors(), c.found);
        EXPECT_EQ(info.numFixes(), c.fixed);
        EXPECT_EQ(changed, c.fixed > 0);
        (void)koutRelRb(c.chain);
    }
}
