/*
 * Tests what block parameters share whatever their kind: flags, property labels and the filing of
 * their records. LabelledParameter stands in for a concrete kind by publishing the labels it is
 * given. For the exchange form, a parameter is written to a resbuf chain, the chain is edited by
 * group code, and a second parameter reads it back, so that missing and older groups can be tried.
 * The binary form is written and read through a memory filer, once for each of two format
 * versions.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "parametric/dynblocks/elements/element_imp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// A parameter that publishes the labels it is given, as the kinds publish those of their properties.
class LabelledParameter : public KoDbBlockParameter
{
public:
    explicit LabelledParameter(std::vector<KoString> labels = {})
        : KoDbBlockParameter(new KoDbImpBlockParameter(this)), mLabels(std::move(labels))
    {}

    // The connection name is the label with Updated in front, so Distance is reached as
    // UpdatedDistance. Descriptors are appended and what the array already holds is left alone.
    void getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const override
    {
        for (const KoString& label : mLabels) {
            KoDbBlkParamPropertyDescriptor descriptor;
            descriptor.name = label;
            descriptor.connectionName = KoString(u"Updated");
            descriptor.connectionName.append(label);
            descriptors.append(descriptor);
        }
    }

protected:
    // Supplies the bare labels, again by appending.
    void collectPropertyLabels(KoArray<KoString>& labels) const override
    {
        for (const KoString& label : mLabels)
            labels.append(label);
    }

private:
    std::vector<KoString> mLabels;
};

// The defaults are properties shown and actions not chained. Asking for the grips of a parameter
// that is in no graph gives eNullNodeId.
TEST(BlockParameter, ANewParameterShowsItsPropertiesAndChainsNoActions)
{
    LabelledParameter parameter;
    EXPECT_TRUE(parameter.showProperties());
    EXPECT_FALSE(parameter.chainActions());
    std::int32_t grips = 0;
    EXPECT_EQ(parameter.getNumberOfGrips(grips), Tarn::eNullNodeId);
    // Setting the present value does nothing else, even outside a graph.
    EXPECT_EQ(parameter.setChainActions(false), Tarn::eOk);
    EXPECT_FALSE(parameter.historyRequired());
}

TEST(BlockParameter, PropertyNamesAndLabelsCompareWithoutRegardToCase)
{
    LabelledParameter parameter({u"Distance"});
    KoString connection;
    EXPECT_EQ(parameter.getPropertyConnectionName(u"distance", connection), Tarn::eOk);
    EXPECT_EQ(connection, KoString(u"UpdatedDistance"));
    EXPECT_EQ(parameter.getPropertyConnectionName(u"Angle", connection), Tarn::eKeyNotFound);

    KoDbEvalGraph graph;
    // The second addNode overwrites the id of the first; neither is used later.
    std::uint32_t id = 0;
    ASSERT_EQ(graph.addNode(new LabelledParameter({u"Distance", u"distance1"}), id), Tarn::eOk);
    ASSERT_EQ(graph.addNode(new LabelledParameter({u"Distance2"}), id), Tarn::eOk);
    // An empty label, or having no graph to search, counts as unique.
    EXPECT_TRUE(KoDbBlockParameter::isPropertyLabelUnique(&graph, u"", nullptr));
    EXPECT_TRUE(KoDbBlockParameter::isPropertyLabelUnique(nullptr, u"Distance", nullptr));
    EXPECT_FALSE(KoDbBlockParameter::isPropertyLabelUnique(&graph, u"DISTANCE", nullptr));
    KoString suggestion(u"Distance");
    // Distance, distance1 and Distance2 are taken across the two nodes, so the first free number
    // is 3. The answer has the capital D of the string passed in, although the label asked about
    // is in lower case.
    EXPECT_FALSE(KoDbBlockParameter::isPropertyLabelUnique(&graph, u"distance", &suggestion));
    EXPECT_EQ(suggestion, KoString(u"Distance3"));
}

// Releases the whole chain from its head, so a Chain must hold the first group and no other owner
// may release part of it.
struct ChainDeleter
{
    void operator()(resbuf* chain) const { koutRelRb(chain); }
};
using Chain = std::unique_ptr<resbuf, ChainDeleter>;

// The exchange groups that a parameter writes, as a chain to edit.
Chain written()
{
    LabelledParameter parameter;
    EXPECT_EQ(parameter.setName(u"Distance1"), Tarn::eOk);
    BagOutFiler out;
    EXPECT_EQ(parameter.ztxOutFields(&out), Tarn::eOk);
    return Chain(out.getResBufChain());
}

// The first group of the code in the section of the class named.
resbuf* groupOf(resbuf* chain, std::int16_t code, std::u16string_view section = u"KoDbBlockParameter")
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

// Takes out the first group with this code, in whatever section it stands. The ASSERT leaves only
// this helper, not the test that called it.
void removeGroup(Chain& chain, std::int16_t code)
{
    resbuf** at = nullptr;
    // The walk goes over the links and not the groups, so the link that leads to the match can be
    // redirected, even when it is the head.
    for (resbuf** link = &*reinterpret_cast<resbuf**>(&chain); *link; link = &(*link)->rbnext)
        if ((*link)->restype == code) {
            at = link;
            break;
        }
    ASSERT_NE(at, nullptr);
    resbuf* item = *at;
    *at = item->rbnext;
    // Releasing follows rbnext, so the group is cut off first; otherwise the rest of the chain
    // would be released with it.
    item->rbnext = nullptr;
    koutRelRb(item);
}

// Each case edits a fresh chain and names the status its read must give. The expected flags matter
// only where that status is eOk.
TEST(BlockParameterFiling, ExchangeSectionsTakeOldGroupsAndRequireWhatTheirReleaseWrote)
{
    KoDbDatabase database(false, true);
    // The edit works on the chain in place; show and chain are the flags the reading parameter
    // should end with.
    struct Case
    {
        const char* what;
        std::function<void(Chain&)> edit;
        Tarn::ErrorStatus result;
        bool show;
        bool chain;
    };
    const Case cases[] = {
        {"old groups",
         [](Chain& chain) {
             // Recoding 280 to 290 gives the show flag its older group. Both values are the
             // reverse of the defaults, so the result can only come from the groups.
             resbuf* show = groupOf(chain.get(), 280);
             show->restype = 290;
             show->resval.rint = 0;
             groupOf(chain.get(), 281)->resval.rint = 1;
         },
         Tarn::eOk, false, true},
        {"current without chain", [](Chain& chain) { removeGroup(chain, 281); }, Tarn::eMissingZtxField, true, false},
        {"old record without chain",
         [](Chain& chain) {
             // Without group 281 the read succeeds only because the element section now carries
             // the older numbers 25 and 63. The case before it removes the same group with the
             // numbers left as written, and fails.
             removeGroup(chain, 281);
             groupOf(chain.get(), 98, u"KoDbBlockElement")->resval.rlong = 25;
             groupOf(chain.get(), 99, u"KoDbBlockElement")->resval.rlong = 63;
         },
         Tarn::eOk, true, false},
        {"no show flag", [](Chain& chain) { removeGroup(chain, 280); }, Tarn::eMissingZtxField, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chain chain = written();
        ASSERT_NE(chain, nullptr);
        c.edit(chain);
        BagInFiler filer(chain->rbnext, &database); // past the record's type
        // Reading is to stop at each 100 group, so that one class cannot run on into the groups of
        // the next.
        filer.haltAtClassBoundries(true);
        LabelledParameter parameter;
        EXPECT_EQ(parameter.ztxInFields(&filer), c.result);
        if (c.result != Tarn::eOk)
            continue;
        EXPECT_EQ(parameter.name(), KoString(u"Distance1"));
        EXPECT_EQ(parameter.showProperties(), c.show);
        EXPECT_EQ(parameter.chainActions(), c.chain);
    }
}

// Both flags are set against their defaults, so a field that was skipped on writing or reading
// would show up as the wrong value.
TEST(BlockParameterFiling, BinaryRecordsKeepTheElementAndParameterFields)
{
    KoDbDatabase database(false, true);
    LabelledParameter written;
    ASSERT_EQ(written.setName(u"Width"), Tarn::eOk);
    ASSERT_EQ(written.setShowProperties(false), Tarn::eOk);
    ASSERT_EQ(written.setChainActions(true), Tarn::eOk);
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsfCurrent}) {
        SCOPED_TRACE(static_cast<int>(version));
        KoDbMemoryZsfFiler filer(&database);
        // The version must be set before writing, because it decides the element numbers stored:
        // 25 and 104 for kZsf2007, 27 and 53 for the current one.
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        LabelledParameter read;
        ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(read.name(), KoString(u"Width"));
        EXPECT_FALSE(read.showProperties());
        EXPECT_TRUE(read.chainActions());
        EXPECT_EQ(static_cast<int>(read.elementVersion()), version == KoDb::kZsf2007 ? 25 : 27);
        EXPECT_EQ(static_cast<int>(read.elementMaintenanceVersion()), version == KoDb::kZsf2007 ? 104 : 53);
    }
}

} // namespace
