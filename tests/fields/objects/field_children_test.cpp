// The child list of a field, and the translation of its code's object references.

#include "support/test_host.h"

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "fields/objects/field_imp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// Knows "Answer", so that no evaluator module is looked for: whether modules may be loaded is decided once.
class AnswerLoader : public KoFdFieldEvaluatorLoader
{
public:
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        // The evaluator is a member of the loader, so the pointer handed out is good only as long
        // as the loader lives.
        return std::u16string(id) == u"Answer" ? &evaluator : nullptr;
    }
    KoFdFieldEvaluator evaluator;
};

class FieldChildren : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    /// A field of the drawing, owned by a dictionary of the named objects and open for write.
    KoDbField* addField(const char16_t* code, bool textField)
    {
        KoDbDictionary* named = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(named, drawing.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        auto* field = new KoDbField(code, textField);
        KoDbObjectId id;
        // The number of the null id is the same each time; the letter taken from count keeps the
        // keys apart, A for the first field of a test and B for the second. A repeated key would
        // name the same dictionary entry twice.
        const std::u16string key = u"FIELD" + number(KoDbObjectId()) + std::u16string(1, u'A' + count++);
        EXPECT_EQ(named->setAt(key.c_str(), field, id), Tarn::eOk);
        EXPECT_EQ(named->close(), Tarn::eOk);
        // The dictionary is closed again but the field is still open, so each caller has to close
        // it.
        return field;
    }
    static std::u16string number(KoDbObjectId id)
    {
        // The signed decimal form matches the numbers in _FldId and _ObjId references, which lets
        // the tests search a code for an id. Digits are plain ASCII, so widening them one by one
        // is enough.
        const std::string digits = std::to_string(static_cast<std::int64_t>(id.asValue()));
        return std::u16string(digits.begin(), digits.end());
    }

    kodb::test::TestHost host;
    AnswerLoader loader;
    // Declared after the host and the loader, so it is destroyed before them, with its fields.
    KoDbDatabase drawing{true, true};
    int count = 0;
};

} // namespace

TEST_F(FieldChildren, ChildrenJoinTheDrawingOfTheirField)
{
    // Held by pointer outside the drawing, by id once the field is posted.
    auto* field = new KoDbField(u"a %<\\Answer>% b %<\\Answer>%", true);
    // The constructor already makes one child for each marked part of the text, before any drawing
    // is involved.
    ASSERT_EQ(field->childCount(), 2);
    ASSERT_EQ(field->postInDatabase(&drawing), Tarn::eOk);
    // A record names its child either by id or by pointer. Posting switches every record to the id
    // and clears the pointer, and the references in the code have to follow, from _FldPtr to
    // _FldId.
    for (const KoDbFieldChild& record : impOf(field)->children) {
        ASSERT_FALSE(record.id.isNull());
        EXPECT_EQ(record.field, nullptr);
        KoDbObject* child = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(child, record.id, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(child->ownerId(), field->objectId());
        EXPECT_EQ(child->close(), Tarn::eOk);
        EXPECT_NE(impOf(field)->code.find(u"_FldId " + number(record.id)), std::u16string::npos);
    }
    EXPECT_EQ(impOf(field)->code.find(u"_FldPtr"), std::u16string::npos);

    // A child already in the drawing is appended by id and owned by the field.
    KoDbField* other = addField(u"%<\\Answer>%", false);
    KoDbObjectId childId;
    // The result is the index of the new record: the two posted children hold 0 and 1, so this one
    // gets 2. Ownership moves from the named objects dictionary to the field.
    EXPECT_EQ(impOf(field)->addChildField(other, childId), 2);
    EXPECT_EQ(childId, other->objectId());
    EXPECT_EQ(other->ownerId(), field->objectId());
    EXPECT_EQ(other->close(), Tarn::eOk);
    // A null child is refused with -1, the same result as for a child that the field cannot own.
    EXPECT_EQ(impOf(field)->addChildField(nullptr, childId), -1);
    EXPECT_EQ(field->close(), Tarn::eOk);
}

TEST_F(FieldChildren, AChildTheFieldCannotOwnIsRefusedAndLeftAsItWas)
{
    // A child is listed only once the field owns it: a refused child keeps its drawing and its owner, and the
    // field's list does not change.
    KoDbDatabase other{true, true};
    // Each case combines a parent, live or erased, with a child from one of three places: another
    // drawing, this drawing, or no drawing at all. Both child flags false means the last.
    struct Case
    {
        const char* name;
        bool eraseParent;
        bool childInOtherDrawing;
        bool childInDrawing;
    };
    const Case cases[] = {
        {"child of another drawing", false, true, false},
        {"erased field, child outside any drawing", true, false, false},
        {"erased field, child of its drawing", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KoDbField* field = addField(u"a %<\\Answer>% b", true);
        if (c.eraseParent) {
            ASSERT_EQ(field->erase(), Tarn::eOk);
        }
        // The copy is taken after the erase, so the comparison below shows only what addChildField
        // did.
        const std::vector<KoDbFieldChild> before = impOf(field)->children;
        KoDbField* child = nullptr;
        if (c.childInOtherDrawing) {
            KoDbDictionary* named = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(named, other.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
            child = new KoDbField(u"%<\\Answer>%", false);
            KoDbObjectId id;
            ASSERT_EQ(named->setAt(u"CHILD", child, id), Tarn::eOk);
            EXPECT_EQ(named->close(), Tarn::eOk);
        } else if (c.childInDrawing) {
            child = addField(u"%<\\Answer>%", false);
        } else {
            child = new KoDbField(u"%<\\Answer>%", false);
        }
        // For a child outside any drawing the database is null here, and it must still be null
        // after the refusal. The same value later decides how the child is disposed of.
        KoDbDatabase* const childDrawing = child->database();
        const KoDbObjectId childOwner = child->ownerId();
        KoDbObjectId childId;

        EXPECT_EQ(impOf(field)->addChildField(child, childId), -1);
        EXPECT_TRUE(childId.isNull());
        EXPECT_EQ(impOf(field)->children.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(impOf(field)->children[i].id, before[i].id);
            EXPECT_EQ(impOf(field)->children[i].field, before[i].field);
        }
        EXPECT_EQ(child->database(), childDrawing);
        EXPECT_EQ(child->ownerId(), childOwner);
        // A refused child still belongs to whoever held it before: one that lives in a drawing is
        // only closed, one that lives in none is deleted by the test.
        if (childDrawing) {
            EXPECT_EQ(child->close(), Tarn::eOk);
        } else {
            delete child;
        }

        // Posting the children of an erased field takes back what it tried: each child stays held as it was.
        if (c.eraseParent) {
            // The code is compared too because a successful post rewrites its child references
            // from pointers to ids. Taking the post back means restoring the text together with
            // the records, or the two would no longer agree.
            const std::u16string code = impOf(field)->code;
            EXPECT_NE(impOf(field)->postChildFields(), Tarn::eOk);
            ASSERT_EQ(impOf(field)->children.size(), before.size());
            for (const KoDbFieldChild& record : impOf(field)->children) {
                EXPECT_TRUE(record.id.isNull());
                ASSERT_NE(record.field, nullptr);
                EXPECT_EQ(record.field->database(), nullptr);
            }
            EXPECT_EQ(impOf(field)->code, code);
        }
        EXPECT_EQ(field->close(), Tarn::eOk);
    }

    // A child held by id that an erased field cannot own is a failure of the walk, not a success.
    KoDbField* field = addField(u"a %<\\Answer>% b", true);
    // Posting while the field is live turns the child's record into an id. The walk after the
    // erase therefore has nothing to add to the drawing and meets only the question of ownership.
    ASSERT_EQ(impOf(field)->postChildFields(), Tarn::eOk);
    ASSERT_EQ(field->childCount(), 1);
    ASSERT_EQ(field->erase(), Tarn::eOk);
    EXPECT_EQ(impOf(field)->postChildFields(), Tarn::eWasErased);
    EXPECT_EQ(field->close(), Tarn::eOk);
}

TEST_F(FieldChildren, ClearingAChildListErasesOrKeeps)
{
    KoDbField* kept = addField(u"%<\\Answer>%", false);
    KoDbField* erased = addField(u"%<\\Answer>%", false);
    const KoDbObjectId keptId = kept->objectId();
    const KoDbObjectId erasedId = erased->objectId();
    EXPECT_EQ(kept->close(), Tarn::eOk);
    EXPECT_EQ(erased->close(), Tarn::eOk);

    // Each list mixes both kinds of record: a field of the drawing by id and a new field by
    // pointer. The pointer-held one is handed over with the list, and the test keeps no copy of
    // its address.
    std::vector<KoDbFieldChild> keep{{keptId, nullptr}, {KoDbObjectId(), new KoDbField}};
    // The second argument decides the fate of the children held by id: true leaves them in the
    // drawing, false erases them. The list itself ends up empty either way.
    EXPECT_TRUE(KoDbImpField::clearChildList(keep, true));
    EXPECT_TRUE(keep.empty());
    EXPECT_FALSE(keptId.isErased());

    std::vector<KoDbFieldChild> drop{{erasedId, nullptr}, {KoDbObjectId(), new KoDbField}};
    EXPECT_TRUE(KoDbImpField::clearChildList(drop, false));
    EXPECT_TRUE(drop.empty());
    EXPECT_TRUE(erasedId.isErased());
}

// Translation replaces the ids inside a field's code by those a mapping gives. The test covers the
// two cases in which nothing may change before the one in which the code, the state and the cache
// all do.
TEST_F(FieldChildren, OnlyMappedObjectReferencesOfACodeChange)
{
    KoDbField* a = addField(u"%<\\Answer>%", false);
    KoDbField* b = addField(u"%<\\Answer>%", false);
    const KoDbObjectId from = a->objectId();
    const KoDbObjectId to = b->objectId();
    EXPECT_EQ(a->close(), Tarn::eOk);
    EXPECT_EQ(b->close(), Tarn::eOk);
    KoDbIdMapping map;
    ASSERT_EQ(map.assign(KoDbIdPair(from, to, false, false, true)), Tarn::eOk);

    const std::u16string code = u"%<\\Answer Object(%<\\_ObjId " + number(from) + u">%).Area>%";
    KoDbField* field = addField(code.c_str(), false);
    // The cached text is planted by hand, so that a translation that changes nothing can be told
    // from one that drops the cache.
    impOf(field)->cachedText = u"cached";
    const std::int32_t state = field->state();

    // A text field keeps its code and state; so does a code without mapped ids.
    KoDbField* text = addField((u"x " + code).c_str(), true);
    const std::int32_t textState = text->state();
    const std::u16string textCode = impOf(text)->code;
    EXPECT_EQ(impOf(text)->translateFieldCodeIds(map), Tarn::eOk);
    EXPECT_EQ(impOf(text)->code, textCode);
    EXPECT_EQ(text->state(), textState);
    EXPECT_EQ(text->close(), Tarn::eOk);

    // An empty mapping succeeds without touching the field: were the state or the cache reset
    // here, the field would lose a valid result for no reason.
    KoDbIdMapping none;
    EXPECT_EQ(impOf(field)->translateFieldCodeIds(none), Tarn::eOk);
    EXPECT_EQ(field->state(), state);
    EXPECT_EQ(impOf(field)->cachedText, u"cached");

    EXPECT_EQ(impOf(field)->translateFieldCodeIds(map), Tarn::eOk);
    EXPECT_NE(impOf(field)->code.find(u"_ObjId " + number(to)), std::u16string::npos);
    EXPECT_TRUE(field->state() & KoDbField::kModified);
    // The compiled form and the cached text belong to the old id, so both flags must go once the
    // code names another object, and the text with them.
    EXPECT_FALSE(field->state() & (KoDbField::kCompiled | KoDbField::kHasCache));
    EXPECT_TRUE(impOf(field)->cachedText.empty());
    EXPECT_EQ(field->close(), Tarn::eOk);
}

// A reference in a code is a kind and a number. These checks cover how it is resolved to a record,
// and when two records count as the same field although one holds an id and the other a pointer.
TEST_F(FieldChildren, FieldReferencesNameOnlyLiveFields)
{
    using kodb::fields::FieldRef;
    KoDbField* stored = addField(u"%<\\Answer>%", false);
    const KoDbObjectId id = stored->objectId();
    EXPECT_EQ(stored->close(), Tarn::eOk);
    KoDbField held;
    // This list is what a pointer number is looked up in: held is in no drawing and can be found
    // only through it.
    const std::vector<KoDbFieldChild> live{{KoDbObjectId(), &held}};

    const FieldRef byId = FieldRef::fromReference(KoFdImp::kFieldId, static_cast<std::int64_t>(id.asValue()), live);
    EXPECT_EQ(byId.id, id);
    const FieldRef byNumber = FieldRef::fromReference(KoFdImp::kFieldPointer, kodb::fields::fieldNumber(&held), live);
    EXPECT_EQ(byNumber.field, &held);
    // A number that names no live field, or an id of nothing, gives the empty record and nothing is followed.
    EXPECT_TRUE(FieldRef::fromReference(KoFdImp::kFieldPointer, 12345, live).empty());
    EXPECT_TRUE(FieldRef::fromReference(KoFdImp::kFieldId, 12345, live).empty());
    // The id is that of a real field, but the kind says object and not field, so the result is
    // still empty.
    EXPECT_TRUE(FieldRef::fromReference(KoFdImp::kObjectId, static_cast<std::int64_t>(id.asValue()), live).empty());

    struct Case
    {
        FieldRef a;
        FieldRef b;
        bool match;
    };
    KoDbField* open = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(open, id, KoDb::kForRead), Tarn::eOk);
    // An open field matches the id it has in the drawing, in either order. The held field has no
    // id to compare, so it matches only its own pointer, and an empty record matches only another
    // empty one.
    for (const Case& c :
         {Case{{}, {}, true}, Case{{id, nullptr}, {id, nullptr}, true}, Case{{{}, &held}, {{}, &held}, true},
          Case{{{}, open}, {id, nullptr}, true}, Case{{id, nullptr}, {{}, open}, true},
          Case{{id, nullptr}, {{}, &held}, false}, Case{{}, {id, nullptr}, false}})
        EXPECT_EQ(c.a == c.b, c.match);
    // The open field equals both records 1 and 2; the first match is the one returned.
    EXPECT_EQ(kodb::fields::indexOfRef({{{}, &held}, {id, nullptr}, {id, nullptr}}, FieldRef{{}, open}), 1);
    EXPECT_EQ(kodb::fields::indexOfRef({{{}, &held}}, FieldRef{id, nullptr}), -1);
    EXPECT_EQ(open->close(), Tarn::eOk);
}

// Covers the helpers that work on the raw text of a code and on child lists. They have to respect
// nested markers, so that what lies inside a field is not taken for plain text.
TEST_F(FieldChildren, TextRoutinesStayOutOfFieldCodes)
{
    struct Strip
    {
        std::u16string text;
        bool stripped;
        std::u16string after;
    };
    // Markers are removed, with the blanks around them, only if one pair encloses the whole text.
    // In the second case text follows the closing marker, so nothing changes; in the third the
    // inner pair is kept.
    for (const Strip& c :
         {Strip{u"  %<\\Answer>% ", true, u"\\Answer"}, Strip{u"%<\\Answer>% m", false, u"%<\\Answer>% m"},
          Strip{u"%<a %<\\b>%>%", true, u"a %<\\b>%"}}) {
        std::u16string text = c.text;
        EXPECT_EQ(kodb::fields::stripOuterFieldMarkers(text), c.stripped);
        EXPECT_EQ(text, c.after);
    }
    struct Find
    {
        std::u16string text;
        std::u16string sought;
        std::int32_t at;
    };
    // Offsets count from the start of the whole text, markers included: in the first case the
    // marked field takes 0 to 8 and " and " 9 to 13, so the plain word is at 14. An occurrence
    // inside a field does not count, and an empty search text finds nothing.
    for (const Find& c : {Find{u"%<\\Area>% and Area", u"Area", 14}, Find{u"%<\\Area>%", u"Area", -1},
                          Find{u"x y %<\\y>% y", u"y", 2}, Find{u"plain", u"", -1}})
        EXPECT_EQ(kodb::fields::findPlainText(c.text, c.sought), c.at) << std::string(c.sought.begin(), c.sought.end());

    KoDbField* a = addField(u"%<\\Answer>%", false);
    const KoDbObjectId id = a->objectId();
    const std::vector<KoDbFieldChild> twice{{KoDbObjectId(), nullptr}, {id, nullptr}, {id, nullptr}};
    // With the id listed twice the first position is returned. A null id is compared like any
    // other, so below it finds record 0, whose id is null.
    EXPECT_EQ(kodb::fields::findChild(id, twice), 1);
    EXPECT_EQ(kodb::fields::findChild(KoDbObjectId(), twice), 0);

    auto* field = new KoDbField;
    auto* held = new KoDbField;
    // The list is filled directly, so the field never becomes the owner of the first child.
    impOf(field)->children = {{id, nullptr}, {KoDbObjectId(), held}};
    ASSERT_EQ(field->childCount(), 2);
    EXPECT_EQ(impOf(field)->children[0].id, id);
    EXPECT_EQ(impOf(field)->children[1].field, held);
    // Clearing empties the list without erasing the child held by id, which still has to be closed
    // below. The held field is not deleted by the test.
    impOf(field)->clearChildren();
    EXPECT_EQ(field->childCount(), 0);
    EXPECT_FALSE(id.isErased());
    EXPECT_EQ(a->close(), Tarn::eOk);
    delete field;
}

// Erasing a dropped child has to be part of the transaction, like the change of the code: an abort
// that restored only the parent would leave it listing an erased child.
TEST_F(FieldChildren, AChildErasedByANewCodeComesBackWithAnAbortedTransaction)
{
    KoDbField* field = addField(u"a %<\\Answer>% b", true);
    ASSERT_EQ(impOf(field)->postChildFields(), Tarn::eOk);
    ASSERT_EQ(field->childCount(), 1);
    const KoDbObjectId fieldId = field->objectId();
    const KoDbObjectId childId = impOf(field)->children[0].id;
    ASSERT_FALSE(childId.isNull());
    ASSERT_EQ(field->close(), Tarn::eOk);

    // Undo recording stays off until after the abort, so the recovery checked below has to come
    // from the transaction and not from recorded undo.
    drawing.disableUndoRecording(true);
    ASSERT_NE(drawing.transactionManager()->startTransaction(), nullptr);
    ASSERT_EQ(kodbOpenKoDbObject(field, fieldId, KoDb::kForWrite), Tarn::eOk);
    // The new code contains no field, so the old child is dropped, and it is erased at once and
    // not when the transaction ends.
    EXPECT_EQ(field->setFieldCode(u"plain", KoDbField::kTextField), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
    EXPECT_TRUE(childId.isErased());
    EXPECT_EQ(drawing.transactionManager()->abortTransaction(), Tarn::eOk);
    drawing.disableUndoRecording(false);

    EXPECT_FALSE(childId.isErased());
    ASSERT_EQ(kodbOpenKoDbObject(field, fieldId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(field->childCount(), 1);
    EXPECT_EQ(field->close(), Tarn::eOk);
}

TEST_F(FieldChildren, AnErasedFieldTakesNoNewCodeOrCopy)
{
    // An erased field could own no child that a new code makes: the code, the copy and the children stay as they
    // were, so that an unerase brings the field back whole, its child with it.
    KoDbField* source = addField(u"s %<\\Answer>% t", true);
    ASSERT_EQ(impOf(source)->postChildFields(), Tarn::eOk);
    KoDbField* field = addField(u"a %<\\Answer>% b", true);
    ASSERT_EQ(impOf(field)->postChildFields(), Tarn::eOk);
    ASSERT_EQ(field->childCount(), 1);
    const KoDbObjectId childId = impOf(field)->children[0].id;
    const std::u16string code = impOf(field)->code;
    // The count catches a child that a refused call had added to the drawing and left there; the
    // field's own list would not show it.
    const std::int32_t objectsBefore = drawing.approxNumObjects();
    ASSERT_EQ(field->erase(), Tarn::eOk);

    // This code would need two children, so the count of one below also shows that none of it was
    // applied.
    EXPECT_EQ(field->setFieldCode(u"x %<\\Answer>% y %<\\Answer>%", KoDbField::kTextField), Tarn::eWasErased);
    EXPECT_EQ(kodbCopyField(source, field), Tarn::eWasErased);
    EXPECT_EQ(impOf(field)->code, code);
    ASSERT_EQ(field->childCount(), 1);
    EXPECT_EQ(impOf(field)->children[0].id, childId);
    EXPECT_EQ(drawing.approxNumObjects(), objectsBefore);

    ASSERT_EQ(field->erase(false), Tarn::eOk);
    EXPECT_FALSE(childId.isErased());
    // With the field live again the same kind of call succeeds: the new child is in the drawing
    // and owned by the field without a separate post, and the child of the old code is erased.
    EXPECT_EQ(field->setFieldCode(u"x %<\\Answer>% y", KoDbField::kTextField), Tarn::eOk);
    ASSERT_EQ(field->childCount(), 1);
    KoDbObject* child = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(child, impOf(field)->children[0].id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(child->ownerId(), field->objectId());
    EXPECT_EQ(child->close(), Tarn::eOk);
    EXPECT_TRUE(childId.isErased());
    EXPECT_EQ(field->close(), Tarn::eOk);
    EXPECT_EQ(source->close(), Tarn::eOk);
}

TEST_F(FieldChildren, AGivenChildOfAnotherDrawingIsNotTaken)
{
    // A field lists only children it owns: a field of another drawing that the caller hands over is left where it
    // is, and its reference goes from the code.
    KoDbDatabase other{true, true};
    KoDbDictionary* named = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(named, other.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* foreign = new KoDbField(u"%<\\Answer>%", false);
    KoDbObjectId foreignId;
    ASSERT_EQ(named->setAt(u"CHILD", foreign, foreignId), Tarn::eOk);
    EXPECT_EQ(named->close(), Tarn::eOk);
    const KoDbObjectId foreignOwner = foreign->ownerId();

    KoDbField* field = addField(u"plain", true);
    KoArray<KoDbField*> given;
    given.append(foreign);
    // The code refers to the foreign field by its id, and the same field is passed in the list, so
    // it is found but cannot be owned.
    const std::u16string code = u"a %<\\_FldId " + number(foreignId) + u">% b";
    // The call still succeeds: an unusable child costs the code its reference, not the whole
    // change.
    EXPECT_EQ(field->setFieldCode(code.c_str(), KoDbField::kTextField, &given), Tarn::eOk);
    EXPECT_EQ(field->childCount(), 0);
    EXPECT_EQ(impOf(field)->code.find(u"_FldId"), std::u16string::npos);
    EXPECT_EQ(foreign->ownerId(), foreignOwner);
    EXPECT_FALSE(foreign->isErased());
    EXPECT_EQ(foreign->close(), Tarn::eOk);
    EXPECT_EQ(field->close(), Tarn::eOk);
}

TEST_F(FieldChildren, ChildrenAreErasedAndUnerasedWithTheirField)
{
    // A child left live under an erased field would be saved without an owner: nested fields go and come back
    // with the field, to every depth, whether the field is erased itself or dropped by its owner's new code.
    KoDbField* field = addField(u"a %<\\Answer %<\\Answer>%>% b", true);
    // Posting reaches nested fields as well, so the grandchild has an id of its own, which is read
    // below through the opened child.
    ASSERT_EQ(impOf(field)->postChildFields(), Tarn::eOk);
    ASSERT_EQ(field->childCount(), 1);
    const KoDbObjectId childId = impOf(field)->children[0].id;
    KoDbObjectId grandchildId;
    {
        KoDbObjectPointer<KoDbField> child(childId, KoDb::kForRead);
        ASSERT_EQ(child.status(), Tarn::eOk);
        ASSERT_EQ(child->childCount(), 1);
        grandchildId = impOf(child.object())->children[0].id;
    }
    ASSERT_FALSE(grandchildId.isNull());

    ASSERT_EQ(field->erase(), Tarn::eOk);
    EXPECT_TRUE(childId.isErased());
    EXPECT_TRUE(grandchildId.isErased());
    ASSERT_EQ(field->erase(false), Tarn::eOk);
    EXPECT_FALSE(childId.isErased());
    EXPECT_FALSE(grandchildId.isErased());
    const KoDbObjectId fieldId = field->objectId();
    EXPECT_EQ(field->close(), Tarn::eOk);

    // Dropped by a new code, and back with the abort of the transaction that dropped it.
    ASSERT_NE(drawing.transactionManager()->startTransaction(), nullptr);
    {
        KoDbObjectPointer<KoDbField> opened(fieldId, KoDb::kForWrite);
        ASSERT_EQ(opened.status(), Tarn::eOk);
        EXPECT_EQ(opened->setFieldCode(u"plain", KoDbField::kTextField), Tarn::eOk);
    }
    EXPECT_TRUE(childId.isErased());
    EXPECT_TRUE(grandchildId.isErased());
    // The field itself was never erased here, only its code was replaced; the abort has to bring
    // back both levels below it.
    EXPECT_EQ(drawing.transactionManager()->abortTransaction(), Tarn::eOk);
    EXPECT_FALSE(fieldId.isErased());
    EXPECT_FALSE(childId.isErased());
    EXPECT_FALSE(grandchildId.isErased());
}

TEST_F(FieldChildren, AFieldErasesOnlyTheChildrenThatItOwns)
{
    // A damaged file may list among a field's children an object that another owns, a field or not: the field's
    // erase and unerase leave it as it is.
    KoDbField* other = addField(u"other", true);
    const KoDbObjectId otherId = other->objectId();
    ASSERT_EQ(other->close(), Tarn::eOk);
    const KoDbObjectId dictionaryId = drawing.namedObjectsDictionaryId();
    KoDbObjectId recordId;
    {
        KoDbObjectPointer<KoDbDictionary> named(dictionaryId, KoDb::kForWrite);
        auto* record = new KoDbXrecord;
        ASSERT_EQ(named->setAt(u"KEPT", record, recordId), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    KoDbField* field = addField(u"a %<\\Answer>% b", true);
    ASSERT_EQ(impOf(field)->postChildFields(), Tarn::eOk);
    ASSERT_EQ(field->childCount(), 1);
    const KoDbObjectId ownId = impOf(field)->children[0].id;
    // The records are pushed straight into the list because addChildField would make the field the
    // owner, and then there would be no foreign entry to test.
    impOf(field)->children.push_back(KoDbFieldChild{otherId, nullptr});
    impOf(field)->children.push_back(KoDbFieldChild{recordId, nullptr});

    // The erase must look at the owner of each listed object: the posted child goes with the
    // field, the other field and the record stay live.
    ASSERT_EQ(field->erase(), Tarn::eOk);
    EXPECT_TRUE(ownId.isErased());
    EXPECT_FALSE(otherId.isErased());
    EXPECT_FALSE(recordId.isErased());
    ASSERT_EQ(field->erase(false), Tarn::eOk);
    EXPECT_FALSE(ownId.isErased());
    EXPECT_FALSE(otherId.isErased());
    EXPECT_EQ(field->close(), Tarn::eOk);
}
