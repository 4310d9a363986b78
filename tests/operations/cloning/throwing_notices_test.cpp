// Deep clones, wblocks and inserts whose listeners and reactors throw: both drawings stay whole, the exception
// reaches the caller, and the operation works again next time.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/event.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/runtime/classes/rx_event.h>

#include "database/core/database_imp.h"
#include "operations/cloning/id_mapping_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "support/throwing_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kodb::test::TempFolder;

using Calls = kodb::test::ArmedCalls;

// Runs a deep clone, wblock or insert once undisturbed to count the notices it raises and to
// record the shape of its result, then again on fresh drawings with one notice armed to throw. The
// listener and the watchers pass their callbacks by name to one shared Calls object, so one set of
// counts and one armed name serve the global events, both databases and a watched line. After the
// throw the test detaches the reactors, compares shapes with those from before or from the
// undisturbed run, audits and saves both drawings, and repeats the operation.
struct Listener : KoRxEventReactor
{
    explicit Listener(Calls& calls) : calls(calls) {}
    Calls& calls;
    void wblockNotice(KoDbDatabase*) override { calls.heard("wblockNotice"); }
    void beginWblock(KoDbDatabase*, KoDbDatabase*) override { calls.heard("beginWblock"); }
    void beginWblock(KoDbDatabase*, KoDbDatabase*, const KoDbObjectId&) override { calls.heard("beginWblock"); }
    void beginWblock(KoDbDatabase*, KoDbDatabase*, const KoGePoint3d&) override { calls.heard("beginWblock"); }
    void otherWblock(KoDbDatabase*, KoDbIdMapping&, KoDbDatabase*) override { calls.heard("otherWblock"); }
    void abortWblock(KoDbDatabase*) override { calls.heard("abortWblock"); }
    void endWblock(KoDbDatabase*) override { calls.heard("endWblock"); }
    void beginWblockObjects(KoDbDatabase*, KoDbIdMapping&) override { calls.heard("beginWblockObjects"); }
    void beginInsert(KoDbDatabase*, const KoGeMatrix3d&, KoDbDatabase*) override { calls.heard("beginInsert"); }
    void beginInsert(KoDbDatabase*, const char16_t*, KoDbDatabase*) override { calls.heard("beginInsert"); }
    void otherInsert(KoDbDatabase*, KoDbIdMapping&, KoDbDatabase*) override { calls.heard("otherInsert"); }
    void abortInsert(KoDbDatabase*) override { calls.heard("abortInsert"); }
    void endInsert(KoDbDatabase*) override { calls.heard("endInsert"); }
    void beginDeepClone(KoDbDatabase*, KoDbIdMapping&) override { calls.heard("beginDeepClone"); }
    void beginDeepCloneXlation(KoDbIdMapping&, Tarn::ErrorStatus*) override { calls.heard("beginDeepCloneXlation"); }
    void abortDeepClone(KoDbIdMapping&) override { calls.heard("abortDeepClone"); }
    void endDeepClone(KoDbIdMapping&) override { calls.heard("endDeepClone"); }
};

// The source and the target get one instance each on the same Calls, so a count is the sum over
// both drawings and the armed call may come from either. The names passed on all begin with
// "object", which the test relies on to pick its looser check for them.
struct DatabaseWatcher : KoDbDatabaseReactor
{
    explicit DatabaseWatcher(Calls& calls) : calls(calls) {}
    Calls& calls;
    void objectAppended(const KoDbDatabase*, const KoDbObject*) override { calls.heard("objectAppended"); }
    void objectOpenedForModify(const KoDbDatabase*, const KoDbObject*) override
    {
        calls.heard("objectOpenedForModify");
    }
    void objectModified(const KoDbDatabase*, const KoDbObject*) override { calls.heard("objectModified"); }
    void objectErased(const KoDbDatabase*, const KoDbObject*, bool) override { calls.heard("objectErased"); }
};

// Hangs on the middle one of the three lines, so "copied" is heard for that line and not for its
// neighbours.
struct LineWatcher : KoDbObjectReactor
{
    explicit LineWatcher(Calls& calls) : calls(calls) {}
    Calls& calls;
    void copied(const KoDbObject*, const KoDbObject*) override { calls.heard("copied"); }
};

/// A source drawing with a block and lines in model space, one of them watched, and a target drawing.
struct Drawings
{
    // Stands before the listener and the watchers because they bind a reference to it while being
    // initialized; it is also destroyed after them.
    Calls calls;
    Listener listener{calls};
    DatabaseWatcher sourceWatcher{calls};
    DatabaseWatcher targetWatcher{calls};
    LineWatcher lineWatcher{calls};
    // The databases come after the reactors in the declaration order, so they are destroyed first,
    // while the watcher objects they may point to still exist.
    std::unique_ptr<KoDbDatabase> source = std::make_unique<KoDbDatabase>();
    std::unique_ptr<KoDbDatabase> target = std::make_unique<KoDbDatabase>();
    // Owned here once an operation sets it, unless it is the source itself. Null means that
    // nothing was handed over.
    KoDbDatabase* output = nullptr;
    // Held by pointer so that the test can put an unused map in its place between two tries.
    std::unique_ptr<KoDbIdMapping> map = std::make_unique<KoDbIdMapping>();
    KoArray<KoDbObjectId> lines;
    KoDbObjectId block;

    Drawings()
    {
        block = kodb::test::addBlock(*source, u"B");
        (void)kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
        const KoDbObjectId model = KoDbImpDatabase::of(source.get())->modelSpaceId();
        // The ids are kept in order: lines[0], lines[1] and lines[2] stand at x = 0, 1 and 2, each
        // from y = 0 to y = 1.
        for (int at = 0; at < 3; ++at)
            lines.append(kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0))));
        KoDbObject* line = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(line, lines[1], KoDb::kForRead), Tarn::eOk);
        line->addReactor(&lineWatcher);
        EXPECT_EQ(line->close(), Tarn::eOk);
        // A wblock brings the source's dictionary variables up to date, as a save does: they are made here, so
        // that only what the operation must not change is compared.
        KoDbImpDatabase::of(source.get())->header().writeDictionaryVariables(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
        // These reactors go on last, so that building the drawings is not counted among the calls
        // of the operation.
        source->addReactor(&sourceWatcher);
        target->addReactor(&targetWatcher);
        KoDbEventImp::koDbEventObj()->addReactor(&listener);
    }
    ~Drawings()
    {
        // Comes before the delete, so that tearing down the output notifies nobody here. The
        // listener must also leave the event object, which outlives this struct and would keep a
        // dangling pointer. The test has usually called quiet() already, so the removals have to
        // bear being repeated.
        quiet();
        // When the drawing itself was handed over, output equals source and the unique_ptr frees
        // it; a delete here would free it twice.
        if (output != source.get())
            delete output;
    }
    void quiet()
    {
        KoDbEventImp::koDbEventObj()->removeReactor(&listener);
        source->removeReactor(&sourceWatcher);
        target->removeReactor(&targetWatcher);
        KoDbObject* line = nullptr;
        if (kodbOpenKoDbObject(line, lines[1], KoDb::kForRead) == Tarn::eOk) {
            line->removeReactor(&lineWatcher);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
    }
};

/// What the test compares of a drawing: the entities of model space and the records of its block and layer tables.
std::vector<int> shapeOf(KoDbDatabase& database)
{
    // The result holds three counts in a fixed order, model space, block table and layer table,
    // and then one number for each entry of the named objects dictionary. Two shapes are equal
    // when all these counts agree, so it tells of added or lost objects and not of changed
    // contents.
    std::vector<int> shape;
    auto live = [](KoDbObjectId owner) {
        int count = 0;
        KoDbObject* object = nullptr;
        // An owner that does not open counts as -1, which no real count can equal, so the failure
        // shows up as a difference between shapes.
        if (kodbOpenKoDbObject(object, owner, KoDb::kForRead) != Tarn::eOk)
            return -1;
        if (auto* block = KoDbBlockTableRecord::cast(object)) {
            KoDbBlockTableRecordIterator* iterator = nullptr;
            if (block->newIterator(iterator) == Tarn::eOk) {
                for (; !iterator->done(); iterator->step())
                    ++count;
                delete iterator;
            }
        } else if (auto* table = KoDbSymbolTable::cast(object)) {
            KoDbSymbolTableIterator* iterator = nullptr;
            if (table->newIterator(iterator) == Tarn::eOk) {
                for (; !iterator->done(); iterator->step()) {
                    KoDbObjectId id;
                    // The comparison is added as 0 or 1: a record whose id cannot be read or is
                    // erased adds nothing, so a record that was added and then taken back by
                    // erasing leaves the count as it was.
                    count += iterator->getRecordId(id) == Tarn::eOk && !id.isErased();
                }
                delete iterator;
            }
        }
        (void)object->close();
        return count;
    };
    shape.push_back(live(KoDbImpDatabase::of(&database)->modelSpaceId()));
    shape.push_back(live(database.blockTableId()));
    shape.push_back(live(database.layerTableId()));
    // The live entries of the named objects and of each dictionary it holds: a clone taken back must not erase
    // what its copy of a dictionary names.
    KoDbObject* named = nullptr;
    if (kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return shape;
    KoDbDictionaryIterator* entries = KoDbDictionary::cast(named)->newIterator();
    for (; !entries->done(); entries->next()) {
        const KoDbObjectId id = entries->objectId();
        // An entry that is erased or does not open stays 0, a live object that is not a dictionary
        // gives 1, and a live dictionary gives 1 plus its live entries: with four of them, 5. A
        // lost dictionary (0) thus differs from an emptied one (1).
        int count = 0;
        KoDbObject* inner = nullptr;
        if (!id.isErased() && kodbOpenKoDbObject(inner, id, KoDb::kForRead) == Tarn::eOk) {
            if (auto* dictionary = KoDbDictionary::cast(inner)) {
                KoDbDictionaryIterator* innerEntries = dictionary->newIterator();
                for (; !innerEntries->done(); innerEntries->next())
                    count += !innerEntries->objectId().isErased();
                delete innerEntries;
            }
            (void)inner->close();
            ++count;
        }
        // Pushed even when it is 0, so the length of the shape follows the number of entries the
        // iterator visits.
        shape.push_back(count);
    }
    delete entries;
    (void)named->close();
    return shape;
}

// The status and the error count are both checked, because an audit can run to its end and still
// have found errors. The text names the drawing in the failure message.
void expectWhole(KoDbDatabase& database, const std::string& what)
{
    KoDbAuditInfo info;
    EXPECT_EQ(kodbAuditDatabase(&database, &info, false), Tarn::eOk) << what;
    EXPECT_EQ(info.numErrors(), 0) << what;
}

/// One operation, run on the drawings.
struct Operation
{
    // Becomes the last part of the test's name, so it must be unique among the operations and made
    // of letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::function<Tarn::ErrorStatus(Drawings&)> run;
    /// Whether the result lands in the target (else in a new output, or in the source for a deep clone).
    enum Lands { kInSource, kInTarget, kInOutput } lands;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const Operation& operation, std::ostream* out)
{
    *out << operation.name;
}

const Operation kOperations[] = {
    {"deepCloneObjects",
     [](Drawings& d) {
         // The map belongs to the Drawings and not to the lambda, so the test can look at it after
         // a throw and pass it in again.
         return d.source->deepCloneObjects(d.lines, KoDbImpDatabase::of(d.source.get())->modelSpaceId(), *d.map);
     },
     Operation::kInSource},
    {"wblockCloneObjects",
     [](Drawings& d) {
         return d.source->wblockCloneObjects(d.lines, KoDbImpDatabase::of(d.target.get())->modelSpaceId(), *d.map,
                                             KoDb::kDupIgnore);
     },
     Operation::kInTarget},
    {"wblockWhole", [](Drawings& d) { return d.source->wblock(d.output); }, Operation::kInOutput},
    {"wblockInPlaceCopied",
     [](Drawings& d) {
         // A listener asks for a copy where the drawing itself could be handed over.
         struct ForcesCopy : KoRxEventReactor
         {
             void wblockNotice(KoDbDatabase* database) override { database->forceWblockDatabaseCopy(); }
         } forces;
         KoDbEventImp::koDbEventObj()->addReactor(&forces);
         // Takes the reactor off on the way out, also when the wblock throws. Without it the event
         // object would keep a pointer to a dead stack object. It is declared after forces and so
         // is destroyed before it.
         struct Removed
         {
             KoRxEventReactor* reactor;
             ~Removed() { KoDbEventImp::koDbEventObj()->removeReactor(reactor); }
         } removed{&forces};
         return kodbWblockDatabase(d.source.get(), d.output, true);
     },
     Operation::kInOutput},
    {"wblockBlock", [](Drawings& d) { return d.source->wblock(d.output, d.block); }, Operation::kInOutput},
    {"wblockObjects", [](Drawings& d) { return d.source->wblock(d.output, d.lines, KoGePoint3d()); },
     Operation::kInOutput},
    {"wblockIntoDrawing",
     [](Drawings& d) { return d.source->wblock(d.target.get(), d.lines, KoGePoint3d(), KoDb::kDupIgnore); },
     Operation::kInTarget},
    {"insertTransformed", [](Drawings& d) { return d.target->insert(KoGeMatrix3d::kIdentity, d.source.get(), true); },
     Operation::kInTarget},
    {"insertAsBlock",
     [](Drawings& d) {
         KoDbObjectId made;
         // The name is the same on the second try. Where a throw came after the work and left the
         // first insert in place, the operation meets "Inserted" in the target again and must
         // still return eOk.
         return d.target->insert(made, u"Inserted", d.source.get(), true);
     },
     Operation::kInTarget},
};

/// The notices after which the operation's work is done: a throw there leaves its result in place.
bool comesAfterTheWork(const std::string& notice)
{
    // Asked for operations that land in the source or the target. Those with a new output are
    // checked before this is consulted, and there even a throw from endWblock must leave the
    // output null.
    return notice == "endDeepClone" || notice == "endWblock" || notice == "endInsert";
}

class ThrowingNotices : public ::testing::TestWithParam<Operation>
{
protected:
    kodb::test::TestHost host;
    TempFolder folder;
};

// Each callback that the operation calls throws at its first, a middle and its last call in turn.
TEST_P(ThrowingNotices, LeaveBothDrawingsWholeAndTheOperationReady)
{
    const Operation& operation = GetParam();
    SCOPED_TRACE(operation.name);
    std::map<std::string, int> counts;
    std::vector<int> after;
    {
        // The block ends the life of this first set before the armed runs start, since its
        // listener sits on the shared event object and would hear their notices too.
        Drawings counting;
        ASSERT_EQ(operation.run(counting), Tarn::eOk);
        // Copied before shapeOf opens objects of the watched drawing, so the numbers are those of
        // the operation alone.
        counts = counting.calls.counts;
        KoDbDatabase* landed = operation.lands == Operation::kInSource   ? counting.source.get()
                               : operation.lands == Operation::kInTarget ? counting.target.get()
                                                                         : counting.output;
        ASSERT_NE(landed, nullptr);
        after = shapeOf(*landed);
    }
    // With no counts the loop below would not run at all and the test would pass without checking
    // anything.
    ASSERT_FALSE(counts.empty());
    for (const auto& [notice, count] : counts) {
        // A count of 7 gives calls 1, 4 and 7; a count of 2 gives 1, 1, 2, which becomes 1, 2; a
        // count of 1 leaves a single run. The list is in ascending order, so equal numbers are
        // neighbours, as std::unique needs.
        std::vector<int> calls{1, (count + 1) / 2, count};
        calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
        for (const int at : calls) {
            SCOPED_TRACE(notice + " throwing at call " + std::to_string(at) + " of " + std::to_string(count));
            Drawings drawings;
            KoDbDatabase& landing = operation.lands == Operation::kInSource ? *drawings.source : *drawings.target;
            const std::vector<int> sourceBefore = shapeOf(*drawings.source);
            const std::vector<int> before = shapeOf(landing);
            // Reading the two shapes opened objects under the watchers. The counts start from zero
            // here so that armedAt refers to the calls of the operation.
            drawings.calls.counts.clear();
            drawings.calls.armed = notice;
            drawings.calls.armedAt = at;
            EXPECT_THROW((void)operation.run(drawings), std::runtime_error);
            // The checks and the second try run without the reactors, so nothing they do can throw
            // or be counted.
            drawings.quiet();
            drawings.calls.armed.clear();

            if (operation.lands == Operation::kInOutput) {
                EXPECT_EQ(drawings.output, nullptr) << "no output is handed over";
                EXPECT_EQ(shapeOf(*drawings.source), sourceBefore);
            } else if (comesAfterTheWork(notice)) {
                // The throw came too late to undo anything: the landing drawing must have the
                // shape of the undisturbed run.
                EXPECT_EQ(shapeOf(landing), after);
            } else if (notice.rfind("object", 0) == 0) {
                // rfind with position 0 matches at the start of the name only. Object notices can
                // come during the work or once it is done, so both full shapes are accepted, but
                // nothing between them.
                const std::vector<int> now = shapeOf(landing);
                EXPECT_TRUE(now == before || now == after) << "half done";
            } else {
                EXPECT_EQ(shapeOf(landing), before);
            }
            if (operation.lands != Operation::kInSource) {
                EXPECT_EQ(shapeOf(*drawings.source), sourceBefore);
            }
            if (notice == "beginDeepClone") {
                EXPECT_FALSE(drawings.map->imp()->inUse) << "the map is free";
            }
            expectWhole(*drawings.source, "the source");
            expectWhole(*drawings.target, "the target");
            // A drawing can pass the audit and still fail to be written or read, so each one also
            // makes the trip through a file into a new database.
            for (KoDbDatabase* drawing : {drawings.source.get(), drawings.target.get()}) {
                KoDbDatabase back(false, true);
                EXPECT_TRUE(kodb::test::saveAndReadBack(*drawing, KoDb::kZsfCurrent, folder, back));
            }

            // The same operation works again, with the same map where the begin left it free.
            if (notice != "beginDeepClone")
                drawings.map = std::make_unique<KoDbIdMapping>();
            // The second try starts from a null output, so a drawing found there afterwards is its
            // own.
            delete drawings.output;
            drawings.output = nullptr;
            EXPECT_EQ(operation.run(drawings), Tarn::eOk);
            // Audits the new output if there is one. For the other operations, and if no output
            // came back, it audits the landing drawing instead of following a null pointer.
            expectWhole(operation.lands == Operation::kInOutput && drawings.output ? *drawings.output : landing,
                        "after the next try");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, ThrowingNotices, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

} // namespace
