// Texts and MTexts that take their text from a field.

#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/fields/values/field_codes.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "fields/objects/field_imp.h"
#include "text/entities/mtext/mtext_fields.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// "Answer" gives 42.
class AnswerEvaluator : public KoFdFieldEvaluator
{
public:
    // The arguments other than the result are ignored, so the value is the same for each field,
    // context and database. Both the value and the success status are set, and the tests see 42
    // wherever the code has been evaluated.
    Tarn::ErrorStatus evaluate(KoDbField*, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        KoFdFieldValue value(std::int32_t{42});
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
};

class AnswerLoader : public KoFdFieldEvaluatorLoader
{
public:
    // Hands out its own member, so the evaluator lives as long as the loader and must not be
    // deleted by the receiver. Codes with another id get null.
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        return std::u16string(id) == u"Answer" ? &evaluator : nullptr;
    }
    AnswerEvaluator evaluator;
};

/// Corrects "wrod" and remembers every run it was handed.
class SpellingHost : public kodb::test::TestHost
{
public:
    bool hasSpellCheck(const KoDbDatabase*) override { return true; }
    // The run is both input and output. It is written down before it is changed, so runs holds the
    // text as it was handed over. The result is 1 for a corrected run and 0 for one left as it is.
    std::int32_t checkSpelling(const KoDbDatabase*, KoString& run) override
    {
        runs.emplace_back(run.kwszPtr());
        // The blank belongs to the run: in "wrod %<\\Answer>%" the text before the field code is
        // "wrod " with its space, and the correction has to give the space back.
        if (std::u16string(run.kwszPtr()) == u"wrod ") {
            run = u"word ";
            return 1;
        }
        return 0;
    }
    std::vector<std::u16string> runs;
};

class TextFields : public testing::Test
{
protected:
    // The loader is registered by address and taken out again in TearDown, before the fixture
    // destroys it.
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    // Opens the object, for write unless told otherwise, and leaves closing it to the caller. A
    // failed open is only recorded as a failure and does not stop the test that called.
    template <typename T>
    T* open(KoDbObjectId id, KoDb::OpenMode mode = KoDb::kForWrite)
    {
        T* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode), Tarn::eOk);
        return object;
    }

    // Evaluates the object's "TEXT" field in the drawing.
    void evaluate(const KoDbObject& object)
    {
        KoDbField* field = nullptr;
        // An assertion here ends this helper but not the test that called it; it keeps the null
        // pointer below from being used when the object has no field.
        ASSERT_EQ(object.getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(field->evaluate(KoDbField::kDemand, &drawing), Tarn::eOk);
        EXPECT_EQ(field->close(), Tarn::eOk);
    }

    // The host is built first and destroyed last, so it outlives the drawing that is made after
    // it.
    SpellingHost host;
    AnswerLoader loader;
    KoDbDatabase drawing{true, true};
};

// Asks for the id only, so no field is opened and nothing has to be closed. It answers for objects
// outside a drawing as well, where just the status counts and not the id.
bool hasTextField(const KoDbObject& object)
{
    KoDbObjectId id;
    return object.getField(u"TEXT", id) == Tarn::eOk;
}

} // namespace

// Follows one text through the ways its string can be set: a code makes the field, the shown
// result leaves it alone, plain words and an empty string remove it. The string setter thus
// decides about the field each time it is called.
TEST_F(TextFields, ATextStringWithAFieldCodeBecomesTheTextsField)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* text = open<KoDbText>(id);
    ASSERT_EQ(text->setTextString(u"Area %<\\Answer>% m"), Tarn::eOk);
    EXPECT_TRUE(hasTextField(*text));
    evaluate(*text);
    EXPECT_EQ(std::u16string(text->textStringConst()), u"Area 42 m");

    // The string that the field shows already keeps the field; another one becomes its code.
    ASSERT_EQ(text->setTextString(u"Area 42 m"), Tarn::eOk);
    EXPECT_TRUE(hasTextField(*text));
    ASSERT_EQ(text->setTextString(u"Plain"), Tarn::eOk);
    EXPECT_FALSE(hasTextField(*text)) << "a field left without children is dissolved";
    EXPECT_EQ(std::u16string(text->textStringConst()), u"Plain");

    ASSERT_EQ(text->setTextString(u"%<\\Answer>%"), Tarn::eOk);
    ASSERT_TRUE(hasTextField(*text));
    // The field has not been evaluated here, and an empty string still removes it, so the shortcut
    // for a string already shown does not apply.
    ASSERT_EQ(text->setTextString(u""), Tarn::eOk);
    EXPECT_FALSE(hasTextField(*text));
    EXPECT_EQ(std::u16string(text->textStringConst()), u"");
    EXPECT_EQ(text->close(), Tarn::eOk);
}

TEST_F(TextFields, TextsWithFieldsCompareTheirCodes)
{
    auto add = [&](const char16_t* string) {
        auto* text = new KoDbText;
        EXPECT_EQ(text->setTextString(string), Tarn::eOk);
        return kodb::test::appendToBlock(drawing.currentSpaceId(), text);
    };
    // This text holds as plain characters what the other two show through their fields once
    // evaluated. With all three strings equal, only the fields can make the comparisons differ.
    const KoDbObjectId plain = add(u"Area 42 m");
    const KoDbObjectId first = add(u"x");
    const KoDbObjectId second = add(u"x");
    for (KoDbObjectId id : {first, second}) {
        KoDbText* text = open<KoDbText>(id);
        ASSERT_EQ(text->setTextString(u"Area %<\\Answer>% m"), Tarn::eOk);
        // Without this step the two texts would not yet show "Area 42 m", and the comparison with
        // the plain text would differ by its characters alone.
        evaluate(*text);
        EXPECT_EQ(text->close(), Tarn::eOk);
    }
    KoDbText* a = open<KoDbText>(first, KoDb::kForRead);
    KoDbText* b = open<KoDbText>(second, KoDb::kForRead);
    KoDbText* c = open<KoDbText>(plain, KoDb::kForRead);
    EXPECT_TRUE(a->hasSameText(*b));
    EXPECT_FALSE(a->hasSameText(*c)) << "the same characters, but only one takes them from a field";
    // Asked from both sides, because the text that has the field may be either the one asked or
    // the one given.
    EXPECT_FALSE(c->hasSameText(*a));
    for (KoDbText* t : {a, b, c})
        EXPECT_EQ(t->close(), Tarn::eOk);
}

TEST_F(TextFields, SettingAndModifyingTheFieldOfAText)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* text = open<KoDbText>(id);
    ASSERT_EQ(text->setTextString(u"before"), Tarn::eOk);
    KoDbObjectId fieldId;
    // A null field is refused before the text changes, so the old string is still there.
    EXPECT_EQ(text->setField(u"TEXT", nullptr, fieldId), Tarn::eInvalidInput);
    EXPECT_EQ(std::u16string(text->textStringConst()), u"before");

    // A field that asks to keep the string leaves it; any other takes its place.
    auto* keeping = new KoDbField(u"kept", true);
    const KoValue one(std::int32_t{1});
    ASSERT_EQ(keeping->setData(u"KOFD_FIELDTEXT_SKIPTEXTRESET", &one), Tarn::eOk);
    ASSERT_EQ(text->setField(u"TEXT", keeping, fieldId), Tarn::eOk);
    EXPECT_EQ(std::u16string(text->textStringConst()), u"before");
    EXPECT_EQ(keeping->close(), Tarn::eOk);

    auto* field = new KoDbField(u"Value %<\\Answer>%", true);
    // This second setField needs no removal of the first field: the new one takes its place under
    // the same name. The caller's pointer remains open after the call and is evaluated and closed
    // here.
    ASSERT_EQ(text->setField(u"TEXT", field, fieldId), Tarn::eOk);
    ASSERT_EQ(field->evaluate(KoDbField::kDemand, &drawing), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
    EXPECT_EQ(std::u16string(text->textStringConst()), u"Value 42");

    KoDbField* own = nullptr;
    ASSERT_EQ(text->getField(u"TEXT", own, KoDb::kForWrite), Tarn::eOk);
    // Of the two kinds of change tried here, 1 is handled and 2 is answered with
    // eNotImplementedYet. A null field is an input error.
    EXPECT_EQ(text->fieldModified(own, 2), Tarn::eNotImplementedYet);
    EXPECT_EQ(text->fieldModified(nullptr, 1), Tarn::eInvalidInput);
    // Set before the code is changed, so that the text ignores the new code and keeps "Value 42".
    // Passing null for the data further down takes the mark off again.
    ASSERT_EQ(own->setData(u"KOFD_FIELDTEXT_SKIPMODIFIED", &one), Tarn::eOk);
    ASSERT_EQ(own->setFieldCode(u"Other %<\\Answer>%"), Tarn::eOk);
    EXPECT_EQ(text->fieldModified(own, 1), Tarn::eOk);
    EXPECT_EQ(std::u16string(text->textStringConst()), u"Value 42") << "a skipped change changes nothing";
    ASSERT_EQ(own->setData(u"KOFD_FIELDTEXT_SKIPMODIFIED", nullptr), Tarn::eOk);
    ASSERT_EQ(own->evaluate(KoDbField::kDemand, &drawing), Tarn::eOk);
    // With the mark gone the field is evaluated and the text asked outright to take over its
    // result, which gives "Other 42".
    EXPECT_EQ(text->updateTextFromField(own), Tarn::eOk);
    EXPECT_EQ(std::u16string(text->textStringConst()), u"Other 42");
    EXPECT_EQ(own->close(), Tarn::eOk);

    // Removing the field leaves an empty string; the last result is not kept.
    EXPECT_EQ(text->removeField(u"TEXT"), Tarn::eOk);
    EXPECT_EQ(std::u16string(text->textStringConst()), u"");
    EXPECT_EQ(text->close(), Tarn::eOk);
}

TEST_F(TextFields, MTextContentsComeFromTheirField)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbMText);
    KoDbMText* mtext = open<KoDbMText>(id);
    // The paragraph code \\P is part of the field's code and comes through evaluation untouched,
    // while only the part between the markers is replaced by 42.
    EXPECT_EQ(mtext->setContents(u"Sum \\P%<\\Answer>%"), 0);
    ASSERT_TRUE(hasTextField(*mtext));
    evaluate(*mtext);
    // contents gives a new array that the caller owns; the unique_ptr for arrays frees it, and
    // reset frees the former one each time.
    std::unique_ptr<char16_t[]> contents(mtext->contents());
    EXPECT_EQ(std::u16string(contents.get()), u"Sum \\P42");

    // Contents without a field code take the field's place.
    EXPECT_EQ(mtext->setContents(u"Plain"), 0);
    EXPECT_FALSE(hasTextField(*mtext));
    contents.reset(mtext->contents());
    EXPECT_EQ(std::u16string(contents.get()), u"Plain");

    EXPECT_EQ(mtext->setContents(u"%<\\Answer>% each"), 0);
    ASSERT_TRUE(hasTextField(*mtext));
    evaluate(*mtext);
    // Converting keeps what the field shows, "42 each", as ordinary contents. This differs from
    // removeField below, after which the contents are empty.
    EXPECT_EQ(mtext->convertFieldToText(), Tarn::eOk);
    EXPECT_FALSE(hasTextField(*mtext));
    contents.reset(mtext->contents());
    EXPECT_EQ(std::u16string(contents.get()), u"42 each");

    EXPECT_EQ(mtext->setContents(u"%<\\Answer>%"), 0);
    EXPECT_EQ(mtext->removeField(u"TEXT"), Tarn::eOk);
    contents.reset(mtext->contents());
    EXPECT_EQ(std::u16string(contents.get()), u"");
    EXPECT_EQ(mtext->close(), Tarn::eOk);
}

// An MText outside any drawing keeps its field beside itself, and its contents come from that field all the same.
TEST_F(TextFields, TheContentsOfAnMTextOutsideADrawingComeFromItsField)
{
    KoDbMText loose;
    EXPECT_EQ(loose.setContents(u"Sum \\P%<\\Answer>%"), 0);
    ASSERT_TRUE(hasTextField(loose));
    // The evaluate helper is not used, because it closes the field afterwards, and the field of an
    // MText outside a drawing is not an open drawing object. The drawing is only handed over as
    // the one to evaluate in.
    KoDbField* field = nullptr;
    ASSERT_EQ(loose.getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(field->evaluate(KoDbField::kDemand, &drawing), Tarn::eOk);
    std::unique_ptr<char16_t[]> contents(loose.contents());
    EXPECT_EQ(std::u16string(contents.get()), u"Sum \\P42");
}

// New contents take a field exactly when the field engine finds a code in them, also where markers stand without
// forming one.
TEST_F(TextFields, NewMTextContentsTakeAFieldWhereTheEngineFindsACode)
{
    // The strings hold markers alone, reversed, empty, nested or doubled. None has an expected
    // answer written next to it: the test asks only that the MText and the engine agree.
    const std::vector<std::u16string> cases = {
        u"plain",
        u"100%",
        u"open %< only",
        u"closed >% only",
        u"backwards >% then %<",
        u"%<\\Answer>%",
        u"a %<%<\\Answer>% b",
        u"%<>%",
        u"%<\\Answer",
        u"x >%%<\\Answer>%",
    };
    for (const std::u16string& contents : cases) {
        std::int32_t begin = 0;
        std::int32_t end = 0;
        const bool code = kodbFindField(contents.c_str(), 0, begin, end);
        // A new MText for each string, so that a field made by one case cannot be taken for the
        // field of the next.
        KoDbMText loose;
        (void)loose.setContents(contents.c_str());
        EXPECT_EQ(hasTextField(loose), code) << std::string(contents.begin(), contents.end());
    }
}

// The code is 40000 characters long and setField itself cuts it, to 32000, without an error. The
// field's own code is shortened, not just the contents of the MText, so the rest is lost.
TEST_F(TextFields, AModifiedFieldOfAnMTextIsCutToTheContentsLimit)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbMText);
    KoDbMText* mtext = open<KoDbMText>(id);
    auto* field = new KoDbField(std::u16string(40000, u'a').c_str(), true);
    KoDbObjectId fieldId;
    ASSERT_EQ(mtext->setField(u"TEXT", field, fieldId), Tarn::eOk);
    EXPECT_EQ(std::u16string(field->getFieldCode(KoDbField::kObjectReference)).size(), 32000u);
    EXPECT_EQ(mtext->fieldModified(field, 2), Tarn::eNotImplementedYet);
    const KoValue one(std::int32_t{1});
    ASSERT_EQ(field->setData(u"KOFD_FIELDTEXT_SKIPMODIFIED", &one), Tarn::eOk);
    // The mark set above keeps the following fieldModified from touching the field, so the code is
    // read back exactly as set here.
    ASSERT_EQ(field->setFieldCode(u"unchanged"), Tarn::eOk);
    EXPECT_EQ(mtext->fieldModified(field, 1), Tarn::eOk);
    EXPECT_EQ(std::u16string(field->getFieldCode(KoDbField::kObjectReference)), u"unchanged");
    EXPECT_EQ(field->close(), Tarn::eOk);
    EXPECT_EQ(mtext->close(), Tarn::eOk);
}

TEST_F(TextFields, AFieldTextChecksumTravelsThroughADrawingFile)
{
    auto* made = new KoDbText;
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), made);
    KoDbText* text = open<KoDbText>(id);
    ASSERT_EQ(text->setTextString(u"Area %<\\Answer>% m"), Tarn::eOk);
    evaluate(*text);
    // The handle finds the same text again in the database read back, whereas an object id is good
    // only for the database it came from.
    const KoDbHandle handle = text->objectId().handle();
    EXPECT_EQ(text->close(), Tarn::eOk);

    // Drawing files of two versions, and an exchange file (of the current version).
    const struct
    {
        KoDb::KoDbZsfVersion version;
        bool exchange;
    } files[] = {{KoDb::kZsfCurrent, false}, {KoDb::kZsf2004, false}, {KoDb::kZsfCurrent, true}};
    for (const auto& [version, exchange] : files) {
        SCOPED_TRACE(exchange ? "exchange" : "drawing");
        SCOPED_TRACE(version);
        // The folder is declared before the database, so the database is destroyed first and the
        // folder only after it.
        kodb::test::TempFolder folder;
        KoDbDatabase back(false, true);
        // The exchange case writes and reads by name through ztxOut and ztxIn; the drawing cases
        // go through the shared helper, which takes the version to save as.
        if (exchange) {
            const std::u16string name = folder.file("text.ztx");
            ASSERT_EQ(drawing.ztxOut(name.c_str()), Tarn::eOk);
            ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        } else {
            ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, version, folder, back));
        }
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, handle), Tarn::eOk);
        KoDbText* read = open<KoDbText>(backId, KoDb::kForRead);
        ASSERT_TRUE(hasTextField(*read)) << "a text that the file kept unchanged keeps its field";
        EXPECT_EQ(std::u16string(read->textStringConst()), u"Area 42 m");
        KoDbField* field = nullptr;
        ASSERT_EQ(read->getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
        // The sum is needed only between writing and reading. If it stayed on the field, a later
        // edit of the string would be measured against an old value.
        KoValue sum;
        EXPECT_EQ(field->getData(u"KOFD_FIELDTEXT_CHECKSUM", &sum), Tarn::eKeyNotFound)
            << "the reader takes the checksum off the field";
        EXPECT_EQ(field->close(), Tarn::eOk);
        EXPECT_EQ(read->close(), Tarn::eOk);
    }
}

TEST_F(TextFields, AStringEditedWithoutItsFieldGivesTheFieldItsText)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* text = open<KoDbText>(id);
    // The text holds "edited" and its field holds "kept". The skip mark is what lets the two
    // differ, since setField would otherwise replace the string.
    ASSERT_EQ(text->setTextString(u"edited"), Tarn::eOk);
    auto* field = new KoDbField(u"kept", true);
    const KoValue one(std::int32_t{1});
    ASSERT_EQ(field->setData(u"KOFD_FIELDTEXT_SKIPTEXTRESET", &one), Tarn::eOk);
    KoDbObjectId fieldId;
    ASSERT_EQ(text->setField(u"TEXT", field, fieldId), Tarn::eOk);
    // A sum that neither the string nor the field's text gives: another program changed the string.
    const KoValue recorded(1.0);
    ASSERT_EQ(field->setData(u"KOFD_FIELDTEXT_CHECKSUM", &recorded), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
    // Calls the check straight on the text's implementation object, which spares a round trip
    // through a file.
    kodb::checkFieldChecksum(*text->textImp(), KoDb::kZsfCurrent, true);
    EXPECT_FALSE(hasTextField(*text)) << "the field took the string and, without children, was dissolved";
    EXPECT_EQ(std::u16string(text->textStringConst()), u"edited");
    EXPECT_EQ(text->close(), Tarn::eOk);
}

TEST_F(TextFields, MTextFieldChecksumsTravelThroughDrawingFiles)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbMText);
    KoDbMText* mtext = open<KoDbMText>(id);
    EXPECT_EQ(mtext->setContents(u"Sum %<\\Answer>%"), 0);
    evaluate(*mtext);
    const KoDbHandle handle = mtext->objectId().handle();
    EXPECT_EQ(mtext->close(), Tarn::eOk);

    // The 2000 format records an older form of the sum as well; the reader takes every form off.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2004}) {
        kodb::test::TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, version, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, handle), Tarn::eOk);
        KoDbMText* read = open<KoDbMText>(backId, KoDb::kForRead);
        ASSERT_TRUE(hasTextField(*read));
        std::unique_ptr<char16_t[]> contents(read->contents());
        EXPECT_EQ(std::u16string(contents.get()), u"Sum 42");
        KoDbField* field = nullptr;
        ASSERT_EQ(read->getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
        KoValue sum;
        for (const char16_t* key : {u"KOFD_FIELDTEXT_CHECKSUM", u"KOFD_PRER18_FIELDTEXT_CHECKSUM"})
            EXPECT_EQ(field->getData(key, &sum), Tarn::eKeyNotFound) << version;
        // The field must give the shown text too, not only the MText, which shows that its result
        // came back from the file together with its code.
        EXPECT_EQ(std::u16string(field->getFieldCode(KoDbField::kEvaluatedText)), u"Sum 42");
        EXPECT_EQ(field->close(), Tarn::eOk);
        EXPECT_EQ(read->close(), Tarn::eOk);
    }
}

TEST_F(TextFields, MTextContentsEditedWithoutTheirFieldBecomeItsCode)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbMText);
    KoDbMText* mtext = open<KoDbMText>(id);
    auto* field = new KoDbField(u"kept", true);
    KoDbObjectId fieldId;
    // The field's plain code gives the sum check something to replace. The recorded 1.0 is then a
    // sum that the new contents do not give.
    ASSERT_EQ(mtext->setField(u"TEXT", field, fieldId), Tarn::eOk);
    const KoValue recorded(1.0);
    ASSERT_EQ(field->setData(u"KOFD_FIELDTEXT_CHECKSUM", &recorded), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
    // Written straight into the implementation object, past setContents, which would have updated
    // the field as well. This puts the MText in the state of one whose contents were edited
    // without its field.
    mtext->mtextImp()->contents = u"edited\nline";
    // True means that the contents were found changed and given to the field. Unlike a text in the
    // same situation, the MText keeps its field here even though it has no children.
    EXPECT_TRUE(kodb::checkMTextFieldChecksum(*mtext, false));
    ASSERT_EQ(mtext->getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
    // The contents hold a bare line feed, while the field's text ends its lines with a carriage
    // return and a line feed.
    EXPECT_EQ(std::u16string(field->getFieldCode(KoDbField::kEvaluatedText)), u"edited\r\nline");
    EXPECT_EQ(field->close(), Tarn::eOk);
    EXPECT_FALSE(kodb::checkMTextFieldChecksum(*mtext, false)) << "the sum was taken off";
    EXPECT_EQ(mtext->close(), Tarn::eOk);
}

// A field's code set from an MText's contents, when the field is made and when it is set again, holds carriage-return
// line ends.
TEST_F(TextFields, AFieldCodeSetFromContentsTakesCarriageReturnLineEnds)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbMText);
    KoDbMText* mtext = open<KoDbMText>(id);
    // The first contents make the field and the second ones set the code of that existing field.
    // The second also mixes both line ends, so an end that is already complete must be left as it
    // is.
    for (const char16_t* contents : {u"Sum %<\\Answer>%\nnext", u"Total %<\\Answer>%\nlast\r\nend"}) {
        EXPECT_EQ(mtext->setContents(contents), 0);
        KoDbField* field = nullptr;
        ASSERT_EQ(mtext->getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
        const std::u16string code = field->getFieldCode(KoDbField::kRawCode);
        EXPECT_NE(code.find(u"\r\n"), std::u16string::npos) << kodb::test::narrow(code);
        // Putting a carriage return before each line feed without looking would turn "\\r\\n" into
        // "\\r\\r\\n", which this rules out.
        EXPECT_EQ(code.find(u"\r\r"), std::u16string::npos);
        // Walks over all the line feeds. The position is tested before the character in front of
        // it is read, so a line feed at the very start fails the check and does not read outside
        // the string.
        for (std::size_t at = code.find(u'\n'); at != std::u16string::npos; at = code.find(u'\n', at + 1))
            EXPECT_TRUE(at > 0 && code[at - 1] == u'\r') << "a line feed at " << at;
        EXPECT_EQ(field->close(), Tarn::eOk);
    }
    EXPECT_EQ(mtext->close(), Tarn::eOk);
}

TEST_F(TextFields, TheSpellingOfATextWithAFieldIsThatOfTheFieldsCode)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* text = open<KoDbText>(id);
    // Only "wrod " is ordinary text here; the rest is the field code. The spelling must work on
    // the code, because a correction made in the shown string would be lost at the next
    // evaluation.
    ASSERT_EQ(text->setTextString(u"wrod %<\\Answer>%"), Tarn::eOk);
    EXPECT_EQ(text->correctSpelling(), 0);
    // The size is asserted and not just expected: a single run means that neither the markers nor
    // the evaluator id reached the speller.
    ASSERT_EQ(host.runs.size(), 1u) << "the field code is passed over";
    KoDbField* field = nullptr;
    ASSERT_EQ(text->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
    // The corrected code is evaluated anew before its text is read, which gives "word 42": the
    // correction kept the child in place.
    ASSERT_EQ(field->evaluate(KoDbField::kDemand, &drawing), Tarn::eOk);
    EXPECT_EQ(std::u16string(field->getFieldCode(KoDbField::kEvaluatedText)), u"word 42");
    EXPECT_EQ(field->close(), Tarn::eOk);
    EXPECT_EQ(text->close(), Tarn::eOk);
}

TEST_F(TextFields, AnEvaluatedFieldGivesTheTextItsStringAgain)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* text = open<KoDbText>(id);
    ASSERT_EQ(text->setTextString(u"Value %<\\Answer>%"), Tarn::eOk);
    evaluate(*text);
    // The text is told that its field was evaluated. The outcome depends on the children: a field
    // that has some is kept, one without any is dissolved into the string, as the second half
    // shows.
    EXPECT_EQ(text->fieldEvaluated(), Tarn::eOk);
    EXPECT_TRUE(hasTextField(*text)) << "a field with children stays";
    EXPECT_EQ(std::u16string(text->textStringConst()), u"Value 42");

    // A field that only holds text is turned into the text's own string.
    ASSERT_EQ(text->removeField(u"TEXT"), Tarn::eOk);
    auto* plain = new KoDbField(u"plain", true);
    KoDbObjectId fieldId;
    ASSERT_EQ(text->setField(u"TEXT", plain, fieldId), Tarn::eOk);
    EXPECT_EQ(plain->close(), Tarn::eOk);
    EXPECT_EQ(text->fieldEvaluated(), Tarn::eOk);
    EXPECT_FALSE(hasTextField(*text));
    EXPECT_EQ(std::u16string(text->textStringConst()), u"plain");
    EXPECT_EQ(text->close(), Tarn::eOk);
}

// A columned MText whose contents come from a field is not split for a file: its columns and its field come back.
TEST_F(TextFields, AColumnedMTextWithAFieldKeepsItsColumnsAndItsField)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbMText);
    KoDbMText* mtext = open<KoDbMText>(id);
    EXPECT_EQ(mtext->setContents(u"Sum %<\\Answer>% and some more words to fill two columns"), 0);
    ASSERT_EQ(mtext->setTextHeight(1.0), Tarn::eOk);
    ASSERT_EQ(mtext->setWidth(20.0), Tarn::eOk);
    // Two columns of 4 with a gap of 1 give a total width of 2 * 4 + 1 = 9, which is what the
    // MText read back must report in place of the 20 set before.
    ASSERT_EQ(mtext->setStaticColumns(4.0, 1.0, 2), Tarn::eOk);
    ASSERT_EQ(mtext->setHeight(3.0), Tarn::eOk);
    evaluate(*mtext);
    const KoDbHandle handle = mtext->objectId().handle();
    EXPECT_EQ(mtext->close(), Tarn::eOk);
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        kodb::test::TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, version, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, handle), Tarn::eOk);
        KoDbMText* read = open<KoDbMText>(backId, KoDb::kForRead);
        ASSERT_TRUE(hasTextField(*read));
        std::unique_ptr<char16_t[]> contents(read->contents());
        // The whole sentence has to come back in this one MText; had it been split by columns,
        // only a part of the words would be found here.
        EXPECT_EQ(std::u16string(contents.get()), u"Sum 42 and some more words to fill two columns") << version;
        std::int32_t count = 0;
        ASSERT_EQ(read->getColumnCount(count), Tarn::eOk);
        EXPECT_EQ(count, 2);
        EXPECT_DOUBLE_EQ(read->width(), 9.0);
        EXPECT_EQ(read->close(), Tarn::eOk);
    }
}

/// Writes down the fields that it is told are drawn.
class DrawnFields : public TarnInternalServices
{
public:
    // Keeps the pointers in the order told, null included. They are not owned and serve only to be
    // compared with the address of a known field.
    void fieldBeingDrawn(KoGiContext*, const KoDbField* field) override { told.push_back(field); }
    std::vector<const KoDbField*> told;
};

// While a text draws the text of its field, the host's internal services know that field; a field that stands for
// a definition's text is passed over, and the stored string drawn.
TEST_F(TextFields, TheHostLearnsWhichFieldATextDraws)
{
    DrawnFields services;
    host.setInternalServices(&services);
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* text = open<KoDbText>(id);
    ASSERT_EQ(text->setTextString(u"Area %<\\Answer>% m"), Tarn::eOk);
    KoDbField* field = nullptr;
    ASSERT_EQ(text->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
    // Remembered for its address alone; the field is closed on the next line and not reached
    // through this pointer again.
    const KoDbField* expected = field;
    EXPECT_EQ(field->close(), Tarn::eOk);
    std::unique_ptr<kodb::test::RecordingDraw> draw = std::make_unique<kodb::test::RecordingDraw>();
    auto* imp = static_cast<KoDbImpText*>(text->imp());
    // The code is put into the stored string directly, since setTextString would take it as a new
    // code for the field. Drawing then finds a string that still holds a code and turns to the
    // field for the text.
    imp->string = u"Area %<\\Answer>% m";
    (void)text->worldDraw(draw.get());
    // The field is named while its text is drawn, and the null after it says that no field is
    // being drawn any more.
    EXPECT_EQ(services.told, (std::vector<const KoDbField*>{expected, nullptr}));
    // The field has not been evaluated, so "----" stands in the place of its result. Drawing also
    // writes this text back into the stored string, which is why the next draw finds no code.
    EXPECT_EQ(imp->string, u"Area ---- m");
    // Shown once, the text draws its string and no field.
    services.told.clear();
    (void)text->worldDraw(draw.get());
    EXPECT_EQ(services.told, (std::vector<const KoDbField*>{nullptr, nullptr}));

    ASSERT_EQ(text->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
    const KoValue one(std::int32_t{1});
    // With this mark the field no longer supplies the text. The string gets a code again below, so
    // only the mark can be the reason that no field is told and that the string stays as stored.
    ASSERT_EQ(field->setData(u"KOFD_FIELDTEXT_ATTDEF", &one), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
    imp->string = u"Tag %<\\Answer>%";
    services.told.clear();
    (void)text->worldDraw(draw.get());
    EXPECT_EQ(services.told, (std::vector<const KoDbField*>{nullptr, nullptr}));
    EXPECT_EQ(imp->string, u"Tag %<\\Answer>%");
    EXPECT_EQ(text->close(), Tarn::eOk);
    // The services object lives on this test's stack, so the host must let go of it before the
    // test ends.
    host.setInternalServices(nullptr);
}

TEST_F(TextFields, ATextLearnsOfANewCodeOfItsField)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* text = open<KoDbText>(id);
    auto* field = new KoDbField(u"Value %<\\Answer>%", true);
    KoDbObjectId fieldId;
    // The text and the field are both closed before the field is opened again alone, so that the
    // change can only reach the text by way of the field's owners.
    ASSERT_EQ(text->setField(u"TEXT", field, fieldId), Tarn::eOk);
    ASSERT_EQ(field->evaluate(KoDbField::kDemand, &drawing), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
    EXPECT_EQ(text->close(), Tarn::eOk);

    // The field's owner is the text's field dictionary; the walk passes it and tells the text through its hook.
    field = open<KoDbField>(fieldId);
    // No call is made on the text: setting the code and closing the field is enough for it to show
    // "Plain words". The new code has no children, so there is nothing to evaluate either.
    ASSERT_EQ(field->setFieldCode(u"Plain words", KoDbField::kTextField), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
    text = open<KoDbText>(id, KoDb::kForRead);
    EXPECT_EQ(std::u16string(text->textStringConst()), u"Plain words");
    EXPECT_EQ(text->close(), Tarn::eOk);

    // A field of no object, and a field whose owner is a field, are told apart.
    KoDbField alone(u"x", true);
    // A field that belongs to no object has nobody to tell, which is an error of its own, apart
    // from the null field.
    EXPECT_EQ(kodbNotifyFieldChanged(&alone), Tarn::eInvalidOwnerObject);
    EXPECT_EQ(kodbNotifyFieldChanged(nullptr), Tarn::eInvalidInput);
    auto* parent = new KoDbField(u"Outer %<\\Answer>%", true);
    text = open<KoDbText>(id);
    ASSERT_EQ(text->setField(u"TEXT", parent, fieldId), Tarn::eOk);
    KoDbField* child = nullptr;
    ASSERT_EQ(parent->getChild(0, child, KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId childId = child->objectId();
    EXPECT_EQ(child->close(), Tarn::eOk);
    EXPECT_EQ(parent->close(), Tarn::eOk);
    EXPECT_EQ(text->close(), Tarn::eOk);
    child = open<KoDbField>(childId);
    // The owner of this child is the outer field and not an object that shows text. The call
    // answers eNotApplicable and does not climb further to the text.
    EXPECT_EQ(kodbNotifyFieldChanged(child), Tarn::eNotApplicable);
    EXPECT_EQ(child->close(), Tarn::eOk);
}

TEST_F(TextFields, TextsGiveTheirStringWithTheCodeOfTheirField)
{
    const KoDbObjectId withField = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* text = open<KoDbText>(withField);
    ASSERT_EQ(text->setTextString(u"=%<\\Answer>% m"), Tarn::eOk);
    evaluate(*text);
    ASSERT_EQ(std::u16string(text->textStringConst()), u"=42 m");
    KoString stored;
    // The stored string shows 42, but the result has the code back in its place: "=42 m" becomes
    // "=%<\\Answer>% m", with the characters around the code unchanged.
    ASSERT_TRUE(kodbGetTextWithFieldCodes(text, stored));
    EXPECT_EQ(std::u16string(stored.kwszPtr()), u"=%<\\Answer>% m");
    // This form returns a new array that the caller owns, or null for a null object, as checked
    // below.
    const std::unique_ptr<char16_t[]> copy(kodbTextStringWithFieldCodes(text));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy.get()), u"=%<\\Answer>% m");
    EXPECT_EQ(text->close(), Tarn::eOk);

    const KoDbObjectId plainId = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* plain = open<KoDbText>(plainId);
    ASSERT_EQ(plain->setTextString(u"x"), Tarn::eOk);
    ASSERT_TRUE(kodbGetTextWithFieldCodes(plain, stored));
    EXPECT_EQ(std::u16string(stored.kwszPtr()), u"x");
    EXPECT_EQ(plain->close(), Tarn::eOk);

    const KoDbObjectId mtextId = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbMText);
    KoDbMText* mtext = open<KoDbMText>(mtextId);
    // Contents with format codes but no field come back as stored, with the codes in them and not
    // as the reader would see them.
    ASSERT_EQ(mtext->setContents(u"\\LUnder\\l"), 0);
    ASSERT_TRUE(kodbGetTextWithFieldCodes(mtext, stored));
    EXPECT_EQ(std::u16string(stored.kwszPtr()), u"\\LUnder\\l");
    EXPECT_EQ(mtext->close(), Tarn::eOk);

    // On a null object the call returns false and leaves the caller's string as it was.
    stored = u"kept";
    EXPECT_FALSE(kodbGetTextWithFieldCodes(nullptr, stored));
    EXPECT_EQ(std::u16string(stored.kwszPtr()), u"kept");
    EXPECT_EQ(kodbTextStringWithFieldCodes(nullptr), nullptr);

    // An expression escaped for an object is tested as that object stores it.
    KoString shown(u"=42 m");
    // Both strings start with an equals sign, so the string alone does not decide. The first
    // object stores one that starts so and gets the apostrophe in front; the second stores "x",
    // and "=1" is left as it is.
    ASSERT_EQ(kodbEscapeExpression(shown, withField), Tarn::eOk);
    EXPECT_EQ(std::u16string(shown.kwszPtr()), u"'=42 m");
    KoString formula(u"=1");
    ASSERT_EQ(kodbEscapeExpression(formula, plainId), Tarn::eOk);
    EXPECT_EQ(std::u16string(formula.kwszPtr()), u"=1") << "the object stores no formula";
}

TEST_F(TextFields, TheTextHookServesTextsAlone)
{
    KoDbFieldHookText hook;
    // A dictionary stands for any database object that is not a text: null gives eInvalidInput,
    // the wrong class eNotThatKindOfClass.
    KoDbDictionary other;
    KoDbField field(u"x", true);
    EXPECT_EQ(hook.updateFields(nullptr, 0), Tarn::eInvalidInput);
    EXPECT_EQ(hook.updateFields(&other, KoDbField::kDemand), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(hook.convertFieldsToText(&other), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(hook.fieldChanged(&other, &field, 1), Tarn::eNotThatKindOfClass);
    KoDbText text;
    // Here the object is of the right class, so the null field is what the call refuses.
    EXPECT_EQ(hook.fieldChanged(&text, nullptr, 1), Tarn::eInvalidInput);
}

TEST_F(TextFields, AnObjectsTextFieldTakesTheChecksumOfAText)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* text = open<KoDbText>(id);
    KoDbField* field = nullptr;
    // A text without a field is eNotApplicable and null is eInvalidInput. The checksum setter
    // reports the missing field by returning false, since it has nowhere to store a sum.
    EXPECT_EQ(kodbGetTextField(text, field), Tarn::eNotApplicable);
    EXPECT_EQ(kodbGetTextField(nullptr, field), Tarn::eInvalidInput);
    EXPECT_FALSE(kodbSetFieldTextChecksum(text, u"abc"));

    ASSERT_EQ(text->setTextString(u"Value %<\\Answer>%"), Tarn::eOk);
    // The sum is taken from the string passed in, not from what the text shows: "abc" gives 97 +
    // 196 + 297 = 590. Because of the positions, the same letters in another order give another
    // sum.
    EXPECT_TRUE(kodbSetFieldTextChecksum(text, u"abc"));
    ASSERT_EQ(kodbGetTextField(text, field), Tarn::eOk);
    KoValue sum;
    ASSERT_EQ(field->getData(u"KOFD_FIELDTEXT_CHECKSUM", &sum), Tarn::eOk);
    EXPECT_EQ(static_cast<double>(sum), 97.0 + 2 * 98.0 + 3 * 99.0); // each character by its position
    EXPECT_EQ(field->close(), Tarn::eOk);
    EXPECT_EQ(text->close(), Tarn::eOk);
}

TEST_F(TextFields, AFieldEvaluatingItsChildrenLetsThemFindTheirText)
{
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbText);
    KoDbText* text = open<KoDbText>(id);
    ASSERT_EQ(text->setTextString(u"Value %<\\Answer>%"), Tarn::eOk);
    KoDbField* field = nullptr;
    ASSERT_EQ(text->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
    // The text is closed while its field stays open for write, so a child that walks up to the
    // text during evaluation does not find it held open by the test.
    EXPECT_EQ(text->close(), Tarn::eOk);

    // The children are evaluated while the field is open for read only, so that a child that changed can walk up
    // through it to the text that shows it.
    kodb::fields::EvalRecord record;
    record.context = KoDbField::kDemand;
    record.database = &drawing;
    EXPECT_EQ(kodb::fields::evaluateField(field, record, kodb::fields::kSingleMode), Tarn::eOk);
    // The field was open for write when it was handed over and must be so again on return,
    // although it was open only for read in between. Callers may go on writing to it and still
    // have to close it.
    EXPECT_TRUE(field->isWriteEnabled());
    // Counts the single child and not the field that holds it. The owner recorded is the text,
    // reached from the child through the field, and it is listed once.
    EXPECT_EQ(record.evaluated, 1);
    EXPECT_EQ(record.owners, std::vector<KoDbObjectId>{id});
    EXPECT_EQ(field->close(), Tarn::eOk);
}
