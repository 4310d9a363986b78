/*
 * Checks how an object keeps one set of data per annotation scale, from the data in memory through
 * the stored copies in its extension dictionary to undo, copy and drawing filers. Most tests go
 * through the object context extension of a small note class, either on a note in a database or on
 * a loose one. Notes in the database store their data when they close, so tests drop the data in
 * memory and ask again to see what was stored. The height is the marker: each scale gets its own,
 * which tells whose data came back. Further tests cover allocation, document locks and suspended
 * saves.
 */
#include <kodb/database/core/lock.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/context_data_iterators.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "note.h"
#include "objects/scales/context_data_filing.h"
#include "objects/scales/context_data_state.h"
#include "support/bare_database.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using kodb::test::boundScale;
using kodb::test::scaleNamed;

constexpr const char16_t* kScales = u"KODB_ANNOTATIONSCALES";

// The constructor's body makes the sample note once all members stand, and the destructor deletes
// it before any of them goes. The note thus never outlives the host, the classes or the database.
class Contexts : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list has to come first, because the three lookups below must find their scales in
        // this database.
        kodb::test::giveScaleList(database);
        ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        half = scaleNamed(database, u"1:2");
        fifth = scaleNamed(database, u"1:5");
        tenth = scaleNamed(database, u"1:10");
        // A null id would bind later data to no scale at all, so the test stops here instead of
        // failing further on for an unrelated reason.
        ASSERT_FALSE(half.isNull() || fifth.isNull() || tenth.isNull());
    }

    // The cast is unchecked: it relies on the database having a controller and on that controller
    // being of this class.
    KoDbImpUndoController& controller() { return *static_cast<KoDbImpUndoController*>(database.undoController()); }
    // A mark opens the group of changes that follows it. Undoing one command takes back what was
    // done since the last mark, so no closing mark is needed before an undo.
    void command() { controller().writeControl(KoDbImpUndoController::kCommand); }
    // The extension belongs to the class and not to a single object, so the one found through the
    // sample serves every note in these tests. The result is dereferenced without a check, which
    // needs the note classes to be registered already.
    KoDbObjectContextPE& pe() const { return *KoDbObjectContextPE::getObjectContextPE(sample); }

    // The note is handed over by raw pointer and afterwards reached by its id alone. Tests open it
    // again for each step.
    KoDbObjectId addNote() { return kodb::test::addObject(database, new Note); }

    /// Gives the note data for the scale with the height.
    void addScale(KoDbObjectId noteId, KoDbObjectId scaleId, double height)
    {
        // The pointer closes the note when the helper returns, and that close stores the data in
        // the extension dictionary. The height has to be set before then to be part of the stored
        // copy.
        KoDbObjectPointer<Note> note(noteId, KoDb::kForWrite);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(note.status(), Tarn::eOk);
        ASSERT_EQ(pe().addContext(note, *boundScale(scaleId)), Tarn::eOk);
        // Adding a context answers with a status only, so the new data are fetched again by the
        // same scale before the height can be set.
        auto* data = NoteData::cast(pe().getContextData(note, *boundScale(scaleId)));
        ASSERT_NE(data, nullptr);
        data->setHeight(height);
    }

    /// The height the note shows at the database's current scale.
    double currentHeight(KoDbObjectId noteId)
    {
        KoDbObjectPointer<Note> note(noteId, KoDb::kForRead);
        // This must be an EXPECT: an ASSERT returns without a value, which a function returning
        // double does not allow.
        EXPECT_EQ(note.status(), Tarn::eOk);
        const auto* data = NoteData::cast(pe().getCurrentContextData(note, kScales, true));
        // No test sets a negative height, so -1.0 makes missing data fail the comparison instead
        // of dereferencing null.
        return data ? data->height() : -1.0;
    }

    // Counts the data that belong to a scale. A default without a scale is left out, so a note
    // with nothing but its default gives 0.
    int scaleCount(KoDbObjectId noteId)
    {
        KoDbObjectPointer<Note> note(noteId, KoDb::kForRead);
        return pe().numContexts(note, kScales);
    }

    void makeCurrent(KoDbObjectId scaleId) { ASSERT_EQ(database.setCannoscaleId(scaleId), Tarn::eOk); }

    // Members are built from here down and destroyed in reverse, so the host and the note classes
    // are there before the database and outlast it.
    kodb::test::TestHost host;
    kodb::test::NoteClasses classes;
    KoDbDatabase database{false, true};
    KoDbObjectId half, fifth, tenth;
    Note* sample = nullptr;

public:
    Contexts() { sample = new Note; }
    ~Contexts() override { delete sample; }
};

TEST_F(Contexts, AnObjectWithThreeScalesAnswersByTheCurrentScale)
{
    const KoDbObjectId id = addNote();
    addScale(id, half, 2.0);
    addScale(id, fifth, 5.0);
    addScale(id, tenth, 10.0);
    EXPECT_EQ(scaleCount(id), 3);
    // The scales are made current in another order than they were added, half, tenth, fifth, so
    // answering with the first or the latest data each time would fail.
    for (const auto& [scale, height] : {std::pair{half, 2.0}, {tenth, 10.0}, {fifth, 5.0}}) {
        makeCurrent(scale);
        EXPECT_EQ(currentHeight(id), height);
    }
    // A scale the note lacks falls back to the default, the first data added.
    makeCurrent(scaleNamed(database, u"1:100"));
    EXPECT_EQ(currentHeight(id), 2.0);
}

TEST_F(Contexts, TheThreeScalesComeBackFromTheExtensionDictionary)
{
    const KoDbObjectId id = addNote();
    addScale(id, half, 2.0);
    addScale(id, fifth, 5.0);
    addScale(id, tenth, 10.0);
    {
        // The close stored them; an object read from a drawing has no manager and loads them again.
        KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
        ASSERT_FALSE(note->extensionDictionary().isNull());
        // This drops the manager and the data in memory but leaves the extension dictionary as it
        // is.
        ASSERT_EQ(pe().deleteContextData(note), Tarn::eOk);
        EXPECT_EQ(note->manager, nullptr);
    }
    // The note has no manager at this point, so a count of 3 can come only from loading the stored
    // copies.
    EXPECT_EQ(scaleCount(id), 3);
    makeCurrent(fifth);
    EXPECT_EQ(currentHeight(id), 5.0);
    makeCurrent(tenth);
    EXPECT_EQ(currentHeight(id), 10.0);
}

TEST_F(Contexts, EveryStoredCopyFilesThroughADrawingFile)
{
    const KoDbObjectId id = addNote();
    addScale(id, half, 2.0);
    addScale(id, fifth, 5.0);
    addScale(id, tenth, 10.0);
    KoDbObjectPointer<Note> note(id, KoDb::kForRead);
    KoDbContextDataSubManager* sub = pe().getContextDataSubManager(note, kScales, false, false);
    // The dictionary is asked for without making one. It exists already because each addScale call
    // closed the note and so stored its data.
    KoDbObjectPointer<KoDbDictionary> stored(sub->contextDataSubManagerDictId(note, false), KoDb::kForRead);
    ASSERT_EQ(stored.status(), Tarn::eOk);
    std::vector<std::pair<KoDbObjectId, double>> seen;
    // The dictionary hands out an iterator that the caller owns, hence the unique_ptr.
    std::unique_ptr<KoDbDictionaryIterator> entries(stored->newIterator());
    for (; !entries->done(); entries->next()) {
        KoDbObjectPointer<NoteData> copy(entries->objectId(), KoDb::kForRead);
        ASSERT_EQ(copy.status(), Tarn::eOk);
        KoDbMemoryZsfFiler filer(&database);
        // The version is set before the first write, so that the copy is written and read back
        // under the same one.
        filer.setVersion(KoDb::kZsf2010, KoDb::kMReleaseCurrent);
        ASSERT_EQ(copy->zsfOutFields(&filer), Tarn::eOk);
        // Writing leaves the filer at the end of the record. Without going back to the start, the
        // read below would find nothing.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        NoteData back;
        ASSERT_EQ(back.zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(back.isDefaultContextData(), copy->isDefaultContextData());
        seen.emplace_back(back.scaleId(), back.height());
    }
    // The order of the entries in the dictionary is not what is tested, so the pairs are sorted by
    // height: 2.0, 5.0, 10.0. Each scale must still stand beside its own height.
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(seen, (std::vector<std::pair<KoDbObjectId, double>>{{half, 2.0}, {fifth, 5.0}, {tenth, 10.0}}));
}

TEST_F(Contexts, StoredDataFileThroughDrawingFilesWithoutTheirUndoFlag)
{
    NoteData data;
    ASSERT_EQ(data.setContext(*boundScale(fifth)), Tarn::eOk);
    data.setHeight(5.0);
    // Data are filed to the extension dictionary unless told otherwise, so only false can show
    // that the flag travelled with the record. A true read back could just be the value of fresh
    // data.
    data.setFileToExtensionDictionary(false);

    KoDbZsfCopyFiler copy;
    ASSERT_EQ(data.zsfOutContextData(&copy), Tarn::eOk);
    copy.rewind();
    NoteData back;
    ASSERT_EQ(back.zsfInContextData(&copy), Tarn::eOk);
    EXPECT_EQ(back.scaleId(), fifth);
    EXPECT_EQ(back.height(), 5.0);
    EXPECT_FALSE(back.fileToExtensionDictionary()); // undo and copy records carry it
    EXPECT_TRUE(back.matchesContext(*boundScale(fifth)));
    EXPECT_FALSE(back.matchesContext(*boundScale(half)));
}

// The stored copies follow the data when the object saves: nothing while the data wait to be loaded again, and a
// data no longer filed there loses its copy.
TEST_F(Contexts, SavingWritesOnlyLoadedDataAndErasesWhatIsNoLongerFiled)
{
    const KoDbObjectId id = addNote();
    addScale(id, half, 2.0);
    KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
    KoDbObjectContextDataManager* manager = note->manager;
    ASSERT_NE(manager, nullptr);
    KoDbContextDataSubManager* scales = manager->getSubManager(KoString(kScales));
    ASSERT_NE(scales, nullptr);
    // The name built from the literal and the manager's own constant must lead to the same
    // sub-manager, not to two for one collection.
    EXPECT_EQ(scales, manager->getSubManager(KoDbObjectContextDataManager::mAnnotationScaleCollectionName));
    // Opens the dictionary anew for each count and closes it on return, so the next save finds it
    // free to be written. -1 stands for a dictionary that cannot be opened and so differs from an
    // empty one, which gives 0.
    const auto storedCount = [&] {
        KoDbObjectPointer<KoDbDictionary> stored(scales->contextDataSubManagerDictId(note, false), KoDb::kForRead);
        return stored.status() == Tarn::eOk ? static_cast<int>(stored->numEntries()) : -1;
    };
    ASSERT_EQ(storedCount(), 1);

    ASSERT_EQ(pe().addContext(note, *boundScale(fifth)), Tarn::eOk);
    // With the update flag set, the data count as still to be loaded. The save answers eOk but
    // writes nothing, so one copy stays stored although two data are in memory.
    scales->setUpdate(true);
    ASSERT_EQ(scales->saveToExtensionDictionary(note), Tarn::eOk);
    EXPECT_EQ(storedCount(), 1);
    // Once the flag is cleared the same call writes the data for 1:5 as well, and the stored count
    // goes from 1 to 2.
    scales->setUpdate(false);
    ASSERT_EQ(scales->saveToExtensionDictionary(note), Tarn::eOk);
    EXPECT_EQ(storedCount(), 2);

    // The flag changes nothing by itself; the next save acts on it and erases the copy for 1:2.
    // The stored count falls from 2 to 1, while both data stay in the sub-manager.
    pe().getContextData(note, *boundScale(half))->setFileToExtensionDictionary(false);
    ASSERT_EQ(scales->saveToExtensionDictionary(note), Tarn::eOk);
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(scales->numContexts(false), 2);
}

// The marks split the work into four groups: the note, the scales 1:2 and 1:5, the scale 1:10, and
// the removal of 1:2. The count goes from 3 to 2 with the removal, back to 3 with the first undo,
// to 2 with the second and to 3 with the redo.
TEST_F(Contexts, UndoAndRedoKeepEveryScale)
{
    command();
    const KoDbObjectId id = addNote();
    command();
    addScale(id, half, 2.0);
    addScale(id, fifth, 5.0);
    command();
    addScale(id, tenth, 10.0);
    command();
    {
        KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
        ASSERT_EQ(pe().removeContext(note, *boundScale(half)), Tarn::eOk);
    }
    EXPECT_EQ(scaleCount(id), 2);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(scaleCount(id), 3);
    makeCurrent(half);
    EXPECT_EQ(currentHeight(id), 2.0);
    // This takes back the group that added 1:10, so the two scales left are 1:2 and 1:5, not the
    // two that were left after the removal.
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(scaleCount(id), 2);
    // Redo repeats just the group undone last, the adding of 1:10. The removal of 1:2 stays
    // undone, so all three scales are there.
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(scaleCount(id), 3);
    makeCurrent(tenth);
    EXPECT_EQ(currentHeight(id), 10.0);
    makeCurrent(fifth);
    EXPECT_EQ(currentHeight(id), 5.0);

    // The stored copies follow: a reload after the undo finds the same three.
    {
        KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
        ASSERT_EQ(pe().deleteContextData(note), Tarn::eOk);
    }
    EXPECT_EQ(scaleCount(id), 3);
}

TEST_F(Contexts, DefaultDataIsMadeOnDemandOutsideADatabase)
{
    Note loose;
    EXPECT_FALSE(pe().hasContext(&loose, *boundScale(half)));
    // A new note has no manager. Asking for a scale makes one, even though the answer was no.
    ASSERT_NE(loose.manager, nullptr);
    EXPECT_EQ(pe().numContexts(&loose, kScales), 0);
    // The last argument asks for the default to be made if there is none. It has no scale and
    // therefore does not add to the count of contexts.
    auto* defaults = NoteData::cast(pe().getDefaultContextData(&loose, kScales, true));
    ASSERT_NE(defaults, nullptr);
    EXPECT_TRUE(defaults->isDefaultContextData());
    EXPECT_EQ(defaults->context(), nullptr);
    defaults->setHeight(3.0); // a data outside the database takes writes without an open
    // With no data for any scale, the current data are the default itself, so the height just set
    // shows here.
    EXPECT_EQ(NoteData::cast(pe().getCurrentContextData(&loose, kScales, true))->height(), 3.0);
    // The common case: one default, one sub-manager, nothing else.
    EXPECT_EQ(loose.manager->numSubManagers(), 1);
    EXPECT_TRUE(loose.manager->hasDefaultContextOnly());
}

// A host makes the data, managers and sub-managers of its own objects with any form of new: one that answers null
// where memory runs out, and one in storage of its own. Those of the first go back with delete.
TEST_F(Contexts, TheDataAndTheirManagersTakeEveryFormOfNew)
{
    Note loose;
    std::unique_ptr<KoDbObjectContextDataManager> manager(new (std::nothrow) KoDbObjectContextDataManager);
    ASSERT_NE(manager, nullptr);
    const KoString collection(kScales);
    // Declared after the manager it points to, so it is destroyed first.
    std::unique_ptr<KoDbContextDataSubManager> scales(
        new (std::nothrow) KoDbContextDataSubManager(&loose, collection, manager.get(), &pe()));
    ASSERT_NE(scales, nullptr);
    EXPECT_EQ(scales->contextCollectionName(), collection);
    std::unique_ptr<NoteData> data(new (std::nothrow) NoteData);
    ASSERT_NE(data, nullptr);
    data->setHeight(2.5);
    EXPECT_EQ(data->height(), 2.5);

    // Placement new takes no memory, so the buffer must have the type's size and alignment. The
    // object is ended by calling its destructor; a delete would try to free the stack.
    alignas(KoDbObjectContextDataManager) unsigned char managerStorage[sizeof(KoDbObjectContextDataManager)];
    auto* placedManager = new (managerStorage) KoDbObjectContextDataManager;
    EXPECT_EQ(static_cast<void*>(placedManager), static_cast<void*>(managerStorage));
    EXPECT_EQ(placedManager->numSubManagers(), 0);
    placedManager->~KoDbObjectContextDataManager();
    alignas(KoDbContextDataSubManager) unsigned char scalesStorage[sizeof(KoDbContextDataSubManager)];
    // The manager given here is the one on the heap, because the one placed in the buffer has
    // already been destroyed.
    auto* placedScales = new (scalesStorage) KoDbContextDataSubManager(&loose, collection, manager.get(), &pe());
    EXPECT_EQ(placedScales->contextCollectionName(), collection);
    placedScales->~KoDbContextDataSubManager();
    alignas(NoteData) unsigned char dataStorage[sizeof(NoteData)];
    auto* placedData = new (dataStorage) NoteData;
    // Fresh data have a height of 1.0.
    EXPECT_EQ(placedData->height(), 1.0);
    placedData->~NoteData();
}

// A host's data, manager or sub-manager that keeps a member needing more alignment than the heaps' small blocks
// have is placed as its type asks, by either form of new.
TEST_F(Contexts, DataAndManagersThatNeedMoreAlignmentAreAlignedAsTheirTypesAsk)
{
    // Of a size the blocks of which do not all fall on the alignment by chance.
    struct AlignedData : NoteData
    {
        // A member aligned to 64 bytes raises the alignment of the whole class to at least 64, and
        // its size becomes a multiple of that.
        alignas(64) unsigned char lane[128] = {};
    };
    // The size is a multiple of 64, so this holds only for an odd multiple. With a base part of up
    // to 64 bytes, the type takes 64 + 128 = 192 bytes, and 192 % 128 is 64. Blocks of that size
    // laid end to end would not all begin on a multiple of 128.
    static_assert(sizeof(AlignedData) % 128 != 0);
    struct AlignedManager : KoDbObjectContextDataManager
    {
        alignas(64) unsigned char lane[64] = {};
    };
    struct AlignedSubManager : KoDbContextDataSubManager
    {
        using KoDbContextDataSubManager::KoDbContextDataSubManager;
        alignas(64) unsigned char lane[64] = {};
    };
    // For an alignment of 64, the address 4160 passes, being 65 * 64, while 4176 leaves 16 and
    // fails.
    const auto aligned = [](const void* made, std::size_t alignment) {
        return reinterpret_cast<std::uintptr_t>(made) % alignment == 0;
    };
    Note loose;
    const KoString collection(kScales);
    // One good address proves little: if blocks fell on 16 bytes, one in four would also fall on
    // 64. Eight rounds with two objects of each type give sixteen addresses per type.
    for (int round = 0; round < 8; ++round) {
        std::unique_ptr<AlignedManager> manager(new AlignedManager);
        std::unique_ptr<AlignedManager> quietManager(new (std::nothrow) AlignedManager);
        ASSERT_NE(quietManager, nullptr);
        EXPECT_TRUE(aligned(manager.get(), alignof(AlignedManager)));
        EXPECT_TRUE(aligned(quietManager.get(), alignof(AlignedManager)));
        // Held through its base class, so the delete at the end of the round goes through the
        // base's destructor and must still give back a block taken for the more aligned type.
        std::unique_ptr<KoDbContextDataSubManager> scales(
            new AlignedSubManager(&loose, collection, manager.get(), &pe()));
        std::unique_ptr<KoDbContextDataSubManager> quietScales(
            new (std::nothrow) AlignedSubManager(&loose, collection, manager.get(), &pe()));
        ASSERT_NE(quietScales, nullptr);
        EXPECT_TRUE(aligned(scales.get(), alignof(AlignedSubManager)));
        EXPECT_TRUE(aligned(quietScales.get(), alignof(AlignedSubManager)));
        std::unique_ptr<KoDbObjectContextData> data(new AlignedData);
        std::unique_ptr<KoDbObjectContextData> quietData(new (std::nothrow) AlignedData);
        ASSERT_NE(quietData, nullptr);
        EXPECT_TRUE(aligned(data.get(), alignof(AlignedData)));
        EXPECT_TRUE(aligned(quietData.get(), alignof(AlignedData)));
    }
}

// A host's data, manager or sub-manager of a class that needs more alignment, whose constructor throws, gives its
// memory back by the form that took it, through either form of new.
TEST_F(Contexts, AnAlignedDataOrManagerWhoseConstructorThrowsGivesItsMemoryBack)
{
    struct ThrowingData : NoteData
    {
        alignas(64) unsigned char lane[128] = {};
        // The base and the lane are already built when this throws, so they are destroyed again.
        // The language then calls the operator delete that matches the form of new that was used.
        ThrowingData() { throw std::runtime_error("data"); }
    };
    struct ThrowingManager : KoDbObjectContextDataManager
    {
        alignas(64) unsigned char lane[64] = {};
        ThrowingManager() { throw std::runtime_error("manager"); }
    };
    struct ThrowingSubManager : KoDbContextDataSubManager
    {
        alignas(64) unsigned char lane[64] = {};
        // An inherited constructor would have no body to throw from, so this one is written out
        // and passes its arguments on.
        ThrowingSubManager(const KoDbObject* owner, const KoString& name, KoDbObjectContextDataManager* manager,
                           KoDbObjectContextPE* pe)
            : KoDbContextDataSubManager(owner, name, manager, pe)
        {
            throw std::runtime_error("sub-manager");
        }
    };
    Note loose;
    const KoString collection(kScales);
    KoDbObjectContextDataManager manager;
    for (int round = 0; round < 4; ++round) {
        // The delete is not reached when the constructor throws. It is there so that an object
        // made after all would be freed and the test would fail without a leak.
        EXPECT_THROW(delete new ThrowingData, std::runtime_error);
        // The nothrow form answers null only when memory runs out. An exception from the
        // constructor still leaves the expression, so it is expected here too.
        EXPECT_THROW(delete new (std::nothrow) ThrowingData, std::runtime_error);
        EXPECT_THROW(delete new ThrowingManager, std::runtime_error);
        EXPECT_THROW(delete new (std::nothrow) ThrowingManager, std::runtime_error);
        EXPECT_THROW(delete new ThrowingSubManager(&loose, collection, &manager, &pe()), std::runtime_error);
        EXPECT_THROW(delete new (std::nothrow) ThrowingSubManager(&loose, collection, &manager, &pe()),
                     std::runtime_error);
    }
}

// The annotation scales are found by their name however it is given, and no other collection answers to it.
TEST_F(Contexts, ASubManagerAnswersToItsOwnCollectionOnly)
{
    const KoString& cached = KoDbObjectContextDataManager::mAnnotationScaleCollectionName;
    const KoString other(u"KODB_OTHER_COLLECTION");
    const KoString named(kScales);
    // The scales made by the manager's own name, after another collection; then made by a name of their own.
    for (const KoString* scalesName : {&cached, &named}) {
        SCOPED_TRACE(scalesName == &cached ? "by the manager's name" : "by a copy of the name");
        Note loose;
        (void)pe().getDefaultContextData(&loose, other, true);
        // The other collection was made first, so the scales become the second sub-manager. The
        // indexes 0 and 1 below rely on this order.
        ASSERT_NE(pe().getDefaultContextData(&loose, *scalesName, true), nullptr);
        KoDbObjectContextDataManager* manager = loose.manager;
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->numSubManagers(), 2);
        KoDbContextDataSubManager* first = manager->getSubManager(0);
        KoDbContextDataSubManager* scales = manager->getSubManager(1);
        EXPECT_EQ(manager->getSubManager(other), first);
        EXPECT_EQ(manager->getSubManager(named), scales);
        EXPECT_EQ(manager->getSubManager(cached), scales);
        EXPECT_FALSE(first->matchesCollectionName(cached));
        EXPECT_FALSE(first->matchesCollectionName(named));
        EXPECT_TRUE(scales->matchesCollectionName(cached));
        EXPECT_TRUE(scales->matchesCollectionName(named));
        EXPECT_FALSE(scales->matchesCollectionName(other));
        EXPECT_EQ(first->contextCollectionName(), other);
        EXPECT_EQ(scales->contextCollectionName(), named);
    }
}

// The settled data of the annotation scales are what the current data is whatever the scale: the default without
// data, the one data with one; with two it depends on the scale, and a collection still to load settles nothing.
TEST_F(Contexts, TheSettledDataOfTheScalesStandWhateverTheScale)
{
    Note loose;
    KoDbObjectContextData* defaults = pe().getDefaultContextData(&loose, kScales, true);
    ASSERT_NE(defaults, nullptr);
    KoDbObjectContextDataManager* manager = loose.manager;
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->settledAnnotationScaleData(), defaults);
    ASSERT_EQ(pe().addContext(&loose, *boundScale(half)), Tarn::eOk);
    KoDbObjectContextData* one = pe().getContextData(&loose, *boundScale(half));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(manager->settledAnnotationScaleData(), one);
    ASSERT_EQ(pe().addContext(&loose, *boundScale(fifth)), Tarn::eOk);
    EXPECT_EQ(manager->settledAnnotationScaleData(), nullptr);
    ASSERT_EQ(pe().removeContext(&loose, *boundScale(fifth)), Tarn::eOk);
    // The same pointer comes back: removing the second scale leaves the remaining data in place
    // and does not make them anew.
    EXPECT_EQ(manager->settledAnnotationScaleData(), one);
    KoDbContextDataSubManager* scales =
        manager->getSubManager(KoDbObjectContextDataManager::mAnnotationScaleCollectionName);
    ASSERT_NE(scales, nullptr);
    scales->setUpdate(true);
    // The data for 1:2 are still in memory, but the set flag means that loading could add more, so
    // no answer is given yet.
    EXPECT_EQ(manager->settledAnnotationScaleData(), nullptr);
    scales->setUpdate(false);
    (void)pe().getDefaultContextData(&loose, u"KODB_OTHER_COLLECTION", true);
    // The manager now has two sub-managers, yet the default of the other collection has no effect
    // on the answer.
    EXPECT_EQ(manager->settledAnnotationScaleData(), one);
    KoDbObjectContextDataManager empty;
    // Without any sub-manager there is not even a default, so the answer is null.
    EXPECT_EQ(empty.settledAnnotationScaleData(), nullptr);
}

TEST_F(Contexts, AddingAContextTwiceKeepsOneDataAndRemovingTheLastLeavesADefault)
{
    Note loose;
    ASSERT_EQ(pe().addContext(&loose, *boundScale(half)), Tarn::eOk);
    // Adding the same scale again answers eOk and not an error, and the count below stays at 1.
    ASSERT_EQ(pe().addContext(&loose, *boundScale(half)), Tarn::eOk);
    EXPECT_EQ(pe().numContexts(&loose, kScales), 1);
    EXPECT_TRUE(pe().hasContext(&loose, *boundScale(half)));
    ASSERT_EQ(pe().removeContext(&loose, *boundScale(half)), Tarn::eOk);
    EXPECT_EQ(pe().numContexts(&loose, kScales), 0);
    // Asked without making one, so the default must already be there. The data removed were the
    // default as well, being the first added, and the removal left another in their place.
    KoDbObjectContextData* defaults = pe().getDefaultContextData(&loose, kScales, false);
    ASSERT_NE(defaults, nullptr);
    // The context comes back as an object the caller owns, so it goes into a unique_ptr even
    // though null is expected.
    EXPECT_EQ(std::unique_ptr<KoDbObjectContext>(defaults->context()), nullptr);
    // The scale is gone by now, so a second removal is refused, unlike a second adding.
    EXPECT_EQ(pe().removeContext(&loose, *boundScale(half)), Tarn::eInvalidInput);
}

TEST_F(Contexts, DataOfAnotherObjectAreRefusedAndLeftAlone)
{
    Note first;
    Note second;
    ASSERT_EQ(pe().addContext(&first, *boundScale(half)), Tarn::eOk);
    ASSERT_EQ(pe().addContext(&second, *boundScale(half)), Tarn::eOk);
    KoDbObjectContextData* firsts = pe().getContextData(&first, *boundScale(half));
    // Both notes have data for 1:2, so matching by scale would find something to remove. The data
    // are told apart by identity, and the second note must keep its own as well.
    EXPECT_EQ(pe().removeContext(&second, firsts), Tarn::eInvalidInput);
    EXPECT_EQ(pe().getContextData(&first, *boundScale(half)), firsts);
    EXPECT_TRUE(pe().hasContext(&second, *boundScale(half)));
}

TEST_F(Contexts, AFailedSaveIsReported)
{
    const KoDbObjectId id = addNote();
    KoDbObjectPointer<Note> note(id, KoDb::kForRead);
    KoDbContextDataSubManager* sub = pe().getContextDataSubManager(note, kScales, true, true);
    auto* data = new NoteData;
    ASSERT_EQ(data->setContext(*boundScale(half)), Tarn::eOk);
    // Adds the data straight to the sub-manager by raw pointer. The test does not delete them
    // afterwards.
    ASSERT_EQ(sub->addContextData(data), Tarn::eOk);
    // Open for read, the note cannot be given the extension dictionary the data need.
    EXPECT_EQ(pe().saveContextData(note), Tarn::eInvalidInput);
}

TEST_F(Contexts, CopyRecordsCarryTheManagerAndMemoryGatherersSkipADefaultAlone)
{
    Note source;
    ASSERT_EQ(pe().addContext(&source, *boundScale(half)), Tarn::eOk);
    ASSERT_EQ(pe().addContext(&source, *boundScale(tenth)), Tarn::eOk);
    KoDbZsfCopyFiler copy;
    ASSERT_EQ(pe().zsfOutContextData(&source, &copy), Tarn::eOk);
    copy.rewind();
    Note target;
    ASSERT_EQ(pe().zsfInContextData(&target, &copy), Tarn::eOk);
    EXPECT_EQ(pe().numContexts(&target, kScales), 2);
    EXPECT_TRUE(pe().hasContext(&target, *boundScale(tenth)));

    // A record without manager takes the reader's away.
    Note bare;
    KoDbZsfCopyFiler empty;
    // A note without a manager still writes a record, one that says there is none. An unwritten
    // record would leave the reader nothing to act on.
    ASSERT_EQ(pe().zsfOutContextData(&bare, &empty), Tarn::eOk);
    empty.rewind();
    // The target holds two scales from the first record, so this shows that reading replaces what
    // was there.
    ASSERT_EQ(pe().zsfInContextData(&target, &empty), Tarn::eOk);
    EXPECT_EQ(target.manager, nullptr);
}

// Annotative records file their context data after the fields of their base class: a failed step ends the record,
// and a class without the extension files none.
TEST_F(Contexts, TheContextDataOfARecordAnswerTheFirstFailedStep)
{
    using kodb::ContextExtension;
    Note source;
    ASSERT_EQ(pe().addContext(&source, *boundScale(half)), Tarn::eOk);
    KoDbZsfCopyFiler whole;
    ASSERT_EQ(kodb::zsfOutContextData(&source, &whole), Tarn::eOk);
    KoDbZsfCopyFiler untouched;
    // The last argument is the status of the step before. A failure comes back unchanged and not a
    // byte is written, as the size of 0 shows.
    EXPECT_EQ(kodb::zsfOutContextData(&source, &untouched, Tarn::eWrongObjectType), Tarn::eWrongObjectType);
    EXPECT_EQ(untouched.size(), 0u);

    Note target;
    whole.rewind();
    EXPECT_EQ(kodb::zsfInContextData(&target, &whole, ContextExtension::kRequired, Tarn::eWrongObjectType),
              Tarn::eWrongObjectType);
    EXPECT_EQ(target.manager, nullptr);
    // No rewind is needed: the call that was handed a failed status read nothing, so the filer
    // still stands at the start of the record.
    ASSERT_EQ(kodb::zsfInContextData(&target, &whole, ContextExtension::kRequired), Tarn::eOk);
    EXPECT_TRUE(pe().hasContext(&target, *boundScale(half)));

    KoDbZsfCopyFiler cut;
    // One byte short is enough to make the record incomplete while nearly all of it still reads
    // well.
    ASSERT_EQ(cut.writeBytes(whole.data(), whole.size() - 1), Tarn::eOk);
    cut.rewind();
    Note broken;
    // Optional forgives a class without the extension, not a record that ends too early.
    EXPECT_NE(kodb::zsfInContextData(&broken, &cut, ContextExtension::kOptional), Tarn::eOk);

    KoDbDictionary plain;
    ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(&plain), nullptr);
    KoDbZsfCopyFiler none;
    EXPECT_EQ(kodb::zsfOutContextData(&plain, &none), Tarn::eOk);
    EXPECT_EQ(none.size(), 0u);
    // The two modes part here: a required extension that is missing fails the read, while an
    // optional one is passed over with eOk and nothing read.
    EXPECT_EQ(kodb::zsfInContextData(&plain, &none, ContextExtension::kRequired), Tarn::eZsfObjectImproperlyRead);
    EXPECT_EQ(kodb::zsfInContextData(&plain, &none, ContextExtension::kOptional), Tarn::eOk);
}

TEST_F(Contexts, CopyingContextDataBetweenObjects)
{
    Note source;
    Note target;
    ASSERT_EQ(pe().addContext(&source, *boundScale(half)), Tarn::eOk);
    ASSERT_EQ(pe().addContext(&source, *boundScale(fifth)), Tarn::eOk);
    ASSERT_EQ(pe().addContext(&target, *boundScale(tenth)), Tarn::eOk);
    // Copying replaces the target's data and does not merge them. The target ends with 1:2 and
    // 1:5, two scales and not three, and its own 1:10 is gone.
    ASSERT_EQ(pe().copyContextData(&source, &target), Tarn::eOk);
    EXPECT_EQ(pe().numContexts(&target, kScales), 2);
    EXPECT_TRUE(pe().hasContext(&target, *boundScale(fifth)));
    EXPECT_FALSE(pe().hasContext(&target, *boundScale(tenth)));
    // 1:2 was added to the source first and is its default, and the copy keeps that role.
    EXPECT_TRUE(pe().getDefaultContextData(&target, kScales, false)->matchesContext(*boundScale(half)));
}

TEST_F(Contexts, TheLockingIteratorShowsEachScaleInTurnAndPutsTheLockBack)
{
    const KoDbObjectId id = addNote();
    addScale(id, half, 2.0);
    addScale(id, tenth, 10.0);
    KoDbObjectContextCollection* scales = database.objectContextManager()->contextCollection(kScales);
    // The lock is set to 1:5, a scale the note lacks. The factor 0.2 inside the loop would
    // therefore show that the iterator had not set its own lock.
    ASSERT_EQ(scales->lockContext(boundScale(fifth).get()), Tarn::eOk);
    {
        KoDbObjectPointer<Note> note(id, KoDb::kForRead);
        std::vector<double> seen;
        std::vector<double> factors;
        // At each step the iterator locks the collection to the scale of the data it stands on.
        // The factor follows, 1/2 = 0.5 and then 1/10 = 0.1, and the current data are the
        // iterator's own.
        KoDbObjectContextDataIterator iterator(note, kScales);
        for (; !iterator.done(); iterator.next()) {
            seen.push_back(NoteData::cast(iterator.current())->height());
            factors.push_back(getCurrentAnnoScaleFactor(&database, note));
            EXPECT_EQ(NoteData::cast(pe().getCurrentContextData(note, kScales, false)), iterator.current());
        }
        EXPECT_EQ(seen, (std::vector<double>{2.0, 10.0}));
        EXPECT_EQ(factors, (std::vector<double>{0.5, 0.1}));
    }
    EXPECT_TRUE(scales->locked());
    // The iterator ended with the block above and put the former lock back, so the factor is that
    // of 1:5 again, 1/5 = 0.2.
    EXPECT_EQ(getCurrentAnnoScaleFactor(&database, nullptr), 0.2);
    // The part below checks that iterating sets no lock, so it has to start from an unlocked
    // collection.
    ASSERT_EQ(scales->unlockContext(), Tarn::eOk);

    // Without data: the default once, and the collection is left alone.
    const KoDbObjectId bare = addNote();
    KoDbObjectPointer<Note> note(bare, KoDb::kForRead);
    int steps = 0;
    for (KoDbObjectContextDataIterator iterator(note, kScales); !iterator.done(); iterator.next())
        ++steps;
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(scales->locked());
    KoDbObjectContextDataIterNoLock plain(note);
    ASSERT_FALSE(plain.done());
    // next() returns the data it steps past, so the single default is seen here and the iterator
    // is done right after.
    EXPECT_TRUE(plain.next()->isDefaultContextData());
    EXPECT_TRUE(plain.done());
}

TEST_F(Contexts, ARefresherEmptiesTheDataUntilTheNextAccessReloadsThem)
{
    const KoDbObjectId id = addNote();
    addScale(id, half, 2.0);
    addScale(id, tenth, 10.0);
    KoDbObjectPointer<Note> note(id, KoDb::kForRead);
    {
        // The note is open for read only; emptying the data and loading them again must work
        // without opening it for write.
        KoDbObjectContextDataRefresher refresher(note, kScales, true);
        KoDbObjectContextDataIterNoLock plain(note, kScales);
        int count = 0;
        for (; !plain.done(); plain.next())
            ++count;
        EXPECT_EQ(count, 1); // the default alone, without context
    }
    // The refresher has gone out of scope, and this count finds both scales again from the stored
    // copies.
    EXPECT_EQ(pe().numContexts(note, kScales), 2);
    makeCurrent(tenth);
    EXPECT_EQ(NoteData::cast(pe().getCurrentContextData(note, kScales, true))->height(), 10.0);
}

} // namespace

namespace {

// Stands in for a host's document manager: it notes the mode of each lock and counts the unlocks,
// and each call succeeds.
struct LockingDocuments : TarnDocumentManager
{
    // Only its address is used, as a document handle that is not null.
    int drawing = 0;
    std::vector<std::int32_t> locks;
    int unlocks = 0;

    // There is no current document, so the drawing's document is never the current one.
    void* curDocument() override { return nullptr; }
    void* document(const KoDbDatabase*) override { return &drawing; }
    Tarn::ErrorStatus lockDocument(void*, std::int32_t mode, const char16_t*, const char16_t*, bool) override
    {
        locks.push_back(mode);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus unlockDocument(void*) override
    {
        ++unlocks;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus setCurDocument(void*, std::int32_t, bool) override { return Tarn::eOk; }
};

struct DocumentServices : TarnInternalServices
{
    LockingDocuments documents;
    TarnDocumentManager* documentManager() override { return &documents; }
};

// A stored copy that is brought up to date is written under the lock of its drawing's document.
TEST_F(Contexts, AChangedStoredCopyIsWrittenUnderItsDocumentsLock)
{
    const KoDbObjectId id = addNote();
    // The first copy is stored before the services are installed, so its writing does not appear
    // among the locks counted below.
    addScale(id, half, 2.0);
    DocumentServices services;
    host.setInternalServices(&services);
    {
        KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
        auto* data = NoteData::cast(pe().getContextData(note, *boundScale(half)));
        ASSERT_NE(data, nullptr);
        // The change goes to the data in memory. The stored copy is brought up to date when the
        // note closes at the end of this block, while the services are still installed.
        data->setHeight(4.0);
    }
    // The services are a local of this test while the host lives on in the fixture, so they are
    // taken out again before they go.
    host.setInternalServices(nullptr);
    // One changed copy means exactly one lock, matched by one unlock.
    EXPECT_EQ(services.documents.locks, std::vector<std::int32_t>{KoAp::kProtectedAutoWrite});
    EXPECT_EQ(services.documents.unlocks, 1);
    {
        KoDbObjectPointer<Note> note(id, KoDb::kForWrite);
        // With the data in memory dropped, the 4.0 below can come only from the stored copy.
        ASSERT_EQ(pe().deleteContextData(note), Tarn::eOk);
    }
    makeCurrent(half);
    EXPECT_EQ(currentHeight(id), 4.0);
}

} // namespace

// A suspension of the saves holds for its own drawing only, once per guard, and ends with the last guard.
TEST_F(Contexts, SavesAreSuspendedForTheGuardedDrawingOnly)
{
    KoDbDatabase other{false, true};
    EXPECT_FALSE(kodb::contextDataSavingSuspended(&database));
    {
        KoDbSuspendSaveContextData outer(&database);
        EXPECT_TRUE(kodb::contextDataSavingSuspended(&database));
        EXPECT_FALSE(kodb::contextDataSavingSuspended(&other));
        EXPECT_FALSE(kodb::contextDataSavingSuspended(nullptr));
        {
            // The guards nest: two now hold for the first drawing and one for the other. When this
            // block ends, one and none are left, so the first stays suspended until the outer
            // guard goes.
            KoDbSuspendSaveContextData inner(&database);
            KoDbSuspendSaveContextData another(&other);
            EXPECT_TRUE(kodb::contextDataSavingSuspended(&other));
        }
        EXPECT_TRUE(kodb::contextDataSavingSuspended(&database)) << "the outer guard still holds";
        EXPECT_FALSE(kodb::contextDataSavingSuspended(&other));
    }
    EXPECT_FALSE(kodb::contextDataSavingSuspended(&database));
}
