// The composition manager on the save and read paths.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/composition/composition_manager.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Shortens every line for the file and asks for it to be recomposed; recomposition lengthens it again.
class Shortener : public KoDbCompositionReactor
{
public:
    Tarn::ErrorStatus decomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet& set,
                                      KoArray<KoDbObjectId>&) override
    {
        auto* line = KoDbLine::cast(object);
        if (!line)
            return Tarn::eOk;
        EXPECT_EQ(line->upgradeOpen(), Tarn::eOk);
        EXPECT_EQ(line->setEndPoint(KoGePoint3d(1, 0, 0)), Tarn::eOk);
        EXPECT_EQ(line->downgradeOpen(), Tarn::eOk);
        if (!set.has(line->objectId()))
            (void)set.add(line->objectId());
        ++decomposed;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus endDecompose(KoDbDatabase*, KoDbRecompositionSet&, KoArray<KoDbObjectId>&) override
    {
        return failEnd ? Tarn::eVetoed : Tarn::eOk;
    }
    Tarn::ErrorStatus beginRecompose(KoDbDatabase*, KoDbRecompositionSet&) override
    {
        order.push_back(name + " begin");
        return Tarn::eOk;
    }
    Tarn::ErrorStatus recomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet&) override
    {
        order.push_back(name + " object");
        recomposed.push_back(object->objectId());
        return Tarn::eOk;
    }

    std::string name;
    bool failEnd = false;
    int decomposed = 0;
    std::vector<KoDbObjectId> recomposed;
    static inline std::vector<std::string> order;
};

double lengthOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const double length = KoDbLine::cast(object)->startPoint().distanceTo(KoDbLine::cast(object)->endPoint());
    EXPECT_EQ(object->close(), Tarn::eOk);
    return length;
}

bool hasRecord(KoDbDatabase& database)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForRead), Tarn::eOk);
    const bool has = KoDbDictionary::cast(object)->has(u"KODB_RECOMPOSE_DATA");
    EXPECT_EQ(object->close(), Tarn::eOk);
    return has;
}

class CompositionTest : public ::testing::Test
{
protected:
    CompositionTest()
    {
        folder = std::filesystem::temp_directory_path() /
                 ("kodb-composition-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(folder);
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, KoDbImpDatabase::of(&database)->modelSpaceId(), KoDb::kForWrite),
                  Tarn::eOk);
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0));
        EXPECT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(lineId, line), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        first.name = "first";
        second.name = "second";
        EXPECT_EQ(kodbCompositionManager()->registerReactor(&first), Tarn::eOk);
        EXPECT_EQ(kodbCompositionManager()->registerReactor(&second), Tarn::eOk);
        Shortener::order.clear();
    }
    ~CompositionTest() override
    {
        (void)kodbCompositionManager()->unregisterReactor(&second);
        (void)kodbCompositionManager()->unregisterReactor(&first);
        std::filesystem::remove_all(folder);
    }
    std::u16string file(const char* name) const { return kodb::test::widen((folder / name).string()); }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId lineId;
    Shortener first;
    Shortener second;
    std::filesystem::path folder;
};

TEST_F(CompositionTest, RegistrationIsCheckedBothWays)
{
    KoDbCompositionManager& manager = *kodbCompositionManager();
    EXPECT_EQ(manager.registerReactor(nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(manager.registerReactor(&first), Tarn::eAlreadyActive);
    Shortener stranger;
    EXPECT_EQ(manager.unregisterReactor(&stranger), Tarn::eAlreadyInactive);
    EXPECT_EQ(manager.unregisterReactor(nullptr), Tarn::eInvalidInput);
}

TEST_F(CompositionTest, ASaveWritesTheDecomposedFormAndKeepsTheLiveOne)
{
    const std::u16string name = file("decomposed.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    EXPECT_EQ(first.decomposed, 1);
    EXPECT_EQ(lengthOf(lineId), 5.0) << "the drawing in memory is rolled back";
    EXPECT_FALSE(hasRecord(database));

    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_TRUE(hasRecord(read));
    ASSERT_EQ(first.recomposed.size(), 1u);
    EXPECT_EQ(first.recomposed, second.recomposed);
    EXPECT_EQ(lengthOf(first.recomposed[0]), 1.0);
    // Recomposition runs the reactors in the reverse order of their registration.
    EXPECT_EQ(Shortener::order,
              (std::vector<std::string>{"second begin", "first begin", "second object", "first object"}));
}

TEST_F(CompositionTest, AFailedDecompositionIsWrittenUndecomposed)
{
    second.failEnd = true;
    const std::u16string name = file("undecomposed.zsf");
    ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    EXPECT_EQ(lengthOf(lineId), 5.0);

    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_FALSE(hasRecord(read));
    EXPECT_TRUE(first.recomposed.empty());
    // The line was written as it is in memory, not in the half-decomposed form.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, KoDbImpDatabase::of(&read)->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->newIterator(iterator), Tarn::eOk);
    KoDbObjectId readLine;
    ASSERT_EQ(iterator->getEntityId(readLine), Tarn::eOk);
    delete iterator;
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(lengthOf(readLine), 5.0);
}

} // namespace
