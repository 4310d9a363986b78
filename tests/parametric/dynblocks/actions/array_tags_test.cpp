/*
 * Checks the copies that an array action makes and the tags that entities and block records carry
 * as extended data. The fixture builds a database with a block DOOR that holds one line, and
 * closes everything so that each test can open what it needs. The copy tests call the function and
 * then collect the tagged lines of the block; the tag tests write a tag and look at the raw chain,
 * or write a chain by hand and read it as a tag.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/text/attributes/attribute.h>

#include "database/objects/xdata.h"
#include "parametric/dynblocks/actions/array_tags.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Releases a resbuf list through koutRelRb, so a chain held by a unique_ptr is freed on each way
// out of a test.
struct ChainDeleter
{
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};

class ArrayCopies : public ::testing::Test
{
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so the tests can rely on
    // both ids being set.
    void SetUp() override
    {
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord;
        ASSERT_EQ(record->setName(u"DOOR"), Tarn::eOk);
        ASSERT_EQ(table->add(block, record), Tarn::eOk);
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        ASSERT_EQ(record->appendKoDbEntity(lineId, line), Tarn::eOk);
        // Line, record and table are closed from the inside out; left open for write, they would
        // get in the way of the tests that open them again.
        ASSERT_EQ(line->close(), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
    }

    // The start points of the lines of the block that carry the editor's tag.
    std::vector<KoGePoint3d> taggedStarts()
    {
        std::vector<KoGePoint3d> starts;
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* iterator = nullptr;
        EXPECT_EQ(record->newIterator(iterator), Tarn::eOk);
        // The starts come out in the iterator's order, and the test of the cells relies on that
        // being the order in which the copies were made.
        for (; !iterator->done(); iterator->step()) {
            KoDbEntity* entity = nullptr;
            if (iterator->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            // The cast is used without a check: in the tests that call this, the tagged entities
            // are copies of the fixture's line.
            if (kodb::dynblocks::hasEntityTag(entity, kodb::dynblocks::kArrayEditTag))
                starts.push_back(KoDbLine::cast(entity)->startPoint());
            (void)entity->close();
        }
        // The iterator belongs to the caller and is deleted while its record is still open.
        delete iterator;
        (void)record->close();
        return starts;
    }

    // Declared before the database, so it is constructed first and destroyed last.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block;
    KoDbObjectId lineId;
};

TEST_F(ArrayCopies, EveryCellButTheFirstGetsATaggedCopy)
{
    KoDbObjectIdArray ids;
    ids.append(lineId);
    // One row and one column is the original alone; no rows make nothing.
    EXPECT_EQ(kodbiMakeArrayActionCopies(ids, block, 1, 1, 2.0, KoGeVector3d(1, 0, 0), 1.0, KoGeVector3d()), Tarn::eOk);
    EXPECT_EQ(kodbiMakeArrayActionCopies(ids, block, 0, 3, 2.0, KoGeVector3d(1, 0, 0), 1.0, KoGeVector3d()), Tarn::eOk);
    EXPECT_TRUE(taggedStarts().empty());
    // The column direction is made a unit vector; a zero row direction keeps copies at their column offset.
    EXPECT_EQ(kodbiMakeArrayActionCopies(ids, block, 2, 2, 2.0, KoGeVector3d(5, 0, 0), 3.0, KoGeVector3d()), Tarn::eOk);
    // Two rows and two columns make 2 * 2 - 1 = 3 copies, row by row: (2, 0, 0) for the second
    // column, (0, 0, 0) for the second row, and (2, 0, 0) for both. The direction (5, 0, 0) counts
    // as (1, 0, 0); used as it is, it would put the copies at x = 10.
    const std::vector<KoGePoint3d> starts = taggedStarts();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], KoGePoint3d(2, 0, 0));
    EXPECT_EQ(starts[1], KoGePoint3d(0, 0, 0));
    EXPECT_EQ(starts[2], KoGePoint3d(2, 0, 0));
}

TEST_F(ArrayCopies, AnEarlierFailureIsNotHiddenByALaterCopy)
{
    KoDbObjectIdArray ids;
    ids.append(block); // a block record is no entity: it cannot be opened as one
    ids.append(lineId);
    // One row and two columns make one copy per id. The block record fails and the line after it
    // is still copied, so the single tagged line shows that the loop went on and the status shows
    // that the error was kept.
    EXPECT_NE(kodbiMakeArrayActionCopies(ids, block, 1, 2, 1.0, KoGeVector3d(1, 0, 0), 1.0, KoGeVector3d()), Tarn::eOk);
    EXPECT_EQ(taggedStarts().size(), 1u);
}

TEST_F(ArrayCopies, TagsAreRegisteredApplicationsOfTheirOwnName)
{
    EXPECT_EQ(kodbiSetEntityTag(nullptr, kodb::dynblocks::kArrayEditTag), Tarn::eNullEntityPointer);
    EXPECT_EQ(kodbiSetBlockRepETag(nullptr, 1), Tarn::eNullEntityPointer);
    KoDbLine* line = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(line, lineId, KoDb::kForWrite), Tarn::eOk);
    // A negative number is refused; the data examined below comes from the call with 7.
    EXPECT_EQ(kodbiSetBlockRepETag(line, -1), Tarn::eInvalidKey);
    EXPECT_EQ(kodbiSetBlockRepETag(line, 7), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> tag(line->xData(u"KoDbBlockRepETag"));
    ASSERT_NE(tag, nullptr);
    // The chain starts with the application's name, then comes the mark, then the number, so the
    // number is two links on.
    const resbuf* number = tag->rbnext ? tag->rbnext->rbnext : nullptr;
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->resval.rlong, 7);
    ASSERT_NE(number->rbnext, nullptr);
    // Room for the 16 hexadecimal digits of a 64-bit handle and the closing null.
    char16_t handle[17] = {};
    lineId.handle().getIntoAsciiBuffer(handle);
    EXPECT_EQ(std::u16string(number->rbnext->resval.rstring), std::u16string(handle));
    EXPECT_TRUE(kodb::dynblocks::hasEntityTag(line, u"KoDbBlockRepETag"));
    EXPECT_FALSE(kodb::dynblocks::hasEntityTag(line, kodb::dynblocks::kArrayEditTag));
    // Read back: the number and the object that the handle names.
    std::int32_t read = -5;
    KoDbObjectId named;
    EXPECT_EQ(kodbiGetBlockRepETag(line, read, named), Tarn::eOk);
    EXPECT_EQ(read, 7);
    EXPECT_EQ(named, lineId);
    EXPECT_EQ(kodbiGetBlockRepETag(nullptr, read, named), Tarn::eNullEntityPointer);
    ASSERT_EQ(line->close(), Tarn::eOk);
    // An attribute definition's tag names the null handle in the handle's place.
    KoDbBlockTableRecord* owner = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(owner, block, KoDb::kForWrite), Tarn::eOk);
    auto* definition = new KoDbAttributeDefinition;
    ASSERT_EQ(definition->setTag(u"NUMBER"), Tarn::eOk);
    KoDbObjectId definitionId;
    ASSERT_EQ(owner->appendKoDbEntity(definitionId, definition), Tarn::eOk);
    ASSERT_EQ(owner->close(), Tarn::eOk);
    // The definition is still open from being appended, so it can be tagged at once.
    EXPECT_EQ(kodbiSetBlockRepETag(definition, 3), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> definitionTag(definition->xData(u"KoDbBlockRepETag"));
    const resbuf* item = definitionTag.get();
    std::vector<std::int16_t> codes;
    // Looks one item ahead: the leading application name is left out of the codes, and the loop
    // ends with item on the last entry, whose string is read below.
    for (; item && item->rbnext; item = item->rbnext)
        codes.push_back(item->rbnext->restype);
    EXPECT_EQ(codes, (std::vector<std::int16_t>{1070, 1071, 1005}));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::u16string(item->resval.rstring), u"0");
    EXPECT_EQ(kodbiGetBlockRepETag(definition, read, named), Tarn::eOk);
    EXPECT_EQ(read, 3);
    EXPECT_TRUE(named.isNull());
    ASSERT_EQ(definition->close(), Tarn::eOk);
    const KoDbLine untagged;
    // A value that no tag can have, since negative ones are refused. Finding it again shows that a
    // failed read leaves the output alone.
    read = -5;
    EXPECT_EQ(kodbiGetBlockRepETag(&untagged, read, named), Tarn::eInvalidKey);
    EXPECT_EQ(read, -5);

    KoDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(kodbiSetDynamicBlockTrueName(record), Tarn::eOk);
    std::unique_ptr<resbuf, ChainDeleter> name(record->xData(u"KoDbDynamicBlockTrueName"));
    // Both links are checked before the next line follows them.
    ASSERT_TRUE(name && name->rbnext);
    EXPECT_EQ(std::u16string(name->rbnext->resval.rstring), u"DOOR");
    ASSERT_EQ(record->close(), Tarn::eOk);
    // A record outside any database has no table to name the application: the set's failure is reported.
    KoDbBlockTableRecord loose;
    ASSERT_EQ(loose.setName(u"LOOSE"), Tarn::eOk);
    EXPECT_NE(kodbiSetDynamicBlockTrueName(&loose), Tarn::eOk);
}

// A representation tag is 1070 1, then the tag as 1071, then the entity's handle; anything else is no tag.
TEST_F(ArrayCopies, ARepresentationTagIsReadInItsOwnFormOnly)
{
    // Extended data can be set only under a registered application name, and here setXData is
    // called directly without the tag function that would see to it.
    ASSERT_TRUE(kodb::registerApplication(&database, u"KoDbBlockRepETag"));
    char16_t handle[17] = {};
    lineId.handle().getIntoAsciiBuffer(handle);
    struct Case
    {
        const char* what;
        resbuf* chain;
        Tarn::ErrorStatus status;
        std::int32_t tag;
        bool named;
    };
    constexpr const char16_t* app = u"KoDbBlockRepETag";
    // koutBuildList takes pairs of code and value up to a closing 0, and the value's C++ type must
    // suit the code, hence 9.0 for the real. The handle is optional, but it counts only straight
    // after the number: with a string in between, the tag is still 9 and no object is named.
    const Case cases[] = {
        {"with its handle", koutBuildList(1001, app, 1070, 1, 1071, 9, 1005, handle, 0), Tarn::eOk, 9, true},
        {"without a handle", koutBuildList(1001, app, 1070, 1, 1071, 9, 0), Tarn::eOk, 9, false},
        {"a null handle", koutBuildList(1001, app, 1070, 1, 1071, 9, 1005, u"0", 0), Tarn::eOk, 9, false},
        {"the handle not third", koutBuildList(1001, app, 1070, 1, 1071, 9, 1000, u"x", 1005, handle, 0), Tarn::eOk, 9,
         false},
        {"another mark", koutBuildList(1001, app, 1070, 2, 1071, 9, 0), Tarn::eInvalidKey, -5, false},
        {"a negative tag", koutBuildList(1001, app, 1070, 1, 1071, -3, 0), Tarn::eInvalidKey, -5, false},
        {"no mark", koutBuildList(1001, app, 1071, 9, 0), Tarn::eInvalidKey, -5, false},
        {"a real for the tag", koutBuildList(1001, app, 1070, 1, 1040, 9.0, 0), Tarn::eInvalidKey, -5, false},
        {"the mark alone", koutBuildList(1001, app, 1070, 1, 0), Tarn::eInvalidKey, -5, false},
    };
    KoDbLine* line = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(line, lineId, KoDb::kForWrite), Tarn::eOk);
    for (const Case& c : cases) {
        // Takes over the chain that the case holds as a plain pointer.
        std::unique_ptr<resbuf, ChainDeleter> chain(c.chain);
        ASSERT_EQ(line->setXData(chain.get()), Tarn::eOk) << c.what;
        // Both outputs are fresh for each case, so a result cannot carry over: a failed read must
        // leave -5 and a null id.
        std::int32_t read = -5;
        KoDbObjectId named;
        EXPECT_EQ(kodbiGetBlockRepETag(line, read, named), c.status) << c.what;
        EXPECT_EQ(read, c.tag) << c.what;
        EXPECT_EQ(named, c.named ? lineId : KoDbObjectId::kNull) << c.what;
    }
    ASSERT_EQ(line->close(), Tarn::eOk);
}

} // namespace
