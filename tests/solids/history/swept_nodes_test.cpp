#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/sweep_options.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/swept_nodes.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/modeler_base/modeler_calls.h"
#include "fields/values/memory_ztx_filer.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "solids/entities/sweeps/sweep_options_imp.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/history/history_nodes.h"
#include "solids/modeler/embedded_entities.h"
#include "support/temp_folder.h"

#include <functional>
#include <numbers>
#include <string>

namespace {

using namespace kodb::test;
using kodb::history::GraphAccess;
using kodb::history::NodeAccess;
constexpr double kPi = std::numbers::pi;

class SweptNodes : public SolidTest
{
protected:
    // Runs the check on the history's only node, opened for write.
    template <typename Node>
    static void withOnlyNode(const KoDb3dSolid& solid, const std::function<void(Node&)>& check)
    {
        KoDbShHistory* history = historyOf(solid, KoDb::kForWrite);
        ASSERT_NE(history, nullptr);
        {
            GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
            ASSERT_EQ(graph.status(), Tarn::eOk);
            KoArray<std::uint32_t> ids;
            ASSERT_EQ(graph->getAllNodes(ids), Tarn::eOk);
            ASSERT_EQ(ids.length(), 1);
            NodeAccess<Node> node(*graph, ids[0], KoDb::kForWrite);
            ASSERT_NE(node.get(), nullptr);
            check(*node.get());
        }
        EXPECT_EQ(history->close(), Tarn::eOk);
    }

    static KoDbCircle circle(double z = 0.0, double radius = 1.0)
    {
        return KoDbCircle(KoGePoint3d(0, 0, z), KoGeVector3d(0, 0, 1), radius);
    }
};

// One creation of each kind on a solid that records history: the history's one node, the body, and what a
// change of the node's parameters does to it.
struct Creation
{
    const char* name;
    const char16_t* nodeClass;
    double volume;
    std::function<Tarn::ErrorStatus(KoDb3dSolid&)> create;
    // Changes the node and answers the volume the history then evaluates to; none for a kind left as made.
    std::function<double(KoDbShPrimitive&)> change;
};

std::vector<Creation> creations()
{
    return {
        {"extrusion", u"KoDbShExtrusion", 2 * kPi,
         [](KoDb3dSolid& solid) {
             const KoDbCircle profile(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
             KoDbSweepOptions options;
             return solid.createExtrudedSolid(&profile, KoGeVector3d(0, 0, 2), options);
         },
         [](KoDbShPrimitive& node) {
             auto& extrusion = static_cast<KoDbShExtrusion&>(node);
             EXPECT_EQ(extrusion.setHeight(3), Tarn::eOk);
             EXPECT_NEAR(extrusion.height(), 3, 1e-12);
             EXPECT_TRUE(extrusion.direction().isCodirectionalTo(KoGeVector3d::kZAxis));
             return 3 * kPi;
         }},
        {"sweep", u"KoDbShSweep", 3 * kPi,
         [](KoDb3dSolid& solid) {
             const KoDbCircle profile(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
             const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3));
             KoDbSweepOptions options;
             return solid.createSweptSolid(&profile, &path, options);
         },
         [](KoDbShPrimitive& node) {
             auto& sweep = static_cast<KoDbShSweep&>(node);
             double length = 0.0;
             EXPECT_EQ(sweep.getPathLength(length), Tarn::eOk);
             EXPECT_NEAR(length, 3, 1e-9);
             return 3 * kPi;
         }},
        {"revolve", u"KoDbShRevolve", 2 * kPi,
         [](KoDb3dSolid& solid) {
             const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
             KoDbRevolveOptions options;
             return solid.createRevolvedSolid(&side, KoGePoint3d(), KoGeVector3d::kZAxis, 2 * kPi, 0.0, options);
         },
         [](KoDbShPrimitive& node) {
             auto& revolve = static_cast<KoDbShRevolve&>(node);
             EXPECT_EQ(revolve.setRevolveAngle(kPi), Tarn::eOk);
             // The start angle is kept; the body does not hear of it.
             EXPECT_EQ(revolve.setStartAngle(0.5), Tarn::eOk);
             EXPECT_EQ(revolve.startAngle(), 0.5);
             return kPi;
         }},
        {"loft", u"KoDbShLoft", 7 * kPi / 3,
         [](KoDb3dSolid& solid) {
             KoDbCircle bottom(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
             KoDbCircle top(KoGePoint3d(0, 0, 1), KoGeVector3d::kZAxis, 2.0);
             KoArray<KoDbEntity*> sections;
             sections.append(&bottom);
             sections.append(&top);
             KoDbLoftOptions options;
             return solid.createLoftedSolid(sections, KoArray<KoDbEntity*>(), nullptr, options);
         },
         [](KoDbShPrimitive& node) {
             auto& loft = static_cast<KoDbShLoft&>(node);
             EXPECT_EQ(loft.numCrossSections(), 2);
             EXPECT_EQ(loft.numGuideCurves(), 0);
             EXPECT_EQ(loft.getPathEntity(), nullptr);
             // Three sections: a cone of radii 1 and 2 over one unit, then a cylinder of radius 2 over another.
             KoDbCircle bottom(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
             KoDbCircle middle(KoGePoint3d(0, 0, 1), KoGeVector3d::kZAxis, 2.0);
             KoDbCircle top(KoGePoint3d(0, 0, 2), KoGeVector3d::kZAxis, 2.0);
             KoArray<KoDbEntity*> sections;
             sections.append(&bottom);
             sections.append(&middle);
             sections.append(&top);
             EXPECT_EQ(loft.setCrossSectionCurves(sections), Tarn::eOk);
             KoDbLoftOptions options;
             EXPECT_EQ(loft.getLoftOptions(options), Tarn::eOk);
             options.setRuled(true);
             EXPECT_EQ(loft.setLoftOptions(options), Tarn::eOk);
             return 7 * kPi / 3 + 4 * kPi;
         }},
    };
}

Tarn::ErrorStatus saveAndRead(KoDbDatabase& drawing, KoDbDatabase& back, const std::u16string& path, bool exchange,
                              KoDb::KoDbZsfVersion version)
{
    const Tarn::ErrorStatus saved =
        exchange ? kodbZtxOutAsVersion(&drawing, path.c_str(), 16, version, KoDb::kMReleaseCurrent)
                 : drawing.saveAs(path.c_str(), true, version);
    if (saved != Tarn::eOk)
        return saved;
    const Tarn::ErrorStatus read = exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str());
    if (read != Tarn::eOk || exchange)
        return read;
    if (const Tarn::ErrorStatus all = back.closeInput(true); all != Tarn::eOk)
        return all;
    kodbSendInitialZsfFileOpenComplete(&back);
    return Tarn::eOk;
}

// Each swept creation is one node of the history that evaluates to the solid's body, again after save and read
// in both formats, in the current version and in an older one, and to the changed body after its parameters change.
TEST_F(SweptNodes, EachSweptCreationIsANodeThatEvaluatesAgainAfterSaveAndRead)
{
    TempFolder folder;
    for (const Creation& creation : creations()) {
        for (const auto& [version, exchange] : {std::pair{KoDb::kZsf2010, false}, std::pair{KoDb::kZsf2010, true},
                                                std::pair{KoDb::kZsf2004, false}, std::pair{KoDb::kZsf2004, true}}) {
            const std::string name = std::string(creation.name) + std::to_string(version);
            const std::string label = name + (exchange ? " exchange" : " drawing");
            const std::u16string path = folder.file(name + (exchange ? ".ztx" : ".zsf"));
            KoDbHandle handle;
            {
                KoDbDatabase drawing;
                auto* made = new KoDb3dSolid;
                const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
                {
                    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
                    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
                    ASSERT_EQ(creation.create(*solid), Tarn::eOk) << label;
                    EXPECT_NEAR(volumeOf(*solid), creation.volume, 1e-4) << label;
                    withOnlyNode<KoDbShPrimitive>(*solid, [&](KoDbShPrimitive& node) {
                        EXPECT_EQ(std::u16string(node.isA()->name()), creation.nodeClass) << label;
                    });
                }
                handle = id.handle();
                KoDbDatabase back(false, true);
                ASSERT_EQ(saveAndRead(drawing, back, path, exchange, version), Tarn::eOk) << label;
                KoDbObjectId readId;
                ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk) << label;
                KoDbObjectPointer<KoDb3dSolid> solid(readId, KoDb::kForWrite);
                ASSERT_EQ(solid.status(), Tarn::eOk) << label;
                auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
                ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << label;
                EXPECT_NEAR(volumeOf(*solid), creation.volume, 1e-4) << label;
                double expected = 0.0;
                withOnlyNode<KoDbShPrimitive>(*solid, [&](KoDbShPrimitive& node) {
                    EXPECT_EQ(std::u16string(node.isA()->name()), creation.nodeClass) << label;
                    expected = creation.change(node);
                });
                ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << label;
                EXPECT_NEAR(volumeOf(*solid), expected, 1e-3) << label;
            }
        }
    }
}

// A setter whose evaluation fails puts back what was there: the direction, the options and the body.
TEST_F(SweptNodes, AFailedChangeLeavesTheNodeAsItWas)
{
    KoDbShExtrusion extrusion;
    EXPECT_EQ(extrusion.evaluate(nullptr), Tarn::eInvalidInput);
    const KoDbCircle profile = circle();
    ASSERT_EQ(extrusion.setSweepEntity(KoDbEntity::cast(profile.clone())), Tarn::eOk);
    KoDbSweepOptions options;
    options.imp()->solid = true;
    ASSERT_EQ(extrusion.setExtrude(KoGeVector3d(0, 0, 2), options), Tarn::eOk);
    ASSERT_FALSE(extrusion.isEmptyBody());
    const BODY* before = extrusion.bodyForSharing();
    KoDbSweepOptions drafted = options;
    drafted.setDraftAngle(kPi / 3);
    drafted.setTwistAngle(1.0);
    EXPECT_NE(extrusion.setExtrude(KoGeVector3d(0, 0, 5), drafted), Tarn::eOk);
    EXPECT_EQ(extrusion.direction(), KoGeVector3d(0, 0, 2));
    KoDbSweepOptions kept;
    ASSERT_EQ(extrusion.getSweepOptions(kept), Tarn::eOk);
    EXPECT_EQ(kept.twistAngle(), 0.0);
    EXPECT_EQ(extrusion.bodyForSharing(), before);

    // A profile whose plane the axis crosses square is refused by the revolve's check.
    KoDbShRevolve revolve;
    const KoDbCircle flat(KoGePoint3d(3, 0, 0), KoGeVector3d::kZAxis, 1.0);
    ASSERT_EQ(revolve.setSweepEntity(KoDbEntity::cast(flat.clone())), Tarn::eOk);
    KoDbRevolveOptions revolveOptions;
    EXPECT_EQ(revolve.setRevolve(KoGePoint3d(), KoGeVector3d::kZAxis, 2 * kPi, revolveOptions), Tarn::eInvalidInput);
    EXPECT_TRUE(revolve.isEmptyBody());
    EXPECT_EQ(revolve.direction(), KoGeVector3d());

    // A null entry among the sections: refused, keeping the copies made before it.
    KoDbShLoft loft;
    KoDbCircle first = circle();
    KoArray<KoDbEntity*> sections;
    sections.append(&first);
    sections.append(nullptr);
    EXPECT_EQ(loft.setCrossSectionCurves(sections), Tarn::eInvalidInput);
    EXPECT_EQ(loft.numCrossSections(), 1);
}

// An exchange filer that fails from the first double after a group of a code on: the subclass marker or, for the
// revolve, whose angles come before its profile, the profile record's type group.
class FailingAfterGroup : public kodb::test::MemoryZtxFiler
{
public:
    explicit FailingAfterGroup(std::int16_t code) : MemoryZtxFiler(KoDb::kZsf2010), mCode(code) {}
    using MemoryZtxFiler::writeString;
    Tarn::ErrorStatus writeString(std::int16_t code, const char16_t* value) override
    {
        mArmed = mArmed || code == mCode;
        return MemoryZtxFiler::writeString(code, value);
    }
    Tarn::ErrorStatus writeInt32(std::int16_t code, std::int32_t value) override
    {
        mArmed = mArmed || code == mCode;
        return MemoryZtxFiler::writeInt32(code, value);
    }
    Tarn::ErrorStatus writeDouble(std::int16_t code, double value, std::int32_t precision = -1) override
    {
        mFailed = mFailed || mArmed;
        (void)MemoryZtxFiler::writeDouble(code, value, precision);
        return filerStatus();
    }
    Tarn::ErrorStatus filerStatus() const override
    {
        return mFailed ? Tarn::eFilerError : MemoryZtxFiler::filerStatus();
    }

private:
    std::int16_t mCode;
    bool mArmed = false;
    bool mFailed = false;
};

// A failure to write the options after the entity records is the writer's answer, for the sweep base and the
// revolve alike.
TEST_F(SweptNodes, AFailureToWriteTheOptionsIsTheExchangeWritersAnswer)
{
    KoDbShExtrusion extrusion;
    const KoDbCircle profile = circle();
    ASSERT_EQ(extrusion.setSweepEntity(KoDbEntity::cast(profile.clone())), Tarn::eOk);
    // After the profile record only the options write doubles.
    FailingAfterGroup sweepFiler(92);
    EXPECT_EQ(extrusion.ztxOutFields(&sweepFiler), Tarn::eFilerError);
    kodb::test::MemoryZtxFiler sound(KoDb::kZsf2010);
    EXPECT_EQ(extrusion.ztxOutFields(&sound), Tarn::eOk);

    KoDbShRevolve revolve;
    const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    ASSERT_EQ(revolve.setSweepEntity(KoDbEntity::cast(side.clone())), Tarn::eOk);
    FailingAfterGroup revolveFiler(92);
    EXPECT_EQ(revolve.ztxOutFields(&revolveFiler), Tarn::eFilerError);
}

// The start angle of a revolve in a drawing is kept without evaluating the node: the body stays as it was.
TEST_F(SweptNodes, ARevolvesStartAngleLeavesTheBody)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    KoDbRevolveOptions options;
    ASSERT_EQ(solid->createRevolvedSolid(&side, KoGePoint3d(), KoGeVector3d::kZAxis, kPi, 0.0, options), Tarn::eOk);
    withOnlyNode<KoDbShRevolve>(*solid, [](KoDbShRevolve& node) {
        const BODY* body = node.bodyForSharing();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(node.setStartAngle(0.5), Tarn::eOk);
        EXPECT_EQ(node.startAngle(), 0.5);
        EXPECT_EQ(node.bodyForSharing(), body);
    });
}

// A revolve's exchange record lacking any one of its required groups is refused with the first missing one;
// the record whole reads back with the start angle it was written with.
TEST_F(SweptNodes, ARevolveRecordLackingARequiredGroupIsRefused)
{
    KoDbShRevolve revolve;
    const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    ASSERT_EQ(revolve.setSweepEntity(KoDbEntity::cast(side.clone())), Tarn::eOk);
    ASSERT_EQ(revolve.setStartAngle(0.75), Tarn::eOk);
    KoDbDatabase drawing;
    for (const std::int16_t dropped : {0, 90, 91, 10, 11, 40, 41, 92}) {
        BagOutFiler out;
        ASSERT_EQ(revolve.ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        resbuf* marker = chain;
        while (marker && !(marker->restype == 100 && std::u16string(marker->resval.rstring) == u"KoDbShRevolve"))
            marker = marker->rbnext;
        ASSERT_NE(marker, nullptr);
        // Only the node's own group goes: the profile record holds a bit count under 90 as well.
        for (resbuf* before = marker; dropped != 0 && before->rbnext; before = before->rbnext)
            if (before->rbnext->restype == dropped) {
                resbuf* item = before->rbnext;
                before->rbnext = item->rbnext;
                item->rbnext = nullptr;
                (void)koutRelRb(item);
                break;
            }
        KoDbShRevolve copy;
        BagInFiler in(chain->rbnext, &drawing);
        in.haltAtClassBoundries(true);
        EXPECT_EQ(copy.ztxInFields(&in), dropped != 0 ? Tarn::eMissingZtxField : Tarn::eOk) << dropped;
        (void)koutRelRb(chain);
        if (dropped == 0) {
            EXPECT_EQ(copy.startAngle(), 0.75);
            EXPECT_NE(copy.sweepEntity(), nullptr);
        }
    }
}

// A node that moves keeps its entities in the world and builds in its own frame: the body lands where the
// moved profile says, and a clone holds entities of its own.
TEST_F(SweptNodes, AMovedNodeBuildsWhereItsEntitiesNowStand)
{
    KoDbShLoft loft;
    KoDbCircle bottom = circle(0.0);
    KoDbCircle top = circle(2.0);
    KoArray<KoDbEntity*> sections;
    sections.append(&bottom);
    sections.append(&top);
    ASSERT_EQ(loft.setCrossSectionCurves(sections), Tarn::eOk);
    KoDbLoftOptions options;
    options.imp()->closedSections = true;
    ASSERT_EQ(loft.setLoftOptions(options), Tarn::eOk);
    KoGeMatrix3d moved = KoGeMatrix3d::rotation(kPi / 2, KoGeVector3d::kXAxis);
    moved.preMultBy(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0)));
    ASSERT_EQ(loft.transformBy(moved), Tarn::eOk);
    EXPECT_EQ(loft.transform(), moved);
    loft.deleteBody();
    ASSERT_EQ(loft.evaluate(nullptr), Tarn::eOk);
    KoDbExtents extents;
    ASSERT_EQ(loft.getSubentPathGeomExtents(extents), Tarn::eOk);
    // The axis of the cylinder now runs along -y from x = 10.
    EXPECT_NEAR(extents.minPoint().x, 9, 1e-6);
    EXPECT_NEAR(extents.maxPoint().x, 11, 1e-6);
    EXPECT_NEAR(extents.minPoint().y, -2, 1e-6);
    EXPECT_NEAR(extents.maxPoint().y, 0, 1e-6);

    std::unique_ptr<KoDbShLoft> copy(KoDbShLoft::cast(loft.clone()));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->numCrossSections(), 2);
    EXPECT_NE(copy->getCrossSection(0), loft.getCrossSection(0));
    const auto* section = KoDbCircle::cast(copy->getCrossSection(1));
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->center().isEqualTo(KoGePoint3d(10, -2, 0)));
}

// A file read in place can leave an empty record among a loft's sections: the loft can still be moved, and a build,
// moved or not, refuses it as malformed rather than telling of a shortage, and the loft cannot be copied.
TEST_F(SweptNodes, ASectionLeftEmptyByAReadIsRefusedMovedOrNot)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "in place");
        KoDbShLoft loft;
        KoDbCircle bottom = circle(0.0);
        KoDbCircle middle = circle(1.0, 2.0);
        KoDbCircle top = circle(2.0);
        KoArray<KoDbEntity*> sections;
        sections.append(&bottom);
        sections.append(&middle);
        sections.append(&top);
        ASSERT_EQ(loft.setCrossSectionCurves(sections), Tarn::eOk);
        // The same loft as filed, its last section's record an empty one.
        KoDbDatabase drawing;
        KoDbMemoryZsfFiler filer(&drawing);
        filer.setVersion(KoDb::kZsf2010, KoDb::kMReleaseCurrent);
        ASSERT_EQ(loft.KoDbShPrimitive::zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.writeUInt32(3), Tarn::eOk);
        ASSERT_EQ(writeEmbeddedEntity(&bottom, &filer), Tarn::eOk);
        ASSERT_EQ(writeEmbeddedEntity(&middle, &filer), Tarn::eOk);
        ASSERT_EQ(writeEmbeddedEntity(nullptr, &filer), Tarn::eOk);
        ASSERT_EQ(filer.writeUInt32(0), Tarn::eOk);
        ASSERT_EQ(writeEmbeddedEntity(nullptr, &filer), Tarn::eOk);
        KoDbLoftOptions options;
        ASSERT_EQ(loft.getLoftOptions(options), Tarn::eOk);
        ASSERT_EQ(options.imp()->zsfOut(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        ASSERT_EQ(loft.zsfInFields(&filer), Tarn::eOk);
        ASSERT_EQ(loft.numCrossSections(), 3);
        ASSERT_EQ(loft.getCrossSection(2), nullptr);
        // A copy through two sections would be another loft.
        EXPECT_EQ(std::unique_ptr<KoRxObject>(loft.clone()), nullptr);
        if (moved) {
            ASSERT_EQ(loft.transformBy(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0))), Tarn::eOk);
            const auto* first = KoDbCircle::cast(loft.getCrossSection(0));
            ASSERT_NE(first, nullptr);
            EXPECT_TRUE(first->center().isEqualTo(KoGePoint3d(10, 0, 0)));
        }
        loft.deleteBody();
        EXPECT_EQ(loft.evaluate(nullptr), Tarn::eInvalidInput);
        EXPECT_TRUE(loft.isEmptyBody());
    }
}

// Each swept node builds its body with the modeler's "merge" option off and sets it back as the caller had it;
// the body it keeps is finished: the sweep's cap faces are no longer kept with it.
TEST_F(SweptNodes, EachSweptNodeLeavesTheMergeOptionAsItWasAndKeepsAFinishedBody)
{
    for (const Creation& creation : creations()) {
        SCOPED_TRACE(creation.name);
        KoDbDatabase drawing;
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(creation.create(*solid), Tarn::eOk);
        withOnlyNode<KoDbShPrimitive>(*solid, [&](KoDbShPrimitive& node) {
            for (const std::int32_t merge : {0, 1}) {
                ASSERT_EQ(kodb::modelerSetOption("merge", merge), Tarn::eOk);
                EXPECT_EQ(node.evaluate(nullptr), Tarn::eOk);
                std::int32_t after = -1;
                ASSERT_EQ(kodb::modelerGetOption("merge", after), Tarn::eOk);
                EXPECT_EQ(after, merge);
                BODY* body = node.bodyForSharing();
                ASSERT_NE(body, nullptr);
                FACE* start = reinterpret_cast<FACE*>(body);
                FACE* end = start;
                kodb::modelerGetSweepCapFaces(body, start, end);
                EXPECT_EQ(start, nullptr);
                EXPECT_EQ(end, nullptr);
            }
        });
        EXPECT_NEAR(volumeOf(*solid), creation.volume, 1e-4);
    }
}

} // namespace
