// The "TEXT" field handed from one object to another, and what a legacy record reads of it.

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/text_fields.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kodb {
// Declared here so that the legacy record test below can call it by name; the signature has to
// stay equal to the definition's or the test no longer links. The result says whether the text
// given is the code of the entity's field, and shown is read only when it is true.
bool legacyFieldText(const KoDbEntity& entity, const char16_t* text, std::u16string& shown);
} // namespace kodb

namespace {

// Gives 42 for whatever field it is handed and counts its runs. The count lets the tests tell a
// copy that evaluates from one that only carries over a result, since both may show the same text.
class AnswerEvaluator : public KoFdFieldEvaluator
{
public:
    Tarn::ErrorStatus evaluate(KoDbField*, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        ++evaluations;
        // An integer that the field writes without decimals, so "Area %<\\Answer>% m" shows "Area
        // 42 m".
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
    // The evaluator is a member of the loader, so the pointer handed out stays owned by the
    // loader. Ids are compared by exact case, and null for any other id, such as "Other" or "Old",
    // leaves a code with that id without an evaluator from here.
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        return std::u16string(id) == u"Answer" ? &evaluator : nullptr;
    }
    AnswerEvaluator evaluator;
};

class ObjectTextFields : public testing::Test
{
protected:
    // The engine is handed the address of a fixture member. TearDown has to take it back, because
    // the loader is destroyed with the fixture while the engine would still refer to it.
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    // Appends an empty text to the current space and sets its string afterwards, so a field code
    // in the string becomes a field while the text already sits in the drawing. Nothing here
    // evaluates that field: the first test finds one evaluation in all after its own evaluating
    // copy.
    KoDbObjectId addText(const char16_t* string)
    {
        const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
        KoDbText* text = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(text, id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(text->setTextString(string), Tarn::eOk);
        EXPECT_EQ(text->close(), Tarn::eOk);
        return id;
    }
    /// A definition in a block of its own whose value is the code given, its field evaluated when asked.
    KoDbObjectId addDefinition(const char16_t* value, bool constant, bool evaluated)
    {
        // The block name keeps apart the definitions that one test adds to the same drawing: the
        // loop over true and false yields TAGGED and then RAW. Constant is looked at first, so a
        // constant definition lands in FIXED whether it is evaluated or not.
        const KoDbObjectId block = kodb::test::addBlock(drawing, constant ? u"FIXED" : evaluated ? u"TAGGED" : u"RAW");
        auto* definition = new KoDbAttributeDefinition(KoGePoint3d(), u"", u"TAG", u"Value?", KoDbObjectId());
        EXPECT_EQ(definition->setConstant(constant ? 1 : 0), Tarn::eOk);
        const KoDbObjectId id = kodb::test::appendToBlock(block, definition);
        KoDbAttributeDefinition* opened = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(opened->setTextString(value), Tarn::eOk);
        KoDbField* field = nullptr;
        // The field exists only because the value given holds a code; a plain value would fail
        // here, and the lines below use the field unconditionally.
        EXPECT_EQ(opened->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
        const KoValue mark(std::int32_t{1});
        // The mark is put on by hand so that the tests can see what becomes of it: it must be
        // missing on an attribute's copy, stay on an ordinary definition and go from a constant
        // one.
        EXPECT_EQ(field->setData(u"KOFD_FIELDTEXT_ATTDEF", &mark), Tarn::eOk);
        // Left out, this step leaves a field whose child has no result yet, which is the case
        // where the attribute has to evaluate its copy itself.
        if (evaluated) {
            EXPECT_EQ(field->evaluate(KoDbField::kDemand, &drawing), Tarn::eOk);
        }
        EXPECT_EQ(field->close(), Tarn::eOk);
        EXPECT_EQ(opened->close(), Tarn::eOk);
        return id;
    }
    // Only the presence of the key counts. The value read is thrown away, and any failure of
    // getData is taken as the key being absent.
    static bool hasData(KoDbField& field, const char16_t* key)
    {
        KoValue value;
        return field.getData(key, &value) == Tarn::eOk;
    }
    // Gives the code of the object's "TEXT" field with its markers, or an empty string when the
    // object has no such field, so a comparison with an empty string means "no field" in the
    // tests.
    static std::u16string codeOf(const KoDbObject& object)
    {
        KoDbField* field = nullptr;
        if (object.getField(u"TEXT", field, KoDb::kForRead) != Tarn::eOk)
            return u"";
        const std::u16string code = field->getFieldCode(KoDbField::kFieldCode | KoDbField::kAddMarkers);
        // A field with an object id was opened from a drawing and has to be closed again. The
        // field of an object outside any drawing, such as an MText made with make_unique, has a
        // null id and is left alone.
        if (!field->objectId().isNull()) {
            EXPECT_EQ(field->close(), Tarn::eOk);
        }
        return code;
    }

    // Members are built in this order and destroyed in reverse, so the host and the loader are
    // there for the whole life of the drawing.
    kodb::test::TestHost host;
    AnswerLoader loader;
    KoDbDatabase drawing{true, true};
};

} // namespace

// The source is open for read throughout, so neither copy may change it. The evaluation count
// separates the two calls: it goes from 0 to 1 with the evaluating copy and is still 1 after the
// plain one, although both targets end up with the same code.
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

    // A source without field copies nothing and says that it has none; the target keeps its own.
    auto plain = std::make_unique<KoDbMText>();
    EXPECT_EQ(kodbCopyTextField(plain.get(), other.get()), Tarn::eKeyNotFound);
    EXPECT_EQ(codeOf(*other), u"Area %<\\Answer>% m");
    EXPECT_FALSE(kodbCopyTextFieldAndEvaluate(plain.get(), other.get()));
    EXPECT_EQ(kodbCopyTextField(nullptr, other.get()), Tarn::eInvalidInput);
    EXPECT_EQ(text->close(), Tarn::eOk);
}

// An attribute takes a copy of its definition's field without the definition's mark. A definition whose field
// evaluated, children and all, is only translated for it; any other is evaluated for it first.
TEST_F(ObjectTextFields, AnAttributeTakesTheFieldOfItsDefinition)
{
    // Both passes must end with the same attribute, "42 m" in the field as well as in the string.
    // They differ only in who ran the evaluator: the helper for the definition, or
    // setAttributeFromBlock for the copy.
    for (const bool evaluated : {true, false}) {
        SCOPED_TRACE(evaluated ? "evaluated" : "never evaluated");
        const KoDbObjectId definitionId = addDefinition(u"%<\\Answer>% m", false, evaluated);
        // Read after the definition is made, because the helper itself runs the evaluator in the
        // evaluated pass. The difference further down then covers setAttributeFromBlock alone: 0
        // for an evaluated definition, 1 for the other.
        const int before = loader.evaluator.evaluations;
        KoDbAttributeDefinition* definition = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(definition, definitionId, KoDb::kForRead), Tarn::eOk);
        // The attribute belongs to no block reference and no drawing, so its field is read below
        // without being closed, while the definition's field comes from the drawing and is closed.
        auto attribute = std::make_unique<KoDbAttribute>();
        ASSERT_EQ(attribute->setAttributeFromBlock(definition, KoGeMatrix3d()), Tarn::eOk);
        EXPECT_EQ(loader.evaluator.evaluations, before + (evaluated ? 0 : 1));
        EXPECT_EQ(codeOf(*attribute), u"%<\\Answer>% m");
        KoDbField* own = nullptr;
        ASSERT_EQ(attribute->getField(u"TEXT", own, KoDb::kForRead), Tarn::eOk);
        EXPECT_FALSE(hasData(*own, u"KOFD_FIELDTEXT_ATTDEF"));
        EXPECT_EQ(std::u16string(own->getValue()), u"42 m");
        EXPECT_EQ(std::u16string(attribute->textStringConst()), u"42 m");
        KoDbField* template_ = nullptr;
        ASSERT_EQ(definition->getField(u"TEXT", template_, KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(hasData(*template_, u"KOFD_FIELDTEXT_ATTDEF")) << "a definition that is not constant keeps it";
        EXPECT_EQ(template_->close(), Tarn::eOk);
        EXPECT_EQ(definition->close(), Tarn::eOk);
    }
}

// The field of a constant definition names the attribute in the drawing that shows it; the attribute's own copy
// names nothing. A definition without field takes the attribute's field away.
TEST_F(ObjectTextFields, AnAttributeOfAConstantDefinitionIsNamedByTheDefinitionsField)
{
    // Constant and evaluated, so the helper uses the block FIXED and the child already has its
    // result before the attribute takes the field.
    const KoDbObjectId definitionId = addDefinition(u"%<\\Answer>%", true, true);
    const KoDbObjectId block = kodb::test::addBlock(drawing, u"HOLDER");
    const KoDbObjectId referenceId =
        kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    KoDbObjectId attributeId;
    {
        KoDbBlockReference* reference = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
        auto* attribute = new KoDbAttribute(KoGePoint3d(), u"old", u"TAG", KoDbObjectId());
        // Appending gives the attribute its object id, which is the value that the definition's
        // field must name afterwards. An attribute outside the drawing, as in the test before,
        // would have no id to name.
        ASSERT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
        EXPECT_EQ(attribute->close(), Tarn::eOk);
        EXPECT_EQ(reference->close(), Tarn::eOk);
    }
    KoDbAttributeDefinition* definition = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(definition, definitionId, KoDb::kForRead), Tarn::eOk);
    KoDbAttribute* attribute = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(attribute, attributeId, KoDb::kForWrite), Tarn::eOk);
    // The definition is open for read only, yet its field comes out changed: the mark is gone and
    // the attribute's id is recorded in it. Callers must not expect a constant definition's field
    // to be the same after this call.
    ASSERT_EQ(attribute->setAttributeFromBlock(definition, KoGeMatrix3d()), Tarn::eOk);

    KoDbField* template_ = nullptr;
    ASSERT_EQ(definition->getField(u"TEXT", template_, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(hasData(*template_, u"KOFD_FIELDTEXT_ATTDEF"));
    KoValue named;
    ASSERT_EQ(template_->getData(u"_OwnerObjectId", &named), Tarn::eOk);
    // The entry holds an object id, so it is read back into one and compared with the id that
    // appendAttribute gave. Mere presence of the key would not show that it names the right
    // attribute.
    KoDbObjectId owner;
    EXPECT_TRUE(named.get(owner));
    EXPECT_EQ(owner, attributeId);
    ASSERT_EQ(template_->childCount(), 1);
    KoDbField* child = nullptr;
    ASSERT_EQ(template_->getChild(0, child, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(hasData(*child, u"_OwnerObjectId")) << "every child names the attribute too";
    EXPECT_EQ(child->close(), Tarn::eOk);
    EXPECT_EQ(template_->close(), Tarn::eOk);

    KoDbField* own = nullptr;
    ASSERT_EQ(attribute->getField(u"TEXT", own, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(hasData(*own, u"_OwnerObjectId"));
    EXPECT_FALSE(hasData(*own, u"KOFD_FIELDTEXT_ATTDEF"));
    EXPECT_EQ(own->close(), Tarn::eOk);

    // A definition outside any drawing with a fixed text and no field. Taking it must remove the
    // field the attribute got earlier, or the attribute would still carry the code of the former
    // definition.
    auto plain = std::make_unique<KoDbAttributeDefinition>(KoGePoint3d(), u"none", u"TAG", u"?", KoDbObjectId());
    ASSERT_EQ(attribute->setAttributeFromBlock(plain.get(), KoGeMatrix3d()), Tarn::eOk);
    KoDbObjectId gone;
    EXPECT_EQ(attribute->getField(u"TEXT", gone), Tarn::eKeyNotFound);
    EXPECT_EQ(attribute->close(), Tarn::eOk);
    EXPECT_EQ(definition->close(), Tarn::eOk);
}

// The MText of a multi-line attribute in a drawing, and each copy of it handed out, carry a copy of the
// attribute's field that names the attribute, children and all, evaluated there.
TEST_F(ObjectTextFields, TheMTextOfAnAttributeNamesTheAttribute)
{
    const KoDbObjectId block = kodb::test::addBlock(drawing, u"HOLDER");
    const KoDbObjectId referenceId =
        kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    // The attribute stays open from its creation to the end of the test; only the reference is
    // closed after appending. The string is set afterwards, so that the field is made on an
    // attribute that already has an id.
    auto* attribute = new KoDbAttribute(KoGePoint3d(), u"x", u"TAG", KoDbObjectId());
    KoDbObjectId attributeId;
    {
        KoDbBlockReference* reference = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(reference->appendAttribute(attributeId, attribute), Tarn::eOk);
        EXPECT_EQ(reference->close(), Tarn::eOk);
    }
    ASSERT_EQ(attribute->setTextString(u"Area %<\\Answer>%"), Tarn::eOk);
    const int before = loader.evaluator.evaluations;
    ASSERT_EQ(attribute->convertIntoMTextAttribute(true), Tarn::eOk);
    // The caller owns this copy and frees it through the unique_ptr, while getMTextAttributeConst
    // below hands out a pointer that is not to be deleted. The cast in the loop gives both
    // pointers one type, as the braced list requires.
    std::unique_ptr<KoDbMText> handed(attribute->getMTextAttribute());
    ASSERT_TRUE(handed);
    // A lower bound: one run for the MText kept in the attribute and one for the copy handed out.
    // Further evaluations on the way are allowed, so only a copy that was not evaluated fails.
    EXPECT_GE(loader.evaluator.evaluations, before + 2) << "each copy is evaluated where the attribute is";
    for (const KoDbMText* mtext : {attribute->getMTextAttributeConst(), static_cast<const KoDbMText*>(handed.get())}) {
        KoDbField* field = nullptr;
        ASSERT_EQ(mtext->getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(std::u16string(field->getValue()), u"Area 42");
        KoValue named;
        ASSERT_EQ(field->getData(u"_OwnerObjectId", &named), Tarn::eOk);
        KoDbObjectId owner;
        EXPECT_TRUE(named.get(owner));
        EXPECT_EQ(owner, attributeId);
        ASSERT_EQ(field->childCount(), 1);
        KoDbField* child = nullptr;
        ASSERT_EQ(field->getChild(0, child, KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(hasData(*child, u"_OwnerObjectId"));
    }
    EXPECT_EQ(attribute->close(), Tarn::eOk);
}

// A text field that holds no field any more is dropped when asked to be; the text keeps what it shows.
TEST_F(ObjectTextFields, ATextDropsAFieldWithoutChildrenWhenAsked)
{
    KoDbText* text = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(text, addText(u"Area %<\\Answer>% m"), KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(kodbDropEmptyTextField(text, true), Tarn::eOk);
    EXPECT_EQ(codeOf(*text), u"Area %<\\Answer>% m") << "a field with a child stays";
    EXPECT_EQ(text->close(), Tarn::eOk);

    ASSERT_EQ(kodbOpenKoDbObject(text, addText(u"x"), KoDb::kForWrite), Tarn::eOk);
    // A code without markers gives a field that has no children. The call is needed for that,
    // because setTextString with plain words would leave the text without any field to drop.
    ASSERT_EQ(kodbSetTextFieldFromCode(text, u"plain words"), Tarn::eOk);
    EXPECT_EQ(kodbDropEmptyTextField(text, false), Tarn::eOk);
    // The id is kept from before the drop, since the text no longer gives one afterwards. It shows
    // that the field object itself is erased and not just detached from the text.
    KoDbObjectId fieldId;
    ASSERT_EQ(text->getField(u"TEXT", fieldId), Tarn::eOk) << "without the check the field stays";
    EXPECT_EQ(kodbDropEmptyTextField(text, true), Tarn::eOk);
    KoDbObjectId gone;
    EXPECT_EQ(text->getField(u"TEXT", gone), Tarn::eKeyNotFound);
    EXPECT_TRUE(fieldId.isErased());
    EXPECT_EQ(std::u16string(text->textStringConst()), u"plain words");
    EXPECT_EQ(text->close(), Tarn::eOk);

    // The same steps on an MText outside any drawing. Its field has no place in a drawing where it
    // could be looked up as erased, so only its absence and the kept contents are checked.
    KoDbMText mtext;
    ASSERT_EQ(kodbSetTextFieldFromCode(&mtext, u"plain words"), Tarn::eOk);
    EXPECT_EQ(kodbDropEmptyTextField(&mtext, false), Tarn::eOk);
    ASSERT_EQ(mtext.getField(u"TEXT", fieldId), Tarn::eOk);
    EXPECT_EQ(kodbDropEmptyTextField(&mtext, true), Tarn::eOk);
    EXPECT_EQ(mtext.getField(u"TEXT", gone), Tarn::eKeyNotFound);
    // The buffer returned belongs to the caller and was allocated as an array, hence delete[].
    char16_t* contents = mtext.contents();
    EXPECT_EQ(std::u16string(contents), u"plain words");
    delete[] contents;

    // A field is a database object but not a text, which gives a different error from null: the
    // wrong class is eNotThatKindOfClass, no object at all is eInvalidInput.
    KoDbField notAText;
    EXPECT_EQ(kodbDropEmptyTextField(&notAText, true), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(kodbDropEmptyTextField(nullptr, true), Tarn::eInvalidInput);
}

TEST_F(ObjectTextFields, AMultileaderStyleKeepsTheFieldOfItsTemplateText)
{
    KoDbMLeaderStyle style;
    auto mtext = std::make_unique<KoDbMText>();
    ASSERT_EQ(kodbSetTextFieldFromCode(mtext.get(), u"Tag %<\\Answer>%"), Tarn::eOk);
    // Setting a code on an object that already has a field is refused and the first code stays, as
    // the style's code below confirms. To change it, the old field must be removed first.
    EXPECT_EQ(kodbSetTextFieldFromCode(mtext.get(), u"other"), Tarn::eAlreadyInDb);
    ASSERT_EQ(style.setDefaultMText(mtext.get()), Tarn::eOk);
    EXPECT_EQ(codeOf(style), u"Tag %<\\Answer>%");
    const std::unique_ptr<KoDbMText> made(style.defaultMText());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(codeOf(*made), u"Tag %<\\Answer>%");

    // A template text without a field leaves the style none.
    const auto plain = std::make_unique<KoDbMText>();
    ASSERT_EQ(style.setDefaultMText(plain.get()), Tarn::eOk);
    EXPECT_EQ(codeOf(style), u"");
    const std::unique_ptr<KoDbMText> remade(style.defaultMText());
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(codeOf(*remade), u"");
}

TEST_F(ObjectTextFields, FieldsOfAnObjectOutsideTheDrawingAreEvaluatedWhereTheyAre)
{
    auto mtext = std::make_unique<KoDbMText>();
    ASSERT_EQ(kodbSetTextFieldFromCode(mtext.get(), u"%<\\Answer>% and %<\\Answer>%"), Tarn::eOk);
    // Both counts start at -1, so a call that returns eOk without writing them is noticed.
    std::int32_t found = -1;
    std::int32_t evaluated = -1;
    // The name "text" finds the field kept as "TEXT", so case does not matter. Two codes stand in
    // the contents, and both counts are 2: the children are counted, not the field that holds
    // them. A name that matches nothing is still eOk, with 0 found.
    EXPECT_EQ(kodbEvaluatePendingFields(mtext.get(), KoDbField::kDemand, u"text", &drawing, &found, &evaluated),
              Tarn::eOk);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(evaluated, 2);
    EXPECT_EQ(kodbEvaluatePendingFields(mtext.get(), KoDbField::kDemand, u"OTHER", &drawing, &found, &evaluated),
              Tarn::eOk);
    EXPECT_EQ(found, 0);

    KoDbText* text = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(text, addText(u"%<\\Answer>%"), KoDb::kForRead), Tarn::eOk);
    // This text lies in the drawing, and although it has a "TEXT" field the call reports
    // eKeyNotFound: it serves objects that carry their fields with them.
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
    // A second drawing as the target. Checking the database of both the copy and its child shows
    // that the whole field tree moved over, with no child left pointing back into the first
    // drawing.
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
    // A null id and a null target are both answered with false. The copy made above is closed by
    // then, so reusing its id variable for the result does no harm.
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
    // Evaluated first, because what the legacy record must show is the result, "Area 42 m", and
    // not the code.
    ASSERT_EQ(field->evaluate(KoDbField::kDemand, &drawing), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
    struct Case
    {
        const char16_t* text;
        bool asField;
    };
    // Case is ignored when the code is compared, so "AREA %<\\answer>% M" matches, but the text
    // shown is the field's own "Area 42 m". Another evaluator id does not match, nor does the
    // shown text itself, which is no code.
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
    // Lists the evaluator ids of the children in order, or nothing when the object has no "TEXT"
    // field. The ids alone tell which old field went where, so no evaluation is needed and ids
    // unknown to the loader will do.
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
    // The new text has two codes, Old and New. From the start they become Answer and Other, the
    // source's fields in turn. Otherwise the first becomes Other, the source's second field, and
    // the second, with none left to take, keeps its own id New.
    for (const Case& c : {Case{true, {u"Answer", u"Other"}}, Case{false, {u"Other", u"New"}}}) {
        KoDbMText target;
        ASSERT_EQ(kodbRebuildTextField(&source, &target, u"W %<\\Old>%\\XH %<\\New>%", c.fromStart), Tarn::eOk);
        EXPECT_EQ(evaluators(target), c.children) << c.fromStart;
        ASSERT_EQ(kodbRebuildTextField(&source, &target, u"plain", c.fromStart), Tarn::eOk);
        EXPECT_TRUE(evaluators(target).empty()) << "a text without fields takes the field away";
        EXPECT_FALSE(target.hasFields());
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(evaluators(source), (std::vector<std::u16string>{u"Answer", u"Other"})) << "the source is unchanged";
}
