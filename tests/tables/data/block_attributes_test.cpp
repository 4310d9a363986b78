// The attribute texts of the blocks that cell contents show, and the cell styles that a content uses.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/attributes/attribute.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"
#include "tables/data/table_data/table_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies the characters into a std::u16string, so that EXPECT_EQ compares their content and not
// the addresses of two buffers.
std::u16string text(const KoString& value)
{
    return value.kwszPtr();
}

// A block with a line and two attribute definitions, the second of them multi-line.
struct TaggedBlock
{
    // Members are initialised in the order they stand here: the host before the database, the
    // database before the block, the block before what is appended to it. Moving one up would use
    // an id or a database that does not exist yet.
    kodb::test::TestHost host;
    KoDbDatabase database;
    KoDbObjectId block = kodb::test::addBlock(database, u"DOOR");
    KoDbObjectId line = kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    KoDbObjectId width = kodb::test::appendToBlock(
        block, new KoDbAttributeDefinition(KoGePoint3d(), u"90", u"WIDTH", u"Width?", database.textstyle()));
    KoDbObjectId note = multiline();

    // Runs while the members are still being initialised and reads `database` and `block`, so
    // `note` has to stay below both. The definition is converted before it is appended. The check
    // is an EXPECT because ASSERT cannot stand in a function that returns a value.
    KoDbObjectId multiline()
    {
        auto* definition =
            new KoDbAttributeDefinition(KoGePoint3d(), u"fire door", u"NOTE", u"Note?", database.textstyle());
        EXPECT_EQ(definition->convertIntoMTextAttributeDefinition(true), Tarn::eOk);
        return kodb::test::appendToBlock(block, definition);
    }
};

// Cell (0, 0) shows the block and cell (0, 1) a plain value. Until a text is stored for the cell,
// the definition answers with its own, "90" or "fire door"; a stored "120" then takes precedence.
TEST(BlockAttributeValues, FallBackOnTheDefinitionsOwnText)
{
    TaggedBlock drawing;
    KoDbLinkedTableData data;
    ASSERT_EQ(data.setSize(1, 2), Tarn::eOk);
    ASSERT_EQ(data.setBlockTableRecordId(0, 0, drawing.block), Tarn::eOk);
    EXPECT_EQ(text(data.getBlockAttributeValue(0, 0, 0, drawing.width)), u"90");
    EXPECT_EQ(text(data.getBlockAttributeValue(0, 0, 0, drawing.note)), u"fire door");
    EXPECT_EQ(text(data.getBlockAttributeValue(0, 0, 0, drawing.line)), u"") << "not an attribute definition";

    ASSERT_EQ(data.setBlockAttributeValue(0, 0, 0, drawing.width, u"120"), Tarn::eOk);
    EXPECT_EQ(text(data.getBlockAttributeValue(0, 0, 0, drawing.width)), u"120");
    EXPECT_EQ(data.setBlockAttributeValue(0, 0, 0, drawing.width, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(data.setBlockAttributeValue(0, 0, 0, KoDbObjectId(), u"x"), Tarn::eInvalidInput);
    ASSERT_EQ(data.setValue(0, 1, KoValue(u"plain")), Tarn::eOk);
    EXPECT_EQ(data.setBlockAttributeValue(0, 1, 0, drawing.width, u"x"), Tarn::eNotApplicable);
    // The fallback needs a block in the cell: for a plain value the result is empty, although the
    // definition still holds "90".
    EXPECT_EQ(text(data.getBlockAttributeValue(0, 1, 0, drawing.width)), u"");
}

// In this block `width` answers to position 1 and `note` to position 2, while 0 and 3 are refused.
// A content without a block has nothing to look a position up in, hence eNotApplicable before
// setBlockId.
TEST(BlockAttributeValues, ARecordCanBeNamedByPosition)
{
    TaggedBlock drawing;
    KoCellContent content;
    EXPECT_EQ(content.setBlockAttributeValue(drawing.width, 1, u"x"), Tarn::eNotApplicable);
    ASSERT_EQ(content.setBlockId(drawing.block), Tarn::eOk);
    ASSERT_EQ(content.setBlockAttributeValue(KoDbObjectId(), 2, u"glass"), Tarn::eOk);
    ASSERT_EQ(content.attributes().count(drawing.note), 1u);
    EXPECT_EQ(content.attributes().at(drawing.note).value, 2) << "the position is kept with the record";
    EXPECT_EQ(text(content.blockAttributeValue(drawing.note)), u"glass");
    // The id is given: its position is looked up.
    ASSERT_EQ(content.setBlockAttributeValue(drawing.width, 0, u"80"), Tarn::eOk);
    EXPECT_EQ(content.attributes().at(drawing.width).value, 1);
    // A position the block does not have stores nothing.
    EXPECT_EQ(content.setBlockAttributeValue(KoDbObjectId(), 3, u"lost"), Tarn::eInvalidInput);
    EXPECT_EQ(content.setBlockAttributeValue(KoDbObjectId(), 0, u"lost"), Tarn::eInvalidInput);
    // Records are keyed by definition id, so the two refused calls must leave just those of `note`
    // and `width`, with none under the null id.
    EXPECT_EQ(content.attributes().size(), 2u);
    EXPECT_EQ(content.attributes().count(KoDbObjectId()), 0u);
}

TEST(TableContents, TellWhetherACellStyleIsInUse)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    EXPECT_FALSE(KoDbTableContent().isCellStyleInUse(2));
    {
        // The scope ends the write access to the table style before the contents below look the
        // new style up.
        KoDbObjectPointer<KoDbTableStyle> style(database.tablestyle(), KoDb::kForWrite);
        ASSERT_EQ(style->createCellStyle(u"Accent"), Tarn::eOk);
    }
    const struct
    {
        // A cell, a whole row and a whole column: -1 takes the place of the index that does not
        // apply.
        std::int32_t row, column;
    } places[] = {{1, 1}, {2, -1}, {-1, 1}};
    for (const auto& place : places) {
        // The trace number tells the places apart: 11 for the cell, 19 for the row and -9 for the
        // column.
        SCOPED_TRACE(place.row * 10 + place.column);
        KoDbTableContent used;
        ASSERT_EQ(used.setSize(3, 2), Tarn::eOk);
        ASSERT_EQ(used.setTableStyleId(database.tablestyle()), Tarn::eOk);
        ASSERT_EQ(used.setCellStyle(place.row, place.column, u"Accent"), Tarn::eOk);
        const std::uint32_t accent = used.cellStyleIdAt(place.row, place.column, false);
        ASSERT_GT(accent, 4u);
        EXPECT_TRUE(used.isCellStyleInUse(accent));
        // Guards against an answer that is true for whatever id is asked.
        EXPECT_FALSE(used.isCellStyleInUse(accent + 1));
        // An empty name takes the style off the place again; as nothing else uses it, the same id
        // must then count as unused.
        ASSERT_EQ(used.setCellStyle(place.row, place.column, u""), Tarn::eOk);
        EXPECT_FALSE(used.isCellStyleInUse(accent));
    }
}

} // namespace
