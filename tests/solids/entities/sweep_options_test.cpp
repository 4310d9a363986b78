/*
 * Tests the options of sweeps, lofts and revolves, their checks on profiles, sections and paths,
 * and the default axes of new solids. Filing tests write filled options into an in-memory filer,
 * bring it back to its start and read fresh options from it, so that a lost field shows up as a
 * default. Check tests run profiles, sections and paths against their expected status. Snapshots
 * move entities through the options by ownership: what is handed out belongs to the receiver, and
 * the options must no longer hold it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/solids/entities/default_axes.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/sweep_options.h>

#include "database/filers/binary/memory_filer.h"
#include "database/objects/xdata.h"
#include "entities/modeler_base/modeler_sweep_info.h"
#include "fields/values/memory_ztx_filer.h"
#include "solid_support.h"
#include "solids/entities/sweeps/sweep_options_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <memory>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using kodb::test::Group;

/// Keeps the vectors written, which the shared memory filer drops.
class MemoryZtxFiler : public kodb::test::MemoryZtxFiler
{
public:
    using kodb::test::MemoryZtxFiler::MemoryZtxFiler;
    // Files the vector through writePoint3d under the same code. Without this the twist vector (1,
    // 0, 0) of the sample would not come back from the exchange round trip.
    Tarn::ErrorStatus writeVector3d(std::int16_t code, const KoGeVector3d& value, std::int32_t precision) override
    {
        return writePoint3d(code, KoGePoint3d(value.x, value.y, value.z), precision);
    }
    void setVAError(Tarn::ErrorStatus status, const char16_t*, std::va_list) override { refusal = status; }
    // Starts at eOk, so another value shows that a reader reported its error through the filer and
    // not by its return value alone.
    Tarn::ErrorStatus refusal = Tarn::eOk;
};

// Numbers the elements row by row as base + 4 * row + column, so a shifted or swapped element
// shows: base 10 puts 10 in [0][0] and 25 in [3][3]. The last row is not 0, 0, 0, 1, so the result
// suits filing tests, not real geometry.
KoGeMatrix3d sampleMatrix(double base)
{
    KoGeMatrix3d matrix;
    for (int i = 0; i < 16; ++i)
        matrix.entry[i / 4][i % 4] = base + i;
    return matrix;
}

Group group(std::int16_t code, double real)
{
    Group g;
    g.code = code;
    g.real = real;
    return g;
}

Group integer(std::int16_t code, std::int64_t value)
{
    Group g;
    g.code = code;
    g.integer = value;
    return g;
}

TEST(SweepOptions, NewOptionsAnswerTheirDefaultsAndTheBasePointSurvivesANewTransform)
{
    KoDbSweepOptions options;
    EXPECT_EQ(options.scaleFactor(), 1.0);
    EXPECT_TRUE(options.alignStart());
    EXPECT_TRUE(options.checkIntersections());
    EXPECT_EQ(options.miterOption(), 1);
    EXPECT_EQ(options.align(), KoDbSweepOptions::kNoAlignment);
    EXPECT_EQ(options.draftAngle(), 0.0);
    // Filled from 5 upwards so that a write by a getter that returns false would show; the first
    // element must still be 5.
    KoGeMatrix3d untouched = sampleMatrix(5);
    EXPECT_FALSE(options.getPathEntityTransform(untouched));
    EXPECT_FALSE(options.getSweepEntityTransform(untouched));
    EXPECT_EQ(untouched.entry[0][0], 5.0);
    EXPECT_EQ(options.basePoint(), KoGePoint3d(0, 0, 0));

    // The base point has to be set before the transform for this check: the transform brings a
    // translation of its own, which must not replace (1, 2, 3).
    options.setBasePoint(KoGePoint3d(1, 2, 3));
    const KoGeMatrix3d rotated =
        KoGeMatrix3d::rotation(0.5, KoGeVector3d::kZAxis) * KoGeMatrix3d::translation(KoGeVector3d(7, 8, 9));
    options.setSweepEntityTransform(rotated);
    KoGeMatrix3d got;
    ASSERT_TRUE(options.getSweepEntityTransform(got));
    EXPECT_EQ(options.basePoint(), KoGePoint3d(1, 2, 3));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(got.entry[row][column], rotated.entry[row][column]);
}

TEST(SweepOptions, CopiesOwnTheirSnapshotProfile)
{
    kodb::test::TestHost host;
    auto source = std::make_unique<KoDbSweepOptions>();
    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0);
    source->imp()->takeSnapshot(&circle, nullptr, KoGeVector3d(0, 0, 4));
    KoDbSweepOptions copy(*source);
    ASSERT_NE(copy.imp()->snapshotProfile, nullptr);
    EXPECT_NE(copy.imp()->snapshotProfile, source->imp()->snapshotProfile);
    // Ending the source here would leave a copy that shared its snapshot with a dangling profile.
    source.reset();
    KoDbEntity* profile = nullptr;
    KoDbEntity* path = nullptr;
    KoGeVector3d vector;
    copy.imp()->restoreSnapshot(profile, path, vector);
    // restoreSnapshot gives the profile away, so the test must delete it; the copy's slot is null
    // afterwards, which prevents a second deletion.
    std::unique_ptr<KoDbEntity> owned(profile);
    ASSERT_TRUE(KoDbCircle::cast(profile));
    EXPECT_DOUBLE_EQ(KoDbCircle::cast(profile)->radius(), 2.0);
    EXPECT_EQ(vector, KoGeVector3d(0, 0, 4));
    EXPECT_EQ(copy.imp()->snapshotProfile, nullptr);
}

// Gives the fields values that differ from their defaults, such as a scale of 2 against 1 and a
// miter option of 3 against 1, so that a field lost in filing does not pass unnoticed.
void fillSample(KoDbImpSweepOptions& options)
{
    options.draftAngle = 0.25;
    options.twistAngle = 0.5;
    options.scaleFactor = 2.0;
    options.align = KoDbSweepOptions::kTranslatePathToSweepEntity;
    options.miter = static_cast<KoDbSweepOptions::MiterOption>(3);
    options.bank = true;
    options.twistRefVec = KoGeVector3d(1, 0, 0);
    options.setSweepEntityTransform(sampleMatrix(10));
    // The path's matrix is assigned directly, so its computed flag has to be raised by hand.
    options.pathTransform = sampleMatrix(30);
    options.pathTransformComputed = true;
}

void expectSameFiledFields(const KoDbImpSweepOptions& read, const KoDbImpSweepOptions& written)
{
    EXPECT_EQ(read.draftAngle, written.draftAngle);
    EXPECT_EQ(read.twistAngle, written.twistAngle);
    EXPECT_EQ(read.scaleFactor, written.scaleFactor);
    EXPECT_EQ(read.align, written.align);
    EXPECT_EQ(read.miter, written.miter);
    EXPECT_EQ(read.bank, written.bank);
    EXPECT_EQ(read.twistRefVec, written.twistRefVec);
    EXPECT_EQ(read.sweepTransformComputed, written.sweepTransformComputed);
    EXPECT_EQ(read.pathTransformComputed, written.pathTransformComputed);
    EXPECT_EQ(read.sweepTransform, written.sweepTransform);
    EXPECT_EQ(read.pathTransform, written.pathTransform);
}

TEST(SweepOptions, TheBinaryFormRoundTripsInTheCurrentVersion)
{
    KoDbImpSweepOptions written;
    fillSample(written);
    KoDbMemoryZsfFiler filer;
    // The filer's version chooses the layout for both directions, so it is set before the write
    // and left alone for the read.
    filer.setVersion(KoDb::kZsf2010, KoDb::MaintenanceReleaseVersion(0));
    ASSERT_EQ(written.zsfOut(&filer), Tarn::eOk);
    // Writing leaves the filer at its end; without the move back the reader would not see what was
    // written.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbImpSweepOptions read;
    ASSERT_EQ(read.zsfIn(&filer, nullptr), Tarn::eOk);
    expectSameFiledFields(read, written);
}

TEST(SweepOptions, AnEarlyBetaLayoutTakesTheAlignmentFromABoolAndHasNoMiterOrTwistVector)
{
    KoDbMemoryZsfFiler filer;
    filer.setVersion(KoDb::kZsf2010Beta, KoDb::MaintenanceReleaseVersion(11));
    // The old layout is written by hand in the reader's order: six reals, seven flags, then 32
    // reals for two matrices. A value too many or too few would shift all that follows.
    for (int i = 0; i < 6; ++i)
        (void)filer.writeDouble(0.5);
    (void)filer.writeBool(false); // solid
    (void)filer.writeBool(false); // aligned: no, so moved to the path
    for (int i = 0; i < 3; ++i)
        (void)filer.writeBool(true);
    (void)filer.writeBool(true);
    (void)filer.writeBool(false);
    // The values run from 0 to 31: 0 to 15 fill the sweep matrix, so its last element is 15, and
    // 16 opens the path matrix.
    for (int i = 0; i < 32; ++i)
        (void)filer.writeDouble(i);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbImpSweepOptions read;
    ASSERT_EQ(read.zsfIn(&filer, nullptr), Tarn::eOk);
    // An alignment flag of false becomes a choice of the newer enumeration. The layout holds no
    // miter option, so that one keeps its default of 1.
    EXPECT_EQ(read.align, KoDbSweepOptions::kTranslateSweepEntityToPath);
    EXPECT_EQ(read.miter, 1);
    EXPECT_TRUE(read.basePointSet);
    EXPECT_TRUE(read.sweepTransformComputed);
    EXPECT_EQ(read.sweepTransform.entry[3][3], 15.0);
    EXPECT_EQ(read.pathTransform.entry[0][0], 16.0);
}

// Data this library wrote into an older version carries a marker in the owner's extended data: it is read in the
// current layout, miter option included, and the marker is taken off.
TEST(SweepOptions, TheMarkerOfAnOlderVersionSelectsTheCurrentLayoutAndIsRemoved)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    ASSERT_TRUE(kodb::registerApplication(&drawing, u"TARN"));
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine);
    // Opened for write because reading the options takes the marker off this line's extended data.
    KoDbObjectPointer<KoDbLine> owner(id, KoDb::kForWrite);
    ASSERT_EQ(owner.status(), Tarn::eOk);
    resbuf* marked =
        koutBuildList(1001, u"TARN", 1000, u"kept", 1000, u"KoDbSavedByObjectVersion", 1070, 0, 1070, 9, RTNONE);
    ASSERT_EQ(owner->setXData(marked), Tarn::eOk);
    (void)koutRelRb(marked);

    KoDbImpSweepOptions written;
    fillSample(written);
    KoDbMemoryZsfFiler filer;
    // This version on its own would select the early layout, which has no miter option. Getting
    // the 3 back shows that the marker in the owner outranked the filer's version.
    filer.setVersion(KoDb::kZsf2010Beta, KoDb::MaintenanceReleaseVersion(11));
    ASSERT_EQ(written.zsfOut(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbImpSweepOptions read;
    ASSERT_EQ(read.zsfIn(&filer, owner.object()), Tarn::eOk);
    EXPECT_EQ(read.savedByVersion, 0);
    expectSameFiledFields(read, written);

    resbuf* left = owner->xData(u"TARN");
    ASSERT_NE(left, nullptr);
    int count = 0;
    // Starts past the application name. The type is tested first, as rstring may be read for a
    // string item alone.
    for (const resbuf* item = left->rbnext; item; item = item->rbnext, ++count)
        EXPECT_NE(item->restype == 1000 && std::u16string_view(item->resval.rstring) == u"KoDbSavedByObjectVersion",
                  true);
    // Four items followed the application name: a string, the marker and two integers. The marker
    // and one more are gone, which leaves 2.
    EXPECT_EQ(count, 2);
    (void)koutRelRb(left);
}

TEST(SweepOptions, TheExchangeFormRoundTripsAndLeavesTheNextGroupForTheCaller)
{
    KoDbImpSweepOptions written;
    fillSample(written);
    MemoryZtxFiler filer(KoDb::kZsf2010);
    ASSERT_EQ(written.ztxOut(&filer), Tarn::eOk);
    // This group stands for whatever follows the options in a larger object; the reader has to see
    // it to know it is done, yet must not consume it.
    filer.groups.push_back(integer(100, 0));
    filer.cursor = 0;
    KoDbImpSweepOptions read;
    ASSERT_EQ(read.ztxIn(&filer), Tarn::eOk);
    expectSameFiledFields(read, written);
    resbuf next{};
    ASSERT_EQ(filer.readResBuf(&next), Tarn::eOk);
    EXPECT_EQ(next.restype, 100);
}

TEST(SweepOptions, TheExchangeReaderKeepsOldAlignmentAndRefusesASurplusMatrixElement)
{
    MemoryZtxFiler old(KoDb::kZsf2010);
    old.groups = {group(42, 0.125), integer(291, 0)};
    KoDbImpSweepOptions read;
    ASSERT_EQ(read.ztxIn(&old), Tarn::eOk);
    EXPECT_EQ(read.align, KoDbSweepOptions::kTranslateSweepEntityToPath);
    EXPECT_EQ(read.draftAngle, 0.125);

    // A matrix takes 16 elements of group 47. Elements 0 to 15 fill it, so [3][3] is 15, and the
    // seventeenth, 16, is refused instead of being written past the end.
    MemoryZtxFiler surplus(KoDb::kZsf2010);
    for (int i = 0; i < 17; ++i)
        surplus.groups.push_back(group(47, i));
    KoDbImpSweepOptions bounded;
    EXPECT_EQ(bounded.ztxIn(&surplus), Tarn::eInvalidZtxCode);
    EXPECT_NE(surplus.refusal, Tarn::eOk);
    EXPECT_EQ(bounded.pathTransform.entry[3][3], 15.0);
    EXPECT_EQ(bounded.scaleFactor, 1.0);
}

TEST(LoftOptions, NewOptionsAnswerTheirDefaultsAndRoundTripBothForms)
{
    KoDbLoftOptions options;
    EXPECT_EQ(options.draftStart(), std::numbers::pi / 2);
    EXPECT_EQ(options.draftEnd(), std::numbers::pi / 2);
    EXPECT_TRUE(options.noTwist() && options.alignDirection() && options.simplify() && options.virtualGuide());
    EXPECT_FALSE(options.closed() || options.ruled() || options.arcLengthParam());
    EXPECT_EQ(options.normal(), KoDbLoftOptions::kNoNormal);

    // The changes cover an enumeration, a real, a flag turned on and a flag turned off, so a
    // reader that ignores false values would fail as well. noTwist stays at its default to show
    // that untouched fields come back too.
    options.setNormal(KoDbLoftOptions::kEndsNormal);
    options.setDraftEndMag(3.5);
    options.setRuled(true);
    options.setVirtualGuide(false);
    KoDbMemoryZsfFiler binary;
    ASSERT_EQ(options.imp()->zsfOut(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbLoftOptions fromBinary;
    ASSERT_EQ(fromBinary.imp()->zsfIn(&binary), Tarn::eOk);
    MemoryZtxFiler exchange(KoDb::kZsf2010);
    ASSERT_EQ(options.imp()->ztxOut(&exchange), Tarn::eOk);
    exchange.groups.push_back(integer(100, 0));
    KoDbLoftOptions fromExchange;
    ASSERT_EQ(fromExchange.imp()->ztxIn(&exchange), Tarn::eOk);
    for (const KoDbLoftOptions* read : {&fromBinary, &fromExchange}) {
        EXPECT_EQ(read->normal(), KoDbLoftOptions::kEndsNormal);
        EXPECT_EQ(read->draftEndMag(), 3.5);
        EXPECT_TRUE(read->ruled());
        EXPECT_FALSE(read->virtualGuide());
        EXPECT_TRUE(read->noTwist());
    }
    // The cursor rests on the last group, the appended 100, so the reader stopped before it
    // without using it up.
    EXPECT_EQ(exchange.cursor, exchange.groups.size() - 1);
}

// A line that counts its deletions, to see which entities a hand-over deletes.
class CountedLine : public KoDbLine
{
public:
    CountedLine(const KoGePoint3d& from, const KoGePoint3d& to, int& deleted) : KoDbLine(from, to), mDeleted(deleted) {}
    // Overrides a virtual destructor, so deletion through a KoDbEntity pointer is counted too.
    ~CountedLine() override { ++mDeleted; }

private:
    int& mDeleted;
};

// The snapshot goes back into the loft's inputs: whatever they held is deleted, the snapshot's entities take their
// place (an empty slot staying null) and the snapshot is empty afterwards.
TEST(LoftOptions, TheSnapshotIsHandedBackToTheLoftsInputs)
{
    kodb::test::TestHost host;
    KoDbImpLoftOptions options;
    const KoDbCircle lower(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
    const KoDbCircle upper(KoGePoint3d(0, 0, 2), KoGeVector3d::kZAxis, 3.0);
    const KoDbLine guide(KoGePoint3d(1, 0, 0), KoGePoint3d(3, 0, 2));
    const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 2));
    KoArray<KoDbEntity*> sections;
    sections.append(const_cast<KoDbCircle*>(&lower));
    sections.append(const_cast<KoDbCircle*>(&upper));
    KoArray<KoDbEntity*> guides;
    guides.append(const_cast<KoDbLine*>(&guide));
    guides.append(nullptr);
    ASSERT_EQ(options.takeSnapshot(sections, guides, &path), Tarn::eOk);

    int deleted = 0;
    KoArray<KoDbEntity*> first;
    // Four counted lines go in: two here beside a null slot, one in second and one in single. The
    // null must be skipped, and the count of 4 shows that each line was deleted once.
    first.append(new CountedLine(KoGePoint3d(), KoGePoint3d(1, 0, 0), deleted));
    first.append(nullptr);
    first.append(new CountedLine(KoGePoint3d(), KoGePoint3d(2, 0, 0), deleted));
    KoArray<KoDbEntity*> second;
    second.append(new CountedLine(KoGePoint3d(), KoGePoint3d(3, 0, 0), deleted));
    KoDbEntity* single = new CountedLine(KoGePoint3d(), KoGePoint3d(4, 0, 0), deleted);
    kodb::takeLoftInputs(options, first, second, single);
    EXPECT_EQ(deleted, 4);

    ASSERT_EQ(first.length(), 2);
    ASSERT_TRUE(KoDbCircle::cast(first[1]));
    EXPECT_DOUBLE_EQ(KoDbCircle::cast(first[1])->radius(), 3.0);
    EXPECT_NE(first[1], &upper); // the snapshot's own clone
    ASSERT_EQ(second.length(), 2);
    ASSERT_TRUE(KoDbLine::cast(second[0]));
    EXPECT_EQ(KoDbLine::cast(second[0])->endPoint(), KoGePoint3d(3, 0, 2));
    EXPECT_EQ(second[1], nullptr);
    ASSERT_TRUE(KoDbLine::cast(single));
    EXPECT_EQ(KoDbLine::cast(single)->endPoint(), KoGePoint3d(0, 0, 2));
    EXPECT_TRUE(options.snapshotSections.isEmpty());
    EXPECT_TRUE(options.snapshotGuides.isEmpty());
    EXPECT_EQ(options.snapshotPath, nullptr);

    // The options no longer hold what they handed over: their end deletes none of it.
    for (KoDbEntity* entity : first)
        delete entity;
    for (KoDbEntity* entity : second)
        delete entity;
    delete single;
}

TEST(LoftOptions, AClosedSmoothLoftRefusesANormalOption)
{
    KoDbLoftOptions options;
    options.setClosed(true);
    options.setNormal(KoDbLoftOptions::kUseDraftAngles);
    EXPECT_EQ(options.checkOptions(), Tarn::eInvalidInput);
    // A refused check also switches closed off, which is why it has to be set again before the
    // ruled case.
    EXPECT_FALSE(options.closed());
    options.setClosed(true);
    options.setRuled(true);
    EXPECT_EQ(options.checkOptions(), Tarn::eOk);
    EXPECT_TRUE(options.closed());
}

TEST(LoftOptions, TheOptionsGoToAndComeFromTheDrawingsVariables)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    // The two transfer methods take no database, so they work on the host's working one.
    host.setWorkingDatabase(&database);
    KoDbLoftOptions options;
    ASSERT_EQ(options.setSysvarsFromOptions(), Tarn::eOk);
    EXPECT_EQ(database.loftParam(), 7);
    EXPECT_EQ(database.loftNormals(), 1);
    options.setRuled(true);
    ASSERT_EQ(options.setSysvarsFromOptions(), Tarn::eOk);
    EXPECT_EQ(database.loftNormals(), 0);

    ASSERT_EQ(database.setLoftParam(31), Tarn::eOk);
    ASSERT_EQ(database.setLoftNormals(4), Tarn::eOk);
    ASSERT_EQ(database.setLoftMag1(2.0), Tarn::eOk);
    KoDbLoftOptions read;
    ASSERT_EQ(read.setOptionsFromSysvars(), Tarn::eOk);
    EXPECT_TRUE(read.arcLengthParam());
    EXPECT_FALSE(read.ruled());
    EXPECT_EQ(read.normal(), KoDbLoftOptions::kEndsNormal);
    EXPECT_EQ(read.draftStartMag(), 2.0);
    // Closed with a normal option is refused by the check that follows.
    EXPECT_FALSE(read.closed());
}

TEST(LoftOptions, CrossSectionsGuidesAndPathsAreChecked)
{
    kodb::test::TestHost host;
    KoDbCircle small(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
    KoDbCircle large(KoGePoint3d(0, 0, 5), KoGeVector3d::kZAxis, 2.0);
    KoDbPoint apex(KoGePoint3d(0, 0, 9));
    KoDbPoint foot(KoGePoint3d(0, 0, -4));
    // Runs from the rim of the small circle at (1, 0, 0) to the rim of the large one at (2, 0, 5),
    // so it can serve as a guide through both.
    KoDbLine rail(KoGePoint3d(1, 0, 0), KoGePoint3d(2, 0, 5));
    KoArray<KoGePoint3d> bent;
    bent.append(KoGePoint3d(0, 0, 0));
    bent.append(KoGePoint3d(1, 0, 0));
    // The third corner, at height 1 while the others are at 0, takes the closed polyline out of
    // any plane.
    bent.append(KoGePoint3d(1, 1, 1));
    bent.append(KoGePoint3d(0, 1, 0));
    KoDb3dPolyline twisted(KoDb::k3dSimplePoly, bent, true);
    struct Case
    {
        const char* name;
        std::vector<KoDbEntity*> sections;
        Tarn::ErrorStatus expected;
    };
    // A point may be the first or last section but not stand between curves, and the curve beside
    // it has to be closed. Open and closed curves do not mix, one section is too few, and a
    // non-planar closed curve passes in the middle but not in first place.
    const Case cases[] = {
        {"point circle point", {&foot, &small, &apex}, Tarn::eOk},
        {"circle point circle", {&small, &apex, &large}, Tarn::eInvalidInput},
        {"one section", {&small}, Tarn::eInvalidInput},
        {"open and closed", {&small, &rail}, Tarn::eInvalidInput},
        {"closed non-planar first", {&twisted, &small, &large}, Tarn::eIllegalEntityType},
        {"closed non-planar in the middle", {&small, &twisted, &large}, Tarn::eOk},
        {"a point and an open section", {&rail, &apex}, Tarn::eInvalidInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KoArray<KoDbEntity*> sections;
        for (KoDbEntity* entity : c.sections)
            sections.append(entity);
        KoDbLoftOptions options;
        bool allOpen = false;
        bool allClosed = false;
        bool allPlanar = false;
        EXPECT_EQ(options.checkCrossSectionCurves(sections, allOpen, allClosed, allPlanar), c.expected);
    }

    KoArray<KoDbEntity*> repeated;
    repeated.append(&small);
    repeated.append(&large);
    repeated.append(&small);
    KoArray<KoDbEntity*> noGuides;
    KoDbLoftOptions closing;
    bool allOpen = false;
    bool allClosed = false;
    bool allPlanar = false;
    // The small circle is listed both first and last. closed, which is off by default, is on after
    // the call although the list is refused with eInvalidInput; the three flags about the curves
    // are filled in all the same.
    EXPECT_EQ(closing.checkLoftCurves(repeated, noGuides, nullptr, allOpen, allClosed, allPlanar, true),
              Tarn::eInvalidInput);
    EXPECT_TRUE(closing.closed());
    EXPECT_TRUE(allClosed && allPlanar && !allOpen);

    KoArray<KoDbEntity*> twoSections;
    twoSections.append(&small);
    twoSections.append(&large);
    KoArray<KoDbEntity*> guides;
    guides.append(&rail);
    KoDbLoftOptions railed;
    // Guides and a path exclude each other: the same guide passes once the path is null.
    EXPECT_EQ(railed.checkLoftCurves(twoSections, guides, &rail, allOpen, allClosed, allPlanar), Tarn::eInvalidInput);
    EXPECT_EQ(railed.checkLoftCurves(twoSections, guides, nullptr, allOpen, allClosed, allPlanar), Tarn::eOk);
    guides.append(&apex);
    EXPECT_EQ(railed.checkGuideCurves(guides), Tarn::eIllegalEntityType);
    EXPECT_EQ(railed.checkPathCurve(&apex), Tarn::eIllegalEntityType);
    EXPECT_EQ(railed.checkPathCurve(nullptr), Tarn::eInvalidInput);
    EXPECT_FALSE(KoDbImpRevolveOptions::isMultiFaceRegion(&small));
}

TEST(RevolveOptions, AllFieldsRoundTripAndAnUnknownGroupIsRefused)
{
    KoDbImpRevolveOptions written;
    written.draftAngle = 0.1;
    written.secondReal = 0.2;
    written.thirdReal = 0.3;
    written.twistAngle = 0.4;
    written.firstFlag = true;
    written.closeToAxis = true;
    KoDbMemoryZsfFiler binary;
    ASSERT_EQ(written.zsfOut(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbImpRevolveOptions fromBinary;
    ASSERT_EQ(fromBinary.zsfIn(&binary), Tarn::eOk);
    MemoryZtxFiler exchange(KoDb::kZsf2010);
    ASSERT_EQ(written.ztxOut(&exchange), Tarn::eOk);
    KoDbImpRevolveOptions fromExchange;
    resbuf item{};
    // These options are read group by group through ztxInItem, so the caller runs the loop, which
    // ends when the filer has no group left to give.
    while (exchange.readResBuf(&item) == Tarn::eOk)
        ASSERT_EQ(fromExchange.ztxInItem(item), Tarn::eOk);
    for (const KoDbImpRevolveOptions* read : {&fromBinary, &fromExchange}) {
        EXPECT_EQ(read->draftAngle, 0.1);
        EXPECT_EQ(read->secondReal, 0.2);
        EXPECT_EQ(read->thirdReal, 0.3);
        EXPECT_EQ(read->twistAngle, 0.4);
        EXPECT_TRUE(read->firstFlag);
        EXPECT_TRUE(read->closeToAxis);
    }
    resbuf unknown{};
    // A group the options do not know is refused, not skipped, so a caller must keep groups of
    // other owners away from ztxInItem.
    unknown.restype = 40;
    EXPECT_EQ(fromExchange.ztxInItem(unknown), Tarn::eInvalidZtxCode);
}

TEST(RevolveOptions, TheHelpersOfTheRevolveOperations)
{
    std::int32_t mirrored = 0;
    // Mirroring swaps 256 with 512 and 1024 with 2048, so doing it twice gives back the first
    // value. 128 belongs to neither pair and is refused.
    for (const auto& [config, other] : {std::pair{256, 512}, {512, 256}, {1024, 2048}, {2048, 1024}}) {
        ASSERT_EQ(kodb::mirroredIntersectionConfig(config, mirrored), Tarn::eOk);
        EXPECT_EQ(mirrored, other);
    }
    EXPECT_EQ(kodb::mirroredIntersectionConfig(128, mirrored), Tarn::eInvalidInput);

    kodb::test::TestHost host;
    KoDbCircle profile(KoGePoint3d(5, 0, 3), KoGeVector3d::kZAxis, 1.0);
    EXPECT_TRUE(
        kodb::axisFootOfProfile(&profile, KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis).isEqualTo(KoGePoint3d(0, 0, 3)));
    // Starts with values far from the identity, so the comparison shows that a start angle of 0
    // writes an identity matrix and does not leave the argument untouched.
    KoGeMatrix3d transform = sampleMatrix(1);
    ASSERT_EQ(kodb::rotateProfileToStartAngle(&profile, KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 0.0, transform),
              Tarn::eOk);
    EXPECT_EQ(transform, KoGeMatrix3d());
    // A quarter turn about z moves the centre from (5, 0, 3) to (0, 5, 3): the helper turns the
    // profile itself, not just the matrix.
    ASSERT_EQ(kodb::rotateProfileToStartAngle(&profile, KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis,
                                              std::numbers::pi / 2, transform),
              Tarn::eOk);
    EXPECT_TRUE(profile.center().isEqualTo(KoGePoint3d(0, 5, 3)));

    // A segment beside an axis: the frame puts the axis on Y through the origin and the segment in the XY plane.
    const KoGeLine3d axis(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis);
    const KoGeLineSeg3d segment(KoGePoint3d(2, 0, 1), KoGePoint3d(2, 0, 4));
    ASSERT_EQ(kodb::segmentAxisFrame(segment, axis, transform), Tarn::eOk);
    const KoGePoint3d end = segment.endPoint().transformBy(transform);
    EXPECT_NEAR(end.z, 0.0, 1e-9);
    // The frame fixes the distance from the axis, 2, but not the side, so the sign is dropped.
    EXPECT_NEAR(std::abs(end.x), 2.0, 1e-9);
    const KoGePoint3d onAxis = KoGePoint3d(0, 0, 7).transformBy(transform);
    EXPECT_NEAR(onAxis.x, 0.0, 1e-9);
    EXPECT_NEAR(onAxis.z, 0.0, 1e-9);
    // This segment lies on the axis, so the two span no plane and there is no frame to give.
    EXPECT_EQ(kodb::segmentAxisFrame(KoGeLineSeg3d(KoGePoint3d(0, 0, 1), KoGePoint3d(0, 0, 2)), axis, transform),
              Tarn::eInvalidInput);
}

// At namespace scope because the hook below is a lambda without captures and cannot reach a local
// string.
std::u16string gPrinted;

// Needs a name of its own: googletest does not let TEST and TEST_F share a suite, and
// RevolveOptions is already used with TEST.
class RevolveCheck : public kodb::test::SolidTest
{};

// A profile may touch the axis but not reach across it, must be planar, must not cross itself and must lie in a
// plane the axis is not square to; a line may end on the axis. Each refusal says why when asked to.
TEST_F(RevolveCheck, AProfileStaysOnOneSideOfTheAxis)
{
    constexpr double kPi = std::numbers::pi;
    KoDbCircle beside(KoGePoint3d(3, 0, 0), KoGeVector3d::kZAxis, 1);
    KoDbCircle cut(KoGePoint3d(0.5, 0, 0), KoGeVector3d::kZAxis, 1);
    KoDbCircle touching(KoGePoint3d(1, 0, 0), KoGeVector3d::kZAxis, 1);
    // Both ends, (0, -1) and (0, 1), lie on the axis while the arc bulges out to x = 1.
    KoDbArc endsOnAxis(KoGePoint3d(0, 0, 0), 1, -kPi / 2, kPi / 2);
    KoDbLine across(KoGePoint3d(-1, 2, 0), KoGePoint3d(1, 2, 0));
    KoDbLine endingOnAxis(KoGePoint3d(0, 2, 0), KoGePoint3d(1, 2, 0));
    KoArray<KoGePoint3d> bent;
    for (const KoGePoint3d& point :
         {KoGePoint3d(1, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(2, 1, 1), KoGePoint3d(1, 2, 0)})
        bent.append(point);
    KoDb3dPolyline twisted(KoDb::k3dSimplePoly, bent, false);
    // The sides from (1, 0) to (2, 1) and from (2, 0) to (1, 1) cross at (1.5, 0.5).
    KoDbPolyline eight;
    for (const KoGePoint2d& point : {KoGePoint2d(1, 0), KoGePoint2d(2, 1), KoGePoint2d(2, 0), KoGePoint2d(1, 1)})
        ASSERT_EQ(eight.addVertexAt(eight.numVerts(), point), Tarn::eOk);
    eight.setClosed(true);
    // A wave that reaches past the axis between two of any even spacing of samples.
    KoDbPolyline dipping;
    // The tip at x = -0.01 is past the axis for only about 0.0012 along y, as the sides climb to
    // 0.5 within 0.03. Finding it takes the curve's true extent, not sampled points.
    for (const KoGePoint2d& point :
         {KoGePoint2d(2, 0), KoGePoint2d(2, 10), KoGePoint2d(0.5, 10), KoGePoint2d(0.5, 5.03), KoGePoint2d(-0.01, 5.0),
          KoGePoint2d(0.5, 4.97), KoGePoint2d(0.5, 0)})
        ASSERT_EQ(dipping.addVertexAt(dipping.numVerts(), point), Tarn::eOk);
    dipping.setClosed(true);
    // A square and a triangle resting along the axis; a profile that runs along it from one side to the other.
    KoDbPolyline resting;
    for (const KoGePoint2d& point : {KoGePoint2d(0, 0), KoGePoint2d(2, 0), KoGePoint2d(2, 2), KoGePoint2d(0, 2)})
        ASSERT_EQ(resting.addVertexAt(resting.numVerts(), point), Tarn::eOk);
    resting.setClosed(true);
    KoDbPolyline leaning;
    for (const KoGePoint2d& point : {KoGePoint2d(0, 0), KoGePoint2d(1, 5), KoGePoint2d(0, 10)})
        ASSERT_EQ(leaning.addVertexAt(leaning.numVerts(), point), Tarn::eOk);
    leaning.setClosed(true);
    KoDbPolyline passing;
    for (const KoGePoint2d& point : {KoGePoint2d(1, 0), KoGePoint2d(0, 1), KoGePoint2d(0, 2), KoGePoint2d(-1, 3)})
        ASSERT_EQ(passing.addVertexAt(passing.numVerts(), point), Tarn::eOk);
    const KoGeVector3d up = KoGeVector3d::kYAxis;
    struct Case
    {
        const char* name;
        const KoDbEntity* profile;
        KoGePoint3d axisPoint;
        KoGeVector3d axisDirection;
        Tarn::ErrorStatus expected;
        const char16_t* message;
        bool closed;
        bool onAxis;
    };
    // An axis point of (0, 0, 5) lifts the axis off the profile's plane. The circle that touches
    // it in one point is then refused, while the square and the triangle, with a whole side along
    // it, still pass. onAxis is true for the arc, which has both ends on the axis, but not for the
    // line with one end there or for the closed profiles.
    const Case cases[] = {
        {"a circle beside the axis", &beside, KoGePoint3d(0, 0, 0), up, Tarn::eOk, nullptr, true, false},
        {"an arc ending on the axis", &endsOnAxis, KoGePoint3d(0, 0, 0), up, Tarn::eOk, nullptr, false, true},
        {"a line ending on the axis", &endingOnAxis, KoGePoint3d(0, 0, 0), up, Tarn::eOk, nullptr, false, false},
        {"a circle touching the axis", &touching, KoGePoint3d(0, 0, 0), up, Tarn::eOk, nullptr, true, false},
        {"a circle touching an axis above its plane", &touching, KoGePoint3d(0, 0, 5), up, Tarn::eInvalidInput,
         u"outside its plane", true, false},
        {"a square resting along the axis", &resting, KoGePoint3d(0, 0, 0), up, Tarn::eOk, nullptr, true, false},
        {"a square resting along an axis above its plane", &resting, KoGePoint3d(0, 0, 5), up, Tarn::eOk, nullptr, true,
         false},
        {"a triangle with a long side along the axis", &leaning, KoGePoint3d(0, 0, 5), up, Tarn::eOk, nullptr, true,
         false},
        {"a profile passing along the axis to its other side", &passing, KoGePoint3d(0, 0, 0), up, Tarn::eInvalidInput,
         u"both sides", false, false},
        {"a circle the axis cuts", &cut, KoGePoint3d(0, 0, 0), up, Tarn::eInvalidInput, u"both sides", true, false},
        {"a profile dipping past the axis between samples", &dipping, KoGePoint3d(0, 0, 0), up, Tarn::eInvalidInput,
         u"both sides", true, false},
        {"a line across the axis", &across, KoGePoint3d(0, 0, 0), up, Tarn::eInvalidInput, u"line crosses", false,
         false},
        {"an axis square to the profile", &beside, KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, Tarn::eInvalidInput,
         u"square", true, false},
        {"a bent 3D polyline", &twisted, KoGePoint3d(0, 0, 0), up, Tarn::eInvalidInput, u"must be planar", false,
         false},
        {"a figure eight", &eight, KoGePoint3d(0, 0, 0), up, Tarn::eInvalidInput, u"cross itself", true, false},
    };
    // The hooks are global and are taken off after the loop. For that reason the loop uses EXPECT
    // alone: a failed ASSERT would leave the function and keep the hooks in place.
    kodb::setConsoleLogHooks([] { return true; }, [](const char16_t* text) { gPrinted += text; });
    for (const Case& c : cases) {
        gPrinted.clear();
        // The flags start at the opposite of what is expected, so a check that leaves them unset
        // fails.
        bool closed = !c.closed;
        bool onAxis = !c.onAxis;
        bool planar = false;
        KoDbRevolveOptions options;
        EXPECT_EQ(options.checkRevolveCurve(c.profile, c.axisPoint, c.axisDirection, closed, onAxis, planar, true),
                  c.expected)
            << c.name;
        if (c.message)
            EXPECT_NE(gPrinted.find(c.message), std::u16string::npos) << c.name;
        else
            EXPECT_TRUE(gPrinted.empty()) << c.name;
        if (c.expected == Tarn::eOk) {
            EXPECT_EQ(closed, c.closed) << c.name;
            EXPECT_EQ(onAxis, c.onAxis) << c.name;
            EXPECT_TRUE(planar) << c.name;
        }
    }
    kodb::setConsoleLogHooks(nullptr, nullptr);
}

// Profiles are described by their kind: a circle by its centre and circumference, a line by its middle and
// length; an open profile cannot make a solid. Paths are checked against the scale factor.
TEST(SweepOptions, ProfilesAndPathsAreCheckedAndDescribed)
{
    kodb::test::TestHost host;
    KoDbSweepOptions options;
    std::int32_t planarity = -1;
    KoGePoint3d point;
    KoGeVector3d vector;
    bool closed = false;
    double length = 0.0;
    const KoDbCircle circle(KoGePoint3d(1, 2, 0), KoGeVector3d(0, 0, -1), 2.0);
    ASSERT_EQ(options.checkSweepCurve(&circle, planarity, point, vector, closed, length), Tarn::eOk);
    EXPECT_EQ(planarity, 1);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(1, 2, 0)));
    EXPECT_NEAR(length, 4.0 * std::acos(-1.0), 1e-12);
    EXPECT_TRUE(closed);
    // In the world's plane the normal follows the user's z axis, whatever the circle's own sign.
    EXPECT_TRUE(vector.isEqualTo(KoGeVector3d(0, 0, 1)));

    const KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0));
    ASSERT_EQ(options.checkSweepCurve(&line, planarity, point, vector, closed, length), Tarn::eOk);
    EXPECT_EQ(planarity, 2);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(2, 0, 0)));
    EXPECT_DOUBLE_EQ(length, 4.0);
    EXPECT_FALSE(closed);

    const KoDbArc arc(KoGePoint3d(), 1.0, 0.0, 1.0);
    // The open arc is refused for a solid. The flag is cleared again so that the point further on
    // is refused for its kind and not for being open.
    options.imp()->solid = true;
    EXPECT_EQ(options.checkSweepCurve(&arc, planarity, point, vector, closed, length), Tarn::eInvalidInput);
    options.imp()->solid = false;
    const KoDbPoint notCurve(KoGePoint3d(1, 1, 1));
    EXPECT_EQ(options.checkSweepCurve(&notCurve, planarity, point, vector, closed, length), Tarn::eInvalidInput);

    EXPECT_EQ(options.checkPathCurve(&circle), Tarn::eOk);
    EXPECT_EQ(options.imp()->pathKind, 1);
    // A closed path ends where it starts, and a profile scaled by 2 on the way would not meet
    // itself, so the circle is refused while the open line passes.
    options.setScaleFactor(2.0);
    EXPECT_EQ(options.checkPathCurve(&circle), Tarn::eInvalidInput);
    EXPECT_EQ(options.checkPathCurve(&line), Tarn::eOk);
    EXPECT_EQ(options.imp()->pathKind, 2);
    KoDbRegion region;
    EXPECT_EQ(options.setPathEntityTransform(&region), Tarn::eInvalidInput);
}

// Coplanar profiles share one frame at their point weighted by length; the path's frame starts at the end of the
// path nearer the profile, its z axis along the path.
TEST(SweepOptions, TheFramesOfProfilesAndPath)
{
    kodb::test::TestHost host;
    KoDbCircle small(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 1.0);
    KoDbCircle large(KoGePoint3d(3, 0, 0), KoGeVector3d(0, 0, 1), 2.0);
    KoArray<KoDbEntity*> profiles;
    profiles.append(&small);
    profiles.append(&large);
    KoDbSweepOptions options;
    // Each centre counts by its circumference, in the ratio 1 to 2: (0 * 1 + 3 * 2) / 3 = 2, hence
    // (2, 0, 0).
    ASSERT_EQ(options.setSweepEntityTransform(profiles), Tarn::eOk);
    KoGeMatrix3d frame;
    ASSERT_TRUE(options.getSweepEntityTransform(frame));
    EXPECT_TRUE((KoGePoint3d() + frame.translation()).isEqualTo(KoGePoint3d(2, 0, 0)));

    // Its normal along x puts this circle in another plane than the first two, so no common frame
    // exists; the refused options keep no transform.
    const KoDbCircle tilted(KoGePoint3d(0, 0, 5), KoGeVector3d(1, 0, 0), 1.0);
    profiles.append(const_cast<KoDbCircle*>(&tilted));
    KoDbSweepOptions refused;
    EXPECT_EQ(refused.setSweepEntityTransform(profiles), Tarn::eInvalidInput);
    EXPECT_FALSE(refused.getSweepEntityTransform(frame));

    // The path runs from far to near: the sweep starts at its end, the frame's z axis turned back along it.
    const KoDbLine path(KoGePoint3d(2, 0, 10), KoGePoint3d(2, 0, 1));
    // Needs the profiles' frame from above: seen from (2, 0, 0) the path's start is 10 away and
    // its end 1, so the end is taken and alignStart turns false.
    ASSERT_EQ(options.setPathEntityTransform(&path), Tarn::eOk);
    EXPECT_FALSE(options.alignStart());
    ASSERT_TRUE(options.getPathEntityTransform(frame));
    EXPECT_TRUE((KoGePoint3d() + frame.translation()).isEqualTo(KoGePoint3d(2, 0, 1)));
}

// New solids take their axes in the plane of their profiles; profiles out of one plane, or that give none, take
// the current UCS's axes when the host shows no viewport, never zero vectors.
TEST(DefaultAxes, TheAxesOfTheProfilesOrOfTheUcs)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoGeVector3d x;
    KoGeVector3d y;
    // With no profiles at all the result is an error; the UCS's axes are for lists that hold
    // something without giving a plane.
    EXPECT_EQ(getDefaultAxes(KoArray<KoDbEntity*>(), &drawing, x, y), Tarn::eInvalidInput);

    KoDbCircle upright(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0), 1.0);
    KoArray<KoDbEntity*> profiles;
    profiles.append(&upright);
    ASSERT_EQ(getDefaultAxes(profiles, &drawing, x, y), Tarn::eOk);
    // Any two directions in the circle's plane would do, so the test asks for no particular pair.
    // A zero vector has a dot product of 0 with everything, hence the separate length checks.
    EXPECT_TRUE(x.isPerpendicularTo(KoGeVector3d(1, 0, 0)));
    EXPECT_TRUE(y.isPerpendicularTo(KoGeVector3d(1, 0, 0)));
    EXPECT_FALSE(x.isZeroLength());
    EXPECT_FALSE(y.isZeroLength());

    KoDbCircle flat(KoGePoint3d(0, 0, 5), KoGeVector3d(0, 0, 1), 1.0);
    profiles.append(&flat);
    KoDbPoint notProfile(KoGePoint3d(1, 2, 3));
    KoArray<KoDbEntity*> nothing;
    nothing.append(&notProfile);
    // The first set now holds circles with normals along x and z, so no plane fits both; the
    // second holds a point, which has no plane to offer. x and y still carry the earlier axes, so
    // a call that leaves them alone would fail.
    for (const KoArray<KoDbEntity*>* set : {&profiles, &nothing}) {
        ASSERT_EQ(getDefaultAxes(*set, &drawing, x, y), Tarn::eOk);
        EXPECT_TRUE(x.isEqualTo(KoGeVector3d(1, 0, 0)));
        EXPECT_TRUE(y.isEqualTo(KoGeVector3d(0, 1, 0)));
    }
}

// A revolve's line profile takes its axes in the plane it spans with the axis, a sweep's in the plane it spans
// with the path's start; a line along either, like a profile in no plane, takes the UCS's. The database is the
// profile's: without one, or without a profile, there are no axes.
TEST(DefaultAxes, ARevolveOrSweepOfALineTakesThePlaneItSpans)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    // Puts the entity into the drawing, which owns it from then on, and opens it for read. The
    // deleter therefore closes and does not delete. The handles are declared after the drawing, so
    // they are destroyed, and the entities closed, before it goes away. If the opening fails the
    // pointer is null and the deleter is not run.
    const auto place = [&](KoDbEntity* entity) {
        const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), entity);
        KoDbEntity* opened = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForRead), Tarn::eOk);
        return std::unique_ptr<KoDbEntity, void (*)(KoDbEntity*)>(opened, [](KoDbEntity* e) { (void)e->close(); });
    };
    // Runs along z, so with the y axis or the path along y it spans the plane of z and y; the next
    // line is parallel to both and spans none.
    auto upright = place(new KoDbLine(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 3)));
    auto along = place(new KoDbLine(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 4, 0)));
    auto path = place(new KoDbLine(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 5, 0)));
    const KoGePoint3d axisPoint;
    const KoGeVector3d axis = KoGeVector3d::kYAxis;
    struct Case
    {
        const char* name;
        // A plain function pointer, so the two lambdas, which capture nothing, can share one
        // table; the revolve ignores its second argument.
        Tarn::ErrorStatus (*axes)(const KoDbEntity*, const KoDbEntity*, KoGeVector3d&, KoGeVector3d&);
        const KoDbEntity* profile;
        KoGeVector3d x;
        KoGeVector3d y;
    };
    const auto revolve = [](const KoDbEntity* profile, const KoDbEntity*, KoGeVector3d& x, KoGeVector3d& y) {
        return getDefaultAxes(profile, KoGePoint3d(), KoGeVector3d::kYAxis, x, y);
    };
    const auto sweep = [](const KoDbEntity* profile, const KoDbEntity* onPath, KoGeVector3d& x, KoGeVector3d& y) {
        return getDefaultAxes(profile, onPath, x, y);
    };
    const Case cases[] = {
        {"a revolved line", revolve, upright.get(), KoGeVector3d(0, 0, 1), KoGeVector3d(0, 1, 0)},
        {"a line along the axis", revolve, along.get(), KoGeVector3d(1, 0, 0), KoGeVector3d(0, 1, 0)},
        {"a swept line", sweep, upright.get(), KoGeVector3d(0, 0, 1), KoGeVector3d(0, 1, 0)},
        {"a line along the path", sweep, along.get(), KoGeVector3d(1, 0, 0), KoGeVector3d(0, 1, 0)},
    };
    for (const Case& c : cases) {
        KoGeVector3d x;
        KoGeVector3d y;
        ASSERT_EQ(c.axes(c.profile, path.get(), x, y), Tarn::eOk) << c.name;
        EXPECT_TRUE(x.isEqualTo(c.x)) << c.name;
        EXPECT_TRUE(y.isEqualTo(c.y)) << c.name;
    }
    KoGeVector3d x;
    KoGeVector3d y;
    // Has the same shape as the upright line but belongs to no drawing, so the refusal comes from
    // the missing database and not from its geometry.
    const KoDbLine loose(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 3));
    EXPECT_EQ(getDefaultAxes(&loose, axisPoint, axis, x, y), Tarn::eInvalidInput);
    EXPECT_EQ(getDefaultAxes(nullptr, axisPoint, axis, x, y), Tarn::eInvalidInput);
    EXPECT_EQ(getDefaultAxes(nullptr, path.get(), x, y), Tarn::eInvalidInput);
}

} // namespace

namespace {

// The path's reference direction: a plane's normal for a planar path, across a straight one, the binormal of a
// path out of any plane; a simple 3D polyline gives none. A path in a plane, or a twisted sweep, does not bank.
TEST(SweepOptions, ThePathsReferenceDirectionAndBanking)
{
    kodb::test::TestHost host;
    KoDbImpSweepOptions options;
    options.bank = true;

    ModelerSweepInfo flat;
    const KoDbCircle circle(KoGePoint3d(), KoGeVector3d(0, 0, 1), 3.0);
    EXPECT_TRUE(options.pathReferenceDirection(&circle, flat));
    EXPECT_TRUE(flat.pathPlanar);
    EXPECT_TRUE(flat.referenceDirection.isParallelTo(KoGeVector3d(0, 0, 1)));
    for (const KoGePoint3d& point : flat.referencePoints)
        EXPECT_TRUE(point.isEqualTo(KoGePoint3d()));

    ModelerSweepInfo straight;
    const KoDbLine line(KoGePoint3d(), KoGePoint3d(0, 0, 4));
    EXPECT_TRUE(options.pathReferenceDirection(&line, straight));
    // Any direction across the line is acceptable, so it is tested by a dot product of 0; a zero
    // vector would pass that too, hence the next check.
    EXPECT_NEAR(straight.referenceDirection.dotProduct(KoGeVector3d(0, 0, 1)), 0.0, 1e-12);
    EXPECT_FALSE(straight.referenceDirection.isZeroLength());

    ModelerSweepInfo simple;
    KoArray<KoGePoint3d> corners;
    corners.append(KoGePoint3d(0, 0, 0));
    corners.append(KoGePoint3d(1, 0, 0));
    corners.append(KoGePoint3d(1, 1, 1));
    // Three corners lie in one plane whatever they are, yet no direction comes back: the kind of
    // entity decides, not its shape.
    const KoDb3dPolyline polyline(KoDb::k3dSimplePoly, corners);
    EXPECT_FALSE(options.pathReferenceDirection(&polyline, simple));
    EXPECT_TRUE(simple.referenceDirection.isZeroLength());

    // Out of a plane, without a path frame: the binormal where the sweep starts; banking stays unless twisted.
    KoGePoint3dArray fit;
    fit.append(KoGePoint3d(0, 0, 0));
    fit.append(KoGePoint3d(2, 1, 0));
    fit.append(KoGePoint3d(3, 3, 2));
    fit.append(KoGePoint3d(3, 5, 5));
    // The fit points leave the plane: the vectors from the first to the other three have a triple
    // product of 1, not 0.
    const KoDbSpline spline(fit, KoGeVector3d(), KoGeVector3d(), 4, 0.0);
    ModelerSweepInfo warped;
    options.bank = false;
    EXPECT_FALSE(options.pathReferenceDirection(&spline, warped));
    EXPECT_FALSE(warped.pathPlanar);
    KoGeVector3d tangent;
    ASSERT_EQ(spline.getFirstDeriv(0.0, tangent), Tarn::eOk);
    EXPECT_FALSE(warped.referenceDirection.isZeroLength());
    // A binormal is square to the tangent at the same parameter, here 0.0, the start. The tangent
    // is normalised so that its length does not stretch the tolerance.
    EXPECT_NEAR(warped.referenceDirection.dotProduct(tangent.normal()), 0.0, 1e-9);
    options.twistAngle = 0.5;
    EXPECT_TRUE(options.pathReferenceDirection(&spline, warped));
}

} // namespace
