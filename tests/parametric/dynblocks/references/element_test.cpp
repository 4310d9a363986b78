#include <kodb/database/resbuf/resbuf.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "parametric/dynblocks/elements/instance_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

struct ChainDeleter
{
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};
using Chain = std::unique_ptr<resbuf, ChainDeleter>;

Chain savedBy(const KoDbBlockElement& element)
{
    resbuf* chain = nullptr;
    EXPECT_EQ(element.saveInstanceData(chain), Tarn::eOk);
    return Chain(chain);
}

TEST(BlockElementInstanceData, FreshElementsKnowNoRelease)
{
    KoDbBlockLinearParameter parameter;
    EXPECT_EQ(static_cast<int>(parameter.getInstanceVersion()), 32766);
    EXPECT_EQ(static_cast<int>(parameter.getInstanceMaintenanceVersion()), 126);
    EXPECT_FALSE(parameter.isNewerThan(55));
}

// The signatures are stored in drawings: these values were worked out apart from the code, in plain doubles with
// the single-precision multiplier.
TEST(BlockElementInstanceData, SignaturesAreTheStoredValuesOfTheClassName)
{
    struct Case
    {
        const char16_t* name;
        std::int32_t first;
        std::int32_t second;
    };
    const Case cases[] = {
        {u"", 0, 0},
        {u"AB", 172, 173},
        {u"BA", 173, 172},
        {u"A", 65, 65},
        {u"KoDbBlockLinearParameter", 20174157, 25303774},
        // Sums beyond 32 bits give the processor's out-of-range value.
        {u"KoDbBlockLinearParameterKoDbBlockLinearParameter", INT32_MIN, INT32_MIN},
    };
    // Asked again, and after more other names than a thread keeps, a name gives its own values.
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            const kodb::dynblocks::ClassSignatures signatures = kodb::dynblocks::classSignatures(c.name);
            EXPECT_EQ(signatures.first, c.first) << round;
            EXPECT_EQ(signatures.second, c.second) << round;
        }
    }
    KoDbBlockLinearParameter writer;
    const Chain chain = savedBy(writer);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->resval.rlong, 20174157);
}

TEST(BlockElementInstanceData, TheHeaderNamesTheClassThatWroteIt)
{
    KoDbBlockLinearParameter writer;
    Chain chain = savedBy(writer);
    ASSERT_NE(chain, nullptr);
    const resbuf* at = chain.get();
    ASSERT_EQ(at->restype, 1071);
    ASSERT_EQ(at->rbnext->restype, 1071);
    // Reading forwards and backwards gives two different sums.
    EXPECT_NE(at->resval.rlong, at->rbnext->resval.rlong);
    EXPECT_EQ(at->rbnext->rbnext->restype, 70);
    EXPECT_EQ(at->rbnext->rbnext->resval.rint, 25);
    EXPECT_EQ(at->rbnext->rbnext->rbnext->resval.rint, 104);
    // The parameter's own values follow the header: its base point, end point and normal.
    int points = 0;
    for (const resbuf* item = at->rbnext->rbnext->rbnext->rbnext; item; item = item->rbnext)
        points += item->restype == 10 ? 1 : 0;
    EXPECT_EQ(points, 3);

    KoDbBlockLinearParameter sameClass;
    const resbuf* position = chain.get();
    EXPECT_EQ(sameClass.loadInstanceData(position), Tarn::eOk);
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(static_cast<int>(sameClass.getInstanceVersion()), 25);
    EXPECT_EQ(static_cast<int>(sameClass.getInstanceMaintenanceVersion()), 104);

    // Another class refuses the data and keeps what it had.
    KoDbBlockPolarParameter otherClass;
    position = chain.get();
    EXPECT_EQ(otherClass.loadInstanceData(position), Tarn::eInvalidInput);
    EXPECT_EQ(position, chain.get());
    EXPECT_EQ(static_cast<int>(otherClass.getInstanceVersion()), 32766);
}

TEST(BlockElementInstanceData, ChainsWithoutHeaderAreOfTheOldestLayout)
{
    // The oldest layout holds the two points of a two-point parameter but not its normal.
    const double base[3] = {1, 2, 0};
    const double end[3] = {4, 2, 0};
    Chain chain(koutBuildList(10, base, 10, end, 70, 3, 0));
    ASSERT_NE(chain, nullptr);
    KoDbBlockLinearParameter parameter;
    const resbuf* position = chain.get();
    EXPECT_EQ(parameter.loadInstanceData(position), Tarn::eOk);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->restype, 70);
    EXPECT_EQ(parameter.updatedEndPoint(), KoGePoint3d(4, 2, 0));
    EXPECT_EQ(static_cast<int>(parameter.getInstanceVersion()), 25);
    EXPECT_EQ(static_cast<int>(parameter.getInstanceMaintenanceVersion()), 67);

    const resbuf* none = nullptr;
    EXPECT_EQ(parameter.loadInstanceData(none), Tarn::eInvalidInput);

    // A header cut short stores nothing.
    Chain cut(koutBuildList(1071, 1, 0));
    position = cut.get();
    KoDbBlockLinearParameter fresh;
    EXPECT_EQ(fresh.loadInstanceData(position), Tarn::eInvalidInput);
    EXPECT_EQ(static_cast<int>(fresh.getInstanceVersion()), 32766);
}

TEST(BlockElementNames, NamesAreUniqueInTheirGraphWithoutRegardToCase)
{
    KoDbEvalGraph graph;
    auto* distance = new KoDbBlockLinearParameter;
    auto* other = new KoDbBlockPointParameter;
    std::uint32_t firstId = 0;
    std::uint32_t secondId = 0;
    ASSERT_EQ(graph.addNode(distance, firstId), Tarn::eOk);
    ASSERT_EQ(graph.addNode(other, secondId), Tarn::eOk);
    ASSERT_EQ(distance->setName(u"Distance"), Tarn::eOk);
    ASSERT_EQ(other->setName(u"distance1"), Tarn::eOk);

    EXPECT_EQ(other->setName(u"DISTANCE"), Tarn::eDuplicateKey);
    EXPECT_EQ(other->name(), KoString(u"distance1"));
    // A change of case alone is stored.
    EXPECT_EQ(distance->setName(u"DISTANCE"), Tarn::eOk);
    EXPECT_EQ(distance->name(), KoString(u"DISTANCE"));

    KoString suggestion(u"Distance");
    EXPECT_FALSE(KoDbBlockElement::isNameUnique(&graph, u"distance", &suggestion));
    EXPECT_EQ(suggestion, KoString(u"Distance2"));
    KoString empty;
    EXPECT_FALSE(KoDbBlockElement::isNameUnique(&graph, u"distance", &empty));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(KoDbBlockElement::isNameUnique(&graph, u"Angle", nullptr));
    EXPECT_TRUE(KoDbBlockElement::isNameUnique(nullptr, u"Distance", nullptr));
}

} // namespace
