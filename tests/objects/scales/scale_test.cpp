/*
 * Checks annotation scales at three levels: the bare scale record, the wrapper object that a
 * drawing's scale collection works with, and the free functions that carry scales from one drawing
 * to another. Most cases start from a drawing seeded with a scale list, act through the collection
 * or on an opened record, and compare the ids they get with ids looked up by name. A wrapper holds
 * a scale of its own until the collection takes it, and from then on it stands for the record in
 * the list. Later cases clone scales into a second drawing, pass the exchange record through
 * resbuf chains and bring host scales into an external reference. Each test has a TestHost in
 * place before its first database or scale.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary_var.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/objects/scales/xref_scales.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "note.h"
#include "operations/cloning/id_mapping_imp.h"

#include <memory>
#include <string>

namespace {

using kodb::test::boundScale;
using kodb::test::scaleNamed;

// Fixture with one drawing that holds a scale list. The two helpers reach the list through the
// collection, the way a caller of the library would, so the tests exercise binding and name checks
// along with the rest.
class ScaleList : public testing::Test
{
protected:
    // A database constructed with true as its first argument comes with the scales, as the
    // DefaultDrawing tests show. This one is constructed with false, so the list is added here
    // before each test body.
    void SetUp() override { kodb::test::giveScaleList(database); }

    KoDbAnnotationScaleCollection& scales()
    {
        // The key has to be spelled in exactly this case: the manager answers null for a lowercase
        // spelling, and the result is dereferenced here without a check.
        return *KoDbAnnotationScaleCollection::cast(
            database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES"));
    }

    /// Adds a scale of that name and units through the collection; its id.
    KoDbObjectId addScale(const char16_t* name, double paper, double drawing)
    {
        // EXPECT is used throughout because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns an id. A step that fails is recorded and the
        // helper goes on.
        KoDbAnnotationScale scale;
        EXPECT_EQ(scale.setName(name), Tarn::eOk);
        EXPECT_EQ(scale.setPaperUnits(paper), Tarn::eOk);
        EXPECT_EQ(scale.setDrawingUnits(drawing), Tarn::eOk);
        EXPECT_EQ(scales().addContext(&scale), Tarn::eOk);
        // Read after addContext, which has bound the wrapper to the record in the list. The id
        // names that record, so it stays usable when the local wrapper is destroyed.
        return scale.imp()->scaleId();
    }

    // Declared ahead of the database on purpose: members are built in order of declaration and
    // destroyed in reverse, so the host exists for the whole life of the database.
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
};

// Walks one bare scale through its setters. The order matters, since the unit scale check depends
// on the drawing units accepted just before it.
TEST(Scales, SettersGuardTheirValues)
{
    kodb::test::TestHost host;
    KoDbScale scale;
    EXPECT_EQ(scale.paperUnits(), 1.0);
    EXPECT_EQ(scale.scale(), 1.0);
    EXPECT_TRUE(scale.scaleName().isEmpty());
    // The ratio is already 1.0 here, yet the scale is no unit scale: the flag is stored apart from
    // the ratio and has to be set.
    EXPECT_FALSE(scale.isUnitScale() || scale.isTemporaryScale());
    // An empty name, a zero and a negative number are refused with the same status, so both unit
    // values must be greater than zero.
    EXPECT_EQ(scale.setScaleName(u""), Tarn::eInvalidInput);
    EXPECT_EQ(scale.setPaperUnits(0.0), Tarn::eInvalidInput);
    EXPECT_EQ(scale.setDrawingUnits(-2.0), Tarn::eInvalidInput);
    ASSERT_EQ(scale.setDrawingUnits(2.0), Tarn::eOk);
    // Paper units 1 over drawing units 2 give 0.5, and the flag is accepted for a ratio of one,
    // hence the refusal. Clearing the flag has no such condition and succeeds at the same ratio.
    EXPECT_EQ(scale.setIsUnitScale(true), Tarn::eInvalidKey);
    EXPECT_FALSE(scale.isUnitScale());
    EXPECT_EQ(scale.setIsUnitScale(false), Tarn::eOk);
    // This setter wants a scale that lives in a database. For such a scale it also changes what
    // isObjectNonPersistent reports for its id.
    EXPECT_EQ(scale.setIsTemporaryScale(true), Tarn::eNoDatabase);
}

TEST(Scales, TheBinaryRecordWritesFlagsAsZeroAndKeepsWhatItRead)
{
    kodb::test::TestHost host;
    KoDbScale scale;
    ASSERT_EQ(scale.setScaleName(u"1:50"), Tarn::eOk);
    ASSERT_EQ(scale.setDrawingUnits(50.0), Tarn::eOk);
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(scale.zsfOutFields(&filer), Tarn::eOk);
    // Writing leaves the filer positioned after the last field. Without going back to the start,
    // the second scale would have nothing to read.
    filer.rewind();
    KoDbScale back;
    ASSERT_EQ(back.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(back.scaleName(), u"1:50");
    // The ratio is paper units over drawing units, here 1.0 / 50.0 = 0.02. Paper units were not
    // set, so the default of 1.0 has made the trip as well.
    EXPECT_EQ(back.scale(), 1.0 / 50.0);
}

TEST(Scales, AnUnboundAnnotationScaleKeepsItsOwnScale)
{
    kodb::test::TestHost host;
    KoDbAnnotationScale scale;
    // Each out variable starts at a value the getter must replace: "x" against an empty name, 0.0
    // against 1.0, true against false. A getter that returned eOk without writing would be caught.
    KoString name(u"x");
    double units = 0.0;
    bool temporary = true;
    ASSERT_EQ(scale.getName(name), Tarn::eOk);
    EXPECT_TRUE(name.isEmpty());
    ASSERT_EQ(scale.getDrawingUnits(units), Tarn::eOk);
    EXPECT_EQ(units, 1.0);
    ASSERT_EQ(scale.getIsTemporaryScale(temporary), Tarn::eOk);
    EXPECT_FALSE(temporary);
    // A wrapper without a list record has the identifier 0 and also matches 0, so 0 cannot be used
    // to tell two unbound wrappers apart.
    EXPECT_EQ(scale.uniqueIdentifier(), 0);
    EXPECT_TRUE(scale.matchScaleId(0));
    ASSERT_EQ(scale.setName(u"1:3"), Tarn::eOk);
    // The name went into a scale that the wrapper holds itself. After addContext this pointer is
    // null, which the binding test below relies on to tell the two states apart.
    ASSERT_NE(scale.imp()->ownScale(), nullptr);
    ASSERT_EQ(scale.getName(name), Tarn::eOk);
    EXPECT_EQ(name, u"1:3");
}

TEST_F(ScaleList, ANewListHoldsTheDefaultScales)
{
    // The iterator comes back as an object the caller has to delete, hence the unique_ptr.
    std::unique_ptr<KoDbObjectContextCollectionIterator> iterator(scales().newIterator());
    int count = 0;
    for (; !iterator->done(); iterator->next())
        ++count;
    EXPECT_EQ(count, 33); // imperial measurement
    // In a new list "1:1" plays two parts, the current scale and the unit scale, so the lookup by
    // name, CANNOSCALE and the unit scale function must all give one id.
    const KoDbObjectId first = scaleNamed(database, u"1:1");
    EXPECT_EQ(database.cannoscaleId(), first);
    std::unique_ptr<KoDbAnnotationScale> unit(kodbGetUnitScaleContext(&database));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->imp()->scaleId(), first);
    KoDbObjectPointer<KoDbDictionary> list(kodb::scaleListId(&database), KoDb::kForRead);
    KoDbObjectId keyed;
    // Dictionary keys are separate from scale names: the key "B2" leads to the scale named "2:1".
    // Code that wants a scale by name must compare names, not look up keys.
    ASSERT_EQ(list->getAt(u"B2", keyed), Tarn::eOk); // entry 12
    EXPECT_EQ(keyed, scaleNamed(database, u"2:1"));

    // The function can give the defaults of a measurement other than the drawing's own: the fourth
    // argument 1 asks for the metric set. The index starts at -1 so that the expected 0 proves it
    // was written.
    KoDbDefaultScale* metric = nullptr;
    std::int32_t metricCount = 0;
    std::int32_t unitIndex = -1;
    ASSERT_EQ(kodbGetDefaultScaleList(metric, metricCount, unitIndex, 1, &database), Tarn::eOk);
    EXPECT_EQ(metricCount, 17);
    EXPECT_EQ(unitIndex, 0);
    // The array belongs to the caller and goes back through its matching function, together with
    // the count that came with it.
    kodbFreeDefaultScaleList(metric, metricCount);
}

TEST_F(ScaleList, NamesAreFoundWithoutRegardToCaseAndFreeNamesNumbered)
{
    // An empty name is reported as existing. That keeps nameless scales out of a list by the same
    // test that keeps duplicates out.
    EXPECT_TRUE(KoDbScale::nameExists(u"", nullptr, &database));
    EXPECT_TRUE(KoDbScale::nameExists(u"1:2", nullptr, &database));
    EXPECT_FALSE(KoDbScale::nameExists(u"1:3", nullptr, &database));
    // When a string is passed, a taken name also yields a free one. "1:2" is taken, so the answer
    // is "1:2_1"; once that is in the list too, the number moves on to "1:2_2".
    KoString unique(u"1:2");
    EXPECT_TRUE(KoDbScale::nameExists(u"1:2", &unique, &database));
    EXPECT_EQ(unique, u"1:2_1");
    addScale(u"1:2_1", 1, 2);
    unique = u"1:2";
    EXPECT_TRUE(KoDbScale::nameExists(u"1:2", &unique, &database));
    EXPECT_EQ(unique, u"1:2_2");

    // This scale belongs to no list; the database argument decides which names count as taken.
    KoDbScale any;
    KoString mangled;
    ASSERT_EQ(any.getXRefMangledName(u"1:50", mangled, &database), Tarn::eOk);
    EXPECT_EQ(mangled, u"1:50_XREF");
    // Added in lowercase, it still blocks "1:50_XREF", so the comparison disregards case. The
    // first numbered form is then "(2)", and with that taken as well the next is "(3)".
    addScale(u"1:50_xref", 1, 50);
    ASSERT_EQ(any.getXRefMangledName(u"1:50", mangled, &database), Tarn::eOk);
    EXPECT_EQ(mangled, u"1:50_XREF(2)");
    addScale(u"1:50_XREF(2)", 1, 50);
    ASSERT_EQ(any.getXRefMangledName(u"1:50", mangled, &database), Tarn::eOk);
    EXPECT_EQ(mangled, u"1:50_XREF(3)");
    EXPECT_EQ(any.getXRefMangledName(u"", mangled, &database), Tarn::eInvalidInput);
}

TEST_F(ScaleList, AddingAScaleBindsItAndRefusesTakenNames)
{
    // The wrapper begins unbound, so name and units are set on its own scale first and reach the
    // list in one step through addContext.
    KoDbAnnotationScale scale;
    ASSERT_EQ(scale.setName(u"1:7"), Tarn::eOk);
    ASSERT_EQ(scale.setDrawingUnits(7.0), Tarn::eOk);
    ASSERT_EQ(scales().addContext(&scale), Tarn::eOk);
    // Binding shows in three ways: the identifier is no longer 0, the wrapper's own scale is gone,
    // and the ratio 1/7 is now read through the record.
    EXPECT_NE(scale.uniqueIdentifier(), 0);
    EXPECT_EQ(scale.imp()->ownScale(), nullptr);
    double ratio = 0.0;
    ASSERT_EQ(scale.getScale(ratio), Tarn::eOk);
    EXPECT_EQ(ratio, 1.0 / 7.0);
    EXPECT_EQ(scales().addContext(&scale), Tarn::eInvalidInput); // bound now

    // The name alone decides. This scale keeps the default drawing units of 1 while the one in the
    // list has 7, and it is refused all the same.
    KoDbAnnotationScale same;
    ASSERT_EQ(same.setName(u"1:7"), Tarn::eOk);
    EXPECT_EQ(scales().addContext(&same), Tarn::eDuplicateRecordName);
    // A scale without a name gets the duplicate status rather than an input error, in line with
    // nameExists, which counts the empty name as taken.
    KoDbAnnotationScale nameless;
    EXPECT_EQ(scales().addContext(&nameless), Tarn::eDuplicateRecordName);

    // The collection hands out another wrapper for the same record, owned by the caller. Wrappers
    // are therefore compared by identifier and not by address.
    std::unique_ptr<KoDbObjectContext> found(scales().getContext(u"1:7"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->uniqueIdentifier(), scale.uniqueIdentifier());
}

TEST_F(ScaleList, ATemporaryScaleKeepsItsNameAndIsNotSaved)
{
    const KoDbObjectId id = addScale(u"1:3", 1, 3);
    KoDbObjectPointer<KoDbScale> scale(id, KoDb::kForWrite);
    // The flag changes more than the scale's own state: the database then counts the object as not
    // persistent, and clearing the flag turns that back.
    ASSERT_EQ(scale->setIsTemporaryScale(true), Tarn::eOk);
    EXPECT_TRUE(KoDbDatabase::isObjectNonPersistent(id));
    // A temporary scale refuses a new name and new units but still lets its unit flag be cleared.
    // The name becomes changeable again as soon as the temporary flag is off.
    EXPECT_EQ(scale->setScaleName(u"other"), Tarn::eInvalidInput);
    EXPECT_EQ(scale->setPaperUnits(2.0), Tarn::eInvalidInput);
    EXPECT_EQ(scale->setIsUnitScale(false), Tarn::eOk);
    ASSERT_EQ(scale->setIsTemporaryScale(false), Tarn::eOk);
    EXPECT_FALSE(KoDbDatabase::isObjectNonPersistent(id));
    EXPECT_EQ(scale->setScaleName(u"other"), Tarn::eOk);
}

TEST_F(ScaleList, TheScalesInUseCannotBeRemoved)
{
    const KoDbObjectId half = scaleNamed(database, u"1:2");
    // Two references protect "1:1" at first. Moving CANNOSCALE to "1:2" takes one away, and the
    // second refusal below shows that being the unit scale is enough by itself.
    EXPECT_EQ(scales().removeContext(u"1:1"), Tarn::eObjectIsReferenced); // CANNOSCALE and the unit scale
    ASSERT_EQ(database.setCannoscaleId(half), Tarn::eOk);
    EXPECT_EQ(scales().removeContext(u"1:2"), Tarn::eObjectIsReferenced);
    EXPECT_EQ(scales().removeContext(u"1:1"), Tarn::eObjectIsReferenced); // still the unit scale
    EXPECT_EQ(scales().removeContext(u"nothing"), Tarn::eKeyNotFound);
    // The id is taken before the removal, since the name can no longer be found afterwards. It
    // still answers isErased for the removed record.
    const KoDbObjectId tenth = scaleNamed(database, u"1:10");
    ASSERT_EQ(scales().removeContext(u"1:10"), Tarn::eOk);
    EXPECT_TRUE(tenth.isErased());
    EXPECT_FALSE(scales().hasContext(u"1:10"));
}

TEST_F(ScaleList, ALockPinsTheCurrentScaleUntilItIsUndone)
{
    const KoDbObjectId half = scaleNamed(database, u"1:2");
    const KoDbObjectId fifth = scaleNamed(database, u"1:5");
    // The wrapper returned by boundScale is destroyed at the end of this statement, and the lock
    // still holds on the next lines.
    ASSERT_EQ(scales().lockContext(boundScale(half).get()), Tarn::eOk);
    EXPECT_EQ(scales().setCurrentContext(boundScale(fifth).get()), Tarn::eLockConflict);
    EXPECT_EQ(scales().lockContext(boundScale(fifth).get()), Tarn::eLockConflict);
    std::unique_ptr<KoDbObjectContext> current(scales().currentContext(nullptr));
    EXPECT_EQ(KoDbAnnotationScale::cast(current.get())->imp()->scaleId(), half);
    ASSERT_EQ(scales().unlockContext(), Tarn::eOk);
    // Unlocking without a lock is reported as the same conflict as locking twice, so each
    // lockContext must be paired with exactly one unlockContext.
    EXPECT_EQ(scales().unlockContext(), Tarn::eLockConflict);
    // While locked, the collection answered with the pinned scale. Once unlocked it follows
    // CANNOSCALE again.
    current.reset(scales().currentContext(nullptr));
    EXPECT_EQ(KoDbAnnotationScale::cast(current.get())->imp()->scaleId(), database.cannoscaleId());

    // A pin taken from a context data.
    NoteData data;
    ASSERT_EQ(data.setContext(*boundScale(fifth)), Tarn::eOk);
    {
        // The pin lasts as long as this object, hence the inner block. Inside, "1:5" gives the
        // factor 1 / 5 = 0.2; after the block the current scale "1:1" gives 1.0 again.
        KoDbAnnoScaleContextLock pin(&database, &data);
        EXPECT_TRUE(scales().locked());
        EXPECT_EQ(getCurrentAnnoScaleFactor(&database, nullptr), 0.2);
    }
    EXPECT_FALSE(scales().locked());
    EXPECT_EQ(getCurrentAnnoScaleFactor(&database, nullptr), 1.0);
}

TEST_F(ScaleList, TheManagerRegistersNamesExactly)
{
    KoDbObjectContextManager* manager = database.objectContextManager();
    KoDbAnnotationScaleViewCollection other(&database);
    // A name in use is not replaced, even by a collection made for the same database.
    EXPECT_EQ(manager->registerContextCollection(u"KODB_ANNOTATIONSCALES", &other), Tarn::eInvalidInput);
    EXPECT_EQ(manager->contextCollection(u"kodb_annotationscales"), nullptr);
    // The manager hands back this very pointer. The collection is a local variable and the
    // fixture's database outlives it, so it has to be unregistered before the test body ends.
    ASSERT_EQ(manager->registerContextCollection(u"MINE", &other), Tarn::eOk);
    EXPECT_EQ(manager->contextCollection(u"MINE"), &other);
    ASSERT_EQ(manager->unregisterContextCollection(u"MINE"), Tarn::eOk);
    EXPECT_EQ(manager->unregisterContextCollection(u"MINE"), Tarn::eInvalidInput);

    // The views: model space sees CANNOSCALE without viewport.
    std::unique_ptr<KoDbObjectContext> view(
        manager->contextCollection(u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION")->currentContext(nullptr));
    // The cast gives a second pointer to the same object; the unique_ptr above remains its owner.
    const auto* asView = KoDbAnnotationScaleView::cast(view.get());
    ASSERT_NE(asView, nullptr);
    EXPECT_EQ(asView->imp()->scaleId(), database.cannoscaleId());
    EXPECT_TRUE(asView->viewportId().isNull());
}

TEST_F(ScaleList, TheUnitScaleMovesOnlyToARatioOfOne)
{
    const KoDbObjectId unitId = scaleNamed(database, u"1:1");
    // Naming the unit scale itself changes nothing.
    EXPECT_EQ(kodbSetUnitScaleContext(&database, boundScale(unitId).get()), Tarn::eOk);
    KoDbObjectPointer<KoDbScale> unit(unitId, KoDb::kForRead);
    EXPECT_TRUE(unit->isUnitScale());
    // The read handle is closed before the unit scale moves, so that the former record is not held
    // open while its flag changes.
    ASSERT_EQ(unit.close(), Tarn::eOk);

    // "1:2" has the ratio 0.5 and is refused. The scale named "one" has 3 / 3 = 1 and is accepted,
    // so the ratio counts and the name does not.
    EXPECT_EQ(kodbSetUnitScaleContext(&database, boundScale(scaleNamed(database, u"1:2")).get()), Tarn::eInvalidInput);
    const KoDbObjectId other = addScale(u"one", 3, 3);
    ASSERT_EQ(kodbSetUnitScaleContext(&database, boundScale(other).get()), Tarn::eOk);
    std::unique_ptr<KoDbAnnotationScale> now(kodbGetUnitScaleContext(&database));
    EXPECT_EQ(now->imp()->scaleId(), other);
    KoDbObjectPointer<KoDbScale> former(unitId, KoDb::kForRead);
    // The flag moves rather than spreads: giving it to the new scale has taken it from "1:1".
    EXPECT_FALSE(former->isUnitScale());
    ASSERT_EQ(former.close(), Tarn::eOk);

    // In a list where no scale carries the flag, "1:1" stands for the unit scale by its ratio; naming it gives it
    // the flag.
    {
        // The block closes the write handle before the next call looks through the list.
        KoDbObjectPointer<KoDbScale> unmarked(other, KoDb::kForWrite);
        ASSERT_EQ(unmarked->setIsUnitScale(false), Tarn::eOk);
    }
    ASSERT_EQ(kodbSetUnitScaleContext(&database, boundScale(unitId).get()), Tarn::eOk);
    KoDbObjectPointer<KoDbScale> named(unitId, KoDb::kForRead);
    EXPECT_TRUE(named->isUnitScale());
}

TEST_F(ScaleList, CopyingABoundScaleIntoAnUnboundOneSucceeds)
{
    const std::unique_ptr<KoDbAnnotationScale> half = boundScale(scaleNamed(database, u"1:2"));
    KoDbAnnotationScale copy;
    ASSERT_EQ(copy.copyFrom(half.get()), Tarn::eOk);
    KoString name;
    ASSERT_EQ(copy.getName(name), Tarn::eOk);
    EXPECT_EQ(name, u"1:2");
    // The clone arrives as a plain KoRxObject owned by the caller, and must be cast before its
    // ratio, 1 / 2 = 0.5, can be read.
    std::unique_ptr<KoRxObject> clone(half->clone());
    ASSERT_NE(clone, nullptr);
    double ratio = 0.0;
    ASSERT_EQ(KoDbAnnotationScale::cast(clone.get())->getScale(ratio), Tarn::eOk);
    EXPECT_EQ(ratio, 0.5);
    EXPECT_EQ(copy.copyFrom(&database), Tarn::eIllegalEntityType);
}

// A scale copied into another drawing's list meets the scale of exactly its name and units there; any other comes
// in under a name that no scale of that list has, compared without regard to case, and a bind leaves it temporary.
TEST(ScaleClones, AScaleMeetsItsEqualOrComesInUnderAFreeName)
{
    kodb::test::TestHost host;
    KoDbDatabase source(false, true);
    KoDbDatabase target(false, true);
    kodb::test::giveScaleList(source);
    kodb::test::giveScaleList(target);
    // Files a bare scale straight into the dictionary, without the collection's name check. The
    // key "*" leaves the choice of key to the dictionary, and the database owns the scale once
    // setAt has taken it.
    const auto add = [](KoDbDatabase& database, const char16_t* name, double paper, double drawing) {
        KoDbObjectPointer<KoDbDictionary> list(kodb::scaleListId(&database), KoDb::kForWrite);
        auto* scale = new KoDbScale;
        EXPECT_EQ(scale->setScaleName(name), Tarn::eOk);
        EXPECT_EQ(scale->setPaperUnits(paper), Tarn::eOk);
        EXPECT_EQ(scale->setDrawingUnits(drawing), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(list->setAt(u"*", scale, id), Tarn::eOk);
        EXPECT_EQ(scale->close(), Tarn::eOk);
        return id;
    };
    // Both names meet a partner in the target that is nearly equal. "odd" finds "ODD" with the
    // same units 1 and 7, and "fresh" finds "fresh" with 1 and 8 instead of 3 and 7. Neither
    // counts as equal.
    const KoDbObjectId odd = add(source, u"odd", 1, 7);
    const KoDbObjectId fresh = add(source, u"fresh", 3, 7);
    {
        // Gives the source's "1:5" drawing units of 6, so that its name agrees with the target's
        // scale while its units do not.
        KoDbObjectPointer<KoDbScale> five(scaleNamed(source, u"1:5"), KoDb::kForWrite);
        ASSERT_EQ(five->setDrawingUnits(6), Tarn::eOk);
    }
    (void)add(target, u"ODD", 1, 7);
    (void)add(target, u"fresh", 1, 8);
    // The target's "1:2" moves to another key, and a scale of its units but another name takes its key: keys
    // say nothing of which scale is which.
    const KoDbObjectId targetHalf = scaleNamed(target, u"1:2");
    {
        KoDbObjectPointer<KoDbDictionary> list(kodb::scaleListId(&target), KoDb::kForWrite);
        KoDbObject* moved = nullptr;
        KoString key;
        // The key is read before the entry is removed, because the stranger is filed under it
        // further down.
        ASSERT_EQ(list->nameAt(targetHalf, key), Tarn::eOk);
        ASSERT_EQ(list->remove(key.kwszPtr()), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(kodbOpenKoDbObject(moved, targetHalf, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(list->setAt(u"*", moved, id), Tarn::eOk);
        ASSERT_EQ(moved->close(), Tarn::eOk);
        auto* stranger = new KoDbScale;
        ASSERT_EQ(stranger->setScaleName(u"stranger"), Tarn::eOk);
        ASSERT_EQ(stranger->setDrawingUnits(2), Tarn::eOk);
        ASSERT_EQ(list->setAt(key.kwszPtr(), stranger, id), Tarn::eOk);
        ASSERT_EQ(stranger->close(), Tarn::eOk);
    }

    KoDbIdMapping map;
    // wblockClone is called directly on each scale below, so the test sets the map's context
    // itself. The bind context is what leaves the clones temporary.
    KoDbImpIdMapping::of(map)->context = KoDb::kCloneXrefBind;
    const KoDbObjectId sourceHalf = scaleNamed(source, u"1:2");
    struct Expected
    {
        KoDbObjectId scale;
        const char16_t* name; // of the clone; null: mapped onto the target's scale
    } const cases[] = {
        {sourceHalf, nullptr}, {scaleNamed(source, u"1:5"), u"1:5_1"}, {odd, u"odd_1"}, {fresh, u"fresh_1"}};
    for (const Expected& c : cases) {
        KoDbObjectPointer<KoDbScale> scale(c.scale, KoDb::kForRead);
        ASSERT_EQ(scale.status(), Tarn::eOk);
        KoDbObject* clone = nullptr;
        ASSERT_EQ(scale->wblockClone(&target, clone, map, false), Tarn::eOk);
        // The pair goes in with the source id alone, and compute fills in what the map has for it.
        KoDbIdPair pair(c.scale, KoDbObjectId(), false, false, false);
        ASSERT_TRUE(map.compute(pair));
        if (!c.name) {
            // A scale with an equal in the target makes no new object: the clone pointer stays
            // null and the map leads to the scale already there, although that one sits under
            // another key.
            EXPECT_EQ(clone, nullptr);
            EXPECT_EQ(pair.value(), targetHalf);
            continue;
        }
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(pair.value(), clone->objectId());
        const auto* copy = KoDbScale::cast(clone);
        EXPECT_EQ(copy->scaleName(), c.name);
        EXPECT_TRUE(copy->isTemporaryScale());
        EXPECT_EQ(copy->ownerId(), kodb::scaleListId(&target));
        ASSERT_EQ(clone->close(), Tarn::eOk);
        EXPECT_EQ(scaleNamed(target, c.name), pair.value());
    }
}

} // namespace

TEST(DefaultDrawing, HoldsTheDefaultScalesWithTheFirstCurrent)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    std::unique_ptr<KoDbAnnotationScale> unit(kodbGetUnitScaleContext(&database));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(database.cannoscaleId(), unit->imp()->scaleId());
    EXPECT_EQ(scaleNamed(database, u"1:1"), unit->imp()->scaleId());
    EXPECT_FALSE(scaleNamed(database, u"1/4\" = 1'-0\"").isNull());
}

TEST(DefaultDrawing, TheCurrentScaleIsTakenBackFromItsDictionaryVariable)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // This writes the dictionary variable and nothing else; the header follows when
    // restoreCannoscale reads the name and finds its scale.
    ASSERT_EQ(setDictionaryVariable(&database, u"CANNOSCALE", u"1:5"), 1);
    database.imp()->header().restoreCannoscale();
    EXPECT_EQ(database.cannoscaleId(), scaleNamed(database, u"1:5"));

    // A name the list lacks leaves the scale; a cleared scale falls back to the unit scale.
    ASSERT_EQ(setDictionaryVariable(&database, u"CANNOSCALE", u"9:9"), 1);
    EXPECT_EQ(database.setCannoscaleId(KoDbObjectId::kNull), Tarn::eInvalidInput);
    // The setter refuses a null id, so the header value is cleared directly. With nothing current
    // and "9:9" not in the list, restoring ends at the unit scale "1:1".
    database.imp()->header().storeValue(kodb::HeaderKey::kCannoscale, kodb::HeaderValue::ofId(KoDbObjectId::kNull));
    database.imp()->header().restoreCannoscale();
    EXPECT_EQ(database.cannoscaleId(), scaleNamed(database, u"1:1"));
    EXPECT_EQ(database.setCannoscale(nullptr), Tarn::eInvalidInput);

    KoArray<KoDbObjectId> ids;
    EXPECT_EQ(kodbGetReferencedScales(nullptr, ids), Tarn::eNoDatabase);
}

namespace {

/// Reads a scale from the groups given after its subclass marker.
Tarn::ErrorStatus readScale(KoDbScale& scale, resbuf* groups)
{
    resbuf* chain = koutBuildList(100, u"KoDbScale", 0);
    // The groups are hung behind the marker, so the release at the end frees them too. Callers
    // pass a fresh list and must not release it themselves.
    chain->rbnext = groups;
    BagInFiler in(chain, nullptr);
    in.haltAtClassBoundries(true);
    const Tarn::ErrorStatus status = scale.ztxInFields(&in);
    koutRelRb(chain);
    return status;
}

} // namespace

TEST(Scales, TheExchangeRecordNeedsEveryFieldAndLeavesTheNextGroup)
{
    kodb::test::TestHost host;
    KoDbScale source;
    ASSERT_EQ(source.setScaleName(u"1:20"), Tarn::eOk);
    ASSERT_EQ(source.setDrawingUnits(20.0), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(source.ztxOutFields(&out), Tarn::eOk);
    resbuf* written = out.getResBufChain();
    std::vector<int> codes;
    // Groups 0, 5 and 330 are left out of the comparison. The codes are copied into a vector
    // because the chain is released before they are checked.
    for (const resbuf* node = written; node; node = node->rbnext)
        if (node->restype != 0 && node->restype != 5 && node->restype != 330)
            codes.push_back(node->restype);
    koutRelRb(written);
    EXPECT_EQ(codes, (std::vector<int>{100, 70, 300, 140, 141, 290}));

    KoDbScale complete;
    // The trailing group 1 does not belong to the scale. Reading must end with eOk in front of it,
    // with units 1 and 8 giving the ratio 0.125.
    const Tarn::ErrorStatus read =
        readScale(complete, koutBuildList(70, static_cast<std::int16_t>(5), 300, u"1:8", 140, 1.0, 141, 8.0, 290,
                                          static_cast<std::int16_t>(1), 1, u"next", 0));
    EXPECT_EQ(read, Tarn::eOk);
    EXPECT_EQ(complete.scaleName(), u"1:8");
    EXPECT_EQ(complete.scale(), 0.125);

    KoDbScale nameless;
    // Same record without group 300, the name: a gap is an error and is not filled with a default.
    EXPECT_EQ(readScale(nameless, koutBuildList(70, static_cast<std::int16_t>(0), 140, 1.0, 141, 8.0, 290,
                                                static_cast<std::int16_t>(0), 0)),
              Tarn::eMissingZtxField);
}

TEST(ExternalReferences, AScaleIsFoundOrCopiedIntoTheReferencesList)
{
    kodb::test::TestHost host;
    KoDbDatabase host2(true, true);
    KoDbDatabase xref(true, true);
    KoDbAnnotationScale* found = nullptr;
    // The reference has no block in a host yet, and that is reported even though the scale is null
    // as well.
    EXPECT_EQ(kodbUpdateAnnoScaleInXrefDatabase(&xref, nullptr, found), Tarn::eWrongDatabase);
    xref.imp()->setXrefBlockId(host2.cannoscaleId()); // any id of the host drawing stands for the block here
    // The scale offered must come from the host. This one is the reference's own current scale and
    // is refused.
    EXPECT_EQ(kodbUpdateAnnoScaleInXrefDatabase(&xref, boundScale(xref.cannoscaleId()).get(), found),
              Tarn::eInvalidInput);

    // A scale the reference lacks is copied; the name is free there.
    KoDbAnnotationScale fresh;
    ASSERT_EQ(fresh.setName(u"1:7"), Tarn::eOk);
    ASSERT_EQ(fresh.setDrawingUnits(7.0), Tarn::eOk);
    KoDbAnnotationScaleCollection* hostScales =
        KoDbAnnotationScaleCollection::cast(host2.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES"));
    ASSERT_EQ(hostScales->addContext(&fresh), Tarn::eOk);
    ASSERT_EQ(kodbUpdateAnnoScaleInXrefDatabase(&xref, &fresh, found), Tarn::eOk);
    // The function returns a new wrapper for the scale in the reference, which the caller owns.
    // Each later result goes into the same pointer with reset, which frees the one before.
    std::unique_ptr<KoDbAnnotationScale> copy(found);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->imp()->scaleId().database(), &xref);
    double ratio = 0.0;
    ASSERT_EQ(copy->getScale(ratio), Tarn::eOk);
    EXPECT_EQ(ratio, 1.0 / 7.0);

    // A host scale whose name the reference holds with other units comes in as "name_1".
    const KoDbObjectId hostHalf = scaleNamed(host2, u"1:2");
    {
        KoDbObjectPointer<KoDbScale> half(hostHalf, KoDb::kForWrite);
        // The host's "1:2" now has drawing units 3 while the reference's "1:2" still has 2, so it
        // can be neither matched nor copied under that name.
        ASSERT_EQ(half->setDrawingUnits(3.0), Tarn::eOk);
    }
    ASSERT_EQ(kodbUpdateAnnoScaleInXrefDatabase(&xref, boundScale(hostHalf).get(), found), Tarn::eOk);
    copy.reset(found);
    ASSERT_NE(copy, nullptr);
    KoString name;
    ASSERT_EQ(copy->getName(name), Tarn::eOk);
    EXPECT_EQ(name, u"1:2_1");
    KoDbObjectPointer<KoDbScale> renamed(copy->imp()->scaleId(), KoDb::kForRead);
    EXPECT_TRUE(renamed->isRenamed());
    EXPECT_EQ(renamed->previousName(), u"1:2");
    ASSERT_EQ(renamed.close(), Tarn::eOk);

    // A scale whose units no setter would take, as a damaged file may give them, comes in as it stands.
    const KoDbObjectId hostFifth = scaleNamed(host2, u"1:5");
    {
        KoDbObjectPointer<KoDbScale> fifth(hostFifth, KoDb::kForWrite);
        // Written straight into the implementation, because setDrawingUnits turns zero away.
        KoDbImpScale::of(fifth.object())->drawingUnits = 0.0;
    }
    ASSERT_EQ(kodbUpdateAnnoScaleInXrefDatabase(&xref, boundScale(hostFifth).get(), found), Tarn::eOk);
    copy.reset(found);
    ASSERT_NE(copy, nullptr);
    // Starts at 1.0 so that the expected 0.0 can come from nowhere but the getter.
    double units = 1.0;
    ASSERT_EQ(copy->getDrawingUnits(units), Tarn::eOk);
    EXPECT_EQ(units, 0.0);
}
