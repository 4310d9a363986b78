/*
 * KoDbDatabaseSummaryInfo is worked on as a detached copy: kodbGetSummaryInfo hands one to the
 * caller, the setters change only that copy, and kodbPutSummaryInfo writes it back to the
 * database. The tests cover the rules for custom keys, access by index and by key, the
 * independence of the copy, undo of a put, and when a database counts as having summary
 * information. Texts from the getters are buffers that the caller must free, and a null text means
 * that nothing is set.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/summary_info.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>

#include "database/undo/undo_controller_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

/// Takes a text handed out by a getter and frees it.
std::u16string taken(char16_t* text)
{
    // A null text becomes "(null)", so a property that is not set can be told from an empty one.
    // The copy is made before the buffer is freed.
    std::u16string result = text ? text : u"(null)";
    void* buffer = text;
    koutDelBuffer(buffer);
    return result;
}

// Counts every notification, whichever database or information it is about.
class Counter : public KoDbSummaryInfoReactor
{
public:
    void summaryInfoChanged(KoDbDatabase*, const KoDbDatabaseSummaryInfo*) override { ++count; }
    int count = 0;
};

// Gives each test a fresh database and a copy of its summary information. The members are
// destroyed in reverse order, so info goes before the database and the database before the host.
struct Summary : ::testing::Test
{
    Summary()
    {
        KoDbDatabaseSummaryInfo* made = nullptr;
        // A constructor cannot return early, so the fatal ASSERT form is not usable here.
        EXPECT_EQ(kodbGetSummaryInfo(&database, made), Tarn::eOk);
        info.reset(made);
    }
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    std::unique_ptr<KoDbDatabaseSummaryInfo> info;
};

} // namespace

TEST_F(Summary, KeysAreCheckedAndLookedUpExactly)
{
    struct Case
    {
        const char16_t* key;
        Tarn::ErrorStatus expected;
    };
    // A blank at either end, an equals sign or a backquote makes a key invalid. A key that is
    // null, empty or only blanks counts as missing and gives eNullPtr. A blank inside a key is
    // allowed.
    const Case cases[] = {{u" a", Tarn::eInvalidKey},  {u"a ", Tarn::eInvalidKey}, {u"a=b", Tarn::eInvalidKey},
                          {u"x`y", Tarn::eInvalidKey}, {u"", Tarn::eNullPtr},      {u"   ", Tarn::eNullPtr},
                          {nullptr, Tarn::eNullPtr},   {u"a b", Tarn::eOk}};
    for (const Case& c : cases)
        EXPECT_EQ(kodbValidateCustomSummaryInfoKey(c.key, nullptr), c.expected);

    ASSERT_EQ(info->addCustomProperty(u"Project", u"Bridge"), Tarn::eOk);
    // Adding compares keys without regard to case, while looking up is exact. So "project" is
    // refused as a duplicate of "Project" and yet is not found.
    EXPECT_EQ(info->addCustomProperty(u"project", u"Other"), Tarn::eDuplicateKey);
    char16_t* value = nullptr;
    EXPECT_EQ(info->getCustomProperty(u"project", value), Tarn::eKeyNotFound);
    ASSERT_EQ(info->getCustomProperty(u"Project", value), Tarn::eOk);
    EXPECT_EQ(taken(value), u"Bridge");
}

TEST_F(Summary, CustomPropertiesByIndex)
{
    ASSERT_EQ(info->addCustomProperty(u"A", u"1"), Tarn::eOk);
    ASSERT_EQ(info->addCustomProperty(u"B", nullptr), Tarn::eOk);
    ASSERT_EQ(info->addCustomProperty(u"C", u"3"), Tarn::eOk);
    // Later entries move down: after A is removed, B is at 0 and C at 1, which puts index 2 out of
    // range.
    ASSERT_EQ(info->removeCustomProperty(0), Tarn::eOk);
    char16_t* key = nullptr;
    char16_t* value = nullptr;
    ASSERT_EQ(info->getCustomProperty(0, key, value), Tarn::eOk);
    EXPECT_EQ(taken(key), u"B");
    // B was added with a null value, and it is read back as null rather than as an empty text.
    EXPECT_EQ(taken(value), u"(null)");
    EXPECT_EQ(info->getCustomProperty(2, key, value), Tarn::eOutOfRange);
    EXPECT_EQ(info->removeCustomProperty(-1), Tarn::eOutOfRange);
    EXPECT_EQ(info->removeCustomProperty(u"Z"), Tarn::eKeyNotFound);

    Counter counter;
    kodbSummaryInfoManager()->addReactor(&counter);
    // Setting by index replaces key and value together, so C=3 becomes D=4, and the next call
    // finds D by its new key. The two calls together must notify the reactor once, not twice.
    EXPECT_EQ(info->setCustomProperty(1, u"D", u"4"), Tarn::eOk);
    EXPECT_EQ(info->setCustomProperty(u"D", u"5"), Tarn::eOk);
    // The reactor is a local object, so it has to be taken off the manager before it goes out of
    // scope.
    kodbSummaryInfoManager()->removeReactor(&counter);
    EXPECT_EQ(counter.count, 1);
    ASSERT_EQ(info->getCustomProperty(u"D", value), Tarn::eOk);
    EXPECT_EQ(taken(value), u"5");
}

TEST_F(Summary, TheDatabaseKeepsACopy)
{
    ASSERT_EQ(info->setTitle(u"Plan"), Tarn::eOk);
    ASSERT_EQ(info->setAuthor(u"Someone"), Tarn::eOk);
    ASSERT_EQ(info->addCustomProperty(u"K", u"V"), Tarn::eOk);
    ASSERT_EQ(info->setHyperlinkBase(u"http://example.invalid/"), Tarn::eOk);
    ASSERT_EQ(kodbPutSummaryInfo(info.get(), &database), Tarn::eOk);
    // Clears the title in the caller's copy after the put. The database must still give "Plan"
    // below.
    ASSERT_EQ(info->setTitle(nullptr), Tarn::eOk);

    KoDbDatabaseSummaryInfo* again = nullptr;
    ASSERT_EQ(kodbGetSummaryInfo(&database, again), Tarn::eOk);
    std::unique_ptr<KoDbDatabaseSummaryInfo> copy(again);
    char16_t* text = nullptr;
    ASSERT_EQ(copy->getTitle(text), Tarn::eOk);
    EXPECT_EQ(taken(text), u"Plan");
    ASSERT_EQ(copy->getAuthor(text), Tarn::eOk);
    EXPECT_EQ(taken(text), u"Someone");
    ASSERT_EQ(copy->getSubject(text), Tarn::eOk);
    EXPECT_EQ(taken(text), u"(null)");
    ASSERT_EQ(copy->getHyperlinkBase(text), Tarn::eOk);
    EXPECT_EQ(taken(text), u"http://example.invalid/");
    EXPECT_EQ(copy->customPropertyCount(), 1);
    EXPECT_EQ(copy->database(), &database);

    // Putting null clears the stored information. A later get still succeeds, but its copy is
    // empty.
    ASSERT_EQ(kodbPutSummaryInfo(nullptr, &database), Tarn::eOk);
    ASSERT_EQ(kodbGetSummaryInfo(&database, again), Tarn::eOk);
    // Deletes the earlier copy and takes over the new one.
    copy.reset(again);
    EXPECT_EQ(copy->customPropertyCount(), 0);
    EXPECT_EQ(kodbGetSummaryInfo(nullptr, again), Tarn::eInvalidInput);
}

// Putting the summary information is undone and redone with the commands around it.
TEST(SummaryInfoUndo, PuttingTheInformationIsUndoneAndRedone)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // This comes before the controller is fetched, and the puts below rely on undo being recorded.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto* controller = static_cast<KoDbImpUndoController*>(database.undoController());
    ASSERT_NE(controller, nullptr);
    // Sums up what the database holds now as "title" or "title/phase". It fetches a new copy on
    // each call, so it sees the effect of an undo or a redo.
    const auto title = [&database] {
        KoDbDatabaseSummaryInfo* info = nullptr;
        if (kodbGetSummaryInfo(&database, info) != Tarn::eOk || !info)
            return std::u16string(u"(none)");
        std::unique_ptr<KoDbDatabaseSummaryInfo> owned(info);
        char16_t* text = nullptr;
        if (info->getTitle(text) != Tarn::eOk || !text)
            return std::u16string(u"(no title)");
        std::u16string result = text;
        std::free(text);
        char16_t* value = nullptr;
        if (info->getCustomProperty(u"phase", value) == Tarn::eOk && value) {
            result += u"/";
            result += value;
            std::free(value);
        }
        return result;
    };
    // Changes the stored information rather than replacing it: it starts from a copy of what is
    // there. A phase may therefore be given only once, since adding the same key again would fail
    // as a duplicate.
    const auto put = [&database](const char16_t* text, const char16_t* phase) {
        KoDbDatabaseSummaryInfo* info = nullptr;
        ASSERT_EQ(kodbGetSummaryInfo(&database, info), Tarn::eOk);
        std::unique_ptr<KoDbDatabaseSummaryInfo> owned(info);
        ASSERT_EQ(info->setTitle(text), Tarn::eOk);
        if (phase) {
            ASSERT_EQ(info->addCustomProperty(u"phase", phase), Tarn::eOk);
        }
        ASSERT_EQ(kodbPutSummaryInfo(info, &database), Tarn::eOk);
    };
    const std::u16string initial = title();
    // Each of these marks starts a new command, and undoCommand counts in commands, not in puts.
    controller->writeControl(KoDbImpUndoController::kCommand);
    put(u"first", nullptr);
    controller->writeControl(KoDbImpUndoController::kCommand);
    put(u"second", nullptr);
    put(u"second", u"draft");
    const std::u16string before = title();
    EXPECT_EQ(before, u"second/draft");

    // The second command holds two puts, "second" and then "second/draft". One step back must undo
    // both and land on "first", not on "second" without its phase.
    ASSERT_EQ(controller->undoCommand(1), Tarn::eOk);
    EXPECT_EQ(title(), u"first");
    ASSERT_EQ(controller->redo(), Tarn::eOk);
    EXPECT_EQ(title(), before);
    // Two steps back, one for each command, must reach the state before either put.
    ASSERT_EQ(controller->undoCommand(1), Tarn::eOk);
    ASSERT_EQ(controller->undoCommand(1), Tarn::eOk);
    EXPECT_EQ(title(), initial) << "the first put is undone too";
}

TEST(SummaryInfoPresence, FollowsWhatIsPut)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    EXPECT_FALSE(hasSummaryInfo(nullptr));
    // Putting null where nothing was stored succeeds and still leaves the database without summary
    // information.
    ASSERT_EQ(kodbPutSummaryInfo(nullptr, &database), Tarn::eOk);
    EXPECT_FALSE(hasSummaryInfo(&database));
    KoDbDatabaseSummaryInfo* info = nullptr;
    ASSERT_EQ(kodbGetSummaryInfo(&database, info), Tarn::eOk);
    std::unique_ptr<KoDbDatabaseSummaryInfo> owned(info);
    // The copy is put back unchanged. That alone is enough for the database to count as having
    // summary information, even with no text set.
    ASSERT_EQ(kodbPutSummaryInfo(info, &database), Tarn::eOk);
    EXPECT_TRUE(hasSummaryInfo(&database));
    ASSERT_EQ(kodbPutSummaryInfo(nullptr, &database), Tarn::eOk);
    EXPECT_FALSE(hasSummaryInfo(&database));
}
