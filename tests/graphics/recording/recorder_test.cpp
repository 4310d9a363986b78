/*
 * Runs lambdas as drawables through ProxyContextImp and checks what ends up in a
 * KoGiCommandBuffer. The calls a lambda makes on its world draw become records, whose kind and
 * length depend on the format version passed to record. The tests read them back as raw bytes at
 * fixed offsets, as pairs of size and opcode, or by replaying the buffer with drawIt into a
 * RecordingDraw, whose text lines can be compared. Some also write the buffer to a
 * KoDbZsfCopyFiler, rewind it and read it into a second buffer, which must agree with the first.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/graphics/interface/clip_boundary.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/record_opcodes.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/objects/materials/material_values.h>

#include "database/filers/in_process/copy_filer.h"
#include "graphics/recording/recording_hooks.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using kodb::test::RecordingDraw;

namespace {

// A drawable whose drawing is a function of the test.
class TestDrawable : public KoGiDrawable
{
public:
    explicit TestDrawable(std::function<void(KoGiWorldDraw&)> draw) : mDraw(std::move(draw)) {}
    bool worldDraw(KoGiWorldDraw* draw) override
    {
        mDraw(*draw);
        return true;
    }

private:
    std::function<void(KoGiWorldDraw&)> mDraw;
};

// What most tests need to make one recording and look at it: record fills the buffer, and the
// other members stay open to the test for setting up the database or replaying.
struct Recording
{
    // Stands first because members are built in this order and destroyed in reverse: the host
    // exists before the database and until after it is gone.
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    KoGiCommandBuffer buffer;

    // The drawable and the context last for this one call, so whatever the test checks afterwards
    // must already be in the buffer. Tests that leave the version out record for 27, the highest
    // one used here.
    Tarn::ErrorStatus record(std::function<void(KoGiWorldDraw&)> draw, std::int32_t version = 27)
    {
        TestDrawable drawable(std::move(draw));
        ProxyContextImp context;
        return context.record(&drawable, &buffer, &database, version);
    }
    // Flattens the buffer to size, opcode, size, opcode and so on, so that a whole recording
    // compares with one list. Record i stands at 2i and 2i + 1, and an empty list means that
    // nothing was recorded.
    std::vector<std::uint32_t> sizesAndOpcodes() const
    {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < buffer.recordCount(); ++i) {
            std::uint32_t size = 0, opcode = 0;
            // A record starts with a head of 8 bytes that holds the opcode at offset 4; its fields
            // follow from offset 8. The size given back counts the head, so a record without
            // fields has size 8. The opcode is copied out with memcpy because a byte pointer
            // promises no alignment for a 32-bit read.
            const std::uint8_t* r = buffer.record(i, &size);
            std::memcpy(&opcode, r + 4, 4);
            out.insert(out.end(), {size, opcode});
        }
        return out;
    }
};

// A right triangle in the xy plane, shared by the polylines and shells below. The expected sizes
// depend on there being three points, and some expected replay lines spell out these coordinates,
// so a change here has to be carried into them.
const KoGePoint3d kPoints[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
const KoGeVector3d kUp(0, 0, 1);

} // namespace

TEST(Recorder, RecordsNothingForADrawableThatDrawsNothing)
{
    Recording r;
    ASSERT_EQ(r.record([](KoGiWorldDraw&) {}), Tarn::eOk);
    // The 8 bytes are the head of the buffer itself, which is there even without records. The
    // packed form read further down starts with it too, hence the + 8 there.
    EXPECT_EQ(r.buffer.totalSize(), 8u);
    ProxyContextImp context;
    TestDrawable drawable([](KoGiWorldDraw&) {});
    // A missing database and a missing drawable are both reported by status, with the same code.
    EXPECT_EQ(context.record(&drawable, &r.buffer, nullptr), Tarn::eNullObjectPointer);
    EXPECT_EQ(context.record(nullptr, &r.buffer, &r.database), Tarn::eNullObjectPointer);
}

// The same call may give another record, or none, for another version. A call that can't be
// recorded still lets record return eOk, so the cases tell the difference by the list and not by
// the status.
TEST(Recorder, LaysRecordsOutForTheVersion)
{
    auto polyline = [](KoGiWorldDraw& d) { (void)d.geometry().polyline(3, kPoints, &kUp, 5); };
    auto text = [](KoGiWorldDraw& d) {
        (void)d.geometry().text(kPoints[0], kUp, KoGeVector3d(1, 0, 0), 1, 1, 0, u"abc");
    };
    struct Case
    {
        const char* what;
        std::function<void(KoGiWorldDraw&)> draw;
        std::int32_t version;
        std::vector<std::uint32_t> expected;
    };
    // The sizes add up from the fields. A polyline takes 8 for the head, 4 for the count and 3 *
    // 24 for the points, which is 84; the normal adds 24 and makes 108, with no room left for the
    // marker 5 that was passed. Text starts at offset 104, so "abc" with its terminator ends at
    // 108 in single bytes and at 112 in UTF-16. A colour or a selection marker is one 32-bit field
    // after the head, which is 12.
    const Case cases[] = {
        {"polyline with normal", polyline, 27, {108, kKoGiRecordPolylineWithNormal}},
        {"polyline before normals", polyline, 21, {84, kKoGiRecordPolyline}},
        {"single-byte text", text, 25, {108, kKoGiRecordTextMultibyte}},
        {"UTF-16 text", text, 27, {112, kKoGiRecordText}},
        {"marker in 32 bits",
         [](KoGiWorldDraw& d) { d.subEntityTraits().setSelectionMarker(-5); },
         27,
         {12, kKoGiRecordSelectionMarker}},
        {"marker beyond 32 bits", [](KoGiWorldDraw& d) { d.subEntityTraits().setSelectionMarker(1ll << 31); }, 27, {}},
        {"material before 25", [](KoGiWorldDraw& d) { d.subEntityTraits().setMaterial(KoDbObjectId::kNull); }, 24, {}},
        {"default mapper",
         [](KoGiWorldDraw& d) { d.subEntityTraits().setMapper(nullptr); },
         27,
         {160, kKoGiRecordMapper}},
        {"pop of no clip boundary", [](KoGiWorldDraw& d) { d.geometry().popClipBoundary(); }, 27, {}},
        {"colour", [](KoGiWorldDraw& d) { d.subEntityTraits().setColor(3); }, 27, {12, kKoGiRecordColor}},
    };
    for (const Case& c : cases) {
        // A new recording for each case, so no records or traits carry over from the case before.
        Recording r;
        ASSERT_EQ(r.record(c.draw, c.version), Tarn::eOk) << c.what;
        EXPECT_EQ(r.sizesAndOpcodes(), c.expected) << c.what;
    }

    // 1 << 31 is 2147483648, one more than a signed 32-bit field holds. The marker is dropped, but
    // the drawing goes on after it, and the colour still reads 7 where none was set.
    Recording marker;
    ASSERT_EQ(marker.record([](KoGiWorldDraw& d) {
        d.subEntityTraits().setSelectionMarker(1ll << 31);
        EXPECT_EQ(static_cast<const KoGiSubEntityTraits&>(d.subEntityTraits()).color(), 7);
    }),
              Tarn::eOk);
}

// A record longer than the room the recorder builds short ones in keeps every byte, those written before it grew
// past the room and after: the count and every point of polylines on both sides of that size.
TEST(Recorder, ARecordPastItsFirstRoomKeepsEveryByte)
{
    // The sizes run from 36 bytes for one point to 300 for twelve, in steps of 24.
    for (std::uint32_t count = 1; count <= 12; ++count) {
        std::vector<KoGePoint3d> points;
        for (std::uint32_t i = 0; i < count; ++i)
            points.emplace_back(i + 0.5, 2.0 * i, -1.0 * i);
        Recording r;
        // The coordinates differ from point to point, so a point that was lost, repeated or
        // shifted while the record grew shows up in the comparison below. No normal is passed,
        // which leaves just the count at offset 8 and the points from offset 12.
        ASSERT_EQ(r.record([&](KoGiWorldDraw& d) { (void)d.geometry().polyline(count, points.data()); }, 21),
                  Tarn::eOk);
        ASSERT_EQ(r.buffer.recordCount(), 1u) << count;
        std::uint32_t size = 0;
        const std::uint8_t* record = r.buffer.record(0, &size);
        // Checked before the points are read, since the loop below reads up to offset 12 + 24 *
        // count.
        ASSERT_EQ(size, 12 + 24 * count);
        std::uint32_t opcode = 0, written = 0;
        std::memcpy(&opcode, record + 4, 4);
        std::memcpy(&written, record + 8, 4);
        EXPECT_EQ(opcode, kKoGiRecordPolyline);
        EXPECT_EQ(written, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            KoGePoint3d point;
            std::memcpy(&point, record + 12 + 24 * i, sizeof(point));
            EXPECT_EQ(point, points[i]) << count << " points, point " << i;
        }
    }
}

TEST(Recorder, AsksTheRecordedDrawingForItsIsolines)
{
    Recording r;
    ASSERT_EQ(r.database.setIsolines(7), Tarn::eOk);
    // Starts at 0, so the test also fails if the drawing was not called.
    std::uint32_t asked = 0;
    ASSERT_EQ(r.record([&asked](KoGiWorldDraw& d) { asked = d.numberOfIsolines(); }), Tarn::eOk);
    EXPECT_EQ(asked, 7u);
}

// Versions 23 and 24 lie on either side of the limit: with the flag set, 23 loses the normal while
// 24 keeps it.
TEST(Recorder, DocumentGlobalsMayDropThePolylineNormalsOfOlderFormats)
{
    auto polyline = [](KoGiWorldDraw& d) { (void)d.geometry().polyline(3, kPoints, &kUp, 5); };
    for (const std::int32_t version : {23, 24}) {
        Recording r;
        KoDbGlobals* globals = getGlobalsOf(&r.database);
        globals->setRecordingFlags(KoDbGlobals::kDropOldPolylineNormals);
        ASSERT_EQ(r.record(polyline, version), Tarn::eOk);
        // The opcodes are read after the flag is cleared, so what they show was settled while
        // recording and not when the buffer is read.
        globals->setRecordingFlags(0);
        const std::uint32_t expected = version < 24 ? kKoGiRecordPolyline : kKoGiRecordPolylineWithNormal;
        // One record gives two entries, the size and then the opcode, which is why the opcode is
        // at index 1.
        ASSERT_EQ(r.sizesAndOpcodes().size(), 2u);
        EXPECT_EQ(r.sizesAndOpcodes()[1], expected) << version;
    }
}

TEST(Recorder, WritesTheMarkerOfAPlotStyleAndNeverAnAddress)
{
    Recording r;
    // An id made from an arbitrary number with no object behind it. Recording must get by without
    // following it.
    const KoDbObjectId someId(reinterpret_cast<KoDbStub*>(0x12345678));
    ASSERT_EQ(r.record([&](KoGiWorldDraw& d) {
        d.subEntityTraits().setPlotStyleName(kKoGiPlotStyleByBlock, KoDbObjectId::kNull);
        d.subEntityTraits().setPlotStyleName(kKoGiPlotStyleById, someId);
    }),
              Tarn::eOk);
    ASSERT_EQ(r.buffer.recordCount(), 2u);
    // Row i holds the two 32-bit fields that follow the head of record i.
    std::uint32_t fields[2][2];
    std::memcpy(fields[0], r.buffer.record(0) + 8, 8);
    std::memcpy(fields[1], r.buffer.record(1) + 8, 8);
    EXPECT_EQ(fields[0][0], 1u);
    EXPECT_EQ(fields[0][1], 1u);
    // For a style given by id the second field is 0, not some part of 0x12345678: an address would
    // mean nothing once the recording leaves this process.
    EXPECT_EQ(fields[1][0], 3u);
    EXPECT_EQ(fields[1][1], 0u);
}

// Version 25 stores text in single bytes, so a character without a place in the code page is
// written as \U+ and its four hex digits. The test needs a code page that lacks U+4E00.
TEST(Recorder, EscapesWhatTheCodePageLacks)
{
    Recording r;
    ASSERT_EQ(r.record(
                  [](KoGiWorldDraw& d) {
                      (void)d.geometry().text(kPoints[0], kUp, KoGeVector3d(1, 0, 0), 1, 1, 0, u"a\u4E00");
                  },
                  25),
              Tarn::eOk);
    std::uint32_t size = 0;
    const std::uint8_t* record = r.buffer.record(0, &size);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 104)), "a\\U+4E00");
    // The escaped text is 8 characters, 9 with its terminator, and is padded to the next multiple
    // of four: 12.
    EXPECT_EQ(size, 104u + 12u);
}

// What is recorded replays as it was drawn, also after a trip through a filer.
TEST(Recorder, ReplaysWhatWasDrawn)
{
    // Runs twice, once straight into a RecordingDraw and once through the recorder, so both see
    // the same calls in the same order.
    auto drawing = [](KoGiWorldDraw& d) {
        KoGiWorldGeometry& g = d.geometry();
        d.subEntityTraits().setColor(1);
        d.subEntityTraits().setLineWeight(25);
        (void)g.circle(kPoints[1], 2.5, kUp);
        (void)g.circularArc(kPoints[0], 1.0, kUp, KoGeVector3d(1, 0, 0), 1.5, kKoGiArcChord);
        (void)g.pushModelTransform(kUp);
        (void)g.polygon(3, kPoints);
        (void)g.popModelTransform();
        // A face list gives a count and then that many vertex indices. Its length, 4, passed to
        // shell, counts the entries of the list and not the faces.
        const std::int32_t faces[] = {3, 0, 1, 2};
        const std::uint16_t colors[] = {1, 2, 3};
        KoGiEdgeData edges;
        edges.setColors(colors);
        KoGiVertexData vertices;
        vertices.setOrientationFlag(kKoGiClockwise);
        (void)g.shell(3, kPoints, 4, faces, &edges, nullptr, &vertices);
        (void)g.xline(kPoints[0], kPoints[1]);
        (void)g.text(kPoints[2], kUp, KoGeVector3d(1, 0, 0), 2, 1, 0, u"hi");
        // Both tilings are 2 because the filed form has one tiling for both directions; two
        // different values would not come back from the filer.
        KoGiMapper mapper;
        mapper.setProjection(3);
        mapper.setUTiling(2);
        mapper.setVTiling(2);
        mapper.setAutoTransform(2);
        mapper.setTransform(KoGeMatrix3d::translation(KoGeVector3d(7, 0, 0)));
        d.subEntityTraits().setMapper(&mapper);
        (void)g.circle(kPoints[1], 1.0, kUp);
        d.subEntityTraits().setMapper(nullptr);
    };
    RecordingDraw direct;
    drawing(direct);

    Recording r;
    ASSERT_EQ(r.record(drawing), Tarn::eOk);
    RecordingDraw replayed;
    // The first of two comparisons with the direct drawing. It replays from memory, so if it holds
    // and the one below fails, the loss is in the filing.
    ASSERT_TRUE(r.buffer.drawIt(&replayed, &r.database));
    EXPECT_EQ(replayed.lines(), direct.lines());

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(r.buffer.writeFields(&filer, &r.database), Tarn::eOk);
    // Writing leaves the filer at its end, so it has to go back to the start before the copy can
    // read from it.
    filer.rewind();
    KoGiCommandBuffer copy;
    ASSERT_EQ(copy.readFields(&filer, &r.database), Tarn::eOk);
    RecordingDraw fromFile;
    ASSERT_TRUE(copy.drawIt(&fromFile, &r.database));
    EXPECT_EQ(fromFile.lines(), direct.lines());
}

namespace {

class Dot : public KoDbEntity
{
public:
    bool subWorldDraw(KoGiWorldDraw* draw) override { return !draw->geometry().circle(kPoints[0], 1.0, kUp); }
};

} // namespace

// The dot is never added to a database, which is the case eNoDatabase reports. The buffer gets a
// record beforehand to show that refused calls neither empty it nor add to it.
TEST(Recorder, FillsBuffersOnlyForEntitiesOfADatabase)
{
    kodb::test::TestHost host;
    KoGiCommandBuffer buffer;
    buffer.recordBoundingBoxSave();
    Dot dot;
    EXPECT_EQ(kodbFillCmdBuffer(nullptr, &dot), Tarn::eInvalidInput);
    EXPECT_EQ(kodbFillCmdBuffer(&buffer, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(kodbFillCmdBuffer(&buffer, &dot), Tarn::eNoDatabase);
    EXPECT_EQ(buffer.recordCount(), 1u);
}

// A drawable drawn from within another leaves no record of its own: its circle lands between the
// push and the pop of the outer drawing. The context tells the two levels apart, and the boundary
// pushed outside still holds inside.
TEST(Recorder, DrawsNestedDrawablesIntoTheSameRecording)
{
    Recording r;
    TestDrawable inner([](KoGiWorldDraw& d) {
        EXPECT_TRUE(d.context()->isNesting());
        EXPECT_TRUE(d.context()->isBoundaryClipping());
        (void)d.geometry().circle(kPoints[0], 1.0, kUp);
    });
    KoGiClipBoundary boundary;
    boundary.points.append(KoGePoint2d(0, 0));
    boundary.points.append(KoGePoint2d(1, 0));
    ASSERT_EQ(r.record([&](KoGiWorldDraw& d) {
        EXPECT_FALSE(d.context()->isNesting());
        (void)d.geometry().pushClipBoundary(&boundary);
        (void)d.geometry().draw(&inner);
        d.geometry().popClipBoundary();
        EXPECT_FALSE(d.context()->isBoundaryClipping());
    }),
              Tarn::eOk);
    // The push has 344 fixed bytes and 16 for each of its two points. The circle is the head of 8,
    // a centre of 24, a radius of 8 and a normal of 24, together 64. The pop is a bare head.
    EXPECT_EQ(r.sizesAndOpcodes(), (std::vector<std::uint32_t>{344 + 32, kKoGiRecordPushClipBoundary, 64,
                                                               kKoGiRecordCircle, 8, kKoGiRecordPopClipBoundary}));
    RecordingDraw replayed;
    ASSERT_TRUE(r.buffer.drawIt(&replayed, &r.database));
    EXPECT_EQ(replayed.lines(),
              (std::vector<std::string>{"pushClip 0,0,1 0,0,0 2", "circle 0,0,0 1 0,0,1", "popClip"}));
}

namespace {

// Draws a circle, but saves itself as a line: the recording for a proxy must hold what the entity saves.
class SavesAsLine : public Dot
{
public:
    void saveAs(KoGiWorldDraw* draw, KoDb::SaveType type) override
    {
        // Kept for the test to read. It starts as kSaveFlat, so finding kSaveForProxy later proves
        // that this method ran and with which type.
        savedAs = type;
        (void)draw->geometry().polyline(2, kPoints);
    }
    KoDb::SaveType savedAs = KoDb::kSaveFlat;
};

} // namespace

// Goes through the block table to model space, since filling a buffer needs an entity that belongs
// to a database. The table is closed before the space is opened for writing.
TEST(Recorder, FillsBuffersWithWhatTheEntitySavesForAProxy)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId spaceId = KoDbBlockTable::cast(table)->modelSpaceId();
    ASSERT_EQ(table->close(), Tarn::eOk);
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, spaceId, KoDb::kForWrite), Tarn::eOk);
    auto* entity = new SavesAsLine;
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, entity), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
    KoGiCommandBuffer buffer;
    // The entity is still open from being appended and is closed at the end of the test, so the
    // buffer is filled from an open entity.
    ASSERT_EQ(kodbFillCmdBuffer(&buffer, entity), Tarn::eOk);
    EXPECT_EQ(entity->savedAs, KoDb::kSaveForProxy);
    RecordingDraw replayed;
    ASSERT_TRUE(buffer.drawIt(&replayed, &database));
    int polylines = 0;
    for (const std::string& line : replayed.lines()) {
        // rfind with position 0 can match just at the start of the line, so this asks whether the
        // line begins with "circle". Other lines, such as those for traits, are allowed.
        EXPECT_EQ(line.rfind("circle", 0), std::string::npos) << line;
        polylines += line.rfind("polyline 0,0,0 1,0,0", 0) == 0;
    }
    EXPECT_EQ(polylines, 1);
    EXPECT_EQ(entity->close(), Tarn::eOk);
}

namespace {

// The flags word and the first 16-bit slots of the layer and linetype areas of the edge block of a recorded
// triangle shell, and the flags and layer slots of its face block.
struct ShellTables
{
    std::uint32_t edgeFlags = 0;
    std::uint16_t edgeLayers[3] = {};
    std::uint16_t edgeLinetypes[3] = {};
    std::uint32_t faceFlags = 0;
    std::uint16_t faceLayers[1] = {};
};

// Works for a single triangle without further edge or face data, because the offsets are fixed for
// three vertices and three edges. The edge block then starts at 8 + 4 + 72 + 4 + 16 = 104.
ShellTables shellTables(const std::uint8_t* record)
{
    // head 8, vertex count 4, three points 72, face-list size 4, face list 16
    std::size_t at = 8 + 4 + 72 + 4 + 16;
    ShellTables t;
    std::memcpy(&t.edgeFlags, record + at, 4);
    // Three 16-bit slots take 6 bytes but are padded to 8, so the linetypes start at 4 + 8 = 12 in
    // the block and not at 10.
    std::memcpy(t.edgeLayers, record + at + 4, 6);
    std::memcpy(t.edgeLinetypes, record + at + 12, 6);
    // Steps over the flags and the two padded areas, 20 bytes, to the face block at 124.
    at += 4 + 8 + 8;
    std::memcpy(&t.faceFlags, record + at, 4);
    std::memcpy(t.faceLayers, record + at + 4, 2);
    return t;
}

} // namespace

TEST(Recorder, KeepsTheLayersAndLinetypesOfShellEdgesAndFacesAsTableIndices)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The null layer in the middle has no table record and must still take up a slot, or the slots
    // after it would move.
    KoDbObjectId edgeLayers[3] = {database.layerZero(), KoDbObjectId::kNull, database.layerZero()};
    KoDbObjectId edgeLinetypes[3] = {database.continuousLinetype(), database.byLayerLinetype(),
                                     database.byBlockLinetype()};
    KoDbObjectId faceLayers[1] = {database.layerZero()};
    // The second argument chooses the table: true for layers, false for linetypes.
    const std::uint16_t layerZero = static_cast<std::uint16_t>(kodb::recordedTableIndexOf(database.layerZero(), true));
    std::uint16_t linetypes[3];
    for (int i = 0; i < 3; ++i)
        linetypes[i] = static_cast<std::uint16_t>(kodb::recordedTableIndexOf(edgeLinetypes[i], false));
    // If neighbouring linetypes had equal indices, slots written in the wrong order could pass the
    // checks below.
    ASSERT_NE(linetypes[0], linetypes[1]);
    ASSERT_NE(linetypes[1], linetypes[2]);

    KoGiCommandBuffer buffer;
    TestDrawable drawable([&](KoGiWorldDraw& d) {
        KoGiEdgeData edges;
        edges.setLayers(edgeLayers);
        edges.setLineTypes(edgeLinetypes);
        KoGiFaceData faces;
        faces.setLayers(faceLayers);
        const std::int32_t list[4] = {3, 0, 1, 2};
        (void)d.geometry().shell(3, kPoints, 4, list, &edges, &faces);
    });
    ProxyContextImp context;
    ASSERT_EQ(context.record(&drawable, &buffer, &database), Tarn::eOk);
    ASSERT_EQ(buffer.recordCount(), 1u);

    const ShellTables recorded = shellTables(buffer.record(0));
    EXPECT_EQ(recorded.edgeFlags, std::uint32_t{kKoGiBlockLayerIndices | kKoGiBlockLinetypeIndices});
    EXPECT_EQ(recorded.edgeLayers[0], layerZero);
    EXPECT_EQ(recorded.edgeLayers[1], 0xFFFF); // no record of the table
    // The third slot, at offset 12 + 4 of the block, comes out right only if the layer area before
    // it was padded.
    EXPECT_EQ(recorded.edgeLinetypes[2], linetypes[2]);
    EXPECT_EQ(recorded.faceFlags, std::uint32_t{kKoGiBlockLayerIndices});
    EXPECT_EQ(recorded.faceLayers[0], layerZero);

    // A replay looks the ids up once and keeps them in the buffer; the block says so from then on.
    RecordingDraw first;
    ASSERT_TRUE(buffer.drawIt(&first, &database));
    ASSERT_FALSE(first.lines().empty());
    EXPECT_NE(first.lines().back().find("edges layers"), std::string::npos) << first.lines().back();
    const ShellTables cached = shellTables(buffer.record(0));
    // Only the flags are compared now, as the areas no longer hold indices. The face flags are
    // still found at 124, so the edge block has kept its length.
    EXPECT_EQ(cached.edgeFlags, std::uint32_t{kKoGiBlockLayerIds | kKoGiBlockLinetypeIds});
    EXPECT_EQ(cached.faceFlags, std::uint32_t{kKoGiBlockLayerIds});
    RecordingDraw second;
    ASSERT_TRUE(buffer.drawIt(&second, &database));
    // The second replay starts from cached ids and must draw what the first drew from indices.
    EXPECT_EQ(second.lines(), first.lines());

    // The packed block holds the indices again, each area where a reader looks for it.
    const std::uint8_t* packed = buffer.commandBuffer(&database);
    ASSERT_NE(packed, nullptr);
    // Skips the 8-byte head of the buffer to reach its first record.
    const ShellTables repacked = shellTables(packed + 8);
    EXPECT_EQ(repacked.edgeFlags, recorded.edgeFlags);
    EXPECT_EQ(std::memcmp(repacked.edgeLayers, recorded.edgeLayers, 6), 0);
    EXPECT_EQ(std::memcmp(repacked.edgeLinetypes, linetypes, 6), 0);
    EXPECT_EQ(repacked.faceLayers[0], layerZero);

    // Filed, the blocks name their records by id, and come back as the same indices.
    KoGiCommandBuffer fresh;
    // Loading the packed bytes into a new buffer gives the filer indices to start from, not the
    // ids that the replay cached in the old one.
    ASSERT_EQ(fresh.setCommandBuffer(packed, buffer.totalSize(), &database), Tarn::eOk);
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(fresh.writeFields(&filer, &database), Tarn::eOk);
    filer.rewind();
    KoGiCommandBuffer copy;
    ASSERT_EQ(copy.readFields(&filer, &database), Tarn::eOk);
    const std::uint8_t* again = copy.commandBuffer(&database);
    ASSERT_NE(again, nullptr);
    const ShellTables filed = shellTables(again + 8);
    EXPECT_EQ(filed.edgeFlags, recorded.edgeFlags);
    EXPECT_EQ(filed.edgeLayers[0], layerZero);
    EXPECT_EQ(std::memcmp(filed.edgeLinetypes, linetypes, 6), 0);
    EXPECT_EQ(filed.faceLayers[0], layerZero);
    RecordingDraw fromFile;
    ASSERT_TRUE(copy.drawIt(&fromFile, &database));
    EXPECT_EQ(fromFile.lines(), first.lines());
}

// Mappers, with and without settings of their own, and materials travel through the drawing file's form of a
// recording unchanged. The file keeps one tiling for both directions.
TEST(Recorder, FilesMappersAndMaterialsAndReadsThemBack)
{
    Recording r;
    ASSERT_EQ(r.record([](KoGiWorldDraw& d) {
        KoGiMapper mapper;
        mapper.setProjection(2);
        mapper.setUTiling(2);
        mapper.setVTiling(2);
        mapper.setAutoTransform(1);
        mapper.setTransform(KoGeMatrix3d::translation(KoGeVector3d(4, -1, 2)));
        d.subEntityTraits().setMapper(&mapper);
        d.subEntityTraits().setMaterial(KoDbObjectId::kNull);
        (void)d.geometry().polyline(3, kPoints, &kUp, 5);
        d.subEntityTraits().setMapper(nullptr);
    }),
              Tarn::eOk);
    // Makes sure that there are mapper and material records at all; two recordings that both
    // lacked them would compare equal below.
    const std::vector<std::uint32_t> recorded = r.sizesAndOpcodes();
    ASSERT_NE(std::find(recorded.begin(), recorded.end(), kKoGiRecordMapper), recorded.end());
    ASSERT_NE(std::find(recorded.begin(), recorded.end(), kKoGiRecordMaterial), recorded.end());

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(r.buffer.writeFields(&filer, &r.database), Tarn::eOk);
    filer.rewind();
    KoGiCommandBuffer copy;
    ASSERT_EQ(copy.readFields(&filer, &r.database), Tarn::eOk);
    // An assertion that ends the test, because the loop asks the copy for as many records as the
    // original has.
    ASSERT_EQ(copy.recordCount(), r.buffer.recordCount());
    for (std::uint32_t i = 0; i < r.buffer.recordCount(); ++i) {
        std::uint32_t size = 0, copySize = 0;
        const std::uint8_t* a = r.buffer.record(i, &size);
        const std::uint8_t* b = copy.record(i, &copySize);
        // Compares whole records with their heads, so a different length, opcode or field each
        // fails, and the message gives the index of the record.
        EXPECT_EQ(std::vector<std::uint8_t>(a, a + size), std::vector<std::uint8_t>(b, b + copySize)) << i;
    }
}
