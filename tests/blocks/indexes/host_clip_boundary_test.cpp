// Clip boundaries that the host makes and keeps the inverted state of.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/open.h>

#include "blocks/indexes/spatial_index_imp.h"
#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

KoGePoint2dArray pointsOf(std::initializer_list<KoGePoint2d> given)
{
    KoGePoint2dArray points;
    for (const KoGePoint2d& p : given)
        points.append(p);
    return points;
}

// A host definition is the library's under another kind, so that the tests can tell whose it is.
class HostDefinition : public KoDbClipBoundaryDefinition
{
public:
    // The flag records which factory method of the host made the definition. It has no effect on
    // the clip itself; the tests read it to tell the two factories apart.
    explicit HostDefinition(bool rectangular) : rectangular(rectangular) {}
    bool rectangular;
};

// Keeps the inverted state of its definitions, and gives as the plain form of an inverted boundary a square
// around it.
class HostClips : public KoDbHostGraphicsServices
{
public:
    Tarn::ErrorStatus pushMarkerOverride(KoGiSubEntityTraits*, bool, std::int64_t) override { return Tarn::eOk; }
    Tarn::ErrorStatus popMarkerOverride(KoGiSubEntityTraits*) override { return Tarn::eOk; }
    Tarn::ErrorStatus clearMarkerOverride(KoGiSubEntityTraits*) override { return Tarn::eOk; }
    // The state is keyed by the address of the definition, not by its points, so two definitions
    // with equal outlines have separate states, and a definition that was never marked counts as
    // not inverted.
    bool isClipBoundaryInverted(const KoDbAbstractClipBoundaryDefinition* definition) override
    {
        return inverted.count(definition) != 0;
    }
    void setClipBoundaryInverted(KoDbAbstractClipBoundaryDefinition* definition, bool on) override
    {
        if (on)
            inverted.insert(definition);
        else
            inverted.erase(definition);
    }
    // Returns a new definition that is not entered in the inverted set, so it reads as plain. It
    // takes the normal, origin and both transforms from the inverted one, so that only the outline
    // differs: a square from -100 to 100 on each axis.
    KoDbAbstractClipBoundaryDefinition* plainClipBoundary(const KoDbAbstractClipBoundaryDefinition* definition,
                                                          const KoDbBlockReference* reference,
                                                          const KoGeMatrix3d&) override
    {
        ++conversions;
        EXPECT_NE(reference, nullptr);
        auto* plain = new HostDefinition(false);
        const KoGeMatrix3d block = definition->inverseBlockTransform();
        EXPECT_EQ(plain->set(pointsOf({{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}), definition->normal(),
                             definition->origin(), definition->clipSpaceTransform(), &block),
                  Tarn::eOk);
        return plain;
    }

    std::set<const KoDbAbstractClipBoundaryDefinition*> inverted;
    // Counts the calls of plainClipBoundary, so that a test can tell how often a save asked for
    // the plain form.
    int conversions = 0;
};

class ClipHost : public kodb::test::TestHost
{
public:
    // The counter goes up on each call, which lets a test prove that a factory was not called at
    // all, and not only that its result went unused.
    KoDbAbstractClipBoundaryDefinition* newClipBoundaryRectangular() override
    {
        ++rectangles;
        return new HostDefinition(true);
    }
    KoDbAbstractClipBoundaryDefinition* newClipBoundaryPolygonal() override
    {
        ++polygons;
        return new HostDefinition(false);
    }
    int rectangles = 0;
    int polygons = 0;
};

// Gives null when the filter's definition is of another kind, so a null result is how the tests
// recognise a definition of the library's own.
const HostDefinition* hostDefinition(const KoDbSpatialFilter& filter)
{
    return dynamic_cast<const HostDefinition*>(filter.definition());
}

// The same outline is set under three conditions in turn: no graphics services, graphics services
// with the default globals, and both graphics services and globals of the host. Only the last may
// reach the factories of ClipHost.
TEST(HostClipBoundaries, TheHostMakesThemOnlyWithGraphicsAndGlobalsOfItsOwn)
{
    ClipHost host;
    HostClips graphics;
    KoDbGlobals document;
    const KoGePoint2dArray square = pointsOf({{0, 0}, {2, 0}, {2, 2}, {0, 2}});

    KoDbSpatialFilter plain;
    ASSERT_EQ(plain.setDefinition(square, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
    EXPECT_EQ(hostDefinition(plain), nullptr);
    host.setGraphicsServices(&graphics);
    ASSERT_EQ(plain.setDefinition(square, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
    EXPECT_EQ(hostDefinition(plain), nullptr) << "the library's default globals are in force";
    // The sum covers both calls above, so neither factory has run up to this point and the counts
    // further down start from zero.
    EXPECT_EQ(host.polygons + host.rectangles, 0);

    host.setWorkingGlobals(&document);
    KoDbSpatialFilter filter;
    // Two points are the opposite corners of a rectangle and go to the rectangular factory. The
    // four points of the square below go to the polygonal one, although their outline is a
    // rectangle too: the number of points decides, not the shape.
    ASSERT_EQ(filter.setDefinition(pointsOf({{0, 0}, {3, 1}}), KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true),
              Tarn::eOk);
    ASSERT_NE(hostDefinition(filter), nullptr);
    EXPECT_TRUE(hostDefinition(filter)->rectangular);
    ASSERT_EQ(filter.setDefinition(square, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
    ASSERT_NE(hostDefinition(filter), nullptr);
    EXPECT_FALSE(hostDefinition(filter)->rectangular);
    EXPECT_EQ(host.rectangles, 1);
    EXPECT_EQ(host.polygons, 1);

    // The host keeps the inverted state of its definition; the filter's own flag stays clear.
    EXPECT_FALSE(filter.isInverted());
    ASSERT_EQ(filter.setInverted(true), Tarn::eOk);
    EXPECT_EQ(graphics.inverted.count(filter.definition()), 1u);
    EXPECT_TRUE(filter.isInverted());
    // isInverted gives true here while the stored flag is false, which shows that the answer comes
    // from the host's set and not from the filter.
    EXPECT_FALSE(filter.filterImp()->inverted);
    ASSERT_EQ(filter.setInverted(false), Tarn::eOk);
    EXPECT_FALSE(filter.isInverted());
    EXPECT_TRUE(graphics.inverted.empty());
    // The globals are a local declared after the host and so are destroyed before it; clearing the
    // pointer first keeps the host from holding the address of a dead object.
    host.setWorkingGlobals(nullptr);
}

// The file holds the host's plain form of the inverted boundary; reading it back gives the inverted boundary again,
// in a definition of the host's.
TEST(HostClipBoundaries, AnInvertedClipTravelsAsTheHostsPlainBoundary)
{
    ClipHost host;
    HostClips graphics;
    KoDbGlobals document;
    host.setGraphicsServices(&graphics);
    host.setWorkingGlobals(&document);
    // The triangle lies well inside the host's square of -100 to 100, and its point count differs,
    // so the two outlines cannot be confused after reading.
    const KoGePoint2dArray triangle = pointsOf({{0, 0}, {4, 0}, {2, 3}});
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-host-clips";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "inverted.zsf").u16string();
    // The handle outlives the first database and names the same reference in the one read from the
    // file, where the object id is looked up anew.
    KoDbHandle handle;
    {
        // The inner block ends the life of the first database before the file is read, so what is
        // checked afterwards comes from the file.
        KoDbDatabase database(true, true);
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        auto* reference = new KoDbBlockReference(KoGePoint3d(5, 5, 0), database.imp()->paperSpaceId());
        KoDbObjectId id;
        ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, reference), Tarn::eOk);
        handle = id.handle();
        auto* filter = new KoDbSpatialFilter;
        ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, filter), Tarn::eOk);
        // The filter is attached first and then opened again through the manager for write, so the
        // definition and the inverted state are set on a filter that already belongs to the
        // reference.
        KoDbFilter* opened = nullptr;
        ASSERT_EQ(KoDbIndexFilterManager::getFilter(reference, KoDbSpatialFilter::desc(), KoDb::kForWrite, opened),
                  Tarn::eOk);
        auto* clip = KoDbSpatialFilter::cast(opened);
        ASSERT_EQ(clip->setDefinition(triangle, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
        ASSERT_EQ(clip->setInverted(true), Tarn::eOk);
        ASSERT_EQ(clip->close(), Tarn::eOk);
        ASSERT_EQ(reference->close(), Tarn::eOk);
        ASSERT_EQ(space->close(), Tarn::eOk);
        ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
        // One inverted clip is saved, so the host is asked for a plain form exactly once.
        EXPECT_EQ(graphics.conversions, 1);
    }
    // Drops what the first database left in the set. Without this, the count of 1 at the end could
    // come from an old entry at a reused address and not from the read.
    graphics.inverted.clear();
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    ASSERT_EQ(back.closeInput(true), Tarn::eOk);
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, handle), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, backId, KoDb::kForRead), Tarn::eOk);
    KoDbFilter* found = nullptr;
    ASSERT_EQ(KoDbIndexFilterManager::getFilter(KoDbBlockReference::cast(object), KoDbSpatialFilter::desc(),
                                                KoDb::kForRead, found),
              Tarn::eOk);
    auto* clip = KoDbSpatialFilter::cast(found);
    EXPECT_TRUE(clip->isInverted());
    ASSERT_NE(hostDefinition(*clip), nullptr);
    // The points must be those of the triangle. Getting the host's square here would mean that the
    // plain form had replaced the inverted boundary instead of travelling beside it.
    EXPECT_EQ(clip->definition()->points(), triangle);
    EXPECT_EQ(graphics.inverted.count(clip->definition()), 1u);
    ASSERT_EQ(found->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    host.setWorkingGlobals(nullptr);
    std::filesystem::remove_all(folder);
}

} // namespace
