/*
 * Checks how a field that lives in a drawing treats its children, its data, its format and
 * hyperlink buffers, and the engine's single steps. The fixture puts one field into the named
 * objects dictionary and leaves it open for write, so a test works on the field directly and
 * closes it at the end. A loader registered with the shared engine supplies an evaluator that
 * answers 42 and counts its calls. Children take part as drawing objects: they have ids, are owned
 * by their field and must be closed after use.
 */
#include "support/test_host.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/values/value.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "fields/objects/field_imp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null pointer becomes an empty text, since a std::u16string may not be built from null and
// several getters can hand one out.
std::u16string text(const char16_t* s)
{
    return s ? s : u"";
}

// Derives from the plain evaluator class, which offers no translation and no list of dependents.
// The last test relies on that to see the engine refuse those two steps.
class AnswerEvaluator : public KoFdFieldEvaluator
{
public:
    Tarn::ErrorStatus evaluate(KoDbField*, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        ++calls;
        if (!result)
            return Tarn::eInvalidInput;
        KoFdFieldValue value(std::int32_t{42});
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
    // Number of evaluate calls, which shows whether a refusal came before or after the evaluator
    // was reached.
    int calls = 0;
};

class AnswerLoader : public KoFdFieldEvaluatorLoader
{
public:
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        return std::u16string(id) == u"Answer" ? &evaluator : nullptr;
    }
    AnswerEvaluator evaluator;
};

// The loader is declared before the database and so is destroyed after it. The field stays open
// between SetUp and the end of a test, and closing it is left to the test body.
class FieldInDrawing : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk);
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        field = new KoDbField(u"%<\\Answer>%", false);
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"F", field, fieldId), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
    }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    kodb::test::TestHost host;
    AnswerLoader loader;
    KoDbDatabase database{true, true};
    KoDbField* field = nullptr; // open for write
    KoDbObjectId fieldId;
};

} // namespace

TEST_F(FieldInDrawing, ConvertToTextFieldOwnsItsFormerSelf)
{
    // Evaluating first gives the field the value 42, which is still its text after the conversion.
    // The evaluator id has then moved to the new child, and the field itself is a text field
    // around that child.
    ASSERT_EQ(field->evaluate(KoDbField::kDemand), Tarn::eOk);
    ASSERT_EQ(field->convertToTextField(), Tarn::eOk);
    EXPECT_TRUE(field->isTextField());
    ASSERT_EQ(field->childCount(), 1);
    KoDbField* child = nullptr;
    ASSERT_EQ(field->getChild(0, child, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(child->ownerId(), fieldId);
    EXPECT_EQ(text(child->evaluatorId()), u"Answer");
    ASSERT_EQ(child->close(), Tarn::eOk);
    EXPECT_EQ(text(field->getValue()), u"42");
    // The former self goes and comes back with the field.
    const KoDbObjectId formerId = child->objectId();
    ASSERT_EQ(field->erase(), Tarn::eOk);
    EXPECT_TRUE(formerId.isErased());
    ASSERT_EQ(field->erase(false), Tarn::eOk);
    EXPECT_FALSE(formerId.isErased());
    ASSERT_EQ(field->close(), Tarn::eOk);
}

TEST_F(FieldInDrawing, AGivenChildOutsideTheDrawingJoinsItOwnedByTheField)
{
    auto* given = new KoDbField(u"%<\\Answer %<\\Answer>%>%", false); // holds a child of its own
    // The reference form names this very object inside the new text, and the array hands the
    // object over. The field takes it as its child without copying it, so child and given are the
    // same pointer.
    const std::u16string reference = given->getFieldCode(KoDbField::kObjectReference | KoDbField::kAddMarkers);
    KoArray<KoDbField*> children;
    children.append(given);
    ASSERT_EQ(field->setFieldCode((u"A " + reference + u" B").c_str(), KoDbField::kTextField, &children), Tarn::eOk);
    ASSERT_EQ(field->childCount(), 1);
    EXPECT_FALSE(given->objectId().isNull());
    KoDbField* child = nullptr;
    ASSERT_EQ(field->getChild(0, child, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(child, given);
    EXPECT_EQ(child->ownerId(), fieldId);
    // The child that the given field brought along enters the drawing as well. It belongs to the
    // given field and not to the outer one, so ownership follows the nesting.
    KoDbField* grandchild = nullptr;
    ASSERT_EQ(child->getChild(0, grandchild, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(grandchild->objectId().isNull());
    EXPECT_EQ(grandchild->ownerId(), given->objectId());
    ASSERT_EQ(grandchild->close(), Tarn::eOk);
    ASSERT_EQ(child->close(), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);
}

TEST_F(FieldInDrawing, RecursiveDataReachesEveryChild)
{
    ASSERT_EQ(field->setFieldCode(u"x %<\\Answer>% y %<\\Answer>%", KoDbField::kTextField), Tarn::eOk);
    ASSERT_EQ(field->childCount(), 2);
    const KoValue five(std::int32_t{5});
    // The last argument asks for the data to be set in the children too. Without it the key would
    // not be found in them below.
    ASSERT_EQ(field->setData(u"k", &five, true), Tarn::eOk);
    for (int i = 0; i < 2; ++i) {
        KoDbField* child = nullptr;
        ASSERT_EQ(field->getChild(i, child, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(child->ownerId(), fieldId);
        KoValue out;
        EXPECT_EQ(child->getData(u"k", &out), Tarn::eOk);
        ASSERT_EQ(child->close(), Tarn::eOk);
    }
    ASSERT_EQ(field->close(), Tarn::eOk);
}

TEST_F(FieldInDrawing, FormatValueAndHyperlinkInTheirOtherForms)
{
    ASSERT_EQ(field->setFormat(u"%lu2"), Tarn::eOk);
    ASSERT_EQ(field->evaluate(KoDbField::kDemand), Tarn::eOk);
    // These forms of the getters fill in buffers that the caller has to release with
    // koutDelBuffer. The value 42 comes out as 42.0000 because the format is applied to the text.
    char16_t* format = nullptr;
    char16_t* shown = nullptr;
    ASSERT_EQ(field->getFormat(format), Tarn::eOk);
    ASSERT_EQ(field->getValue(shown), Tarn::eOk);
    EXPECT_EQ(text(format), u"%lu2");
    EXPECT_EQ(text(shown), u"42.0000");
    for (void* p : {static_cast<void*>(format), static_cast<void*>(shown)})
        koutDelBuffer(p);

    KoHyperlink link;
    link.name = u"http://x";
    link.subLocation = u"place";
    link.flags = 2;
    ASSERT_EQ(field->setHyperlink(link), Tarn::eOk);
    char16_t* name = nullptr;
    char16_t* description = nullptr;
    char16_t* sub = nullptr;
    std::int32_t flags = 0;
    ASSERT_EQ(field->getHyperlink(name, description, sub, &flags), Tarn::eOk);
    EXPECT_EQ(text(name), u"http://x");
    EXPECT_EQ(text(description), u"");
    EXPECT_EQ(text(sub), u"place");
    EXPECT_EQ(flags, 2);
    for (void* p : {static_cast<void*>(name), static_cast<void*>(description), static_cast<void*>(sub)})
        koutDelBuffer(p);
    // A hyperlink with nothing in it removes the present one and does not store an empty link.
    ASSERT_EQ(field->setHyperlink(KoHyperlink()), Tarn::eOk);
    EXPECT_FALSE(field->hasHyperlink());
    ASSERT_EQ(field->close(), Tarn::eOk);
}

// The engine's steps refuse before calling an evaluator that may not or cannot take them.
TEST_F(FieldInDrawing, EngineStepsRefuseWhatTheEvaluatorMayNotTake)
{
    KoFdFieldEngine* engine = kodbGetFieldEngine();
    // Option 0 bars evaluation on demand, and the engine answers eInvalidContext before the
    // evaluator is called, so the count stays 0. Preview is let through in spite of the option and
    // brings it to 1.
    ASSERT_EQ(field->setEvaluationOption(0), Tarn::eOk);
    EXPECT_EQ(engine->evaluateField(field, KoDbField::kDemand, nullptr, nullptr), Tarn::eInvalidContext);
    EXPECT_EQ(loader.evaluator.calls, 0);
    EXPECT_EQ(engine->evaluateField(field, KoDbField::kPreview, nullptr, nullptr), Tarn::eOk);
    EXPECT_EQ(loader.evaluator.calls, 1);
    // Translating and listing dependents need the second kind of evaluator.
    KoArray<KoDbObjectId> references;
    EXPECT_EQ(engine->translateField(field, nullptr, &database), Tarn::eInvalidInput);
    EXPECT_EQ(engine->fieldDependents(field, &database, &references), Tarn::eInvalidInput);
    EXPECT_EQ(engine->fieldDependents(field, &database, nullptr), Tarn::eInvalidInput);
    // A field made without a code names no evaluator, so there is nothing to initialize it with.
    KoDbField bare;
    EXPECT_EQ(engine->initializeField(&bare), Tarn::eInvalidInput);
    ASSERT_EQ(field->close(), Tarn::eOk);
}
