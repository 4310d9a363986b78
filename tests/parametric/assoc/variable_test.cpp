/*
 * Tests how variables in a drawing's network take names, values and expressions, and how an
 * evaluation carries values from one to the next. The fixture's helpers open an object by its id,
 * do one thing and let it go at the end of their scope. Setting an expression makes dependencies
 * on the variables it names; evaluating the network then computes the results. The last three
 * tests leave the network aside and try an expression context alone, through the shared evaluator
 * or by a direct call.
 */
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/fields/expressions/expression_evaluator.h>
#include <kodb/fields/expressions/expression_value.h>
#include <kodb/fields/expressions/symbol_data.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/assoc_variable.h>

#include "parametric/assoc/assoc_fixture.h"
#include "parametric/assoc/dependencies/dependency_context.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using kodb::test::RecordingCallback;

// Variables of the drawing's top-level network.
class Variables : public ::testing::Test
{
protected:
    // The expression is set last, because its names are looked up in the network that owns the
    // variable: the variable must be in it by then, and so must those it names. The checks are
    // EXPECT, since an ASSERT cannot stand in a function that returns a value.
    KoDbObjectId add(const char16_t* name, const KoDbEvalVariant& value, const char16_t* expression = u"")
    {
        auto* variable = new KoDbAssocVariable;
        KoDbObjectId id;
        EXPECT_EQ(drawing.addKoDbObject(id, variable), Tarn::eOk);
        EXPECT_EQ(variable->setName(KoString(name), false), Tarn::eOk);
        EXPECT_EQ(variable->setValue(value), Tarn::eOk);
        (void)variable->close();
        {
            KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
            EXPECT_EQ(opened->addAction(id, true), Tarn::eOk);
        }
        if (*expression) {
            EXPECT_EQ(setExpression(id, expression), Tarn::eOk);
        }
        return id;
    }

    Tarn::ErrorStatus setExpression(KoDbObjectId id, const char16_t* expression, bool validate = true)
    {
        KoDbObjectPointer<KoDbAssocVariable> variable(id, KoDb::kForWrite);
        return variable->setExpression(KoString(expression), validate, true);
    }

    void setValue(KoDbObjectId id, const KoDbEvalVariant& value)
    {
        KoDbObjectPointer<KoDbAssocVariable> variable(id, KoDb::kForWrite);
        ASSERT_EQ(variable->setValue(value), Tarn::eOk);
    }

    // Whatever is not a 32-bit integer is read as a real, so this suits numeric variables alone.
    double valueOf(KoDbObjectId id) const
    {
        KoDbObjectPointer<KoDbAssocVariable> variable(id, KoDb::kForRead);
        const KoDbEvalVariant& value = variable->value();
        return value.type() == KoDbEvalVariant::kInt32 ? value.int32() : value.real();
    }

    // Each evaluation also checks that the network ends up to date; errors reported on the way
    // gather in callback, for the test to read.
    void evaluate()
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(network, KoDb::kForWrite);
        opened->evaluate(&callback);
        EXPECT_EQ(opened->status(), kAssocStatusUpToDate);
    }

    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    // Made from the drawing, so it must be declared after it: members are initialised in the order
    // of their declaration. The empty name asks for the top-level network.
    KoDbObjectId network = KoDbAssocNetwork::getInstanceFromDatabase(&drawing, true, KoString());
    RecordingCallback callback;
};

TEST_F(Variables, ExpressionsFollowTheVariablesTheyName)
{
    const KoDbObjectId a = add(u"a", KoDbEvalVariant(2.0));
    const KoDbObjectId b = add(u"b", KoDbEvalVariant(0.0), u"A * 3");
    // b is 2 * 3 = 6, so c is 6 + 2 + 4 = 12; with a at 5 they become 15 and 15 + 5 + 4 = 24. c
    // uses a directly and through b, so it comes out right only if b is computed first.
    const KoDbObjectId c = add(u"c", KoDbEvalVariant(0.0), u"b + a + MAX(1, 4)");
    {
        KoDbObjectPointer<KoDbAssocVariable> variable(c, KoDb::kForRead);
        // MAX is a function and makes no dependency, which leaves two, for b and a.
        ASSERT_EQ(variable->referenceDependencies().length(), 2);
        EXPECT_EQ(variable->symbolIndexes()[0], 0);
        EXPECT_EQ(variable->symbolIndexes()[1], 1);
    }
    evaluate();
    EXPECT_DOUBLE_EQ(valueOf(b), 6.0);
    EXPECT_DOUBLE_EQ(valueOf(c), 12.0);
    setValue(a, KoDbEvalVariant(5.0));
    evaluate();
    EXPECT_DOUBLE_EQ(valueOf(b), 15.0);
    EXPECT_DOUBLE_EQ(valueOf(c), 24.0);
    EXPECT_TRUE(callback.errors.empty());
}

// Names are found whatever their case, and only among the variables of the owning network.
TEST_F(Variables, NamesAreFoundOnlyInTheOwningNetwork)
{
    const KoDbObjectId a = add(u"a", KoDbEvalVariant(2.0));
    // This variable goes into another network of the same drawing, so a lookup that searched the
    // whole drawing would find z and fail the test.
    auto* stranger = new KoDbAssocVariable;
    KoDbObjectId strangerId;
    ASSERT_EQ(drawing.addKoDbObject(strangerId, stranger), Tarn::eOk);
    ASSERT_EQ(stranger->setName(KoString(u"z"), false), Tarn::eOk);
    (void)stranger->close();
    const KoDbObjectId other = KoDbAssocNetwork::getInstanceFromDatabase(&drawing, true, KoString(u"OTHER"));
    {
        KoDbObjectPointer<KoDbAssocNetwork> opened(other, KoDb::kForWrite);
        ASSERT_EQ(opened->addAction(strangerId, true), Tarn::eOk);
    }
    const KoDbObjectId b = add(u"b", KoDbEvalVariant(0.0), u"A + 1");
    // A name that neither a variable of the network nor the evaluator knows makes the expression unreadable.
    EXPECT_EQ(setExpression(b, u"z + A"), Tarn::eInvalidInput);
    KoDbObjectPointer<KoDbAssocVariable> variable(b, KoDb::kForRead);
    EXPECT_EQ(variable->expression(), KoString(u"A + 1"));
    EXPECT_EQ(variable->findObjectByName(KoString(u"a"), KoDbAssocVariable::desc()), a);
    EXPECT_TRUE(variable->findObjectByName(KoString(u"z"), KoDbAssocVariable::desc()).isNull());
    EXPECT_EQ(variable->referenceDependencies().length(), 1);
}

TEST_F(Variables, AValidatingExpressionRefusesACycle)
{
    const KoDbObjectId a = add(u"a", KoDbEvalVariant(1.0));
    const KoDbObjectId b = add(u"b", KoDbEvalVariant(0.0), u"a + 1");
    // b already reads a, so a reading b would close a loop. The next line tries the shortest loop,
    // a variable that names itself.
    EXPECT_EQ(setExpression(a, u"b * 2"), Tarn::eInvalidInput);
    EXPECT_EQ(setExpression(a, u"a"), Tarn::eInvalidInput);
    KoDbObjectPointer<KoDbAssocVariable> variable(a, KoDb::kForRead);
    EXPECT_TRUE(variable->expression().isEmpty());
    (void)b;
}

TEST_F(Variables, RenamingRewritesTheExpressionsThatNameIt)
{
    const KoDbObjectId a = add(u"a", KoDbEvalVariant(1.0));
    const KoDbObjectId b = add(u"b", KoDbEvalVariant(0.0), u"a + 1");
    {
        KoDbObjectPointer<KoDbAssocVariable> variable(a, KoDb::kForWrite);
        // With true as the second argument the new name is carried into expressions that use the
        // old one; add passes false, for a variable that nothing names yet.
        ASSERT_EQ(variable->setName(KoString(u"width"), true), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbAssocVariable> variable(b, KoDb::kForRead);
    EXPECT_EQ(variable->expression(), KoString(u"width + 1"));
}

TEST_F(Variables, AnErasedReferenceLeavesItsLastValue)
{
    const KoDbObjectId a = add(u"a", KoDbEvalVariant(2.5));
    const KoDbObjectId b = add(u"b", KoDbEvalVariant(0.0), u"a * 2");
    evaluate();
    EXPECT_DOUBLE_EQ(valueOf(b), 5.0);
    {
        KoDbObjectPointer<KoDbAssocVariable> erased(a, KoDb::kForWrite);
        ASSERT_EQ(erased->erase(), Tarn::eOk);
    }
    // b was computed as 2.5 * 2 = 5 before the erase. After this second evaluation it still holds
    // 5 as a plain value, and the network counts as up to date although a is gone.
    evaluate();
    KoDbObjectPointer<KoDbAssocVariable> variable(b, KoDb::kForRead);
    EXPECT_DOUBLE_EQ(valueOf(b), 5.0);
    EXPECT_TRUE(variable->expression().isEmpty()) << "the expression had no name left and was computed once";
}

// A 16-bit integer is kept as a 32-bit one, which the stored form holds, so that it comes back after a save.
TEST_F(Variables, ASixteenBitValueSurvivesASave)
{
    const KoDbObjectId a = add(u"a", KoDbEvalVariant(static_cast<std::int16_t>(7)));
    // An object id belongs to one database; the handle is saved with the object and finds the
    // variable again in the database read back.
    const KoDbHandle handle = a.handle();
    kodb::test::TempFolder folder;
    for (const bool exchange : {false, true}) {
        const std::u16string path = folder.file(exchange ? "values.ztx" : "values.zsf");
        ASSERT_EQ(exchange ? drawing.ztxOut(path.c_str()) : drawing.saveAs(path.c_str(), true, KoDb::kZsfCurrent),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk);
        KoDbObjectId read;
        ASSERT_EQ(back.getKoDbObjectId(read, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbAssocVariable> variable(read, KoDb::kForRead);
        ASSERT_EQ(variable.status(), Tarn::eOk);
        EXPECT_EQ(variable->value().type(), KoDbEvalVariant::kInt32);
        EXPECT_EQ(variable->value().int32(), 7);
        EXPECT_EQ(variable->name(), KoString(u"a"));
    }
}

// The context of a variable's expression, evaluated directly.
double evaluateWith(KoDbUseDependenciesExpressionContext& context, const char16_t* expression,
                    Tarn::ErrorStatus& status)
{
    // The evaluator is shared, so the pushed context must come off again before anything else
    // evaluates, and nothing between push and pop returns early. A number comes back whatever the
    // outcome, so callers check status as well.
    KoDbExpressionEvaluator* evaluator = KoDbExpressionEvaluator::shared();
    evaluator->pushContext(&context);
    KoDbExpressionValue result;
    KoString assigned;
    KoString message;
    status = evaluator->evaluate(KoString(expression), result, assigned, message);
    evaluator->popContext();
    const KoDbEvalVariant value = result.value();
    return value.type() == KoDbEvalVariant::kInt32 ? value.int32() : value.real();
}

TEST_F(Variables, NamesBoundByPositionLeaveTheRestToTheFunctions)
{
    const KoDbObjectId a = add(u"a", KoDbEvalVariant(3.0));
    const KoDbObjectId b = add(u"b", KoDbEvalVariant(0.0), u"a + 0");
    KoArray<KoDbObjectId> dependencies;
    {
        KoDbObjectPointer<KoDbAssocVariable> variable(b, KoDb::kForRead);
        // The contexts below take pointers to this copy and to positions, so both are declared
        // outside the inner blocks and outlive them.
        dependencies = variable->referenceDependencies();
    }
    KoArray<int> positions;
    // Position 0 ties the single dependency, on a, to the first name in the expression.
    positions.append(0);
    KoDbObjectPointer<KoDbAssocVariable> owner(b, KoDb::kForRead);
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        KoDbUseDependenciesExpressionContext context(&dependencies, &positions, owner.object());
        // a is 3 and POW(2, 3) is 8, which makes 11; RANDOM is multiplied by 0, so its changing
        // value does not matter. Neither function has a position, and both still resolve.
        EXPECT_DOUBLE_EQ(evaluateWith(context, u"a + RANDOM() * 0 + POW(2, 3)", status), 11.0);
        EXPECT_EQ(status, Tarn::eOk);
    }
    {
        KoDbUseDependenciesExpressionContext context(&dependencies, &positions, owner.object());
        EXPECT_DOUBLE_EQ(evaluateWith(context, u"7 % 2", status), 1.0);
        EXPECT_EQ(status, Tarn::eOk);
    }
    (void)a;
}

// The drawing's angular unit comes from the owner's database; outside one the default context answers.
TEST_F(Variables, TheAngularUnitIsTheDrawingsWhileTheOwnerHasOne)
{
    ASSERT_EQ(drawing.setAunits(1), Tarn::eOk);
    const KoDbObjectId a = add(u"a", KoDbEvalVariant(1.0));
    KoDbExpressionEvaluator* evaluator = KoDbExpressionEvaluator::shared();
    KoDbObjectPointer<KoDbAssocVariable> owner(a, KoDb::kForRead);
    for (const KoDbObject* object :
         {static_cast<const KoDbObject*>(owner.object()), static_cast<const KoDbObject*>(nullptr)}) {
        // Null lists bind no names, so only the owner matters here: a variable in the drawing
        // first, then none.
        KoDbUseDependenciesExpressionContext context(nullptr, nullptr, object);
        evaluator->pushContext(&context);
        // The drawing was set to 1 and the default context gives 0, so the number shows which of
        // them answered.
        EXPECT_EQ(evaluator->angularUnits(), object ? 1 : 0);
        evaluator->popContext();
    }
}

// The drawing's units are read from the owner's database; an owner outside one leaves them to the default context.
TEST_F(Variables, UnitsComeFromTheOwnersDatabaseOnly)
{
    ASSERT_EQ(drawing.setLunits(4), Tarn::eOk);
    const KoDbObjectId a = add(u"a", KoDbEvalVariant(1.0));
    KoDbObjectPointer<KoDbAssocVariable> owner(a, KoDb::kForRead);
    // Built on the stack and not added to a database, so it is an owner without one.
    KoDbAssocVariable loose;
    for (const KoDbObject* object :
         {static_cast<const KoDbObject*>(owner.object()), static_cast<const KoDbObject*>(&loose)}) {
        KoDbUseDependenciesExpressionContext context(nullptr, nullptr, object);
        KoDbExpressionEvaluatorSymbolData data;
        data.setSymbolName(KoString(u"LUNITS"));
        // Asked directly, the context returns false when it has no answer, and the result is read
        // only after a true.
        const bool answered = context.getSystemVariable(data);
        EXPECT_EQ(answered, object != &loose);
        if (answered) {
            EXPECT_EQ(data.result().value().int32(), 4);
        }
    }
}

} // namespace
