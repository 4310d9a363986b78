/*
 * Stores a real as extended data under an application's name on a line in model space, then reads
 * the result chain back as group codes and the last real. The fixture makes the line and leaves it
 * closed, so each test reaches it by id. The first test writes factors by id. The second opens the
 * line for write, changes the data in several steps, and closes it before codesOf opens it again
 * for read.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/objects/scale_factor_data.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

class ScaleFactorData : public testing::Test
{
protected:
    ScaleFactorData()
    {
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        KoDbObject* space = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(lineId, line), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
    }

    // The codes and last real of the object's data of an application.
    std::vector<int> codesOf(const char16_t* app, double* lastReal = nullptr)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, lineId, KoDb::kForRead), Tarn::eOk);
        resbufPointer chain(object->xData(app));
        std::vector<int> codes;
        for (const resbuf* node = chain.get(); node; node = node->rbnext) {
            codes.push_back(node->restype);
            // The caller's value stays as it was when the chain has no 1040, so a value left from
            // an earlier call can show through.
            if (node->restype == 1040 && lastReal)
                *lastReal = node->resval.rreal;
        }
        EXPECT_EQ(object->close(), Tarn::eOk);
        return codes;
    }

    // Declared before the database, so the host is built first and destroyed last.
    kodb::test::TestHost host;
    KoDbDatabase database{true, false};
    KoDbObjectId lineId;
};

} // namespace

TEST_F(ScaleFactorData, TheThreeFactorsAreKeptEachUnderItsApplication)
{
    ASSERT_TRUE(kodbAddAssocDimLFacXDataId(lineId, 1.0, 2.0, 3.0));
    double value = 0;
    EXPECT_EQ(codesOf(u"TARN_DIMASSOC_DIMLFAC", &value), (std::vector<int>{1001, 1040}));
    EXPECT_EQ(value, 2.0);
    // value still holds 2.0 here, so reading 3.0 next proves that this application has a real of
    // its own.
    codesOf(u"TARN_DIMASSOC_OVERRIDDEN_DIMLFAC", &value);
    EXPECT_EQ(value, 3.0);

    KoDbObjectId none;
    EXPECT_FALSE(kodbAddAssocDimLFacXDataId(none, 1.0, 2.0, 3.0));
    EXPECT_FALSE(kodbAddAssocDimLFacXDataObj(nullptr, 1.0, 2.0, 3.0));
}

TEST_F(ScaleFactorData, AnExistingRealIsReplacedAndOtherDataGivesWay)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lineId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_TRUE(setXData(object, 4.0, u"SCALEAPP"));
    // The real follows a string here: storing 5.0 must change only the 1040 item, leaving 1001,
    // 1000, 1040.
    resbufPointer longer(koutBuildList(1001, u"SCALEAPP", 1000, u"kept", 1040, 4.0, 0));
    ASSERT_EQ(object->setXData(longer.get()), Tarn::eOk);
    ASSERT_TRUE(setXData(object, 5.0, u"SCALEAPP"));
    // This chain has no real at all, so storing 6.0 drops the string and leaves 1001, 1040.
    resbufPointer other(koutBuildList(1001, u"OTHERAPP", 1000, u"text last", 0));
    ASSERT_TRUE(setXData(object, 0.0, u"OTHERAPP")) << "registers the application before anything";
    ASSERT_EQ(object->setXData(other.get()), Tarn::eOk);
    ASSERT_TRUE(setXData(object, 6.0, u"OTHERAPP"));
    EXPECT_FALSE(setXData(object, 1.0, u"bad|name")) << "an application that cannot be registered";
    ASSERT_EQ(object->close(), Tarn::eOk);

    double value = 0;
    EXPECT_EQ(codesOf(u"SCALEAPP", &value), (std::vector<int>{1001, 1000, 1040}));
    EXPECT_EQ(value, 5.0);
    EXPECT_EQ(codesOf(u"OTHERAPP", &value), (std::vector<int>{1001, 1040}));
    EXPECT_EQ(value, 6.0);
    // The refused name left no data behind, so the loop in codesOf adds no codes.
    EXPECT_TRUE(codesOf(u"bad|name").empty());
}
