// The fields of whole objects: found, evaluated with their owners brought up to date, turned into text, and
// translated through an id mapping.

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_code.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/fields/objects/field_hook.h>
#include <kodb/fields/objects/text_fields.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "blocks/records/entity_lists/space.h"
#include "blocks/references/block_reference_imp.h"
#include "fields/objects/field_walker.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "symbols/tables/symbol_table_imp.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

/// "Answer" gives 42, "Other" gives 7; a translation is recorded with the data block it found on the field.
class Evaluator : public KoFdFieldEvaluator2
{
public:
    // Each call raises the counter whatever the id, so tests can tell how often fields were really
    // computed. An id other than "Answer" falls to 7; since Loader hands this evaluator out for
    // two ids only, that means "Other".
    Tarn::ErrorStatus evaluate(KoDbField* field, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        ++evaluations;
        const bool answer = std::u16string(field->evaluatorId()) == u"Answer";
        KoFdFieldValue value(std::int32_t{answer ? 42 : 7});
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus translate(KoDbField* field, void* context, KoDbDatabase*) override
    {
        auto* translation = static_cast<KoFdTranslateFieldContext*>(context);
        KoValue data;
        // The chain stops at the first failure, so a null context or a null key gives false
        // without touching the field. The flag is overwritten on every translation and speaks for
        // the last one only.
        sawData = translation && translation->dataKey && field->getData(translation->dataKey, &data) == Tarn::eOk;
        ++translations;
        return Tarn::eOk;
    }

    int evaluations = 0;
    int translations = 0;
    bool sawData = false;
};

// One evaluator serves both ids, so its counters add up "Answer" and "Other" fields. The engine
// gets a pointer to a member of the loader, so the loader has to live as long as the engine may
// use it. An unknown id gets nullptr.
class Loader : public KoFdFieldEvaluatorLoader
{
public:
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        const std::u16string name = id;
        return name == u"Answer" || name == u"Other" ? &evaluator : nullptr;
    }
    Evaluator evaluator;
};

// Counts the begin and end notices separately, so that a test can see nested evaluations being
// folded into the outermost one and every begin being matched by an end.
class CountingReactor : public KoFdFieldReactor
{
public:
    Tarn::ErrorStatus beginEvaluateFields(std::int32_t, KoDbDatabase*) override
    {
        ++begins;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus endEvaluateFields(std::int32_t, KoDbDatabase*) override
    {
        ++ends;
        return Tarn::eOk;
    }
    int begins = 0;
    int ends = 0;
};

/// Collects every field it meets.
class Collector : public KoDbFieldWalker
{
public:
    explicit Collector(std::uint32_t mask) : KoDbFieldWalker(mask) {}
    std::vector<KoDbObjectId> fields;

protected:
    // Nothing is filtered here: a field met twice is stored twice. The tests rely on this, because
    // the size of the list then shows whether the walker itself passes an object only once.
    Tarn::ErrorStatus collect(KoDbObjectId id) override
    {
        fields.push_back(id);
        return Tarn::eOk;
    }
};

class FieldEvaluation : public testing::Test
{
protected:
    // The engine is reached through a global function and outlives the test, while the loader is a
    // member of the fixture. Registering here and unregistering in TearDown keeps the engine from
    // holding a pointer to a destroyed loader.
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    /// A text in a block whose string holds the code.
    KoDbObjectId addText(KoDbObjectId block, const char16_t* string)
    {
        // The string is set before the text joins the drawing, so a code such as "%<\\Answer>%" is
        // already in it when the block takes it over. The drawing owns the object afterwards;
        // callers keep the id alone.
        auto* text = new KoDbText;
        EXPECT_EQ(text->setTextString(string), Tarn::eOk);
        return kodb::test::appendToBlock(block, text);
    }
    std::u16string textOf(KoDbObjectId id)
    {
        KoDbText* text = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(text, id, KoDb::kForRead), Tarn::eOk);
        // The characters are copied while the text is open. The pointer belongs to the open object
        // and must not be used after close.
        const std::u16string string = text->textStringConst();
        EXPECT_EQ(text->close(), Tarn::eOk);
        return string;
    }
    /// The evaluator ids of the children of the object's "TEXT" field, in order.
    std::vector<std::u16string> childEvaluators(KoDbObjectId id)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        std::vector<std::u16string> ids;
        KoDbField* field = nullptr;
        // An object without a "TEXT" field is not a failure here: the result is then empty, as it
        // is for a field without children. Callers that expect an empty list cannot tell the two
        // apart.
        if (object->getField(u"TEXT", field, KoDb::kForRead) == Tarn::eOk) {
            for (std::int32_t i = 0; i < field->childCount(); ++i) {
                KoDbField* child = nullptr;
                EXPECT_EQ(field->getChild(i, child, KoDb::kForRead), Tarn::eOk);
                // The id is copied into a string before the child is closed, and each child is
                // closed before the next one is fetched.
                ids.emplace_back(child->evaluatorId());
                EXPECT_EQ(child->close(), Tarn::eOk);
            }
            EXPECT_EQ(field->close(), Tarn::eOk);
        }
        EXPECT_EQ(object->close(), Tarn::eOk);
        return ids;
    }
    KoDbObjectId blockReferenceTo(KoDbObjectId into, KoDbObjectId block)
    {
        auto* reference = new KoDbBlockReference;
        const KoDbObjectId id = kodb::test::appendToBlock(into, reference);
        // The helper leaves the new reference closed, so it can be opened again for write. The
        // block is set once the reference is in the drawing, which gives the drawing a reference
        // it can reach from the block.
        KoDbBlockReference* open = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(open, id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(open->setBlockTableRecord(block), Tarn::eOk);
        EXPECT_EQ(open->close(), Tarn::eOk);
        return id;
    }

    // Members are destroyed in reverse order, so the drawing goes first, then the loader, and the
    // host last. Keep the host on top: the drawing is both created and destroyed while it exists.
    kodb::test::TestHost host;
    Loader loader;
    KoDbDatabase drawing{true, true};
};

KoArray<KoDbObjectId> arrayOf(std::initializer_list<KoDbObjectId> ids)
{
    KoArray<KoDbObjectId> array;
    for (KoDbObjectId id : ids)
        array.append(id);
    return array;
}

} // namespace

TEST_F(FieldEvaluation, TheFieldsOfAnObjectAreEvaluatedAndItsTextFollows)
{
    const KoDbObjectId text = addText(drawing.currentSpaceId(), u"Area %<\\Answer>% m");
    // Adding the text may already have marked the drawing. Bit 0x20 is cleared and the other bits
    // are kept, so that the bit can appear later only through the evaluation.
    const std::int32_t before = kodbGetDbmod(&drawing) & ~0x20;
    (void)kodbSetDbmod(&drawing, before);
    // The counters start at -1, which is no possible count, so a call that leaves them unwritten
    // fails the checks below.
    std::int32_t found = -1;
    std::int32_t evaluated = -1;
    ASSERT_EQ(kodbEvaluateFields(text, KoDbField::kDemand, nullptr, &drawing, 0, &found, &evaluated), Tarn::eOk);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(textOf(text), u"Area 42 m");
    // The whole value is compared, not just the bit: with before at 1 the result has to be 0x21.
    // Changing the text must leave no other mark behind.
    EXPECT_EQ(kodbGetDbmod(&drawing), before | 0x20);

    // The failures of the call itself.
    EXPECT_EQ(kodbEvaluateFields(KoDbObjectId(), KoDbField::kDemand, nullptr, &drawing, 0), Tarn::eNullObjectId);
    // A single null id and an empty array are told apart by their status, so callers can
    // distinguish a bad object from nothing to do.
    EXPECT_EQ(kodbEvaluateFields(KoArray<KoDbObjectId>(), KoDbField::kDemand, nullptr, &drawing, 0),
              Tarn::eInvalidInput);
    kodbGetFieldEngine()->setEvaluationOption(0);
    EXPECT_EQ(kodbEvaluateFields(text, KoDbField::kDemand, nullptr, &drawing, 0), Tarn::eInvalidContext);
    // The option belongs to the engine and not to the drawing. Left at 0, it would make
    // evaluations in later tests return eInvalidContext. The check above is an EXPECT, so this
    // line runs even if it fails.
    kodbGetFieldEngine()->setEvaluationOption(KoDbField::kAutomatic);
}

// A drawing's evaluation reaches every object that carries fields, in its spaces and its blocks, but not an erased
// one, and keeps to the evaluator asked for.
TEST_F(FieldEvaluation, TheWholeDrawingIsEvaluatedByItsCarriers)
{
    const KoDbObjectId block = kodb::test::addBlock(drawing, u"PLATE");
    const KoDbObjectId area = addText(drawing.currentSpaceId(), u"Area %<\\Answer>% m");
    const KoDbObjectId count = addText(block, u"Count %<\\Other>%");
    const KoDbObjectId gone = addText(drawing.currentSpaceId(), u"Gone %<\\Answer>%");
    // What a text shows before its first evaluation is read and not written down as a literal, so
    // the test depends only on it staying the same.
    const std::u16string goneBefore = textOf(gone);
    {
        KoDbText* text = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(text, gone, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(text->erase(), Tarn::eOk);
        ASSERT_EQ(text->close(), Tarn::eOk);
    }
    const std::u16string areaBefore = textOf(area);
    // The count starts afresh here, so evaluations made while the drawing was set up cannot hide
    // in the totals below.
    loader.evaluator.evaluations = 0;
    std::int32_t found = -1;
    std::int32_t evaluated = -1;
    ASSERT_EQ(drawing.evaluateFields(KoDbField::kDemand, u"Other", nullptr, &found, &evaluated), Tarn::eOk);
    EXPECT_EQ(textOf(count), u"Count 7");
    EXPECT_EQ(textOf(area), areaBefore);
    // Only the text in PLATE uses "Other", so one computation is expected. That text lies in a
    // block no reference inserts, which shows that the drawing-wide call does not depend on
    // walking from the spaces.
    EXPECT_EQ(loader.evaluator.evaluations, 1);
    EXPECT_EQ(evaluated, 1);

    ASSERT_EQ(drawing.evaluateFields(KoDbField::kDemand, nullptr, nullptr, &found, &evaluated), Tarn::eOk);
    EXPECT_EQ(textOf(area), u"Area 42 m");
    // The counter was not reset between the two calls: one computation from the filtered call plus
    // two from this one give 3. The "Other" field is computed again although it already has its
    // value, because the evaluation is on demand.
    EXPECT_EQ(loader.evaluator.evaluations, 3);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(evaluated, 2);
    KoDbText* erased = nullptr;
    // The last argument lets the erased text be opened; its string must still be the one from
    // before both evaluations.
    ASSERT_EQ(kodbOpenKoDbObject(erased, gone, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_EQ(std::u16string(erased->textStringConst()), goneBefore);
    ASSERT_EQ(erased->close(), Tarn::eOk);

    // A drawing without fields finds none, and a field engine that evaluates nothing says so.
    KoDbDatabase empty(true, true);
    ASSERT_EQ(empty.evaluateFields(KoDbField::kDemand, nullptr, nullptr, &found, &evaluated), Tarn::eOk);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(evaluated, 0);
    kodbGetFieldEngine()->setEvaluationOption(0);
    EXPECT_EQ(drawing.evaluateFields(KoDbField::kDemand), Tarn::eInvalidContext);
    kodbGetFieldEngine()->setEvaluationOption(KoDbField::kAutomatic);
}

/// Lets another thread mark another drawing without a document modified, once, when an object is about to change.
class OtherThreadsMark : public KoDbDatabaseReactor
{
public:
    explicit OtherThreadsMark(KoDbDatabase& other) : mOther(other) {}
    // The callback runs in the middle of the evaluation, just before an object changes, which is
    // the moment at which a foreign mark could be lost when the flags are set back.
    void objectOpenedForModify(const KoDbDatabase*, const KoDbObject*) override
    {
        // The flag is set before the thread starts, so further notices during the same evaluation
        // return at once and the mark is made a single time.
        if (std::exchange(marked, true))
            return;
        // Joining at once makes the timing certain: the mark is in place before the evaluation
        // goes on. It also keeps the read and the write of the flags from overlapping with the
        // evaluating thread, which waits here.
        std::thread([this] { (void)kodbSetDbmod(&mOther, kodbGetDbmod(&mOther) | kMark); }).join();
    }
    // This bit differs from the evaluation's own 0x20, so the two marks can be told apart in one
    // value.
    static constexpr std::int32_t kMark = 0x40;
    bool marked = false;

private:
    KoDbDatabase& mOther;
};

// The evaluation sets back the modification flags that its own work marked and adds its own mark; another thread's
// mark on the flags, which drawings without a document share, stays.
TEST_F(FieldEvaluation, AnotherThreadsModificationMarkStays)
{
    const KoDbObjectId text = addText(drawing.currentSpaceId(), u"Area %<\\Answer>% m");
    KoDbDatabase other(true, true);
    // The test needs both drawings to share one set of globals. Otherwise a mark made on the other
    // drawing could not show up in the flags of this one.
    ASSERT_EQ(getGlobalsOf(&other), getGlobalsOf(&drawing));
    // Setting returns the earlier flags, which are put back at the end. Starting from 0 makes the
    // expected result exact.
    const std::int32_t before = kodbSetDbmod(&drawing, 0);
    OtherThreadsMark mark(other);
    drawing.addReactor(&mark);
    // The status is kept and checked only after the reactor is removed. An ASSERT leaves the
    // function at once, and the drawing, which outlives this local reactor, would then still point
    // to it.
    const Tarn::ErrorStatus status = kodbEvaluateFields(text, KoDbField::kDemand, nullptr, &drawing, 0);
    drawing.removeReactor(&mark);
    ASSERT_EQ(status, Tarn::eOk);
    EXPECT_TRUE(mark.marked);
    EXPECT_EQ(textOf(text), u"Area 42 m");
    // The result must be 0x60: 0x20 from the evaluation and 0x40 from the other thread. A plain
    // return to the flags from before would give 0x20, and keeping everything could leave further
    // bits.
    EXPECT_EQ(kodbGetDbmod(&drawing), 0x20 | OtherThreadsMark::kMark);
    (void)kodbSetDbmod(&drawing, before);
}

TEST_F(FieldEvaluation, ObjectsWithoutFieldsChangeNothing)
{
    // The space holds a text with a field that could be computed, so a result of 0 shows that the
    // call stops at the block record and does not simply find an empty drawing.
    addText(drawing.currentSpaceId(), u"%<\\Answer>%");
    const std::int32_t before = kodbGetDbmod(&drawing) & ~0x20;
    (void)kodbSetDbmod(&drawing, before);
    std::int32_t found = -1;
    std::int32_t evaluated = -1;
    // Without the recursive bit the block's own fields are all there are, and it has none.
    EXPECT_EQ(
        kodbEvaluateFields(drawing.currentSpaceId(), KoDbField::kDemand, nullptr, &drawing, 0, &found, &evaluated),
        Tarn::eOk);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(kodbGetDbmod(&drawing), before);
    // Creating a text with a code does not compute it either; the counter would otherwise already
    // stand at 1.
    EXPECT_EQ(loader.evaluator.evaluations, 0);
}

TEST_F(FieldEvaluation, ARecursiveEvaluationFindsWhatTheFiltersLetThrough)
{
    const KoDbObjectId block = kodb::test::addBlock(drawing, u"TAG");
    const KoDbObjectId inBlock = addText(block, u"%<\\Answer>%");
    const KoDbObjectId inSpace = addText(drawing.currentSpaceId(), u"%<\\Other>%");
    const KoDbObjectId reference = blockReferenceTo(drawing.currentSpaceId(), block);
    KoDbObjectId other;
    {
        KoDbBlockReference* holder = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(holder, reference, KoDb::kForWrite), Tarn::eOk);
        // The reference takes the new field over and gives back its id, but the field stays open
        // for the caller. It therefore has to be closed, not deleted, before the holder is closed.
        auto* field = new KoDbField(u"%<\\Answer>%", false);
        ASSERT_EQ(holder->setField(u"EXTRA", field, other), Tarn::eOk);
        ASSERT_EQ(field->close(), Tarn::eOk);
        ASSERT_EQ(holder->close(), Tarn::eOk);
    }
    // A case filters by key or by evaluator, not by both. Without a filter there are three fields:
    // "Answer" in the block, "Other" in the space and "Answer" on the reference. Key "text"
    // matches "TEXT" whatever its case and leaves two; "EXTRA" leaves one. Evaluator "Answer"
    // leaves two, one of them inside the block, and "Other" leaves one.
    struct Case
    {
        const char16_t* key;
        const char16_t* evaluatorId;
        std::int32_t found;
    };
    // What counts is the fields that are computed: the children of the text fields, and the field of the reference.
    for (const Case& c : {Case{nullptr, nullptr, 3}, Case{u"text", nullptr, 2}, Case{u"EXTRA", nullptr, 1},
                          Case{nullptr, u"Answer", 2}, Case{nullptr, u"Other", 1}}) {
        std::int32_t found = 0;
        const KoArray<KoDbObjectId> space = arrayOf({drawing.currentSpaceId()});
        // The key and the evaluator id go to different overloads. The one with the id takes a null
        // key before it, so the order of the arguments matters.
        if (c.evaluatorId)
            ASSERT_EQ(kodbEvaluateFields(space, KoDbField::kDemand, nullptr, c.evaluatorId, &drawing,
                                         KoFd::kEvalRecursive, &found),
                      Tarn::eOk);
        else
            ASSERT_EQ(kodbEvaluateFields(space, KoDbField::kDemand, c.key, &drawing, KoFd::kEvalRecursive, &found),
                      Tarn::eOk);
        EXPECT_EQ(found, c.found) << (c.key ? "key" : c.evaluatorId ? "evaluator" : "all");
    }
    // The search started at the space alone, so the text inside the block was reached through the
    // reference that inserts it.
    EXPECT_EQ(textOf(inBlock), u"42");
    EXPECT_EQ(textOf(inSpace), u"7");
}

TEST_F(FieldEvaluation, OnlyTheOutermostCallTellsTheReactors)
{
    const KoDbObjectId text = addText(drawing.currentSpaceId(), u"%<\\Answer>%");
    CountingReactor reactor;
    ASSERT_EQ(kodbAddFieldReactor(&reactor), Tarn::eOk);
    ASSERT_EQ(kodbEvaluateFields(text, KoDbField::kDemand, nullptr, &drawing, 0), Tarn::eOk);
    EXPECT_EQ(reactor.begins, 1);
    EXPECT_EQ(reactor.ends, 1);
    // The caller opens an outer evaluation, which counts as begin number 2. The call inside it is
    // nested and tells nobody, and the matching end brings the ends to 2 as well. Each begin needs
    // its end, or later calls would still count as nested.
    ASSERT_EQ(kodbBeginEvaluateFields(KoDbField::kDemand, &drawing), Tarn::eOk);
    ASSERT_EQ(kodbEvaluateFields(text, KoDbField::kDemand, nullptr, &drawing, 0), Tarn::eOk);
    EXPECT_EQ(reactor.begins, 2) << "only the caller's own begin";
    ASSERT_EQ(kodbEndEvaluateFields(KoDbField::kDemand, &drawing), Tarn::eOk);
    EXPECT_EQ(reactor.ends, 2);
    EXPECT_EQ(kodbRemoveFieldReactor(&reactor), Tarn::eOk);
}

TEST_F(FieldEvaluation, BlocksThatReferToEachOtherAreWalkedOnce)
{
    const KoDbObjectId a = kodb::test::addBlock(drawing, u"A");
    const KoDbObjectId b = kodb::test::addBlock(drawing, u"B");
    addText(a, u"%<\\Answer>%");
    addText(b, u"%<\\Other>%");
    // The two references close the loop A to B to A. Without a memory of visited blocks the walk
    // would not come to an end.
    blockReferenceTo(a, b);
    blockReferenceTo(b, a);
    Collector walker(KoFd::kWalkAll);
    EXPECT_EQ(walker.visit(a), Tarn::eOk);
    EXPECT_EQ(walker.fields.size(), 2u) << "each text field once";
    // The same walker is used again, so what it has visited lasts beyond a single call. A second
    // full pass needs a new walker.
    EXPECT_EQ(walker.visitBlock(a), Tarn::eOk);
    EXPECT_EQ(walker.fields.size(), 2u) << "a visited block is not walked again";

    // A fresh walker has no visited objects, so the statuses below come from checking the id and
    // its class and not from skipping something already seen.
    Collector other(KoFd::kWalkAll);
    const KoDbObjectId text = addText(drawing.currentSpaceId(), u"x");
    EXPECT_EQ(other.visitBlock(text), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(other.visitDictionary(text), Tarn::eNotThatKindOfClass);
    EXPECT_EQ(other.visitBlock(KoDbObjectId()), Tarn::eNullObjectId);
}

// A damaged drawing can close loops that blocks do not: a dictionary that holds itself, a reference whose
// attribute is the reference itself, a symbol table among its own records. The walk passes each once and ends.
TEST_F(FieldEvaluation, DictionariesReferencesAndTablesThatHoldThemselvesAreWalkedOnce)
{
    const KoDbObjectId text = addText(drawing.currentSpaceId(), u"%<\\Answer>%");
    KoDbObjectId fields;
    {
        KoDbText* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, text, KoDb::kForRead), Tarn::eOk);
        fields = opened->getFieldDictionary();
        ASSERT_EQ(opened->close(), Tarn::eOk);
        KoDbDictionary* dictionary = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dictionary, fields, KoDb::kForWrite), Tarn::eOk);
        // The entry is written through the implementation object and names the dictionary's own
        // id, so looking up "LOOP" leads back to the same dictionary.
        ASSERT_EQ(static_cast<KoDbImpDictionary*>(dictionary->imp())->setEntryId(u"LOOP", fields), Tarn::eOk);
        ASSERT_EQ(dictionary->close(), Tarn::eOk);
    }
    Collector walker(KoFd::kWalkAll);
    EXPECT_EQ(walker.visit(text), Tarn::eOk);
    EXPECT_EQ(walker.fields.size(), 1u);
    EXPECT_EQ(walker.visitDictionary(fields), Tarn::eOk);
    EXPECT_EQ(walker.fields.size(), 1u) << "a visited dictionary is not walked again";

    const KoDbObjectId reference = blockReferenceTo(drawing.currentSpaceId(), kodb::test::addBlock(drawing, u"R"));
    {
        KoDbBlockReference* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, reference, KoDb::kForWrite), Tarn::eOk);
        // The reference's own stub joins its list of sub-entities, so walking its attributes meets
        // the reference again.
        KoDbStub* stub = reference.stub();
        ASSERT_EQ(static_cast<KoDbImpBlockReference*>(opened->imp())->subEntities().appendStubs(&stub, 1), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    Collector other(KoFd::kWalkAll);
    EXPECT_EQ(other.visit(reference), Tarn::eOk);
    EXPECT_TRUE(other.fields.empty());
    std::int32_t found = 0;
    EXPECT_EQ(kodbEvaluateFields(arrayOf({drawing.currentSpaceId()}), KoDbField::kDemand, nullptr, &drawing,
                                 KoFd::kEvalRecursive, &found),
              Tarn::eOk);
    // The space now holds both damaged objects. The one field found is the child of the text's
    // field: the self-holding dictionary does not make it count twice, and the reference adds
    // none.
    EXPECT_EQ(found, 1);

    // A symbol table whose records name the table itself.
    const KoDbObjectId layers = drawing.layerTableId();
    {
        KoDbSymbolTable* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, layers, KoDb::kForWrite), Tarn::eOk);
        auto* imp = static_cast<KoDbImpSymbolTable*>(table->imp());
        // The records are copied, the table's own id is added at the end, and the whole list is
        // put back. The real records stay in front, so the walk passes them before it meets the
        // loop.
        std::vector<KoDbObjectId> records = imp->records();
        records.push_back(layers);
        imp->resetRecords(std::move(records));
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    Collector tables(KoFd::kWalkAll);
    EXPECT_EQ(tables.visit(layers), Tarn::eOk);
}

// A damaged drawing can make an object above a field own itself: the field's dictionary, the field, or the object
// that carries it. Telling of a change, evaluating and converting walk up from the field and end all the same.
TEST_F(FieldEvaluation, OwnersThatOwnThemselvesEndTheWalkUp)
{
    enum class Loop { kDictionary, kField, kCarrier };
    // Each pass builds a new text in the same drawing and damages a different level above the
    // computed field: dictionary, field or carrier. Earlier damage is not undone, so later
    // drawing-wide calls may run into it too.
    for (const Loop loop : {Loop::kDictionary, Loop::kField, Loop::kCarrier}) {
        SCOPED_TRACE(static_cast<int>(loop));
        const KoDbObjectId text = addText(drawing.currentSpaceId(), u"%<\\Answer>%");
        KoDbObjectId fields;
        KoDbObjectId field;
        {
            KoDbText* opened = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(opened, text, KoDb::kForRead), Tarn::eOk);
            fields = opened->getFieldDictionary();
            ASSERT_EQ(opened->close(), Tarn::eOk);
            KoDbDictionary* dictionary = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(dictionary, fields, KoDb::kForRead), Tarn::eOk);
            ASSERT_EQ(dictionary->getAt(u"TEXT", field), Tarn::eOk);
            ASSERT_EQ(dictionary->close(), Tarn::eOk);
        }
        // One of the three ids is chosen and then made its own owner. A walk upwards from the
        // field thus sticks at the dictionary, at the field itself or at the text.
        const KoDbObjectId looped = loop == Loop::kDictionary ? fields : loop == Loop::kField ? field : text;
        {
            KoDbObject* object = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(object, looped, KoDb::kForWrite), Tarn::eOk);
            ASSERT_EQ(object->setOwnerId(looped), Tarn::eOk);
            ASSERT_EQ(object->close(), Tarn::eOk);
        }
        // The statuses of the three calls below are dropped on purpose. What counts is that each
        // one returns, as a walk without an end would hang the test.
        KoDbField* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, field, KoDb::kForWrite), Tarn::eOk);
        (void)kodbNotifyFieldChanged(opened);
        ASSERT_EQ(opened->close(), Tarn::eOk);
        (void)kodbEvaluateFields(arrayOf({text}), KoDbField::kDemand, nullptr, &drawing, KoFd::kEvalRecursive, nullptr);
        (void)kodbConvertFieldsToText(&drawing, nullptr, 0);
    }
}

TEST_F(FieldEvaluation, ConvertingChoosesTheFieldsByTheirEvaluator)
{
    struct Case
    {
        std::vector<const char16_t*> ids;
        // Tells a missing list from an empty one. No list converts every field; an empty list
        // converts none, or all of them when kKeepListed turns its meaning round.
        bool list;
        std::uint32_t flags;
        std::vector<std::u16string> kept; // the evaluators of the children left; none: the text drops its field
    };
    // The list names the fields to convert, so {"Answer"} leaves "Other"; with kKeepListed it
    // names those to keep and leaves "Answer". With kCompareBaseIds, "answer.x" matches "Answer":
    // the part after the dot and the case do not count.
    const Case cases[] = {
        {{}, false, 0, {}},
        {{u"Answer"}, true, 0, {u"Other"}},
        {{u"Answer"}, true, KoFd::kKeepListed, {u"Answer"}},
        {{}, true, KoFd::kKeepListed, {}},
        {{}, true, 0, {u"Other", u"Answer"}},
        {{u"answer.x"}, true, KoFd::kCompareBaseIds, {u"Other"}},
    };
    for (const Case& c : cases) {
        const KoDbObjectId text = addText(drawing.currentSpaceId(), u"%<\\Other>% and %<\\Answer>%");
        // The fields are computed first because converting freezes the text they show. That is why
        // the string is "7 and 42" in every case, whichever fields are left.
        ASSERT_EQ(kodbEvaluateFields(text, KoDbField::kDemand, nullptr, &drawing, 0), Tarn::eOk);
        KoArray<KoString> ids;
        for (const char16_t* id : c.ids)
            ids.append(KoString(id));
        ASSERT_EQ(kodbConvertFieldsToText(arrayOf({text}), c.list ? &ids : nullptr, c.flags), Tarn::eOk);
        EXPECT_EQ(childEvaluators(text), c.kept) << c.ids.size() << " ids, flags " << c.flags;
        EXPECT_EQ(textOf(text), u"7 and 42");
    }
}

TEST_F(FieldEvaluation, ObjectReferencesFollowTheIdMapping)
{
    const KoDbObjectId from = addText(drawing.currentSpaceId(), u"from");
    const KoDbObjectId to = addText(drawing.currentSpaceId(), u"to");
    const KoDbObjectId unmapped = addText(drawing.currentSpaceId(), u"other");
    // Codes carry an id as a signed decimal number. Its characters are digits, so widening them
    // one by one gives correct UTF-16.
    auto number = [](KoDbObjectId id) {
        const std::string digits = std::to_string(static_cast<std::int64_t>(id.asValue()));
        return std::u16string(digits.begin(), digits.end());
    };
    const std::u16string code =
        u"%<\\Other Object(%<\\_ObjId " + number(from) + u">%) and Object(%<\\_ObjId " + number(unmapped) + u">%)>%";
    KoDbIdMapping map;
    ASSERT_EQ(map.assign(KoDbIdPair(from, to, false, false, true)), Tarn::eOk);
    KoString text(code.c_str());
    ASSERT_EQ(kodbiXlateFieldCodeIds(text, map), Tarn::eOk);
    // Only the id that the mapping knows is replaced. The one without a pair keeps its number, and
    // the text around both stays as it was.
    EXPECT_EQ(std::u16string(text.kwszPtr()), u"%<\\Other Object(%<\\_ObjId " + number(to) +
                                                  u">%) and Object(%<\\_ObjId " + number(unmapped) + u">%)>%");
    KoString plain(u"no fields");
    ASSERT_EQ(kodbiXlateFieldCodeIds(plain, map), Tarn::eOk);
    EXPECT_EQ(std::u16string(plain.kwszPtr()), u"no fields");

    // The fields of an object are redirected: the code changes, and the evaluator translates the field.
    KoDbObjectId fieldId;
    const KoDbObjectId reference = blockReferenceTo(drawing.currentSpaceId(), kodb::test::addBlock(drawing, u"B"));
    {
        KoDbBlockReference* holder = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(holder, reference, KoDb::kForWrite), Tarn::eOk);
        auto* field = new KoDbField(code.c_str(), false);
        ASSERT_EQ(holder->setField(u"REF", field, fieldId), Tarn::eOk);
        // The field is evaluated while it is still open for write and before the redirection, so
        // what gets redirected below is a field already in use.
        ASSERT_EQ(field->evaluate(KoDbField::kDemand, &drawing), Tarn::eOk);
        ASSERT_EQ(field->close(), Tarn::eOk);
        ASSERT_EQ(holder->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodbiRedirectFieldReferences(reference, from, to), Tarn::eOk);
    KoDbField* field = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(field, fieldId, KoDb::kForWrite), Tarn::eOk);
    const std::u16string redirected = field->getFieldCode(KoDbField::kRawCode);
    // Both directions are checked: the new id must be in the raw code and the old one must be
    // gone. The search includes "_ObjId " so that only object references match.
    EXPECT_NE(redirected.find(u"_ObjId " + number(to)), std::u16string::npos);
    EXPECT_EQ(redirected.find(u"_ObjId " + number(from)), std::u16string::npos);
    EXPECT_TRUE(field->state() & KoDbField::kModified);
    EXPECT_EQ(loader.evaluator.translations, 1);

    // A text field keeps its code; without a mapping the code cannot be translated.
    KoFdTranslateFieldContext context;
    context.flags = KoFd::kTranslateObjectIds;
    EXPECT_EQ(kodbTranslateFields(field, context), Tarn::eInvalidInput);
    // The cast picks the overload for a single field; a bare nullptr would also fit the one that
    // takes a drawing.
    EXPECT_EQ(kodbTranslateFields(static_cast<KoDbField*>(nullptr), context), Tarn::eInvalidInput);

    // The evaluator reads the context's data block on the field only while it translates.
    const std::int32_t block = 5;
    context.flags = KoFd::kTranslateByEvaluator;
    context.data = &block;
    context.dataSize = sizeof block;
    context.dataKey = u"BLOCK";
    EXPECT_EQ(kodbTranslateFields(field, context), Tarn::eOk);
    EXPECT_TRUE(loader.evaluator.sawData);
    KoValue left;
    // The block was stored under its key just for the call. Afterwards the key is unknown again,
    // so nothing temporary is left on the field.
    EXPECT_EQ(field->getData(u"BLOCK", &left), Tarn::eKeyNotFound);
    EXPECT_EQ(field->close(), Tarn::eOk);
}

TEST_F(FieldEvaluation, ADimensionShowsTheTextOfItsField)
{
    const KoDbObjectId id = kodb::test::appendToBlock(
        drawing.currentSpaceId(),
        new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    // The field is made from text with a code inside it, so "Length " stays literal and the code
    // becomes a child. It is the carrier's "TEXT" field that the dimension shows.
    auto* field = new KoDbField(u"Length %<\\Answer>%", true);
    KoDbObjectId fieldId;
    ASSERT_EQ(dimension->setField(u"TEXT", field, fieldId), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);
    ASSERT_EQ(dimension->close(), Tarn::eOk);

    ASSERT_EQ(kodbEvaluateFields(id, KoDbField::kDemand, nullptr, &drawing, 0), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(dimension->dimensionText(), u"Length 42") << "taken while the dimension was open for read";

    auto* hook = KoDbFieldHook::cast(dimension->queryX(KoDbFieldHook::desc()));
    ASSERT_NE(hook, nullptr);
    EXPECT_TRUE(hook->isKindOf(KoDbFieldHookDim::desc()));
    // The pointer was last valid before its close further up. It is filled anew here, and the
    // dimension is still open for read meanwhile.
    ASSERT_EQ(kodbOpenKoDbObject(field, fieldId, KoDb::kForWrite), Tarn::eOk);
    // The last argument selects the kind of change. Kind 2 is turned down as not implemented and
    // kind 1 is accepted, but only with a field.
    EXPECT_EQ(hook->fieldChanged(dimension, field, 2), Tarn::eNotImplementedYet);
    EXPECT_EQ(hook->fieldChanged(dimension, nullptr, 1), Tarn::eInvalidInput);
    EXPECT_EQ(hook->updateFields(nullptr, 0), Tarn::eInvalidInput);
    EXPECT_EQ(hook->fieldChanged(dimension, field, 1), Tarn::eOk);
    // With markers the code comes back in its written form and not as "Length 42". The hook has
    // taken the value over without turning the field into plain text.
    EXPECT_EQ(std::u16string(field->getFieldCode(KoDbField::kFieldCode | KoDbField::kAddMarkers)),
              u"Length %<\\Answer>%");
    EXPECT_EQ(dimension->dimensionText(), u"Length 42");
    EXPECT_EQ(field->close(), Tarn::eOk);
    EXPECT_EQ(dimension->close(), Tarn::eOk);
}

TEST_F(FieldEvaluation, TheObjectsThatCodesReferToAreFoundAndRedirectedDrawingWide)
{
    const KoDbObjectId from = addText(drawing.currentSpaceId(), u"from");
    const KoDbObjectId to = addText(drawing.currentSpaceId(), u"to");
    auto number = [](KoDbObjectId id) {
        const std::string digits = std::to_string(static_cast<std::int64_t>(id.asValue()));
        return std::u16string(digits.begin(), digits.end());
    };
    const std::u16string reference = u"%<\\_ObjId " + number(from) + u">%";
    const std::u16string code =
        u"%<\\Other Object(" + reference + u") Object(" + reference + u") Object(%<\\_ObjId 77>%)>%";
    KoArray<KoDbObjectId> ids;
    kodbGetReferencedObjects(code.c_str(), ids);
    ASSERT_EQ(ids.length(), 1) << "once, and a number of no live object is passed over";
    EXPECT_EQ(ids[0], from);

    struct Escape
    {
        const char16_t* text;
        std::int32_t position;
        bool escaped;
    };
    // A character is escaped when an odd number of backslashes stands right before it. In the
    // first case two precede the b at position 3, so they pair up and it is not escaped; in the
    // second, three precede position 4 and it is. At position 0 nothing precedes, so the backslash
    // there is not escaped.
    for (const Escape& c : {Escape{u"a\\\\b", 3, false}, Escape{u"a\\\\\\b", 4, true}, Escape{u"a\\b", 2, true},
                            Escape{u"ab", 1, false}, Escape{u"\\a", 0, false}})
        EXPECT_EQ(kodbIsEscaped(c.text, c.position), c.escaped) << c.position;

    const KoDbObjectId holder = blockReferenceTo(drawing.currentSpaceId(), kodb::test::addBlock(drawing, u"H"));
    KoDbObjectId fieldId;
    {
        KoDbBlockReference* open = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(open, holder, KoDb::kForWrite), Tarn::eOk);
        auto* field = new KoDbField(code.c_str(), false);
        ASSERT_EQ(open->setField(u"REF", field, fieldId), Tarn::eOk);
        ASSERT_EQ(field->close(), Tarn::eOk);
        ASSERT_EQ(open->close(), Tarn::eOk);
    }
    KoDbIdMapping map;
    ASSERT_EQ(map.assign(KoDbIdPair(from, to, false, false, true)), Tarn::eOk);
    KoFdTranslateFieldContext context;
    context.flags = KoFd::kTranslateObjectIds;
    context.idMapping = &map;
    EXPECT_EQ(kodbTranslateFields(static_cast<KoDbDatabase*>(nullptr), context), Tarn::eInvalidInput);
    ASSERT_EQ(kodbTranslateFields(&drawing, context), Tarn::eOk);
    KoDbField* field = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(field, fieldId, KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbObjectId> after;
    kodbGetReferencedObjects(field->getFieldCode(KoDbField::kRawCode), after);
    // The code named the old object twice. A single entry that equals the new id means both places
    // were changed, since one left over would add a second entry. The number 77 is still passed
    // over.
    ASSERT_EQ(after.length(), 1);
    EXPECT_EQ(after[0], to);
    EXPECT_EQ(field->close(), Tarn::eOk);
}

TEST_F(FieldEvaluation, ADimensionTakesTheFieldOfItsMText)
{
    const KoDbObjectId id = kodb::test::appendToBlock(
        drawing.currentSpaceId(),
        new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)));
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    // This MText is a local object outside any drawing, so its field lives with it and has no
    // object id.
    KoDbMText mtext;
    EXPECT_EQ(dimension->fieldFromMText(&mtext), Tarn::eKeyNotFound) << "an MText without field";
    EXPECT_EQ(dimension->fieldFromMText(nullptr), Tarn::eInvalidInput);
    // Within the C++ literal four backslashes stand for two, so the MText code holds "\\X". The
    // dimension's field is expected to hold "\X", with one: MText escapes a backslash, and taking
    // the field over removes that escape.
    ASSERT_EQ(kodbSetTextFieldFromCode(&mtext, u"Span %<\\Answer>%\\\\Xbelow"), Tarn::eOk);
    ASSERT_EQ(dimension->fieldFromMText(&mtext), Tarn::eOk);
    KoDbField* field = nullptr;
    ASSERT_EQ(dimension->getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(std::u16string(field->getFieldCode(KoDbField::kFieldCode | KoDbField::kAddMarkers)),
              u"Span %<\\Answer>%\\Xbelow");
    EXPECT_EQ(field->childCount(), 1);
    EXPECT_EQ(field->close(), Tarn::eOk);

    // And back: an MText to show the text takes a copy of the dimension's field, children and all.
    KoDbMText shown;
    EXPECT_EQ(dimension->fieldToMText(nullptr), Tarn::eInvalidInput);
    ASSERT_EQ(dimension->fieldToMText(&shown), Tarn::eOk);
    ASSERT_EQ(shown.getField(u"TEXT", field, KoDb::kForRead), Tarn::eOk);
    // The copy's code reads the same as the dimension's, again with one backslash. The child count
    // shows that the inner field came along and was not flattened to text.
    EXPECT_EQ(std::u16string(field->getFieldCode(KoDbField::kFieldCode | KoDbField::kAddMarkers)),
              u"Span %<\\Answer>%\\Xbelow");
    EXPECT_EQ(field->childCount(), 1);
    EXPECT_TRUE(field->objectId().isNull()) << "the copy is the MText's own";
    EXPECT_EQ(dimension->close(), Tarn::eOk);
}

namespace {

// Only records which entities the evaluation asks to have updated, in order and with repeats, and
// updates nothing itself.
class EntityUpdates : public TarnInternalServices
{
public:
    void updateEntity(KoDbEntity* entity) override { updated.push_back(entity->objectId()); }
    std::vector<KoDbObjectId> updated;
};

} // namespace

// The host updates the references of a block whose fields changed, while the block is marked as taking their values.
TEST_F(FieldEvaluation, TheReferencesOfABlockWhoseFieldsChangedAreUpdated)
{
    const KoDbObjectId part = kodb::test::addBlock(drawing, u"PART");
    const KoDbObjectId text = addText(part, u"Area %<\\Answer>% m");
    // The reference stands in the space and is not named in the call below. It can be reached only
    // by going from the text up to its block and from there to whatever inserts that block.
    const KoDbObjectId reference = blockReferenceTo(drawing.currentSpaceId(), part);
    EntityUpdates updates;
    host.setInternalServices(&updates);
    ASSERT_EQ(kodbEvaluateFields(text, KoDbField::kDemand, nullptr, &drawing, 0), Tarn::eOk);
    host.setInternalServices(nullptr);
    EXPECT_EQ(textOf(text), u"Area 42 m");
    // Comparing whole lists also rules out a second notice for the same reference and notices for
    // the text itself.
    EXPECT_EQ(updates.updated, std::vector<KoDbObjectId>{reference});
}
