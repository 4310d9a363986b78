/*
 * Checks that evaluating a field first evaluates the fields it depends on, one time per run, and
 * that fields in a cycle fail without reaching their evaluator. A small evaluator reports the
 * dependency edges to the engine and logs the ids it is called with, so both the values and the
 * log show the order. The fixture registers the loader with the shared field engine and makes a
 * dictionary to own the fields. A test adds its fields, links them through their "target" data,
 * evaluates one of them and compares the log, the counters and the stored statuses. Two further
 * tests drive the graph, its nodes and the evaluation record directly.
 */
#include "support/test_host.h"

#include "fields/objects/field_imp.h"
#include "parametric/evaluation/field_graph_node.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/values/value.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_class.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// "Base" gives 42; "Next" depends on the field named by its data "target" and gives that field's value plus one,
/// so a wrong order of evaluation shows in the value.
class OrderEvaluator : public KoFdFieldEvaluator2
{
public:
    // The id is logged before the target is read, so a call that then fails still shows in the
    // log. Along a chain the values rise by one, 42, 43, 44, because the target's stored value is
    // read here and nothing here computes it.
    Tarn::ErrorStatus evaluate(KoDbField* field, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        order.push_back(field->objectId());
        std::int32_t n = 42;
        if (std::u16string(field->evaluatorId()) == u"Next") {
            KoValue target;
            // Without a link set by point there is no data under this key, and a "Next" field is
            // refused instead of being given a made-up value.
            if (field->getData(u"target", &target) != Tarn::eOk)
                return Tarn::eInvalidInput;
            KoDbField* other = nullptr;
            if (kodbOpenKoDbObject(other, static_cast<KoDbObjectId>(target), KoDb::kForRead) != Tarn::eOk)
                return Tarn::eInvalidInput;
            // Takes whatever value the target holds at this moment. If the graph came to this
            // field before its target, the sum would be built on a value not yet computed, and the
            // test would see a number other than 43 or 44.
            KoValue value;
            (void)other->getValue(value);
            (void)other->close();
            n = static_cast<std::int32_t>(value) + 1;
        }
        KoFdFieldValue value(n);
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
    // Gives the graph its edges: one reference for a field with a target, none for a "Base" field.
    // A missing target is answered with eOk too, since a field that depends on nothing is a valid
    // leaf.
    Tarn::ErrorStatus getDependents(KoDbField* field, std::int32_t, KoDbDatabase*,
                                    KoArray<KoDbObjectId>& references) override
    {
        KoValue target;
        if (field->getData(u"target", &target) == Tarn::eOk)
            references.append(static_cast<KoDbObjectId>(target));
        return Tarn::eOk;
    }

    // Object ids in the order of the evaluate calls. It grows across runs, so a test that
    // evaluates twice clears it in between.
    std::vector<KoDbObjectId> order;
};

class Loader : public KoFdFieldEvaluatorLoader
{
public:
    // Both names lead to the same evaluator object, so a chain that mixes them fills a single log.
    // The engine receives a pointer to a member, which means the loader has to outlive its
    // registration; other ids get null.
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        const std::u16string name = id;
        return name == u"Base" || name == u"Next" ? &evaluator : nullptr;
    }
    OrderEvaluator evaluator;
};

// TearDown runs before the members are destroyed, so the engine has dropped its pointer to the
// loader by the time the loader goes. The loader is the last member declared and therefore the
// first one destroyed.
class FieldGraph : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk);
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        auto* owner = new KoDbDictionary;
        // setAt leaves the new dictionary open and writes its id to ownerId. It is closed here
        // because add opens it again for write through that id.
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"OWNER", owner, ownerId), Tarn::eOk);
        ASSERT_EQ(owner->close(), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
    }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    /// A field of the owner under `key`, left closed.
    KoDbObjectId add(const char16_t* key, const char16_t* code)
    {
        KoDbObject* owner = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(owner, ownerId, KoDb::kForWrite), Tarn::eOk);
        // With false the code makes a field with an evaluator of its own. With true it would
        // become a text field that holds the coded field as a child, and the graph would have one
        // more field to visit.
        auto* field = new KoDbField(code, false);
        KoDbObjectId id;
        EXPECT_EQ(owner->setField(key, field, id), Tarn::eOk);
        EXPECT_EQ(field->close(), Tarn::eOk);
        EXPECT_EQ(owner->close(), Tarn::eOk);
        return id;
    }
    // Links two existing fields by storing the id of the second as data of the first, under the
    // key that the evaluator reads. Setting links after the fields are made is what allows a cycle
    // or a field that points at itself.
    void point(KoDbObjectId from, KoDbObjectId to)
    {
        KoDbField* field = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(field, from, KoDb::kForWrite), Tarn::eOk);
        const KoValue target(to);
        ASSERT_EQ(field->setData(u"target", &target), Tarn::eOk);
        ASSERT_EQ(field->close(), Tarn::eOk);
    }
    // Returns the field's integer after evaluating it on demand, or -1 if it holds no long value,
    // as after a failed run. The status of the run is handed out and not checked here, so that a
    // test can expect an error.
    std::int32_t evaluate(KoDbObjectId id, std::int32_t* found = nullptr, std::int32_t* evaluated = nullptr,
                          Tarn::ErrorStatus* status = nullptr)
    {
        KoDbField* field = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(field, id, KoDb::kForWrite), Tarn::eOk);
        const Tarn::ErrorStatus result = field->evaluate(KoDbField::kDemand, &database, found, evaluated);
        if (status)
            *status = result;
        KoValue value;
        (void)field->getValue(value);
        EXPECT_EQ(field->close(), Tarn::eOk);
        return value.dataType() == KoValue::kTypeLong ? static_cast<std::int32_t>(value) : -1;
    }
    // Reads the outcome stored in the field itself, apart from what the evaluate call returned;
    // code receives the error number kept beside the status.
    std::int32_t statusOf(KoDbObjectId id, std::int32_t* code)
    {
        KoDbField* field = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(field, id, KoDb::kForRead), Tarn::eOk);
        const std::int32_t status = field->evaluationStatus(code);
        EXPECT_EQ(field->close(), Tarn::eOk);
        return status;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId ownerId;
    Loader loader;
};

} // namespace

TEST_F(FieldGraph, WhatAFieldDependsOnIsEvaluatedFirstAndOnce)
{
    const KoDbObjectId base = add(u"BASE", u"%<\\Base>%");
    const KoDbObjectId middle = add(u"MIDDLE", u"%<\\Next>%");
    const KoDbObjectId top = add(u"TOP", u"%<\\Next>%");
    point(middle, base);
    point(top, middle);
    std::int32_t found = 0;
    std::int32_t evaluated = 0;
    // The chain top, middle, base gives 42, then 43, then 44. The counters cover the dependencies
    // as well as the field asked for, hence 3 and 3.
    EXPECT_EQ(evaluate(top, &found, &evaluated), 44);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(evaluated, 3);
    EXPECT_EQ(loader.evaluator.order, (std::vector<KoDbObjectId>{base, middle, top}));

    // Two fields on one dependency: it is evaluated once, before both.
    const KoDbObjectId side = add(u"SIDE", u"%<\\Next>%");
    point(side, base);
    auto* joined = new KoDbField(u"%<\\Next>%", false);
    KoDbObject* owner = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(owner, ownerId, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId both;
    ASSERT_EQ(owner->setField(u"BOTH", joined, both), Tarn::eOk);
    ASSERT_EQ(owner->close(), Tarn::eOk);
    ASSERT_EQ(joined->close(), Tarn::eOk);
    point(both, side);
    loader.evaluator.order.clear();
    // Here both leads to side and side to base: 42 + 1 + 1 = 44. The base field is called again
    // although it kept a value from the first run, so an earlier result does not spare it.
    EXPECT_EQ(evaluate(both, &found, &evaluated), 44);
    EXPECT_EQ(loader.evaluator.order, (std::vector<KoDbObjectId>{base, side, both}));
}

TEST_F(FieldGraph, FieldsInACycleFailWithStatus64)
{
    const KoDbObjectId a = add(u"A", u"%<\\Next>%");
    const KoDbObjectId b = add(u"B", u"%<\\Next>%");
    point(a, b);
    point(b, a);
    std::int32_t found = 0;
    std::int32_t evaluated = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    EXPECT_EQ(evaluate(a, &found, &evaluated, &status), -1);
    EXPECT_EQ(status, Tarn::eGraphCyclesFound);
    // The two fields count as found and as evaluated although no evaluator was called, as the
    // empty log shows. The counter therefore says that a field was dealt with, not that it got a
    // value.
    EXPECT_EQ(found, 2);
    EXPECT_EQ(evaluated, 2);
    EXPECT_TRUE(loader.evaluator.order.empty());
    // The failure is written into both members of the cycle and not just into the field asked for,
    // with the returned error repeated as the code.
    for (const KoDbObjectId id : {a, b}) {
        std::int32_t code = 0;
        EXPECT_EQ(statusOf(id, &code), KoDbField::kGraphError);
        EXPECT_EQ(code, static_cast<std::int32_t>(Tarn::eGraphCyclesFound));
    }

    // A field that refers to itself is a cycle too.
    const KoDbObjectId self = add(u"SELF", u"%<\\Next>%");
    point(self, self);
    EXPECT_EQ(evaluate(self, nullptr, nullptr, &status), -1);
    EXPECT_EQ(status, Tarn::eGraphCyclesFound);
    std::int32_t code = 0;
    EXPECT_EQ(statusOf(self, &code), KoDbField::kGraphError);
}

TEST_F(FieldGraph, TheGraphIsARunTimeClassOfItsOwn)
{
    KoRxClass* graph = KoDbFieldGraph::desc();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(std::u16string(graph->name()), u"KoDbFieldGraph");
    EXPECT_TRUE(graph->isDerivedFrom(KoRxObject::desc()));
    kodb::fields::EvalRecord record;
    const KoDbFieldGraph instance(record);
    EXPECT_EQ(instance.isA(), graph);
}

namespace {

// The graph's nodes are evaluation graph nodes of their own class, which find the evaluation under the context
// pair "KOFD_EVALFIELDS"; the builder answers which nodes its graph holds.
TEST_F(FieldGraph, ItsNodesAreEvaluationNodesThatFindTheRecordInTheirContext)
{
    KoRxClass* node = KoDbFieldGraphNode::desc();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::u16string(node->name()), u"KoDbFieldGraphNode");
    EXPECT_EQ(node->parentClass(), KoDbEvalExpr::desc());

    const KoDbObjectId base = add(u"BASE", u"%<\\Base>%");
    kodb::fields::FieldRef ref{base, nullptr};
    KoDbFieldGraphNode fieldNode(&ref);
    // Three kinds of missing record are told apart as far as the node can: no context, a context
    // without the pair, and a pair whose record is null. None of them reaches the evaluator, so
    // the log is still empty afterwards.
    EXPECT_EQ(fieldNode.evaluate(nullptr), Tarn::eInvalidContext);
    KoDbEvalContext empty;
    EXPECT_NE(fieldNode.evaluate(&empty), Tarn::eOk);
    KoDbEvalContext nullRecord;
    nullRecord.insertAt(KoDbEvalContextPair(u"KOFD_EVALFIELDS", nullptr));
    EXPECT_EQ(fieldNode.evaluate(&nullRecord), Tarn::eNullObjectPointer);
    EXPECT_TRUE(loader.evaluator.order.empty());
    kodb::fields::EvalRecord record;
    // The node takes its database from the record, so it is set before the context is passed on.
    record.database = &database;
    KoDbEvalContext context;
    context.insertAt(KoDbEvalContextPair(u"KOFD_EVALFIELDS", &record));
    EXPECT_EQ(fieldNode.evaluate(&context), Tarn::eOk);
    EXPECT_EQ(loader.evaluator.order, std::vector<KoDbObjectId>{base});
    EXPECT_EQ(KoDbFieldGraphNode().evaluate(nullptr), Tarn::eOk) << "the root evaluates nothing";

    KoDbFieldGraph graph(record);
    EXPECT_FALSE(graph.hasNode(1));
    std::uint32_t id = 0;
    // addNode chooses the id and returns it through the last argument. The id is known to the
    // graph until reset, after which hasNode denies it.
    ASSERT_EQ(graph.addNode(ref, 0, id), Tarn::eOk);
    EXPECT_TRUE(graph.hasNode(id));
    EXPECT_FALSE(graph.hasNode(id + 7));
    graph.reset();
    EXPECT_FALSE(graph.hasNode(id));
}

} // namespace

// Asked for one field, the graph evaluates it after what it depends on, and no other field.
TEST_F(FieldGraph, OnlyTheFieldsAskedForAndWhatTheyDependOnAreEvaluated)
{
    const KoDbObjectId base = add(u"BASE", u"%<\\Base>%");
    const KoDbObjectId middle = add(u"MIDDLE", u"%<\\Next>%");
    const KoDbObjectId top = add(u"TOP", u"%<\\Next>%");
    const KoDbObjectId side = add(u"SIDE", u"%<\\Base>%");
    point(middle, base);
    point(top, middle);
    kodb::fields::EvalRecord record;
    record.database = &database;
    const std::vector<kodb::fields::FieldRef> all{{top, nullptr}, {side, nullptr}, {base, nullptr}, {middle, nullptr}};
    const std::vector<kodb::fields::FieldRef> only{{middle, nullptr}};
    // The first list has middle behind base, side and top, and the last argument picks middle
    // alone. Its dependency base is evaluated ahead of it, while top, which depends on middle, and
    // side, which nothing asked for, are left out.
    EXPECT_EQ(kodb::fields::evaluateFieldsInGraph(all, record, &only), Tarn::eOk);
    EXPECT_EQ(loader.evaluator.order, (std::vector<KoDbObjectId>{base, middle}));
}
