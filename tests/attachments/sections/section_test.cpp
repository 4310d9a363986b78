/*
 * Checks the section entity and the objects round it without cutting a body: the rules for its
 * vertices and states, its settings, the manager that names sections and keeps one of them live,
 * and its grips with their drawing and menu. Pure geometry is tested on sections outside a
 * database; filing, naming, undo and grip actions use sections added to one and reached by id. The
 * host is created first in each test, so it outlives the databases and sections that depend on it.
 * A recurring theme is the back line, the two vertices that a section gains in the boundary and
 * volume states.
 */
#include <kodb/attachments/sections/section.h>
#include <kodb/attachments/sections/section_manager.h>
#include <kodb/attachments/sections/section_settings.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/runtime/host/internal_services.h>

#include "attachments/sections/section_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Settings = KoDbSectionSettings;

// Lets a test write its vertices in braces although the section's calls take the library's own
// array type.
KoGePoint3dArray pointsOf(std::initializer_list<KoGePoint3d> points)
{
    KoGePoint3dArray array;
    for (const KoGePoint3d& point : points)
        (void)array.append(point);
    return array;
}

// Copies the vertices into a standard vector so that two lists can be compared with a single ==.
// In the boundary and volume states the last two entries are the back line. A section without
// vertices gives an empty vector.
std::vector<KoGePoint3d> verticesOf(const KoDbSection& section)
{
    KoGePoint3dArray points;
    EXPECT_EQ(section.getVertices(points), Tarn::eOk);
    return std::vector<KoGePoint3d>(points.asArrayPtr(), points.asArrayPtr() + points.length());
}

/// A straight section along x from the origin, looking along +y, in model space.
KoDbObjectId addSection(KoDbDatabase& database, double length = 10.0)
{
    // The vertical direction crossed with the direction of the line gives the normal: z x x = y,
    // which is why this section looks along +y. The object passes to the block, and callers get
    // only its id.
    auto* section = new KoDbSection(pointsOf({{0, 0, 0}, {length, 0, 0}}), KoGeVector3d::kZAxis);
    return kodb::test::appendToBlock(database.currentSpaceId(), section);
}

TEST(SectionPlanes, DefaultsAndValueChecks)
{
    kodb::test::TestHost host;
    KoDbSection section;
    EXPECT_EQ(section.numVertices(), 0);
    EXPECT_EQ(section.state(), KoDbSection::kStatePlane);
    EXPECT_EQ(section.height(KoDbSection::kHeightTop), 5.0);
    EXPECT_EQ(section.height(KoDbSection::kHeightBottom), 5.0);
    EXPECT_EQ(section.indicatorTransparency(), 70);
    EXPECT_EQ(section.indicatorFillColor().colorIndex(), 9);
    EXPECT_TRUE(section.verticalDirection().isZeroLength());
    // Without a database there is no settings object to name by id, so the id is null. The
    // overload that returns a pointer still has to deliver usable settings.
    EXPECT_TRUE(section.getSettings().isNull());
    KoDbSectionSettings* settings = nullptr;
    ASSERT_EQ(section.getSettings(settings, KoDb::kForRead), Tarn::eOk);
    EXPECT_NE(settings, nullptr);

    // A height must be greater than zero, so zero itself is refused as well, and so is a selector
    // that names neither the top nor the bottom.
    EXPECT_EQ(section.setHeight(KoDbSection::kHeightTop, 0.0), Tarn::eInvalidInput);
    EXPECT_EQ(section.setHeight(KoDbSection::kHeightBottom, -1.0), Tarn::eInvalidInput);
    EXPECT_EQ(section.setHeight(static_cast<KoDbSection::Height>(3), 1.0), Tarn::eInvalidInput);
    // The transparency runs from 1 to 100 with both ends allowed; 0 and 101 are the nearest values
    // outside.
    EXPECT_EQ(section.setIndicatorTransparency(0), Tarn::eInvalidInput);
    EXPECT_EQ(section.setIndicatorTransparency(101), Tarn::eInvalidInput);
    EXPECT_EQ(section.setIndicatorTransparency(1), Tarn::eOk);
    EXPECT_EQ(section.setIndicatorTransparency(100), Tarn::eOk);
    // The direction itself is valid. The status blames the context because a section without
    // vertices has no line, and so no normal to compare the direction with.
    EXPECT_EQ(section.setViewingDirection(KoGeVector3d::kYAxis), Tarn::eInvalidContext);
}

TEST(SectionPlanes, VertexRulesKeepTheSectionLineWellFormed)
{
    kodb::test::TestHost host;
    KoDbSection section(pointsOf({{0, 0, 0}, {10, 0, 0}}), KoGeVector3d::kZAxis);
    // The third vertex is pulled onto the second: a zero-length segment, refused, the old vertices kept.
    EXPECT_EQ(section.setVertices(pointsOf({{0, 0, 0}, {10, 0, 0}, {5, 0, 0}})), Tarn::eInvalidInput);
    // A refused call must not leave a half-changed line behind: the count is that of the two
    // vertices given to the constructor.
    EXPECT_EQ(section.numVertices(), 2);
    ASSERT_EQ(section.setVertices(pointsOf({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {20, 5, 0}})), Tarn::eOk);
    EXPECT_EQ(section.numVertices(), 4);
    // The three points lie on one straight line, so the middle one makes no jog and is dropped:
    // three go in, two remain.
    ASSERT_EQ(section.setVertices(pointsOf({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}})), Tarn::eOk);
    EXPECT_EQ(section.numVertices(), 2);
    // A vertex behind the second along the first segment becomes a jog along the normal.
    ASSERT_EQ(section.setVertices(pointsOf({{0, 0, 0}, {10, 0, 0}, {8, 4, 0}, {20, 4, 0}})), Tarn::eOk);
    KoGePoint3d third;
    ASSERT_EQ(section.getVertex(2, third), Tarn::eOk);
    // The point (8, 4) has gone back by 2 along the first segment. Its x is set to 10, that of the
    // second vertex, and its offset of 4 is kept, so the jog runs at a right angle from (10, 0) to
    // (10, 4).
    EXPECT_TRUE(third.isEqualTo(KoGePoint3d(10, 4, 0)));

    // There are four vertices at this moment, so the refusal is not about the minimum of two: the
    // first vertex cannot be removed at all.
    EXPECT_EQ(section.removeVertex(0), Tarn::eInvalidInput);
    ASSERT_EQ(section.setVertices(pointsOf({{0, 0, 0}, {10, 0, 0}})), Tarn::eOk);
    // A section line keeps two vertices.
    EXPECT_EQ(section.removeVertex(1), Tarn::eInvalidInput);
    EXPECT_EQ(section.numVertices(), 2);
}

TEST(SectionPlanes, StatesKeepTheBackLineAndNewVerticesJoinTheSectionLine)
{
    kodb::test::TestHost host;
    KoDbSection section(pointsOf({{0, 0, 0}, {10, 0, 0}}), KoGeVector3d::kZAxis);
    // Leaving the plane state adds the back line, so the two vertices of the line become four.
    ASSERT_EQ(section.setState(KoDbSection::kStateVolume), Tarn::eOk);
    const std::vector<KoGePoint3d> closed = verticesOf(section);
    ASSERT_EQ(closed.size(), 4u);
    // Behind the last vertex, then behind the first, at the width along the viewing direction (+y).
    EXPECT_TRUE(closed[2].isEqualTo(KoGePoint3d(10, 10, 0)));
    EXPECT_TRUE(closed[3].isEqualTo(KoGePoint3d(0, 10, 0)));
    // Indices 2 and 3 are the back line. It follows from the state and is not open to removal
    // vertex by vertex.
    EXPECT_EQ(section.removeVertex(2), Tarn::eInvalidInput);
    EXPECT_EQ(section.removeVertex(3), Tarn::eInvalidInput);

    // Going back to the plane state hides the back line but keeps it: the count falls to 2, and
    // the next change to volume must bring back the same four points.
    ASSERT_EQ(section.setState(KoDbSection::kStatePlane), Tarn::eOk);
    EXPECT_EQ(section.numVertices(), 2);
    ASSERT_EQ(section.setState(KoDbSection::kStateVolume), Tarn::eOk);
    EXPECT_EQ(verticesOf(section), closed);

    // A negative index appends at the end of the section line, in front of the back line.
    ASSERT_EQ(section.addVertex(-1, KoGePoint3d(10, 5, 0)), Tarn::eOk);
    const std::vector<KoGePoint3d> after = verticesOf(section);
    // Three vertices of the section line and then the two of the back line. The last two must
    // equal those from before, so adding a vertex does not move the back line.
    ASSERT_EQ(after.size(), 5u);
    EXPECT_TRUE(after[2].isEqualTo(KoGePoint3d(10, 5, 0)));
    EXPECT_TRUE(after[3].isEqualTo(closed[2]));
    EXPECT_TRUE(after[4].isEqualTo(closed[3]));

    // A kept back line that would now touch the section line gives way to the default one.
    ASSERT_EQ(section.setState(KoDbSection::kStatePlane), Tarn::eOk);
    // The kept back line lies at y = 10, but the new section line reaches y = 15 and would cross
    // it. The default that takes its place lies at y = 20, clear of the jog.
    ASSERT_EQ(section.setVertices(pointsOf({{0, 0, 0}, {10, 0, 0}, {10, 15, 0}, {20, 15, 0}})), Tarn::eOk);
    ASSERT_EQ(section.setState(KoDbSection::kStateBoundary), Tarn::eOk);
    const std::vector<KoGePoint3d> renewed = verticesOf(section);
    // Four vertices and two of the back line. The boundary state is used here where volume was
    // used before, so the test also shows that both have a back line.
    ASSERT_EQ(renewed.size(), 6u);
    EXPECT_TRUE(renewed[4].isEqualTo(KoGePoint3d(20, 20, 0)));
    EXPECT_TRUE(renewed[5].isEqualTo(KoGePoint3d(0, 20, 0)));
}

TEST(SectionPlanes, ViewingDirectionFlipsWithTheNormalOnly)
{
    kodb::test::TestHost host;
    KoDbSection section(pointsOf({{0, 0, 0}, {10, 0, 0}}), KoGeVector3d::kZAxis);
    EXPECT_TRUE(section.normal().isEqualTo(KoGeVector3d::kYAxis));
    ASSERT_EQ(section.setViewingDirection(-KoGeVector3d::kYAxis), Tarn::eOk);
    EXPECT_TRUE(section.viewingDirection().isEqualTo(-KoGeVector3d::kYAxis));
    // This direction points to the same side as the normal, yet it is refused: only the normal and
    // its opposite are accepted, not some direction in between.
    EXPECT_EQ(section.setViewingDirection(KoGeVector3d(1, 1, 0)), Tarn::eInvalidInput);
}

TEST(SectionPlanes, TransformTurnsTheVerticalDirection)
{
    kodb::test::TestHost host;
    KoDbSection section(pointsOf({{0, 0, 0}, {10, 0, 0}}), KoGeVector3d::kZAxis);
    // A quarter turn about x takes z to -y and y to z. The vertical direction and the normal must
    // turn together, or the section would no longer stand at a right angle to its view. The
    // heights are lengths and stay at 5.
    ASSERT_EQ(section.transformBy(KoGeMatrix3d::rotation(3.141592653589793 / 2, KoGeVector3d::kXAxis)), Tarn::eOk);
    EXPECT_TRUE(section.verticalDirection().isEqualTo(-KoGeVector3d::kYAxis));
    EXPECT_TRUE(section.normal().isEqualTo(KoGeVector3d::kZAxis));
    EXPECT_NEAR(section.height(KoDbSection::kHeightTop), 5.0, 1e-9);
}

TEST(SectionPlanes, GripsFollowTheState)
{
    kodb::test::TestHost host;
    KoDbSection section(pointsOf({{0, 0, 0}, {10, 0, 0}}), KoGeVector3d::kZAxis);
    // Returns the kinds in the order in which the grips come. The caller owns the grips, so each
    // one is deleted, after its kind has been read from the data attached to it.
    auto kinds = [&]() {
        KoArray<KoDbGripData*> grips;
        EXPECT_EQ(section.getGripPoints(grips, 1.0, 1, KoGeVector3d::kZAxis, 0), Tarn::eOk);
        std::vector<int> found;
        for (int i = 0; i < grips.length(); ++i) {
            found.push_back(static_cast<const KoDbImpSection::GripRecord*>(grips[i]->appData())->kind);
            delete grips[i];
        }
        return found;
    };
    // Kind 1 stands for a segment: one in the open line, four round the closed outline of the
    // volume state. Kinds 3 and 4 show up only in that state, while 5, which flips the view, and
    // 6, which opens the state menu, are there in both.
    EXPECT_EQ(kinds(), (std::vector<int>{0, 1, 2, 5, 6}));
    ASSERT_EQ(section.setState(KoDbSection::kStateVolume), Tarn::eOk);
    EXPECT_EQ(kinds(), (std::vector<int>{0, 1, 2, 1, 2, 1, 2, 1, 3, 4, 5, 6}));
}

TEST(SectionPlanes, JogAndVertexDrag)
{
    kodb::test::TestHost host;
    KoDbSection section(pointsOf({{0, 0, 0}, {10, 0, 0}}), KoGeVector3d::kZAxis);
    // The jog is put in at the given point. The part of the line after it moves 2.5 back along the
    // viewing direction and stays parallel, so two vertices become four: (0, 0), (5, 0), (5, 2.5)
    // and (10, 2.5).
    ASSERT_EQ(section.createJog(KoGePoint3d(5, 0, 0)), Tarn::eOk);
    const std::vector<KoGePoint3d> jogged = verticesOf(section);
    ASSERT_EQ(jogged.size(), 4u);
    EXPECT_TRUE(jogged[1].isEqualTo(KoGePoint3d(5, 0, 0)));
    EXPECT_TRUE(jogged[2].isEqualTo(KoGePoint3d(5, 2.5, 0)));
    EXPECT_TRUE(jogged[3].isEqualTo(KoGePoint3d(10, 2.5, 0)));
    // Dragging vertex 0 moves the whole section.
    ASSERT_EQ(section.setVertex(0, KoGePoint3d(1, 1, 0)), Tarn::eOk);
    // Vertex 0 went from (0, 0) to (1, 1), so the last vertex moves by the same step: (10, 2.5)
    // becomes (11, 3.5).
    EXPECT_TRUE(verticesOf(section)[3].isEqualTo(KoGePoint3d(11, 3.5, 0)));
}

TEST(SectionPlanes, FilingKeepsTheSectionLineAndTheBackLineApart)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    // Two sections for two cases: one filed while its back line is part of its vertices, the other
    // filed as a plane with a back line that is only remembered.
    const KoDbObjectId volume = addSection(database);
    const KoDbObjectId plane = addSection(database, 20.0);
    std::vector<KoGePoint3d> volumeVertices;
    {
        KoDbObjectPointer<KoDbSection> section(volume, KoDb::kForWrite);
        ASSERT_EQ(section->setVertices(pointsOf({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {20, 4, 0}})), Tarn::eOk);
        ASSERT_EQ(section->setState(KoDbSection::kStateVolume), Tarn::eOk);
        ASSERT_EQ(section->setHeight(KoDbSection::kHeightTop, 7.5), Tarn::eOk);
        KoCmColor color;
        ASSERT_EQ(color.setRGB(10, 20, 30), Tarn::eOk);
        ASSERT_EQ(section->setIndicatorFillColor(color), Tarn::eOk);
        // Taken after the change of state, so that the back line belongs to the expected list.
        volumeVertices = verticesOf(*section.object());
        KoDbObjectPointer<KoDbSection> other(plane, KoDb::kForWrite);
        // Passing through the boundary state gives the plane section a back line to remember;
        // without this step there would be nothing hidden to file.
        ASSERT_EQ(other->setState(KoDbSection::kStateBoundary), Tarn::eOk);
        ASSERT_EQ(other->setState(KoDbSection::kStatePlane), Tarn::eOk);
    }
    // Looks the sections up by handle, since an id is valid only in its own database while the
    // handle is kept in the file. An ASSERT that fails in here leaves just the lambda, and the
    // test goes on with the next format.
    auto check = [&](KoDbDatabase& back) {
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, volume.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbSection> section(id, KoDb::kForRead);
        ASSERT_EQ(section.status(), Tarn::eOk);
        EXPECT_EQ(section->state(), KoDbSection::kStateVolume);
        EXPECT_EQ(verticesOf(*section.object()), volumeVertices);
        EXPECT_EQ(section->height(KoDbSection::kHeightTop), 7.5);
        EXPECT_EQ(section->indicatorFillColor().red(), 10);
        EXPECT_FALSE(section->getSettings().isNull());
        ASSERT_EQ(back.getKoDbObjectId(id, false, plane.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbSection> other(id, KoDb::kForWrite);
        ASSERT_EQ(other.status(), Tarn::eOk);
        EXPECT_EQ(other->numVertices(), 2);
        // The saved back line comes back as the saved back line, not as vertices.
        ASSERT_EQ(other->setState(KoDbSection::kStateBoundary), Tarn::eOk);
        // Two vertices and the remembered back line. Read back as plain vertices, it would have
        // shown above as a count of 4 in the plane state.
        EXPECT_EQ(other->numVertices(), 4);
    };
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        // Each reading gets a new database, so a value left by an earlier pass cannot make a later
        // one succeed.
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        check(back);
    }
    const std::u16string name = folder.path("sections.ztx").u16string();
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    check(back);
}

// An exchange file whose section marker carries a null character and more after it is read as the section's data
// reads it: up to the null. The indicator colour stays the section's, and the entity keeps its own colour.
TEST(SectionPlanes, AnExchangeMarkerCutByANullStillOwnsTheIndicatorColour)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId id = addSection(database);
    {
        KoDbObjectPointer<KoDbSection> section(id, KoDb::kForWrite);
        KoCmColor color;
        // Colour 5 differs from the entity's own colour, by layer. If the reader took the
        // indicator's colour for the entity's, both checks at the end would fail.
        ASSERT_EQ(color.setColorIndex(5), Tarn::eOk);
        ASSERT_EQ(section->setIndicatorFillColor(color), Tarn::eOk);
    }
    kodb::test::TempFolder folder;
    const std::filesystem::path path = folder.path("marker.ztx");
    ASSERT_EQ(database.ztxOut(path.u16string().c_str()), Tarn::eOk);
    const std::vector<std::uint8_t> bytes = kodb::test::bytesOf(path);
    std::string text(bytes.begin(), bytes.end());
    const std::string marker = "100\r\nKoDbSection\r\n";
    const std::size_t at = text.find(marker);
    // Needed before the replacement: if the exact marker were absent, there would be nothing to
    // alter and the test would prove nothing.
    ASSERT_NE(at, std::string::npos);
    // The length is given because a string built from a plain literal ends at the first null. It
    // counts 5 for the group code line, 11 for the class name, 1 for the null, 3 for the text
    // after it and 2 for the line end: 22. The text after the null must not begin with an octal
    // digit, which the compiler would read as part of the escape.
    text.replace(at, marker.size(), std::string("100\r\nKoDbSection\0cut\r\n", 22));
    kodb::test::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(path.u16string().c_str()), Tarn::eOk);
    KoDbObjectId read;
    ASSERT_EQ(back.getKoDbObjectId(read, false, id.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbSection> section(read, KoDb::kForRead);
    ASSERT_EQ(section.status(), Tarn::eOk);
    EXPECT_EQ(section->indicatorFillColor().colorIndex(), 5);
    EXPECT_EQ(section->colorIndex(), 256) << "the entity's colour stays by layer";
}

TEST(SectionManager, NamesStayUniqueAndOneSectionIsLive)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId first = addSection(database);
    const KoDbObjectId second = addSection(database);
    KoDbSectionManager* manager = nullptr;
    ASSERT_EQ(database.getSectionManager(manager, KoDb::kForRead), Tarn::eOk);
    // Neither section was entered by hand: adding them to the block was enough for the manager to
    // list and name them.
    EXPECT_EQ(manager->numSections(), 2);
    KoDbObjectId found;
    // Names are found without regard to case. The first section got the plain name and the second
    // one the same name with a counter of 2, so the next free name has the counter 3.
    EXPECT_EQ(manager->getSection(u"section", found), Tarn::eOk);
    EXPECT_EQ(found, first);
    EXPECT_EQ(manager->getSection(u"Section (2)", found), Tarn::eOk);
    EXPECT_EQ(found, second);
    char16_t* unique = nullptr;
    ASSERT_EQ(manager->getUniqueSectionName(u"Section", unique), Tarn::eOk);
    EXPECT_EQ(std::u16string(unique), u"Section (3)");
    // The name comes back as a new array, which the caller has to release with the array form of
    // delete.
    delete[] unique;
    // A name that is still free comes back as it was given, with the counter it carries, even 0.
    ASSERT_EQ(manager->getUniqueSectionName(u"A (0)", unique), Tarn::eOk);
    EXPECT_EQ(std::u16string(unique), u"A (0)");
    delete[] unique;
    // Closed before the sections are changed, as a rename or a change of the live section involves
    // the manager too. It is fetched again further down and the old pointer is not used meanwhile.
    ASSERT_EQ(manager->close(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbSection> section(second, KoDb::kForWrite);
        // The other section has this name in different case, which counts as a duplicate. The
        // refused name does not stop the rename that follows.
        EXPECT_EQ(section->setName(u"SECTION"), Tarn::eDuplicateRecordName);
        EXPECT_EQ(section->setName(u"Front (7)"), Tarn::eOk);
        // The second section goes live first and the first one after it. The later call must win,
        // so the manager reports the first section as live and the second one has been turned off
        // without a call of its own.
        ASSERT_EQ(section->enableLiveSection(true), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbSection> section(first, KoDb::kForWrite);
        ASSERT_EQ(section->enableLiveSection(true), Tarn::eOk);
    }
    ASSERT_EQ(database.getSectionManager(manager, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(manager->getLiveSection(found), Tarn::eOk);
    EXPECT_EQ(found, first);
    // This name is taken, so the search goes on from the counter it carries: 7 leads to 8 and does
    // not start over at 2.
    ASSERT_EQ(manager->getUniqueSectionName(u"Front (7)", unique), Tarn::eOk);
    EXPECT_EQ(std::u16string(unique), u"Front (8)");
    delete[] unique;
    KoDbSectionManagerIterator* iterator = nullptr;
    ASSERT_EQ(manager->newIterator(iterator), Tarn::eOk);
    std::vector<KoDbObjectId> listed;
    for (iterator->start(); !iterator->done(); iterator->step())
        listed.push_back(iterator->getSection());
    delete iterator;
    // The iterator lists the sections in the order in which they were added; neither the rename
    // nor the live state has changed it.
    EXPECT_EQ(listed, (std::vector<KoDbObjectId>{first, second}));
    ASSERT_EQ(manager->close(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbSection> section(second, KoDb::kForWrite);
        EXPECT_FALSE(section->isLiveSectionEnabled());
        // Erasing the entity must also take it out of the manager: the count drops to 1 and its
        // name is no longer found.
        ASSERT_EQ(section->erase(), Tarn::eOk);
    }
    ASSERT_EQ(database.getSectionManager(manager, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(manager->numSections(), 1);
    EXPECT_EQ(manager->getSection(u"Front (7)", found), Tarn::eKeyNotFound);
    ASSERT_EQ(manager->close(), Tarn::eOk);
}

// Turning a section live turns the other one off as a change of its own, which an undo takes back.
TEST(SectionManager, TheLiveSectionThatGaveWayComesBackWithAnUndo)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId first = addSection(database);
    const KoDbObjectId second = addSection(database);
    {
        KoDbObjectPointer<KoDbSection> section(first, KoDb::kForWrite);
        ASSERT_EQ(section->enableLiveSection(true), Tarn::eOk);
    }
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // Marks the start of a command. Undoing one command goes back to this mark, so making the
    // first section live, which happened before it, stays in place.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbSection> section(second, KoDb::kForWrite);
        ASSERT_EQ(section->enableLiveSection(true), Tarn::eOk);
    }
    // The pointer is a temporary that closes its object at the end of the statement, so no section
    // is left open when the undo changes them.
    EXPECT_FALSE(KoDbObjectPointer<KoDbSection>(first, KoDb::kForRead)->isLiveSectionEnabled());
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    // Both effects of the one call are taken back: the first section is live again and the second
    // is not. If the first had been turned off without a record, no section would be live here.
    EXPECT_TRUE(KoDbObjectPointer<KoDbSection>(first, KoDb::kForRead)->isLiveSectionEnabled());
    EXPECT_FALSE(KoDbObjectPointer<KoDbSection>(second, KoDb::kForRead)->isLiveSectionEnabled());
}

// A counter past the last candidate ends the search at once; an entry that is no section is not left open.
TEST(SectionManager, FarCountersAndForeignEntries)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId id = addSection(database);
    const KoDbObjectId line =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    // The section takes the very name that is asked for, so that the name is in use and a higher
    // counter is needed. With counters as high as these none is left, and the call must say so and
    // not count on.
    for (const char16_t* name : {u"X (20000)", u"X (1234567)"}) {
        {
            KoDbObjectPointer<KoDbSection> section(id, KoDb::kForWrite);
            ASSERT_EQ(section->setName(name), Tarn::eOk);
        }
        KoDbSectionManager* manager = nullptr;
        ASSERT_EQ(database.getSectionManager(manager, KoDb::kForRead), Tarn::eOk);
        char16_t* unique = nullptr;
        EXPECT_EQ(manager->getUniqueSectionName(name, unique), Tarn::eOutOfRange);
        // The pointer was null before the call and stays null, so on this failure there is no
        // array to release.
        EXPECT_EQ(unique, nullptr);
        ASSERT_EQ(manager->close(), Tarn::eOk);
    }
    KoDbSectionManager* manager = nullptr;
    ASSERT_EQ(database.getSectionManager(manager, KoDb::kForWrite), Tarn::eOk);
    // Writes straight into the manager's own list, as the entry is to be an entity that is not a
    // section. It goes to the front because a new iterator stands on the first entry.
    KoDbImpSectionManager::of(manager)->sections.insert(KoDbImpSectionManager::of(manager)->sections.begin(),
                                                        KoDbIdOrObject(line));
    KoDbSectionManagerIterator* iterator = nullptr;
    ASSERT_EQ(manager->newIterator(iterator), Tarn::eOk);
    KoDbSection* section = nullptr;
    EXPECT_EQ(iterator->getSection(section, KoDb::kForWrite), Tarn::eNotThatKindOfClass);
    delete iterator;
    // Taken out again before the manager is closed, so that the database keeps a list of sections
    // only.
    KoDbImpSectionManager::of(manager)->sections.erase(KoDbImpSectionManager::of(manager)->sections.begin());
    ASSERT_EQ(manager->close(), Tarn::eOk);
    // The iterator was asked to open the entry for write. If it had left the line open after
    // finding the wrong kind, this second opening for write would fail.
    EXPECT_EQ(KoDbObjectPointer<KoDbLine>(line, KoDb::kForWrite).status(), Tarn::eOk);
}

TEST(SectionSettings, DefaultsWithoutRecords)
{
    kodb::test::TestHost host;
    KoDbSectionSettings settings;
    // The defaults differ by type and geometry. The 2D foreground, for one, is not visible but has
    // its hidden lines on, so one default for the whole table would not do.
    EXPECT_TRUE(settings.visibility(Settings::kType3d, Settings::kGeomBoundary));
    EXPECT_FALSE(settings.visibility(Settings::kType2d, Settings::kGeomForeground));
    EXPECT_TRUE(settings.hiddenLine(Settings::kType2d, Settings::kGeomForeground));
    EXPECT_EQ(settings.color(Settings::kTypeLive, Settings::kGeomFill).colorIndex(), 8);
    EXPECT_EQ(std::u16string(settings.linetype(Settings::kType2d, Settings::kGeomTangency)), u"DASHED");
    EXPECT_FALSE(settings.visibility(Settings::kType3d, Settings::kGeomBackground));
    EXPECT_EQ(std::u16string(settings.layer(Settings::kType2d, Settings::kGeomForeground)), u"0");
    EXPECT_EQ(settings.lineWeight(Settings::kType2d, Settings::kGeomForeground), -1);
    EXPECT_EQ(std::u16string(settings.plotStyleName(Settings::kType2d, Settings::kGeomForeground)), u"ByLayer");
    EXPECT_EQ(settings.lineWeight(Settings::kTypeLive, static_cast<Settings::Geometry>(4)), -1);
    // The getters above answered from defaults and created no records, so reading settings does
    // not change them.
    EXPECT_TRUE(KoDbImpSectionSettings::of(&settings)->types.empty());
}

TEST(SectionSettings, SettersCheckTypeGeometryAndValue)
{
    kodb::test::TestHost host;
    KoDbSectionSettings settings;
    // The live type does not accept every setting: visibility is refused for its boundary and a
    // layer for its fill, while the hatch pattern below is accepted.
    EXPECT_EQ(settings.setVisibility(Settings::kTypeLive, Settings::kGeomBoundary, true), Tarn::eInvalidInput);
    EXPECT_EQ(settings.setLayer(Settings::kTypeLive, Settings::kGeomFill, u"A"), Tarn::eInvalidInput);
    EXPECT_EQ(settings.setHatchPattern(Settings::kTypeLive, Settings::kGeomBoundary, 1, u"SOLID"), Tarn::eOk);
    // For the 2D type the refusal is about the type, as 30 is a valid value; for the live type it
    // is about the value, as 101 is above the limit of 100.
    EXPECT_EQ(settings.setFaceTransparency(Settings::kType2d, Settings::kGeomFill, 30), Tarn::eInvalidInput);
    EXPECT_EQ(settings.setFaceTransparency(Settings::kTypeLive, Settings::kGeomFill, 101), Tarn::eInvalidInput);
    // One option is wanted from each group: 3 | 16 sets both 1 and 2, and 1 | 48 sets both 16 and
    // 32, so both are refused, while 2 | 64 has one of each and passes.
    EXPECT_EQ(settings.setGenerationOptions(Settings::kType2d, 3 | 16), Tarn::eInvalidInput);
    EXPECT_EQ(settings.setGenerationOptions(Settings::kType2d, 1 | 48), Tarn::eInvalidInput);
    EXPECT_EQ(settings.setGenerationOptions(Settings::kType2d, 2 | 64), Tarn::eOk);
    // 17 is the value that the live type already has, as the next check shows. It is refused all
    // the same, so the options of this type cannot be set even to what they are.
    EXPECT_EQ(settings.setGenerationOptions(Settings::kTypeLive, 17), Tarn::eInvalidInput);
    EXPECT_EQ(settings.generationOptions(Settings::kTypeLive), 17u);
    KoCmColor byLayer;
    (void)byLayer.setColorIndex(256);
    // Index 256 means by layer. The live fill takes neither a colour nor a linetype that has to be
    // looked up on a layer.
    EXPECT_EQ(settings.setColor(Settings::kTypeLive, Settings::kGeomFill, byLayer), Tarn::eInvalidInput);
    EXPECT_EQ(settings.setLinetype(Settings::kTypeLive, Settings::kGeomFill, u"BYLAYER"), Tarn::eInvalidInput);
    // Changes one value and the current type away from their defaults, so that the reset has
    // something to undo.
    ASSERT_EQ(settings.setVisibility(Settings::kType3d, Settings::kGeomBoundary, false), Tarn::eOk);
    ASSERT_EQ(settings.setCurrentSectionType(Settings::kType3d), Tarn::eOk);
    ASSERT_EQ(settings.reset(), Tarn::eOk);
    EXPECT_TRUE(settings.visibility(Settings::kType3d, Settings::kGeomBoundary));
    EXPECT_EQ(settings.currentSectionType(), Settings::kType2d);
    // A reset does not go back to the empty state of new settings: the live type then has a
    // record, with one geometry in it.
    EXPECT_EQ(KoDbImpSectionSettings::of(&settings)->typeRecord(Settings::kTypeLive)->geometries.size(), 1u);
}

TEST(SectionSettings, LiveTransparencyReachesTheLiveVisualStyle)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    auto* settings = new KoDbSectionSettings;
    KoDbObjectId id;
    // The settings join the database before the value is set, because the change has to reach a
    // visual style that is stored there.
    ASSERT_EQ(database.addKoDbObject(id, settings), Tarn::eOk);
    ASSERT_EQ(settings->setFaceTransparency(Settings::kTypeLive, Settings::kGeomFill, 30), Tarn::eOk);
    ASSERT_EQ(settings->close(), Tarn::eOk);
    const KoDbObjectId style = kodb::getOrCreateSectionVisualStyle(&database, u"KoLiveSectionFill", -50, -50, false);
    ASSERT_FALSE(style.isNull());
    KoDbObjectPointer<KoDbVisualStyle> open(style, KoDb::kForRead);
    // Transparency is a percentage and opacity a fraction of one, so 30 becomes 1 - 0.3 = 0.7.
    EXPECT_NEAR(open->faceStyle().opacityLevel(), 0.7, 1e-12);
}

// Hatch angle, scale and spacing are filed in that order in both formats; values other than the defaults show it.
TEST(SectionSettings, RecordsSurviveBothFormats)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId sectionId = addSection(database);
    {
        // The section is opened for read only: its settings are an object of their own, opened for
        // write through their id.
        KoDbObjectPointer<KoDbSection> section(sectionId, KoDb::kForRead);
        KoDbObjectPointer<KoDbSectionSettings> settings(section->getSettings(), KoDb::kForWrite);
        ASSERT_EQ(settings.status(), Tarn::eOk);
        ASSERT_EQ(settings->setHatchAngle(Settings::kType2d, Settings::kGeomFill, 0.5), Tarn::eOk);
        ASSERT_EQ(settings->setHatchScale(Settings::kType2d, Settings::kGeomFill, 2.0), Tarn::eOk);
        ASSERT_EQ(settings->setHatchSpacing(Settings::kType2d, Settings::kGeomFill, 3.0), Tarn::eOk);
        ASSERT_EQ(settings->setEdgeTransparency(Settings::kTypeLive, Settings::kGeomForeground, 100), Tarn::eOk);
        ASSERT_EQ(settings->setLayer(Settings::kType3d, Settings::kGeomBoundary, u"Cuts"), Tarn::eOk);
        ASSERT_EQ(settings->setDestinationFile(Settings::kType3d, u"out.zsf"), Tarn::eOk);
        ASSERT_EQ(settings->setCurrentSectionType(Settings::kType3d), Tarn::eOk);
    }
    // Gets to the settings through the section that was read back, so it also proves that the
    // reference from section to settings survives the file. The handle is used because ids differ
    // between databases.
    auto check = [&](KoDbDatabase& back) {
        KoDbObjectId read;
        ASSERT_EQ(back.getKoDbObjectId(read, false, sectionId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbSection> section(read, KoDb::kForRead);
        ASSERT_EQ(section.status(), Tarn::eOk);
        KoDbObjectPointer<KoDbSectionSettings> values(section->getSettings(), KoDb::kForRead);
        ASSERT_EQ(values.status(), Tarn::eOk);
        EXPECT_EQ(values->currentSectionType(), Settings::kType3d);
        EXPECT_EQ(values->hatchAngle(Settings::kType2d, Settings::kGeomFill), 0.5);
        EXPECT_EQ(values->hatchScale(Settings::kType2d, Settings::kGeomFill), 2.0);
        EXPECT_EQ(values->hatchSpacing(Settings::kType2d, Settings::kGeomFill), 3.0);
        EXPECT_EQ(values->edgeTransparency(Settings::kTypeLive, Settings::kGeomForeground), 100);
        EXPECT_EQ(std::u16string(values->layer(Settings::kType3d, Settings::kGeomBoundary)), u"Cuts");
        EXPECT_EQ(std::u16string(values->destinationFile(Settings::kType3d)), u"out.zsf");
    };
    kodb::test::TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfCurrent, folder, back));
    check(back);
    const std::u16string name = folder.path("settings.ztx").u16string();
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    // A second database for the exchange file: the first one already holds these values from the
    // binary file and could hide a value that was not read.
    KoDbDatabase exchanged(false, true);
    ASSERT_EQ(exchanged.ztxIn(name.c_str()), Tarn::eOk);
    check(exchanged);
}

} // namespace

namespace {

/// The glyph polygons that the grips of the kinds draw, seen down the z axis at 4 pixels a unit.
std::vector<std::vector<KoGePoint3d>> glyphsOf(const KoDbObjectId& id, std::initializer_list<int> kinds)
{
    // Draws only the grips of the requested kinds but deletes each one, as the caller owns the
    // whole list. A grip without a drawing function is skipped. The section stays open for read
    // while its grips draw into the sink, which collects their polygons.
    KoDbObjectPointer<KoDbSection> section(id, KoDb::kForRead);
    KoArray<KoDbGripData*> grips;
    EXPECT_EQ(section->getGripPoints(grips, 1.0, 4, KoGeVector3d(1, 1, 1), 0), Tarn::eOk);
    kodb::test::ViewportSink sink;
    for (int i = 0; i < grips.length(); ++i) {
        const int kind = static_cast<const KoDbImpSection::GripRecord*>(grips[i]->appData())->kind;
        if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end() && grips[i]->viewportDraw())
            grips[i]->viewportDraw()(grips[i], &sink, id, 1, grips[i]->gripPoint(), 4);
        delete grips[i];
    }
    return sink.lines.polygons;
}

TEST(SectionGrips, GlyphsShowUnlessSeenAlongTheNormal)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    // Looking along +y: seen down the z axis the segment arrow is a triangle pointing along +y from its grip.
    const KoDbObjectId flat = addSection(database);
    const auto arrow = glyphsOf(flat, {1});
    ASSERT_EQ(arrow.size(), 1u);
    ASSERT_EQ(arrow[0].size(), 3u);
    // The grip stands at the middle of the line, (5, 0). At 4 pixels a unit the tip is 7 pixels
    // ahead of it (1.75) and the base 5 pixels behind (1.25), with the first corner 4 pixels to
    // the side (1.0).
    EXPECT_TRUE(arrow[0][1].isEqualTo(KoGePoint3d(5, 1.75, 0)));
    EXPECT_TRUE(arrow[0][0].isEqualTo(KoGePoint3d(4, -1.25, 0)));
    // A section standing up from the z axis is seen along its normal: no arrows, but the menu's barred triangle.
    auto* upright = new KoDbSection(pointsOf({{0, 0, 0}, {10, 0, 0}}), KoGeVector3d::kYAxis);
    const KoDbObjectId standing = kodb::test::appendToBlock(database.currentSpaceId(), upright);
    // With y as the vertical direction the normal lies along z, which is also the view direction.
    // An arrow along the normal would shrink to a point there, so kinds 1 and 5 draw nothing, and
    // the menu grip still draws its two polygons.
    EXPECT_TRUE(glyphsOf(standing, {1, 5}).empty());
    EXPECT_EQ(glyphsOf(standing, {6}).size(), 2u);
}

// In perspective a glyph is sized by the pixel size of the host's current viewport, here a pixel to half a unit.
TEST(SectionGrips, GlyphsInPerspectiveTakeTheCurrentViewportsPixelSize)
{
    kodb::test::TestHost host;
    TarnInternalServices services;
    // The host and the services hold plain pointers to objects local to this test, so both are
    // cleared at the end, the viewport first, while the services are still in place.
    host.setInternalServices(&services);
    KoViewport current;
    current.pixelSizeX = 0.5;
    current.pixelSizeY = 0.5;
    services.koSetCurVP(&current);
    KoDbDatabase database;
    const KoDbObjectId flat = addSection(database);
    KoDbObjectPointer<KoDbSection> section(flat, KoDb::kForRead);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(section->getGripPoints(grips, 1.0, 4, KoGeVector3d(1, 1, 1), 0), Tarn::eOk);
    std::vector<KoGePoint3d> arrows[2];
    // The pass without perspective comes first and gives the length to compare with. Both passes
    // use the same grips, which is why these are deleted only after the loop.
    for (const bool perspective : {false, true}) {
        kodb::test::ViewportSink sink;
        sink.sizes.perspective = perspective;
        for (int i = 0; i < grips.length(); ++i)
            if (static_cast<const KoDbImpSection::GripRecord*>(grips[i]->appData())->kind == 1) {
                grips[i]->viewportDraw()(grips[i], &sink, flat, 1, grips[i]->gripPoint(), 4);
                // One arrow is enough, and stopping at the first lets the check below expect
                // exactly one polygon.
                break;
            }
        ASSERT_EQ(sink.lines.polygons.size(), 1u);
        arrows[perspective ? 1 : 0] = sink.lines.polygons[0];
    }
    for (KoDbGripData* grip : grips)
        delete grip;
    // Two pixels a unit in place of the view's four: the arrow is twice as long.
    const double flatLength = arrows[0][1].distanceTo(arrows[0][0]);
    // A pixel is now 0.5 units long and was 0.25 before, so a glyph of the same number of pixels
    // covers twice the length.
    EXPECT_NEAR(arrows[1][1].distanceTo(arrows[1][0]), 2 * flatLength, 1e-9);
    services.koSetCurVP(nullptr);
    host.setInternalServices(nullptr);
}

} // namespace

namespace {

// The markers of the lines count the section-line segments from 2, in drawing as in intersecting.
TEST(SectionPlanes, MarkersNameTheSegmentsAsTheyAreDrawn)
{
    kodb::test::TestHost host;
    KoDbSection section(pointsOf({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {20, 5, 0}}), KoGeVector3d::kZAxis);
    // Crosses the line at x = 15, where only the third segment runs, from (10, 5) to (20, 5).
    // Counting from 2, that segment has marker 4.
    const KoDbLine crossing(KoGePoint3d(15, -10, 0), KoGePoint3d(15, 10, 0));
    KoGePoint3dArray points;
    // With three segments the markers are 2 to 4. Both 0, below them, and 5, above them, are
    // refused as an index and are not treated as a miss.
    EXPECT_EQ(section.intersectWith(&crossing, KoDb::kOnBothOperands, points, 0), Tarn::eInvalidIndex);
    EXPECT_EQ(section.intersectWith(&crossing, KoDb::kOnBothOperands, points, 5), Tarn::eInvalidIndex);
    ASSERT_EQ(section.intersectWith(&crossing, KoDb::kOnBothOperands, points, 4), Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_TRUE(points[0].isEqualTo(KoGePoint3d(15, 5, 0)));
    // Emptied so that the count after the next call cannot include the point found before.
    points.setLogicalLength(0);
    // Marker 2 is the segment from x = 0 to x = 10, which the crossing line misses at x = 15.
    // Neither operand is extended, so the call succeeds and finds nothing.
    ASSERT_EQ(section.intersectWith(&crossing, KoDb::kOnBothOperands, points, 2), Tarn::eOk);
    EXPECT_EQ(points.length(), 0);
    kodb::test::RecordingDraw draw;
    ASSERT_TRUE(section.worldDraw(&draw));
    KoArray<std::int64_t> markers;
    KoArray<KoDbObjectId> ids;
    ASSERT_EQ(section.getGsMarkersAtSubentPath(KoDbFullSubentPath(ids, KoDbSubentId(KoDb::kSubentEdge, 2)), markers),
              Tarn::eOk);
    // Three segments under markers 2 to 4, and the rest of the lines under 5.
    ASSERT_GE(markers.length(), 3);
    EXPECT_EQ(markers[0], 2);
    EXPECT_EQ(markers[2], 4);
}

} // namespace

namespace {

TEST(SectionGrips, TheFlipGripTurnsTheViewAndMirrorsTheBackLine)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId id = addSection(database);
    {
        KoDbObjectPointer<KoDbSection> section(id, KoDb::kForWrite);
        // The boundary state gives the section a back line at y = 10, which the flip has to carry
        // to the other side.
        ASSERT_EQ(section->setState(KoDbSection::kStateBoundary), Tarn::eOk);
    }
    // Collects the grips, closes the section and only then calls the flip grip, whose function
    // gets an id and has to open the section itself in order to change it. The status starts as a
    // value that the function is not expected to return, so a missing flip grip shows up as a
    // failure.
    auto flip = [&]() {
        KoArray<KoDbGripData*> grips;
        {
            KoDbObjectPointer<KoDbSection> section(id, KoDb::kForRead);
            EXPECT_EQ(section->getGripPoints(grips, 1.0, 4, KoGeVector3d(1, 1, 1), 0), Tarn::eOk);
        }
        Tarn::ErrorStatus status = Tarn::eKeyNotFound;
        for (int i = 0; i < grips.length(); ++i) {
            const auto* record = static_cast<const KoDbImpSection::GripRecord*>(grips[i]->appData());
            if (record->kind == 5) {
                status = grips[i]->hotGripFunc()(grips[i], id, 0);
            } else if (record->kind == 0) {
                // The hot function of the first kind of grip refuses the mode given here, so this
                // extra call leaves the section as it was.
                EXPECT_EQ(grips[i]->hotGripFunc()(grips[i], id, 1), Tarn::eInvalidInput);
            }
            delete grips[i];
        }
        return status;
    };
    std::vector<KoGePoint3d> before;
    {
        KoDbObjectPointer<KoDbSection> section(id, KoDb::kForRead);
        before = verticesOf(*section.object());
    }
    // Despite its name, this is the status that a flip that worked gives back; the direction and
    // the vertices checked next prove that the change was made.
    ASSERT_EQ(flip(), Tarn::eAmbiguousInput);
    {
        KoDbObjectPointer<KoDbSection> section(id, KoDb::kForRead);
        EXPECT_TRUE(section->viewingDirection().isEqualTo(-KoGeVector3d::kYAxis));
        // Mirrored in the section line y = 0: the back vertex (10, 10) becomes (10, -10), so the
        // back line stays behind the line as seen in the new direction.
        EXPECT_TRUE(verticesOf(*section.object())[2].isEqualTo(KoGePoint3d(10, -10, 0)));
    }
    ASSERT_EQ(flip(), Tarn::eAmbiguousInput);
    KoDbObjectPointer<KoDbSection> section(id, KoDb::kForRead);
    EXPECT_TRUE(section->viewingDirection().isEqualTo(KoGeVector3d::kYAxis));
    // Two flips cancel out exactly, without tolerance: the mirroring must not let the back line
    // drift.
    EXPECT_EQ(verticesOf(*section.object()), before);
}

} // namespace

TEST(SectionGrips, TheStateMenuOffersTheThreeStatesAndSetsTheChosenOne)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId id = addSection(database);
    KoDbGripRightClickFunc rightClick = nullptr;
    KoArray<KoDbGripData*> grips;
    {
        // The braces close the section before the menu command runs, as that command changes the
        // section's state.
        KoDbObjectPointer<KoDbSection> section(id, KoDb::kForRead);
        ASSERT_EQ(section->getGripPoints(grips, 1.0, 4, KoGeVector3d(1, 1, 1), 0), Tarn::eOk);
    }
    KoDbGripData* menuGrip = nullptr;
    // Finds the menu grip and at the same time checks that no other grip has a right-click
    // function.
    for (int i = 0; i < grips.length(); ++i)
        if (static_cast<const KoDbImpSection::GripRecord*>(grips[i]->appData())->kind == 6)
            menuGrip = grips[i];
        else
            EXPECT_EQ(grips[i]->rightClickFunc(), nullptr);
    ASSERT_NE(menuGrip, nullptr);
    rightClick = menuGrip->rightClickFunc();
    ASSERT_NE(rightClick, nullptr);
    std::vector<KoDbGripMenuItem> menu;
    KoDbGripMenuCommandFunc command = nullptr;
    // Fills the menu and hands back the function that runs its commands. That function takes only
    // the command number, so this call also has to note which section the menu was opened for.
    ASSERT_EQ(rightClick(menuGrip, id, menu, command), Tarn::eOk);
    ASSERT_EQ(menu.size(), 3u);
    // The numbers are fixed and follow the order of the entries: the first is the plane state,
    // checked for a new section, and the third the volume state, as the command below shows.
    EXPECT_EQ(menu[0].commandId, 38914);
    EXPECT_EQ(menu[1].commandId, 38915);
    EXPECT_EQ(menu[2].commandId, 38916);
    EXPECT_TRUE(menu[0].checked) << "a new section is a plane";
    EXPECT_FALSE(menu[1].checked || menu[2].checked);
    EXPECT_FALSE(menu[2].text.empty());
    ASSERT_NE(command, nullptr);
    command(38916);
    {
        KoDbObjectPointer<KoDbSection> section(id, KoDb::kForRead);
        EXPECT_EQ(section->state(), KoDbSection::kStateVolume);
    }
    // The menu's section is forgotten once its command ran: a second command changes nothing.
    command(38914);
    {
        KoDbObjectPointer<KoDbSection> section(id, KoDb::kForRead);
        EXPECT_EQ(section->state(), KoDbSection::kStateVolume);
    }
    // Without an entity there is no state to offer, so the menu is refused. The menu grip is still
    // used here, which is why the grips are deleted only after this call.
    EXPECT_EQ(rightClick(menuGrip, KoDbObjectId::kNull, menu, command), Tarn::eNotImplementedYet);
    for (int i = 0; i < grips.length(); ++i)
        delete grips[i];
}
