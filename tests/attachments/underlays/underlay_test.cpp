/*
 * Tests PDF, ZPF and DGN underlays: definitions that name a file and load a page from it, and
 * references that place, clip, draw, list, snap and audit that page. Most tests install fake file
 * readers through a scoped pair of hosts, add a definition and a reference to a fresh database
 * through one helper, then drive the reference or the definition by id. The fakes know a fixed set
 * of names, so a test picks success or failure by the file name it passes. Results are read back
 * from the objects, from recording draw sinks or from static counters in the fake item. Stored
 * values that the setters refuse are planted through the implementation object, and databases are
 * saved and read back to compare what survives.
 */
#include <kodb/attachments/underlays/underlay_definition.h>
#include <kodb/attachments/underlays/underlay_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include <kodb/database/entities/subent_path.h>
#include <kodb/entities/curves/line.h>

#include <kodb/runtime/host/host_preferences.h>

#include "attachments/underlays/underlay_imp.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr double kPi = 3.141592653589793;

/// An item of 20 by 10 units with two layers; it counts its draws and keeps the context it was drawn with.
class FakeItem : public KoDbUnderlayItem
{
public:
    explicit FakeItem(const KoString& name) : mName(name) {}
    KoString getName() const override { return mName; }
    // These corners are what the extents, the frame and the limits on clip grips are measured
    // against in the tests: a reference at the origin with unit scale reaches (20, 10), one moved
    // to (5, 5) reaches (25, 15).
    Tarn::ErrorStatus getExtents(KoGePoint2d& min, KoGePoint2d& max) const override
    {
        min.set(0, 0);
        max.set(20, 10);
        return Tarn::eOk;
    }
    // Takes over the layers it is handed: it walks the array up to its null end mark, deletes each
    // layer and clears its slot. The array itself is not freed here. A null array counts as no
    // layers.
    Tarn::ErrorStatus draw(KoGiWorldDraw*, KoGiViewportDraw*, const KoDbUnderlayDrawContext& context) const override
    {
        ++draws;
        // The layer count starts afresh with each draw, while the draw count adds up until a test
        // resets it.
        layersSeen = 0;
        for (KoUnderlayLayer** layer = context.layers; layer && *layer; ++layer) {
            ++layersSeen;
            delete *layer;
            *layer = nullptr;
        }
        fade = context.fade;
        return Tarn::eOk;
    }
    std::uint32_t underlayLayerCount() const override { return 2; }
    // Index 0 is Walls, switched on, and index 1 is Doors, switched off. The layer tests rely on
    // this difference: Doors is the one that a reference takes over as an override.
    Tarn::ErrorStatus getUnderlayLayer(int index, KoUnderlayLayer& layer) const override
    {
        if (index < 0 || index > 1)
            return Tarn::eInvalidIndex;
        layer = KoUnderlayLayer(index == 0 ? u"Walls" : u"Doors",
                                index == 0 ? KoUnderlayLayer::kOn : KoUnderlayLayer::kOff);
        return Tarn::eOk;
    }
    // The counters are static because the library creates and holds the items, so a test has no
    // item of its own to ask, and because draw is const. They are shared by every item and outlive
    // a test, so reset draws before counting.
    static inline int draws = 0;
    static inline int layersSeen = 0;
    static inline int fade = -1;

private:
    KoString mName;
};

// Claims two items but splits them between the lookups: by name it knows just "Page 2", by index
// just 0, which is "Page 1". The item name that comes back therefore tells which lookup was used.
class FakeFile : public KoDbUnderlayFile
{
public:
    int getItemCount() const override { return 2; }
    Tarn::ErrorStatus getItem(const char16_t* name, KoDbUnderlayItem*& item) const override
    {
        // The name is turned into a string before the comparison, so it must not be null. The new
        // item is handed out as a bare pointer for the caller to own; on failure the caller gets
        // null and an error.
        item = std::u16string(name) == u"Page 2" ? new FakeItem(name) : nullptr;
        return item ? Tarn::eOk : Tarn::eKeyNotFound;
    }
    Tarn::ErrorStatus getItem(int index, KoDbUnderlayItem*& item) const override
    {
        item = index == 0 ? new FakeItem(u"Page 1") : nullptr;
        return item ? Tarn::eOk : Tarn::eInvalidIndex;
    }
};

/// A reader of files whose name starts with "plan"; it counts the files it opened.
class FakeHost : public KoDbUnderlayHost
{
public:
    Tarn::ErrorStatus getFile(const char16_t* fileName, const char16_t*, KoDbUnderlayFile*& file) const override
    {
        // The count goes up before the name is looked at, so refused names are counted as well.
        ++opened;
        const std::u16string name = fileName;
        // The match is case-sensitive and accepts "plan" at any position: "plan.pdf" opens,
        // "missing.pdf" and "PLAN.PDF" give eFileNotFound and leave the file pointer untouched.
        if (name.find(u"plan") == std::u16string::npos)
            return Tarn::eFileNotFound;
        file = new FakeFile;
        return Tarn::eOk;
    }
    // Mutable because getFile is const and still has to count.
    mutable int opened = 0;
    ~FakeHost() override = default;
};

/// A host whose file search answers every name as it stands.
class FindingHost : public kodb::test::TestHost
{
public:
    Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t length, const char16_t* fileName, KoDbDatabase*,
                               KoDb::FindFileHint) override
    {
        const std::u16string name = fileName;
        // One more character than the name is needed for the closing zero: "plan.pdf" has 8
        // characters and needs a length of at least 9. Nothing is written when it does not fit.
        if (name.size() + 1 > static_cast<std::size_t>(length))
            return Tarn::eBufferTooSmall;
        std::copy(name.begin(), name.end(), fullPath);
        fullPath[name.size()] = u'\0';
        return Tarn::eOk;
    }
};

// Puts the fake readers in place for the length of a scope and gives the earlier ones back at its
// end. The two fakes are members, so they exist before the constructor body registers them and are
// destroyed after the destructor body has taken them out again.
struct Hosts
{
    Hosts()
    {
        // The setter answers with the host it replaces, which is kept for the destructor.
        previousPdf = kodbSetCurrentPdfHost(&pdf);
        previousZpf = kodbSetCurrentZpfHost(&zpf);
    }
    ~Hosts()
    {
        (void)kodbSetCurrentPdfHost(previousPdf);
        (void)kodbSetCurrentZpfHost(previousZpf);
    }
    FakeHost pdf;
    FakeHost zpf;
    KoDbUnderlayHost* previousPdf = nullptr;
    KoDbUnderlayHost* previousZpf = nullptr;
};

/// A PDF definition in its dictionary and a reference to it in model space.
std::pair<KoDbObjectId, KoDbObjectId> addUnderlay(KoDbDatabase& database, const char16_t* file)
{
    // The helper uses EXPECT throughout, because an ASSERT returns without a value and this
    // function has to return a pair. A failure here is reported and the test carries on.
    auto* definition = new KoDbPdfDefinition;
    EXPECT_EQ(definition->setSourceFileName(file), Tarn::eOk);
    KoDbObjectId definitionId;
    {
        // The inner block limits how long the named objects dictionary stays open for write; it is
        // closed before the reference is made and appended.
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        auto* kind = new KoDbDictionary;
        KoDbObjectId kindId;
        // The dictionary for PDF definitions is entered under the key of its class, and has to be
        // in the database before the definition can get an id through it.
        EXPECT_EQ(
            named->setAt(KoDbUnderlayDefinition::dictionaryKey(KoDbPdfDefinition::desc()).kwszPtr(), kind, kindId),
            Tarn::eOk);
        // The entry name "plan" is what the insert, wblock and listing tests look for later. It is
        // separate from the file name, which the caller chooses.
        EXPECT_EQ(kind->setAt(u"plan", definition, definitionId), Tarn::eOk);
        (void)definition->close();
        (void)kind->close();
    }
    auto* reference = new KoDbPdfReference;
    // The reference is tied to its definition before it joins the block. The drawing test then
    // expects to find the reference among the definition's persistent reactors.
    EXPECT_EQ(reference->setDefinitionId(definitionId), Tarn::eOk);
    return {definitionId, kodb::test::appendToBlock(database.currentSpaceId(), reference)};
}

TEST(UnderlayDefinitions, KindsKeepTheirOwnHostsAndDictionaries)
{
    EXPECT_EQ(std::u16string(KoDbUnderlayDefinition::dictionaryKey(KoDbDgnDefinition::desc()).kwszPtr()),
              u"TARN_DGNDEFINITIONS");
    EXPECT_EQ(std::u16string(KoDbUnderlayDefinition::dictionaryKey(KoDbZpfDefinition::desc()).kwszPtr()),
              u"TARN_ZPFDEFINITIONS");
    Hosts hosts;
    // Each kind must give back its own fake, which shows that setting one host does not replace
    // the other.
    EXPECT_EQ(kodbGetCurrentPdfHost(), &hosts.pdf);
    EXPECT_EQ(kodbGetCurrentZpfHost(), &hosts.zpf);
    KoDbZpfDefinition zpf;
    ASSERT_EQ(zpf.setSourceFileName(u"plan.zpfx"), Tarn::eOk);
    // The answer is 1 for the .zpfx name and for the .zpf name below.
    EXPECT_EQ(zpf.isZPFx(), 1);
    ASSERT_EQ(zpf.setSourceFileName(u"plan.zpf"), Tarn::eOk);
    EXPECT_EQ(zpf.isZPFx(), 1);
}

TEST(UnderlayDefinitions, LoadsLazilyAndStaysUnloadedOnRequest)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase database;
    const auto [definitionId, referenceId] = addUnderlay(database, u"plan.pdf");
    KoDbObjectPointer<KoDbPdfDefinition> definition(definitionId, KoDb::kForWrite);
    // No load was asked for up to here; asking whether the definition is loaded must already find
    // an item.
    ASSERT_TRUE(definition->isLoaded());
    // No item name was set, and "Page 1" can be had from the fake by index 0 alone, so the first
    // page is the default.
    EXPECT_EQ(std::u16string(definition->getUnderlayItem()->getName().kwszPtr()), u"Page 1");
    // One opening serves both questions above, and the ZPF reader is left alone by a PDF
    // definition.
    EXPECT_EQ(hosts.pdf.opened, 1);
    EXPECT_EQ(hosts.zpf.opened, 0);
    // The same name in other letters keeps the item.
    ASSERT_EQ(definition->setSourceFileName(u"PLAN.PDF"), Tarn::eOk);
    EXPECT_TRUE(definition->isLoaded());
    // A second opening would have raised the count, and the fake would have refused the capital
    // letters. The steady count shows that the file was not asked for again.
    EXPECT_EQ(hosts.pdf.opened, 1);
    definition->unload();
    EXPECT_FALSE(definition->isLoaded());
    // The status tells a definition unloaded on purpose from one whose file could not be found,
    // which gives eFileNotFound at the end of this test.
    EXPECT_EQ(definition->loadStatus(), Tarn::eUnloadedOnRequest);
    // The chain belongs to the caller and is released after each look. Its first node carries the
    // application name, so the mark is expected in the second; both are asserted before the string
    // is read.
    resbuf* chain = definition->xData(u"TARN");
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->rbnext, nullptr);
    EXPECT_EQ(std::u16string(chain->rbnext->resval.rstring), u"NOLOAD");
    (void)koutRelRb(chain);
    // An explicit load takes the mark away and loads at once.
    ASSERT_EQ(definition->load(nullptr), Tarn::eOk);
    EXPECT_TRUE(definition->isLoaded());
    chain = definition->xData(u"TARN");
    // Either no chain at all or one with nothing after the application name counts as unmarked.
    EXPECT_TRUE(!chain || !chain->rbnext);
    (void)koutRelRb(chain);
    // A new item name must lead to the new page without an explicit load. "Page 2" is reachable by
    // name alone, so the lookup by name is covered here.
    ASSERT_EQ(definition->setItemName(u"Page 2"), Tarn::eOk);
    EXPECT_TRUE(definition->isLoaded());
    EXPECT_EQ(std::u16string(definition->getUnderlayItem()->getName().kwszPtr()), u"Page 2");
    // A really different file name drops the item that was loaded; the fake refuses this one, and
    // the status carries its error.
    ASSERT_EQ(definition->setSourceFileName(u"missing.pdf"), Tarn::eOk);
    EXPECT_FALSE(definition->isLoaded());
    EXPECT_EQ(definition->loadStatus(), Tarn::eFileNotFound);
}

TEST(UnderlayReferences, ValuesAreChecked)
{
    kodb::test::TestHost host;
    KoDbDgnReference dgn;
    // The kinds start from different values: a DGN reference has contrast 75 and fade 25, a PDF
    // reference 100 and 0.
    EXPECT_EQ(dgn.contrast(), 75);
    EXPECT_EQ(dgn.fade(), 25);
    EXPECT_TRUE(dgn.isClipped() && dgn.isOn() && dgn.isAdjustedForBackground() && !dgn.isMonochrome());
    KoDbPdfReference pdf;
    EXPECT_EQ(pdf.contrast(), 100);
    EXPECT_EQ(pdf.fade(), 0);
    // Both sides of the upper limit are tried: 80 is the highest fade accepted and 81 the first
    // refused.
    EXPECT_EQ(pdf.setFade(80), Tarn::eOk);
    EXPECT_EQ(pdf.setFade(81), Tarn::eOutOfRange);
    EXPECT_EQ(pdf.setContrast(101), Tarn::eOutOfRange);
    // Negative zero compares equal to zero, so it must be refused like a plain zero, while a true
    // negative factor such as -2 is allowed and mirrors the content.
    EXPECT_EQ(pdf.setScaleFactors(KoGeScale3d(1, -0.0, 1)), Tarn::eInvalidInput);
    EXPECT_EQ(pdf.setScaleFactors(KoGeScale3d(1, -2, 1)), Tarn::eOk);
    ASSERT_EQ(pdf.setRotation(-kPi / 2), Tarn::eOk);
    // Angles are brought into one positive turn: -90 degrees is given back as 270.
    EXPECT_NEAR(pdf.rotation(), 3 * kPi / 2, 1e-12);
    struct Case
    {
        std::vector<KoGePoint2d> points;
        bool valid;
    };
    // Two points stand for opposite corners of a rectangle, so (0, 0) with (5, 0) has no height
    // and fails while (5, 3) passes. Three or more are an outline: the four-point case crosses
    // itself at (1, 1), and the points on one line enclose nothing. A repeated first point is
    // allowed as a closing one, an inward corner is allowed, and an empty list removes the clip.
    const Case cases[] = {
        {{{0, 0}}, false},
        {{{0, 0}, {5, 0}}, false},
        {{{0, 0}, {5, 3}}, true},
        {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, false},
        {{{0, 0}, {1, 1}, {2, 2}}, false},
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true},
        // A corner that touches an edge further on pinches the outline in two.
        {{{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, false},
        {{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}}, true},
        {{}, true},
    };
    // One reference takes all the cases in turn, so refused outlines are tried over whatever the
    // last accepted case left. The point count is printed on failure to help find the case.
    for (const Case& c : cases) {
        KoArray<KoGePoint2d> boundary;
        for (const KoGePoint2d& point : c.points)
            (void)boundary.append(point);
        EXPECT_EQ(pdf.setClipBoundary(boundary) == Tarn::eOk, c.valid) << c.points.size();
    }
}

TEST(UnderlayReferences, TransformAndItsInverse)
{
    kodb::test::TestHost host;
    KoDbPdfReference reference;
    ASSERT_EQ(reference.setPosition(KoGePoint3d(10, 20, 0)), Tarn::eOk);
    ASSERT_EQ(reference.setScaleFactors(KoGeScale3d(2, 2, 2)), Tarn::eOk);
    ASSERT_EQ(reference.setRotation(kPi / 2), Tarn::eOk);
    // The order is scale, turn, move: (1, 0) is doubled to (2, 0), turned by 90 degrees to (0, 2),
    // and moved by (10, 20) to (10, 22).
    EXPECT_TRUE((reference.transform() * KoGePoint3d(1, 0, 0)).isEqualTo(KoGePoint3d(10, 22, 0)));
    // Setting the transform it gives changes nothing.
    const KoGeMatrix3d before = reference.transform();
    ASSERT_EQ(reference.setTransform(before), Tarn::eOk);
    EXPECT_TRUE(reference.transform().isEqualTo(before));
    KoGeMatrix3d singular;
    // The x axis is used for two of the axes, so the matrix flattens the plane and has no inverse
    // from which scale and rotation could be taken.
    singular.setCoordSystem(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, KoGeVector3d::kXAxis, KoGeVector3d::kZAxis);
    EXPECT_EQ(reference.setTransform(singular), Tarn::eInvalidInput);
    // The refused matrix must not leave the position, scale or rotation partly changed.
    EXPECT_TRUE(reference.transform().isEqualTo(before));
    // A mirror across the x axis, and a scale that differs along x and y on a turned reference.
    KoDbPdfReference plain;
    KoGeMatrix3d mirror;
    mirror.setCoordSystem(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, -KoGeVector3d::kYAxis, KoGeVector3d::kZAxis);
    ASSERT_EQ(plain.transformBy(mirror), Tarn::eOk);
    // The mirror is held as a negative x factor with a half turn: (x, y) becomes (-x, y) by the
    // factor and then (x, -y) by the turn, which is what the matrix does.
    EXPECT_EQ(plain.scaleFactors().sx, -1.0);
    EXPECT_NEAR(plain.rotation(), kPi, 1e-12);
    EXPECT_TRUE(plain.transform().isEqualTo(mirror));
    KoDbPdfReference turned;
    ASSERT_EQ(turned.setRotation(kPi / 2), Tarn::eOk);
    KoGeMatrix3d stretch;
    stretch.setCoordSystem(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis * 3.0, KoGeVector3d::kYAxis,
                           KoGeVector3d::kZAxis);
    // The expected matrix is worked out before transformBy, which changes the transform it is
    // built from.
    const KoGeMatrix3d expected = stretch * turned.transform();
    ASSERT_EQ(turned.transformBy(stretch), Tarn::eOk);
    EXPECT_TRUE(turned.transform().isEqualTo(expected));
    // After a quarter turn the reference's own y axis lies along the world's x axis, so stretching
    // the world's x by 3 ends up in sy.
    EXPECT_NEAR(turned.scaleFactors().sy, 3.0, 1e-12);
}

TEST(UnderlayReferences, DrawClipAndGrips)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase database;
    // The working database points at a local object, so it is cleared at the end of the test,
    // before that object is destroyed.
    host.setWorkingDatabase(&database);
    const auto [definitionId, referenceId] = addUnderlay(database, u"plan.pdf");
    {
        KoDbObjectPointer<KoDbPdfDefinition> definition(definitionId, KoDb::kForRead);
        EXPECT_TRUE(definition->hasPersistentReactor(referenceId));
    }
    KoDbObjectPointer<KoDbPdfReference> reference(referenceId, KoDb::kForWrite);
    KoDbExtents extents;
    ASSERT_EQ(reference->getGeomExtents(extents), Tarn::eOk);
    // The reference is at the origin with unit scale, so its extents are those of the fake page,
    // 20 by 10.
    EXPECT_TRUE(extents.maxPoint().isEqualTo(KoGePoint3d(20, 10, 0)));
    ASSERT_EQ(reference->setFade(40), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    // False from worldDraw asks for the per-viewport pass, so the content is checked through
    // viewportDraw below.
    EXPECT_FALSE(reference->worldDraw(&draw));
    // The content comes through the item in each viewport, with the reference's settings and the layers.
    FakeItem::draws = 0;
    kodb::test::ViewportSink sink;
    reference->viewportDraw(&sink);
    // The counters are filled by the fake item during viewportDraw. They show that the page was
    // drawn once, that the fade of 40 set above arrived in the context, and that both layers came
    // in the null-ended array.
    EXPECT_EQ(FakeItem::draws, 1);
    EXPECT_EQ(FakeItem::fade, 40);
    EXPECT_EQ(FakeItem::layersSeen, 2);
    // The frame: four edges under the frame's marker.
    EXPECT_EQ(sink.lines.polylines.size(), 4u);
    KoUnderlayLayer layer;
    EXPECT_EQ(reference->underlayLayerCount(), 2u);
    // Valid indexes are 0 and 1; the first one past the end and a negative one are both refused.
    EXPECT_EQ(reference->getUnderlayLayer(2, layer), Tarn::eInvalidIndex);
    EXPECT_EQ(reference->getUnderlayLayer(-1, layer), Tarn::eInvalidIndex);
    ASSERT_EQ(reference->getUnderlayLayer(1, layer), Tarn::eOk);
    // Doors is off in the page itself, and the reference reports it the same way.
    EXPECT_EQ(layer.state(), KoUnderlayLayer::kOff);
    // The clip rectangle's grips reshape it, within the content.
    KoArray<KoGePoint2d> clip;
    (void)clip.append(KoGePoint2d(0, 0));
    (void)clip.append(KoGePoint2d(10, 10));
    ASSERT_EQ(reference->setClipBoundary(clip), Tarn::eOk);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(reference->getGripPoints(grips, modes, ids), Tarn::eOk);
    // The position and the four corners of the rectangle, although the clip was given as two
    // points.
    ASSERT_EQ(grips.length(), 5);
    KoArray<std::int32_t> third;
    (void)third.append(3);
    // Grip 3 is the corner at (10, 10). Moved by (5, 5) it would reach (15, 15), but the page is
    // 10 high, so y stays at 10 and the corner stops at (15, 10).
    ASSERT_EQ(reference->moveGripPointsAt(third, KoGeVector3d(5, 5, 0)), Tarn::eOk);
    EXPECT_TRUE(reference->clipBoundary()[1].isEqualTo(KoGePoint2d(15, 10)));
    // From 15 a move of -15 brings the corner to x = 0, where the opposite side is. The rectangle
    // would have no width, so the move is refused.
    EXPECT_EQ(reference->moveGripPointsAt(third, KoGeVector3d(-15, 0, 0)), Tarn::eInvalidInput);
    host.setWorkingDatabase(nullptr);
}

// Drawing a reference whose file is missing leaves its definition free to load once the file is there.
TEST(UnderlayReferences, DrawingLeavesTheDefinitionsStateAlone)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase database;
    const auto [definitionId, referenceId] = addUnderlay(database, u"missing.pdf");
    {
        // The drawing happens in a block of its own, so the reference is closed before the
        // definition is opened for write.
        KoDbObjectPointer<KoDbPdfReference> reference(referenceId, KoDb::kForRead);
        kodb::test::RecordingDraw draw;
        (void)reference->worldDraw(&draw);
        // Three lines name the missing item and file, one line height of the drawing's first text style apart.
        kodb::test::ViewportSink sink;
        reference->viewportDraw(&sink);
        const std::vector<KoGePoint3d>& texts = sink.lines.texts;
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0], KoGePoint3d(0, 0, 0));
        // The first text sits at the reference's origin and the next ones climb in equal steps.
        // The step itself depends on the text style, so it is compared with itself and not with a
        // fixed number.
        EXPECT_GT(texts[1].y, 0.0);
        EXPECT_NEAR(texts[2].y, 2 * texts[1].y, 1e-12);
    }
    KoDbObjectPointer<KoDbPdfDefinition> definition(definitionId, KoDb::kForWrite);
    resbuf* chain = definition->xData(u"TARN");
    // Drawing must leave no extended data behind, and so no NOLOAD mark. With that mark the
    // definition would count as unloaded on request.
    EXPECT_EQ(chain, nullptr);
    (void)koutRelRb(chain);
    EXPECT_EQ(definition->loadStatus(), Tarn::eFileNotFound);
    // A name the fake accepts plays the part of the file turning up; the load that follows must
    // succeed on the same definition.
    ASSERT_EQ(definition->setSourceFileName(u"plan.pdf"), Tarn::eOk);
    ASSERT_EQ(definition->load(nullptr), Tarn::eOk);
    EXPECT_TRUE(definition->isLoaded());
}

// A tilted reference keeps its place through saves and reads in both formats.
TEST(UnderlayReferences, SurviveBothFormats)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase database;
    const auto [definitionId, referenceId] = addUnderlay(database, u"plan.pdf");
    KoGeMatrix3d placed;
    {
        KoDbObjectPointer<KoDbPdfReference> reference(referenceId, KoDb::kForWrite);
        // The normal (0, 1, 1) is neither a unit vector nor along z, so the tilted plane, the
        // unequal scales and the rotation all have to come through the save for the transform to
        // match.
        ASSERT_EQ(reference->setNormal(KoGeVector3d(0, 1, 1)), Tarn::eOk);
        ASSERT_EQ(reference->setPosition(KoGePoint3d(3, 4, 5)), Tarn::eOk);
        ASSERT_EQ(reference->setScaleFactors(KoGeScale3d(2, 3, 1)), Tarn::eOk);
        ASSERT_EQ(reference->setRotation(0.5), Tarn::eOk);
        ASSERT_EQ(reference->setContrast(60), Tarn::eOk);
        ASSERT_EQ(reference->setIsMonochrome(true), Tarn::eOk);
        KoArray<KoGePoint2d> clip;
        (void)clip.append(KoGePoint2d(1, 1));
        (void)clip.append(KoGePoint2d(4, 2));
        (void)clip.append(KoGePoint2d(2, 5));
        ASSERT_EQ(reference->setClipBoundary(clip), Tarn::eOk);
        // The transform is taken after the last setter; it is the yardstick for every database
        // read back.
        placed = reference->transform();
    }
    // Finds the copy by the handle of the original, since an id belongs to one database while the
    // handle is stored with the object. An ASSERT that fails in here leaves the lambda, not the
    // test.
    auto check = [&](KoDbDatabase& back) {
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, referenceId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbPdfReference> reference(id, KoDb::kForRead);
        ASSERT_EQ(reference.status(), Tarn::eOk);
        EXPECT_TRUE(reference->transform().isEqualTo(placed));
        EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(3, 4, 5)));
        EXPECT_EQ(reference->contrast(), 60);
        EXPECT_TRUE(reference->isMonochrome());
        EXPECT_EQ(reference->clipBoundary().length(), 3);
        // The definition is reached through the reference that was read, so this covers the link
        // between them as well as the file name.
        KoDbObjectPointer<KoDbPdfDefinition> definition(reference->definitionId(), KoDb::kForRead);
        ASSERT_EQ(definition.status(), Tarn::eOk);
        EXPECT_EQ(std::u16string(definition->getSourceFileName()), u"plan.pdf");
    };
    kodb::test::TempFolder folder;
    // Each version runs with its own pair of databases, so nothing read for one can help the
    // other. The trace names the version in a failure message.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        check(back);
        // Read and written again, it stays where it was.
        KoDbDatabase again(false, true);
        // A second round starts from the database that was read, not from the original, and so
        // catches a value that shifts a little on each pass.
        ASSERT_TRUE(kodb::test::saveAndReadBack(back, version, folder, again));
        check(again);
    }
    const std::u16string name = folder.path("underlay.ztx").u16string();
    // The text format has its own writer and reader, so it gets a separate round with the same
    // check.
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    check(back);
}

// An outline that touches itself, which the setter refuses but other writers store, does not cost the reference:
// it is read with the outline kept and the clip switched off, and an audit removes the outline.
TEST(UnderlayReferences, AStoredOutlineThatTouchesItselfIsReadSwitchedOff)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase database;
    const auto [definitionId, referenceId] = addUnderlay(database, u"plan.pdf");
    // The fourth point (2, 0) lies on the edge from (0, 0) to (4, 0). It is the pinched outline
    // that the value test expects the setter to refuse.
    const KoGePoint2d pinched[] = {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}};
    {
        KoDbObjectPointer<KoDbPdfReference> reference(referenceId, KoDb::kForWrite);
        // The points go straight into the implementation's array, past the setter and its check.
        // The array is bound by reference, so each append changes the stored boundary.
        KoArray<KoGePoint2d>& clip = KoDbImpUnderlayReference::of(reference.object())->clipBoundary;
        for (const KoGePoint2d& point : pinched)
            (void)clip.append(point);
        ASSERT_EQ(reference->setContrast(60), Tarn::eOk);
        // The clip is still on before the save, so finding it off afterwards is the work of the
        // reading.
        ASSERT_TRUE(reference->isClipped());
    }
    auto check = [&](KoDbDatabase& back) {
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, referenceId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbPdfReference> reference(id, KoDb::kForWrite);
        ASSERT_EQ(reference.status(), Tarn::eOk);
        // The contrast shows that the rest of the reference was read in full next to the outline.
        EXPECT_EQ(reference->contrast(), 60);
        EXPECT_FALSE(reference->isClipped());
        ASSERT_EQ(reference->clipBoundary().length(), 5);
        // All five points are kept in their order, with the touching one at index 3.
        EXPECT_TRUE(reference->clipBoundary()[3].isEqualTo(KoGePoint2d(2, 0)));
        KoDbAuditInfo info;
        info.setFixErrors(true);
        // The reference was opened for write because the audit changes it here. It must report the
        // outline as fixed, and the boundary is then empty.
        EXPECT_EQ(reference->audit(&info), Tarn::eFixedAllErrors);
        EXPECT_EQ(reference->clipBoundary().length(), 0);
    };
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        check(back);
    }
    const std::u16string name = folder.path("pinched.ztx").u16string();
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    check(back);
}

} // namespace

namespace {

// Gives the group codes of the object's extended data for one application name, in order; the list
// is empty when there is none. The codes are copied out before the chain is released, so the
// result does not depend on it.
std::vector<std::int16_t> chainTypes(const KoDbObject& object)
{
    std::vector<std::int16_t> types;
    resbuf* chain = object.xData(u"TARN");
    for (const resbuf* item = chain; item; item = item->rbnext)
        types.push_back(item->restype);
    (void)koutRelRb(chain);
    return types;
}

TEST(UnderlayDefinitions, DesignFileOptionsAreMarkers)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    auto* definition = new KoDbDgnDefinition;
    KoDbObjectId id;
    // The definition is entered without a dictionary and is still open afterwards, so the test
    // keeps using its pointer and closes it at the end.
    ASSERT_EQ(database.addKoDbObject(id, definition), Tarn::eOk);
    // With no marker stored the depth reads as -1; setting -1 further down takes the marker away
    // again.
    EXPECT_EQ(definition->xrefDepth(), -1);
    definition->setXrefDepth(3);
    // The application name (1001), a marker string (1000), and the depth as a 16-bit integer
    // (1070) between a pair of control strings (1002).
    EXPECT_EQ(chainTypes(*definition), (std::vector<std::int16_t>{1001, 1000, 1002, 1070, 1002}));
    EXPECT_EQ(definition->xrefDepth(), 3);
    definition->setXrefDepth(5);
    EXPECT_EQ(definition->xrefDepth(), 5);
    definition->setXrefDepth(-1);
    EXPECT_EQ(definition->xrefDepth(), -1);
    // An empty chain or a lone application name are both accepted.
    EXPECT_TRUE(chainTypes(*definition).size() <= 1);
    EXPECT_TRUE(definition->showRasterRef());
    definition->setShowRasterRef(false);
    // Set twice on purpose: the chain below must hold a single marker after the name, so a repeat
    // may not add another.
    definition->setShowRasterRef(false);
    EXPECT_FALSE(definition->showRasterRef());
    // This option has no value of its own: the marker alone means that raster references are not
    // shown.
    EXPECT_EQ(chainTypes(*definition), (std::vector<std::int16_t>{1001, 1000}));
    definition->setShowRasterRef(true);
    EXPECT_TRUE(definition->showRasterRef());
    definition->setUseMasterUnits(false);
    EXPECT_FALSE(definition->useMasterUnits());
    (void)definition->close();
}

} // namespace

namespace {

TEST(UnderlayLayers, AReferenceTurnsLayersOffForItself)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase database;
    const auto [definitionId, referenceId] = addUnderlay(database, u"plan.pdf");
    KoDbObjectPointer<KoDbPdfReference> reference(referenceId, KoDb::kForWrite);
    // The page's own states: Doors is off there, and a new reference takes that as its override.
    ASSERT_EQ(reference->underlayLayerCount(), 2u);
    // The count above comes first because that is when a new reference takes over the page's
    // states. Doors is off in the page and so becomes an override.
    EXPECT_TRUE(reference->hasLayerOverride(u"Doors"));
    KoUnderlayLayer walls(u"Walls", KoUnderlayLayer::kOff);
    ASSERT_EQ(reference->setUnderlayLayer(0, walls), Tarn::eOk);
    // Switching the same layer off twice must leave one entry; the count of 2 below is Doors and
    // Walls.
    ASSERT_EQ(reference->setUnderlayLayer(0, walls), Tarn::eOk);
    // Override names are compared with their case, so "WALLS" does not find the entry for "Walls".
    EXPECT_FALSE(reference->hasLayerOverride(u"WALLS"));
    KoUnderlayLayer layer;
    ASSERT_EQ(reference->getUnderlayLayer(0, layer), Tarn::eOk);
    EXPECT_EQ(layer.state(), KoUnderlayLayer::kOff);
    // The reference gives out an array of new layers that ends in null. The caller deletes each
    // layer and then the array.
    KoUnderlayLayer** overrides = nullptr;
    ASSERT_EQ(reference->getLayerOverrides(overrides), Tarn::eOk);
    ASSERT_NE(overrides, nullptr);
    int count = 0;
    for (KoUnderlayLayer** at = overrides; *at; ++at, ++count)
        delete *at;
    delete[] overrides;
    EXPECT_EQ(count, 2);
    // Turning on a layer that is not off changes nothing; turning one on takes it out of the list.
    ASSERT_EQ(reference->setUnderlayLayer(0, KoUnderlayLayer(u"Stairs", KoUnderlayLayer::kOn)), Tarn::eOk);
    ASSERT_EQ(reference->setUnderlayLayer(0, KoUnderlayLayer(u"Walls", KoUnderlayLayer::kOn)), Tarn::eOk);
    ASSERT_EQ(reference->getUnderlayLayer(0, layer), Tarn::eOk);
    EXPECT_EQ(layer.state(), KoUnderlayLayer::kOn);
    // A reference that has a list of its own before its first count keeps it: the page's states are not added.
    auto* second = new KoDbPdfReference;
    ASSERT_EQ(second->setDefinitionId(definitionId), Tarn::eOk);
    const KoDbObjectId secondId = kodb::test::appendToBlock(database.currentSpaceId(), second);
    KoDbObjectPointer<KoDbPdfReference> own(secondId, KoDb::kForWrite);
    // The order is the point here: an override is set before the first count, so the reference has
    // a list already and Doors is not taken over from the page. On the first reference the count
    // came before.
    ASSERT_EQ(own->setUnderlayLayer(0, walls), Tarn::eOk);
    ASSERT_EQ(own->underlayLayerCount(), 2u);
    EXPECT_TRUE(own->hasLayerOverride(u"Walls"));
    EXPECT_FALSE(own->hasLayerOverride(u"Doors"));
}

} // namespace

namespace {

TEST(UnderlayReferences, TheFrameSnapsIntersectsAndIsASubentity)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase database;
    host.setWorkingDatabase(&database);
    const auto [definitionId, referenceId] = addUnderlay(database, u"plan.pdf");
    KoDbObjectPointer<KoDbPdfReference> reference(referenceId, KoDb::kForWrite);
    ASSERT_EQ(reference->setPosition(KoGePoint3d(5, 5, 0)), Tarn::eOk);
    KoGePoint3dArray points;
    KoArray<std::int32_t> ids;
    // The insertion snap gives the position whatever the marker.
    ASSERT_EQ(reference->getOsnapPoints(7, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity, points, ids),
              Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_TRUE(points[0].isEqualTo(KoGePoint3d(5, 5, 0)));
    // The list is emptied between calls, so that the points found belong to the next call alone.
    points.setLogicalLength(0);
    ASSERT_EQ(reference->getOsnapPoints(KoDb::kOsModeEnd, 32767, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity,
                                        points, ids),
              Tarn::eOk);
    bool farCorner = false;
    // The page's far corner (20, 10) moved by the position (5, 5) is (25, 15). The order of the
    // snap points is left open, so the whole list is searched.
    for (int i = 0; i < points.length(); ++i)
        farCorner = farCorner || points[i].isEqualTo(KoGePoint3d(25, 15, 0));
    EXPECT_TRUE(farCorner);
    // A line across the frame meets two of its edges.
    const KoDbLine across(KoGePoint3d(0, 10, 0), KoGePoint3d(40, 10, 0));
    points.setLogicalLength(0);
    ASSERT_EQ(reference->intersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 2);
    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    // Goes from marker to path and back: the marker that selected the edge must come out again.
    // The paths come as an array that the caller deletes.
    ASSERT_EQ(reference->getSubentPathsAtGsMarker(KoDb::kSubentEdge, 32767, KoGePoint3d(), KoGeMatrix3d::kIdentity,
                                                  count, paths),
              Tarn::eOk);
    ASSERT_EQ(count, 1);
    KoArray<std::int64_t> markers;
    ASSERT_EQ(reference->getGsMarkersAtSubentPath(paths[0], markers), Tarn::eOk);
    delete[] paths;
    ASSERT_EQ(markers.length(), 1);
    EXPECT_EQ(markers[0], 32767);
    // The frame offers edges, and asking for a face is refused with an error of its own.
    EXPECT_EQ(reference->getSubentPathsAtGsMarker(KoDb::kSubentFace, 32767, KoGePoint3d(), KoGeMatrix3d::kIdentity,
                                                  count, paths),
              Tarn::eWrongSubentityType);
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

/// Calls the function with every entity of model space, open for read.
template <class Function>
void eachModelEntity(KoDbDatabase& database, Function function)
{
    // The ids are walked one by one and each entity is open just while the function runs on it.
    // One that cannot be opened is skipped without a report.
    for (const KoDbObjectId& id : kodb::test::entityIds(database.currentSpaceId())) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        if (entity.status() == Tarn::eOk)
            function(*entity.object());
    }
}

/// The definition that the first PDF reference of model space uses, by its entry name; empty without one.
std::u16string definitionNameOfFirstReference(KoDbDatabase& database, KoDbObjectId& definitionId)
{
    std::u16string found;
    eachModelEntity(database, [&](KoDbEntity& entity) {
        // Once a name has been found the later references are passed over, so the id and the name
        // stay those of the first one found.
        if (const auto* reference = KoDbPdfReference::cast(&entity); reference && found.empty()) {
            // The id is stored before the definition is opened, so a caller can receive an id
            // together with an empty name when the lookup fails further on.
            definitionId = reference->definitionId();
            KoDbObjectPointer<KoDbPdfDefinition> definition(definitionId, KoDb::kForRead);
            if (definition.status() != Tarn::eOk)
                return;
            // A definition does not hold its entry name; it is looked up in the dictionary that
            // owns the definition.
            KoDbObjectPointer<KoDbDictionary> kind(definition->ownerId(), KoDb::kForRead);
            KoString name;
            if (kind.status() == Tarn::eOk && kind->nameAt(definitionId, name) == Tarn::eOk)
                found = name.kwszPtr();
        }
    });
    return found;
}

TEST(UnderlayReferences, AnInsertTakesTheDefinitionAlong)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase source;
    (void)addUnderlay(source, u"plan.pdf");
    KoDbDatabase destination;
    ASSERT_EQ(destination.insert(KoGeMatrix3d::kIdentity, &source), Tarn::eOk);
    KoDbObjectId copied;
    EXPECT_EQ(definitionNameOfFirstReference(destination, copied), u"plan");
    ASSERT_FALSE(copied.isNull());
    // The id must belong to the destination. One that still pointed into the source would have the
    // right name and yet dangle once the source is gone.
    EXPECT_EQ(copied.database(), &destination);
    {
        KoDbObjectPointer<KoDbPdfDefinition> definition(copied, KoDb::kForRead);
        ASSERT_EQ(definition.status(), Tarn::eOk);
        EXPECT_EQ(std::u16string(definition->getSourceFileName()), u"plan.pdf");
    }
    // A second insert maps onto the definition that is there already.
    ASSERT_EQ(destination.insert(KoGeMatrix3d::kIdentity, &source), Tarn::eOk);
    int references = 0;
    eachModelEntity(destination, [&](KoDbEntity& entity) {
        if (const auto* reference = KoDbPdfReference::cast(&entity)) {
            ++references;
            // Both inserts lead to the same id, so the second one has not made another definition
            // under a new name.
            EXPECT_EQ(reference->definitionId(), copied);
        }
    });
    EXPECT_EQ(references, 2);
}

} // namespace

namespace {

// Values that no setter lets through, as a damaged file may bring them, are reported and set right on request.
TEST(UnderlayReferences, AuditSetsRightWhatNoSetterLetsThrough)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase database;
    const auto [definitionId, referenceId] = addUnderlay(database, u"plan.pdf");
    // The first pass only reports, the second repairs. The values are planted anew in each pass,
    // so neither depends on what the other left behind.
    for (const bool fix : {false, true}) {
        SCOPED_TRACE(fix);
        KoDbObjectPointer<KoDbPdfReference> reference(referenceId, KoDb::kForWrite);
        KoDbImpUnderlayReference* imp = KoDbImpUnderlayReference::of(reference.object());
        // Three values out of range, written past the setters: a fade of 90 where 80 is the
        // highest, a y factor of zero, and a boundary of one point, which is neither empty nor a
        // rectangle.
        imp->fade = 90;
        imp->scale.sy = 0.0;
        (void)imp->clipBoundary.setLogicalLength(0);
        (void)imp->clipBoundary.append(KoGePoint2d(0, 0));
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        EXPECT_EQ(reference->audit(&info), fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
        // Three is the count in both passes: a fault is counted whether or not it is put right.
        EXPECT_EQ(info.numErrors(), 3);
        if (fix) {
            // The repaired fade is 25, not the 0 that a new PDF reference starts with; the zero
            // factor becomes 1 and the boundary is emptied.
            EXPECT_EQ(reference->fade(), 25);
            EXPECT_EQ(reference->scaleFactors().sy, 1.0);
            EXPECT_EQ(reference->clipBoundary().length(), 0);
        }
    }
}

} // namespace

namespace {

TEST(UnderlayReferences, AWblockTakesTheDefinitionAlong)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase source;
    const auto [definitionId, referenceId] = addUnderlay(source, u"plan.pdf");
    KoArray<KoDbObjectId> ids;
    (void)ids.append(referenceId);
    // The call hands over a new database, which the unique pointer takes as soon as the call is
    // known to have succeeded.
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(source.wblock(output, ids, KoGePoint3d::kOrigin), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> written(output);
    KoDbObjectId copied;
    EXPECT_EQ(definitionNameOfFirstReference(*written, copied), u"plan");
    ASSERT_FALSE(copied.isNull());
    // The definition was not among the ids passed in. It must still be in the written database, as
    // a copy that belongs to it.
    EXPECT_EQ(copied.database(), written.get());
}

} // namespace

namespace {

TEST(UnderlayReferences, TheListingNamesTheDefinitionAndTheClipBoundary)
{
    FindingHost host;
    Hosts hosts;
    KoDbDatabase database;
    const auto [definitionId, referenceId] = addUnderlay(database, u"plan.pdf");
    KoDbObjectPointer<KoDbPdfReference> reference(referenceId, KoDb::kForWrite);
    KoArray<KoGePoint2d> clip;
    (void)clip.append(KoGePoint2d(1, 1));
    (void)clip.append(KoGePoint2d(4, 3));
    ASSERT_EQ(reference->setClipBoundary(clip), Tarn::eOk);
    reference->list();
    // Bound by reference, so text added by a later listing is seen through the same name.
    const std::u16string& output = host.output();
    EXPECT_NE(output.find(u"Name: plan"), std::u16string::npos) << std::string(output.begin(), output.end());
    EXPECT_NE(output.find(u"Rectangle"), std::u16string::npos);
    // The clip was given as two points but is listed as a rectangle with its four corners.
    EXPECT_NE(output.find(u"Number of corners: 4"), std::u16string::npos);
    // Nothing while the host shows no messages.
    host.enableMessageDisplay(0);
    // The length is noted before the second listing, because the string is the live output and
    // would grow with it.
    const std::size_t before = output.size();
    reference->list();
    EXPECT_EQ(host.output().size(), before);
}

// A clipped reference's grips and frame snaps into lists that cannot grow: eOk with the position and every corner of
// the clip with their snap modes, and with every snap point, or eOutOfMemory with the lists as they came; before, a
// grip, an edge's snap or the insertion point that found no room was left out with eOk.
TEST(UnderlayReferences, GripsAndFrameSnapsAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    FindingHost host;
    Hosts hosts;
    KoDbDatabase database;
    host.setWorkingDatabase(&database);
    const auto [definitionId, referenceId] = addUnderlay(database, u"plan.pdf");
    KoDbObjectPointer<KoDbPdfReference> reference(referenceId, KoDb::kForWrite);
    KoArray<KoGePoint2d> clip;
    (void)clip.append(KoGePoint2d(0, 0));
    (void)clip.append(KoGePoint2d(10, 10));
    // A rectangle clip gives the grip sweep corners to return besides the position.
    ASSERT_EQ(reference->setClipBoundary(clip), Tarn::eOk);
    EXPECT_GT(kodb::test::sweepGripPoints(*reference), 0);
    const kodb::test::SnapAt frame{KoDbImpUnderlayReference::kFrameMarker, KoGePoint3d(4, 1, 0), KoGePoint3d(3, -2, 0),
                                   KoGeMatrix3d()};
    EXPECT_GT(kodb::test::sweepSnaps(
                  *reference,
                  {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModeIns, KoDb::kOsModePerp, KoDb::kOsModeNear}, frame),
              0);
    host.setWorkingDatabase(nullptr);
}

} // namespace

// Every kind registers again with a callback for the application name of its proxies, keeping the class that is
// there and its proxy flags.
TEST(UnderlayClasses, RegisterAgainWithAnApplicationCallback)
{
    kodb::test::TestHost host;
    // The lambda captures nothing, so it turns into a plain function pointer that stays valid
    // after the test, as long as the classes may hold on to it.
    const KoRxAppNameCallback callback = [](const KoRxClass*, char16_t*&, std::int32_t) {};
    // Pairs the two static functions of a class, so one loop can cover all the kinds although they
    // share no object to call them on.
    struct Kind
    {
        KoRxClass* (*desc)();
        void (*rxInit)(KoRxAppNameCallback);
    };
    for (const Kind kind : {Kind{KoDbDgnDefinition::desc, KoDbDgnDefinition::rxInit},
                            Kind{KoDbZpfDefinition::desc, KoDbZpfDefinition::rxInit},
                            Kind{KoDbPdfDefinition::desc, KoDbPdfDefinition::rxInit},
                            Kind{KoDbDgnReference::desc, KoDbDgnReference::rxInit},
                            Kind{KoDbZpfReference::desc, KoDbZpfReference::rxInit},
                            Kind{KoDbPdfReference::desc, KoDbPdfReference::rxInit}}) {
        KoRxClass* registered = kind.desc();
        ASSERT_NE(registered, nullptr);
        kind.rxInit(callback);
        // Compared by pointer: registering again must not put a new class object in place of the
        // one already handed out.
        EXPECT_EQ(kind.desc(), registered);
        EXPECT_EQ(registered->proxyFlags(), 1153);
    }
}

// Each kind's content is snapped to as the host's preferences switch it, on by default.
TEST(UnderlayReferences, ContentSnappingFollowsEachKindsPreference)
{
    kodb::test::TestHost host;
    KoDbHostPreferences* prefs = getPrefsVariable();
    const KoDbDgnReference dgn;
    const KoDbZpfReference zpf;
    const KoDbPdfReference pdf;
    EXPECT_TRUE(dgn.isContentSnappable() && zpf.isContentSnappable() && pdf.isContentSnappable());
    // One preference is switched off at a time and the other kinds are checked to be still on, so
    // a kind that reads the wrong preference shows up.
    prefs->snapPdfContent = 0;
    EXPECT_FALSE(pdf.isContentSnappable());
    EXPECT_TRUE(dgn.isContentSnappable() && zpf.isContentSnappable());
    prefs->snapPdfContent = 1;
    prefs->snapDgnContent = 0;
    EXPECT_FALSE(dgn.isContentSnappable());
    EXPECT_TRUE(zpf.isContentSnappable() && pdf.isContentSnappable());
    // Put back to 1 at the end. The checks are EXPECT, so these lines are reached even after a
    // failure and the preferences do not stay changed.
    prefs->snapDgnContent = 1;
}

// A clip boundary given when there is no memory for it: eOutOfMemory with the boundary as it was, or eOk with the
// whole of it; before, the reference took an empty boundary and answered eOk.
TEST(UnderlayMemory, AClipBoundaryIsTakenWholeOrRefused)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoArray<KoGePoint2d> polygon;
    // Sixteen points on the unit circle, 0.39 radians apart. The last is at 5.85, short of a full
    // turn of about 6.28, so the outline neither closes on itself nor crosses and is a valid clip.
    for (int at = 0; at < 16; ++at)
        polygon.append(KoGePoint2d(std::cos(at * 0.39), std::sin(at * 0.39)));
    KoArray<KoGePoint2d> rectangle;
    rectangle.append(KoGePoint2d(0, 0));
    rectangle.append(KoGePoint2d(2, 3));
    // The reference and the status live outside the lambdas, because the three steps of each round
    // share them.
    std::unique_ptr<KoDbPdfReference> reference;
    Tarn::ErrorStatus status = Tarn::eOk;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {
            // Each round begins with a new reference that already has the rectangle, so the check
            // can tell an untouched boundary from an emptied one.
            reference = std::make_unique<KoDbPdfReference>();
            ASSERT_EQ(reference->setClipBoundary(rectangle), Tarn::eOk);
        },
        [&] { status = reference->setClipBoundary(polygon); },
        [&](bool fired) {
            EXPECT_TRUE(reference->clipBoundary() == (status == Tarn::eOk ? polygon : rectangle));
            // The two outcomes are told apart by the status, and a failure counts as right just
            // when an allocation was made to fail and the answer is eOutOfMemory.
            EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
        });
    EXPECT_GT(reached, 0);
}
