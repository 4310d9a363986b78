#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/result_reuse.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;

// The door and five more references of it, undo on, each edit a command of its own.
struct Doors : DoorDrawing
{
    std::vector<KoDbObjectId> doors;
    KoDbImpUndoController* undo = nullptr;

    Doors()
    {
        doors.push_back(reference);
        for (int i = 1; i < 6; ++i)
            doors.push_back(
                appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(30.0 * i, 0, 0), block)));
        EXPECT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        undo = static_cast<KoDbImpUndoController*>(database.undoController());
    }

    void set(std::size_t door, double width)
    {
        undo->writeControl(KoDbImpUndoController::kCommand);
        ASSERT_EQ(setProperty(doors[door], u"Distance", KoDbEvalVariant(width)), Tarn::eOk);
    }

    KoDbObjectId blockOf(std::size_t door) const { return shownBlock(doors[door]); }
};

// What the edits leave, written as exchange text and as a drawing file read back, the drawing's count of objects and
// its next handle, with the reuse of known results on or off; and how many updates took a known result.
struct Outcome
{
    std::string text;
    std::string drawing;
    std::int32_t objects = 0;
    std::uint64_t seed = 0;
    std::uint64_t reused = 0;
};

// The lines of an exchange file, with the clock's dates and the GUIDs made afresh for each drawing left out.
std::string linesOf(const std::filesystem::path& file)
{
    static const std::regex made(R"(^(\{[0-9A-F-]{36}\}|24[0-9]{5}\.[0-9]+)\r?$)");
    std::ifstream in(file, std::ios::binary);
    std::string lines;
    for (std::string line; std::getline(in, line);)
        lines += (std::regex_match(line, made) ? std::string("*") : line) + "\n";
    return lines;
}

// The drawing file read back and written as exchange text, with the number of objects that the file held.
std::string readBack(const std::filesystem::path& file, const std::filesystem::path& text)
{
    TestHost host;
    KoDbDatabase read(false, true);
    EXPECT_EQ(read.readZsfFile(file.u16string().c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    EXPECT_EQ(read.ztxOut(text.u16string().c_str(), 16), Tarn::eOk);
    return linesOf(text) + std::to_string(read.approxNumObjects());
}

Outcome run(bool reuse, const std::function<void(Doors&)>& edits)
{
    kodb::dynblocks::setResultReuse(reuse);
    const std::uint64_t before = kodb::dynblocks::resultReuseCount();
    Outcome outcome;
    {
        Doors drawing;
        edits(drawing);
        TempFolder folder;
        const std::filesystem::path text = folder.path("doors.ztx");
        const std::filesystem::path file = folder.path("doors.zsf");
        EXPECT_EQ(drawing.database.ztxOut(text.u16string().c_str(), 16), Tarn::eOk);
        EXPECT_EQ(drawing.database.saveAs(file.u16string().c_str(), true, KoDb::kZsf2007), Tarn::eOk);
        outcome.text = linesOf(text);
        outcome.drawing = readBack(file, folder.path("back.ztx"));
        outcome.objects = drawing.database.approxNumObjects();
        outcome.seed = drawing.database.handseed().value();
        drawing.host.setWorkingDatabase(&drawing.database);
    }
    outcome.reused = kodb::dynblocks::resultReuseCount() - before;
    kodb::dynblocks::setResultReuse(true);
    return outcome;
}

// Runs the edits with and without reuse: the files are the same (but for the clock's dates and new GUIDs); the
// number of updates that took a known result.
std::uint64_t sameWithAndWithoutReuse(const std::function<void(Doors&)>& edits)
{
    const Outcome full = run(false, edits);
    const Outcome reused = run(true, edits);
    EXPECT_EQ(full.reused, 0u);
    EXPECT_TRUE(full.text == reused.text) << "the exchange files differ";

    EXPECT_TRUE(full.drawing == reused.drawing) << "the drawing files differ";
    EXPECT_EQ(full.objects, reused.objects);
    EXPECT_EQ(full.seed, reused.seed);
    return reused.reused;
}

// Doors that share a block, set one after another to one value: all but the first two and the last, which shows the
// shared block alone, take the result of the update before; undo and redo give back what the full updates give.
TEST(ResultReuse, DoorsSetToOneValueReachWhatTheFullUpdateReaches)
{
    EXPECT_EQ(sameWithAndWithoutReuse([](Doors& drawing) {
                  for (const double width : {12.0, 13.0})
                      for (std::size_t door = 0; door < drawing.doors.size(); ++door)
                          drawing.set(door, width);
                  for (std::size_t door = 0; door < drawing.doors.size(); ++door)
                      EXPECT_DOUBLE_EQ(shownWidth(drawing.doors[door]), 13.0);
              }),
              3u);
    EXPECT_EQ(sameWithAndWithoutReuse([](Doors& drawing) {
                  for (std::size_t door = 0; door < drawing.doors.size(); ++door)
                      drawing.set(door, 12.0);
                  for (std::size_t door = 0; door < drawing.doors.size(); ++door)
                      drawing.set(door, 13.0);
                  ASSERT_EQ(drawing.undo->undoCommand(3), Tarn::eOk);
                  for (std::size_t door = 3; door < drawing.doors.size(); ++door)
                      EXPECT_DOUBLE_EQ(shownWidth(drawing.doors[door]), 12.0);
                  ASSERT_EQ(drawing.undo->redo(), Tarn::eOk);
                  for (std::size_t door = 0; door < drawing.doors.size(); ++door)
                      EXPECT_DOUBLE_EQ(shownWidth(drawing.doors[door]), 13.0);
              }),
              3u);
}

// A different value, a changed entity of the shared block, an undo that took the kept block away and a reference
// whose instance data differ each make the update take the full path.
TEST(ResultReuse, AnUpdateFromAnotherStateTakesTheFullPath)
{
    // Another value.
    EXPECT_EQ(sameWithAndWithoutReuse([](Doors& drawing) {
                  for (std::size_t door = 0; door < drawing.doors.size(); ++door)
                      drawing.set(door, 12.0);
                  for (std::size_t door = 0; door < 3; ++door)
                      drawing.set(door, 13.0);
                  drawing.set(3, 14.0);
                  EXPECT_DOUBLE_EQ(shownWidth(drawing.doors[3]), 14.0);
                  EXPECT_NE(drawing.blockOf(3), drawing.blockOf(0));
              }),
              1u);
    // An entity of the block that the doors share, changed between two updates.
    EXPECT_EQ(sameWithAndWithoutReuse([](Doors& drawing) {
                  for (std::size_t door = 0; door < drawing.doors.size(); ++door)
                      drawing.set(door, 12.0);
                  drawing.set(0, 13.0);
                  drawing.set(1, 13.0);
                  const KoDbObjectId shared = drawing.blockOf(2);
                  const std::vector<KoDbObjectId> lines = entityIds(shared);
                  ASSERT_FALSE(lines.empty());
                  KoDbLine* line = nullptr;
                  ASSERT_EQ(kodbOpenKoDbObject(line, lines.back(), KoDb::kForWrite), Tarn::eOk);
                  ASSERT_EQ(line->setEndPoint(KoGePoint3d(0, -12, 0)), Tarn::eOk);
                  ASSERT_EQ(line->close(), Tarn::eOk);
                  drawing.set(2, 13.0);
                  EXPECT_NE(drawing.blockOf(2), drawing.blockOf(0));
              }),
              0u);
    // An undo that takes back the update that kept its result, and the one whose block it found.
    EXPECT_EQ(sameWithAndWithoutReuse([](Doors& drawing) {
                  for (std::size_t door = 0; door < drawing.doors.size(); ++door)
                      drawing.set(door, 12.0);
                  drawing.set(0, 13.0);
                  drawing.set(1, 13.0);
                  ASSERT_EQ(drawing.undo->undoCommand(2), Tarn::eOk);
                  drawing.set(2, 13.0);
                  EXPECT_DOUBLE_EQ(shownWidth(drawing.doors[2]), 13.0);
                  EXPECT_FALSE(drawing.blockOf(2).isErased());
              }),
              0u);
    // A door put on the shared block outside the updates, whose instance data hold another width.
    EXPECT_EQ(sameWithAndWithoutReuse([](Doors& drawing) {
                  for (std::size_t door = 0; door < drawing.doors.size(); ++door)
                      drawing.set(door, 12.0);
                  drawing.set(4, 15.0);
                  drawing.set(5, 15.0);
                  const KoDbObjectId shared = drawing.blockOf(0);
                  KoDbBlockReference* door = nullptr;
                  ASSERT_EQ(kodbOpenKoDbObject(door, drawing.doors[4], KoDb::kForWrite), Tarn::eOk);
                  ASSERT_EQ(door->setBlockTableRecord(shared), Tarn::eOk);
                  ASSERT_EQ(door->close(), Tarn::eOk);
                  drawing.set(0, 13.0);
                  drawing.set(1, 13.0);
                  drawing.set(4, 13.0);
                  EXPECT_NE(drawing.blockOf(4), drawing.blockOf(0));
              }),
              0u);
}

// Whether the third door, changed beforehand, takes the result that the second door's update kept: the doors are
// set to 12 (a change of its place comes before, one of its data cache after), then the first three to 13. The
// files come out the same with reuse on and off either way.
std::uint64_t thirdDoorReuses(const std::function<void(KoDbBlockReference&)>& place,
                              const std::function<void(KoDbBlockReference&)>& cache)
{
    std::uint64_t third = 0;
    const auto change = [](Doors& drawing, const std::function<void(KoDbBlockReference&)>& edit) {
        if (!edit)
            return;
        drawing.undo->writeControl(KoDbImpUndoController::kCommand);
        KoDbBlockReference* door = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(door, drawing.doors[2], KoDb::kForWrite), Tarn::eOk);
        edit(*door);
        ASSERT_EQ(door->close(), Tarn::eOk);
    };
    (void)sameWithAndWithoutReuse([&](Doors& drawing) {
        change(drawing, place);
        for (std::size_t door = 0; door < drawing.doors.size(); ++door)
            drawing.set(door, 12.0);
        change(drawing, cache);
        drawing.set(0, 13.0);
        drawing.set(1, 13.0);
        const std::uint64_t before = kodb::dynblocks::resultReuseCount();
        drawing.set(2, 13.0);
        third = kodb::dynblocks::resultReuseCount() - before;
        EXPECT_DOUBLE_EQ(shownWidth(drawing.doors[2]), 13.0);
    });
    return third;
}

void addToCache(KoDbBlockReference& door, KoDbObject* entry)
{
    KoDbObjectId cache;
    ASSERT_EQ(kodb::dynblocks::findKeptDataCache(&door, cache), Tarn::eOk);
    KoDbDictionary* dictionary = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dictionary, cache, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(dictionary->setAt(u"EXTRA", entry, id), Tarn::eOk);
    ASSERT_EQ(entry->close(), Tarn::eOk);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
}

// A door mirrored, turned, scaled by -1 or facing the other way, or one whose data cache holds one entry more, does
// not take the result of a door that is not; a door moved only out of its plane may, as what a distance reaches does
// not depend on its place. The files come out the same either way.
TEST(ResultReuse, AnotherPlacementOrDataCacheTakesTheFullPath)
{
    using Edit = std::function<void(KoDbBlockReference&)>;
    struct Case
    {
        const char* name;
        Edit place;
        Edit cache;
        std::uint64_t reused;
    };
    const Case cases[] = {
        {"as the others", {}, {}, 1},
        {"mirrored",
         [](KoDbBlockReference& d) { ASSERT_EQ(d.setScaleFactors(KoGeScale3d(-1, 1, 1)), Tarn::eOk); },
         {},
         0},
        {"scaled by -1",
         [](KoDbBlockReference& d) { ASSERT_EQ(d.setScaleFactors(KoGeScale3d(-1, -1, -1)), Tarn::eOk); },
         {},
         0},
        {"turned", [](KoDbBlockReference& d) { ASSERT_EQ(d.setRotation(1e-9), Tarn::eOk); }, {}, 0},
        {"facing down",
         [](KoDbBlockReference& d) { ASSERT_EQ(d.setNormal(KoGeVector3d(0, 0, -1)), Tarn::eOk); },
         {},
         0},
        {"moved out of its plane",
         [](KoDbBlockReference& d) { ASSERT_EQ(d.setPosition(d.position() + KoGeVector3d(0, 0, 5)), Tarn::eOk); },
         {},
         1},
        {"one record more", {}, [](KoDbBlockReference& d) { addToCache(d, newKoDbXrecord()); }, 0},
        {"one dictionary more", {}, [](KoDbBlockReference& d) { addToCache(d, new KoDbDictionary); }, 0},
        {"an entry of another class",
         {},
         [](KoDbBlockReference& d) { addToCache(d, new KoDbDictionaryWithDefault); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thirdDoorReuses(c.place, c.cache), c.reused);
    }
}

} // namespace
