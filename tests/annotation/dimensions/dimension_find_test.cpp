/*
 * Checks text find and replace over dimension user text by running a search without the dimension
 * option and then a replace with it. Four dimensions set the cases: coded text in model space,
 * plain text in paper space, no user text, and text inside a block definition. Each is read back
 * afterwards, so changed and untouched texts are both proved.
 */
#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/text/markup/text_find.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

using namespace kodb::test;

namespace {

namespace Opt = KoDbTextFindOption;

KoDbObjectId addDimension(KoDbObjectId block, const char16_t* text)
{
    return appendToBlock(
        block, new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(0, 2, 0), text));
}

std::u16string textOf(KoDbObjectId id)
{
    KoDbDimension* dimension = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    // Copied into a string of its own while the dimension is open, so the result outlives the
    // close.
    std::u16string text = dimension->dimensionText();
    EXPECT_EQ(dimension->close(), Tarn::eOk);
    return text;
}

// The user text of a dimension is searched through its markup, as MText contents are, and only when asked for;
// dimensions of block definitions are passed over like every entity outside the layouts.
TEST(DimensionFind, ReplacesInTheUserTextThroughItsCodes)
{
    // Declared before the database, so it is destroyed after it.
    TestHost host;
    KoDbDatabase database;
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId model = table->modelSpaceId();
    const KoDbObjectId paper = table->paperSpaceId();
    ASSERT_EQ(table->close(), Tarn::eOk);
    const KoDbObjectId coded = addDimension(model, u"{\\Lcat} <> \\Pcat\\N\\pxqc;");
    const KoDbObjectId plain = addDimension(paper, u"cat");
    // A null text reads back as an empty string, so this one offers nothing to match.
    const KoDbObjectId measured = addDimension(model, nullptr);
    const KoDbObjectId inBlock = addDimension(addBlock(database, u"B"), u"cat");

    KoArray<KoDbObjectId> found;
    const KoArray<KoDbObjectId> all;
    // The call succeeds even though it finds nothing.
    ASSERT_TRUE(kodbTextFind(&database, found, u"cat", nullptr, Opt::kText | Opt::kAttributes, all));
    EXPECT_EQ(found.length(), 0);

    ASSERT_TRUE(kodbTextFind(&database, found, u"cat", u"lion", Opt::kDimensionText, all));
    // The coded text holds "cat" twice but is listed once: the result counts dimensions, not
    // matches.
    ASSERT_EQ(found.length(), 2);
    EXPECT_EQ(found[0], coded);
    EXPECT_EQ(found[1], plain);
    EXPECT_EQ(textOf(coded), u"{\\Llion} <> \\Plion\\N\\pxqc;");
    EXPECT_EQ(textOf(plain), u"lion");
    EXPECT_EQ(textOf(measured), u"");
    EXPECT_EQ(textOf(inBlock), u"cat");
}

} // namespace
