/*
 * Builds release 12 and older drawings in memory, damages some of them, and checks what the reader
 * makes of the bytes. Fixture offers two paths: read writes the bytes to a file and calls
 * readZsfFile on a database the test made, while recover opens the file itself and calls
 * kodbReadDrawing with an audit info. Several damage tests send the same bytes down both,
 * expecting a status from the first and a repaired drawing from the second. They then inspect
 * model space by index, so the order in which records are appended matters. The last test checks
 * no read: it writes files, and only when an environment variable is set.
 */
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/views/view_table.h>

#include "database/core/database_imp.h"
#include "sample_drawing.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// Drawings of release 12 and older of every version, and damaged ones: what a normal read refuses and what a
// recovering read repairs.

using namespace r12test;

namespace {

// What a read needs for the length of a test. Tests declare their databases and recovered drawings
// after the fixture, so those are destroyed first, while the host and its services still exist.
struct Fixture
{
    Fixture() { host.setInternalServices(&internal); }
    // The host holds a pointer to the services. Members are destroyed after this body has run, so
    // the pointer is cleared while the services are still alive.
    ~Fixture() { host.setInternalServices(nullptr); }

    // The status is returned unchecked, because many tests expect a failure. The file name is the
    // same for every call, and a test may call it twice with different bytes.
    Tarn::ErrorStatus read(const Bytes& bytes, KoDbDatabase& database)
    {
        kodb::test::writeBytes(folder.path("old.zsf"), bytes);
        return database.readZsfFile(folder.file("old.zsf").c_str());
    }

    // Recovers the bytes; the drawing, or null.
    std::unique_ptr<KoDbDatabase> recover(const Bytes& bytes, KoDbAuditInfo& info)
    {
        kodb::test::writeBytes(folder.path("damaged.zsf"), bytes);
        Tarn::ErrorStatus status = Tarn::eOk;
        // Only the returned pointer decides whether opening worked; the status is not looked at.
        KoZsfFileHandle* file =
            KoZsfFileHandle::open(folder.file("damaged.zsf").c_str(), KoZsfFileHandle::kOpenRejected, &status);
        if (!file)
            return nullptr;
        KoDbDatabase* database = nullptr;
        // Zero means success. The handle is deleted here only when the read fails; after a success
        // it is left alone and just the database goes to the caller.
        if (kodbReadDrawing(&database, file, &info, false, false, true, false, nullptr) != 0) {
            delete file;
            return nullptr;
        }
        return std::unique_ptr<KoDbDatabase>(database);
    }

    // Declared first and therefore destroyed last, after the services and the folder.
    kodb::test::TestHost host;
    TarnInternalServices internal;
    kodb::test::TempFolder folder;
};

// Tests index the result in the order the records were written: in the sample, 1 is the circle and
// 4 the polyline.
std::vector<KoDbObjectId> modelSpace(KoDbDatabase& database)
{
    return entitiesOf(blockNamed(database, u"*Model_Space"));
}

// Gives 0 for an id that does not open as a 2D polyline, so an entity of the wrong class shows up
// as a wrong count in the caller's check.
std::size_t vertexCount(KoDbObjectId polylineId)
{
    KoDbObjectPointer<KoDb2dPolyline> polyline(polylineId, KoDb::kForRead);
    if (polyline.status() != Tarn::eOk)
        return 0;
    // The caller owns the new iterator, hence the unique_ptr. A null iterator also counts as no
    // vertices.
    std::unique_ptr<KoDbObjectIterator> it(polyline->vertexIterator());
    std::size_t count = 0;
    for (; it && !it->done(); it->step())
        ++count;
    return count;
}

// Holds the two coordinates and nothing else; a test that needs more sets the optional bits and
// appends the bytes itself.
Record vertexRecord(double x, double y)
{
    Record vertex;
    vertex.kind = 20;
    vertex.data = reals({x, y});
    return vertex;
}

// A block reference at (7, 8) naming the block at the index.
Record insertRecord(std::int16_t blockIndex)
{
    // The index comes first, as two bytes, and then the point. It is signed, so a test can also
    // pass a negative index such as -3.
    Record insert;
    insert.kind = 14;
    put16(insert.data, blockIndex);
    insert.data = join({insert.data, reals({7, 8})});
    return insert;
}

// Has no data of its own: the coordinates come from the vertex records appended after it. For a
// sound drawing the caller must also append a sequence end, kind 17.
Record polylineRecord()
{
    Record polyline;
    polyline.kind = 19;
    polyline.follows = true;
    return polyline;
}

} // namespace

TEST(Release12Versions, EachVersionReadsTheSameDrawing)
{
    // Release 10 files keep no check values and no used counts; release 11 and 12 files keep both.
    const std::pair<int, const char*> versions[] = {{13, "KO1006"}, {14, "KO1007"}, {16, "KO1009"}};
    for (const auto& [version, magic] : versions) {
        SCOPED_TRACE(magic);
        // Each version gets its own host, folder and sample, so nothing carries over from one read
        // to the next.
        Fixture fixture;
        SampleFile sample(version, magic);
        KoDbDatabase database(false, true);
        ASSERT_EQ(fixture.read(sample.writer.build(), database), Tarn::eOk);
        const std::vector<KoDbObjectId> model = modelSpace(database);
        // This has to stop the test on failure, since the lines below index the vector up to 4.
        ASSERT_EQ(model.size(), 8u);
        KoDbObjectPointer<KoDbCircle> circle(model[1], KoDb::kForRead);
        ASSERT_EQ(circle.status(), Tarn::eOk);
        EXPECT_EQ(circle->center(), KoGePoint3d(10, 20, 2.5));
        EXPECT_EQ(vertexCount(model[4]), 2u);
        EXPECT_EQ(entitiesOf(blockNamed(database, u"DOOR")).size(), 1u);
        // The oldest of them have no unit names of their own.
        if (version < 14) {
            // Of the three versions only 13 is below 14, so this is checked for KO1006 alone.
            EXPECT_EQ(kodb::headerOf(&database).value(kodb::HeaderKey::kUnzsf).text, u"meter");
        }
    }
}

TEST(Release12Versions, OldestFilesGiveTheElevationAsZ)
{
    // Before release 11 a line keeps two coordinates per point and its elevation apart; a linetype is one byte,
    // and 255 stands for by block.
    Fixture fixture;
    Writer writer(11, "KO1004");
    writer.addTableRecord(1, layerRecord(writer, "0", 7));
    Record line;
    line.kind = 1;
    // Flag 0x02 announces the linetype byte and 0x04 the elevation, and the data holds them in
    // that order before the points. So 255 is the linetype, 7.5 becomes the z of both ends, and 1,
    // 2, 3, 4 give (1, 2, 7.5) and (3, 4, 7.5).
    line.flags = 0x04 | 0x02;
    line.data = join({Bytes{255}, reals({7.5}), reals({1, 2, 3, 4})});
    appendRecords(writer, writer.entities, {line});
    KoDbDatabase database(false, true);
    ASSERT_EQ(fixture.read(writer.build(), database), Tarn::eOk);
    const std::vector<KoDbObjectId> model = modelSpace(database);
    ASSERT_EQ(model.size(), 1u);
    KoDbObjectPointer<KoDbLine> read(model[0], KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    EXPECT_EQ(read->startPoint(), KoGePoint3d(1, 2, 7.5));
    EXPECT_EQ(read->endPoint(), KoGePoint3d(3, 4, 7.5));
    EXPECT_EQ(read->linetypeId(), database.byBlockLinetype());
}

TEST(Release12Versions, OldestFilesGiveViewsTheDefaultSecondBlock)
{
    // Before release 11 a view record ends after its mode: direction, lens, clips and twist take their defaults.
    Fixture fixture;
    Writer writer(11, "KO1004");
    writer.addTableRecord(1, layerRecord(writer, "0", 7));
    Bytes view = writer.tableHead(0, "OLD");
    const Bytes fields = reals({20, 30, 5, 6, 0, 0, 0});
    view.insert(view.end(), fields.begin(), fields.end());
    put16(view, 0);
    // Table 4 holds the views, as table 1 holds the layers and table 7 the applications in other
    // tests.
    writer.addTableRecord(4, view);
    KoDbDatabase database(false, true);
    ASSERT_EQ(fixture.read(writer.build(), database), Tarn::eOk);
    KoDbObjectPointer<KoDbViewTable> table(database.viewTableId(), KoDb::kForRead);
    ASSERT_EQ(table.status(), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(table->getAt(u"OLD", id), Tarn::eOk);
    KoDbObjectPointer<KoDbViewTableRecord> record(id, KoDb::kForRead);
    ASSERT_EQ(record.status(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(record->height(), 20.0);
    // The lens length is the most telling default: no value written above is 1, whereas the zeros
    // below also occur among the written fields.
    EXPECT_DOUBLE_EQ(record->lensLength(), 1.0);
    EXPECT_DOUBLE_EQ(record->frontClipDistance(), 0.0);
    EXPECT_DOUBLE_EQ(record->viewTwist(), 0.0);
}

TEST(Release12Damage, NormalReadsRefuseWhatRecoveryRepairs)
{
    struct Case
    {
        const char* what;
        // Runs on the writer before build, so it changes the sections and not the finished file.
        std::function<void(Writer&)> damage;
        Tarn::ErrorStatus normal;
        // The entities that the decoder found bad before the read stopped.
        std::int32_t badEntities = 0;
    };
    const std::vector<Case> cases = {
        {"an unknown entity kind",
         [](Writer& w) {
             Record bad = lineRecord(0, 0, 0, 1, 1, 0);
             Bytes bytes = w.record(bad);
             // The record is encoded as a proper line first and only then gets another kind in its
             // first byte, so the rest of it is that of a real line.
             bytes[0] = 27;
             // Placed before the sample's own entities, so recovery has to get past the damage to
             // find the eight that follow.
             w.entities.insert(w.entities.begin(), bytes.begin(), bytes.end());
         },
         Tarn::eZsfNotRecoverable},
        {"a handle longer than eight bytes",
         [](Writer& w) {
             Record bad = lineRecord(0, 0, 0, 1, 1, 0);
             bad.flags = 0x20;
             // With flag 0x20 the data starts with a handle, whose first byte is its length. Nine
             // is one more than the eight bytes a handle may have.
             bad.data.insert(bad.data.begin(), 9);
             Bytes bytes = w.record(bad);
             w.entities.insert(w.entities.begin(), bytes.begin(), bytes.end());
         },
         Tarn::eZsfNotRecoverable, 1},
        {"a length past the end of the file",
         [](Writer& w) {
             Bytes bytes = w.record(lineRecord(0, 0, 0, 1, 1, 0));
             // Bytes 2 and 3 are the record's length; these values make it far longer than what is
             // left of the file.
             bytes[2] = 0xFF;
             bytes[3] = 0x7F;
             w.entities.insert(w.entities.begin(), bytes.begin(), bytes.end());
         },
         Tarn::eZsfNotRecoverable},
        {"a jump back to itself",
         [](Writer& w) {
             Record jump;
             jump.kind = 18;
             // Top bits 100: an offset into the extra entities, whose first record jumps to itself.
             jump.jumpTarget = 0x80000000u;
             // The same bytes serve twice: the copy in the entities leads to the extra entities,
             // and the copy there lies at offset 0, which is its own target.
             Bytes bytes = w.record(jump);
             w.entities.insert(w.entities.begin(), bytes.begin(), bytes.end());
             w.extra = bytes;
         },
         Tarn::eZsfNotRecoverable},
        {"a block end whose handle passes the record's end",
         [](Writer& w) {
             // The block's last record, its end, gives way to one that says a handle follows and holds none.
             w.blocks.resize(w.blocks.size() - w.record(Record{13}).size());
             Record end;
             end.kind = 13;
             end.flags = 0x20;
             appendRecords(w, w.blocks, {end});
         },
         Tarn::eZsfNotRecoverable, 1},
        {"a polyline with one vertex",
         [](Writer& w) {
             // The line comes where a second vertex or the sequence end is due. Recovery may keep
             // the polyline and this line besides the sample's eight entities.
             appendRecords(w, w.entities, {polylineRecord(), vertexRecord(0, 0), lineRecord(5, 5, 0, 6, 6, 0)});
         },
         Tarn::eIllegalEntityType},
        {"an insert whose block index names no block",
         [](Writer& w) { appendRecords(w, w.entities, {insertRecord(7)}); }, Tarn::eZsfNeedsRecovery},
        {"an insert in a block whose block index names no block",
         [](Writer& w) {
             // A bare block end is encoded just to learn its size, and that many bytes are cut.
             // This holds only while the blocks section ends with exactly such a record. The
             // insert then goes in before a new block end, so the block is still closed.
             w.blocks.resize(w.blocks.size() - w.record(Record{13}).size());
             appendRecords(w, w.blocks, {insertRecord(-3), Record{13}});
         },
         Tarn::eZsfNeedsRecovery},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fixture;
        SampleFile sample;
        c.damage(sample.writer);
        // Built once, so that both reads below get the same bytes.
        const Bytes bytes = sample.writer.build();
        {
            KoDbDatabase database(false, true);
            const Tarn::ErrorStatus normal = fixture.read(bytes, database);
            EXPECT_EQ(normal, c.normal);
            // The count is kept with the database, so it can be asked for even after the read has
            // failed.
            EXPECT_EQ(KoDbImpDatabase::of(&database)->badEntityCount(), c.badEntities);
        }
        KoDbAuditInfo info;
        // Set before the recovery, because the read itself is handed this audit info.
        info.setFixErrors(true);
        std::unique_ptr<KoDbDatabase> recovered = fixture.recover(bytes, info);
        ASSERT_NE(recovered, nullptr);
        // Every sound entity of the sample is there, the door's line too, and every reference names a block.
        const std::vector<KoDbObjectId> model = modelSpace(*recovered);
        // At least eight and not exactly eight, since some cases add entities that recovery can
        // keep.
        EXPECT_GE(model.size(), 8u);
        EXPECT_EQ(entitiesOf(blockNamed(*recovered, u"DOOR")).size(), 1u);
        for (const KoDbObjectId id : model) {
            // Opening as a block reference serves as the type test: entities of other classes give
            // another status and are passed over.
            KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
            if (reference.status() == Tarn::eOk) {
                // A reference that recovery left naming no block, or another block, would fail
                // here.
                EXPECT_EQ(reference->blockTableRecord(), blockNamed(*recovered, u"DOOR"));
            }
        }
    }
}

TEST(Release12Damage, AJumpTakenTwiceEndsANormalRead)
{
    // The first entity jumps into the extra entities, where a line is followed by a jump back to that line: the
    // line would come again and again.
    Fixture fixture;
    SampleFile sample;
    Record jump;
    jump.kind = 18;
    jump.jumpTarget = 0x80000000u;
    const Bytes bytes = sample.writer.record(jump);
    sample.writer.entities.insert(sample.writer.entities.begin(), bytes.begin(), bytes.end());
    // The line lies at offset 0 of the extra entities, which is where both jumps lead. Unlike a
    // jump straight to itself, each round passes a sound entity, so the reader has to notice that
    // the jump was taken before.
    appendRecords(sample.writer, sample.writer.extra, {lineRecord(0, 0, 0, 1, 1, 0), jump});
    KoDbDatabase database(false, true);
    EXPECT_EQ(fixture.read(sample.writer.build(), database), Tarn::eZsfNotRecoverable);
}

TEST(Release12Entities, NamedPlotStylesFollowEachEntitysColor)
{
    // A host whose drawings name their plot styles, with a pen table naming a style for each colour.
    struct NamedStyles : TarnInternalServices
    {
        bool newDrawingsUseColorPlotStyles() override { return false; }
        bool penTableNames(const KoDbDatabase*, std::u16string* names, std::int32_t count) override
        {
            for (std::int32_t i = 0; i < count; ++i) {
                // Names start at 1 while the array starts at 0: colour 3 finds "Pen 3" in
                // names[2]. The text is plain ASCII, so widening it character by character is
                // enough.
                const std::string name = "Pen " + std::to_string(i + 1);
                names[i] = std::u16string(name.begin(), name.end());
            }
            return true;
        }
    } named;
    // Declared after the services above, so the fixture's destructor clears the host's pointer
    // before they go. The next line replaces the services that the constructor set.
    Fixture fixture;
    fixture.host.setInternalServices(&named);
    SampleFile sample;
    auto colored = [](std::uint8_t color) {
        Record line = lineRecord(0, 0, 0, 1, 1, 0);
        line.flags = 0x01;
        // Flag 0x01 announces a colour byte, which has to come before the line's own data.
        line.data.insert(line.data.begin(), color);
        return line;
    };
    Bytes& entities = sample.writer.entities;
    // The sample's own entities go, so that indices 0 to 2 are the three lines below.
    entities.clear();
    // Colour 0 stands for by block, a line without a colour byte is by layer, and 3 is a colour of
    // its own. The expected types below follow this order.
    appendRecords(sample.writer, entities, {colored(0), lineRecord(0, 0, 0, 2, 2, 0), colored(3)});
    KoDbDatabase database(false, true);
    ASSERT_EQ(fixture.read(sample.writer.build(), database), Tarn::eOk);
    const std::vector<KoDbObjectId> model = modelSpace(database);
    ASSERT_EQ(model.size(), 3u);
    KoDbObjectId pen3;
    {
        // The dictionary is opened for reading and closed by hand within this block; only the id
        // of "Pen 3" is kept for the comparison.
        KoDbDictionaryWithDefault* styles = nullptr;
        ASSERT_EQ(database.getPlotStyleNameDictionary(styles, KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(styles->getAt(u"Pen 3", pen3), Tarn::eOk);
        (void)styles->close();
    }
    const KoDb::PlotStyleNameType expected[] = {KoDb::kPlotStyleNameByBlock, KoDb::kPlotStyleNameByLayer,
                                                KoDb::kPlotStyleNameById};
    for (std::size_t i = 0; i < model.size(); ++i) {
        SCOPED_TRACE(i);
        KoDbObjectPointer<KoDbEntity> entity(model[i], KoDb::kForRead);
        ASSERT_EQ(entity.status(), Tarn::eOk);
        KoDbObjectId style;
        EXPECT_EQ(entity->getPlotStyleNameId(style), expected[i]);
        // Only this type refers to a style of its own, so only then is the id compared.
        if (expected[i] == KoDb::kPlotStyleNameById) {
            EXPECT_EQ(style, pen3);
        }
    }
}

TEST(Release12Sequences, VerticesOfA2dPolylineStayTwoDimensional)
{
    // A vertex that says it belongs to a 3D polyline, under a polyline that is not one, is a vertex of that
    // polyline.
    Fixture fixture;
    Writer writer(16, "KO1009");
    writer.addTableRecord(1, layerRecord(writer, "0", 7));
    Record first = vertexRecord(0, 0);
    // Optional bit 0x08 announces one more byte after the point; the 32 in it is the claim to
    // belong to a 3D polyline.
    first.optional = 0x08;
    first.data.push_back(32);
    Record second = vertexRecord(5, 0);
    second.optional = 0x08;
    second.data.push_back(32);
    // The polyline is properly closed, so the claim in the vertices is the only odd thing and a
    // normal read must succeed.
    Record seqend;
    seqend.kind = 17;
    put32(seqend.data, 0);
    appendRecords(writer, writer.entities, {polylineRecord(), first, second, seqend});
    KoDbDatabase database(false, true);
    ASSERT_EQ(fixture.read(writer.build(), database), Tarn::eOk);
    const std::vector<KoDbObjectId> model = modelSpace(database);
    ASSERT_EQ(model.size(), 1u);
    KoDbObjectPointer<KoDb2dPolyline> polyline(model[0], KoDb::kForRead);
    ASSERT_EQ(polyline.status(), Tarn::eOk);
    std::unique_ptr<KoDbObjectIterator> it(polyline->vertexIterator());
    std::size_t count = 0;
    for (; it && !it->done(); it->step(), ++count) {
        // This is the actual check: a vertex made for a 3D polyline would not open as this class.
        KoDbObjectPointer<KoDb2dVertex> vertex(it->objectId(), KoDb::kForRead);
        EXPECT_EQ(vertex.status(), Tarn::eOk);
    }
    // Without the count, an empty polyline would pass the loop unnoticed.
    EXPECT_EQ(count, 2u);
}

TEST(Release12Damage, RecoveryCompletesAPolylineAndPlacesWhatFollows)
{
    Fixture fixture;
    Writer writer(16, "KO1009");
    writer.addTableRecord(1, layerRecord(writer, "0", 7));
    // The polyline has a single vertex and no sequence end before the line starts.
    appendRecords(writer, writer.entities, {polylineRecord(), vertexRecord(1, 1), lineRecord(5, 5, 0, 6, 6, 0)});
    KoDbAuditInfo info;
    info.setFixErrors(true);
    std::unique_ptr<KoDbDatabase> recovered = fixture.recover(writer.build(), info);
    ASSERT_NE(recovered, nullptr);
    const std::vector<KoDbObjectId> model = modelSpace(*recovered);
    // The polyline and the line: the line must stand beside the polyline, not be lost with the
    // repair.
    ASSERT_EQ(model.size(), 2u);
    // One vertex is made up, and the sequence end.
    EXPECT_EQ(vertexCount(model[0]), 2u);
    KoDbObjectPointer<KoDbLine> line(model[1], KoDb::kForRead);
    EXPECT_EQ(line.status(), Tarn::eOk);
}

TEST(Release12Damage, RecoveryClosesAPolylineThatAnAttributeInterrupts)
{
    // The attribute has no owner once the polyline is closed: it stays, at top level, as its definition would.
    Fixture fixture;
    Writer writer(16, "KO1009");
    writer.addTableRecord(1, layerRecord(writer, "0", 7));
    Record attribute;
    attribute.kind = 16;
    attribute.data = join({reals({1, 1, 0.5}), text("V"), text("TAG"), Bytes{0}});
    appendRecords(writer, writer.entities,
                  {polylineRecord(), vertexRecord(1, 1), attribute, lineRecord(5, 5, 0, 6, 6, 0)});
    KoDbAuditInfo info;
    info.setFixErrors(true);
    std::unique_ptr<KoDbDatabase> recovered = fixture.recover(writer.build(), info);
    ASSERT_NE(recovered, nullptr);
    const std::vector<KoDbObjectId> model = modelSpace(*recovered);
    // Polyline, attribute and line, in the order written. The attribute at index 1 is only
    // counted; finding the line at 2 shows that it kept its place.
    ASSERT_EQ(model.size(), 3u);
    EXPECT_EQ(vertexCount(model[0]), 2u);
    KoDbObjectPointer<KoDbLine> line(model[2], KoDb::kForRead);
    EXPECT_EQ(line.status(), Tarn::eOk);
}

TEST(Release12Damage, AHandleGivenTwiceIsRenumberedWhenRecovering)
{
    Fixture fixture;
    Writer writer(16, "KO1009");
    writer.hasHandles = true;
    // The seed lies above 0x40, the handle that both lines carry.
    writer.handseed = 0x100;
    writer.addTableRecord(1, layerRecord(writer, "0", 7));
    Record first = lineRecord(0, 0, 0, 1, 0, 0);
    first.flags = 0x20;
    // Length 2, then the value with its high byte first: 0x00, 0x40 is handle 0x40.
    first.data.insert(first.data.begin(), {2, 0x00, 0x40});
    Record second = first;
    appendRecords(writer, writer.entities, {first, second});
    const Bytes bytes = writer.build();
    {
        // A normal read gives the second a handle of its own, saying nothing.
        KoDbDatabase database(false, true);
        ASSERT_EQ(fixture.read(bytes, database), Tarn::eOk);
        const std::vector<KoDbObjectId> model = modelSpace(database);
        ASSERT_EQ(model.size(), 2u);
        EXPECT_EQ(model[0].handle().value(), 0x40u);
        EXPECT_NE(model[1].handle().value(), 0x40u);
    }
    // Drops what the host has put out so far, so the message looked for below can come only from
    // the recovery.
    fixture.host.clearOutput();
    KoDbAuditInfo info;
    info.setFixErrors(true);
    std::unique_ptr<KoDbDatabase> recovered = fixture.recover(bytes, info);
    ASSERT_NE(recovered, nullptr);
    const std::vector<KoDbObjectId> model = modelSpace(*recovered);
    ASSERT_EQ(model.size(), 2u);
    EXPECT_EQ(model[0].handle().value(), 0x40u);
    EXPECT_NE(model[1].handle().value(), 0x40u);
    // The message gives the handle in hexadecimal: 0x40 appears as 40.
    EXPECT_NE(fixture.host.output().find(u"The handle 40 was given to another entity already"), std::u16string::npos);
}

TEST(Release12Damage, DamagedHeaderIsRebuiltFromTheTrailer)
{
    Fixture fixture;
    SampleFile sample;
    // The damage goes into the finished bytes, after the check values were written; done on the
    // writer, it would not come after them. Flipping bits with a nonzero mask changes the byte
    // whatever it held.
    Bytes bytes = sample.writer.build();
    // TEXTSIZE changes under the header's check value.
    bytes[314] ^= 0x55;
    {
        KoDbDatabase database(false, true);
        EXPECT_EQ(fixture.read(bytes, database), Tarn::eZsfNeedsRecovery);
    }
    KoDbAuditInfo info;
    info.setFixErrors(true);
    std::unique_ptr<KoDbDatabase> recovered = fixture.recover(bytes, info);
    ASSERT_NE(recovered, nullptr);
    // The variables take their defaults; the sections are found through the trailer.
    EXPECT_DOUBLE_EQ(recovered->textsize(), 0.2);
    EXPECT_EQ(modelSpace(*recovered).size(), 8u);
}

TEST(Release12Damage, MissingTrailerAndDamagedTableRecords)
{
    Fixture fixture;
    SampleFile sample;
    Bytes bytes = sample.writer.build();
    {
        // The last bytes are no trailer: the file must be recovered.
        Bytes cut(bytes.begin(), bytes.end() - 20);
        KoDbDatabase database(false, true);
        EXPECT_EQ(fixture.read(cut, database), Tarn::eZsfNeedsRecovery);
    }
    // The layer "WALLS" no longer matches its check value.
    const std::string name = "WALLS";
    // Finds the first place where the name occurs. The check below must come before the write,
    // since a name that is not found gives the end iterator. Replacing one letter keeps the
    // length, so nothing behind it moves.
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    *at = 'X';
    {
        // The shortened copy was a separate buffer, so these bytes still have their trailer and
        // only the layer is damaged.
        KoDbDatabase database(false, true);
        EXPECT_EQ(fixture.read(bytes, database), Tarn::eZsfNeedsRecovery);
    }
    KoDbAuditInfo info;
    info.setFixErrors(true);
    std::unique_ptr<KoDbDatabase> recovered = fixture.recover(bytes, info);
    ASSERT_NE(recovered, nullptr);
    KoDbObjectPointer<KoDbLayerTable> layers(recovered->layerTableId(), KoDb::kForRead);
    // The damaged record must not come back under its old name, while layer "0", whose record was
    // left alone, must still be there.
    EXPECT_FALSE(layers->has(u"WALLS"));
    EXPECT_TRUE(layers->has(u"0"));
    EXPECT_NE(fixture.host.output().find(u"Table record 1 does not match"), std::u16string::npos);
}

TEST(Release12Damage, ADamagedApplicationRecordKeepsTheOthers)
{
    Fixture fixture;
    SampleFile sample;
    for (const char* name : {"TARN", "FIRST", "SECOND"})
        sample.writer.addTableRecord(7, sample.writer.tableHead(0, name));
    Bytes bytes = sample.writer.build();
    // Each name damages its record's check value.
    for (const std::string name : {"TARN", "FIRST"}) {
        // The name is a std::string, so the range searched for leaves out the terminating null of
        // the literal.
        const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
        ASSERT_NE(at, bytes.end());
        *at = 'X';
    }
    KoDbAuditInfo info;
    info.setFixErrors(true);
    std::unique_ptr<KoDbDatabase> recovered = fixture.recover(bytes, info);
    ASSERT_NE(recovered, nullptr);
    KoDbObjectPointer<KoDbRegAppTable> applications(recovered->regAppTableId(), KoDb::kForRead);
    ASSERT_EQ(applications.status(), Tarn::eOk);
    // This record was not touched and comes after both damaged ones, so the read must have carried
    // on past them.
    EXPECT_TRUE(applications->has(u"SECOND"));
    EXPECT_TRUE(applications->has(kodbReservedAppName));
    // The stand-ins for the damaged records have names.
    KoDbSymbolTableIterator* raw = nullptr;
    ASSERT_EQ(applications->newIterator(raw, true, false), Tarn::eOk);
    std::unique_ptr<KoDbSymbolTableIterator> it(raw);
    std::vector<std::string> names;
    for (; !it->done(); it->step()) {
        // Each record is opened for one step only and closed by hand before the iterator moves on.
        KoDbSymbolTableRecord* record = nullptr;
        ASSERT_EQ(it->getRecord(record, KoDb::kForRead, true), Tarn::eOk);
        const char16_t* name = nullptr;
        EXPECT_EQ(record->getName(name), Tarn::eOk);
        // A null name is stored as an empty string, so it fails the check below like any other
        // empty name.
        names.push_back(kodb::test::narrow(name ? name : u""));
        (void)record->close();
    }
    // The names are collected first, so that a failure can print the whole list.
    for (const std::string& name : names)
        EXPECT_FALSE(name.empty()) << testing::PrintToString(names);
}

// The seeds of the fuzz target are drawings of this writer; with KODB_WRITE_RELEASE12_SEEDS naming a folder they
// are written there.
TEST(Release12Seeds, WritesTheFuzzSeedsWhenAsked)
{
    const char* folder = std::getenv("KODB_WRITE_RELEASE12_SEEDS");
    if (!folder)
        GTEST_SKIP() << "KODB_WRITE_RELEASE12_SEEDS is not set";
    const std::pair<int, const char*> versions[] = {{13, "KO1006"}, {14, "KO1007"}, {16, "KO1009"}};
    for (const auto& [version, magic] : versions) {
        SampleFile sample(version, magic);
        // Gives sample_13.zsf, sample_14.zsf and sample_16.zsf, the same three drawings that
        // EachVersionReadsTheSameDrawing reads.
        kodb::test::writeBytes(std::filesystem::path(folder) / ("sample_" + std::to_string(version) + ".zsf"),
                               sample.writer.build());
    }
    Writer oldest(11, "KO1004");
    oldest.addTableRecord(1, layerRecord(oldest, "0", 7));
    Record line;
    line.kind = 1;
    // Without flag 0x02 there is no linetype byte, so the data starts with the elevation.
    line.flags = 0x04;
    line.data = join({reals({7.5}), reals({1, 2, 3, 4})});
    // The entities end after a single vertex, so the polyline has neither a second vertex nor a
    // sequence end.
    appendRecords(oldest, oldest.entities, {line, polylineRecord(), vertexRecord(1, 1)});
    kodb::test::writeBytes(std::filesystem::path(folder) / "broken_polyline_11.zsf", oldest.build());
    SampleFile unnamed;
    // The same damage as the insert case of NormalReadsRefuseWhatRecoveryRepairs, on an otherwise
    // unchanged sample.
    appendRecords(unnamed.writer, unnamed.writer.entities, {insertRecord(7)});
    kodb::test::writeBytes(std::filesystem::path(folder) / "insert_naming_no_block_16.zsf", unnamed.writer.build());
}
