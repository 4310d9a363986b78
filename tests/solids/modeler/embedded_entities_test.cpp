/*
 * Checks that an entity written by writeEmbeddedEntity comes back from readEmbeddedEntity, both as
 * a binary record in a memory filer and as a chain of group items. The binary record of a simple
 * kind is a type code, a bit count and that many bits; the chain holds the same three parts under
 * groups the caller picks. A table of cases supplies a maker and a comparer per kind, and the
 * round trip test sends them through both forms. The other tests pin field sizes, absent entities,
 * refused kinds, reuse of the slot, damaged records and the gathering of bits. Binary tests rewind
 * the filer between writing and reading, since both use one position.
 */
#include <kodb/database/filers/filer_types.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/splines/helix.h>

#include "database/filers/binary/memory_buffer.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solids/modeler/embedded_entities.h"
#include "solids/modeler/modeler_support.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

using kodb::test::SolidModelerTest;

struct EntityDeleter
{
    // The entities held this way are made with new and not handed to a database here, so a plain
    // delete ends them. A unique_ptr does not call its deleter on null, so an empty slot may be
    // wrapped too.
    void operator()(KoDbEntity* entity) const { delete entity; }
};
using Owned = std::unique_ptr<KoDbEntity, EntityDeleter>;

// An entity whose class has no fixed type number.
class Shape : public KoDbEntity
{
public:
    Shape() : KoDbEntity(new KoDbImpModelerGeometry(this, true)) {}
};

// One row of the round trip test. The comparer casts both arguments to the row's class without a
// check, so it may be given only entities of that class.
struct SimpleCase
{
    const char* name;
    // The number expected from entityKindNumber, which is also the first value of the record in
    // both forms.
    std::uint32_t typeCode;
    // Returns a new entity on each call; the caller owns it and has to delete it.
    std::function<KoDbEntity*()> make;
    // Whether two entities of the case's class have the same geometry.
    std::function<bool(const KoDbEntity&, const KoDbEntity&)> same;
};

// Points are compared within a small distance, while the comparers below test radii, angles and
// thicknesses with ==, so those numbers must survive the trip with no rounding at all.
bool near(const KoGePoint3d& a, const KoGePoint3d& b)
{
    return a.distanceTo(b) < 1e-12;
}

// Builds a fresh table on each call. The line has to stay the first row, because
// ASlotOfAnotherKindIsReplaced takes row 0 and expects a KoDbLine from it.
std::vector<SimpleCase> simpleCases()
{
    return {
        {"line", 19,
         [] {
             auto* line = new KoDbLine();
             (void)line->setStartPoint({1, 2, 3});
             (void)line->setEndPoint({-4, 5, 6.5});
             return line;
         },
         [](const KoDbEntity& a, const KoDbEntity& b) {
             const auto& l = static_cast<const KoDbLine&>(a);
             const auto& m = static_cast<const KoDbLine&>(b);
             return near(l.startPoint(), m.startPoint()) && near(l.endPoint(), m.endPoint());
         }},
        {"ray", 40,
         [] {
             // The direction (0, 0.6, 0.8) already has length 1, as 0.36 + 0.64 = 1, so it can be
             // stored as a unit vector without being scaled.
             auto* ray = new KoDbRay();
             (void)ray->setBasePoint({1, 0, 2});
             (void)ray->setUnitDir(KoGeVector3d(0, 0.6, 0.8));
             return ray;
         },
         [](const KoDbEntity& a, const KoDbEntity& b) {
             const auto& l = static_cast<const KoDbRay&>(a);
             const auto& m = static_cast<const KoDbRay&>(b);
             return near(l.basePoint(), m.basePoint()) && l.unitDir().isEqualTo(m.unitDir());
         }},
        {"arc", 17,
         [] {
             return new KoDbArc({1, 1, 0}, 2.5, 0.25, 2.0);
         },
         [](const KoDbEntity& a, const KoDbEntity& b) {
             const auto& l = static_cast<const KoDbArc&>(a);
             const auto& m = static_cast<const KoDbArc&>(b);
             return near(l.center(), m.center()) && l.radius() == m.radius() && l.startAngle() == m.startAngle() &&
                    l.endAngle() == m.endAngle();
         }},
        {"circle", 18,
         [] {
             return new KoDbCircle({0, 3, 1}, KoGeVector3d(0, 0, 1), 4.0);
         },
         [](const KoDbEntity& a, const KoDbEntity& b) {
             const auto& l = static_cast<const KoDbCircle&>(a);
             const auto& m = static_cast<const KoDbCircle&>(b);
             return near(l.center(), m.center()) && l.radius() == m.radius();
         }},
        {"point", 27,
         [] {
             // Normal, thickness and rotation are given values of their own so that a dropped or
             // swapped field shows up. The comparer sets the copy against the source, not against
             // these literals, so it holds whether or not setNormal scales (0, 1, 1) to unit
             // length.
             auto* point = new KoDbPoint({2, -1, 4});
             (void)point->setNormal(KoGeVector3d(0, 1, 1));
             (void)point->setThickness(0.5);
             (void)point->setEcsRotation(0.75);
             return point;
         },
         [](const KoDbEntity& a, const KoDbEntity& b) {
             const auto& l = static_cast<const KoDbPoint&>(a);
             const auto& m = static_cast<const KoDbPoint&>(b);
             return near(l.position(), m.position()) && l.normal().isEqualTo(m.normal()) &&
                    l.thickness() == m.thickness() && l.ecsRotation() == m.ecsRotation();
         }},
        {"3D face", 28,
         [] {
             // The two visibility flags passed here differ, so a record that mixed up the edges
             // would not compare equal.
             return new KoDbFace({0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 2}, true, false);
         },
         [](const KoDbEntity& a, const KoDbEntity& b) {
             const auto& l = static_cast<const KoDbFace&>(a);
             const auto& m = static_cast<const KoDbFace&>(b);
             for (std::int32_t i = 0; i < 4; ++i) {
                 KoGePoint3d p, q;
                 // The flags start out different: if neither call below set its flag, v != w would
                 // hold and the comparison would fail instead of passing by accident.
                 bool v = false, w = true;
                 (void)l.getVertexAt(i, p);
                 (void)m.getVertexAt(i, q);
                 (void)l.isEdgeVisibleAt(i, v);
                 (void)m.isEdgeVisibleAt(i, w);
                 if (!near(p, q) || v != w)
                     return false;
             }
             return true;
         }},
        {"2D solid", 31,
         [] {
             // The four corners share z = 2, which lets the record hold that elevation once
             // instead of with each corner.
             return new KoDbSolid({0, 0, 2}, {3, 0, 2}, {0, 1, 2}, {3, 2, 2});
         },
         [](const KoDbEntity& a, const KoDbEntity& b) {
             for (std::int32_t i = 0; i < 4; ++i) {
                 KoGePoint3d p, q;
                 (void)static_cast<const KoDbSolid&>(a).getPointAt(i, p);
                 (void)static_cast<const KoDbSolid&>(b).getPointAt(i, q);
                 if (!near(p, q))
                     return false;
             }
             return true;
         }},
        {"trace raised along a tilted normal", 32,
         [] {
             // Thickness and a tilted normal make this the case whose record must go on past the
             // corners. The comparer then checks the corners as points in space, so an elevation
             // applied along the wrong axis would be noticed.
             auto* trace = new KoDbTrace({0, 0, 2}, {3, 0, 2}, {0, 1, 2}, {3, 2, 2});
             (void)trace->setThickness(1.5);
             (void)trace->setNormal(KoGeVector3d(0, 0.6, 0.8));
             return trace;
         },
         [](const KoDbEntity& a, const KoDbEntity& b) {
             const auto& l = static_cast<const KoDbTrace&>(a);
             const auto& m = static_cast<const KoDbTrace&>(b);
             for (std::int32_t i = 0; i < 4; ++i) {
                 KoGePoint3d p, q;
                 (void)l.getPointAt(i, p);
                 (void)m.getPointAt(i, q);
                 if (!near(p, q))
                     return false;
             }
             return l.thickness() == m.thickness() && l.normal().isEqualTo(m.normal());
         }},
        {"helix", 501,
         [] {
             auto* helix = new KoDbHelix();
             (void)helix->setBaseRadius(2.0);
             (void)helix->setHeight(5.0);
             (void)helix->setTurns(3.0);
             return helix;
         },
         [](const KoDbEntity& a, const KoDbEntity& b) {
             const auto& l = static_cast<const KoDbHelix&>(a);
             const auto& m = static_cast<const KoDbHelix&>(b);
             return l.baseRadius() == m.baseRadius() && l.height() == m.height() && l.turns() == m.turns();
         }},
    };
}

// Simple kinds come back with their geometry through both forms and through older formats, without the modeler.
TEST_F(SolidModelerTest, SimpleKindsComeBackThroughBothForms)
{
    for (const SimpleCase& simple : simpleCases()) {
        SCOPED_TRACE(simple.name);
        const Owned source(simple.make());
        EXPECT_EQ(entityKindNumber(source.get()), simple.typeCode);
        EXPECT_EQ(checkEmbeddableKind(simple.typeCode), Tarn::eOk);
        for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2000, KoDb::kZsfCurrent}) {
            KoDbMemoryZsfFiler filer;
            // The version is set before writing, and the same filer is read back, so both
            // directions work in one format.
            filer.setVersion(version, KoDb::kMReleaseCurrent);
            ASSERT_EQ(writeEmbeddedEntity(source.get(), &filer), Tarn::eOk);
            // Remembers where the record ends. After the read the position must be the same again:
            // a reader that stopped short or ran over would put whatever follows the record in a
            // stream out of step.
            const std::int64_t end = filer.tell();
            ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
            KoDbEntity* read = nullptr;
            ASSERT_EQ(readEmbeddedEntity(read, &filer), Tarn::eOk);
            // The reader was given a null slot and made the entity itself; ownership passes to the
            // caller, so it is wrapped before any check can leave the loop.
            const Owned back(read);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(entityKindNumber(back.get()), simple.typeCode);
            EXPECT_TRUE(simple.same(*source, *back));
            EXPECT_EQ(filer.tell(), end);
        }
        BagOutFiler out;
        // The three numbers are the groups for the type code, the data chunks and the bit count,
        // in that order. The chain itself is ordered differently: code (92), bit count (90), then
        // the chunks (310).
        ASSERT_EQ(writeEmbeddedEntity(source.get(), &out, 92, 310, 90), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->restype, 92);
        EXPECT_EQ(static_cast<std::uint32_t>(chain->resval.rlong), simple.typeCode);
        ASSERT_NE(chain->rbnext, nullptr);
        EXPECT_EQ(chain->rbnext->restype, 90);
        const std::int32_t bits = chain->rbnext->resval.rlong;
        std::int32_t chunkBytes = 0;
        std::int32_t chunks = 0;
        // Walks the rest of the chain to its end, so an item of another group after the chunks
        // would fail as well.
        for (const resbuf* item = chain->rbnext->rbnext; item; item = item->rbnext) {
            EXPECT_EQ(item->restype, 310);
            EXPECT_LE(item->resval.rbinary.clen, 127);
            chunkBytes += item->resval.rbinary.clen;
            ++chunks;
        }
        // Bits are rounded up to whole bytes: 13 bits need (13 + 7) / 8 = 2 bytes, 16 bits also
        // need 2.
        EXPECT_EQ(chunkBytes, (bits + 7) / 8);
        // Chunks must be filled before a new one is begun, as the count is the byte total rounded
        // up by 127: 127 bytes give 253 / 127 = 1 chunk, 128 bytes give 254 / 127 = 2.
        EXPECT_EQ(chunks, (chunkBytes + 126) / 127);
        // Reading starts at the bit count, past the code item: in this form the caller reads the
        // code and passes it on as an argument.
        BagInFiler in(chain->rbnext, nullptr);
        KoDbEntity* read = nullptr;
        ASSERT_EQ(readEmbeddedEntity(read, &in, simple.typeCode, 310, 90), Tarn::eOk);
        const Owned back(read);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(simple.same(*source, *back));
        (void)koutRelRb(chain);
    }
}

// A 3D face keeps its corners, each followed by its edge's visibility; a 2D solid its elevation and then its
// corners, and only a raised or tilted one its thickness and normal after them; a circle its center, radius and
// normal, an arc those and its two angles, a point its position, thickness, normal and rotation: the stream holds
// those fields and nothing else.
TEST_F(SolidModelerTest, FacesSolidsAndRoundCurvesKeepTheirCompactLayouts)
{
    const KoDbFace face({0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 2}, true, false);
    const KoDbSolid solid({0, 0, 2}, {3, 0, 2}, {0, 1, 2}, {3, 2, 2});
    const KoDbCircle circle({0, 3, 1}, KoGeVector3d(0, 0, 1), 4.0);
    const KoDbArc arc({1, 1, 0}, 2.5, 0.25, 2.0);
    const KoDbPoint point({2, -1, 4});
    // The thickness is set on purpose: the expected count for a line leaves it out, so a writer
    // that stored it would give too many bits.
    KoDbLine line({1, 2, 3}, {-4, 5, 6.5});
    ASSERT_EQ(line.setThickness(2.0), Tarn::eOk);
    KoDbRay ray;
    ASSERT_EQ(ray.setBasePoint({1, 0, 2}), Tarn::eOk);
    ASSERT_EQ(ray.setUnitDir(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    // Measures a layout by writing its fields to a filer of the same kind and taking the end of
    // the data in bits. No field width is written down here, so the expected counts follow the
    // filer's own encoding.
    const auto bitsOf = [](const std::function<void(KoDbMemoryZsfFiler&)>& write) {
        KoDbMemoryZsfFiler fields;
        write(fields);
        return fields.data().bitEnd();
    };
    const auto writeCircle = [&circle](KoDbMemoryZsfFiler& f) {
        (void)f.writePoint3d(circle.center());
        (void)f.writeDouble(circle.radius());
        (void)f.writeVector3d(circle.normal());
    };
    const std::uint64_t circleBits = bitsOf(writeCircle);
    const std::uint64_t arcBits = bitsOf([&arc](KoDbMemoryZsfFiler& f) {
        (void)f.writePoint3d(arc.center());
        (void)f.writeDouble(arc.radius());
        (void)f.writeVector3d(arc.normal());
        (void)f.writeDouble(arc.startAngle());
        (void)f.writeDouble(arc.endAngle());
    });
    const std::uint64_t pointBits = bitsOf([&point](KoDbMemoryZsfFiler& f) {
        (void)f.writePoint3d(point.position());
        (void)f.writeDouble(point.thickness());
        (void)f.writeVector3d(point.normal());
        (void)f.writeDouble(point.ecsRotation());
    });
    // A line keeps its ends and normal, no thickness; a ray its base and direction.
    const std::uint64_t lineBits = bitsOf([&line](KoDbMemoryZsfFiler& f) {
        (void)f.writePoint3d(line.startPoint());
        (void)f.writePoint3d(line.endPoint());
        (void)f.writeVector3d(line.normal());
    });
    const std::uint64_t rayBits = bitsOf([&ray](KoDbMemoryZsfFiler& f) {
        (void)f.writePoint3d(ray.basePoint());
        (void)f.writeVector3d(ray.unitDir());
    });
    // One filer gathers the face, the plain solid and the extra fields of the raised one in turn.
    // The counts are differences of its end, so the order of these blocks matters.
    KoDbMemoryZsfFiler expected;
    KoGePoint3d corner;
    bool visible = false;
    for (std::int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(face.getVertexAt(i, corner), Tarn::eOk);
        ASSERT_EQ(face.isEdgeVisibleAt(i, visible), Tarn::eOk);
        ASSERT_EQ(expected.writePoint3d(corner), Tarn::eOk);
        ASSERT_EQ(expected.writeBool(visible), Tarn::eOk);
    }
    const std::uint64_t faceBits = expected.data().bitEnd();
    // This is the elevation of the solid, the z shared by its corners, and it comes before them.
    ASSERT_EQ(expected.writeDouble(2.0), Tarn::eOk);
    for (std::int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(solid.getPointAt(i, corner), Tarn::eOk);
        ASSERT_EQ(expected.writePoint3d(corner), Tarn::eOk);
    }
    // The face's bits are still at the front of the filer and have to be taken off.
    const std::uint64_t solidBits = expected.data().bitEnd() - faceBits;
    // A raised one goes on with its thickness and normal.
    KoDbSolid raised({0, 0, 2}, {3, 0, 2}, {0, 1, 2}, {3, 2, 2});
    ASSERT_EQ(raised.setThickness(2.0), Tarn::eOk);
    ASSERT_EQ(expected.writeDouble(raised.thickness()), Tarn::eOk);
    ASSERT_EQ(expected.writeVector3d(raised.normal()), Tarn::eOk);
    // Only the face is taken off again, so the count covers the solid's fields as well as
    // thickness and normal. With F bits for the face, S for the solid and E for the extra fields,
    // the end is F + S + E and the result S + E. This works because both solids have the same
    // corners.
    const std::uint64_t raisedBits = expected.data().bitEnd() - faceBits;

    // The first pair spells out its type, and the bare braces after it take theirs from it.
    for (const auto& [entity, bits] : {std::pair<const KoDbEntity*, std::uint64_t>{&face, faceBits},
                                       {&solid, solidBits},
                                       {&raised, raisedBits},
                                       {&circle, circleBits},
                                       {&arc, arcBits},
                                       {&point, pointBits},
                                       {&line, lineBits},
                                       {&ray, rayBits}}) {
        KoDbMemoryZsfFiler filer;
        ASSERT_EQ(writeEmbeddedEntity(entity, &filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        std::uint32_t code = 0;
        std::uint32_t count = 0;
        ASSERT_EQ(filer.readUInt32(&code), Tarn::eOk);
        // The count follows the code directly. It covers the fields alone, not these two header
        // values, which is why it can be compared with the measured bits as it stands.
        ASSERT_EQ(filer.readUInt32(&count), Tarn::eOk);
        EXPECT_EQ(count, bits) << "type " << code;
    }
}

// An absent entity is the code 0 alone, and reading it empties a slot.
TEST_F(SolidModelerTest, AnAbsentEntityIsTheCodeZeroAlone)
{
    KoDbMemoryZsfFiler filer;
    ASSERT_EQ(writeEmbeddedEntity(nullptr, &filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    // Starts at 1 so that the 0 expected below has to come from the stream.
    std::uint32_t code = 1;
    ASSERT_EQ(filer.readUInt32(&code), Tarn::eOk);
    EXPECT_EQ(code, 0u);
    // The position is already at the end after one number, so no bit count of 0 follows the code.
    EXPECT_EQ(filer.data().bitPosition(), filer.data().bitEnd());
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    // The slot holds the sole pointer to this line and the test does not delete it: what a slot
    // held before is left to the reader, here and when another kind replaces it.
    KoDbEntity* slot = new KoDbLine();
    ASSERT_EQ(readEmbeddedEntity(slot, &filer), Tarn::eOk);
    EXPECT_EQ(slot, nullptr);

    BagOutFiler out;
    // Other groups than in the round trip test, to show that the caller's choice is used. The
    // chain ends after the code item, without a bit count or chunks.
    ASSERT_EQ(writeEmbeddedEntity(nullptr, &out, 93, 310, 94), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->restype, 93);
    EXPECT_EQ(chain->resval.rlong, 0);
    EXPECT_EQ(chain->rbnext, nullptr);
    (void)koutRelRb(chain);
    // A missing filer is an error even when there is no entity to write.
    EXPECT_EQ(writeEmbeddedEntity(nullptr, static_cast<KoDbZsfFiler*>(nullptr)), Tarn::eInvalidInput);
}

// An entity whose class has no type code would read back as an absent one: it is refused with nothing written.
TEST_F(SolidModelerTest, AnEntityWithoutATypeCodeIsRefusedBeforeAnythingIsWritten)
{
    Shape shape;
    EXPECT_EQ(entityKindNumber(&shape), 0u);
    KoDbMemoryZsfFiler filer;
    EXPECT_EQ(writeEmbeddedEntity(&shape, &filer), Tarn::eNotThatKindOfClass);
    // The position still being 0 shows that the kind is checked before the code goes out, so a
    // refusal leaves a stream without half a record.
    EXPECT_EQ(filer.tell(), 0);
    BagOutFiler out;
    EXPECT_EQ(writeEmbeddedEntity(&shape, &out, 92, 310, 90), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(out.getResBufChain(), nullptr);
}

// A slot that holds another kind than the record's gets an entity of the record's kind; one of the same kind is
// read into in place.
TEST_F(SolidModelerTest, ASlotOfAnotherKindIsReplaced)
{
    const Owned line(simpleCases()[0].make());
    KoDbMemoryZsfFiler filer;
    ASSERT_EQ(writeEmbeddedEntity(line.get(), &filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbEntity* slot = new KoDbCircle({0, 0, 0}, KoGeVector3d(0, 0, 1), 1.0);
    ASSERT_EQ(readEmbeddedEntity(slot, &filer), Tarn::eOk);
    const Owned back(slot);
    // The class is settled before the comparer runs, because that casts to KoDbLine without
    // looking.
    ASSERT_NE(KoDbLine::cast(slot), nullptr);
    EXPECT_TRUE(simpleCases()[0].same(*line, *slot));

    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    // The slot now holds a line and the record is a line's, so the pointer must not change. The
    // holder above therefore still owns the right entity after this second read.
    KoDbEntity* held = slot;
    ASSERT_EQ(readEmbeddedEntity(slot, &filer), Tarn::eOk);
    EXPECT_EQ(slot, held);
}

// The exchange form of a simple kind must go on with the bit count; a damaged binary record fails.
TEST_F(SolidModelerTest, DamagedEmbeddedRecordsFail)
{
    // The chain has a single item of group 91 where the reader is told to find the bit count under
    // 90.
    resbuf* chain = koutBuildList(91, std::int32_t{12}, RTNONE);
    ASSERT_NE(chain, nullptr);
    BagInFiler in(chain, nullptr);
    KoDbEntity* slot = nullptr;
    EXPECT_EQ(readEmbeddedEntity(slot, &in, 19, 310, 90), Tarn::eMissingZtxField);
    // The test does not fix what a failed read leaves in the slot. Deleting null does nothing, so
    // this line holds in either case.
    delete slot;
    (void)koutRelRb(chain);

    // A bit count beyond the data.
    {
        KoDbMemoryZsfFiler filer;
        ASSERT_EQ(filer.writeUInt32(19), Tarn::eOk);
        // No data follows this count. Adding 7 to round it up to bytes gives 0xFFFFFFF7, which
        // still fits in 32 bits, so it stays a huge size rather than wrapping to a small one.
        ASSERT_EQ(filer.writeUInt32(0xFFFFFFF0u), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        slot = nullptr;
        EXPECT_NE(readEmbeddedEntity(slot, &filer), Tarn::eOk);
        delete slot;
    }

    // A code that names no entity class.
    KoDbMemoryZsfFiler filer;
    // Nothing follows the code, yet the expected status is about the type and not about lacking
    // data.
    ASSERT_EQ(filer.writeUInt32(42), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    slot = nullptr;
    EXPECT_EQ(readEmbeddedEntity(slot, &filer), Tarn::eWrongObjectType);
    EXPECT_EQ(slot, nullptr);
}

// Another kind goes through the modeler as a body record, read to its end; a kind that keeps no body comes back as
// the entity its body stands for, an older 2D polyline of straight sides as a lightweight one.
TEST_F(SolidModelerTest, OtherKindsAreStoredAsModelerData)
{
    KoArray<KoGePoint3d> points;
    points.append({0, 0, 0});
    points.append({4, 0, 0});
    points.append({4, 3, 0});
    KoDb2dPolyline polyline(KoDb::k2dSimplePoly, points, 0.0, true);
    // A refusal here does not stop writeEmbeddedEntity: the check covers the kinds with a compact
    // record, and the write below takes the other route.
    EXPECT_EQ(checkEmbeddableKind(entityKindNumber(&polyline)), Tarn::eWrongObjectType);
    KoDbMemoryZsfFiler filer;
    ASSERT_EQ(writeEmbeddedEntity(&polyline, &filer), Tarn::eOk);
    const std::int64_t end = filer.tell();
    EXPECT_GT(end, 8);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbEntity* slot = nullptr;
    EXPECT_EQ(readEmbeddedEntity(slot, &filer), Tarn::eOk);
    EXPECT_EQ(filer.tell(), end);
    const std::unique_ptr<KoDbEntity> owned(slot);
    // The source was a KoDb2dPolyline, so the class read back differs from the one written and the
    // cast goes to KoDbPolyline.
    const auto* back = KoDbPolyline::cast(slot);
    ASSERT_NE(back, nullptr);
    // The side back to the start is held by the closed flag, not by a fourth vertex that repeats
    // the first.
    EXPECT_EQ(back->numVerts(), 3u);
    EXPECT_TRUE(back->isClosed());
}

// The kinds that can be embedded are the simple ones and the helix; a blob's bits are collected whole bytes first
// and then the leading bits of one more byte, in both forms.
TEST_F(SolidModelerTest, EmbeddableKindsAndBitBlobs)
{
    EXPECT_EQ(entityKindNumber(nullptr), 0u);
    KoDbHelix helix;
    EXPECT_EQ(entityKindNumber(&helix), 501u);
    for (const std::uint32_t kind : {0u, 29u})
        EXPECT_EQ(checkEmbeddableKind(kind), Tarn::eWrongObjectType) << kind;
    // This number has no row in simpleCases, so the accepted kinds are more than that table lists.
    EXPECT_EQ(checkEmbeddableKind(77), Tarn::eOk);

    const std::uint8_t bytes[] = {0xA5, 0xF0, 0x3C};
    {
        KoDbMemoryZsfFiler filer;
        // In the binary form the blob brings its own count. 13 bits are one whole byte and the
        // leading 5 bits of the next.
        ASSERT_EQ(filer.writeUInt32(13), Tarn::eOk);
        ASSERT_EQ(filer.writeBytes(bytes, 2), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbMemoryBuffer buffer;
        ASSERT_EQ(readBitBlob(buffer, &filer), Tarn::eOk);
        EXPECT_EQ(buffer.bitEnd(), 13u);
        (void)buffer.seekBits(0);
        // Bits are taken from the high end: 0xA5 moves up by 5, and 0xF0 >> 3 = 0x1E fills the low
        // 5 bits, giving 0x14BE.
        EXPECT_EQ(buffer.readBits(13), (0xA5u << 5) | (0xF0u >> 3));
    }
    {
        // 20 bits in two chunks of two bytes: 16 from the first, 4 from the second.
        BagOutFiler out;
        kds_binary chunk{};
        chunk.clen = 2;
        chunk.buf = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes));
        ASSERT_EQ(out.writeBChunk(310, chunk), Tarn::eOk);
        // The second chunk starts one byte further on and holds 0xF0 and 0x3C. Of these just the
        // upper half of 0xF0 is wanted; the rest lies beyond the count and must be dropped.
        chunk.buf = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes + 1));
        ASSERT_EQ(out.writeBChunk(310, chunk), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        BagInFiler in(chain, nullptr);
        KoDbMemoryBuffer buffer;
        resbuf item{};
        // The item's group tells readBitBlob which group its chunks must carry; the count comes as
        // an argument in this form.
        item.restype = 310;
        ASSERT_EQ(readBitBlob(item, buffer, &in, 20), Tarn::eOk);
        EXPECT_EQ(buffer.bitEnd(), 20u);
        (void)buffer.seekBits(0);
        // The first chunk gives 0xA5F0 and the second adds 0xF, so the 20 bits read 0xA5F0F.
        EXPECT_EQ(buffer.readBits(20), (0xA5F0u << 4) | (0xF0u >> 4));
        (void)koutRelRb(chain);
    }
    {
        // An item of another group before the count is reached breaks the sequence.
        BagOutFiler out;
        kds_binary chunk{};
        // One byte gives 8 of the 16 bits asked for below, so the reader has to go on to the next
        // item and meets group 70.
        chunk.clen = 1;
        chunk.buf = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes));
        ASSERT_EQ(out.writeBChunk(310, chunk), Tarn::eOk);
        ASSERT_EQ(out.writeInt16(70, 1), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        BagInFiler in(chain, nullptr);
        KoDbMemoryBuffer buffer;
        resbuf item{};
        item.restype = 310;
        EXPECT_EQ(readBitBlob(item, buffer, &in, 16), Tarn::eBadZtxSequence);
        // The bits gathered before the break stay in the buffer, so a caller has to go by the
        // status and not by whether the buffer has data.
        EXPECT_EQ(buffer.bitEnd(), 8u);
        (void)koutRelRb(chain);
    }
}

} // namespace
