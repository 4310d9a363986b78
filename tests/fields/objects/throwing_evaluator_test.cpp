// Field evaluators that throw: the other fields are evaluated, the thrower's field keeps its value, and the
// exception goes on once the evaluation is done.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/fields/values/value.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/text/entities/text.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/throwing_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// "Answer" gives 42 and formats it as "forty-two"; each call is counted and may throw.
class Evaluator : public KoFdFieldEvaluator
{
public:
    // The counter is held by reference, so it must outlive the evaluator; the test declares it
    // ahead of the loader for that reason.
    explicit Evaluator(kodb::test::ArmedCalls& calls) : mCalls(calls) {}
    Tarn::ErrorStatus evaluate(KoDbField*, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        // Counting comes first, so a throw here leaves the result as it was handed in, with
        // neither value nor status set.
        mCalls.heard("evaluate");
        KoFdFieldValue value(std::int32_t{42});
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus format(KoDbField*, char16_t*& text) override
    {
        // A throw at this point comes after evaluate has already stored 42, and before text is
        // given a string.
        mCalls.heard("format");
        return koutNewString(u"forty-two", text);
    }
    Tarn::ErrorStatus compile(KoDbField*, KoDbDatabase*, KoFdFieldResult*) override
    {
        mCalls.heard("compile");
        return Tarn::eOk;
    }

private:
    kodb::test::ArmedCalls& mCalls;
};

class Loader : public KoFdFieldEvaluatorLoader
{
public:
    explicit Loader(kodb::test::ArmedCalls& calls) : evaluator(calls) {}
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        // The match is exact, and an unknown id gets null. The pointer is to the loader's own
        // member, so it stays valid as long as the loader does.
        return std::u16string(id) == u"Answer" ? &evaluator : nullptr;
    }
    Evaluator evaluator;
};

std::u16string textOf(KoDbObjectId id)
{
    KoDbText* text = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(text, id, KoDb::kForRead), Tarn::eOk);
    // EXPECT_EQ does not stop the function, so a failed open must be caught here. The empty string
    // then fails the callers' comparisons as well.
    if (!text)
        return u"";
    // The characters are copied while the object is still open; the copy is what outlives the
    // close.
    const std::u16string string = text->textStringConst();
    EXPECT_EQ(text->close(), Tarn::eOk);
    return string;
}

} // namespace

// Each of the evaluator's calls throws at its first, a middle and its last call, in an evaluation of the objects
// and in one field's own: every text shows either its code's old text or the new one, the drawing is whole, and
// the next evaluation gives every text its value.
TEST(ThrowingEvaluator, LeavesTheFieldsWholeAndTheNextEvaluationWorks)
{
    // Locals are destroyed in reverse order, so the drawing goes first, then the loader and its
    // counter, and the host last.
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    kodb::test::ArmedCalls calls;
    Loader loader(calls);
    // The engine is given the address of a local, which is why the loader is unregistered at the
    // end of the test.
    ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk);
    std::unique_ptr<KoDbDatabase> drawing;
    KoArray<KoDbObjectId> texts;
    // Gives a run a fresh start: the ids of the previous drawing are dropped before that drawing
    // is replaced. Three equal texts make an evaluation call the evaluator repeatedly, so that
    // there is a middle call to throw at.
    const auto prepare = [&] {
        texts.setLogicalLength(0);
        drawing = std::make_unique<KoDbDatabase>();
        for (int at = 0; at < 3; ++at) {
            auto* text = new KoDbText;
            EXPECT_EQ(text->setTextString(u"Area %<\\Answer>% m"), Tarn::eOk);
            texts.append(kodb::test::appendToBlock(drawing->currentSpaceId(), text));
        }
    };
    const auto evaluateAll = [&] {
        return kodbEvaluateFields(texts, KoDbField::kDemand, nullptr, nullptr, drawing.get(), 0);
    };
    // The order matters: the state left by the throw is examined, audited and saved first, because
    // the evaluation at the end overwrites the texts.
    const auto check = [&](const std::string&) {
        EXPECT_FALSE(kodbGetFieldEngine()->isEvaluating()) << "the evaluation has ended";
        EXPECT_EQ(kodbGetDbmod(drawing.get()) & 0x20, 0x20) << "the evaluation marked the drawing";
        for (int at = 0; at < texts.length(); ++at) {
            const std::u16string text = textOf(texts[at]);
            // The accepted forms are the formatted value, the bare value 42 without the
            // evaluator's format, and a text that still holds its field code. An empty or cut text
            // matches none of them.
            EXPECT_TRUE(text == u"Area forty-two m" || text == u"Area 42 m" ||
                        text.find(u"%<\\Answer>%") != std::u16string::npos)
                << kodb::test::narrow(text);
        }
        KoDbAuditInfo info;
        EXPECT_EQ(kodbAuditDatabase(drawing.get(), &info, false), Tarn::eOk);
        EXPECT_EQ(info.numErrors(), 0);
        KoDbDatabase back(false, true);
        EXPECT_TRUE(kodb::test::saveAndReadBack(*drawing, KoDb::kZsfCurrent, folder, back));
        // All the texts are evaluated here even when the run before it evaluated the field of
        // texts[0] alone, so the loop below can expect the final value in each.
        EXPECT_EQ(evaluateAll(), Tarn::eOk) << "the next evaluation";
        for (int at = 0; at < texts.length(); ++at)
            EXPECT_EQ(textOf(texts[at]), u"Area forty-two m");
    };
    {
        SCOPED_TRACE("the objects' evaluation");
        kodb::test::throwAtEachCall(calls, prepare, evaluateAll, check);
    }
    {
        SCOPED_TRACE("a field's own evaluation");
        // Reaches the field through its text and evaluates it directly, without going through the
        // list of objects.
        const auto evaluateOne = [&] {
            KoDbObject* object = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(object, texts[0], KoDb::kForRead), Tarn::eOk);
            KoDbField* field = nullptr;
            Tarn::ErrorStatus status = object->getField(u"TEXT", field, KoDb::kForWrite);
            // The text is closed before the evaluation starts, which leaves just the field open
            // for writing.
            EXPECT_EQ(object->close(), Tarn::eOk);
            if (status != Tarn::eOk)
                return status;
            // Closes the field on a normal return and also while an exception passes through.
            // Without it a throw from evaluate would leave the field open when check evaluates the
            // texts again.
            struct Closing
            {
                KoDbField* field;
                ~Closing() { EXPECT_EQ(field->close(), Tarn::eOk); }
            } closing{field};
            return field->evaluate(KoDbField::kDemand, drawing.get());
        };
        kodb::test::throwAtEachCall(calls, prepare, evaluateOne, check);
    }
    (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader);
}
