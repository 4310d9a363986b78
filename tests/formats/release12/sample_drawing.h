/*
 * Byte builders make the data of single records, SampleFile's constructor gathers the records in a
 * Writer, and save() has the Writer lay out the file and puts it on disk. Nothing is laid out
 * before that, so a test can still patch fields or add records after construction. On the other
 * side of a read, blockNamed and entitiesOf look into the database that came out of it.
 */
#pragma once

// A release 12 drawing that the tests build byte by byte: two layers, a linetype, a text style, a block "DOOR"
// with one line, and in model space a line, a circle, an arc, a text, a closed polyline with a bulge, a 3D face
// a reference to the block and a rotated dimension; with the readers' helpers that walk what a read gave.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>

#include "r12_writer.h"
#include "support/temp_folder.h"

#include <memory>
#include <string>
#include <vector>

namespace r12test {

// Eight bytes a value, low byte first, with no count in front: the order of the list is the order
// of the fields in the record.
inline Bytes reals(std::initializer_list<double> values)
{
    Bytes out;
    for (double v : values)
        putReal(out, v);
    return out;
}

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The braces matter: Bytes(color) would give that many zero bytes instead of one byte holding the
// colour.
inline Bytes colorByte(std::uint8_t color)
{
    return Bytes{color};
}

// A 16-bit length and the characters without a closing zero, so "HELLO" takes 7 bytes. Table
// records use putText's fixed width instead.
inline Bytes text(const std::string& value)
{
    Bytes out;
    put16(out, static_cast<std::int32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// The writer is needed for its version alone, which decides whether the head has a used count: the
// record takes 39 bytes from version 15 on and 37 before. The Writer adds the check value later.
inline Bytes layerRecord(const Writer& writer, const std::string& name, std::int16_t color)
{
    Bytes out = writer.tableHead(0, name);
    put16(out, color);
    put16(out, 0);
    return out;
}

inline Record lineRecord(double x0, double y0, double z0, double x1, double y1, double z1)
{
    Record line;
    line.kind = 1;
    line.data = reals({x0, y0, z0, x1, y1, z1});
    return line;
}

// Keeps the order of the list, which matters where records belong together, as a polyline and its
// vertices do.
inline void appendRecords(const Writer& writer, Bytes& section, std::initializer_list<Record> records)
{
    for (const Record& r : records) {
        const Bytes bytes = writer.record(r);
        section.insert(section.end(), bytes.begin(), bytes.end());
    }
}

// A drawing with two layers, a block and one entity of each common kind.
struct SampleFile
{
    // The version and the magic must be given as a matching pair; nothing here derives one from
    // the other.
    explicit SampleFile(int version = 16, const char* magic = "KO1009") : writer(version, magic)
    {
        // The order of adding gives the index by which entities name a layer: "0" is 0 and "WALLS"
        // is 1.
        writer.addTableRecord(1, layerRecord(writer, "0", 7));
        writer.addTableRecord(1, layerRecord(writer, "WALLS", 3));
        {
            Bytes linetype = writer.tableHead(0, "CONTINUOUS");
            putText(linetype, "Solid line", 48);
            linetype.push_back('A');
            linetype.push_back(0);
            // All 13 reals are written even though they are zero, as they are part of the record's
            // size.
            for (int i = 0; i < 13; ++i)
                putReal(linetype, 0.0);
            // Slot 3 may be filled before slot 2, since build() goes through the slots by number.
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
        // Each flag announces a value that must stand in the data ahead of the kind's own fields,
        // here the colour byte before the two points.
        line.flags = 0x01;
        line.data = join({colorByte(1), reals({1, 2, 3, 4, 5, 6})});
        Record circle;
        circle.kind = 3;
        circle.flags = 0x04;
        // The elevation 2.5 comes first because of flag 0x04; the centre (10, 20) and the radius 5
        // follow.
        circle.data = join({reals({2.5}), reals({10, 20, 5})});
        Record arc;
        arc.kind = 8;
        arc.data = reals({0, 0, 2, 0.5, 1.5});
        Record words;
        words.kind = 7;
        words.data = join({reals({3, 4, 0.5}), text("HELLO")});
        Record polyline;
        polyline.kind = 19;
        // The Writer turns this into bit 0x80 of the flags byte. The vertices and the sequence end
        // must then come directly after this record.
        polyline.follows = true;
        polyline.optional = 0x01;
        polyline.data = Bytes{1}; // closed
        Record first;
        first.kind = 20;
        // The bit announces the third real. A bulge is the tangent of a quarter of the arc's
        // angle, so 1.0 makes a half circle from (0, 0) to (4, 0). The second vertex has neither
        // bit nor real.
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
        // The two zero bytes are the block's 16-bit index: DOOR is the first record of slot 0.
        insert.data = join({Bytes{0, 0}, reals({7, 8})});
        // A rotated dimension without a block of its own: its type, its extension line points and its rotation.
        Record dimension;
        dimension.kind = 23;
        // Four bits for the four parts at the end of the data: the type byte, two points of three
        // reals and the rotation, here 0. Setting or clearing a bit means adding or removing its
        // part.
        dimension.optional = (1 << 1) | (1 << 3) | (1 << 4) | (1 << 8);
        put16(dimension.data, -1);
        // The list holds a copy of the data so far, so the -1 written before stays in front.
        dimension.data = join({dimension.data, reals({5, 5, 0, 2.5, 5}), Bytes{0}, reals({0, 0, 0, 5, 0, 0, 0})});
        for (const Record* r :
             {&line, &circle, &arc, &words, &polyline, &first, &second, &seqend, &face, &insert, &dimension}) {
            const Bytes bytes = writer.record(*r);
            writer.entities.insert(writer.entities.end(), bytes.begin(), bytes.end());
        }
        Bytes textSize;
        putReal(textSize, 0.25);
        // build() applies patches in order, so a test that patches offset 314 later replaces this
        // 0.25.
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

// A block that cannot be opened gives the same empty list as one without entities, so tests
// compare the exact count.
inline std::vector<KoDbObjectId> entitiesOf(KoDbObjectId blockId)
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
        // An entity whose id cannot be had is left out and shows up only as a lower count.
        if (it->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    return ids;
}

// The status of the lookup is dropped, so a caller learns of a missing name only from the id.
inline KoDbObjectId blockNamed(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    KoDbObjectId id;
    if (table.status() == Tarn::eOk)
        (void)table->getAt(name, id);
    return id;
}

} // namespace r12test
