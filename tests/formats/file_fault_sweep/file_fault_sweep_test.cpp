// Every file operation of each call that writes or reads a drawing fails, one at a time: the call says so, the
// target holds the old drawing whole or the new one whole, nothing is left beside it, no handle stays open, the
// database is as it was, and the call works the next time.

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "sweep.h"

#include <map>
#include <set>

using kodb::test::bytesOf;
using kodb::test::TempFolder;
using sweep::MakeTrial;
using sweep::sweepCall;
using sweep::Trial;

namespace {

constexpr KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010};

/// What the sweep compares of a drawing: for each handle of the objects it made, the object's class and what
/// tells it apart, and the number of entities in model space.
using Contents = std::map<std::uint64_t, std::string>;

std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text < 128 ? *text : '?');
    return out;
}

std::string nameOfRecord(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return "(does not open)";
    const char16_t* name = nullptr;
    auto* record = KoDbSymbolTableRecord::cast(object);
    const std::string text = record && record->getName(name) == Tarn::eOk ? narrow(name) : "(no name)";
    EXPECT_EQ(object->close(), Tarn::eOk);
    return text;
}

std::string describe(KoDbObject* object)
{
    std::string text = narrow(object->isA()->name());
    if (auto* line = KoDbLine::cast(object))
        text += " " + std::to_string(line->startPoint().x) + " " + std::to_string(line->endPoint().x) + " " +
                nameOfRecord(line->layerId());
    else if (auto* reference = KoDbBlockReference::cast(object))
        text += " " + std::to_string(reference->position().x) + " " + nameOfRecord(reference->blockTableRecord());
    else if (auto* record = KoDbSymbolTableRecord::cast(object)) {
        const char16_t* name = nullptr;
        if (record->getName(name) == Tarn::eOk)
            text += " " + narrow(name);
    }
    return text;
}

/// The sample drawing: two layers, lines on both, a block with a line in it and a reference to the block. Filler
/// lines on layer "0" before each of the others make the file larger than what a reader keeps of it in memory.
struct SampleDrawing
{
    explicit SampleDrawing(int fillers = 0)
    {
        KoDbLayerTable* layers = nullptr;
        EXPECT_EQ(database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
        const KoDbObjectId walls = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, u"Walls");
        const KoDbObjectId doors = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, u"Doors");
        EXPECT_EQ(layers->close(), Tarn::eOk);
        handles = {walls.handle().value(), doors.handle().value()};
        for (int i = 0; i < 6; ++i) {
            addFillers(fillers / 6);
            auto* line = new KoDbLine(KoGePoint3d(10.0 * i, 0, 0), KoGePoint3d(10.0 * i + 1, 1, 0));
            EXPECT_EQ(line->setLayer(i % 2 ? doors : walls), Tarn::eOk);
            const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), line);
            (i % 2 ? doorLines : wallLines).push_back(id.handle().value());
            handles.push_back(id.handle().value());
        }
        const KoDbObjectId block = kodb::test::addBlock(database, u"Mark");
        handles.push_back(block.handle().value());
        handles.push_back(kodb::test::appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0)))
                              .handle()
                              .value());
        handles.push_back(
            kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(7, 7, 0), block))
                .handle()
                .value());
        kodbiSetUpdateVersionGuidInSaveHook(&database, false);
    }

    void addFillers(int count)
    {
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
        for (int i = 0; i < count; ++i) {
            auto* line = new KoDbLine(KoGePoint3d(i, 100, 0), KoGePoint3d(i, 101, 0));
            EXPECT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(line), Tarn::eOk);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        EXPECT_EQ(space->close(), Tarn::eOk);
    }

    KoDbDatabase database;
    std::vector<std::uint64_t> handles;
    std::vector<std::uint64_t> wallLines;
    std::vector<std::uint64_t> doorLines;
};

/// The contents of the drawing for the handles that the sample drawing made. Loads every one of them.
Contents contentsOf(KoDbDatabase& database, const std::vector<std::uint64_t>& handles, bool countSpace = true)
{
    Contents contents;
    for (const std::uint64_t handle : handles) {
        KoDbObjectId id;
        KoDbObject* object = nullptr;
        if (database.getKoDbObjectId(id, false, KoDbHandle(handle)) != Tarn::eOk ||
            kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk) {
            contents[handle] = "(does not open)";
            continue;
        }
        contents[handle] = describe(object);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    if (!countSpace)
        return contents;
    KoDbObject* space = nullptr;
    if (kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForRead) != Tarn::eOk) {
        contents[0] = "(model space does not open)";
        return contents;
    }
    KoDbBlockTableRecordIterator* raw = nullptr;
    int entities = 0;
    if (KoDbBlockTableRecord::cast(space)->newIterator(raw) == Tarn::eOk) {
        std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
        for (; !walk->done(); walk->step())
            ++entities;
    }
    EXPECT_EQ(space->close(), Tarn::eOk);
    contents[0] = "entities " + std::to_string(entities);
    return contents;
}

/// What a drawing holds whatever its handles, for a copy of it: the names of its layers, and each block's name
/// with its entities.
std::multiset<std::string> shapeOf(KoDbDatabase& database)
{
    std::multiset<std::string> shape;
    KoDbLayerTable* layers = nullptr;
    if (database.getSymbolTable(layers, KoDb::kForRead) != Tarn::eOk)
        return {"(no layer table)"};
    for (const std::u16string& name : kodb::test::recordNames(layers))
        shape.insert("layer " + narrow(name.c_str()));
    EXPECT_EQ(layers->close(), Tarn::eOk);
    KoDbBlockTable* blocks = nullptr;
    if (database.getSymbolTable(blocks, KoDb::kForRead) != Tarn::eOk)
        return {"(no block table)"};
    KoDbSymbolTableIterator* raw = nullptr;
    EXPECT_EQ(blocks->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbSymbolTableIterator> records(raw);
    for (; records && !records->done(); records->step()) {
        KoDbSymbolTableRecord* record = nullptr;
        if (records->getRecord(record, KoDb::kForRead) != Tarn::eOk) {
            shape.insert("(a block does not open)");
            continue;
        }
        const std::string block = describe(record);
        shape.insert(block);
        KoDbBlockTableRecordIterator* rawEntities = nullptr;
        EXPECT_EQ(KoDbBlockTableRecord::cast(record)->newIterator(rawEntities), Tarn::eOk);
        std::unique_ptr<KoDbBlockTableRecordIterator> entities(rawEntities);
        for (; entities && !entities->done(); entities->step()) {
            KoDbEntity* entity = nullptr;
            if (entities->getEntity(entity, KoDb::kForRead) != Tarn::eOk) {
                shape.insert(block + ": (an entity does not open)");
                continue;
            }
            shape.insert(block + ": " + describe(entity));
            EXPECT_EQ(entity->close(), Tarn::eOk);
        }
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
    EXPECT_EQ(blocks->close(), Tarn::eOk);
    return shape;
}

/// The names in a folder.
std::set<std::string> namesIn(const TempFolder& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path("")))
        names.insert(entry.path().filename().string());
    return names;
}

/// A drawing saved in some versions, with what the trials compare of it.
struct Saved
{
    Saved(int fillers, std::initializer_list<KoDb::KoDbZsfVersion> versions)
    {
        SampleDrawing sample(fillers);
        handles = sample.handles;
        doorLines = sample.doorLines;
        expected = contentsOf(sample.database, handles);
        TempFolder folder;
        for (const KoDb::KoDbZsfVersion version : versions) {
            EXPECT_EQ(sample.database.saveAs(folder.file("large.zsf").c_str(), true, version), Tarn::eOk);
            drawings[version] = bytesOf(folder.path("large.zsf"));
        }
    }

    std::vector<std::uint64_t> handles;
    std::vector<std::uint64_t> doorLines;
    Contents expected;
    std::map<KoDb::KoDbZsfVersion, std::vector<std::uint8_t>> drawings;
};

/// The drawing files and exchange files that the trials start from, written once.
struct Files
{
    Files() : large(3000, {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010})
    {
        SampleDrawing sample;
        handles = sample.handles;
        wallLines = sample.wallLines;
        doorLines = sample.doorLines;
        expected = contentsOf(sample.database, handles);
        shape = shapeOf(sample.database);
        for (const KoDb::KoDbZsfVersion version : kVersions) {
            const std::string name = "sample" + std::to_string(version) + ".zsf";
            EXPECT_EQ(sample.database.saveAs(folder.file(name).c_str(), true, version), Tarn::eOk);
            drawings[version] = bytesOf(folder.path(name));
        }
        EXPECT_EQ(sample.database.ztxOut(folder.file("sample.ztx").c_str()), Tarn::eOk);
        exchange = bytesOf(folder.path("sample.ztx"));
        // Another drawing, which a save replaces.
        KoDbDatabase other;
        (void)kodb::test::appendToBlock(other.currentSpaceId(),
                                        new KoDbLine(KoGePoint3d(5, 5, 5), KoGePoint3d(6, 6, 6)));
        EXPECT_EQ(other.saveAs(folder.file("other.zsf").c_str(), true, KoDb::kZsf2010), Tarn::eOk);
        otherDrawing = bytesOf(folder.path("other.zsf"));
    }

    TempFolder folder;
    std::vector<std::uint64_t> handles;
    std::vector<std::uint64_t> wallLines;
    std::vector<std::uint64_t> doorLines;
    Contents expected;
    std::multiset<std::string> shape;
    std::map<KoDb::KoDbZsfVersion, std::vector<std::uint8_t>> drawings;
    std::vector<std::uint8_t> exchange;
    std::vector<std::uint8_t> otherDrawing;
    Saved large;
};

/// The files, made on first use by the test thread and only read afterwards.
const Files& files()
{
    static const Files made;
    return made;
}

class FileFaultSweep : public ::testing::Test
{
protected:
    kodb::test::TestHost host;
};

/// The contents of a drawing file read whole, for the handles of the sample drawing.
Contents contentsOfFile(const std::u16string& name, const std::vector<std::uint64_t>& handles, bool exchange = false)
{
    KoDbDatabase back(false, true);
    const Tarn::ErrorStatus read = exchange ? back.ztxIn(name.c_str()) : back.readZsfFile(name.c_str());
    if (read != Tarn::eOk)
        return {{0, "(does not read)"}};
    return contentsOf(back, handles);
}

// ----- Writers -----

/// What each writer shares: a folder of the trial's own, the target in it and what it held before.
class WriteTrial : public Trial
{
protected:
    WriteTrial(std::string targetName, const std::vector<std::uint8_t>* old)
        : mTargetName(std::move(targetName)), mTarget(mFolder.file(mTargetName))
    {
        if (old) {
            kodb::test::writeBytes(mFolder.path(mTargetName), *old);
            mOld = *old;
            mExisted = true;
        }
    }

    /// The target holds the new drawing whole when the call answered eOk, else what it held before; nothing
    /// else is in the folder.
    void judgeTarget(Tarn::ErrorStatus status, const Contents& expected, bool exchange = false)
    {
        const bool there = std::filesystem::exists(mFolder.path(mTargetName));
        std::set<std::string> names = namesIn(mFolder);
        // A stale scratch that an earlier save left goes when its removal works; the save does not depend on it.
        if (!mStale.empty())
            names.erase(mStale);
        EXPECT_EQ(names, (there ? std::set<std::string>{mTargetName} : std::set<std::string>{}))
            << "files left beside the target";
        if (status == Tarn::eOk || sweep::faultFollowedRename()) {
            EXPECT_EQ(contentsOfFile(mTarget, files().handles, exchange), expected) << "the new drawing";
        } else if (mExisted) {
            EXPECT_EQ(bytesOf(mFolder.path(mTargetName)), mOld) << "the old drawing, after status " << status;
        } else {
            EXPECT_FALSE(there) << "a new target after status " << status;
        }
    }

    TempFolder mFolder;
    std::string mTargetName;
    std::u16string mTarget;
    std::vector<std::uint8_t> mOld;
    bool mExisted = false;
    std::string mStale;
};

/// saveAs of a drawing in memory, to a new target or over another drawing.
class SaveAsTrial : public WriteTrial
{
public:
    SaveAsTrial(KoDb::KoDbZsfVersion version, bool existing, bool closeInputFirst, bool stale = false)
        : WriteTrial("target.zsf", existing ? &files().otherDrawing : nullptr), mVersion(version),
          mCloseInputFirst(closeInputFirst)
    {
        if (stale) {
            mStale = "target.zsf.~4000001-0.tmp";
            (void)mFolder.write(mStale, "left by a save that was ended");
        }
    }
    Tarn::ErrorStatus act() override { return mSample.database.saveAs(mTarget.c_str(), mCloseInputFirst, mVersion); }
    void judge(Tarn::ErrorStatus status) override
    {
        judgeTarget(status, files().expected);
        EXPECT_EQ(contentsOf(mSample.database, files().handles), files().expected) << "the database";
        if (status != Tarn::eOk || !mStale.empty()) {
            EXPECT_EQ(act(), Tarn::eOk) << "the save again";
            judgeTarget(Tarn::eOk, files().expected);
            EXPECT_TRUE(mStale.empty() || !std::filesystem::exists(mFolder.path(mStale)))
                << "the stale scratch after the next save";
        }
    }

private:
    SampleDrawing mSample;
    KoDb::KoDbZsfVersion mVersion;
    bool mCloseInputFirst;
};

/// The drawing read from its file, one of its lines moved, saved over the file by save().
class OwnSaveTrial : public WriteTrial
{
public:
    OwnSaveTrial() : WriteTrial("own.zsf", &files().drawings.at(KoDb::kZsf2010))
    {
        EXPECT_EQ(mDatabase.readZsfFile(mTarget.c_str()), Tarn::eOk);
        kodbiSetUpdateVersionGuidInSaveHook(&mDatabase, false);
        moveLine(mDatabase);
    }
    /// What the drawing holds after the move.
    static Contents expected()
    {
        SampleDrawing sample;
        moveLine(sample.database);
        return contentsOf(sample.database, sample.handles);
    }
    Tarn::ErrorStatus act() override { return mDatabase.save(); }
    void judge(Tarn::ErrorStatus status) override
    {
        static const Contents moved = expected();
        judgeTarget(status, moved);
        EXPECT_EQ(contentsOf(mDatabase, files().handles), moved) << "the database";
        EXPECT_EQ(act(), Tarn::eOk) << "the save again";
        judgeTarget(Tarn::eOk, moved);
    }

    /// Moves the end of the second line on "Walls".
    static void moveLine(KoDbDatabase& database)
    {
        KoDbObjectId id;
        ASSERT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(files().wallLines[1])), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(99, 99, 0)), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }

private:
    KoDbDatabase mDatabase{false, true};
};

/// The drawing read from its file, one of its lines moved, saved into the file incrementally.
class IncrementalSaveTrial : public WriteTrial
{
public:
    IncrementalSaveTrial() : WriteTrial("own.zsf", &files().drawings.at(KoDb::kZsf2010))
    {
        host.setInternalServices(&mServices);
        EXPECT_EQ(mDatabase.readZsfFile(mTarget.c_str()), Tarn::eOk);
        kodbiSetUpdateVersionGuidInSaveHook(&mDatabase, false);
        OwnSaveTrial::moveLine(mDatabase);
    }
    ~IncrementalSaveTrial() override { host.setInternalServices(nullptr); }
    Tarn::ErrorStatus act() override { return kodbIncrementalSaveAs(&mDatabase, mTarget.c_str(), true, true); }
    void judge(Tarn::ErrorStatus status) override
    {
        static const Contents moved = OwnSaveTrial::expected();
        judgeTarget(status, moved);
        EXPECT_EQ(contentsOf(mDatabase, files().handles), moved) << "the database";
        // A failed incremental save asks for a full one next.
        const Tarn::ErrorStatus again = act();
        if (again == Tarn::eZsfNeedsAFullSave) {
            EXPECT_NE(status, Tarn::eOk);
            EXPECT_EQ(mDatabase.saveAs(mTarget.c_str()), Tarn::eOk) << "the full save after it";
        } else {
            EXPECT_EQ(again, Tarn::eOk) << "the save again";
        }
        judgeTarget(Tarn::eOk, moved);
    }

private:
    kodb::test::TestHost host;
    TarnInternalServices mServices;
    KoDbDatabase mDatabase{false, true};
};

/// A wblock of a drawing read from its file, whose objects load during the wblock, saved to a new file.
class WblockTrial : public WriteTrial
{
public:
    WblockTrial() : WriteTrial("block.zsf", nullptr)
    {
        kodb::test::writeBytes(mSource.path("source.zsf"), files().drawings.at(KoDb::kZsf2010));
        EXPECT_EQ(mDatabase.readZsfFile(mSource.file("source.zsf").c_str()), Tarn::eOk);
    }
    Tarn::ErrorStatus act() override
    {
        KoDbDatabase* raw = nullptr;
        Tarn::ErrorStatus status = mDatabase.wblock(raw);
        std::unique_ptr<KoDbDatabase> output(raw);
        if (status == Tarn::eOk && output)
            status = output->saveAs(mTarget.c_str(), true, KoDb::kZsf2010);
        return status;
    }
    void judge(Tarn::ErrorStatus status) override
    {
        judgeCopy(status);
        EXPECT_EQ(contentsOf(mDatabase, files().handles), files().expected) << "the source";
        if (status != Tarn::eOk) {
            EXPECT_EQ(act(), Tarn::eOk) << "the wblock again";
            judgeCopy(Tarn::eOk);
        }
    }

private:
    /// The copy's objects have handles of their own: it is compared by what it holds.
    void judgeCopy(Tarn::ErrorStatus status)
    {
        const bool there = std::filesystem::exists(mFolder.path(mTargetName));
        EXPECT_EQ(namesIn(mFolder), (there ? std::set<std::string>{mTargetName} : std::set<std::string>{}))
            << "files left beside the target";
        if (status != Tarn::eOk && !sweep::faultFollowedRename()) {
            EXPECT_FALSE(there) << "a new target after status " << status;
            return;
        }
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(mTarget.c_str()), Tarn::eOk);
        EXPECT_EQ(shapeOf(back), files().shape) << "the copy";
    }

    TempFolder mSource;
    KoDbDatabase mDatabase{false, true};
};

/// The exchange writer, to a new target or over another file.
class ZtxOutTrial : public WriteTrial
{
public:
    explicit ZtxOutTrial(bool existing) : WriteTrial("target.ztx", existing ? &files().exchange : nullptr)
    {
        if (existing) {
            // Another drawing in the old file, so that old and new can be told apart.
            KoDbDatabase other;
            (void)kodb::test::appendToBlock(other.currentSpaceId(),
                                            new KoDbLine(KoGePoint3d(5, 5, 5), KoGePoint3d(6, 6, 6)));
            EXPECT_EQ(other.ztxOut(mTarget.c_str()), Tarn::eOk);
            mOld = bytesOf(mFolder.path(mTargetName));
        }
    }
    Tarn::ErrorStatus act() override { return mSample.database.ztxOut(mTarget.c_str()); }
    void judge(Tarn::ErrorStatus status) override
    {
        judgeTarget(status, files().expected, true);
        EXPECT_EQ(contentsOf(mSample.database, files().handles), files().expected) << "the database";
        if (status != Tarn::eOk) {
            EXPECT_EQ(act(), Tarn::eOk) << "the write again";
            judgeTarget(Tarn::eOk, files().expected, true);
        }
    }

private:
    SampleDrawing mSample;
};

// ----- Readers -----

/// What each reader shares: the file in a folder of the trial's own, which no call may change.
class ReadTrial : public Trial
{
protected:
    ReadTrial(const std::string& name, const std::vector<std::uint8_t>& bytes)
        : mName(mFolder.file(name)), mBytes(bytes)
    {
        kodb::test::writeBytes(mFolder.path(name), bytes);
    }
    void judgeFile(const std::string& name)
    {
        EXPECT_EQ(bytesOf(mFolder.path(name)), mBytes) << "the file read";
        EXPECT_EQ(namesIn(mFolder), std::set<std::string>{name}) << "files left beside it";
    }
    TempFolder mFolder;
    std::u16string mName;
    std::vector<std::uint8_t> mBytes;
};

/// readZsfFile, then every object loaded by closeInput: of the sample drawing, or of the large one.
class ZsfReadTrial : public ReadTrial
{
public:
    explicit ZsfReadTrial(KoDb::KoDbZsfVersion version, bool large = false)
        : ReadTrial("drawing.zsf", large ? files().large.drawings.at(version) : files().drawings.at(version)),
          mHandles(large ? files().large.handles : files().handles),
          mExpected(large ? files().large.expected : files().expected)
    {}
    Tarn::ErrorStatus act() override
    {
        mDatabase = std::make_unique<KoDbDatabase>(false, true);
        Tarn::ErrorStatus status = mDatabase->readZsfFile(mName.c_str());
        if (status == Tarn::eOk)
            status = mDatabase->closeInput(true);
        return status;
    }
    void judge(Tarn::ErrorStatus status) override
    {
        if (status == Tarn::eOk) {
            EXPECT_EQ(contentsOf(*mDatabase, mHandles), mExpected) << "what the read answered eOk for";
        }
        mDatabase.reset();
        judgeFile("drawing.zsf");
        EXPECT_EQ(contentsOfFile(mName, mHandles), mExpected) << "the next read";
    }

private:
    const std::vector<std::uint64_t>& mHandles;
    const Contents& mExpected;
    std::unique_ptr<KoDbDatabase> mDatabase;
};

/// A large drawing read, whose objects then load one by one as they are opened.
class LoadTrial : public ReadTrial
{
public:
    explicit LoadTrial(KoDb::KoDbZsfVersion version) : ReadTrial("drawing.zsf", files().large.drawings.at(version))
    {
        EXPECT_EQ(mDatabase.readZsfFile(mName.c_str()), Tarn::eOk);
    }
    Tarn::ErrorStatus act() override
    {
        const Contents seen = contentsOf(mDatabase, files().large.handles);
        return seen == files().large.expected ? Tarn::eOk : Tarn::eFilerError;
    }
    void judge(Tarn::ErrorStatus) override
    {
        // An object that did not load loads when it is opened again.
        EXPECT_EQ(contentsOf(mDatabase, files().large.handles), files().large.expected) << "the loads again";
        EXPECT_EQ(mDatabase.closeInput(true), Tarn::eOk);
        judgeFile("drawing.zsf");
    }

private:
    KoDbDatabase mDatabase{false, true};
};

/// A partial open of a large drawing by layer, and later loads by id of what it left in the file.
class PartialOpenTrial : public ReadTrial
{
public:
    explicit PartialOpenTrial(KoDb::KoDbZsfVersion version)
        : ReadTrial("drawing.zsf", files().large.drawings.at(version))
    {
        EXPECT_EQ(mDatabase.readZsfFile(mName.c_str()), Tarn::eOk);
        EXPECT_EQ(mLayers.add(u"Walls"), Tarn::eOk);
    }
    Tarn::ErrorStatus act() override
    {
        Tarn::ErrorStatus status = mDatabase.applyPartialOpenFilters(nullptr, &mLayers);
        if (status != Tarn::eOk)
            return status;
        // What the filter left in the file loads when opened by id.
        for (const std::uint64_t handle : files().large.doorLines) {
            KoDbObjectId id;
            KoDbObject* object = nullptr;
            if ((status = mDatabase.getKoDbObjectId(id, false, KoDbHandle(handle))) != Tarn::eOk ||
                (status = kodbOpenKoDbObject(object, id, KoDb::kForRead)) != Tarn::eOk)
                return status;
            (void)object->close();
        }
        return status;
    }
    void judge(Tarn::ErrorStatus status) override
    {
        if (status != Tarn::eOk) {
            // The partial open again, or what it left, loads now.
            EXPECT_EQ(act(), Tarn::eOk) << "the partial open again";
        }
        EXPECT_EQ(contentsOf(mDatabase, files().large.handles, false), without(files().large.expected, 0))
            << "what opens by id";
        judgeFile("drawing.zsf");
    }

private:
    static Contents without(Contents contents, std::uint64_t key)
    {
        contents.erase(key);
        return contents;
    }

    KoDbDatabase mDatabase{false, true};
    KoDbLayerFilter mLayers;
};

/// Every live record of every symbol table of a drawing, found by its name in its table: a table's index of names
/// stays whole whatever the loads of its records met while it was built.
void expectRecordsFoundByName(KoDbDatabase& database)
{
    const KoDbObjectId tables[] = {database.blockTableId(),    database.layerTableId(),  database.textStyleTableId(),
                                   database.linetypeTableId(), database.viewTableId(),   database.UCSTableId(),
                                   database.viewportTableId(), database.regAppTableId(), database.dimStyleTableId()};
    for (const KoDbObjectId tableId : tables) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, tableId, KoDb::kForRead) != Tarn::eOk)
            continue;
        const auto* table = KoDbSymbolTable::cast(object);
        KoDbSymbolTableIterator* raw = nullptr;
        if (table && table->newIterator(raw) == Tarn::eOk) {
            const std::unique_ptr<KoDbSymbolTableIterator> walk(raw);
            for (; !walk->done(); walk->step()) {
                KoDbSymbolTableRecord* record = nullptr;
                if (walk->getRecord(record, KoDb::kForRead) != Tarn::eOk)
                    continue;
                const char16_t* name = nullptr;
                std::u16string own = record->getName(name) == Tarn::eOk && name ? name : u"";
                EXPECT_EQ(record->close(), Tarn::eOk);
                KoDbObjectId found;
                EXPECT_EQ(table->getAt(own.c_str(), found), Tarn::eOk)
                    << "a record of " << tableId.handle().value() << " not found by its name";
            }
        }
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
}

/// The salvage road on a sound file: the drawing comes back whole, or with its losses counted in the audit.
class RecoveryTrial : public ReadTrial
{
public:
    explicit RecoveryTrial(KoDb::KoDbZsfVersion version) : ReadTrial("drawing.zsf", files().drawings.at(version)) {}
    Tarn::ErrorStatus act() override
    {
        Tarn::ErrorStatus status = Tarn::eOk;
        KoZsfFileHandle* file = KoZsfFileHandle::open(mName.c_str(), KoZsfFileHandle::kOpenRejected, &status);
        if (!file)
            return status == Tarn::eOk ? Tarn::eFilerError : status;
        KoDbDatabase* read = nullptr;
        mInfo = std::make_unique<KoDbAuditInfo>();
        if (kodbReadDrawing(&read, file, mInfo.get(), false, false, true, false, nullptr) != 0) {
            EXPECT_EQ(read, nullptr);
            (void)KoZsfFileHandle::close(file);
            return Tarn::eZsfNotRecoverable;
        }
        mDatabase.reset(read);
        return Tarn::eOk;
    }
    void judge(Tarn::ErrorStatus status) override
    {
        if (status == Tarn::eOk) {
            expectRecordsFoundByName(*mDatabase);
            const Contents recovered = contentsOf(*mDatabase, files().handles);
            if (mInfo->numErrors() == 0) {
                EXPECT_EQ(recovered, files().expected) << "a recovery that found nothing wrong";
            }
        }
        mDatabase.reset();
        judgeFile("drawing.zsf");
        EXPECT_EQ(act(), Tarn::eOk) << "the recovery again";
        EXPECT_EQ(mInfo->numErrors(), 0);
        if (mDatabase) {
            EXPECT_EQ(contentsOf(*mDatabase, files().handles), files().expected);
        }
        mDatabase.reset();
    }

private:
    std::unique_ptr<KoDbAuditInfo> mInfo;
    std::unique_ptr<KoDbDatabase> mDatabase;
};

/// The exchange reader.
class ZtxReadTrial : public ReadTrial
{
public:
    ZtxReadTrial() : ReadTrial("drawing.ztx", files().exchange) {}
    Tarn::ErrorStatus act() override
    {
        mDatabase = std::make_unique<KoDbDatabase>(false, true);
        return mDatabase->ztxIn(mName.c_str());
    }
    void judge(Tarn::ErrorStatus status) override
    {
        if (status == Tarn::eOk) {
            EXPECT_EQ(contentsOf(*mDatabase, files().handles), files().expected) << "what the read answered eOk for";
        }
        mDatabase.reset();
        judgeFile("drawing.ztx");
        EXPECT_EQ(contentsOfFile(mName, files().handles, true), files().expected) << "the next read";
    }

private:
    std::unique_ptr<KoDbDatabase> mDatabase;
};

template <class T, class... Arguments>
MakeTrial trialOf(Arguments... arguments)
{
    return [=] { return std::unique_ptr<Trial>(new T(arguments...)); };
}

} // namespace

TEST_F(FileFaultSweep, SaveAsInEveryVersion)
{
    for (const KoDb::KoDbZsfVersion version : kVersions)
        for (const bool existing : {false, true})
            for (const bool closeInputFirst : {true, false})
                sweepCall("saveAs version " + std::to_string(version) + (existing ? " over a drawing" : " new") +
                              (closeInputFirst ? "" : " direct"),
                          trialOf<SaveAsTrial>(version, existing, closeInputFirst));
}

TEST_F(FileFaultSweep, SaveBesideAStaleScratch)
{
    sweepCall("saveAs beside a stale scratch", trialOf<SaveAsTrial>(KoDb::kZsf2010, true, true, true));
}

TEST_F(FileFaultSweep, SaveOverTheDrawingsOwnFile)
{
    sweepCall("save", trialOf<OwnSaveTrial>());
}

TEST_F(FileFaultSweep, IncrementalSave)
{
    sweepCall("incremental save", trialOf<IncrementalSaveTrial>());
}

TEST_F(FileFaultSweep, WblockToAFile)
{
    sweepCall("wblock", trialOf<WblockTrial>());
}

TEST_F(FileFaultSweep, ExchangeWrite)
{
    for (const bool existing : {false, true})
        sweepCall(existing ? "ztxOut over a file" : "ztxOut new", trialOf<ZtxOutTrial>(existing));
}

TEST_F(FileFaultSweep, ReadInEveryVersion)
{
    for (const KoDb::KoDbZsfVersion version : kVersions)
        sweepCall("read version " + std::to_string(version), trialOf<ZsfReadTrial>(version));
}

// A drawing of a release that chains its entities is read whole at once: every other read of its file fails in turn,
// and a read that answers eOk has lost nothing, also when a later object loaded after the one that could not (a
// failure that two reads in a row of the entities' part show).
TEST_F(FileFaultSweep, EveryReadOfAChainedDrawingFailingInTurn)
{
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004})
        sweepCall("read every fault version " + std::to_string(version), trialOf<ZsfReadTrial>(version),
                  sweep::kEveryOther);
}

// The paged layouts read the pages of a large drawing's objects from the file as they are needed: each read fails in
// turn while the drawing is read whole (a failure that one read alone shows, of a few), and a read that answers eOk
// has lost nothing.
TEST_F(FileFaultSweep, EveryReadOfALargePagedDrawingFailingInTurn)
{
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsf2010})
        sweepCall("read whole every fault version " + std::to_string(version), trialOf<ZsfReadTrial>(version, true), 0);
}

TEST_F(FileFaultSweep, LoadsFromTheFile)
{
    for (const KoDb::KoDbZsfVersion version : kVersions)
        sweepCall("loads version " + std::to_string(version), trialOf<LoadTrial>(version));
}

TEST_F(FileFaultSweep, PartialOpenAndItsLaterLoads)
{
    for (const KoDb::KoDbZsfVersion version : kVersions)
        sweepCall("partial open version " + std::to_string(version), trialOf<PartialOpenTrial>(version));
}

TEST_F(FileFaultSweep, RecoveryRead)
{
    for (const KoDb::KoDbZsfVersion version : kVersions)
        sweepCall("recovery version " + std::to_string(version), trialOf<RecoveryTrial>(version));
}

TEST_F(FileFaultSweep, ExchangeRead)
{
    sweepCall("ztxIn", trialOf<ZtxReadTrial>());
}
