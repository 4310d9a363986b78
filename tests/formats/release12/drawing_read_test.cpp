#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/text/entities/text.h>

#include "r12_writer.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Drawings of release 12 and older, built byte by byte, read into drawings that hold what the file holds.

using namespace r12test;

namespace {

Bytes reals(std::initializer_list<double> values)
{
    Bytes out;
    for (double v : values)
        putReal(out, v);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes colorByte(std::uint8_t color)
{
    return Bytes{color};
}

Bytes text(const std::string& value)
{
    Bytes out;
    put16(out, static_cast<std::int32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes layerRecord(const Writer& writer, const std::string& name, std::int16_t color)
{
    Bytes out = writer.tableHead(0, name);
    put16(out, color);
    put16(out, 0);
    return out;
}

// A drawing with two layers, a block and one entity of each common kind.
struct SampleFile
{
    explicit SampleFile(int version = 16, const char* magic = "KO1009") : writer(version, magic)
    {
        writer.addTableRecord(1, layerRecord(writer, "0", 7));
        writer.addTableRecord(1, layerRecord(writer, "WALLS", 3));
        {
            Bytes linetype = writer.tableHead(0, "CONTINUOUS");
            putText(linetype, "Solid line", 48);
            linetype.push_back('A');
            linetype.push_back(0);
            for (int i = 0; i < 13; ++i)
                putReal(linetype, 0.0);
            writer.addTableRecord(3, linetype);
        }
        {
            Bytes style = writer.tableHead(0, "STANDARD");
            Bytes values = join({reals({0.0, 1.0, 0.0}), Bytes{0}, reals({0.2})});
            style.insert(style.end(), values.begin(), values.end());
            putText(style, "txt", 64);
            putText(style, "", 64);
            writer.addTableRecord(2, style);
        }
        // Block "DOOR": a BLOCK record, a line and an ENDBLK record.
        {
            Bytes block = writer.tableHead(0, "DOOR");
            put32(block, 0);
            put32(block, 0);
            writer.addTableRecord(0, block);
            Record begin;
            begin.kind = 12;
            begin.data = reals({0.0, 0.0});
            Record line;
            line.kind = 1;
            line.data = reals({0, 0, 0, 1, 2, 0});
            Record end;
            end.kind = 13;
            for (const Record* r : {&begin, &line, &end}) {
                const Bytes bytes = writer.record(*r);
                writer.blocks.insert(writer.blocks.end(), bytes.begin(), bytes.end());
            }
        }
        Record line;
        line.kind = 1;
        line.layer = 1;
        line.flags = 0x01;
        line.data = join({colorByte(1), reals({1, 2, 3, 4, 5, 6})});
        Record circle;
        circle.kind = 3;
        circle.flags = 0x04;
        circle.data = join({reals({2.5}), reals({10, 20, 5})});
        Record arc;
        arc.kind = 8;
        arc.data = reals({0, 0, 2, 0.5, 1.5});
        Record words;
        words.kind = 7;
        words.data = join({reals({3, 4, 0.5}), text("HELLO")});
        Record polyline;
        polyline.kind = 19;
        polyline.follows = true;
        polyline.optional = 0x01;
        polyline.data = Bytes{1}; // closed
        Record first;
        first.kind = 20;
        first.optional = 0x04; // a bulge
        first.data = join({reals({0, 0}), reals({1.0})});
        Record second;
        second.kind = 20;
        second.data = reals({4, 0});
        Record seqend;
        seqend.kind = 17;
        put32(seqend.data, 0);
        Record face;
        face.kind = 22;
        face.data = reals({0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1});
        Record insert;
        insert.kind = 14;
        insert.data = join({Bytes{0, 0}, reals({7, 8})});
        for (const Record* r : {&line, &circle, &arc, &words, &polyline, &first, &second, &seqend, &face, &insert}) {
            const Bytes bytes = writer.record(*r);
            writer.entities.insert(writer.entities.end(), bytes.begin(), bytes.end());
        }
        Bytes textSize;
        putReal(textSize, 0.25);
        writer.patches.emplace_back(314, textSize);
    }

    std::u16string save(const kodb::test::TempFolder& folder, const std::string& name = "old.zsf") const
    {
        const Bytes bytes = writer.build();
        kodb::test::writeBytes(folder.path(name), bytes);
        return folder.file(name);
    }

    Writer writer;
};

std::vector<KoDbObjectId> entitiesOf(KoDbObjectId blockId)
{
    std::vector<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return ids;
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (block->newIterator(raw) != Tarn::eOk)
        return ids;
    std::unique_ptr<KoDbBlockTableRecordIterator> it(raw);
    for (; !it->done(); it->step()) {
        KoDbObjectId id;
        if (it->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    return ids;
}

KoDbObjectId blockNamed(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    KoDbObjectId id;
    if (table.status() == Tarn::eOk)
        (void)table->getAt(name, id);
    return id;
}

} // namespace

TEST(Release12Read, ReadsTablesEntitiesAndBlocks)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    SampleFile sample;
    const std::u16string name = sample.save(folder);
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(name.c_str()), Tarn::eOk);

    EXPECT_DOUBLE_EQ(database.textsize(), 0.25);
    const KoDbObjectId walls = [&] {
        KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForRead);
        KoDbObjectId id;
        EXPECT_EQ(layers->getAt(u"WALLS", id), Tarn::eOk);
        return id;
    }();
    const std::vector<KoDbObjectId> model = entitiesOf(blockNamed(database, u"*Model_Space"));
    ASSERT_EQ(model.size(), 7u);

    KoDbObjectPointer<KoDbLine> line(model[0], KoDb::kForRead);
    ASSERT_EQ(line.status(), Tarn::eOk);
    EXPECT_EQ(line->startPoint(), KoGePoint3d(1, 2, 3));
    EXPECT_EQ(line->endPoint(), KoGePoint3d(4, 5, 6));
    EXPECT_EQ(line->colorIndex(), 1);
    EXPECT_EQ(line->layerId(), walls);

    KoDbObjectPointer<KoDbCircle> circle(model[1], KoDb::kForRead);
    ASSERT_EQ(circle.status(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(circle->radius(), 5.0);
    EXPECT_EQ(circle->center(), KoGePoint3d(10, 20, 2.5));

    KoDbObjectPointer<KoDbArc> arc(model[2], KoDb::kForRead);
    ASSERT_EQ(arc.status(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(arc->radius(), 2.0);
    EXPECT_DOUBLE_EQ(arc->startAngle(), 0.5);
    EXPECT_DOUBLE_EQ(arc->endAngle(), 1.5);

    KoDbObjectPointer<KoDbText> words(model[3], KoDb::kForRead);
    ASSERT_EQ(words.status(), Tarn::eOk);
    EXPECT_EQ(std::u16string(words->textStringConst()), u"HELLO");
    EXPECT_DOUBLE_EQ(words->height(), 0.5);

    KoDbObjectPointer<KoDb2dPolyline> polyline(model[4], KoDb::kForRead);
    ASSERT_EQ(polyline.status(), Tarn::eOk);
    EXPECT_TRUE(polyline->isClosed());
    {
        KoDbObjectIterator* raw = polyline->vertexIterator();
        ASSERT_NE(raw, nullptr);
        std::unique_ptr<KoDbObjectIterator> it(raw);
        std::vector<KoGePoint3d> points;
        std::vector<double> bulges;
        for (; !it->done(); it->step()) {
            KoDbObjectPointer<KoDb2dVertex> vertex(it->objectId(), KoDb::kForRead);
            ASSERT_EQ(vertex.status(), Tarn::eOk);
            points.push_back(vertex->position());
            bulges.push_back(vertex->bulge());
        }
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[1], KoGePoint3d(4, 0, 0));
        EXPECT_DOUBLE_EQ(bulges[0], 1.0);
    }

    KoDbObjectPointer<KoDbFace> face(model[5], KoDb::kForRead);
    ASSERT_EQ(face.status(), Tarn::eOk);
    KoGePoint3d corner;
    ASSERT_EQ(face->getVertexAt(2, corner), Tarn::eOk);
    EXPECT_EQ(corner, KoGePoint3d(1, 1, 1));

    KoDbObjectPointer<KoDbBlockReference> insert(model[6], KoDb::kForRead);
    ASSERT_EQ(insert.status(), Tarn::eOk);
    EXPECT_EQ(insert->position(), KoGePoint3d(7, 8, 0));
    EXPECT_EQ(insert->blockTableRecord(), blockNamed(database, u"DOOR"));
    const std::vector<KoDbObjectId> door = entitiesOf(blockNamed(database, u"DOOR"));
    ASSERT_EQ(door.size(), 1u);
    KoDbObjectPointer<KoDbLine> inDoor(door[0], KoDb::kForRead);
    ASSERT_EQ(inDoor.status(), Tarn::eOk);
    EXPECT_EQ(inDoor->endPoint(), KoGePoint3d(1, 2, 0));
}
