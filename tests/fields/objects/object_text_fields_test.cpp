// The "TEXT" field handed from one object to another, and what a legacy record reads of it.

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/text_fields.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kodb {
bool legacyFieldText(const KoDbEntity& entity, const char16_t* text, std::u16string& shown);
} // namespace kodb

namespace {

class AnswerEvaluator : public KoFdFieldEvaluator
{
public:
    Tarn::ErrorStatus evaluate(KoDbField*, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        ++evaluations;
        KoFdFieldValue value(std::int32_t{42});
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
    int evaluations = 0;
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

class ObjectTextFields : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    KoDbObjectId addText(const char16_t* string)
    {
        const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
        KoDbText* text = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(text, id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(text->setTextString(string), Tarn::eOk);
        EXPECT_EQ(text->close(), Tarn::eOk);
        return id;
    }
    static std::u16string codeOf(const KoDbObject& object)
    {
        KoDbField* field = nullptr;
        if (object.getField(u"TEXT", field, KoDb::kForRead) != Tarn::eOk)
            return u"";
        const std::u16string code = field->getFieldCode(KoDbField::kFieldCode | KoDbField::kAddMarkers);
        if (!field->objectId().isNull()) {
            EXPECT_EQ(field->close(), Tarn::eOk);
        }
        return code;
    }

    kodb::test::TestHost host;
    AnswerLoader loader;
    KoDbDatabase drawing{true, true};
};

} // namespace

TEST_F(ObjectTextFields, TheTextFieldIsCopiedFromOneObjectToAnother)
{
    const KoDbObjectId id = addText(u"Area %<\\Answer>% m");
    KoDbText* text = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(text, id, KoDb::kForRead), Tarn::eOk);

    KoString withCodes;
    kodbGetTextWithFieldCodes(text, withCodes);
    EXPECT_EQ(std::u16string(withCodes.kwszPtr()), u"Area %<\\Answer>% m");

    // Into an MText outside the drawing, evaluated on the way; a plain copy is not.
    auto mtext = std::make_unique<KoDbMText>();
    EXPECT_TRUE(kodbCopyTextFieldAndEvaluate(text, mtext.get()));
    EXPECT_EQ(loader.evaluator.evaluations, 1);
    EXPECT_EQ(codeOf(*mtext), u"Area %<\\Answer>% m");
    auto other = std::make_unique<KoDbMText>();
    EXPECT_EQ(kodbCopyTextField(text, other.get()), Tarn::eOk);
    EXPECT_EQ(loader.evaluator.evaluations, 1);
    EXPECT_EQ(codeOf(*other), u"Area %<\\Answer>% m");
    EXPECT_EQ(codeOf(*text), u"Area %<\\Answer>% m") << "the source keeps its field";

    // A source without field copies nothing.
    auto plain = std::make_unique<KoDbMText>();
    EXPECT_EQ(kodbCopyTextField(plain.get(), other.get()), Tarn::eOk);
    EXPECT_FALSE(kodbCopyTextFieldAndEvaluate(plain.get(), other.get()));
    EXPECT_EQ(kodbCopyTextField(nullptr, other.get()), Tarn::eInvalidInput);
    EXPECT_EQ(text->close(), Tarn::eOk);
}

TEST_F(ObjectTextFields, AMultileaderStyleKeepsTheFieldOfItsTemplateText)
{
    KoDbMLeaderStyle style;
    auto mtext = std::make_unique<KoDbMText>();
    ASSERT_EQ(kodbSetTextFieldFromCode(mtext.get(), u"Tag %<\\Answer>%"), Tarn::eOk);
    EXPECT_EQ(kodbSetTextFieldFromCode(mtext.get(), u"other"), Tarn::eAlreadyInDb);
    ASSERT_EQ(style.setDefaultMText(mtext.get()), Tarn::eOk);
    EXPECT_EQ(codeOf(style), u"Tag %<\\Answer>%");
    const std::unique_ptr<KoDbMText> made(style.defaultMText());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(codeOf(*made), u"Tag %<\\Answer>%");
}

TEST_F(ObjectTextFields, FieldsOfAnObjectOutsideTheDrawingAreEvaluatedWhereTheyAre)
{
    auto mtext = std::make_unique<KoDbMText>();
    ASSERT_EQ(kodbSetTextFieldFromCode(mtext.get(), u"%<\\Answer>% and %<\\Answer>%"), Tarn::eOk);
    std::int32_t found = -1;
    std::int32_t evaluated = -1;
    EXPECT_EQ(kodbEvaluatePendingFields(mtext.get(), KoDbField::kDemand, u"text", &drawing, &found, &evaluated),
              Tarn::eOk);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(evaluated, 2);
    EXPECT_EQ(kodbEvaluatePendingFields(mtext.get(), KoDbField::kDemand, u"OTHER", &drawing, &found, &evaluated),
              Tarn::eOk);
    EXPECT_EQ(found, 0);

    KoDbText* text = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(text, addText(u"%<\\Answer>%"), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(kodbEvaluatePendingFields(text, KoDbField::kDemand, nullptr, &drawing), Tarn::eKeyNotFound);
    EXPECT_EQ(kodbEvaluatePendingFields(nullptr, KoDbField::kDemand, nullptr, &drawing), Tarn::eInvalidInput);
    EXPECT_EQ(text->close(), Tarn::eOk);
}

TEST_F(ObjectTextFields, AFieldIsCopiedIntoADrawingEvaluated)
{
    const KoDbObjectId id = addText(u"%<\\Answer>% m");
    KoDbObjectId fieldId;
    {
        KoDbText* text = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(text, id, KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(text->getField(u"TEXT", fieldId), Tarn::eOk);
        EXPECT_EQ(text->close(), Tarn::eOk);
    }
    KoDbDatabase other{true, true};
    KoDbObjectId copyId;
    ASSERT_TRUE(kodbCopyFieldToDatabase(fieldId, copyId, &other));
    KoDbField* copy = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(copy, copyId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(copy->database(), &other);
    EXPECT_EQ(std::u16string(copy->getValue()), u"42 m") << "a child never evaluated is evaluated for the copy";
    ASSERT_EQ(copy->childCount(), 1);
    KoDbField* child = nullptr;
    ASSERT_EQ(copy->getChild(0, child, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(child->database(), &other);
    EXPECT_EQ(child->close(), Tarn::eOk);
    EXPECT_EQ(copy->close(), Tarn::eOk);
    EXPECT_FALSE(kodbCopyFieldToDatabase(KoDbObjectId(), copyId, &other));
    EXPECT_FALSE(kodbCopyFieldToDatabase(fieldId, copyId, nullptr));
}

TEST_F(ObjectTextFields, ALegacyRecordReadsTheFieldCodeAsTheTextItShows)
{
    const KoDbObjectId id = addText(u"Area %<\\Answer>% m");
    KoDbText* text = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(text, id, KoDb::kForWrite), Tarn::eOk);
    KoDbField* field = nullptr;
    ASSERT_EQ(text->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(field->evaluate(KoDbField::kDemand, &drawing), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
    struct Case
    {
        const char16_t* text;
        bool asField;
    };
    for (const Case& c : {Case{u"Area %<\\Answer>% m", true}, Case{u"AREA %<\\answer>% M", true},
                          Case{u"Area %<\\Other>% m", false}, Case{u"Area 42 m", false}}) {
        std::u16string shown;
        EXPECT_EQ(kodb::legacyFieldText(*text, c.text, shown), c.asField);
        if (c.asField) {
            EXPECT_EQ(shown, u"Area 42 m");
        }
    }
    EXPECT_EQ(text->close(), Tarn::eOk);
}

TEST_F(ObjectTextFields, AnEditedTextKeepsTheFieldsOfTheOldOneInTurn)
{
    auto evaluators = [](const KoDbObject& object) {
        std::vector<std::u16string> ids;
        KoDbField* field = nullptr;
        if (object.getField(u"TEXT", field, KoDb::kForRead) != Tarn::eOk)
            return ids;
        for (std::int32_t i = 0; i < field->childCount(); ++i) {
            KoDbField* child = nullptr;
            EXPECT_EQ(field->getChild(i, child, KoDb::kForRead), Tarn::eOk);
            ids.emplace_back(child->evaluatorId());
        }
        return ids;
    };
    KoDbMText source;
    ASSERT_EQ(kodbSetTextFieldFromCode(&source, u"w %<\\Answer>%\\Xh %<\\Other>%"), Tarn::eOk);
    struct Case
    {
        bool fromStart;
        std::vector<std::u16string> children;
    };
    for (const Case& c : {Case{true, {u"Answer", u"Other"}}, Case{false, {u"Other", u"New"}}}) {
        KoDbMText target;
        ASSERT_EQ(kodbRebuildTextField(&source, &target, u"W %<\\Old>%\\XH %<\\New>%", c.fromStart), Tarn::eOk);
        EXPECT_EQ(evaluators(target), c.children) << c.fromStart;
        ASSERT_EQ(kodbRebuildTextField(&source, &target, u"plain", c.fromStart), Tarn::eOk);
        EXPECT_TRUE(evaluators(target).empty()) << "a text without fields takes the field away";
        EXPECT_FALSE(target.hasFields());
    }
    EXPECT_EQ(evaluators(source), (std::vector<std::u16string>{u"Answer", u"Other"})) << "the source is unchanged";
}
