// Undo and redo whose reactors throw as the objects they restore close: the playback finishes, then the exception
// goes on.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/operations/audit/audit_info.h>

#include "database/core/database_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "support/throwing_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Calls = kodb::test::ArmedCalls;

// One watcher serves all three lines of a drawing, so the counts kept in the shared calls are per
// callback name over the lines together, not per line. The callbacks do nothing but report their
// name, and an armed name can throw from there into the playback.
struct LineWatcher : KoDbObjectReactor
{
    explicit LineWatcher(Calls& calls) : calls(calls) {}
    Calls& calls;
    void modified(const KoDbObject*) override { calls.heard("modified"); }
    void modifyUndone(const KoDbObject*) override { calls.heard("modifyUndone"); }
    void erased(const KoDbObject*, bool) override { calls.heard("erased"); }
    void openedForModify(const KoDbObject*) override { calls.heard("openedForModify"); }
    void objectClosed(KoDbObjectId) override { calls.heard("objectClosed"); }
};

struct DatabaseWatcher : KoDbDatabaseReactor
{
    explicit DatabaseWatcher(Calls& calls) : calls(calls) {}
    Calls& calls;
    void objectAppended(const KoDbDatabase*, const KoDbObject*) override { calls.heard("objectAppended"); }
    void objectUnAppended(const KoDbDatabase*, const KoDbObject*) override { calls.heard("objectUnAppended"); }
    void objectReAppended(const KoDbDatabase*, const KoDbObject*) override { calls.heard("objectReAppended"); }
    void objectModified(const KoDbDatabase*, const KoDbObject*) override { calls.heard("objectModified"); }
    void objectErased(const KoDbDatabase*, const KoDbObject*, bool) override { calls.heard("objectErased"); }
};

/// A drawing with three watched lines, and one command that moves two of them, erases the third and adds a line.
struct Drawing
{
    // The order of these members matters. The watchers hold a reference to calls, so calls is
    // built first and destroyed last, and the database, declared after the watchers, is gone
    // before they are.
    Calls calls;
    LineWatcher lineWatcher{calls};
    DatabaseWatcher databaseWatcher{calls};
    KoDbDatabase database;
    std::vector<KoDbObjectId> lines;
    KoDbObjectId added;

    Drawing()
    {
        const KoDbObjectId model = KoDbImpDatabase::of(&database)->modelSpaceId();
        for (int at = 0; at < 3; ++at) {
            auto* line = new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0));
            lines.push_back(kodb::test::appendToBlock(model, line));
        }
        // Undo is turned on after the three lines were appended, so their creation is not part of
        // what is played back later.
        EXPECT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        for (const KoDbObjectId id : lines) {
            KoDbObject* line = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(line, id, KoDb::kForRead), Tarn::eOk);
            line->addReactor(&lineWatcher);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        database.addReactor(&databaseWatcher);
        // The boundary opens the command that undoCommand(1) takes back: the two moves, the erase
        // and the append that follow belong to it, the lines and their reactors do not.
        database.undoController()->writeControl(KoDbUndoController::kCommandBoundary);
        for (int at = 0; at < 2; ++at) {
            KoDbLine* line = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(line, lines[at], KoDb::kForWrite), Tarn::eOk);
            // The end moves from y = 1 to y = 5, which is the difference that state() reads.
            EXPECT_EQ(line->setEndPoint(KoGePoint3d(at, 5, 0)), Tarn::eOk);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        KoDbObject* erased = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(erased, lines[2], KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(erased->erase(true), Tarn::eOk);
        EXPECT_EQ(erased->close(), Tarn::eOk);
        added = kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(9, 0, 0), KoGePoint3d(9, 1, 0)));
    }
    ~Drawing() { quiet(); }
    // Takes the reactors off before the members are destroyed. The last argument of the open lets
    // an erased line be opened too, since the third line is erased unless the command is undone.
    // The added line never got the watcher and is not visited.
    void quiet()
    {
        database.removeReactor(&databaseWatcher);
        for (const KoDbObjectId id : lines) {
            KoDbObject* line = nullptr;
            if (kodbOpenKoDbObject(line, id, KoDb::kForRead, true) == Tarn::eOk) {
                line->removeReactor(&lineWatcher);
                EXPECT_EQ(line->close(), Tarn::eOk);
            }
        }
    }

    /// The ends of the lines and which of them are erased, the added line last.
    std::vector<double> state()
    {
        // Two numbers go in per line, the erased flag and the y of the end, so whole drawings can
        // be compared as vectors. The two moved lines give 0, 5, 0, 5 after the command and 0, 1,
        // 0, 1 after its undo.
        std::vector<double> values;
        std::vector<KoDbObjectId> all = lines;
        all.push_back(added);
        for (const KoDbObjectId id : all) {
            values.push_back(id.isErased() ? 1 : 0);
            KoDbLine* line = nullptr;
            if (kodbOpenKoDbObject(line, id, KoDb::kForRead, true) != Tarn::eOk) {
                // A line that cannot be opened even as an erased one counts as -1 instead of
                // failing here. The comparison of two states then tells whether that was expected.
                values.push_back(-1);
                continue;
            }
            values.push_back(line->endPoint().y);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        return values;
    }
};

// The audit can run through with eOk and still have counted errors, so the result and the count
// are checked apart.
void expectWhole(KoDbDatabase& database)
{
    KoDbAuditInfo info;
    EXPECT_EQ(kodbAuditDatabase(&database, &info, false), Tarn::eOk);
    EXPECT_EQ(info.numErrors(), 0);
}

using Playback = Tarn::ErrorStatus (*)(Drawing&);

struct Case
{
    // The name becomes the suffix of the test's name and the text printed for the parameter.
    const char* name;
    /// Brings the drawing to where the playback starts, and plays it back.
    void (*prepare)(Drawing&);
    Playback play;
};

void nothing(Drawing&) {}
// Redo needs an undone command to start from. This undo runs before a callback is armed, so it has
// to succeed.
void undone(Drawing& drawing)
{
    EXPECT_EQ(drawing.database.undoController()->undoCommand(1), Tarn::eOk);
}
Tarn::ErrorStatus undo(Drawing& drawing)
{
    return drawing.database.undoController()->undoCommand(1);
}
Tarn::ErrorStatus redo(Drawing& drawing)
{
    return static_cast<KoDbImpUndoController*>(drawing.database.undoController())->redo();
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing test would print the bytes of the struct.
void PrintTo(const Case& playback, std::ostream* out)
{
    *out << playback.name;
}

class ThrowingPlayback : public ::testing::TestWithParam<Case>
{
protected:
    // The host is a member of the fixture and the drawings are locals of the test body, so the
    // host is there before the first database and outlives the last.
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
};

// Each callback that the playback calls throws at its first, a middle and its last call in turn.
TEST_P(ThrowingPlayback, FinishesThePlaybackAndLeavesTheDrawingWhole)
{
    const Case& playback = GetParam();
    std::map<std::string, int> counts;
    std::vector<double> before;
    std::vector<double> after;
    {
        // A first run with nothing armed learns how often the playback calls each callback, and
        // what the drawing looks like before and after. The runs below take their throwing points
        // and expected states from it.
        Drawing counting;
        playback.prepare(counting);
        before = counting.state();
        // Building the drawing, preparing it and reading its state may already have been heard.
        // Clearing here leaves the calls of the playback alone.
        counting.calls.counts.clear();
        ASSERT_EQ(playback.play(counting), Tarn::eOk);
        // The counts are copied before state() opens and closes the lines again, which could add
        // calls that do not belong to the playback.
        counts = counting.calls.counts;
        after = counting.state();
    }
    // Without these two checks a playback that changed nothing or called nobody would pass, as the
    // loop below would have nothing to compare or to run.
    ASSERT_NE(before, after);
    ASSERT_FALSE(counts.empty());
    for (const auto& [callback, count] : counts) {
        // A count of 4 gives calls 1, 2 and 4, a count of 2 gives 1, 1, 2 and a count of 1 gives
        // 1, 1, 1. The list ascends, so equal numbers are neighbours and unique() removes every
        // repeat.
        std::vector<int> calls{1, (count + 1) / 2, count};
        calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
        for (const int at : calls) {
            SCOPED_TRACE(callback + " throwing at call " + std::to_string(at) + " of " + std::to_string(count));
            // A new drawing for every throw repeats the steps of the counting run, so the call
            // numbers found there hold here too.
            Drawing drawing;
            playback.prepare(drawing);
            // Cleared after the preparation, so that armedAt counts from the first call of the
            // playback. For redo the preparation is itself an undo that the watchers heard.
            drawing.calls.counts.clear();
            drawing.calls.armed = callback;
            drawing.calls.armedAt = at;
            EXPECT_THROW((void)playback.play(drawing), std::runtime_error);
            // Disarmed before the checks, which open and close the watched lines themselves.
            drawing.calls.armed.clear();
            EXPECT_EQ(drawing.state(), after) << "the whole command is played back";
            expectWhole(drawing.database);
            {
                KoDbDatabase back(false, true);
                EXPECT_TRUE(kodb::test::saveAndReadBack(drawing.database, KoDb::kZsfCurrent, folder, back));
            }
            // The playback goes on as usual: what was played back is played back the other way again.
            if (playback.play == undo) {
                // Both branches play the opposite direction first, back to the state before, and
                // then the tested direction again, so both end at the state after.
                EXPECT_EQ(redo(drawing), Tarn::eOk);
                EXPECT_EQ(drawing.state(), before);
                EXPECT_EQ(undo(drawing), Tarn::eOk);
            } else {
                EXPECT_EQ(undo(drawing), Tarn::eOk);
                EXPECT_EQ(drawing.state(), before);
                EXPECT_EQ(redo(drawing), Tarn::eOk);
            }
            EXPECT_EQ(drawing.state(), after);
            expectWhole(drawing.database);
        }
    }
}

/// Hears the changes that the closes of a playback report, checks that each object is readable and not writable
/// then, and throws at the call it is armed for.
struct ReadableChangeHearer : KoDbDatabaseReactor
{
    Calls calls;
    void objectModified(const KoDbDatabase*, const KoDbObject* object) override
    {
        // Checked before the call is reported, since heard() may throw and the check for that very
        // object would be skipped.
        EXPECT_TRUE(object->isReadEnabled() && !object->isWriteEnabled());
        calls.heard("objectModified");
    }
};

/// What the reactor of one line hears, in order.
struct HeardInOrder : KoDbObjectReactor
{
    // Kept in a list and not as counts, because the test is about which of the two callbacks comes
    // first. This reactor never throws by itself.
    std::vector<std::string> heard;
    void modified(const KoDbObject*) override { heard.emplace_back("modified"); }
    void modifyUndone(const KoDbObject*) override { heard.emplace_back("modifyUndone"); }
};

// Four lines moved in one command, the last with a reactor of its own: undo and redo put every line back, the
// drawing's reactor hears each as modified, readable and not writable, and the watched line's reactor hears that
// its change was undone before it hears the change. When the drawing's reactor throws at one of the lines, every
// line is still put back and closed, and the exception reaches the host once, after the playback.
TEST(ThrowingPlaybackOfPlainObjects, EveryLineComesBackAndClosesAndTheExceptionGoesOnOnce)
{
    kodb::test::TestHost host;
    // Zero stands for a run in which nothing throws. The others are the first, the second and the
    // last of the four calls.
    for (const int throwingAt : {0, 1, 2, 4}) {
        SCOPED_TRACE("throwing at call " + std::to_string(throwingAt));
        KoDbDatabase database;
        const KoDbObjectId model = KoDbImpDatabase::of(&database)->modelSpaceId();
        std::vector<KoDbObjectId> lines;
        for (int at = 0; at < 4; ++at)
            lines.push_back(
                kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0))));
        // The watcher, like the hearer further down, is declared after the database and therefore
        // destroyed before it. Both have to be taken off before the loop body ends.
        HeardInOrder watcher;
        {
            KoDbObject* watched = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(watched, lines.back(), KoDb::kForRead), Tarn::eOk);
            watched->addReactor(&watcher);
            EXPECT_EQ(watched->close(), Tarn::eOk);
        }
        ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        auto* controller = static_cast<KoDbImpUndoController*>(database.undoController());
        controller->writeControl(KoDbUndoController::kCommandBoundary);
        for (const KoDbObjectId id : lines) {
            KoDbLine* line = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(line, id, KoDb::kForWrite), Tarn::eOk);
            EXPECT_EQ(line->setEndPoint(KoGePoint3d(0, 5, 0)), Tarn::eOk);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        const auto ends = [&] {
            std::vector<double> values;
            for (const KoDbObjectId id : lines) {
                // The reader count is read before this function opens the line itself. A line that
                // the playback left open would show here.
                EXPECT_EQ(id.stub()->readerCount(), 0);
                KoDbLine* line = nullptr;
                EXPECT_EQ(kodbOpenKoDbObject(line, id, KoDb::kForRead), Tarn::eOk);
                values.push_back(line ? line->endPoint().y : -1);
                if (line) {
                    EXPECT_EQ(line->close(), Tarn::eOk);
                }
            }
            return values;
        };
        ReadableChangeHearer hearer;
        database.addReactor(&hearer);
        for (const bool undoing : {true, false}) {
            SCOPED_TRACE(undoing ? "undo" : "redo");
            // An empty name arms nothing. Both directions expect a count of 4 on the same hearer,
            // so this relies on arm() starting the counts anew.
            hearer.calls.arm(throwingAt ? "objectModified" : "", throwingAt);
            watcher.heard.clear();
            const auto play = [&] { return undoing ? controller->undoCommand(1) : controller->redo(); };
            if (throwingAt) {
                EXPECT_THROW((void)play(), std::runtime_error);
            } else {
                EXPECT_EQ(play(), Tarn::eOk);
            }
            // Four calls are expected even when the first one threw: the exception must not keep
            // the remaining lines from being reported.
            EXPECT_EQ(hearer.calls.counts["objectModified"], 4);
            // The list was cleared before the playback, so this also shows that neither callback
            // came twice. Redo is expected to be heard in the same way as undo.
            EXPECT_EQ(watcher.heard, (std::vector<std::string>{"modifyUndone", "modified"}));
            EXPECT_EQ(ends(), std::vector<double>(4, undoing ? 1.0 : 5.0));
        }
        database.removeReactor(&hearer);
        {
            KoDbObject* watched = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(watched, lines.back(), KoDb::kForRead), Tarn::eOk);
            watched->removeReactor(&watcher);
            EXPECT_EQ(watched->close(), Tarn::eOk);
        }
        expectWhole(database);
    }
}

// The last argument names the instances after their case instead of a number. GoogleTest accepts
// letters, digits and underscores there, which a new case name has to respect.
INSTANTIATE_TEST_SUITE_P(Playbacks, ThrowingPlayback,
                         ::testing::Values(Case{"undo", nothing, undo}, Case{"redo", undone, redo}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
