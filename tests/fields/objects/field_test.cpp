/*
 * Checks fields from their code to their place in a drawing: how a code is split into evaluator,
 * format and children, what text is shown before and after evaluation, and how data and hyperlinks
 * are kept. Further tests follow fields through files of both formats, through clones and copies,
 * and through the drawing's field list, including runs where an allocation fails. One evaluator,
 * picked by id through a loader registered with the shared engine, supplies the values. Fields
 * outside a drawing are plain local objects, while those inside are opened by id and must be
 * closed before they are opened again or the drawing is saved.
 */
#include "support/test_host.h"

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/hyperlink.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/fields/values/value.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/hyperlink_services.h"
#include "fields/objects/field_imp.h"
#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Null is turned into an empty text, because a std::u16string may not be built from a null
// pointer.
std::u16string text(const char16_t* s)
{
    return s ? s : u"";
}

/// "Answer" gives 42, "Echo" the rest of its code with its children evaluated, "Refuse" an error; all count.
class TestEvaluator : public KoFdFieldEvaluator
{
public:
    // One object serves three ids and chooses by the id of the field it is given. The refusing
    // branch returns before the common line that reports success, so its own status, code and
    // message are not overwritten.
    Tarn::ErrorStatus evaluate(KoDbField* field, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        ++evaluations;
        const std::u16string id = field->evaluatorId();
        if (id == u"Answer") {
            KoFdFieldValue value(std::int32_t{42});
            (void)result->setFieldValue(&value);
        } else if (id == u"Echo") {
            // Without its options and with its children replaced by their texts, the code \Echo \f
            // "%tc1" nested %<\Answer>% gives "nested 42". The format option takes no part here;
            // it is applied later, when the field makes its text.
            KoFdFieldValue value(field->getFieldCode(KoDbField::kStripOptions | KoDbField::kEvaluatedChildren));
            (void)result->setFieldValue(&value);
        } else {
            (void)result->setEvaluationStatus(8, 7, u"refused");
            return Tarn::eInvalidInput;
        }
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }

    // Counts calls for the three ids together, so a test can show that a barred evaluation did not
    // reach the evaluator.
    int evaluations = 0;
};

class TestLoader : public KoFdFieldEvaluatorLoader
{
public:
    // An id outside the three gets null, which is how the tests make a field whose evaluator
    // cannot be found. The pointer refers to a member, so the loader must stay alive while it is
    // registered.
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        const std::u16string name = id;
        return name == u"Answer" || name == u"Echo" || name == u"Refuse" ? &evaluator : nullptr;
    }

    TestEvaluator evaluator;
};

// The databases are locals of the test bodies and are destroyed before TearDown takes the loader
// from the engine. Fields can thus still find their evaluator while a drawing closes.
class Fields : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    kodb::test::TestHost host;
    TestLoader loader;
};

} // namespace

// Without an evaluator a field holds the room of its value with "#" until an evaluation succeeds; a value shows its
// text, an empty one "----".
TEST_F(Fields, AFieldWithoutEvaluatorShowsHashesUntilItsValueComes)
{
    KoDbField field;
    // Works on the implementation object, since the cached length of the text cannot be set
    // through the field itself.
    KoDbImpField& imp = *impOf(&field);
    KoString shown;
    EXPECT_EQ(imp.getDisplayText(shown), Tarn::eOk);
    EXPECT_EQ(text(shown.kwszPtr()), u"####");
    // The cached length is the number of "#" signs shown: 2 gives two and 5 gives five. While
    // nothing is cached, four are shown.
    imp.cachedTextLength = 2;
    EXPECT_EQ(imp.getDisplayText(shown), Tarn::eOk);
    EXPECT_EQ(text(shown.kwszPtr()), u"##");
    imp.cachedTextLength = 5;
    EXPECT_EQ(imp.getDisplayText(shown), Tarn::eOk);
    EXPECT_EQ(text(shown.kwszPtr()), u"#####");
    EXPECT_EQ(text(field.getValue()), u"#####");
    // Setting the status by hand has the effect of a successful run that produced no value, so the
    // hashes give way to the four dashes of an empty value.
    imp.evaluationStatus = KoDbField::kSuccess;
    EXPECT_EQ(imp.getDisplayText(shown), Tarn::eOk);
    EXPECT_EQ(text(shown.kwszPtr()), u"----");
    const KoValue seven(std::int32_t{7});
    // A value set directly is shown at once, without an evaluator and without another evaluation.
    ASSERT_EQ(field.setValue(&seven), Tarn::eOk);
    EXPECT_EQ(imp.getDisplayText(shown), Tarn::eOk);
    EXPECT_EQ(text(shown.kwszPtr()), u"7");
}

TEST_F(Fields, ACodeOfOneFieldGivesItsEvaluatorAndFormat)
{
    KoDbField field;
    // The code is kept as it was written, with its format option, and the format is also read out
    // of it. The raw form drops the outer markers and the form with kAddMarkers puts them back.
    ASSERT_EQ(field.setFieldCode(u"%<\\Answer \\f \"%lu2\">%"), Tarn::eOk);
    EXPECT_EQ(text(field.evaluatorId()), u"Answer");
    EXPECT_EQ(text(field.getFormat()), u"%lu2");
    EXPECT_EQ(text(field.getFieldCode(KoDbField::kRawCode)), u"\\Answer \\f \"%lu2\"");
    EXPECT_EQ(text(field.getFieldCode(KoDbField::kAddMarkers)), u"%<\\Answer \\f \"%lu2\">%");
    EXPECT_FALSE(field.isTextField());
    EXPECT_EQ(field.childCount(), 0);
    // Setting a code does not evaluate it. The field is marked as modified, and the evaluation
    // below clears that mark and sets the one for evaluated.
    EXPECT_EQ(field.evaluationStatus(), KoDbField::kNotYetEvaluated);
    EXPECT_TRUE(field.state() & KoDbField::kModified);
    // Equal ids are one interned text.
    KoDbField other(u"%<\\Answer>%", false);
    // This compares two pointers and not two texts. Code may rely on equal ids having equal
    // addresses.
    EXPECT_EQ(other.evaluatorId(), field.evaluatorId());
    EXPECT_EQ(text(field.getValue()), u"----");

    std::int32_t found = 0;
    std::int32_t evaluated = 0;
    // A field outside a drawing can be evaluated with a null database. It counts itself, so found
    // and evaluated are 1 for a field without children.
    ASSERT_EQ(field.evaluate(KoDbField::kDemand, nullptr, &found, &evaluated), Tarn::eOk);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(field.evaluationStatus(), KoDbField::kSuccess);
    EXPECT_EQ(text(field.getValue()), u"42.0000"); // the value formatted with the field's format
    EXPECT_TRUE(field.state() & KoDbField::kEvaluated);
    EXPECT_FALSE(field.state() & KoDbField::kModified);
    KoValue value;
    ASSERT_EQ(field.getValue(value), Tarn::eOk);
    // The format touches the shown text and not the value: the text is 42.0000 and the value is
    // still the integer 42.
    EXPECT_EQ(static_cast<std::int32_t>(value), 42);
}

TEST_F(Fields, TextWithEmbeddedFieldsKeepsThemAsChildren)
{
    KoDbField field(u"Total: %<\\Answer>% m and %<\\Echo \\f \"%tc1\" nested %<\\Answer>%>%", true);
    EXPECT_TRUE(field.isTextField());
    // There are three codes in the text but two children, because the second "Answer" stands
    // inside "Echo" and belongs to that field.
    ASSERT_EQ(field.childCount(), 2);
    const std::u16string stored = field.getFieldCode(KoDbField::kRawCode);
    // In the stored code a child is replaced by a reference to the child object. The child's own
    // code is therefore gone from the raw text and has to be put back in when the expanded code is
    // asked for.
    EXPECT_EQ(stored.find(u"\\Answer"), std::u16string::npos);
    EXPECT_NE(stored.find(u"%<\\_FldPtr "), std::u16string::npos);
    KoDbField* child = nullptr;
    ASSERT_EQ(field.getChild(0, child, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(text(child->getFieldCode(KoDbField::kRawCode)), u"\\Answer");
    ASSERT_EQ(field.getChild(1, child, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(child->childCount(), 1);
    // With two children the valid indexes are 0 and 1, and an index past the end is refused.
    EXPECT_EQ(field.getChild(2, child, KoDb::kForRead), Tarn::eInvalidInput);
    // The expanded code reads as it was typed.
    EXPECT_EQ(text(field.getFieldCode()), u"Total: %<\\Answer>% m and %<\\Echo \\f \"%tc1\" nested %<\\Answer>%>%");

    ASSERT_EQ(field.evaluate(KoDbField::kDemand), Tarn::eOk);
    EXPECT_EQ(field.evaluationStatus(), KoDbField::kSuccess);
    // The children come first: "Answer" gives 42, and "Echo" gives "nested 42", which its format
    // turns into NESTED 42. The parent then sets both texts into its own, and so holds a string.
    EXPECT_EQ(text(field.getValue()), u"Total: 42 m and NESTED 42");
    EXPECT_EQ(field.dataType(), KoValue::kTypeString);

    // Keeping a child whose evaluated text still stands in the new text.
    ASSERT_EQ(field.getChild(0, child, KoDb::kForRead), Tarn::eOk);
    // The text 42 of the first child occurs in the new text, so that child is kept. NESTED 42 does
    // not occur in it, so the second child goes, which leaves one of two.
    ASSERT_EQ(field.setFieldCode(u"Now 42 only", KoDbField::kPreserveFields), Tarn::eOk);
    EXPECT_EQ(field.childCount(), 1);
    // Without the flag the children are not looked for in the new text, and a text without codes
    // ends up with none.
    ASSERT_EQ(field.setFieldCode(u"Plain text", 0), Tarn::eOk);
    EXPECT_EQ(field.childCount(), 0);
}

TEST_F(Fields, ContextsAndEvaluatorFailures)
{
    KoDbField field(u"%<\\Answer>%", false);
    EXPECT_TRUE(field.mayEvaluate(KoDbField::kOpen));
    // With option 0 the demand context is barred, yet preview stays allowed. Setting kDemand
    // afterwards permits that context and still bars opening.
    ASSERT_EQ(field.setEvaluationOption(0), Tarn::eOk);
    EXPECT_FALSE(field.mayEvaluate(KoDbField::kDemand));
    EXPECT_TRUE(field.mayEvaluate(KoDbField::kPreview));
    ASSERT_EQ(field.setEvaluationOption(KoDbField::kDemand), Tarn::eOk);
    EXPECT_TRUE(field.mayEvaluate(KoDbField::kDemand));
    EXPECT_FALSE(field.mayEvaluate(KoDbField::kOpen));
    std::int32_t found = 0;
    std::int32_t evaluated = 0;
    // A context that is not allowed is no error. The field is found and passed over, which gives
    // eOk, found 1 and evaluated 0.
    ASSERT_EQ(field.evaluate(KoDbField::kOpen, nullptr, &found, &evaluated), Tarn::eOk);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(loader.evaluator.evaluations, 0);

    // An evaluator that refuses reports through the result.
    KoDbField refused(u"%<\\Refuse>%", false);
    // The evaluator returned an error, but the call on the field still answers eOk. A caller has
    // to ask the field for its evaluation status to learn of the failure.
    ASSERT_EQ(refused.evaluate(KoDbField::kDemand), Tarn::eOk);
    std::int32_t code = 0;
    char16_t* message = nullptr;
    EXPECT_EQ(refused.evaluationStatus(&code, &message), 8);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(text(message), u"refused");
    // The message was handed out in a buffer that belongs to the caller.
    void* buffer = message;
    koutDelBuffer(buffer);
    // No evaluator: the compile step marks status 4; no id at all: status 16 and eInvalidKey.
    KoDbField unknown(u"%<\\Nobody>%", false);
    // The code parses well, but the loader knows no "Nobody". The failure is both returned and
    // kept in the field as its status.
    EXPECT_EQ(unknown.compile(), Tarn::eInvalidInput);
    EXPECT_EQ(unknown.evaluationStatus(), KoDbField::kEvaluatorNotFound);
    KoDbField bare;
    EXPECT_EQ(bare.evaluate(KoDbField::kDemand), Tarn::eInvalidKey);
    EXPECT_EQ(bare.evaluationStatus(), KoDbField::kNoEvaluatorId);
}

TEST_F(Fields, FieldsOfAnExternalReferenceFollowTheSettingOfTheHostDrawing)
{
    KoDbDatabase host(true, true);
    KoDbDatabase reference(true, true);
    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, reference.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* field = new KoDbField(u"%<\\Answer>%", false);
    KoDbObjectId id;
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"FIELD", field, id), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);
    ASSERT_EQ(host.setFieldEval(0), Tarn::eOk); // 0 counts as 32: only on demand
    EXPECT_TRUE(field->mayEvaluate(KoDbField::kOpen)) << "not attached yet: the reference's own setting";
    // Giving the reference a block of the host attaches it, and from then on the host's setting
    // decides. The same field that could be evaluated on opening a moment ago is now refused that
    // and allowed on demand.
    reference.imp()->setXrefBlockId(host.currentSpaceId());
    EXPECT_FALSE(field->mayEvaluate(KoDbField::kOpen));
    EXPECT_TRUE(field->mayEvaluate(KoDbField::kDemand));
    // Detached again, so that neither drawing is tied to the other when they are destroyed.
    reference.imp()->setXrefBlockId(KoDbObjectId::kNull);
    ASSERT_EQ(field->close(), Tarn::eOk);
}

TEST_F(Fields, DataAndHyperlinks)
{
    // The option holds four parts separated by "#": the name, the place inside it, the description
    // and the flags. The getter returns them in another order, with the description before the
    // place.
    KoDbField field(u"%<\\Answer \\href \"http://x#place#shown#3\">%", false);
    ASSERT_TRUE(field.hasHyperlink());
    char16_t* name = nullptr;
    char16_t* description = nullptr;
    char16_t* sub = nullptr;
    std::int32_t flags = 0;
    ASSERT_EQ(field.getHyperlink(name, description, sub, &flags), Tarn::eOk);
    EXPECT_EQ(text(name), u"http://x");
    EXPECT_EQ(text(sub), u"place");
    EXPECT_EQ(text(description), u"shown");
    EXPECT_EQ(flags, 3);
    for (void* p : {static_cast<void*>(name), static_cast<void*>(description), static_cast<void*>(sub)})
        koutDelBuffer(p);
    // An empty name together with an empty place takes the hyperlink away.
    ASSERT_EQ(field.setHyperlink(u"", nullptr, u""), Tarn::eOk);
    EXPECT_FALSE(field.hasHyperlink());

    KoValue five(std::int32_t{5});
    // A null value means removal, so for a key that was not set it answers eKeyNotFound. After the
    // key has been set, the same call below succeeds and the key is gone.
    EXPECT_EQ(field.setData(u"key", nullptr), Tarn::eKeyNotFound);
    EXPECT_EQ(field.setData(u"key", &five), Tarn::eOk);
    KoValue out;
    ASSERT_EQ(field.getData(u"key", &out), Tarn::eOk);
    EXPECT_EQ(static_cast<std::int32_t>(out), 5);
    // Data keys are matched with regard to case, unlike the names under which an object keeps its
    // fields.
    EXPECT_EQ(field.getData(u"KEY", &out), Tarn::eKeyNotFound);
    EXPECT_EQ(field.setData(u"key", nullptr), Tarn::eOk);
    EXPECT_EQ(field.getData(u"key", &out), Tarn::eKeyNotFound);
    EXPECT_EQ(field.setData(nullptr, &five), Tarn::eInvalidInput);
}

TEST_F(Fields, AFieldInADrawingKeepsItsHyperlinkWithItsObjectDataThroughFilesAndCopies)
{
    KoDbDatabase database(true, true);
    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* owner = new KoDbDictionary;
    KoDbObjectId ownerId;
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"OWNER", owner, ownerId), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);
    // The hyperlink that a field held outside the drawing moves to the drawing with it.
    auto* field = new KoDbField(u"%<\\Answer \\href \"http://x#place#shown#3\">%", false);
    KoDbObjectId fieldId;
    ASSERT_EQ(owner->setField(u"A", field, fieldId), Tarn::eOk);
    ASSERT_EQ(owner->close(), Tarn::eOk);
    // The hyperlink moved from the field's own store into the extended data of the object when it
    // joined the drawing. The list that xData returns belongs to the caller and is released here.
    resbuf* data = field->xData(u"PE_URL");
    ASSERT_NE(data, nullptr) << "kept where objects keep their hyperlinks";
    (void)koutRelRb(data);
    ASSERT_EQ(field->close(), Tarn::eOk);

    // Compares a link with the expected name; the place, the description and the flags are the
    // same throughout this test. It is used for fields inside and outside the drawing, since the
    // getter hides where the link is kept.
    auto expectLink = [&](KoDbField& f, const char16_t* expectedName) {
        char16_t* name = nullptr;
        char16_t* description = nullptr;
        char16_t* sub = nullptr;
        std::int32_t flags = 0;
        ASSERT_EQ(f.getHyperlink(name, description, sub, &flags), Tarn::eOk);
        EXPECT_EQ(text(name), expectedName);
        EXPECT_EQ(text(sub), u"place");
        EXPECT_EQ(text(description), u"shown");
        EXPECT_EQ(flags, 3);
        for (void* p : {static_cast<void*>(name), static_cast<void*>(description), static_cast<void*>(sub)})
            koutDelBuffer(p);
    };
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-field-links";
    std::filesystem::create_directories(folder);
    const std::u16string drawing = (folder / "links.zsf").u16string();
    ASSERT_EQ(database.saveAs(drawing.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(drawing.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    KoDbObjectId backId;
    // An object id is valid in its own database, while the handle is written to the file. The
    // field is therefore looked up in the new drawing by its old handle.
    ASSERT_EQ(back.getKoDbObjectId(backId, false, fieldId.handle()), Tarn::eOk);
    KoDbField* read = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(read, backId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_TRUE(read->hasHyperlink());
    expectLink(*read, u"http://x");

    // A copy outside the drawing holds it itself; a new link replaces the old one, and an empty one removes it.
    KoDbField copy;
    // The source keeps its link in extended data, but the copy has no drawing to keep it in. It
    // holds the link itself, and the changes made to the source below do not reach it.
    ASSERT_EQ(kodbCopyField(read, &copy), Tarn::eOk);
    expectLink(copy, u"http://x");
    ASSERT_EQ(read->setHyperlink(u"http://y", u"shown", u"place", 3), Tarn::eOk);
    expectLink(*read, u"http://y");
    ASSERT_EQ(read->setHyperlink(u"", nullptr, u""), Tarn::eOk);
    EXPECT_FALSE(read->hasHyperlink());
    // Removing the link leaves no extended data under this name, so a reader of the object's links
    // sees none either.
    data = read->xData(u"PE_URL");
    EXPECT_EQ(data, nullptr);
    (void)koutRelRb(data);
    // Copied into a field of the drawing, the link goes back to where the drawing keeps it.
    ASSERT_EQ(kodbCopyField(&copy, read), Tarn::eOk);
    expectLink(*read, u"http://x");
    ASSERT_EQ(read->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

// The field's hyperlink is the first of its object's links: a new one takes the first place and an empty one takes
// it away, and the links after it keep theirs. Outside a drawing the object holds no links.
TEST_F(Fields, AFieldsHyperlinkReplacesOnlyTheFirstOfItsObjectsLinks)
{
    KoDbDatabase database(true, true);
    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* field = new KoDbField(u"%<\\Answer>%", false);
    KoDbObjectId fieldId;
    ASSERT_EQ(named->setField(u"L", field, fieldId), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);
    const std::unique_ptr<KoDbHyperlinkCollection> two(newKoDbHyperlinkCollection());
    two->append(u"http://first", u"one", u"");
    two->append(u"http://second", u"two", u"");
    // Puts two links on the field's object directly, without going through the field, so that
    // there is a second one to watch.
    ASSERT_EQ(kodb::replaceObjectHyperlinks(*field, two.get()), Tarn::eOk);
    // Reads the names of the object's links afresh on each call. The collection comes back as a
    // raw pointer that the caller owns, and a null one counts as no links.
    const auto names = [&] {
        KoDbHyperlinkCollection* raw = nullptr;
        EXPECT_EQ(kodb::objectHyperlinks(*field, raw), Tarn::eOk);
        const std::unique_ptr<KoDbHyperlinkCollection> links(raw);
        std::vector<std::u16string> found;
        for (std::int32_t i = 0; links && i < links->count(); ++i)
            found.push_back(text(links->item(i)->name()));
        return found;
    };
    ASSERT_EQ(field->setHyperlink(u"http://new", u"shown", u"", 1), Tarn::eOk);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"http://new", u"http://second"}));
    ASSERT_EQ(field->removeHyperlink(), Tarn::eOk);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"http://second"}));
    ASSERT_EQ(field->close(), Tarn::eOk);

    KoDbField outside;
    const KoHyperlink link;
    EXPECT_EQ(kodb::fields::storeHyperlink(outside, &link), Tarn::eNotInDatabase);
}

TEST_F(Fields, FileInBothFormatsWithTheirChildrenAndObjects)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-fields";
    std::filesystem::create_directories(folder);
    KoDbDatabase database(true, true);
    const KoDbObjectId named = database.namedObjectsDictionaryId();
    const std::string namedNumber = std::to_string(static_cast<std::int64_t>(named.asValue()));
    // The same number is put in two places: as plain words behind "Echo" and as an object
    // reference behind "_ObjId". Reading a file back has to treat the two differently.
    const std::u16string code = u"Area %<\\Answer \\f \"%lu2\">% of %<\\Echo " +
                                std::u16string(namedNumber.begin(), namedNumber.end()) + u">% twice %<\\_ObjId " +
                                std::u16string(namedNumber.begin(), namedNumber.end()) + u">%" +
                                std::u16string(600, u'x');
    std::uint64_t handle = 0;
    {
        KoDbObject* dictionary = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dictionary, named, KoDb::kForWrite), Tarn::eOk);
        auto* field = new KoDbField;
        KoDbObjectId id;
        ASSERT_EQ(KoDbDictionary::cast(dictionary)->setAt(u"FIELDS", field, id), Tarn::eOk);
        ASSERT_EQ(field->setFieldCode(code.c_str(), KoDbField::kTextField), Tarn::eOk);
        // The object reference is not made into a child but stays in the parent's text, so three
        // codes give two children.
        ASSERT_EQ(field->childCount(), 2);
        KoValue owner(std::int32_t{1});
        // One of the two entries does not survive a file: after reading, "kept" is found again and
        // "_OwnerTablePtr" is not.
        ASSERT_EQ(field->setData(u"_OwnerTablePtr", &owner), Tarn::eOk);
        ASSERT_EQ(field->setData(u"kept", &owner), Tarn::eOk);
        ASSERT_EQ(field->evaluate(KoDbField::kDemand), Tarn::eOk);
        handle = id.handle().value();
        ASSERT_EQ(field->close(), Tarn::eOk);
        ASSERT_EQ(dictionary->close(), Tarn::eOk);
    }
    // Run on each drawing that was read back. The field is found by its handle, since its id there
    // is a new one.
    auto check = [&](KoDbDatabase& back) {
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, KoDbHandle(handle)), Tarn::eOk);
        KoDbField* field = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(field, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(field->isTextField());
        EXPECT_EQ(field->childCount(), 2);
        const std::string backNumber =
            std::to_string(static_cast<std::int64_t>(back.namedObjectsDictionaryId().asValue()));
        // The number behind "_ObjId" is now the id of the same dictionary in the database that was
        // read. The number behind "Echo" is just text and keeps the old digits.
        const std::u16string expected = u"Area %<\\Answer \\f \"%lu2\">% of %<\\Echo " +
                                        std::u16string(namedNumber.begin(), namedNumber.end()) +
                                        u">% twice %<\\_ObjId " + std::u16string(backNumber.begin(), backNumber.end()) +
                                        u">%" + std::u16string(600, u'x');
        EXPECT_EQ(text(field->getFieldCode(KoDbField::kFieldCode)), expected);
        KoDbField* child = nullptr;
        ASSERT_EQ(field->getChild(0, child, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(text(child->getValue()), u"42.0000");
        EXPECT_EQ(text(child->getFormat()), u"%lu2");
        EXPECT_EQ(child->ownerId(), id);
        EXPECT_EQ(child->close(), Tarn::eOk);
        KoValue value;
        EXPECT_EQ(field->getData(u"kept", &value), Tarn::eOk);
        EXPECT_EQ(field->getData(u"_OwnerTablePtr", &value), Tarn::eKeyNotFound);
        EXPECT_EQ(field->evaluationStatus(), KoDbField::kSuccess);
        EXPECT_EQ(field->close(), Tarn::eOk);
    };
    // Two versions with two formats each make four round trips. The source drawing is the same for
    // them, so saving must not change what the next pass expects.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(static_cast<int>(version));
        const std::u16string name = (folder / "fields.zsf").u16string();
        ASSERT_EQ(database.saveAs(name.c_str(), true, version), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
        check(back);
        const std::u16string exchange = (folder / "fields.ztx").u16string();
        ASSERT_EQ(kodbZtxOutAsVersion(&database, exchange.c_str(), 16, version, KoDb::kMReleaseCurrent), Tarn::eOk);
        KoDbDatabase fromExchange(false, true);
        ASSERT_EQ(fromExchange.ztxIn(exchange.c_str()), Tarn::eOk);
        check(fromExchange);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Fields, ObjectsKeepTheirFieldsInTheirFieldDictionary)
{
    KoDbDatabase database(true, true);
    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* owner = new KoDbDictionary;
    KoDbObjectId ownerId;
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"OWNER", owner, ownerId), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);

    // An object has no field dictionary until its first field is set, and asking for one does not
    // make it. An empty key is refused as invalid, while an unused one is merely not found.
    EXPECT_TRUE(owner->getFieldDictionary().isNull());
    EXPECT_FALSE(owner->hasFields());
    KoDbObjectId id;
    EXPECT_EQ(owner->getField(u"TEXT", id), Tarn::eKeyNotFound);
    EXPECT_EQ(owner->getField(u"", id), Tarn::eInvalidInput);

    auto* field = new KoDbField(u"Length %<\\Answer>%", true);
    KoDbObjectId fieldId;
    ASSERT_EQ(owner->setField(u"TEXT", field, fieldId), Tarn::eOk);
    // The field belongs to the field dictionary and not to the object that carries it. To get from
    // a field to its carrier one has to go up through that dictionary.
    EXPECT_EQ(field->objectId(), fieldId);
    EXPECT_EQ(field->ownerId(), owner->getFieldDictionary());
    // Its child joined the drawing with it, owned by the field.
    KoDbField* child = nullptr;
    ASSERT_EQ(field->getChild(0, child, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(child->objectId().isNull());
    EXPECT_EQ(child->ownerId(), fieldId);
    EXPECT_EQ(child->close(), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);

    EXPECT_TRUE(owner->hasFields());
    ASSERT_EQ(owner->getField(u"TEXT", id), Tarn::eOk);
    EXPECT_EQ(id, fieldId);
    KoDbField* found = nullptr;
    ASSERT_EQ(owner->getField(u"TEXT", found, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(found->isTextField());
    EXPECT_EQ(found->close(), Tarn::eOk);

    // A second field under the key replaces the first, which is erased.
    KoDbObjectId secondId;
    auto* second = new KoDbField(u"%<\\Answer>%", false);
    ASSERT_EQ(owner->setField(u"TEXT", second, secondId), Tarn::eOk);
    ASSERT_EQ(second->close(), Tarn::eOk);
    EXPECT_TRUE(fieldId.isErased());
    // The id is kept so that the dictionary can still be asked about after the object no longer
    // names it.
    const KoDbObjectId fieldDictionary = owner->getFieldDictionary();
    ASSERT_FALSE(fieldDictionary.isNull());
    // Removing the last field erases the field and its dictionary, which puts the object back
    // where it began: no dictionary, no fields, and a key that is not found.
    ASSERT_EQ(owner->removeField(u"TEXT", id), Tarn::eOk);
    EXPECT_EQ(id, secondId);
    EXPECT_TRUE(secondId.isErased());
    // The last field took its dictionary with it.
    EXPECT_TRUE(owner->getFieldDictionary().isNull());
    EXPECT_TRUE(fieldDictionary.isErased());
    EXPECT_FALSE(owner->hasFields());
    EXPECT_EQ(owner->getField(u"TEXT", id), Tarn::eKeyNotFound);
    EXPECT_EQ(owner->removeField(u"TEXT"), Tarn::eKeyNotFound);
    ASSERT_EQ(owner->close(), Tarn::eOk);
}

TEST_F(Fields, AnObjectOutsideADrawingKeepsItsFieldsUntilItGetsOne)
{
    // Outside a drawing the fields wait in the object, found by name without regard to case.
    auto* outside = new KoDbDictionary;
    KoDbObjectId id;
    auto* width = new KoDbField(u"%<\\Answer>%", false);
    // The object takes over the pointer and gives no id, since there is no drawing to give one.
    // The same object comes back from getField below, and the caller does not delete it.
    ASSERT_EQ(outside->setField(u"WIDTH", width, id), Tarn::eOk);
    EXPECT_TRUE(id.isNull());
    EXPECT_TRUE(outside->hasFields());
    KoDbField* found = nullptr;
    ASSERT_EQ(outside->getField(u"Width", found, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(found, width);
    EXPECT_EQ(outside->removeField(u"Width"), Tarn::eOk); // the held field is deleted with it
    EXPECT_FALSE(outside->hasFields());
    EXPECT_EQ(outside->removeField(u"Width"), Tarn::eKeyNotFound);
    EXPECT_EQ(outside->getField(u"WIDTH", found, KoDb::kForRead), Tarn::eKeyNotFound);

    // Two fields move into the field dictionary when the object is added to a drawing.
    ASSERT_EQ(outside->setField(u"A", new KoDbField(u"%<\\Answer>%", false), id), Tarn::eOk);
    ASSERT_EQ(outside->setField(u"B", new KoDbField(u"%<\\Echo b>%", false), id), Tarn::eOk);
    ASSERT_EQ(outside->setField(u"b", new KoDbField(u"%<\\Echo c>%", false), id), Tarn::eOk); // replaces B
    KoDbDatabase database(true, true);
    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId ownerId;
    // Adding the object to a drawing moves its waiting fields along. "A", "B" and "b" were set,
    // but the last two are one name, so the dictionary gets two entries and "B" holds the code
    // \Echo c.
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"OWNER", outside, ownerId), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);
    EXPECT_TRUE(outside->hasFields());
    KoDbDictionary* fields = nullptr;
    ASSERT_EQ(outside->getFieldDictionary(fields, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(fields->numEntries(), 2u);
    ASSERT_EQ(fields->close(), Tarn::eOk);
    ASSERT_EQ(outside->getField(u"B", found, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(text(found->getFieldCode(KoDbField::kRawCode)), u"\\Echo c");
    EXPECT_EQ(found->ownerId(), outside->getFieldDictionary());
    ASSERT_EQ(found->close(), Tarn::eOk);
    ASSERT_EQ(outside->close(), Tarn::eOk);

    // A field that an object outside the drawing knows only by its id is erased when that object goes.
    KoDbObjectId residentId;
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* resident = new KoDbField(u"%<\\Answer>%", false);
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"RESIDENT", resident, residentId), Tarn::eOk);
    ASSERT_EQ(resident->close(), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);
    auto* holder = new KoDbDictionary;
    ASSERT_EQ(kodbOpenKoDbObject(resident, residentId, KoDb::kForRead), Tarn::eOk);
    // The field already has an id, so the object keeps just that and hands it back, and the field
    // stays in its drawing. Opening it for read is enough for this.
    ASSERT_EQ(holder->setField(u"Y", resident, id), Tarn::eOk);
    EXPECT_EQ(id, residentId);
    ASSERT_EQ(resident->close(), Tarn::eOk);
    delete holder;
    KoDbObject* erased = nullptr;
    // The last argument allows an erased object to be opened; without it this call could not show
    // that deleting the holder erased the field.
    ASSERT_EQ(kodbOpenKoDbObject(erased, residentId, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_TRUE(erased->isErased());
    ASSERT_EQ(erased->close(), Tarn::eOk);

    // An object that never reaches a drawing deletes the fields it holds as it goes (the sanitizer sees a leak).
    auto* gone = new KoDbDictionary;
    ASSERT_EQ(gone->setField(u"X", new KoDbField(u"%<\\Answer>%", false), id), Tarn::eOk);
    delete gone;
}

TEST_F(Fields, TheFieldListKnowsTheFieldsOfTheDrawing)
{
    KoDbDatabase database(true, true);
    KoDbFieldList* list = nullptr;
    // With false as the last argument the list is only looked up, so a drawing without one gives
    // eKeyNotFound and is left without one.
    EXPECT_EQ(kodbGetFieldList(&database, list, KoDb::kForRead, false), Tarn::eKeyNotFound);
    EXPECT_EQ(kodbUpdateFieldList(&database, true), Tarn::eKeyNotFound); // no fields, no list
    EXPECT_TRUE(kodbHasEmptyOrNoFieldList(&database));
    // A null database is no drawing without fields, and the answer is false and not true.
    EXPECT_FALSE(kodbHasEmptyOrNoFieldList(nullptr));

    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* owner = new KoDbDictionary;
    KoDbObjectId ownerId;
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"OWNER", owner, ownerId), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);
    KoDbObjectId first;
    auto* field = new KoDbField(u"%<\\Answer>%", false);
    ASSERT_EQ(owner->setField(u"A", field, first), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);

    // The first field closed in the drawing made the list, which is not trusted until it is brought up to date.
    ASSERT_EQ(kodbGetFieldList(&database, list, KoDb::kForRead, false), Tarn::eOk);
    EXPECT_TRUE(list->needsRebuild());
    ASSERT_EQ(list->close(), Tarn::eOk);
    EXPECT_FALSE(kodbHasEmptyOrNoFieldList(&database));
    // Brings the list up to date, after which its content can be relied on. The flag for a rebuild
    // is cleared and the field closed earlier is now in it.
    ASSERT_EQ(kodbUpdateFieldList(&database, false), Tarn::eOk); // as every save does
    ASSERT_EQ(kodbGetFieldList(&database, list, KoDb::kForRead, false), Tarn::eOk);
    EXPECT_FALSE(list->needsRebuild());
    EXPECT_EQ(list->count(), 1);
    EXPECT_TRUE(list->contains(first));
    ASSERT_EQ(list->close(), Tarn::eOk);

    // From now on the fields keep it current as they are closed.
    KoDbObjectId second;
    field = new KoDbField(u"%<\\Answer>%", false);
    ASSERT_EQ(owner->setField(u"B", field, second), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);
    // One field joined when it was closed and the other leaves when it is removed. The count is 1
    // again, with another field in the list than before, which is why contains is checked as well.
    ASSERT_EQ(owner->removeField(u"A"), Tarn::eOk);
    ASSERT_EQ(owner->close(), Tarn::eOk);
    ASSERT_EQ(kodbGetFieldList(&database, list, KoDb::kForRead, false), Tarn::eOk);
    EXPECT_EQ(list->count(), 1);
    EXPECT_TRUE(list->contains(second));
    EXPECT_FALSE(list->contains(first));
    ASSERT_EQ(list->close(), Tarn::eOk);
    EXPECT_FALSE(kodbHasEmptyOrNoFieldList(&database));

    // A drawing file keeps the list; an exchange file's list is rebuilt.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-field-list";
    std::filesystem::create_directories(folder);
    const std::u16string drawing = (folder / "list.zsf").u16string();
    ASSERT_EQ(database.saveAs(drawing.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(drawing.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    // The list is read from the drawing file ready for use. No update call comes first, so the
    // count of 1 is what the reading left.
    ASSERT_EQ(kodbGetFieldList(&back, list, KoDb::kForRead, false), Tarn::eOk);
    EXPECT_FALSE(list->needsRebuild());
    EXPECT_EQ(list->count(), 1);
    ASSERT_EQ(list->close(), Tarn::eOk);
    const std::u16string exchange = (folder / "list.ztx").u16string();
    ASSERT_EQ(kodbZtxOutAsVersion(&database, exchange.c_str(), 16, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent),
              Tarn::eOk);
    KoDbDatabase fromExchange(false, true);
    ASSERT_EQ(fromExchange.ztxIn(exchange.c_str()), Tarn::eOk);
    ASSERT_EQ(kodbGetFieldList(&fromExchange, list, KoDb::kForRead, false), Tarn::eOk);
    EXPECT_FALSE(list->needsRebuild()); // rebuilt as the exchange file was read
    EXPECT_EQ(list->count(), 1);
    ASSERT_EQ(list->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

namespace {

/// A binary copy filer that stands for a drawing file of a chosen version and maintenance release.
class FileOfVersion : public KoDbZsfCopyFiler
{
public:
    FileOfVersion(std::int32_t version, std::int32_t maintenance) : mVersion(version), mMaintenance(maintenance) {}
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override
    {
        version = static_cast<KoDb::KoDbZsfVersion>(mVersion);
        maintenance = static_cast<KoDb::MaintenanceReleaseVersion>(mMaintenance);
        return Tarn::eOk;
    }
    // Reports itself as a file filer, so that an object reading from it takes the path for files,
    // where the version counts.
    KoDb::FilerType filerType() const override { return KoDb::kFileFiler; }

private:
    std::int32_t mVersion;
    std::int32_t mMaintenance;
};

} // namespace

TEST_F(Fields, AFieldListOfAnOlderReleaseIsRebuilt)
{
    KoDbDatabase database(true, true);
    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* owner = new KoDbDictionary;
    KoDbObjectId ownerId;
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"OWNER", owner, ownerId), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);
    KoDbObjectId fieldId;
    auto* field = new KoDbField(u"%<\\Answer>%", false);
    ASSERT_EQ(owner->setField(u"A", field, fieldId), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);
    ASSERT_EQ(owner->close(), Tarn::eOk);
    ASSERT_EQ(kodbUpdateFieldList(&database, false), Tarn::eOk);

    // One pass of the loop below: the version and the maintenance release that the filer reports,
    // and whether a list read from it must ask for a rebuild.
    struct Case
    {
        std::int32_t version;
        std::int32_t maintenance;
        bool rebuilt;
    };
    // Version 2004 must lead to a rebuild, and 2007 with maintenance release 36 must not.
    for (const Case c : {Case{KoDb::kZsf2004, 0, true}, Case{KoDb::kZsf2007, 36, false}}) {
        KoDbFieldList* list = nullptr;
        ASSERT_EQ(kodbGetFieldList(&database, list, KoDb::kForWrite, false), Tarn::eOk);
        ASSERT_FALSE(list->needsRebuild());
        FileOfVersion file(c.version, c.maintenance);
        // The list writes itself, the filer goes back to its start, and the same list reads itself
        // in again. Without the rewind there would be nothing left to read.
        ASSERT_EQ(list->zsfOutFields(&file), Tarn::eOk);
        file.rewind();
        ASSERT_EQ(list->zsfInFields(&file), Tarn::eOk);
        EXPECT_EQ(list->needsRebuild(), c.rebuilt) << c.version;
        // The expected count follows from the case: 0 when a rebuild is due, as the ids read are
        // dropped, and otherwise the 1 field of the drawing.
        EXPECT_EQ(list->count(), c.rebuilt ? 0 : 1) << "the ids of a list to rebuild are not kept";
        ASSERT_EQ(list->close(), Tarn::eOk);
        // Rebuilds the list if the pass left it untrusted. The next pass requires one that needs
        // no rebuild, and so does the check after the loop.
        ASSERT_EQ(kodbUpdateFieldList(&database, false), Tarn::eOk);
    }
    KoDbFieldList* list = nullptr;
    ASSERT_EQ(kodbGetFieldList(&database, list, KoDb::kForRead, false), Tarn::eOk);
    EXPECT_TRUE(list->contains(fieldId));
    ASSERT_EQ(list->close(), Tarn::eOk);

    // A list that its last field left is empty, and the drawing counts as one without fields.
    EXPECT_FALSE(kodbHasEmptyOrNoFieldList(&database));
    ASSERT_EQ(kodbOpenKoDbObject(owner, ownerId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(owner->removeField(u"A"), Tarn::eOk);
    ASSERT_EQ(owner->close(), Tarn::eOk);
    // The list object is still there but holds nothing, and that gives the same answer as having
    // no list.
    EXPECT_TRUE(kodbHasEmptyOrNoFieldList(&database));
}

TEST_F(Fields, ClonesTranslateTheirReferencesAndJoinTheFieldList)
{
    KoDbDatabase source(true, true);
    KoDbDatabase& target = source;
    // An object with a field that names the object beside it, and a child of its own.
    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, source.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* holder = new KoDbDictionary;
    KoDbObjectId holderId;
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"HOLDER", holder, holderId), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);
    // The field's code holds the id of its own holder as a decimal number, so the clone's code
    // must show whether ids in the text were translated.
    const std::string number = std::to_string(static_cast<std::int64_t>(holderId.asValue()));
    const std::u16string code = u"Of %<\\_ObjId " + std::u16string(number.begin(), number.end()) + u">%: %<\\Answer>%";
    auto* field = new KoDbField(code.c_str(), true);
    KoDbObjectId fieldId;
    ASSERT_EQ(holder->setField(u"TEXT", field, fieldId), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);
    ASSERT_EQ(holder->close(), Tarn::eOk);

    KoArray<KoDbObjectId> ids;
    ids.append(holderId);
    KoDbIdMapping map;
    // Only the holder is named for cloning. Its field and the field's child come along because
    // they are owned by it through the field dictionary.
    ASSERT_EQ(source.deepCloneObjects(ids, source.namedObjectsDictionaryId(), map), Tarn::eOk);
    // The pair goes in with the key alone, and compute fills in the value, which is the id of the
    // clone.
    KoDbIdPair pair(holderId, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(map.compute(pair));
    KoDbObject* clone = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(clone, pair.value(), KoDb::kForRead), Tarn::eOk);
    KoDbField* copied = nullptr;
    ASSERT_EQ(clone->getField(u"TEXT", copied, KoDb::kForRead), Tarn::eOk);
    const std::string cloneNumber = std::to_string(static_cast<std::int64_t>(pair.value().asValue()));
    // The copied text now names the clone and not the original holder. The child is written out in
    // it as before.
    EXPECT_EQ(text(copied->getFieldCode(KoDbField::kFieldCode)),
              u"Of %<\\_ObjId " + std::u16string(cloneNumber.begin(), cloneNumber.end()) + u">%: %<\\Answer>%");
    ASSERT_EQ(copied->childCount(), 1);
    KoDbField* child = nullptr;
    ASSERT_EQ(copied->getChild(0, child, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(child->database(), &target);
    EXPECT_EQ(child->close(), Tarn::eOk);
    const KoDbObjectId copiedId = copied->objectId();
    EXPECT_EQ(copied->close(), Tarn::eOk);
    EXPECT_EQ(clone->close(), Tarn::eOk);

    KoDbFieldList* list = nullptr;
    ASSERT_EQ(kodbGetFieldList(&target, list, KoDb::kForRead, false), Tarn::eOk);
    // The copy has joined the list beside the field it was made from, without an update call in
    // this test.
    EXPECT_TRUE(list->contains(copiedId));
    EXPECT_TRUE(list->contains(fieldId));
    EXPECT_EQ(list->close(), Tarn::eOk);
}

TEST_F(Fields, DeepCopiesHaveChildrenOfTheirOwn)
{
    KoDbField source(u"Sum %<\\Answer \\f \"%lu2\">% and %<\\Echo x>%", true);
    ASSERT_EQ(source.evaluate(KoDbField::kDemand), Tarn::eOk);
    KoValue kept(std::int32_t{3});
    ASSERT_EQ(source.setData(u"kept", &kept), Tarn::eOk);
    ASSERT_EQ(source.setHyperlink(u"http://x", u"shown", u""), Tarn::eOk);
    // Starts with a code of its own, so that the copy has something to replace; nothing of \Old is
    // left afterwards.
    KoDbField copy(u"%<\\Old>%", false);
    ASSERT_EQ(kodbCopyField(&source, &copy), Tarn::eOk);
    EXPECT_TRUE(copy.isTextField());
    ASSERT_EQ(copy.childCount(), 2);
    KoDbField* mine = nullptr;
    KoDbField* theirs = nullptr;
    ASSERT_EQ(copy.getChild(0, mine, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(source.getChild(0, theirs, KoDb::kForRead), Tarn::eOk);
    // The two fields must not share a child, or changing or deleting one field would reach into
    // the other. The codes read alike all the same, because the children are written out in them.
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(text(mine->getFormat()), u"%lu2");
    EXPECT_EQ(text(copy.getFieldCode()), text(source.getFieldCode()));
    EXPECT_EQ(text(copy.getValue()), text(source.getValue()));
    KoValue value;
    EXPECT_EQ(copy.getData(u"kept", &value), Tarn::eOk);
    EXPECT_TRUE(copy.hasHyperlink());
    // Copying a field onto itself is accepted, while a null source is refused.
    EXPECT_EQ(kodbCopyField(&source, &source), Tarn::eOk);
    EXPECT_EQ(kodbCopyField(nullptr, &copy), Tarn::eInvalidInput);
}

TEST_F(Fields, AFieldOutsideTheDrawingLearnsTheOwnerOfItsSource)
{
    KoDbDatabase database(true, true);
    auto* inside = new KoDbField(u"%<\\Answer>%", false);
    KoDbObjectId insideId;
    ASSERT_EQ(database.addKoDbObject(insideId, inside), Tarn::eOk);
    const KoDbObjectId owner = database.namedObjectsDictionaryId();
    ASSERT_EQ(inside->setOwnerId(owner), Tarn::eOk);

    KoDbField outside(u"%<\\Answer>%", false);
    // The owner is written into the outside field as data under "_OwnerObjectId", as that field
    // has no owner of its own in a drawing.
    ASSERT_EQ(kodbCopyOwnerId(inside, &outside), Tarn::eOk);
    KoValue value;
    ASSERT_EQ(outside.getData(u"_OwnerObjectId", &value), Tarn::eOk);
    KoDbObjectId learnt;
    ASSERT_TRUE(value.get(learnt));
    EXPECT_EQ(learnt, owner);
    // Passed on from a field that only knows it, and not to a field of the drawing, which has its own owner.
    KoDbField further(u"%<\\Answer>%", false);
    // The source here has no real owner either, so the id is taken from its data and passed on.
    ASSERT_EQ(kodbCopyOwnerId(&outside, &further), Tarn::eOk);
    ASSERT_EQ(further.getData(u"_OwnerObjectId", &value), Tarn::eOk);
    // The call answers eOk and writes nothing, because a field of the drawing has a true owner
    // that the data could contradict.
    ASSERT_EQ(kodbCopyOwnerId(&outside, inside), Tarn::eOk);
    EXPECT_EQ(inside->getData(u"_OwnerObjectId", &value), Tarn::eKeyNotFound);
    // An owner it does not know is not written.
    KoDbField unknown(u"%<\\Answer>%", false);
    KoDbField none(u"%<\\Answer>%", false);
    ASSERT_EQ(kodbCopyOwnerId(&unknown, &none), Tarn::eOk);
    EXPECT_EQ(none.getData(u"_OwnerObjectId", &value), Tarn::eKeyNotFound);
    EXPECT_EQ(kodbCopyOwnerId(nullptr, &none), Tarn::eInvalidInput);
    EXPECT_EQ(kodbCopyOwnerId(&unknown, nullptr), Tarn::eInvalidInput);
    ASSERT_EQ(inside->close(), Tarn::eOk);
}

TEST_F(Fields, AFieldBecomesATextFieldOrTheFieldOfAnObject)
{
    KoDbField field(u"%<\\Answer>%", false);
    ASSERT_EQ(field.evaluate(KoDbField::kDemand), Tarn::eOk);
    ASSERT_EQ(field.convertToTextField(), Tarn::eOk);
    EXPECT_TRUE(field.isTextField());
    ASSERT_EQ(field.childCount(), 1);
    // The code reads as before although the field is now a text around one child: the text
    // consists of the child's code alone.
    EXPECT_EQ(text(field.getFieldCode()), u"%<\\Answer>%");
    EXPECT_EQ(text(field.getValue()), u"42");
    // A text field is left as it is and the call still succeeds, so callers need not ask first.
    EXPECT_EQ(field.convertToTextField(), Tarn::eOk);

    KoDbDatabase database(true, true);
    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* owner = new KoDbDictionary;
    KoDbObjectId ownerId;
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"OWNER", owner, ownerId), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);
    auto* loose = new KoDbField(u"%<\\Answer>%", false);
    // Neither a null object nor one outside a drawing can take the field. Both calls leave it
    // loose, so the same field can be set into the owner next.
    EXPECT_EQ(loose->setInObject(nullptr, u"TEXT"), Tarn::eInvalidInput);
    KoDbDictionary outside;
    EXPECT_EQ(loose->setInObject(&outside, u"TEXT"), Tarn::eNotInDatabase);
    ASSERT_EQ(loose->setInObject(owner, u"TEXT"), Tarn::eOk);
    EXPECT_FALSE(loose->objectId().isNull());
    // The field now has an id, and a second attempt is refused even with the same object and key.
    EXPECT_EQ(loose->setInObject(owner, u"TEXT"), Tarn::eAlreadyInDb);
    ASSERT_EQ(loose->close(), Tarn::eOk);
    EXPECT_TRUE(owner->hasFields());
    ASSERT_EQ(owner->close(), Tarn::eOk);
}

TEST_F(Fields, TheObjectsThatCarryFieldsAreFoundThroughTheFieldList)
{
    KoDbDatabase database(true, true);
    KoArray<KoDbObjectId> ids;
    ids.append(database.namedObjectsDictionaryId());
    // Carriers are added to what the caller's list already holds. With no field list there is
    // nothing to add, and the list keeps its one id.
    ASSERT_EQ(database.imp()->getObjectsWithFields(ids), Tarn::eOk); // no list: nothing more
    EXPECT_EQ(ids.length(), 1);

    KoDbObject* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* owner = new KoDbXrecord; // a carrier is no dictionary
    auto* loose = new KoDbDictionary;
    KoDbObjectId ownerId;
    KoDbObjectId looseId;
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"OWNER", owner, ownerId), Tarn::eOk);
    ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"LOOSE", loose, looseId), Tarn::eOk);
    ASSERT_EQ(named->close(), Tarn::eOk);
    // Two fields on one carrier, so that the result shows whether the carrier is listed once or
    // twice.
    for (const char16_t* key : {u"A", u"B"}) {
        auto* field = new KoDbField(u"Text %<\\Answer>%", true);
        KoDbObjectId id;
        ASSERT_EQ(owner->setField(key, field, id), Tarn::eOk);
        ASSERT_EQ(field->close(), Tarn::eOk);
    }
    ASSERT_EQ(owner->close(), Tarn::eOk);
    // A field that lies in a plain dictionary has no carrier.
    auto* stray = new KoDbField(u"%<\\Answer>%", false);
    KoDbObjectId strayId;
    ASSERT_EQ(loose->setAt(u"F", stray, strayId), Tarn::eOk);
    ASSERT_EQ(stray->close(), Tarn::eOk);
    ASSERT_EQ(loose->close(), Tarn::eOk);

    ASSERT_EQ(database.imp()->getObjectsWithFields(ids), Tarn::eOk);
    // One id was there before and one carrier was added. The two fields of the record give a
    // single entry, and the plain dictionary around the stray field gives none.
    ASSERT_EQ(ids.length(), 2);
    EXPECT_EQ(ids[0], database.namedObjectsDictionaryId());
    EXPECT_EQ(ids[1], ownerId);

    // Asked for when the caller's list cannot grow: eOutOfMemory with the list as it was, or eOk with the carrier;
    // before, the list came out short with eOk, and an update passed over the carrier left out.
    if (!kodb::test::kCountsAllocations)
        return;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    kodb::test::sweepNothrowAllocations(
        [&] {
            // Makes a list with room for one id and fills it, so adding the carrier forces it to
            // grow. This is repeated before each run, because a successful run leaves two ids
            // behind.
            ids = KoArray<KoDbObjectId>(1);
            ids.append(database.namedObjectsDictionaryId());
        },
        [&] { status = database.imp()->getObjectsWithFields(ids); },
        [&](bool fired) {
            // A run may succeed even though an allocation failed, provided the list is whole. An
            // error is accepted only if an allocation did fail, and then the list must be
            // unchanged.
            if (status == Tarn::eOk) {
                ASSERT_EQ(ids.length(), 2);
                EXPECT_EQ(ids[1], ownerId);
            } else {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_EQ(ids.length(), 1);
            }
        });
    // Makes sure that at least one run took the error branch; otherwise the checks above would
    // have shown nothing about failure.
    EXPECT_GT(failures, 0);
}

// The translation and the conversion of every field of a drawing answer a list of carriers that cannot be had whole,
// where they answered eOk and passed over every field: each run reaches the field or answers eOutOfMemory.
TEST_F(Fields, TheDrawingWideTranslationAndConversionAnswerAShortListOfCarriers)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "needs the counting allocator";
    KoDbDatabase database(true, true);
    const auto number = [](KoDbObjectId id) {
        const std::string digits = std::to_string(static_cast<std::int64_t>(id.asValue()));
        return std::u16string(digits.begin(), digits.end());
    };
    const KoDbObjectId from = database.namedObjectsDictionaryId();
    const KoDbObjectId to = database.blockTableId();
    KoDbObjectId fieldId;
    // Opens the field for read, takes its raw code and closes it again, so that the translation
    // can open the field between two calls.
    const auto codeNow = [&] {
        KoDbField* field = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(field, fieldId, KoDb::kForRead), Tarn::eOk);
        const std::u16string code = text(field ? field->getFieldCode(KoDbField::kRawCode) : nullptr);
        if (field) {
            EXPECT_EQ(field->close(), Tarn::eOk);
        }
        return code;
    };
    {
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, from, KoDb::kForWrite), Tarn::eOk);
        auto* owner = new KoDbXrecord;
        KoDbObjectId ownerId;
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"OWNER", owner, ownerId), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
        // The code is a reference to the named objects dictionary. Translation by the forward
        // mapping has to turn its number into the id of the block table.
        auto* field = new KoDbField((u"%<\\_ObjId " + number(from) + u">%").c_str(), false);
        ASSERT_EQ(owner->setField(u"REF", field, fieldId), Tarn::eOk);
        ASSERT_EQ(field->close(), Tarn::eOk);
        ASSERT_EQ(owner->close(), Tarn::eOk);
    }
    const std::u16string before = codeNow();
    // The expected code is made from the real one by exchanging the digits, so the check does not
    // depend on how the rest of the raw code is written.
    std::u16string after = before;
    after.replace(after.find(number(from)), number(from).size(), number(to));
    // Two opposite mappings: the second undoes a translation that went through, so the check at
    // the end of the loop holds in either case.
    KoDbIdMapping forward;
    ASSERT_EQ(forward.assign(KoDbIdPair(from, to, false, false, true)), Tarn::eOk);
    KoDbIdMapping back;
    ASSERT_EQ(back.assign(KoDbIdPair(to, from, false, false, true)), Tarn::eOk);
    KoFdTranslateFieldContext context;
    context.flags = KoFd::kTranslateObjectIds;
    Tarn::ErrorStatus status = Tarn::eOk;
    // Only the first allocation that answers null: the list of carriers is the first thing either of them grows.
    for (const bool translate : {true, false}) {
        SCOPED_TRACE(translate ? "translate" : "convert");
        bool fired = false;
        {
            // The fault lasts for this inner block only. Its result is saved before the block
            // ends, and the calls after it allocate normally again.
            kodb::test::ScopedNothrowAllocationFault fault(1);
            context.idMapping = &forward;
            status =
                translate ? kodbTranslateFields(&database, context) : kodbConvertFieldsToText(&database, nullptr, 0);
            fired = fault.failed();
        }
        EXPECT_TRUE(fired);
        // A translation that reports eOk must really have changed the code, and it is then turned
        // back. In the other cases, which include the conversion, eOutOfMemory is required.
        if (translate && status == Tarn::eOk) {
            EXPECT_EQ(codeNow(), after);
            context.idMapping = &back;
            ASSERT_EQ(kodbTranslateFields(&database, context), Tarn::eOk);
        } else {
            EXPECT_EQ(status, Tarn::eOutOfMemory);
        }
        // After a refusal the field must be untouched, and after a success it has been translated
        // back, so the code is the first one on both paths.
        EXPECT_EQ(codeNow(), before);
    }
}

TEST_F(Fields, ASingleFieldIsOneFieldWithoutText)
{
    EXPECT_FALSE(kodbHasSingleFieldWithoutText(nullptr));
    KoDbField alone(u"%<\\Answer>%", true);
    const char16_t* evaluator = nullptr;
    // The evaluator comes from the child, as a text field has none of its own here. The middle
    // argument is null because the caller does not want that result.
    EXPECT_TRUE(kodbHasSingleFieldWithoutText(&alone, nullptr, &evaluator));
    EXPECT_EQ(text(evaluator), u"Answer");
    KoDbField withText(u"Total: %<\\Answer>% m", true);
    EXPECT_FALSE(kodbHasSingleFieldWithoutText(&withText, nullptr, &evaluator));
    // A negative answer also clears the output, so the pointer left by the call before cannot be
    // taken for this field's evaluator.
    EXPECT_EQ(evaluator, nullptr);
    // Nothing but codes, yet there are two of them, so this is no single field either.
    KoDbField two(u"%<\\Answer>%%<\\Echo>%", true);
    EXPECT_FALSE(kodbHasSingleFieldWithoutText(&two));
}
