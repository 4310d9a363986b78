#include <kodb/attachments/ole/ole_frame.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>

#include "attachments/ole/ole_frame_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>

namespace {

constexpr double kPi = 3.141592653589793;

// Counts up from 7 and wraps from 255 to 0, so 256 bytes or more contain each byte value. The
// content follows from the length, which lets a test build the expected bytes again.
std::vector<std::uint8_t> someBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});
    return bytes;
}

// Lists the corners as upper left, upper right, lower left, lower right: (1, 2, 20, 10) gives (1,
// 12), (21, 12), (1, 2), (21, 2). A negative width swaps left and right, which one test uses to
// get a rectangle that is refused.
CRectangle3d rectangle(double x, double y, double width, double height)
{
    return {KoGePoint3d(x, y + height, 0), KoGePoint3d(x + width, y + height, 0), KoGePoint3d(x, y, 0),
            KoGePoint3d(x + width, y, 0)};
}

/// A frame in model space with a stand-in item over (x, y, width, height).
KoDbObjectId addFrame(KoDbDatabase& database, const std::vector<std::uint8_t>& bytes, const CRectangle3d& at)
{
    auto* frame = new KoDbOle2Frame;
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), frame);
    // The frame belongs to the database once it is appended, so it is opened by its id from here
    // on and not through the raw pointer.
    KoDbObjectPointer<KoDbOle2Frame> open(id, KoDb::kForWrite);
    // Lives until the end of this function, while the frame goes on answering for its item: it
    // holds a copy of its own.
    const KoDbOleStandInItem item(bytes, u"WordPad Document");
    EXPECT_EQ(open->setOleClientItem(&item), Tarn::eOk);
    // The rectangle set here also becomes the original size, against which the scales in percent
    // are counted.
    EXPECT_EQ(open->setPosition(at), Tarn::eOk);
    return id;
}

TEST(OleFrames, DataRecordsGoWithTheirLastReference)
{
    KoDbOleFrame first;
    KoDbOleFrame second;
    // Creating a record adds no reference; each frame that binds it adds one, hence the count of 2
    // below. The record goes with the last reference, so nothing deletes it here.
    auto* record = new CBlob(someBytes(10), 1, KoDbObjectId::kNull);
    ASSERT_EQ(first.setOleObject(record), Tarn::eOk);
    ASSERT_EQ(second.setOleObject(record), Tarn::eOk);
    EXPECT_EQ(record->referenceCount(), 2u);
    // Binding another record drops only this frame's reference: the other frame still reads the bytes.
    ASSERT_EQ(first.setOleObject(new CBlob(someBytes(3), 1, KoDbObjectId::kNull)), Tarn::eOk);
    EXPECT_EQ(record->referenceCount(), 1u);
    EXPECT_EQ(second.getOleObject()->bytes(), someBytes(10));
}

TEST(OleFrames, TheRectangleSizesAndScalesComeFromTheItem)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addFrame(database, someBytes(4), rectangle(1, 2, 20, 10));
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
    EXPECT_EQ(frame->wcsWidth(), 20);
    EXPECT_EQ(frame->wcsHeight(), 10);
    double width = 0;
    double height = 0;
    ASSERT_EQ(kodbOleGetOriginalWidthHeight(frame.object(), width, height), Tarn::eOk);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 10);

    // A locked aspect keeps 2:1; an unlocked one changes the height alone.
    ASSERT_EQ(frame->setWcsHeight(5), Tarn::eOk);
    EXPECT_EQ(frame->wcsWidth(), 10);
    EXPECT_EQ(frame->scaleHeight(), 50);
    ASSERT_EQ(frame->setLockAspect(0), Tarn::eOk);
    ASSERT_EQ(frame->setWcsHeight(8), Tarn::eOk);
    EXPECT_EQ(frame->wcsWidth(), 10);
    // Percent of the original width and not of the current one: 200 percent of 20 is 40, although
    // the width is 10 just before.
    ASSERT_EQ(frame->setScaleWidth(200), Tarn::eOk);
    EXPECT_EQ(frame->wcsWidth(), 40);
    for (const double bad : {0.0, -1.0}) {
        EXPECT_EQ(frame->setWcsWidth(bad), Tarn::eInvalidInput);
        EXPECT_EQ(frame->setScaleHeight(bad), Tarn::eInvalidInput);
    }
    // Width -3 puts the right corners to the left of the left ones. A refused rectangle or size
    // leaves the frame as it was, still 40 wide.
    EXPECT_EQ(frame->setPosition(rectangle(0, 0, -3, 4)), Tarn::eInvalidInput);
    EXPECT_EQ(frame->wcsWidth(), 40);

    // Moves the frame without resizing it.
    ASSERT_EQ(frame->setLocation(KoGePoint3d(100, 100, 0)), Tarn::eOk);
    KoGePoint3d location;
    ASSERT_EQ(frame->getLocation(location), Tarn::eOk);
    EXPECT_EQ(location, KoGePoint3d(100, 100, 0));
    EXPECT_EQ(frame->wcsWidth(), 40);

    // 3 switches the automatic choice on and reads back as quality 1. The 0 below is a quality of
    // its own and switches the automatic choice off.
    frame->setAutoOutputQuality(3);
    EXPECT_EQ(frame->outputQuality(), 1);
    EXPECT_EQ(frame->autoOutputQuality(), 1);
    frame->setAutoOutputQuality(0);
    EXPECT_EQ(frame->outputQuality(), 0);
    EXPECT_EQ(frame->autoOutputQuality(), 0);
}

TEST(OleFrames, EveryMatrixMovesTheFrame)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addFrame(database, someBytes(4), rectangle(2, 0, 4, 2));
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);

    // A scaling about the origin has no translation and still counts.
    ASSERT_EQ(frame->transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_EQ(frame->wcsWidth(), 8);
    KoGePoint3d location;
    ASSERT_EQ(frame->getLocation(location), Tarn::eOk);
    // The location is the lower left corner: (2, 0) doubled is (4, 0).
    EXPECT_EQ(location, KoGePoint3d(4, 0, 0));

    // A turn of 150 degrees about the origin carries the centre along and is kept whole as the rotation.
    const double turn = 150.0 * kPi / 180.0;
    ASSERT_EQ(frame->transformBy(KoGeMatrix3d::rotation(turn, KoGeVector3d::kZAxis)), Tarn::eOk);
    EXPECT_NEAR(frame->rotation(), turn, 1e-12);
    EXPECT_EQ(frame->wcsWidth(), 8);
    ASSERT_EQ(frame->getLocation(location), Tarn::eOk);
    // After the scaling the frame spans (4, 0) to (12, 4), so its centre is (8, 2). The turn takes
    // it to about (-7.93, 2.27).
    const KoGePoint3d centre = KoGeMatrix3d::rotation(turn, KoGeVector3d::kZAxis) * KoGePoint3d(8, 2, 0);
    // The location ignores the rotation: it is the lower left corner of the unturned 8 by 4
    // rectangle around the centre, so half the width and half the height are taken off.
    EXPECT_NEAR(location.x, centre.x - 4, 1e-9);
    EXPECT_NEAR(location.y, centre.y - 2, 1e-9);
    ASSERT_EQ(frame->setRotation(0.0), Tarn::eOk);
    EXPECT_NEAR(frame->rotation(), 0.0, 1e-12);

    // The chosen text size follows the frame's height through a scale, and a quarter or half turn keeps it.
    ASSERT_EQ(kodbOleSetSelectedTextSizeInTarnUnits(frame.object(), 2.5), Tarn::eOk);
    ASSERT_EQ(frame->transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    double size = 0;
    ASSERT_EQ(kodbOleGetSelectedTextSizeInTarnUnits(frame.object(), size), Tarn::eOk);
    EXPECT_NEAR(size, 5.0, 1e-12);
    // The turns add up: a quarter first, then a half on top of it. The size must follow the height
    // along the frame's own side, because the extent along the world's y axis changes with a
    // quarter turn.
    for (const double quarterTurns : {1.0, 2.0}) {
        ASSERT_EQ(frame->transformBy(KoGeMatrix3d::rotation(quarterTurns * kPi / 2, KoGeVector3d::kZAxis)), Tarn::eOk);
        ASSERT_EQ(kodbOleGetSelectedTextSizeInTarnUnits(frame.object(), size), Tarn::eOk);
        EXPECT_NEAR(size, 5.0, 1e-12) << quarterTurns;
    }
}

// Expects the values that the test below sets: quality 2, an unlocked aspect, a quarter turn and a
// size of 3 by 2. The frame is looked up by its handle because its id in the read database is
// another one.
void expectBytes(KoDbDatabase& database, const KoDbObjectId& id, const std::vector<std::uint8_t>& bytes)
{
    KoDbObjectId backId;
    ASSERT_EQ(database.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbOle2Frame> read(backId, KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    // No host here makes items of the bytes: the frame keeps them as they came.
    ASSERT_NE(read->getOleObject(), nullptr);
    EXPECT_EQ(read->getOleObject()->bytes(), bytes);
    EXPECT_EQ(read->outputQuality(), 2);
    // The properties that the drawing file does not hold come back from the frame's extended data.
    EXPECT_EQ(read->lockAspect(), 0);
    EXPECT_NEAR(read->rotation(), kPi / 2, 1e-12);
    double width = 0;
    double height = 0;
    ASSERT_EQ(kodbOleGetOriginalWidthHeight(read.object(), width, height), Tarn::eOk);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
}

TEST(OleFrames, TheBytesSurviveDrawingAndExchangeFilesUnchanged)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // More than one exchange chunk, and not a multiple of one.
    const std::vector<std::uint8_t> bytes = someBytes(301);
    const KoDbObjectId id = addFrame(database, bytes, rectangle(0, 0, 3, 2));
    {
        // The scope closes the frame before the database is saved.
        KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
        frame->setOutputQuality(2);
        ASSERT_EQ(frame->setLockAspect(0), Tarn::eOk);
        ASSERT_EQ(frame->setRotation(kPi / 2), Tarn::eOk);
        // The block of properties is rebuilt in place, once, after the other items of the application.
        resbuf* chain = frame->xData(u"TARN");
        int blocks = 0;
        for (const resbuf* item = chain; item; item = item->rbnext)
            if (item->restype == 1000 && std::u16string_view(item->resval.rstring) == u"OLEBEGIN")
                ++blocks;
        (void)koutRelRb(chain);
        // Several properties were changed above, and still there must be a single block: a change
        // replaces the block and does not append another.
        EXPECT_EQ(blocks, 1);
    }
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        expectBytes(back, id, bytes);
        // What was read is written again as it was.
        KoDbDatabase again(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(back, version, folder, again));
        expectBytes(again, id, bytes);
    }
    // The exchange writer takes a maintenance release besides the version. Each pair has to bring
    // back the same bytes and properties.
    const std::pair<int, int> versions[] = {{27, 53}, {25, 104}, {23, 18}, {22, 0}};
    for (const auto& [version, maintenance] : versions) {
        SCOPED_TRACE(version);
        const std::u16string name = folder.path("ole.ztx").u16string();
        ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, static_cast<KoDb::KoDbZsfVersion>(version),
                                      static_cast<KoDb::MaintenanceReleaseVersion>(maintenance)),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        expectBytes(back, id, bytes);
    }
}

TEST(OleFrames, UndoGivesBackTheItemAndItsRectangle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addFrame(database, someBytes(9), rectangle(0, 0, 6, 3));
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // Opens the command that undoCommand(1) takes back; the frame was added before it and so
    // stays.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
        // The locked aspect makes this 12 by 6, so the undo has to restore the whole rectangle and
        // not just a width.
        ASSERT_EQ(frame->setWcsWidth(12), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForRead);
    EXPECT_EQ(frame->wcsWidth(), 6);
    // The undo must not lose the item: it is still bound and gives the same bytes.
    ASSERT_NE(frame->getOleClientItem(), nullptr);
    EXPECT_EQ(frame->getOleClientItem()->serialize(), someBytes(9));
}

TEST(OleFrames, GripsScaleAboutTheOppositeCornerAndEdgesAreSubEntities)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addFrame(database, someBytes(4), rectangle(0, 0, 4, 2));
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(frame->getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_EQ(grips.length(), 4);
    // Grip 0 is the lower left corner and grip 2 the upper right one.
    EXPECT_EQ(grips[2], KoGePoint3d(4, 2, 0));

    // Grip 0 (lower left) moves by (-4, -1): sides scale by 2 and 1.5, a locked aspect takes the larger, about
    // the upper right corner.
    KoArray<std::int32_t> moved;
    moved.append(0);
    ASSERT_EQ(frame->moveGripPointsAt(moved, KoGeVector3d(-4, -1, 0)), Tarn::eOk);
    // 4 by 2 times 2 is 8 by 4. With the upper right corner held at (4, 2), the lower left one
    // lands on (4 - 8, 2 - 4) = (-4, -2).
    EXPECT_NEAR(frame->wcsWidth(), 8, 1e-9);
    EXPECT_NEAR(frame->wcsHeight(), 4, 1e-9);
    KoGePoint3d location;
    ASSERT_EQ(frame->getLocation(location), Tarn::eOk);
    EXPECT_NEAR(location.x, -4, 1e-9);
    EXPECT_NEAR(location.y, -2, 1e-9);

    KoArray<std::int64_t> markers;
    ASSERT_EQ(frame->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentEdge, 3)), markers),
              Tarn::eOk);
    // Markers count from 1 and edges from 0, so edge 3 has marker 4. Edge 4 does not exist, and a
    // face is refused by its type.
    EXPECT_EQ(markers[0], 4);
    EXPECT_EQ(frame->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentEdge, 4)), markers),
              Tarn::eInvalidInput);
    EXPECT_EQ(frame->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentFace, 0)), markers),
              Tarn::eWrongSubentityType);
    // The midpoint of the top edge (marker 2), and the location.
    KoGePoint3dArray snaps;
    ASSERT_EQ(frame->getOsnapPoints(2, 2, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    // The top edge now runs from x = -4 to x = 4 at y = 2, which puts its midpoint at x = 0.
    EXPECT_EQ(snaps[0], KoGePoint3d(0, 2, 0));
    EXPECT_EQ(frame->getOsnapPoints(7, 1, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    // Snap points are appended: the midpoint of the call before is still at index 0 and the
    // location follows at index 1.
    EXPECT_EQ(snaps[1], KoGePoint3d(-4, -2, 0));
    EXPECT_EQ(frame->getOsnapPoints(2, 5, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), snaps, ids),
              Tarn::eInvalidInput);
    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    ASSERT_EQ(frame->getSubentPathsAtGsMarker(KoDb::kSubentVertex, 4, KoGePoint3d(), KoGeMatrix3d(), count, paths),
              Tarn::eOk);
    ASSERT_EQ(count, 2);
    // Marker 4 is edge 3, the last one, which closes the outline from vertex 3 back to vertex 0.
    EXPECT_EQ(paths[0].subentId().index(), 3);
    EXPECT_EQ(paths[1].subentId().index(), 0);
    // The caller owns the array of paths.
    delete[] paths;
    EXPECT_EQ(frame->getSubentPathsAtGsMarker(KoDb::kSubentEdge, 0, KoGePoint3d(), KoGeMatrix3d(), count, paths),
              Tarn::eInvalidInput);
    // The returned entity is a new object that belongs to the caller, hence the unique_ptr.
    std::unique_ptr<KoDbEntity> edge(frame->subentPtr(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentEdge, 0))));
    ASSERT_NE(KoDbLine::cast(edge.get()), nullptr);
    // Edge 0 is the left side and runs upward, from (-4, -2) to (-4, 2).
    EXPECT_EQ(KoDbLine::cast(edge.get())->endPoint(), KoGePoint3d(-4, 2, 0));
}

TEST(OleFrames, ReleasesBefore2000KeepTheQualityInExtendedData)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addFrame(database, someBytes(4), rectangle(0, 0, 4, 2));
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
    KoDbObjectId replace;
    bool exchange = false;
    std::uint8_t quality = 0;
    frame->setOutputQuality(1);
    // No replacement object is made: the frame itself is saved, and the quality, if it has to be
    // kept, goes into its own extended data. Quality 1 writes nothing, so there is nothing to take
    // below.
    EXPECT_EQ(frame->decomposeForSave(KoDb::kZsfR14, replace, exchange), nullptr);
    EXPECT_FALSE(kodb::takeOldOutputQuality(*frame.object(), quality));
    frame->setOutputQuality(2);
    (void)frame->decomposeForSave(KoDb::kZsfR14, replace, exchange);
    ASSERT_TRUE(kodb::takeOldOutputQuality(*frame.object(), quality));
    // The old form uses numbers of its own: quality 2 is kept as 4.
    EXPECT_EQ(quality, 4);
    // The pair is taken away with the reading, the property block stays.
    EXPECT_FALSE(kodb::takeOldOutputQuality(*frame.object(), quality));
    EXPECT_EQ(frame->lockAspect(), 1);
}

TEST(OleFrames, ACreatedFrameHoldsACopyOfTheItemAndItsFontSettings)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The last argument is the type that getType answers below.
    const KoDbOleStandInItem item(someBytes(5), u"Bitmap Image", 3);
    KoDbOle2Frame* frame = nullptr;
    // A null layer is refused; the same call with layer zero succeeds.
    EXPECT_EQ(kodbiCreateOle2Object(&item, &database, database.currentSpaceId(), KoDbObjectId::kNull, frame),
              Tarn::eInvalidInput);
    ASSERT_EQ(kodbiCreateOle2Object(&item, &database, database.currentSpaceId(), database.layerZero(), frame),
              Tarn::eOk);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->getOleClientItem(), &item);
    EXPECT_EQ(frame->getType(), 3);
    // The copy has been told the id of its frame while the frame was created.
    EXPECT_EQ(frame->getOleClientItem()->recordedObjectId(), frame->objectId());
    // A second item is refused while one is bound.
    EXPECT_EQ(frame->setOleClientItem(&item), Tarn::eInvalidInput);

    ASSERT_EQ(kodbOleSetSelectedFontName(frame, u"Arial"), Tarn::eOk);
    ASSERT_EQ(kodbOleSetSelectedTextSizeInTarnUnits(frame, 2.5), Tarn::eOk);
    // Setting the rectangle leaves the chosen text size at 2.5. The change of the height from 2 to
    // 4 after it doubles the size to 5.0.
    ASSERT_EQ(frame->setPosition(rectangle(0, 0, 4, 2)), Tarn::eOk);
    ASSERT_EQ(frame->setWcsHeight(4), Tarn::eOk);
    const char16_t* name = nullptr;
    ASSERT_EQ(kodbOleGetSelectedFontName(frame, name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"Arial");
    double size = 0;
    ASSERT_EQ(kodbOleGetSelectedTextSizeInTarnUnits(frame, size), Tarn::eOk);
    EXPECT_EQ(size, 5.0);
    EXPECT_EQ(kodbOleGetSelectedTextSizeInTarnUnits(nullptr, size), Tarn::eNullEntityPointer);
    // The created frame is handed out open, so the caller has to close it.
    EXPECT_EQ(frame->close(), Tarn::eOk);
}

} // namespace

TEST(OleFrames, ThePixelRectangleIsKeptAndScalesTheDirections)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addFrame(database, someBytes(4), rectangle(0, 0, 4, 2));
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
    // The first rectangle has no width, as left and right are both 10. The second has its top, 0,
    // below its bottom, 50: the top has to be the larger number here.
    for (const RECT bad : {RECT{10, 50, 10, 0}, RECT{10, 0, 90, 50}})
        EXPECT_EQ(frame->setPosition(bad), Tarn::eInvalidInput);
    ASSERT_EQ(frame->setPosition(RECT{10, 50, 90, 0}), Tarn::eOk);
    RECT back{};
    frame->position(back);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.top, 50);
    EXPECT_EQ(back.right, 90);
    EXPECT_EQ(back.bottom, 0);
    // The pixel-scaled width direction is the unit width direction times the pixel width.
    EXPECT_EQ(KoDbImpOle2Frame::of(frame.object())->scaledWidthDirection, KoGeVector3d(80, 0, 0));
    // The pixel rectangle does not touch the size in the drawing, which stays 4.
    EXPECT_EQ(frame->wcsWidth(), 4);

    KoDbEntity* copy = nullptr;
    KoGeMatrix3d stretch;
    // Doubles x and leaves y and z, so the scaling is not uniform. The copy is refused and the
    // pointer stays null.
    stretch(0, 0) = 2.0;
    EXPECT_EQ(frame->getTransformedCopy(stretch, copy), Tarn::eCannotScaleNonUniformly);
    EXPECT_EQ(copy, nullptr);
}

TEST(OleFrames, TheBorderHitTestAndIntersectionsFollowTheOutline)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_EQ(database.setOleFrame(2), Tarn::eOk);
    const KoDbObjectId id = addFrame(database, someBytes(4), rectangle(1, 1, 4, 2));
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);

    // Before any viewport draw the content was not drawn, so nothing is hit.
    EXPECT_EQ(kodbOleHitTest(frame.object(), KoGePoint3d(2, 2, 0), -KoGeVector3d::kZAxis), Tarn::eNotApplicable);
    kodb::test::ViewportSink sink;
    // Has to run before the hit tests below, which depend on the content having been drawn.
    frame->viewportDraw(&sink);
    ASSERT_EQ(sink.lines.polylines.size(), 4u);
    // Each edge is a polyline of its own; the first is the left one, from the lower left corner
    // upward.
    EXPECT_EQ(sink.lines.polylines[0], (std::vector<KoGePoint3d>{KoGePoint3d(1, 1, 0), KoGePoint3d(1, 3, 0)}));
    struct Case
    {
        KoGePoint3d point;
        KoGeVector3d view;
        Tarn::ErrorStatus expected;
    };
    // The frame covers x from 1 to 5 and y from 1 to 3. The second point is 7 above the plane and
    // is carried along the view onto it, and a view from the other side counts too. x = 6 and y =
    // 0.5 are outside. A view along x runs parallel to the frame and never meets it, which is an
    // input error and not a miss.
    for (const Case& c : {Case{KoGePoint3d(2, 2, 0), -KoGeVector3d::kZAxis, Tarn::eOk},
                          Case{KoGePoint3d(4.5, 2.5, 7), KoGeVector3d::kZAxis, Tarn::eOk},
                          Case{KoGePoint3d(6, 2, 0), -KoGeVector3d::kZAxis, Tarn::eOutOfRange},
                          Case{KoGePoint3d(2, 0.5, 0), -KoGeVector3d::kZAxis, Tarn::eOutOfRange},
                          Case{KoGePoint3d(2, 2, 0), KoGeVector3d::kXAxis, Tarn::eInvalidInput}})
        EXPECT_EQ(kodbOleHitTest(frame.object(), c.point, c.view), c.expected);

    // A line across the frame meets two of its edges.
    const KoDbLine across(KoGePoint3d(0, 2, 0), KoGePoint3d(10, 2, 0));
    KoGePoint3dArray points;
    ASSERT_EQ(frame->intersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eOk);
    ASSERT_EQ(points.length(), 2);
    // Compares the smaller and the larger x, so the order of the two points does not matter.
    EXPECT_NEAR(std::min(points[0].x, points[1].x), 1.0, 1e-9);
    EXPECT_NEAR(std::max(points[0].x, points[1].x), 5.0, 1e-9);

    // Saved for a proxy, the frame is one open polyline of its corners.
    kodb::test::RecordingDraw proxy;
    frame->saveAs(&proxy, KoDb::kSaveForProxy);
    ASSERT_EQ(proxy.lines().size(), 1u);
    // rfind with position 0 tests for the beginning of the line. The four corners appear once
    // each, without a return to the first.
    EXPECT_EQ(proxy.lines()[0].rfind("polyline 1,1,0 1,3,0 5,3,0 5,1,0", 0), 0u) << proxy.lines()[0];

    // With OLEFRAME 0 there is no border and no hit.
    ASSERT_EQ(database.setOleFrame(0), Tarn::eOk);
    // A fresh sink, because the first one still holds the four edges drawn before.
    kodb::test::ViewportSink hidden;
    frame->viewportDraw(&hidden);
    EXPECT_TRUE(hidden.lines.polylines.empty());
    EXPECT_EQ(kodbOleHitTest(frame.object(), KoGePoint3d(2, 2, 0), -KoGeVector3d::kZAxis), Tarn::eNotApplicable);
}

TEST(OleFrames, TheListingNamesTypeSizeAndQuality)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_EQ(database.setOleFrame(1), Tarn::eOk);
    const KoDbObjectId id = addFrame(database, someBytes(4), rectangle(1, 1, 4, 2));
    KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
    frame->setAutoOutputQuality(3);
    frame->list();
    const std::string automatic = kodb::test::narrow(host.output());
    for (const char* expected :
         {"OLE2FRAME", "Embedded", "WordPad Document", "Width:", "Automatic", "Frames shown: Yes"})
        EXPECT_NE(automatic.find(expected), std::string::npos) << expected << " in " << automatic;
    frame->setAutoOutputQuality(2);
    frame->list();
    // The host's output grows with each listing, so the length of the first is cut off; otherwise
    // its "Automatic" would be found in the check below.
    const std::string chosen = kodb::test::narrow(host.output()).substr(automatic.size());
    EXPECT_NE(chosen.find("High graphics"), std::string::npos) << chosen;
    EXPECT_EQ(chosen.find("Automatic"), std::string::npos) << chosen;
}

/// An item whose state the exchange format keeps under 72.
class StatefulItem : public KoDbOleStandInItem
{
public:
    using KoDbOleStandInItem::KoDbOleStandInItem;
    // Answers 5 to one argument and 0 to the rest, so the 5 in the file can be traced to this
    // item.
    std::int16_t exchangeQuery(std::int32_t argument) const override { return argument == 1 ? 5 : 0; }
    KoDbOleClientItem* clone() const override { return new StatefulItem(*this); }
};

TEST(OleFrames, ExchangeFilesKeepTheItemStateAndCopiesTheAspectLock)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* frame = new KoDbOle2Frame;
    // The flag is 0 as long as no item is bound and becomes 1 with the item below.
    EXPECT_EQ(frame->oleFlag(), 0);
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), frame);
    {
        KoDbObjectPointer<KoDbOle2Frame> open(id, KoDb::kForWrite);
        const StatefulItem item(someBytes(4), u"Bitmap Image");
        ASSERT_EQ(open->setOleClientItem(&item), Tarn::eOk);
        EXPECT_EQ(open->oleFlag(), 1);
        ASSERT_EQ(open->setPosition(rectangle(0, 0, 3, 2)), Tarn::eOk);
        ASSERT_EQ(open->setLockAspect(0), Tarn::eOk);
    }
    kodb::test::TempFolder folder;
    const std::u16string name = folder.path("state.ztx").u16string();
    ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent), Tarn::eOk);
    std::ifstream in(folder.path("state.ztx"));
    std::string text;
    // Drops blanks and carriage returns, so the search below does not depend on how group codes
    // are padded or lines are ended.
    for (std::istreambuf_iterator<char> c(in); c != std::istreambuf_iterator<char>(); ++c)
        if (*c != ' ' && *c != '\r')
            text += *c;
    // The search for the state begins here, so that a group 72 of an earlier object does not
    // count.
    const std::size_t subclass = text.find("KoDbOle2Frame");
    ASSERT_NE(subclass, std::string::npos);
    EXPECT_NE(text.find("\n72\n5\n", subclass), std::string::npos) << text.substr(subclass, 200);

    KoDbObjectPointer<KoDbOle2Frame> source(id, KoDb::kForRead);
    // A frame outside any database, which starts with a locked aspect; the 0 after copyFrom must
    // therefore come from the source.
    KoDbOle2Frame copy;
    EXPECT_EQ(copy.lockAspect(), 1);
    ASSERT_EQ(copy.copyFrom(source.object()), Tarn::eOk);
    EXPECT_EQ(copy.lockAspect(), 0);
    const KoDbLine line;
    // A line is no frame, so there is nothing to copy from it.
    EXPECT_EQ(copy.copyFrom(&line), Tarn::eInvalidInput);
}

namespace {

/// A stand-in item that writes down what its frame tells it.
class ListeningItem : public KoDbOleStandInItem
{
public:
    // Keeps just the pointer to the test's vector, which has to outlive the item and its clones.
    explicit ListeningItem(std::vector<bool>* erasures) : KoDbOleStandInItem({1, 2}, u"Listening"), mErasures(erasures)
    {}
    // The clone copies the pointer, so what the frame's own copy hears ends up in the same vector.
    KoDbOleClientItem* clone() const override { return new ListeningItem(*this); }
    void frameErased(bool erasing) override { mErasures->push_back(erasing); }

private:
    std::vector<bool>* mErasures;
};

// Counts by address and does not look into the record, which may be gone by the time of the call.
std::size_t listed(const KoDbGlobals* globals, const CBlob* record)
{
    const std::vector<CBlob*> records = globals->oleRecords();
    return static_cast<std::size_t>(std::count(records.begin(), records.end(), record));
}

} // namespace

TEST(OleFrames, KeptBytesAreListedWithTheDocumentUntilTheFrameOrItsDocumentGoes)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addFrame(database, someBytes(12), rectangle(0, 0, 3, 2));
    kodb::test::TempFolder folder;
    // The two product codes differ in what happens to the record when the database goes.
    for (const std::int32_t productCode : {KoDbHostApplicationServices::kDatabaseOnlyProductCode, 2}) {
        SCOPED_TRACE(productCode);
        // Set before the file is read, so that reading and closing run under the same code.
        host.setProductCode(productCode);
        // On the heap, so that the database can be destroyed in the middle of the test.
        auto back = std::make_unique<KoDbDatabase>(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfCurrent, folder, *back));
        // Fetched while the database exists and used after it is destroyed: the list of records
        // outlives the database.
        KoDbGlobals* globals = getGlobalsOf(back.get());
        KoDbObjectId backId;
        ASSERT_EQ(back->getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        CBlob* record = nullptr;
        {
            KoDbObjectPointer<KoDbOle2Frame> read(backId, KoDb::kForRead);
            record = read->getOleObject();
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(listed(globals, record), 1u);
            // Two owners hold the record, so it can outlast either of them.
            EXPECT_EQ(record->referenceCount(), 2u) << "the list's and the frame's";
        }
        const std::size_t before = globals->oleRecords().size();
        back.reset();
        // A host of the database alone takes the record off the list with its frame; another keeps it listed.
        EXPECT_EQ(globals->oleRecords().size(), productCode == 2 ? before : before - 1);
        // The record may be looked into with this code alone: here the list still holds its one
        // reference. With the other code both references are gone and the record with them.
        if (productCode == 2) {
            EXPECT_EQ(listed(globals, record), 1u);
            EXPECT_EQ(record->referenceCount(), 1u);
        }
    }
}

TEST(OleFrames, AFrameTellsItsItemBeforeItIsErasedOrUnerased)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), new KoDbOle2Frame);
    std::vector<bool> erasures;
    {
        KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite);
        // A local item that ends with the scope; the copy in the frame does the listening, also in
        // the second scope.
        const ListeningItem item(&erasures);
        ASSERT_EQ(frame->setOleClientItem(&item), Tarn::eOk);
        ASSERT_EQ(frame->erase(), Tarn::eOk);
    }
    {
        // The last argument allows an erased object to be opened, which is needed to take the
        // erasing back.
        KoDbObjectPointer<KoDbOle2Frame> frame(id, KoDb::kForWrite, true);
        ASSERT_EQ(frame->erase(false), Tarn::eOk);
    }
    // One note for each call, in order: true for the erasing, false for taking it back.
    EXPECT_EQ(erasures, (std::vector<bool>{true, false}));
}

namespace {

/// A host that makes stand-in items of any bytes.
class StandInItems : public KoDbOleItemHost
{
public:
    KoDbOleClientItem* readItem(const KoDbObjectId&, const std::vector<std::uint8_t>& bytes, std::int32_t) override
    {
        // Hands over a new item on each call; with this host, frames read from a file hold an
        // item.
        return new KoDbOleStandInItem(bytes, u"Read");
    }
};

} // namespace

TEST(OleFrames, AnItemReadFromAnExchangeFileLearnsItsFramesIdOnlyInADrawingThatIsWorkedOn)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addFrame(database, someBytes(8), rectangle(0, 0, 2, 1));
    kodb::test::TempFolder folder;
    const std::u16string name = folder.path("frame.ztx").u16string();
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    StandInItems items;
    // The host is set for the whole process and not for one database, so it is taken away again at
    // the end, before the local object goes.
    kodbSetOleItemHost(&items);
    for (const bool worked : {false, true}) {
        SCOPED_TRACE(worked);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        // Kept in order to restore it at the end of the round, before the database read here is
        // destroyed.
        KoDbDatabase* before = host.workingDatabase();
        if (worked)
            host.setWorkingDatabase(&back);
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        {
            // Opening for write and closing again is the whole step: it gives the frame the
            // occasion to tell its item the id. In a database that is not the working one the item
            // must still have the null id afterwards.
            KoDbObjectPointer<KoDbOle2Frame> frame(backId, KoDb::kForWrite);
        }
        KoDbObjectPointer<KoDbOle2Frame> frame(backId, KoDb::kForRead);
        ASSERT_NE(frame->getOleClientItem(), nullptr);
        EXPECT_EQ(frame->getOleClientItem()->recordedObjectId(), worked ? backId : KoDbObjectId::kNull);
        (void)frame.close();
        // The frame is closed just before, while its own database is still the working one.
        host.setWorkingDatabase(before);
    }
    kodbSetOleItemHost(nullptr);
}
