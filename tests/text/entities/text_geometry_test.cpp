// Where a single-line text lies and how it moves: drawing and extents, transforms and mirroring, grips, the
// placement by its alignment point, the audit, the listing and the spelling check.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/fonts/text_engine.h>
#include <kodb/fonts/text_style.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text_context_data.h>

#include "support/recording_draw.h"
#include "text/entities/text_imp.h"
#include "text_fixture.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace kodb::test {
namespace {

constexpr double kPi = std::numbers::pi;

void collectStrokes(std::int32_t count, const KoGePoint3d* points, const std::int32_t*, void* userData)
{
    auto& all = *static_cast<std::vector<KoGePoint3d>*>(userData);
    all.insert(all.end(), points, points + count);
}

// The strokes of the text's characters, placed as the text draws them.
std::vector<KoGePoint3d> drawnStrokes(const KoDbText& text, KoDbObjectId style)
{
    KoGiTextStyle unit;
    EXPECT_EQ(fromKoDbTextStyle(unit, style), Tarn::eOk);
    unit.setTextSize(1.0);
    std::unique_ptr<KoGiTextEngine> engine(KoGiTextEngine::create());
    std::vector<KoGePoint3d> strokes;
    // The fixture records the interpreter's strokes itself; the engine takes them while it measures.
    setShapeOutput(nullptr);
    engine->polylineText(unit, text.textStringConst(), -1, false, 0.01, &strokes, collectStrokes);
    const double r = text.rotation();
    const KoGeVector3d along(std::cos(r), std::sin(r), 0.0);
    const KoGeVector3d across(-std::sin(r), std::cos(r), 0.0);
    std::vector<KoGePoint3d> placed;
    for (const KoGePoint3d& p : strokes)
        placed.push_back(text.position() + along * (p.x * text.height()) + across * (p.y * text.height()));
    return placed;
}

bool holds(const KoDbExtents& extents, const KoGePoint3d& p)
{
    constexpr double kTol = 1e-9;
    const KoGePoint3d lo = extents.minPoint();
    const KoGePoint3d hi = extents.maxPoint();
    return p.x >= lo.x - kTol && p.y >= lo.y - kTol && p.z >= lo.z - kTol && p.x <= hi.x + kTol && p.y <= hi.y + kTol &&
           p.z <= hi.z + kTol;
}

TEST_F(TextTest, ItDrawsItsStringInItsStyleAndItsExtentsHoldTheStrokes)
{
    auto text = makeText(u"ABC", 2.0);
    ASSERT_EQ(text->setRotation(0.3), Tarn::eOk);
    ASSERT_EQ(text->setThickness(1.0), Tarn::eOk);
    RecordingDraw draw;
    EXPECT_TRUE(text->worldDraw(&draw));
    bool drawn = false;
    for (const std::string& line : draw.lines())
        if (line.rfind("styledText 1,2,0 ABC -1 size 2 xScale 1 font known.shx", 0) == 0)
            drawn = true;
    EXPECT_TRUE(drawn) << ::testing::PrintToString(draw.lines());

    // The document's spacing becomes the tracking only where a style can draw it.
    KoDbGlobals* globals = getGlobalsOf(&mDrawing);
    ASSERT_NE(globals, nullptr);
    for (const auto& [spacing, tracking] : {std::pair{2.0, " tracking 2"}, {0.75, " tracking 0.75"}, {5.0, ""}}) {
        globals->setTextTracking(spacing);
        RecordingDraw spaced;
        EXPECT_TRUE(text->worldDraw(&spaced));
        bool found = false;
        for (const std::string& line : spaced.lines())
            if (line.rfind("styledText", 0) == 0)
                found = line.size() >= std::strlen(tracking) &&
                        line.compare(line.size() - std::strlen(tracking), std::string::npos, tracking) == 0 &&
                        (*tracking || line.find("tracking") == std::string::npos);
        EXPECT_TRUE(found) << spacing << ::testing::PrintToString(spaced.lines());
    }
    globals->setTextTracking(0.0);

    KoDbExtents extents;
    ASSERT_EQ(text->getGeomExtents(extents), Tarn::eOk);
    const std::vector<KoGePoint3d> strokes = drawnStrokes(*text, mStyle);
    ASSERT_FALSE(strokes.empty());
    for (const KoGePoint3d& p : strokes)
        EXPECT_TRUE(holds(extents, p)) << p.x << "," << p.y;
    EXPECT_NEAR(extents.maxPoint().z, 1.0, 1e-12);
    // Three characters of 0.75 the height: the box reaches 4.5 along the text.
    const KoGePoint3d far = text->position() + KoGeVector3d(std::cos(0.3), std::sin(0.3), 0) * 4.5;
    EXPECT_TRUE(holds(extents, far));

    ASSERT_EQ(text->setTextString(u""), Tarn::eOk);
    EXPECT_EQ(text->getGeomExtents(extents), Tarn::eNullExtents);
}

// The extents hold the corners of the placed text: a character 0.75 wide and 1 high at height 1, here at height 2
// from (1, 2). An obliqued text is the slanted figure of its box, not a box around the slanted strokes: at a slant
// of tan 0.5, turned by 45 degrees, the corners (0, 0), (1.5, 0), (2.5, 2), (1, 2) turn to x from -1/sqrt 2 to
// 1.5/sqrt 2 and y from 0 to 4.5/sqrt 2; the box around the strokes would reach from -2/sqrt 2 to 2.5/sqrt 2.
// Mirrored, the figure lies on the other side of the insertion point, slanted the other way.
TEST_F(TextTest, TheExtentsFollowTheSlantedFigureOfTheText)
{
    const double root = std::sqrt(2.0);
    struct Case
    {
        double rotation;
        bool mirrored;
        KoGePoint3d low, high;
    } const cases[] = {
        {kPi / 4, false, {1 - 1 / root, 2, 0}, {1 + 1.5 / root, 2 + 4.5 / root, 0}},
        {0.0, false, {1, 2, 0}, {3.5, 4, 0}},
        {0.0, true, {-1.5, 2, 0}, {1, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        SCOPED_TRACE(c.mirrored);
        auto text = makeText(u"A", 2.0);
        ASSERT_EQ(text->setOblique(std::atan(0.5)), Tarn::eOk);
        ASSERT_EQ(text->setRotation(c.rotation), Tarn::eOk);
        ASSERT_EQ(text->mirrorInX(c.mirrored), Tarn::eOk);
        KoDbExtents extents;
        ASSERT_EQ(text->getGeomExtents(extents), Tarn::eOk);
        EXPECT_TRUE(extents.minPoint().isEqualTo(c.low)) << extents.minPoint().x << "," << extents.minPoint().y;
        EXPECT_TRUE(extents.maxPoint().isEqualTo(c.high)) << extents.maxPoint().x << "," << extents.maxPoint().y;
    }
}

TEST_F(TextTest, ATransformAndItsInverseCancel)
{
    const KoGeMatrix3d transforms[] = {
        KoGeMatrix3d::translation(KoGeVector3d(3, -4, 5)),
        KoGeMatrix3d::rotation(0.7, KoGeVector3d::kZAxis, KoGePoint3d(1, 1, 0)),
        KoGeMatrix3d::rotation(0.4, KoGeVector3d(1, 1, 0).normal(), KoGePoint3d(2, 0, 1)),
        KoGeMatrix3d::scaling(2.5, KoGePoint3d(-1, 3, 0)),
    };
    for (const bool aligned : {false, true}) {
        for (const KoGeMatrix3d& m : transforms) {
            auto text = makeText(u"AB");
            ASSERT_EQ(text->setThickness(0.5), Tarn::eOk);
            if (aligned) {
                ASSERT_EQ(text->setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
                ASSERT_EQ(text->setAlignmentPoint(KoGePoint3d(4, 5, 0)), Tarn::eOk);
            }
            const KoGePoint3d position = text->position();
            const KoGePoint3d alignment = text->alignmentPoint();
            const double height = text->height();
            const double rotation = text->rotation();
            ASSERT_EQ(text->transformBy(m), Tarn::eOk);
            ASSERT_EQ(text->transformBy(m.inverse()), Tarn::eOk);
            EXPECT_TRUE(text->position().isEqualTo(position));
            EXPECT_TRUE(text->alignmentPoint().isEqualTo(alignment));
            EXPECT_NEAR(text->height(), height, 1e-9);
            EXPECT_NEAR(text->thickness(), 0.5, 1e-9);
            EXPECT_NEAR(std::sin(text->rotation() - rotation), 0.0, 1e-9);
            EXPECT_TRUE(text->normal().isEqualTo(KoGeVector3d::kZAxis));
        }
    }
}

// The material mapper's transform moves, turns and scales with the text.
TEST_F(TextTest, TheMaterialMapperFollowsATransform)
{
    const KoDbObjectId id = add(makeText(u"AB").release());
    KoDbText* text = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(text, id, KoDb::kForWrite), Tarn::eOk);
    KoGiMapper mapper;
    mapper.setTransform(KoGeMatrix3d::translation(KoGeVector3d(1, 2, 0)));
    ASSERT_EQ(text->setMaterialMapper(mapper), Tarn::eOk);
    const KoGeMatrix3d m =
        KoGeMatrix3d::rotation(0.5, KoGeVector3d::kZAxis, KoGePoint3d(3, 0, 0)) * KoGeMatrix3d::scaling(2.0);
    ASSERT_EQ(text->transformBy(m), Tarn::eOk);
    KoGiMapper moved;
    ASSERT_EQ(text->getMaterialMapper(moved), Tarn::eOk);
    EXPECT_TRUE(moved.transform().isEqualTo(m * mapper.transform()));
    EXPECT_EQ(text->close(), Tarn::eOk);
}

TEST_F(TextTest, ScalingScalesHeightAndThicknessAndADistortionIsRefused)
{
    auto text = makeText(u"AB", 2.0);
    ASSERT_EQ(text->setThickness(1.5), Tarn::eOk);
    ASSERT_EQ(text->transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(text->height(), 4.0);
    EXPECT_DOUBLE_EQ(text->thickness(), 3.0);
    EXPECT_DOUBLE_EQ(text->widthFactor(), 1.0);
    KoGeMatrix3d stretch;
    stretch(0, 0) = 2.0;
    EXPECT_EQ(text->transformBy(stretch), Tarn::eCannotScaleNonUniformly);
    EXPECT_DOUBLE_EQ(text->height(), 4.0);
}

// MIRRTEXT off keeps the text readable: it turns about and moves by its width to cover its mirrored place.
TEST_F(TextTest, AMirrorFollowsMirrtext)
{
    const KoGeMatrix3d aboutY = KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis));
    const KoGeMatrix3d aboutX = KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kYAxis));
    const double width = 2 * 0.75 * 2.0;
    {
        auto text = makeText(u"AB", 2.0);
        ASSERT_EQ(text->transformBy(aboutY), Tarn::eOk);
        EXPECT_NEAR(std::sin(text->rotation()), 0.0, 1e-12);
        EXPECT_NEAR(std::cos(text->rotation()), 1.0, 1e-12);
        EXPECT_FALSE(text->isMirroredInX());
        EXPECT_TRUE(text->position().isEqualTo(KoGePoint3d(-1.0 - width, 2.0, 0.0)));
    }
    {
        auto text = makeText(u"AB", 2.0);
        ASSERT_EQ(text->transformBy(aboutX), Tarn::eOk);
        EXPECT_NEAR(std::sin(text->rotation()), 0.0, 1e-12);
        // Down by the box's height: the text covers its mirrored place below the axis.
        EXPECT_TRUE(text->position().isEqualTo(KoGePoint3d(1.0, -2.0 - 2.0, 0.0)));
    }
    ASSERT_EQ(mDrawing.setMirrtext(true), Tarn::eOk);
    {
        auto text = makeText(u"AB", 2.0);
        ASSERT_EQ(text->transformBy(aboutY), Tarn::eOk);
        EXPECT_TRUE(text->isMirroredInX());
        EXPECT_NEAR(std::cos(text->rotation()), 1.0, 1e-12);
        EXPECT_TRUE(text->position().isEqualTo(KoGePoint3d(-1.0, 2.0, 0.0)));
    }
}

TEST_F(TextTest, ATransformedCopyImitatesADistortedText)
{
    auto text = makeText(u"AB", 2.0);
    KoGeMatrix3d stretch;
    stretch(0, 0) = 2.0;
    KoDbEntity* made = nullptr;
    ASSERT_EQ(text->getTransformedCopy(stretch, made), Tarn::eOk);
    std::unique_ptr<KoDbText> copy(KoDbText::cast(made));
    ASSERT_TRUE(copy);
    EXPECT_NEAR(copy->height(), 2.0, 1e-12);
    EXPECT_NEAR(copy->widthFactor(), 2.0, 1e-12);
    EXPECT_NEAR(copy->oblique(), 0.0, 1e-12);
    EXPECT_TRUE(copy->position().isEqualTo(KoGePoint3d(2, 2, 0)));

    // A shear of the text's plane: the copy's normal stands across the transformed plane.
    KoGeMatrix3d shear;
    shear(0, 2) = 1.0; // x grows with z
    shear(2, 1) = 0.5; // z grows with y
    ASSERT_EQ(text->setNormal(KoGeVector3d(0, 1, 1)), Tarn::eOk);
    ASSERT_EQ(text->getTransformedCopy(shear, made), Tarn::eOk);
    copy.reset(KoDbText::cast(made));
    const KoGeVector3d n = text->normal();
    const KoGeVector3d inPlane1 = shear * n.perpVector();
    const KoGeVector3d inPlane2 = shear * n.crossProduct(n.perpVector());
    EXPECT_NEAR(copy->normal().dotProduct(inPlane1), 0.0, 1e-9);
    EXPECT_NEAR(copy->normal().dotProduct(inPlane2), 0.0, 1e-9);
    // With a thickness that distortion cannot be imitated.
    ASSERT_EQ(text->setThickness(1.0), Tarn::eOk);
    EXPECT_EQ(text->getTransformedCopy(shear, made), Tarn::eInvalidInput);
}

TEST_F(TextTest, GripsFollowTheModeAndTheThickness)
{
    auto text = makeText(u"AB");
    KoGePoint3dArray points;
    KoArray<std::int32_t> modes, ids;
    ASSERT_EQ(text->getGripPoints(points, modes, ids), Tarn::eOk);
    EXPECT_EQ(points.length(), 1);
    KoArray<std::int32_t> one;
    one.append(1);
    EXPECT_EQ(text->moveGripPointsAt(one, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);

    ASSERT_EQ(text->setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
    ASSERT_EQ(text->setAlignmentPoint(KoGePoint3d(10, 10, 0)), Tarn::eOk);
    ASSERT_EQ(text->setThickness(2.0), Tarn::eOk);
    points.removeAll();
    ASSERT_EQ(text->getGripPoints(points, modes, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 4);
    EXPECT_TRUE(points[3].isEqualTo(KoGePoint3d(10, 10, 2)));
    KoArray<std::int32_t> three;
    three.append(3);
    ASSERT_EQ(text->moveGripPointsAt(three, KoGeVector3d(1, 2, 0)), Tarn::eOk);
    EXPECT_TRUE(text->alignmentPoint().isEqualTo(KoGePoint3d(11, 12, 0)));
    KoArray<std::int32_t> five;
    five.append(5);
    EXPECT_EQ(text->moveGripPointsAt(five, KoGeVector3d(1, 2, 0)), Tarn::eInvalidInput);

    // An aligned text moves its insertion point alone.
    ASSERT_EQ(text->setHorizontalMode(KoDb::kTextAlign), Tarn::eOk);
    KoArray<std::int32_t> zero;
    zero.append(0);
    ASSERT_EQ(text->moveGripPointsAt(zero, KoGeVector3d(0, 1, 0.5)), Tarn::eOk);
    EXPECT_TRUE(text->alignmentPoint().isEqualTo(KoGePoint3d(11, 12, 0.5)));
}

TEST_F(TextTest, StretchPointsAndSnapsFollowTheMode)
{
    auto text = makeText(u"AB");
    KoGePoint3dArray points;
    ASSERT_EQ(text->getStretchPoints(points), Tarn::eOk);
    EXPECT_EQ(points.length(), 1);
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(text->getOsnapPoints(KoDb::kOsModeNode, 0, {}, {}, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    EXPECT_EQ(snaps.length(), 0);
    ASSERT_EQ(text->getOsnapPoints(KoDb::kOsModeIns, 0, {}, {}, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    EXPECT_TRUE(snaps[0].isEqualTo(text->position()));

    ASSERT_EQ(text->setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
    points.removeAll();
    ASSERT_EQ(text->getStretchPoints(points), Tarn::eOk);
    EXPECT_EQ(points.length(), 1);
    EXPECT_TRUE(points[0].isEqualTo(text->alignmentPoint()));

    // The host's preference that keeps texts out of node snaps holds for a text as for an MText.
    const auto nodes = [&] {
        snaps.removeAll();
        EXPECT_EQ(text->getOsnapPoints(KoDb::kOsModeNode, 0, {}, {}, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
        return snaps.length();
    };
    EXPECT_EQ(nodes(), 1);
    KoDbHostPreferences* preferences = getPrefsVariable();
    preferences->textNodeSnapOff = true;
    EXPECT_EQ(nodes(), 0);
    preferences->textNodeSnapOff = false;
}

// Every pair of modes: which points stretch and snap, each twice with a thickness, and a stretch moves the
// alignment point with the insertion point unless the text is left-baseline.
TEST_F(TextTest, StretchPointsAndSnapsOfEveryPairOfModes)
{
    for (int h = 0; h <= 5; ++h)
        for (int v = 0; v <= 3; ++v)
            for (const double thickness : {0.0, 2.0}) {
                SCOPED_TRACE(testing::Message() << "modes " << h << ", " << v << ", thickness " << thickness);
                auto text = makeText(u"AB");
                ASSERT_EQ(text->setVerticalMode(static_cast<KoDb::TextVertMode>(v)), Tarn::eOk);
                ASSERT_EQ(text->setHorizontalMode(static_cast<KoDb::TextHorzMode>(h)), Tarn::eOk);
                const bool leftBaseline = h == 0 && v == 0;
                if (!leftBaseline) {
                    ASSERT_EQ(text->setAlignmentPoint(KoGePoint3d(9, 4, 0)), Tarn::eOk);
                }
                ASSERT_EQ(text->setThickness(thickness), Tarn::eOk);
                const bool twoPoint = h == KoDb::kTextAlign || h == KoDb::kTextFit;
                std::vector<KoGePoint3d> expected;
                if (leftBaseline || twoPoint)
                    expected.push_back(text->position());
                if (!leftBaseline)
                    expected.push_back(text->alignmentPoint());
                KoGePoint3dArray points;
                ASSERT_EQ(text->getStretchPoints(points), Tarn::eOk);
                ASSERT_EQ(points.length(), static_cast<int>(expected.size()) * (thickness > 0 ? 2 : 1));
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    const int at = static_cast<int>(i) * (thickness > 0 ? 2 : 1);
                    EXPECT_TRUE(points[at].isEqualTo(expected[i]));
                    if (thickness > 0) {
                        EXPECT_TRUE(points[at + 1].isEqualTo(expected[i] + KoGeVector3d(0, 0, thickness)));
                    }
                }
                KoArray<std::int32_t> ids;
                KoGePoint3dArray node;
                ASSERT_EQ(text->getOsnapPoints(KoDb::kOsModeNode, 0, {}, {}, KoGeMatrix3d(), node, ids), Tarn::eOk);
                if (leftBaseline) {
                    EXPECT_EQ(node.length(), 0);
                } else {
                    ASSERT_EQ(node.length(), 1);
                    EXPECT_TRUE(node[0].isEqualTo(twoPoint && v == 0 ? text->alignmentPoint() : text->position()));
                }
                KoGePoint3dArray insertion;
                ASSERT_EQ(text->getOsnapPoints(KoDb::kOsModeIns, 0, {}, {}, KoGeMatrix3d(), insertion, ids), Tarn::eOk);
                ASSERT_EQ(insertion.length(), 1);
                EXPECT_TRUE(
                    insertion[0].isEqualTo((h == 0 || twoPoint) && v == 0 ? text->position() : text->alignmentPoint()));
                const KoGePoint3d position = text->position();
                const KoGePoint3d alignment = text->alignmentPoint();
                KoArray<std::int32_t> none;
                ASSERT_EQ(text->moveStretchPointsAt(none, KoGeVector3d(1, 2, 0)), Tarn::eOk);
                EXPECT_TRUE(text->position().isEqualTo(position + KoGeVector3d(1, 2, 0)));
                if (!leftBaseline) {
                    EXPECT_TRUE(text->alignmentPoint().isEqualTo(alignment + KoGeVector3d(1, 2, 0)));
                }
            }
}

// The placement at the alignment point, in a drawing whose working database it is.
TEST_F(TextTest, TheAlignmentPointPlacesTheText)
{
    const auto placed = [&](KoDb::TextHorzMode h, KoDb::TextVertMode v, KoGePoint3d alignment) {
        auto text = makeText(u"AB", 2.0);
        KoDbText* raw = text.release();
        (void)raw->setVerticalMode(v);
        (void)raw->setHorizontalMode(h);
        (void)raw->setAlignmentPoint(alignment);
        const KoDbObjectId id = add(raw);
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        auto* t = KoDbText::cast(object);
        const std::tuple result{t->position(), t->height(), t->widthFactor(), t->rotation()};
        (void)object->close();
        return result;
    };
    const double width = 2 * 0.75 * 2.0;
    EXPECT_TRUE(std::get<0>(placed(KoDb::kTextRight, KoDb::kTextBase, KoGePoint3d(10, 0, 0)))
                    .isEqualTo(KoGePoint3d(10 - width, 0, 0)));
    EXPECT_TRUE(std::get<0>(placed(KoDb::kTextCenter, KoDb::kTextTop, KoGePoint3d(10, 0, 0)))
                    .isEqualTo(KoGePoint3d(10 - width / 2, -2.0, 0)));
    // Fit: the width factor stretches the string over the two points, 20 apart for a string 3 wide.
    const auto [p, h, w, r] = placed(KoDb::kTextFit, KoDb::kTextBase, KoGePoint3d(1, 22, 0));
    EXPECT_NEAR(w, 20.0 / width, 1e-12);
    EXPECT_NEAR(r, kPi / 2, 1e-12);
    // Aligned: the height follows, with the width factor kept.
    const auto aligned = placed(KoDb::kTextAlign, KoDb::kTextBase, KoGePoint3d(7, 2, 0));
    EXPECT_NEAR(std::get<1>(aligned), 6.0 / 1.5, 1e-12);
    EXPECT_NEAR(std::get<2>(aligned), 1.0, 1e-12);

    KoArray<KoDbObjectId> ids;
    EXPECT_EQ(kodbForceTextAdjust(ids), Tarn::eInvalidInput);
    ids.append(mDrawing.layerZero());
    EXPECT_EQ(kodbForceTextAdjust(ids), Tarn::eNotThatKindOfClass);
    ids.append(add(makeText(u"AB").release()));
    EXPECT_EQ(kodbForceTextAdjust(ids), Tarn::eOk);
}

// A block reference adjusts the texts of the block it shows: a right-aligned text whose position was moved off its
// alignment point comes back to it. A reference of a block with nothing to adjust answers eInvalidInput.
TEST_F(TextTest, AReferenceAdjustsTheTextsOfItsBlock)
{
    const KoDbObjectId block = addBlock(mDrawing, u"Labels");
    auto text = makeText(u"AB", 2.0);
    KoDbText* raw = text.release();
    (void)raw->setHorizontalMode(KoDb::kTextRight);
    (void)raw->setAlignmentPoint(KoGePoint3d(10, 0, 0));
    const KoDbObjectId textId = appendToBlock(block, raw);
    {
        KoDbText* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, textId, KoDb::kForWrite), Tarn::eOk);
        // Stored as a file could hold it, with no adjustment asked for.
        opened->textImp()->setPositionInEcs(KoGePoint3d(-50, 0, 0));
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    const KoDbObjectId reference = add(new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    const KoDbObjectId empty = addBlock(mDrawing, u"Nothing");
    const KoDbObjectId nothing = add(new KoDbBlockReference(KoGePoint3d(0, 0, 0), empty));
    KoArray<KoDbObjectId> ids;
    ids.append(nothing);
    EXPECT_EQ(kodbForceTextAdjust(ids), Tarn::eInvalidInput);
    ids.append(reference);
    EXPECT_EQ(kodbForceTextAdjust(ids), Tarn::eOk);
    KoDbText* adjusted = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(adjusted, textId, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(adjusted->position().isEqualTo(KoGePoint3d(10 - 2 * 0.75 * 2.0, 0, 0)));
    ASSERT_EQ(adjusted->close(), Tarn::eOk);
}

TEST_F(TextTest, TheAuditRepairsWhatIsOutOfRange)
{
    const KoDbObjectId id = add(makeText(u"AB").release());
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    auto* text = KoDbText::cast(object);
    KoDbImpText& t = *text->textImp();
    t.height = -1.0;
    t.widthFactor = 0.0;
    t.verticalMode = 5;
    t.generationFlags = 0x42;
    KoDbAuditInfo info;
    info.setFixErrors(true);
    EXPECT_EQ(text->audit(&info), Tarn::eFixedAllErrors);
    EXPECT_EQ(info.numErrors(), 4);
    EXPECT_EQ(t.height, 0.18);
    EXPECT_EQ(t.widthFactor, 1.0);
    EXPECT_EQ(t.verticalMode, 0);
    EXPECT_EQ(t.generationFlags, 0);
    // The listing takes the repaired modes, and a damaged mode never indexes past its names.
    t.verticalMode = 9;
    text->list();
    EXPECT_TRUE(printed(u"Left"));
    (void)object->close();
}

class SpellingHost : public FontTestHost
{
public:
    bool hasSpellCheck(const KoDbDatabase*) override { return available; }
    std::int32_t checkSpelling(const KoDbDatabase*, KoString& run) override
    {
        runs.emplace_back(run.kwszPtr());
        if (std::u16string(run.kwszPtr()) == u"wrod") {
            run = u"word";
            return 1;
        }
        return 0;
    }
    bool available = true;
    std::vector<std::u16string> runs;
};

TEST(TextSpelling, OnlyPlainRunsAreChecked)
{
    SpellingHost host;
    KoDbText text;
    ASSERT_EQ(text.setTextString(u"%%d"), Tarn::eOk);
    EXPECT_EQ(text.correctSpelling(), 0);
    EXPECT_TRUE(host.runs.empty());
    // A run of any length, around codes that stay as they stand.
    const std::u16string longRun(5000, u'x');
    // An escape that a file left unresolved is a code as well.
    text.textImp()->string = u"%%dwrod%%u" + longRun + u"\\U+00B1!";
    EXPECT_EQ(text.correctSpelling(), 0);
    ASSERT_EQ(host.runs.size(), 3u);
    EXPECT_EQ(host.runs[1], longRun);
    EXPECT_EQ(host.runs[2], u"!");
    EXPECT_EQ(std::u16string(text.textStringConst()), u"%%dword%%u" + longRun + u"\u00B1!");
    host.available = false;
    EXPECT_EQ(text.correctSpelling(), 1);
}

// A text of a drawing that is not the working one is measured in the fonts of its own drawing's style, even when
// the working drawing has a style of the same number with another font.
TEST_F(TextTest, ATextOfAnotherDrawingIsMeasuredInItsOwnStyleFont)
{
    std::vector<ShapeDefinition> wide{ShapeFontBuilder::description(8, 2, 0)};
    wide.push_back({static_cast<std::uint16_t>('A'), "A", {0x84, 0xC0, 0x8C, 0xC8, 2, 0xC0, 1, 0}});
    ShapeFontBuilder::write(mFolder / "wide.shx", ShapeFontBuilder::shapeFile(wide));
    KoDbDatabase other(true, true);
    KoDbTextStyleTable* table = nullptr;
    ASSERT_EQ(other.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId style;
    ASSERT_EQ(table->getAt(u"Standard", style), Tarn::eOk);
    (void)table->close();
    KoDbObject* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, style, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbTextStyleTableRecord::cast(record)->setFileName(u"wide.shx"), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);
    auto* text = new KoDbText(KoGePoint3d(0, 0, 0), u"AA", style, 8.0, 0.0);
    const KoDbObjectId id = appendToBlock(other.currentSpaceId(), text);
    const auto width = [&id]() {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        KoDbExtents extents;
        EXPECT_EQ(KoDbEntity::cast(object)->getGeomExtents(extents), Tarn::eOk);
        (void)object->close();
        return extents.maxPoint().x - extents.minPoint().x;
    };
    EXPECT_NEAR(width(), 24.0, 1e-9) << "with another working drawing";
    mHost.setWorkingDatabase(nullptr);
    EXPECT_NEAR(width(), 24.0, 1e-9) << "with no working drawing";
}

} // namespace
} // namespace kodb::test
