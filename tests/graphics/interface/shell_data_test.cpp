/*
 * Checks the defaults of the vertex and edge data of shells, and that a derived class can replace
 * their accessors.
 */
#include <kodb/geometry/linear/point3d.h>
#include <kodb/graphics/interface/shell_data.h>

#include <gtest/gtest.h>

TEST(ShellData, StartsEmptyAndKeepsOnlyTheFirstMapChannel)
{
    KoGiVertexData vertices;
    EXPECT_EQ(vertices.orientationFlag(), kKoGiNoOrientation);
    EXPECT_EQ(static_cast<int>(vertices.orientationFlag()), -1);
    // The pointers themselves are compared below: the data is not copied, so the arrays must
    // outlive the object.
    const KoGePoint3d first[1] = {{1, 2, 3}};
    const KoGePoint3d second[1] = {{4, 5, 6}};
    vertices.setMappingCoords(KoGiVertexData::kMapChannel0, first);
    vertices.setMappingCoords(static_cast<KoGiVertexData::MapChannel>(1), second);
    EXPECT_EQ(vertices.mappingCoords(static_cast<KoGiVertexData::MapChannel>(1)), first);
}

// A host's own data class answers in place of the stored arrays wherever the library reads the data.
TEST(ShellData, AHostsDataClassAnswersForTheArrays)
{
    // Static, because a member of a local class cannot use an automatic variable of the function.
    static const std::uint8_t hidden[2] = {0, 0};
    struct HiddenEdges : KoGiEdgeData
    {
        const std::uint8_t* visibility() const override { return hidden; }
    };
    HiddenEdges edges;
    // Reading through the base reference makes the call depend on virtual dispatch.
    const KoGiEdgeData& seen = edges;
    EXPECT_EQ(seen.visibility(), hidden);
    EXPECT_EQ(seen.colors(), nullptr);
}
