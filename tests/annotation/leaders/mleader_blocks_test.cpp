// The ready-made content blocks of multileaders: their names, finding and making them, and their geometry.

#include <kodb/annotation/leaders/mleader_predefined_blocks.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/text/attributes/attribute.h>

#include "text/entities/text_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kodb::test {
namespace {

using MLeaderBlocksTest = TextTest;

TEST_F(MLeaderBlocksTest, NamesGiveTheirKinds)
{
    using KoMleaderPredefBlockUtil::getPdBlockTypeByName;
    EXPECT_EQ(getPdBlockTypeByName(nullptr), -1);
    EXPECT_EQ(getPdBlockTypeByName(u""), kDetailCallout);
    EXPECT_EQ(getPdBlockTypeByName(u"_TagCircle"), kTagCircle);
    EXPECT_EQ(getPdBlockTypeByName(u"_tAGcIRCLE"), kTagCircle);
    EXPECT_EQ(getPdBlockTypeByName(u"Circle"), kTagCircle);
    EXPECT_EQ(getPdBlockTypeByName(u"_User"), kUserBlock);
    EXPECT_EQ(getPdBlockTypeByName(u"Flange"), kUserBlock);
}

// A box in millimetres has its corners at 4 from the centre, in inches at an eighth; its label is made once and
// updated when the block is filled again.
TEST_F(MLeaderBlocksTest, BoxesInBothUnitsAndOneLabel)
{
    struct Case
    {
        KoDb::UnitsValue units;
        double corner;
    };
    for (const Case& c : {Case{KoDb::kUnitsMillimeters, 4.0}, Case{KoDb::kUnitsInches, 0.125}}) {
        SCOPED_TRACE(c.corner);
        const KoDbObjectId id = addBlock(mDrawing, c.units == KoDb::kUnitsInches ? u"BoxInches" : u"BoxMm");
        {
            KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForWrite);
            ASSERT_EQ(block->setBlockInsertUnits(c.units), Tarn::eOk);
            ASSERT_EQ(buildMLeaderBlockContents(&mDrawing, block.object(), kTagBox), Tarn::eOk);
            ASSERT_EQ(buildMLeaderBlockContents(&mDrawing, block.object(), kTagBox), Tarn::eOk);
            EXPECT_EQ(buildMLeaderBlockContents(&mDrawing, block.object(), 6), Tarn::eInvalidInput);
        }
        int definitions = 0;
        int outlines = 0;
        for (const KoDbObjectId entity : entityIds(id)) {
            KoDbObjectPointer<KoDbEntity> opened(entity, KoDb::kForRead);
            if (KoDbAttributeDefinition::cast(opened.object()))
                ++definitions;
            if (const auto* outline = KoDbPolyline::cast(opened.object())) {
                ++outlines;
                KoGePoint3d first;
                ASSERT_EQ(outline->getPointAt(0, first), Tarn::eOk);
                EXPECT_TRUE(first.isEqualTo(KoGePoint3d(-c.corner, c.corner, 0)));
                EXPECT_TRUE(outline->isClosed());
            }
        }
        EXPECT_EQ(definitions, 1);
        EXPECT_EQ(outlines, 2);
    }
}

// A predefined name finds the block under its global name, or makes it; a user block that is not there is no error.
TEST_F(MLeaderBlocksTest, FindsOrMakesTheBlockOfAName)
{
    KoDbObjectId found;
    ASSERT_EQ(KoMleaderPredefBlockUtil::getPredefBlockId(u"circle", found), Tarn::eOk);
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(KoMleaderPredefBlockUtil::globalPredefBlockName(found), u"_TagCircle");
    KoDbObjectId again;
    ASSERT_EQ(KoMleaderPredefBlockUtil::getPredefBlockId(u"_TAGCIRCLE", again), Tarn::eOk);
    EXPECT_EQ(again, found);
    KoDbObjectId user;
    ASSERT_EQ(KoMleaderPredefBlockUtil::getPredefBlockId(u"Flange", user), Tarn::eOk);
    EXPECT_TRUE(user.isNull());
    EXPECT_EQ(KoMleaderPredefBlockUtil::getPredefBlockId(nullptr, user), Tarn::eInvalidInput);
}

} // namespace
} // namespace kodb::test
