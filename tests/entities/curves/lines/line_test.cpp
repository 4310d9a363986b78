/*
 * Checks a line first through the forms it is stored in (compact binary, undo bytes, exchange
 * groups, legacy record) and then through its geometry calls, from parameters and splits to snaps
 * and drawing. Many tests reach the implementation object through impOf and call its field methods
 * directly, so the line's own fields are the first thing in the stream. A memory filer is written,
 * rewound with seek and read back in the same field order. Tests that need an id or undo append
 * the line to a database and open and close it around each step; the others keep it on the stack.
 */
#include <kodb/database/entities/extents.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "database/undo/undo_filer.h"
#include "entities/curves/lines/line_imp.h"
#include "support/drawing_helpers.h"
#include "support/filer_bits.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using kodb::test::bitsOf;

// The cast is unchecked and relies on the argument being a KoDbLine. The result refers to the
// line's live implementation, so a change made through it shows in the line.
KoDbImpLine& impOf(KoDbLine& line)
{
    return *static_cast<KoDbImpLine*>(line.imp());
}

// The tolerance is absolute, 1e-12 for each coordinate, which suits the small numbers used here.
// The test with values near 1e300 compares exactly instead.
void expectPoint(const KoGePoint3d& actual, double x, double y, double z)
{
    EXPECT_NEAR(actual.x, x, 1e-12);
    EXPECT_NEAR(actual.y, y, 1e-12);
    EXPECT_NEAR(actual.z, z, 1e-12);
}

// The line's own fields in the compact form, read back bit by bit.
struct CompactFields
{
    bool flat = false;
    // Either 0 or 2: the record holds the z of both ends or of neither.
    int zValues = 0;
    bool noThickness = false;
    bool plusZ = false;
};

// Writes the line's fields alone and decodes them by hand in stored order: flat bit, x pair, y
// pair, z pair if not flat, thickness bit, normal bit. The order must match zsfOutFields, since a
// single read too many or too few shifts all that follows.
CompactFields compactFieldsOf(KoDbLine& line)
{
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    EXPECT_EQ(impOf(line).zsfOutFields(&filer), Tarn::eOk);
    // Writing leaves the position at the end, so the filer is rewound before the first read.
    EXPECT_EQ(filer.seek(0, 0), Tarn::eOk);
    CompactFields fields;
    // Holds the start coordinate just read when the end coordinate is decoded, and so serves as
    // that read's default as well as its result.
    double value = 0.0;
    (void)filer.readBool(&fields.flat);
    (void)kodb::readRawDouble(&filer, value);
    (void)kodb::readDoubleWithDefault(&filer, value, value);
    (void)kodb::readRawDouble(&filer, value);
    (void)kodb::readDoubleWithDefault(&filer, value, value);
    if (!fields.flat) {
        (void)kodb::readRawDouble(&filer, value);
        (void)kodb::readDoubleWithDefault(&filer, value, value);
        fields.zValues = 2;
    }
    (void)filer.readBool(&fields.noThickness);
    if (!fields.noThickness)
        (void)filer.readDouble(&value);
    (void)filer.readBool(&fields.plusZ);
    if (!fields.plusZ) {
        KoGeVector3d normal;
        // Reached only for a normal in the never-set state, which is written out as +Z. Passing a
        // line with a tilted normal to this helper would fail the check on z.
        EXPECT_EQ(filer.readVector3d(&normal), Tarn::eOk);
        EXPECT_EQ(normal.z, 1.0);
    }
    // The single reads drop their results, so the filer's status is checked once here for the
    // whole run.
    EXPECT_EQ(filer.filerStatus(), Tarn::eOk);
    return fields;
}

TEST(Line, CompactFormCodesFlatLinesAndTheNormalState)
{
    KoDbLine line(KoGePoint3d(1, 2, 0), KoGePoint3d(4, 6, 0));
    CompactFields fields = compactFieldsOf(line);
    EXPECT_TRUE(fields.flat);
    EXPECT_EQ(fields.zValues, 0);
    EXPECT_TRUE(fields.noThickness);
    EXPECT_FALSE(fields.plusZ); // never set: written as a vector, read back as set to +Z
    ASSERT_EQ(line.setNormal(KoGeVector3d(0, 0, 1)), Tarn::eOk);
    EXPECT_TRUE(compactFieldsOf(line).plusZ);
    // The flat test is exact: an end z of 1e-300 beside a start z of 0 is enough to have both z
    // values written.
    ASSERT_EQ(line.setEndPoint(KoGePoint3d(4, 6, 1e-300)), Tarn::eOk);
    fields = compactFieldsOf(line);
    EXPECT_FALSE(fields.flat);
    EXPECT_EQ(fields.zValues, 2);
}

TEST(Line, CompactReadRepairsABadStartZAndKeepsTheLineOnDamage)
{
    kodb::test::TestHost host;
    // The writer accepts the infinite z as it stands; it is the reader that replaces it by 0.
    KoDbLine source(KoGePoint3d(1, 2, std::numeric_limits<double>::infinity()), KoGePoint3d(4, 6, 3));
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    ASSERT_EQ(impOf(source).zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbLine read;
    ASSERT_EQ(impOf(read).zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.startPoint().z, 0.0);

    // An end z that differs from such a start z only in its low bytes is coded against it, and comes back whole.
    const double beyond = 1e300;
    // The end z is one representable step below 1e300, so the two values differ only in their
    // lowest bits.
    KoDbLine far(KoGePoint3d(1, 2, beyond), KoGePoint3d(4, 6, std::nextafter(beyond, 0.0)));
    KoDbMemoryZsfFiler farFiler;
    farFiler.setAllowNoDatabase(true);
    farFiler.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    ASSERT_EQ(impOf(far).zsfOutFields(&farFiler), Tarn::eOk);
    ASSERT_EQ(farFiler.seek(0, 0), Tarn::eOk);
    KoDbLine farRead;
    ASSERT_EQ(impOf(farRead).zsfInFields(&farFiler), Tarn::eOk);
    // A start z of 1e300 is finite, yet it too is replaced by 0. The end z was coded against
    // 1e300, so it comes back whole only if it is decoded against the stored value and not against
    // the replacement.
    EXPECT_EQ(farRead.startPoint().z, 0.0);
    EXPECT_EQ(farRead.endPoint().z, std::nextafter(beyond, 0.0));

    // A record cut short stores nothing.
    KoDbMemoryZsfFiler shortFiler;
    shortFiler.setAllowNoDatabase(true);
    shortFiler.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    (void)shortFiler.writeBool(true);
    (void)kodb::writeRawDouble(&shortFiler, 7.0);
    // The stream holds a flat bit and a start x of 7, and then nothing for the end x.
    ASSERT_EQ(shortFiler.seek(0, 0), Tarn::eOk);
    KoDbLine kept(KoGePoint3d(1, 1, 1), KoGePoint3d(2, 2, 2));
    EXPECT_NE(impOf(kept).zsfInFields(&shortFiler), Tarn::eOk);
    // The x would be 7 here if the reader stored each value as it came, so the fields may go into
    // the line only once the whole record has been read.
    expectPoint(kept.startPoint(), 1, 1, 1);
}

// Copies only the bytes written so far, so two filers can be compared by content.
std::vector<std::uint8_t> bytesOf(const KoDbZsfUndoFiler& filer)
{
    return std::vector<std::uint8_t>(filer.data(), filer.data() + filer.size());
}

// A line's fields go out in one go through the form of writes chosen for the filer: in line into the drawing
// writer's filer, as one run into an undo filer. The values, the status and the position must be those that the
// filer's own operations write, which a class derived from the filer gets: for files of the compact format and of
// one before it, for a filer that only seeks references, and for the undo filer wherever its room ends and after
// it failed.
TEST(Line, FieldsInOneGoAreThoseTheFilersOperationsWrite)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    // Thickness, normal, colour and linetype scale are set and the z values are not 0, so the
    // optional parts of the record are written too and take part in the comparison.
    auto* made = new KoDbLine(KoGePoint3d(1.5, -2, 0.25), KoGePoint3d(4, 6, 1));
    ASSERT_EQ(made->setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(made->setLinetypeScale(2.5), Tarn::eOk);
    ASSERT_EQ(made->setThickness(0.75), Tarn::eOk);
    ASSERT_EQ(made->setNormal(KoGeVector3d(0, 0.6, 0.8)), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), made);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const KoDbLine& line = *KoDbLine::cast(object);

    // Adds no behaviour; only its type differs from the plain memory filer. An override put in
    // here would defeat the comparison.
    class OwnMemoryFiler : public KoDbMemoryZsfFiler
    {
    public:
        using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;
    };
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        KoDbMemoryZsfFiler inLine(&database);
        OwnMemoryFiler operations(&database);
        inLine.setVersion(version, KoDb::kMReleaseCurrent);
        operations.setVersion(version, KoDb::kMReleaseCurrent);
        EXPECT_EQ(line.zsfOutFields(&inLine), line.zsfOutFields(&operations));
        // Two empty outputs would also be equal, so the test first makes sure that something was
        // written.
        EXPECT_FALSE(bitsOf(inLine).empty());
        EXPECT_EQ(bitsOf(inLine), bitsOf(operations));
    }
    {
        // A translation of ids takes the references alone.
        class TranslatingFiler : public KoDbMemoryZsfFiler
        {
        public:
            using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;
            // The filer type is the one thing changed: it tells the line that references alone are
            // wanted.
            KoDb::FilerType filerType() const override { return KoDb::kIdXlateFiler; }
        };
        TranslatingFiler references(&database);
        TranslatingFiler entityPart(&database);
        EXPECT_EQ(line.zsfOutFields(&references), Tarn::eOk);
        // The qualified call runs the base class's part alone. The line's own fields hold no
        // references, so the full call must write exactly the same bits.
        EXPECT_EQ(line.KoDbEntity::zsfOutFields(&entityPart), Tarn::eOk);
        EXPECT_FALSE(bitsOf(references).empty());
        EXPECT_EQ(bitsOf(references), bitsOf(entityPart));
    }
    class OwnUndoFiler : public KoDbZsfUndoFiler
    {};
    for (const bool failed : {false, true}) {
        // Between 0 and 159 leading bytes shift the place where the line's fields begin, so the
        // end of the filer's room falls at different points within them.
        for (std::size_t filler = 0; filler < 160; ++filler) {
            SCOPED_TRACE(std::to_string(filler) + (failed ? " failed" : ""));
            KoDbZsfUndoFiler run;
            OwnUndoFiler operations;
            // With a filler of 0 the vector is empty and data() may be null, so writeBytes has to
            // accept a length of zero.
            const std::vector<std::uint8_t> leading(filler, 0xEE);
            // Both filers get the same leading bytes and the same status, so a difference found
            // below can come only from the line's fields.
            for (KoDbZsfUndoFiler* filer :
                 {static_cast<KoDbZsfUndoFiler*>(&run), static_cast<KoDbZsfUndoFiler*>(&operations)}) {
                ASSERT_EQ(filer->writeBytes(leading.data(), static_cast<std::uint32_t>(filler)), Tarn::eOk);
                if (failed)
                    filer->setFilerStatus(Tarn::eFilerError);
            }
            EXPECT_EQ(line.zsfOutFields(&run), line.zsfOutFields(&operations));
            EXPECT_EQ(run.filerStatus(), operations.filerStatus());
            EXPECT_EQ(run.tell(), operations.tell());
            EXPECT_EQ(bytesOf(run), bytesOf(operations));
        }
    }
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// An undo record keeps the normal's state beside its vector: a line undone comes back with the state, the normal and
// the slots it had, whichever state that was and whichever the edit left, and a redo gives the edit back.
TEST(Line, UndoGivesBackTheNormalInTheStateItHad)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // The four states a normal can start in: never set, the zero vector, +Z kept as a mere state,
    // and a vector kept in slots.
    enum Start { kNever, kZero, kPlusZ, kStored };
    // The edits need not have unit length: (0, 3, 4) is stored as (0, 0.6, 0.8). One row sets +Z
    // on a line already at +Z, so the edit leaves the normal's state as it was.
    const struct
    {
        Start start;
        KoGeVector3d edit;
    } cases[] = {{kNever, {1, 0, 1}}, {kZero, {0, 0, 1}},   {kZero, {0, 3, 4}},   {kPlusZ, {0, 3, 4}},
                 {kPlusZ, {0, 0, 1}}, {kStored, {0, 0, 1}}, {kStored, {4, 0, 3}}, {kNever, {0, 0, 1}}};
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.start) + " to " + std::to_string(row.edit.x));
        auto* made = new KoDbLine(KoGePoint3d(1, 2, 0), KoGePoint3d(4, 6, 0));
        if (row.start == kZero) {
            // setNormal refuses a vector too short to give a direction, so the zero normal has to
            // be put in through the implementation.
            impOf(*made).setNormalVector(KoGeVector3d(0, 0, 0));
        } else if (row.start != kNever) {
            EXPECT_EQ(made->setNormal(row.start == kPlusZ ? KoGeVector3d(0, 0, 1) : KoGeVector3d(0, 0.6, 0.8)),
                      Tarn::eOk);
        }
        const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), made);
        KoDbLine* line = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(line, id, KoDb::kForRead), Tarn::eOk);
        // State, vector and slot count are noted before the edit, as the values that undo has to
        // bring back.
        const KoDbImpEntity::NormalState state = impOf(*line).normalState();
        const KoGeVector3d normal = line->normal();
        const int slots = impOf(*line).slots().count();
        ASSERT_EQ(line->close(), Tarn::eOk);

        // The mark comes after the line was appended, so undoCommand(1) takes back the two edits
        // below and leaves the line itself in the database.
        controller.writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(kodbOpenKoDbObject(line, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(line->setNormal(row.edit), Tarn::eOk);
        // A second change within the same open, to show that undo and redo carry the line's other
        // fields along with the normal.
        ASSERT_EQ(line->setEndPoint(KoGePoint3d(7, 8, 0)), Tarn::eOk);
        const KoDbImpEntity::NormalState edited = impOf(*line).normalState();
        const KoGeVector3d editedNormal = line->normal();
        ASSERT_EQ(line->close(), Tarn::eOk);

        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(line, id, KoDb::kForRead), Tarn::eOk);
        // The vector alone is not enough: a normal never set and one set to +Z both read as (0, 0,
        // 1), so the state is compared as well.
        EXPECT_EQ(impOf(*line).normalState(), state);
        EXPECT_EQ(line->normal(), normal);
        // A stored vector takes three slots and the other states take none, so undo must also free
        // or restore them.
        EXPECT_EQ(impOf(*line).slots().count(), slots);
        expectPoint(line->endPoint(), 4, 6, 0);
        ASSERT_EQ(line->close(), Tarn::eOk);

        ASSERT_EQ(controller.redo(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(line, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(impOf(*line).normalState(), edited);
        EXPECT_EQ(line->normal(), editedNormal);
        expectPoint(line->endPoint(), 7, 8, 0);
        ASSERT_EQ(line->close(), Tarn::eOk);
    }
}

// Builds a chain with the class marker followed by one group for each code. Apart from 39, which
// gets 2.5, a group carries its own code as its first value, so a start x of 10 shows that group
// 10 was used. The caller releases the chain with koutRelRb.
resbuf* linePart(std::initializer_list<std::int16_t> codes)
{
    resbuf* head = koutNewRb(100);
    (void)koutNewString(u"KoDbLine", head->resval.rstring);
    resbuf* tail = head;
    for (std::int16_t code : codes) {
        // The assignment runs from right to left: the new node is linked behind the old tail and
        // then becomes the tail.
        tail = tail->rbnext = koutNewRb(code);
        if (code == 39)
            tail->resval.rreal = 2.5;
        else
            tail->resval.rpoint[0] = code;
    }
    return head;
}

TEST(Line, ExchangeWritesOnlyWhatDiffersFromItsDefaults)
{
    KoDbLine line(KoGePoint3d(1, 2, 0), KoGePoint3d(4, 6, 0));
    BagOutFiler out;
    ASSERT_EQ(impOf(line).ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    // The codes are copied out so that the chain can be released before the comparison.
    std::vector<std::int16_t> codes;
    for (const resbuf* node = chain; node; node = node->rbnext)
        codes.push_back(node->restype);
    (void)koutRelRb(chain);
    // The result-buffer filer includes default values, so 210 comes too.
    EXPECT_EQ(codes, (std::vector<std::int16_t>{100, 10, 11, 210}));
    ASSERT_EQ(line.setThickness(1.0), Tarn::eOk);
    BagOutFiler again;
    ASSERT_EQ(impOf(line).ztxOutFields(&again), Tarn::eOk);
    chain = again.getResBufChain();
    // The thickness comes straight after the class marker, ahead of both ends; with a thickness of
    // 0 the group was left out.
    EXPECT_EQ(chain->rbnext->restype, 39);
    (void)koutRelRb(chain);
}

TEST(Line, ExchangeReadRefusesBadRecordsAndLeavesTheLine)
{
    kodb::test::TestHost host;
    // The second record lacks the end point. The third has both ends, though in reverse order, and
    // fails only on the 40, which is not a line's group.
    const struct
    {
        std::initializer_list<std::int16_t> codes;
        Tarn::ErrorStatus expected;
    } cases[] = {
        {{10, 11, 39, 210}, Tarn::eOk},
        {{10}, Tarn::eMissingZtxField},
        {{11, 10, 40}, Tarn::eInvalidZtxCode},
    };
    for (const auto& c : cases) {
        resbuf* chain = linePart(c.codes);
        BagInFiler in(chain, nullptr);
        in.haltAtClassBoundries(true);
        ASSERT_TRUE(in.atSubclassData(u"KoDbLine"));
        // The negative ends match no value in the records, so a group stored by mistake would
        // show.
        KoDbLine line(KoGePoint3d(-1, -1, -1), KoGePoint3d(-2, -2, -2));
        EXPECT_EQ(impOf(line).ztxInFields(&in), c.expected);
        if (c.expected == Tarn::eOk) {
            EXPECT_EQ(line.startPoint().x, 10.0);
            EXPECT_EQ(line.endPoint().x, 11.0);
            EXPECT_EQ(line.thickness(), 2.5);
        } else {
            // In the failing records group 10 was present with an x of 10, yet the line keeps -1:
            // nothing is stored until the whole record is accepted.
            EXPECT_EQ(line.startPoint().x, -1.0);
            EXPECT_EQ(line.thickness(), 0.0);
        }
        (void)koutRelRb(chain);
    }
}

// Groups as an exchange file delivers them: the common entity groups are kept by the filer.
class FileGroups : public BaseZtxInFiler
{
public:
    // The chain is only borrowed: it must outlive the filer, and the test releases it.
    explicit FileGroups(const resbuf* chain) : mNode(chain) {}
    KoDb::FilerType filerType() const override { return KoDb::kFileFiler; }
    // Reports that no field was found ahead, so this filer delivers its groups strictly in order.
    bool scanForSingleFieldInStream(std::int16_t, resbuf&) override { return false; }

protected:
    Tarn::ErrorStatus readSingleItemFromStream() override
    {
        if (!mNode)
            return Tarn::eEndOfFile;
        // Hands over a copy of the group, so the chain stays as it was built.
        current() = kodbCopyGroup(*mNode);
        mNode = mNode->rbnext;
        return Tarn::eOk;
    }

private:
    const resbuf* mNode;
};

TEST(Line, ExchangeTakesTheThicknessThatTheFilerSwallowed)
{
    kodb::test::TestHost host;
    const double from[3] = {1, 0, 0};
    const double to[3] = {5, 0, 0};
    // The 39 stands among the common entity groups, before the line's marker. The argument list is
    // variadic, so the real must be written as 4.0 and not 4, and RTNONE has to end the list.
    resbuf* chain = koutBuildList(100, u"KoDbEntity", 8, u"0", 39, 4.0, 100, u"KoDbLine", 10, from, 11, to, RTNONE);
    ASSERT_NE(chain, nullptr);
    FileGroups in(chain);
    // The prescan runs before the line reads, and by the time it returns the filer has already
    // taken the thickness.
    ASSERT_EQ(in.prescanOrderIndependentGroups(), Tarn::eOk);
    in.haltAtClassBoundries(true);
    EXPECT_EQ(in.thickness(), 4.0);
    KoDbLine line;
    // This is the full read, entity part included. No 39 follows the line's marker, so the 4 can
    // come only from the filer.
    ASSERT_EQ(line.ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(line.thickness(), 4.0);
    EXPECT_EQ(line.endPoint().x, 5.0);
    (void)koutRelRb(chain);
}

TEST(Line, LegacyRecordCarriesEndsThicknessAndNormalAndTheKind)
{
    kodb::test::TestHost host;
    KoDbLine line(KoGePoint3d(1, 2, 3), KoGePoint3d(4, 5, 6));
    ASSERT_EQ(line.setThickness(2.0), Tarn::eOk);
    // The vector has length 5 and is stored as (0, 0.6, 0.8), the values expected below.
    ASSERT_EQ(line.setNormal(KoGeVector3d(0, 3, 4)), Tarn::eOk);
    erstruc record;
    ASSERT_EQ(line.fillLegacyRecord(record), Tarn::eOk);
    EXPECT_EQ(record.kind(), 1);
    // Index 5 reaches the z of the end point.
    EXPECT_EQ(*record.er3dPoint(5), 6.0);
    EXPECT_EQ(record.thickness, 2.0);
    EXPECT_NEAR(record.extrusion[2], 0.8, 1e-15);
    KoDbLine back;
    ASSERT_EQ(back.setFromLegacyRecord(record), Tarn::eOk);
    expectPoint(back.startPoint(), 1, 2, 3);
    expectPoint(back.endPoint(), 4, 5, 6);
    EXPECT_EQ(back.thickness(), 2.0);
    EXPECT_NEAR(back.normal().y, 0.6, 1e-15);
}

TEST(Line, ThicknessAndNormalTakeSlotsOnlyWhenSet)
{
    KoDbLine line;
    KoDbImpLine& l = impOf(line);
    // The count for a bare line is the base for the checks below, so they do not depend on what
    // other slots an entity uses.
    const int bare = l.slots().count();
    ASSERT_EQ(line.setThickness(2.5), Tarn::eOk);
    EXPECT_EQ(l.slots().count(), bare + 1);
    // Negative zero equals zero, so the slot is given back; a comparison by bits would keep it.
    ASSERT_EQ(line.setThickness(-0.0), Tarn::eOk);
    EXPECT_EQ(l.slots().count(), bare);
    ASSERT_EQ(line.setNormal(KoGeVector3d(0, 0, 1)), Tarn::eOk);
    // +Z is recorded as a state and needs no slot, while a tilted normal takes three, one for each
    // component.
    EXPECT_EQ(l.normalState(), KoDbImpEntity::kNormalPlusZ);
    EXPECT_EQ(l.slots().count(), bare);
    ASSERT_EQ(line.setNormal(KoGeVector3d(1, 0, 1)), Tarn::eOk);
    EXPECT_EQ(l.slots().count(), bare + 3);
    EXPECT_NEAR(line.normal().x, std::sqrt(0.5), 1e-15);
    // The direction would be clear, but a length of 1e-6 is refused as too short, and the earlier
    // normal stays.
    EXPECT_EQ(line.setNormal(KoGeVector3d(0, 0, 1e-6)), Tarn::eDegenerateGeometry);
    EXPECT_NEAR(line.normal().x, std::sqrt(0.5), 1e-15);
    // A zero normal from a file reads back as the zero vector; one never set as +Z.
    l.setNormalVector(KoGeVector3d(0, 0, 0));
    EXPECT_EQ(line.normal().z, 0.0);
    EXPECT_EQ(KoDbLine().normal().z, 1.0);
}

TEST(Line, OnlyAThickLineCastsShadows)
{
    KoDbLine line;
    line.setCastShadows(true);
    // The answer joins the flag with the thickness: a flag of true still gives false while the
    // thickness is 0.
    EXPECT_FALSE(line.castShadows());
    ASSERT_EQ(line.setThickness(1.0), Tarn::eOk);
    EXPECT_TRUE(line.castShadows());
    line.setCastShadows(false);
    EXPECT_FALSE(line.castShadows());
}

TEST(Line, ParametersAreDistancesFromTheStart)
{
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0));
    KoGePoint3d point;
    ASSERT_EQ(line.getPointAtParam(2.5, point), Tarn::eOk);
    expectPoint(point, 2.5, 0, 0);
    // Only 1e-6 past the length of 10, yet refused.
    EXPECT_EQ(line.getPointAtParam(10.000001, point), Tarn::eInvalidInput);
    double param = 0.0;
    // An overshoot of 5e-11 at the end is accepted and brought back to exactly 10. The start has
    // no such margin: -1e-12 is refused below.
    EXPECT_EQ(line.getParamAtPoint(KoGePoint3d(10 + 5e-11, 0, 0), param), Tarn::eOk);
    EXPECT_EQ(param, 10.0);
    EXPECT_EQ(line.getParamAtPoint(KoGePoint3d(-1e-12, 0, 0), param), Tarn::eInvalidInput);
    EXPECT_EQ(line.getParamAtPoint(KoGePoint3d(5, 1, 0), param), Tarn::eInvalidInput);
    // The parameter is written even though the call failed: (5, 1, 0) lies off the line, and 5 is
    // the distance of its foot from the start.
    EXPECT_EQ(param, 5.0);

    KoDbLine dot(KoGePoint3d(1, 1, 1), KoGePoint3d(1, 1, 1));
    EXPECT_EQ(dot.getPointAtParam(0.0, point), Tarn::eDegenerateGeometry);
    EXPECT_EQ(dot.getParamAtPoint(KoGePoint3d(1, 1, 1), param), Tarn::eDegenerateGeometry);
    // A line of no length has no direction. When extension is allowed the given point itself comes
    // back; otherwise the start does.
    ASSERT_EQ(dot.getClosestPointTo(KoGePoint3d(5, 5, 5), point, true), Tarn::eOk);
    expectPoint(point, 5, 5, 5);
    ASSERT_EQ(dot.getClosestPointTo(KoGePoint3d(5, 5, 5), point, false), Tarn::eOk);
    expectPoint(point, 1, 1, 1);
    KoGeVector3d deriv;
    // The status differs from the degenerate one that the two parameter calls above return for the
    // same line.
    EXPECT_EQ(dot.getFirstDeriv(0.0, deriv), Tarn::eInvalidInput);
}

TEST(Line, OffsetsGoToOppositeSidesByConvention)
{
    kodb::test::TestHost host;
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0));
    KoDbVoidPtrArray curves;
    ASSERT_EQ(line.getOffsetCurves(1.0, curves), Tarn::eOk);
    // Results are appended to the array, so this offset becomes entry 1. For a line along +x, a
    // distance of 1 goes to +y in the first call and to -y in this one.
    ASSERT_EQ(line.getOffsetCurvesGivenPlaneNormal(KoGeVector3d(0, 0, 1), 1.0, curves), Tarn::eOk);
    ASSERT_EQ(curves.length(), 2);
    // The new curves belong to the caller, and the array holds only plain pointers.
    std::unique_ptr<KoDbLine> left(static_cast<KoDbLine*>(curves[0]));
    std::unique_ptr<KoDbLine> right(static_cast<KoDbLine*>(curves[1]));
    expectPoint(left->startPoint(), 0, 1, 0);
    expectPoint(right->endPoint(), 10, -1, 0);
    // The plane's normal runs along the line, so the plane holds no direction to offset in.
    EXPECT_EQ(line.getOffsetCurvesGivenPlaneNormal(KoGeVector3d(1, 0, 0), 1.0, curves), Tarn::eInvalidInput);
    // This line runs along its own normal, so no side is preferred and the call fails. The count
    // of 2 afterwards shows that failed calls add nothing.
    KoDbLine upright(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 5));
    EXPECT_EQ(upright.getOffsetCurves(1.0, curves), Tarn::eAmbiguousOutput);
    EXPECT_EQ(curves.length(), 2);
}

TEST(Line, SplitsFollowThePointsAsGiven)
{
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0));
    // The repeated 3 yields no piece of zero length, and a split at the end point 10 gives back
    // the whole line as one piece.
    const struct
    {
        std::vector<double> xs;
        std::vector<std::pair<double, double>> pieces;
    } cases[] = {
        {{3, 3, 7}, {{0, 3}, {3, 7}, {7, 10}}},
        {{10}, {{0, 10}}},
        {{7, 3}, {{0, 7}, {7, 3}, {3, 10}}}, // not sorted: the pieces overlap
    };
    for (const auto& c : cases) {
        KoGePoint3dArray points;
        for (double x : c.xs)
            points.append(KoGePoint3d(x, 0, 0));
        KoDbVoidPtrArray pieces;
        ASSERT_EQ(line.getSplitCurves(points, pieces), Tarn::eOk);
        ASSERT_EQ(pieces.length(), static_cast<int>(c.pieces.size()));
        for (int i = 0; i < pieces.length(); ++i) {
            std::unique_ptr<KoDbLine> piece(static_cast<KoDbLine*>(pieces[i]));
            EXPECT_EQ(piece->startPoint().x, c.pieces[i].first);
            EXPECT_EQ(piece->endPoint().x, c.pieces[i].second);
        }
    }
    // The first point lies on the line and the second does not. The whole call is refused, with no
    // piece for the good point.
    KoGePoint3dArray off;
    off.append(KoGePoint3d(5, 0, 0));
    off.append(KoGePoint3d(5, 1, 0));
    KoDbVoidPtrArray none;
    EXPECT_EQ(line.getSplitCurves(off, none), Tarn::eInvalidInput);
    EXPECT_EQ(line.getSplitCurves(KoGePoint3dArray(), none), Tarn::eInvalidInput);
    EXPECT_TRUE(none.isEmpty());
}

TEST(Line, ExtendReadsItsParameterFromStartToEnd)
{
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0));
    // The parameter is a fraction of the present length: 2.0 on a length of 10 puts the end at 20.
    // Then -0.5 on the new length of 20 puts the start at -10.
    ASSERT_EQ(line.extend(2.0), Tarn::eOk);
    expectPoint(line.endPoint(), 20, 0, 0);
    ASSERT_EQ(line.extend(-0.5), Tarn::eOk);
    expectPoint(line.startPoint(), -10, 0, 0);
    // The flag picks the end to move, true for the start. The line now runs from -10 to 20, so a
    // point at 5 lies inside it and cannot extend it.
    EXPECT_EQ(line.extend(true, KoGePoint3d(5, 0, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(line.extend(false, KoGePoint3d(5, 1, 0)), Tarn::eInvalidInput);
    ASSERT_EQ(line.extend(false, KoGePoint3d(30, 0, 0)), Tarn::eOk);
    expectPoint(line.endPoint(), 30, 0, 0);
}

TEST(Line, TransformsScaleTheThicknessAndRefuseSkew)
{
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    ASSERT_EQ(line.setThickness(1.5), Tarn::eOk);
    ASSERT_EQ(line.transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_EQ(line.thickness(), 3.0);
    // A thickness this small counts as none and is not scaled, though the ends still are.
    ASSERT_EQ(line.setThickness(1e-11), Tarn::eOk);
    ASSERT_EQ(line.transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_EQ(line.thickness(), 1e-11);
    KoGeMatrix3d stretch;
    stretch.entry[1][1] = 3.0;
    EXPECT_EQ(line.transformBy(stretch), Tarn::eCannotScaleNonUniformly);
    // Two scalings by 2 took the end from 1 to 4, and the refused stretch left it there.
    expectPoint(line.endPoint(), 4, 0, 0);
}

// A negative thickness survives the identity: the copy is extruded to the same side as the line.
TEST(Line, TransformedCopyKeepsTheSideOfItsThickness)
{
    kodb::test::TestHost host;
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    ASSERT_EQ(line.setThickness(-1.0), Tarn::eOk);
    KoDbEntity* copy = nullptr;
    // The caller owns the copy that comes back, hence the unique_ptr that takes it.
    ASSERT_EQ(line.getTransformedCopy(KoGeMatrix3d(), copy), Tarn::eOk);
    std::unique_ptr<KoDbLine> kept(KoDbLine::cast(copy));
    EXPECT_EQ(kept->thickness(), -1.0);
    EXPECT_EQ(kept->normal().z, 1.0);
    KoGeMatrix3d stretch;
    stretch.entry[2][2] = 3.0; // any transform: the thickness vector follows it
    ASSERT_EQ(line.getTransformedCopy(stretch, copy), Tarn::eOk);
    kept.reset(KoDbLine::cast(copy));
    EXPECT_EQ(kept->thickness(), -3.0);
}

TEST(Line, GripsStretchPointsAndSnapsIncludeTheRaisedCopy)
{
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    ASSERT_EQ(line.setThickness(1.0), Tarn::eOk);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(line.getGripPoints(grips, modes, ids), Tarn::eOk);
    // Three grips for the line and three for its copy raised by the thickness; the middle one is
    // the last of each three.
    ASSERT_EQ(grips.length(), 6);
    expectPoint(grips[2], 1, 0, 0);
    expectPoint(grips[5], 1, 0, 1);

    KoGePoint3dArray snaps;
    ASSERT_EQ(line.setThickness(2.0), Tarn::eOk);
    ASSERT_EQ(line.getOsnapPoints(KoDb::kOsModeMid, 0, {}, {}, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    // With a thickness there are four middles: that of the line, that of its raised copy, and
    // those of the two upright edges. The edge at the start runs from z 0 to 2, so its middle is
    // at 1.
    ASSERT_EQ(snaps.length(), 4);
    expectPoint(snaps[1], 1, 0, 2);
    expectPoint(snaps[2], 0, 0, 1);
    snaps.removeAll();
    ASSERT_EQ(line.getOsnapPoints(KoDb::kOsModePerp, 0, {}, KoGePoint3d(5, 3, 0), KoGeMatrix3d(), snaps, ids),
              Tarn::eOk);
    // The foot at x = 5 lies beyond the end at 2: the line counts as unbounded for the
    // perpendicular snap.
    expectPoint(snaps[0], 5, 0, 0);
    snaps.removeAll();
    ASSERT_EQ(line.getOsnapPoints(KoDb::kOsModeQuad, 0, {}, {}, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    EXPECT_TRUE(snaps.isEmpty());

    KoArray<std::int32_t> indices;
    EXPECT_EQ(line.moveGripPointsAt(indices, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    // The middle grip moves the whole line. Grip 0, listed with it, must not move the start again:
    // the start goes from 0 to 1, not to 2.
    indices.append(2);
    indices.append(0);
    ASSERT_EQ(line.moveGripPointsAt(indices, KoGeVector3d(1, 0, 0)), Tarn::eOk);
    expectPoint(line.startPoint(), 1, 0, 0);
    expectPoint(line.endPoint(), 3, 0, 0);

    KoArray<std::int32_t> raised;
    // Stretch points 2 and 3 are the start and end of the raised copy, and moving them moves the
    // ends themselves.
    raised.append(2);
    raised.append(3);
    ASSERT_EQ(line.setThickness(0.0), Tarn::eOk);
    ASSERT_EQ(line.moveStretchPointsAt(raised, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    expectPoint(line.startPoint(), 1, 0, 0); // without a thickness there is no raised copy to stretch
    ASSERT_EQ(line.setThickness(1.0), Tarn::eOk);
    ASSERT_EQ(line.moveStretchPointsAt(raised, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    expectPoint(line.startPoint(), 1, 1, 0);
    expectPoint(line.endPoint(), 3, 1, 0);
}

/// An entity that knows nothing of lines and records how it was asked.
class Listener : public KoDbEntity
{
public:
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker, std::int64_t otherMarker) const override
    {
        asked = type;
        markers = {thisMarker, otherMarker};
        // The added point shows that the caller's array was passed on, and the unusual status
        // shows that the answer is returned unchanged.
        points.append(KoDbLine::cast(other)->endPoint());
        return Tarn::eInvalidContext;
    }
    // Mutable because intersectWith is const and still has to record what it was asked.
    mutable KoDb::Intersect asked = KoDb::kOnBothOperands;
    mutable std::pair<std::int64_t, std::int64_t> markers;
};

TEST(Line, AnEntityItDoesNotKnowIsAskedWithTheRolesExchanged)
{
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    Listener other;
    KoGePoint3dArray points;
    EXPECT_EQ(line.intersectWith(&other, KoDb::kExtendThis, points, 7, 9), Tarn::eInvalidContext);
    // Seen from the other entity the line is the argument, so extending "this" turns into
    // extending the argument, and the markers 7 and 9 arrive as 9 and 7.
    EXPECT_EQ(other.asked, KoDb::kExtendArg);
    EXPECT_EQ(other.markers, (std::pair<std::int64_t, std::int64_t>{9, 7}));
    ASSERT_EQ(points.length(), 1);
    expectPoint(points[0], 2, 0, 0);
    EXPECT_EQ(line.intersectWith(nullptr, KoDb::kOnBothOperands, points), Tarn::eInvalidInput);
}

TEST(Line, DrawsOneSegmentAndListsItsGeometry)
{
    kodb::test::TestHost host;
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0));
    ASSERT_EQ(line.setThickness(2.0), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    line.worldDraw(&draw);
    // back() on an empty vector is undefined, so the test has to stop here if nothing was drawn.
    ASSERT_FALSE(draw.lines().empty());
    EXPECT_EQ(draw.lines().back(), "polyline 0,0,0 3,4,0 normal 0,0,1");
    KoDbExtents box;
    ASSERT_EQ(line.getGeomExtents(box), Tarn::eOk);
    // The ends lie at z 0; the thickness of 2 along +Z raises the box to 2.
    EXPECT_EQ(box.maxPoint().z, 2.0);
    KoGePlane plane;
    // Starts at a value other than the expected one, so the check shows that getPlane wrote it.
    KoDb::Planarity planarity = KoDb::kPlanar;
    ASSERT_EQ(line.getPlane(plane, planarity), Tarn::eOk);
    EXPECT_EQ(planarity, KoDb::kLinear);
    line.list();
    // The text is narrowed unit by unit for the failure message alone.
    EXPECT_NE(host.output().find(u"Length"), std::u16string::npos)
        << std::string(host.output().begin(), host.output().end());
}

} // namespace
