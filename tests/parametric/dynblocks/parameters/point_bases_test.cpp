/*
 * Tests the shared base of parameters with one and two points through thin subclasses that can be
 * created directly. A parameter holds its points as definition, current and updated values: tests
 * set definition points, move the updated ones by setter, feed or property, and let the end of a
 * graph evaluation turn updated into current. Filing tests write a parameter, read it into a fresh
 * one and compare, in the binary form and as an exchange chain that some cases damage first. Grip
 * ids and feeds are written straight into the implementation object, since real grips need a
 * graph.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

class TwoPoints : public KoDbBlock2PtParameter
{
public:
    TwoPoints() : KoDbBlock2PtParameter(new KoDbImpBlock2PtParameter(this)) {}
    // The base is set before the end because the end setter refuses a point that equals the base,
    // so it has to compare against the wanted base rather than the default.
    TwoPoints(const KoGePoint3d& base, const KoGePoint3d& end) : TwoPoints()
    {
        EXPECT_EQ(setDefinitionBasePoint(base), Tarn::eOk);
        EXPECT_EQ(setDefinitionEndPoint(end), Tarn::eOk);
    }
    // The downcast holds because the default constructor, to which the other one delegates,
    // installs exactly this implementation type.
    KoDbImpBlock2PtParameter* state() const { return static_cast<KoDbImpBlock2PtParameter*>(imp()); }
};

class OnePoint : public KoDbBlock1PtParameter
{
public:
    OnePoint() : KoDbBlock1PtParameter(new KoDbImpBlock1PtParameter(this)) {}
};

// A failed lookup is recorded without stopping the test, because a function that returns a value
// cannot use the ASSERT macros.
double value(const KoDbEvalConnectable& node, const char16_t* name)
{
    KoDbEvalVariant result;
    EXPECT_EQ(node.getConnectionValue(name, result), Tarn::eOk);
    return result.real();
}

TEST(TwoPointParameter, ANewParameterHasNoDefinitionPointsYet)
{
    TwoPoints parameter;
    EXPECT_EQ(parameter.definitionBasePoint(), KoGePoint3d(2.2250738585072014e-308, 2.2250738585072014e-308, 0));
    EXPECT_EQ(parameter.definitionEndPoint(), KoGePoint3d(1.7976931348623157e308, 1.7976931348623157e308, 0));
    // The diagonal between the two default points would measure 45 degrees; a new parameter
    // reports 0 instead.
    EXPECT_EQ(parameter.angle(), 0.0);
    EXPECT_EQ(parameter.normal(), KoGeVector3d(0, 0, -1));
    // Starts as a real so that the kNone check below proves that the refused lookup resets the
    // output argument.
    KoDbEvalVariant::Type type = KoDbEvalVariant::kReal;
    EXPECT_EQ(parameter.getConnectionType(u"Nothing", type), Tarn::eInvalidInput);
    EXPECT_EQ(type, KoDbEvalVariant::kNone);
    KoArray<KoString> names;
    ASSERT_EQ(parameter.getConnectionNames(names), Tarn::eOk);
    EXPECT_EQ(names.length(), 29);
    EXPECT_TRUE(parameter.hasConnectionNamed(u"updateddistancex"));
    // A name is found as spelled or in any case; no two names differ in case alone, or one would hide the other.
    for (int i = 0; i < names.length(); ++i)
        for (int j = i + 1; j < names.length(); ++j)
            EXPECT_NE(names[i].compareNoCase(names[j]), 0) << i << " " << j;
    EXPECT_DOUBLE_EQ(value(parameter, u"updateddistancex"), value(parameter, u"UpdatedDistanceX"));
}

TEST(TwoPointParameter, AnglesFollowTheNormalAndScalesTheCurrentExtent)
{
    TwoPoints parameter({0, 0, 0}, {0, 1, 0});
    EXPECT_DOUBLE_EQ(parameter.angle(), kPi / 2);
    // Mirroring through a point negates the points as well as the normal, so the current points
    // are put back before the angle is read again. The same upward direction then reads 3/2 pi
    // instead of 1/2 pi, because angles are counted about the normal.
    ASSERT_EQ(parameter.transformBy(KoGeMatrix3d::mirroring(KoGePoint3d(0, 0, 0))), Tarn::eOk);
    EXPECT_EQ(parameter.normal(), KoGeVector3d(0, 0, 1));
    ASSERT_EQ(parameter.setBasePoint({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(parameter.setEndPoint({0, 1, 0}), Tarn::eOk);
    EXPECT_DOUBLE_EQ(parameter.angle(), 3 * kPi / 2);

    // The extent goes from (2, 1) to (1 - 3, 3 - 0) = (-2, 3). The X scale is -2 / 2 = -1 and the
    // Y scale 3 / 1 = 3: scales keep the sign of a flipped extent, while the distance is the
    // absolute 2.
    TwoPoints scaled({0, 0, 0}, {2, 1, 0});
    ASSERT_EQ(scaled.setUpdatedBasePoint({3, 0, 0}), Tarn::eOk);
    ASSERT_EQ(scaled.setUpdatedEndPoint({1, 3, 0}), Tarn::eOk);
    EXPECT_DOUBLE_EQ(value(scaled, u"XScale"), -1.0);
    EXPECT_DOUBLE_EQ(value(scaled, u"YScale"), 3.0);
    EXPECT_DOUBLE_EQ(value(scaled, u"UpdatedDistanceX"), 2.0);
    // With the current points on top of each other there is no extent to divide by, and the scale
    // reads 0 rather than infinity or NaN.
    TwoPoints coincident({1, 1, 0}, {2, 2, 0});
    ASSERT_EQ(coincident.setEndPoint({1, 1, 0}), Tarn::eOk);
    EXPECT_EQ(value(coincident, u"Scale"), 0.0);
}

TEST(TwoPointParameter, DefinitionPointsMayNotMeet)
{
    TwoPoints parameter({0, 0, 0}, {5, 0, 0});
    // A refused set must leave the former end in place, which the next check confirms.
    EXPECT_EQ(parameter.setDefinitionEndPoint({0, 0, 0}), Tarn::eMustBePositive);
    EXPECT_EQ(parameter.definitionEndPoint(), KoGePoint3d(5, 0, 0));
    // The base passes over the place of the end on its way.
    EXPECT_EQ(parameter.transformDefinitionBy(KoGeMatrix3d::translation({5, 0, 0})), Tarn::eOk);
    EXPECT_EQ(parameter.definitionBasePoint(), KoGePoint3d(5, 0, 0));
    // Transforming the definition carries the updated points along: 5 + 5 = 10.
    EXPECT_EQ(parameter.updatedEndPoint(), KoGePoint3d(10, 0, 0));
}

TEST(TwoPointParameter, FedDisplacementsMoveTheUpdatedPoints)
{
    KoDbEvalGraph graph;
    // The nodes are created with new and not deleted here, which relies on the graph owning them
    // once they are added.
    auto* parameter = new TwoPoints({0, 0, 0}, {10, 0, 0});
    auto* first = new TwoPoints({0, 0, 0}, {3, 0, 0});
    auto* second = new TwoPoints({0, 0, 0}, {7, 0, 0});
    std::uint32_t id = 0, firstId = 0, secondId = 0;
    ASSERT_EQ(graph.addNode(parameter, id), Tarn::eOk);
    ASSERT_EQ(graph.addNode(first, firstId), Tarn::eOk);
    ASSERT_EQ(graph.addNode(second, secondId), Tarn::eOk);
    // Node id 0 stands for no node and gets its own error, apart from the one for unsuitable
    // names.
    EXPECT_EQ(parameter->connectTo(u"UpdatedEndX", 0, u"EndX"), Tarn::eNullNodeId);
    EXPECT_EQ(parameter->connectTo(u"UpdatedEndX", firstId, u"Base"), Tarn::eInvalidInput); // not a real
    // EndX can be read as a source, but it does not accept a feed; its updated counterpart does.
    EXPECT_EQ(parameter->connectTo(u"EndX", firstId, u"EndX"), Tarn::eInvalidInput);
    // The later node is connected first, so the result below shows that precedence goes by node id
    // and not by the order of connecting. The lower-case name must also reach the same connection
    // as the spelling in the next call.
    ASSERT_EQ(parameter->connectTo(u"updatedendx", secondId, u"EndX"), Tarn::eOk);
    ASSERT_EQ(parameter->connectTo(u"UpdatedEndX", firstId, u"EndX"), Tarn::eOk);
    // Two different nodes may feed one connection, but a node that already feeds it cannot do so
    // again under another source name.
    EXPECT_EQ(parameter->connectTo(u"UpdatedEndX", firstId, u"EndY"), Tarn::eIllegalReplacement);
    EXPECT_FALSE(parameter->connectionAllowed(u"UpdatedEndX", firstId, u"EndY"));
    EXPECT_TRUE(parameter->connectionAllowed(u"UpdatedEndY", firstId, u"EndY"));

    // The smaller node id wins.
    ASSERT_EQ(parameter->evaluate(nullptr), Tarn::eOk);
    // A feed is a displacement, not a position: 10 + 3 = 13. The other node's 7 would have given
    // 17, and a position would have given 3.
    EXPECT_EQ(parameter->updatedEndPoint(), KoGePoint3d(13, 0, 0));
    EXPECT_EQ(parameter->updatedBasePoint(), KoGePoint3d(0, 0, 0));
    // Ending the evaluation successfully turns the updated points into the current ones, so the
    // next feed starts from 13.
    parameter->graphEvalEnd(true);
    EXPECT_EQ(parameter->endPoint(), KoGePoint3d(13, 0, 0));

    // Disconnecting needs the source name that was connected, in any case; a different name leaves
    // the feed alone.
    EXPECT_EQ(parameter->disconnectFrom(u"UpdatedEndX", firstId, u"EndY"), Tarn::eInvalidInput);
    ASSERT_EQ(parameter->disconnectFrom(u"UpdatedEndX", firstId, u"endx"), Tarn::eOk);
    ASSERT_EQ(parameter->evaluate(nullptr), Tarn::eOk);
    // With the first feed gone the second takes over, counted from the current end: 13 + 7 = 20.
    EXPECT_EQ(parameter->updatedEndPoint(), KoGePoint3d(20, 0, 0));
}

TEST(TwoPointParameter, GripCountsAndStretchIndicesOutOfRangeAreRefused)
{
    TwoPoints parameter({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(parameter.setNumberOfGrips(3), Tarn::eInvalidInput);
    // Outside a graph no grip can be made, and the count says so.
    EXPECT_NE(parameter.setNumberOfGrips(2), Tarn::eOk);
    std::int32_t count = -1;
    ASSERT_EQ(parameter.getNumberOfGrips(count), Tarn::eOk);
    EXPECT_EQ(count, 0);
    KoDbBlockParameter::ParameterComponent component{};
    // Id 0 is reported as a null id, while a non-zero id that matches no grip is reported as not
    // found.
    EXPECT_EQ(parameter.getComponentForGrip(0, component), Tarn::eNullNodeId);
    EXPECT_EQ(parameter.getComponentForGrip(4, component), Tarn::eGraphNodeNotFound);
    KoArray<std::int32_t> indices;
    indices.append(1);
    indices.append(2);
    // Index 1 is the end point and index 2 does not exist. The call reports the error, yet the end
    // has moved from 1 to 2: a bad index does not undo the valid one.
    EXPECT_EQ(parameter.moveStretchPointsAt(indices, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(parameter.updatedEndPoint(), KoGePoint3d(2, 0, 0));

    OnePoint single;
    EXPECT_EQ(single.setNumberOfGrips(2), Tarn::eInvalidInput);
    EXPECT_NE(single.setNumberOfGrips(1), Tarn::eOk);
}

TEST(TwoPointParameter, OriginMovesOnlyTheUpdatedPoints)
{
    TwoPoints parameter({0, 0, 0}, {4, 0, 0});
    KoDbEvalVariant origin(KoGePoint3d(1, 1, 0));
    EXPECT_EQ(parameter.setPropertyValue(u"Origin", KoGeMatrix3d(), origin), Tarn::eSetFailed);
    // Origin can be set once the parameter has grips. The ids are planted directly, as no grip can
    // be made outside a graph.
    parameter.state()->gripIds = {7, 8, 0, 0};
    EXPECT_EQ(parameter.setPropertyValue(u"Origin", KoGeMatrix3d(), KoDbEvalVariant(2.0)), Tarn::eInvalidInput);
    // The value is taken back through the inverse of the matrix: (1, 1, 0) less (1, 0, 0) puts the
    // base at (0, 1, 0), and the end shifts by the same amount. The current base stays where it
    // was.
    ASSERT_EQ(parameter.setPropertyValue(u"origin", KoGeMatrix3d::translation({1, 0, 0}), origin), Tarn::eOk);
    EXPECT_EQ(parameter.updatedBasePoint(), KoGePoint3d(0, 1, 0));
    EXPECT_EQ(parameter.updatedEndPoint(), KoGePoint3d(4, 1, 0));
    EXPECT_EQ(parameter.basePoint(), KoGePoint3d(0, 0, 0));
    KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
    parameter.getPropertyDescription(descriptors);
    ASSERT_EQ(descriptors.length(), 1);
    EXPECT_FALSE(descriptors[0].readOnly);
    EXPECT_FALSE(descriptors[0].visible);
}

struct ChainDeleter
{
    // Releases the whole chain from its head; unique_ptr does not call this for a null pointer.
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};
using Chain = std::unique_ptr<resbuf, ChainDeleter>;

TEST(TwoPointParameter, InstanceDataKeepsThePointsAndTheNormal)
{
    TwoPoints written({1, 2, 0}, {5, 2, 0});
    ASSERT_EQ(written.transformBy(KoGeMatrix3d::mirroring(KoGePoint3d(0, 0, 0))), Tarn::eOk);
    resbuf* raw = nullptr;
    ASSERT_EQ(written.saveInstanceData(raw), Tarn::eOk);
    Chain chain(raw);
    TwoPoints read;
    // Loading advances this pointer, so it is kept apart from the owner. Null afterwards means
    // that the chain was read to its end.
    const resbuf* at = chain.get();
    ASSERT_EQ(read.loadInstanceData(at, true), Tarn::eOk);
    EXPECT_EQ(at, nullptr);
    EXPECT_EQ(read.endPoint(), KoGePoint3d(-5, -2, 0));
    EXPECT_EQ(read.normal(), KoGeVector3d(0, 0, 1));
    EXPECT_TRUE(read.hasInstanceData());
}

// Returns void because the ASSERT macros need it; a failure ends this helper, not the calling
// test. The version is set before writing and the same filer is rewound for reading, so both
// directions use one record layout.
void roundTrip(const KoDbBlockElement& written, KoDbBlockElement& read, KoDb::KoDbZsfVersion version)
{
    KoDbDatabase database(false, true);
    KoDbMemoryZsfFiler filer(&database);
    filer.setVersion(version, KoDb::kMReleaseCurrent);
    ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
}

TEST(TwoPointParameterFiling, BinaryRecordsKeepPointsFeedsGripsAndBaseLocation)
{
    TwoPoints written({1, 2, 0}, {5, 2, 0});
    ASSERT_EQ(written.setBaseLocation(KoDbBlock2PtParameter::kBaseLocationMiddle), Tarn::eOk);
    written.state()->gripIds = {3, 4, 0, 9};
    // Feeds map a node id to the name of the source connection, here node 4.
    written.state()->feeds[KoDbImpBlock2PtParameter::kEndY][4] = u"UpdatedY";
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsfCurrent}) {
        SCOPED_TRACE(static_cast<int>(version));
        TwoPoints read;
        roundTrip(written, read, version);
        EXPECT_EQ(read.definitionBasePoint(), KoGePoint3d(1, 2, 0));
        EXPECT_EQ(read.updatedEndPoint(), KoGePoint3d(5, 2, 0));
        EXPECT_EQ(read.baseLocation(), KoDbBlock2PtParameter::kBaseLocationMiddle);
        EXPECT_EQ(read.state()->gripIds[3], 9u);
        EXPECT_EQ(read.state()->feeds[KoDbImpBlock2PtParameter::kEndY].at(4), KoString(u"UpdatedY"));
    }
}

Chain exchangeOf(const KoDbBlockElement& element)
{
    BagOutFiler out;
    EXPECT_EQ(element.ztxOutFields(&out), Tarn::eOk);
    return Chain(out.getResBufChain());
}

// Finds the first item with the code inside the named section. A group 100 opens or closes the
// section, so the same code in another class's section is passed over. Returns null when nothing
// matches, and the edits below use the result unchecked.
resbuf* groupIn(resbuf* chain, std::int16_t code, std::u16string_view section)
{
    bool inSection = false;
    for (resbuf* item = chain; item; item = item->rbnext) {
        if (item->restype == 100)
            inSection = item->resval.rstring == section;
        else if (inSection && item->restype == code)
            return item;
    }
    return nullptr;
}

TEST(TwoPointParameterFiling, ExchangeSectionsCheckTheirCountsAndRequireEveryItem)
{
    TwoPoints written({1, 2, 0}, {5, 2, 0});
    written.state()->gripIds = {3, 4, 0, 9};
    written.state()->feeds[KoDbImpBlock2PtParameter::kBaseX][3] = u"UpdatedX";
    struct Case
    {
        const char* what;
        // Damages the chain in place before it is read.
        std::function<void(resbuf*)> edit;
        Tarn::ErrorStatus result;
    };
    // In the section a count is followed by its items: 170 by the grip ids, 171 by pairs of node
    // id and name. Hence one step from 170 reaches the first grip id and two steps from 171 reach
    // the first name. Five grips exceed the four slots.
    const Case cases[] = {
        {"as written", [](resbuf*) {}, Tarn::eOk},
        {"a grip id under another code",
         [](resbuf* chain) { groupIn(chain, 170, u"KoDbBlock2PtParameter")->rbnext->restype = 92; },
         Tarn::eBadZtxSequence},
        {"more grips than components",
         [](resbuf* chain) { groupIn(chain, 170, u"KoDbBlock2PtParameter")->resval.rint = 5; }, Tarn::eBadZtxSequence},
        {"a map entry without its name",
         [](resbuf* chain) { groupIn(chain, 171, u"KoDbBlock2PtParameter")->rbnext->rbnext->restype = 305; },
         Tarn::eBadZtxSequence},
        {"no end point", [](resbuf* chain) { groupIn(chain, 1011, u"KoDbBlock2PtParameter")->restype = 1012; },
         Tarn::eMissingZtxField},
    };
    KoDbDatabase database(false, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because the edit of the former case changed its chain for
        // good.
        Chain chain = exchangeOf(written);
        ASSERT_NE(chain, nullptr);
        c.edit(chain.get());
        // Reading starts at the second item of the chain.
        BagInFiler filer(chain->rbnext, &database);
        filer.haltAtClassBoundries(true);
        TwoPoints read;
        EXPECT_EQ(read.ztxInFields(&filer), c.result);
        if (c.result != Tarn::eOk)
            continue;
        EXPECT_EQ(read.definitionEndPoint(), KoGePoint3d(5, 2, 0));
        EXPECT_EQ(read.state()->gripIds[1], 4u);
        EXPECT_EQ(read.state()->feeds[KoDbImpBlock2PtParameter::kBaseX].at(3), KoString(u"UpdatedX"));
    }
}

TEST(OnePointParameterFiling, BothFormatsKeepThePointAndItsGrip)
{
    OnePoint written;
    ASSERT_EQ(written.setDefinitionPoint({3, 4, 0}), Tarn::eOk);
    // Any non-zero id counts as a grip, so the copy read below reports one although no grip node
    // exists.
    static_cast<KoDbImpBlock1PtParameter*>(written.imp())->gripId = 6;
    static_cast<KoDbImpBlock1PtParameter*>(written.imp())->updatedX[6] = u"UpdatedX";
    OnePoint binary;
    roundTrip(written, binary, KoDb::kZsfCurrent);
    EXPECT_EQ(binary.point(), KoGePoint3d(3, 4, 0));
    std::int32_t count = 0;
    ASSERT_EQ(binary.getNumberOfGrips(count), Tarn::eOk);
    EXPECT_EQ(count, 1);

    Chain chain = exchangeOf(written);
    ASSERT_NE(chain, nullptr);
    KoDbDatabase database(false, true);
    BagInFiler filer(chain->rbnext, &database);
    filer.haltAtClassBoundries(true);
    OnePoint exchange;
    ASSERT_EQ(exchange.ztxInFields(&filer), Tarn::eOk);
    EXPECT_EQ(exchange.definitionPoint(), KoGePoint3d(3, 4, 0));
    KoDbBlockParameter::ParameterComponent component{};
    EXPECT_EQ(exchange.getComponentForGrip(6, component), Tarn::eOk);
}

} // namespace
