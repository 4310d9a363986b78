// Object records played back from a stream of the host.

#include <kodb/database/undo/object_playback.h>
#include <kodb/storage/files/afile.h>

#include "database/undo/undo_file.h"
#include "undo_support.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using kodb::test::UndoFixture;

class ObjectPlayback : public UndoFixture
{
protected:
    void SetUp() override { ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk); }
    ~ObjectPlayback() override
    {
        if (mStream)
            (void)cfclose(&mStream);
        std::filesystem::remove(mPath);
    }

    // The last object record of the undo file that names the object, as a stream holds it: from its id on.
    AFILE* streamOfLastRecord(KoDbObjectId id, std::size_t cut = 0)
    {
        kodb::UndoFile& file = *controller().undoFile();
        const std::int64_t end = file.tell();
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
        EXPECT_TRUE(file.seek(0));
        EXPECT_TRUE(file.read(bytes.data(), bytes.size()));
        EXPECT_TRUE(file.seek(end));
        const std::uint64_t value = id.asValue();
        std::size_t at = std::string::npos;
        for (std::size_t i = 0; i + 13 <= bytes.size(); ++i)
            if (std::memcmp(bytes.data() + i, &value, 8) == 0 && bytes[i + 8] == ':')
                at = i;
        EXPECT_NE(at, std::string::npos);
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 9, 4);
        const std::size_t size = 13 + length - cut;
        mStream = AFILE::open(kodb::test::widen(mPath.string()).c_str(), "w+b");
        EXPECT_NE(mStream, nullptr);
        EXPECT_EQ(mStream->writeBinaryBytes(bytes.data() + at, size), size);
        mStream->rewind();
        return mStream;
    }

    std::filesystem::path mPath = std::filesystem::temp_directory_path() /
                                  ("kodb-playback-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    AFILE* mStream = nullptr;
};

TEST_F(ObjectPlayback, ARecordFromAStreamUndoesTheChangeItRecorded)
{
    controller().writeControl(KoDbImpUndoController::kCommand);
    const KoDbObjectId id = add(1);
    set(id, 2);
    AFILE* stream = streamOfLastRecord(id);
    EXPECT_EQ(kodbUndo(stream, 0xE002, nullptr), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
}

TEST_F(ObjectPlayback, AStreamThatEndsInsideTheRecordPlaysNothing)
{
    controller().writeControl(KoDbImpUndoController::kCommand);
    const KoDbObjectId id = add(1);
    set(id, 2);
    AFILE* stream = streamOfLastRecord(id, 3);
    EXPECT_EQ(kodbUndo(stream, 0xE002, nullptr), Tarn::eFilerError);
    EXPECT_EQ(valueOf(id), 2);
    EXPECT_EQ(kodbUndo(nullptr, 0xE002, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(kodbRedoCreation(nullptr, 0xE003), Tarn::eInvalidInput);
}

} // namespace

namespace {

// A counter whose state stops reading back when told to.
class Brittle : public kodb::test::Counter
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override
    {
        return sRefuse ? Tarn::eFilerError : Counter::zsfInFields(filer);
    }
    static inline bool sRefuse = false;
};

} // namespace

// An object whose recorded state does not read back whole would be left half restored: that is fatal, naming the
// object's class.
TEST_F(ObjectPlayback, AStateThatDoesNotReadBackIsFatal)
{
    controller().writeControl(KoDbImpUndoController::kCommand);
    auto* object = new Brittle;
    object->set(1);
    const KoDbObjectId id = kodb::test::addObject(database, object);
    set(id, 2);
    AFILE* stream = streamOfLastRecord(id);
    Brittle::sRefuse = true;
    EXPECT_THROW((void)kodbUndo(stream, 0xE002, nullptr), kodb::test::FatalError);
    Brittle::sRefuse = false;
    ASSERT_FALSE(host.fatalErrors().empty());
    EXPECT_NE(host.fatalErrors().back().find(u"Undo Filing Failed for Class:"), std::u16string::npos);
    // The open that the playback began is ended, so that the database can go.
    KoDbObject* opened = id.stub()->residentObject();
    while (opened->imp()->isReadEnabled() || opened->imp()->isWriteEnabled())
        if (opened->close() != Tarn::eOk)
            break;
}
