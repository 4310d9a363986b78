#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_var.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/symbols/layers/layer_table.h>

#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/writing/messages.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "runtime/host/fatal.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <string>

using namespace zsftest;

namespace {

/// Records what the preparation for an older format tells its handlers, and whether the layer it watches is
/// locked when the preparation ends.
struct RecordingHandler : KoDbDecompositionReactor
{
    void beginDecomposition(KoDbDatabase*, std::int32_t version, void*, void*) override { begun.push_back(version); }
    void endDecomposition() override
    {
        ++ended;
        if (watched.isNull())
            return;
        KoDbObjectPointer<KoDbLayerTableRecord> layer(watched, KoDb::kForRead);
        lockedAtEnd = layer.status() == Tarn::eOk && layer->isLocked();
    }
    std::vector<std::int32_t> begun;
    int ended = 0;
    KoDbObjectId watched;
    bool lockedAtEnd = true;
};

struct HandlerRegistration
{
    explicit HandlerRegistration(KoDbDecompositionReactor& handler) : handler(handler)
    {
        (void)kodbGetDecompositionManager()->addReactor(&handler);
    }
    ~HandlerRegistration() { (void)kodbGetDecompositionManager()->removeReactor(&handler); }
    KoDbDecompositionReactor& handler;
};

bool layerLocked(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
    return layer.status() == Tarn::eOk && layer->isLocked();
}

bool namedHas(KoDbDatabase& database, const char16_t* key)
{
    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
    return named.status() == Tarn::eOk && named->has(key);
}

std::string textOf(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = bytesOf(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// A save for an older format tells the handlers of the preparation where it begins and ends, with the target's
// version; the locked layers are unlocked for the time of the preparation and locked again; a save in the current
// format prepares nothing.
TEST(ZsfSavePreparation, HandlersAreToldAndLockedLayersAreUnlockedForTheTimeOfIt)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    RecordingHandler handler;
    const HandlerRegistration registration(handler);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(drawing.layerZero(), KoDb::kForWrite);
        ASSERT_EQ(layer.status(), Tarn::eOk);
        layer->setIsLocked(true);
        handler.watched = drawing.layerZero();
    }

    ASSERT_EQ(kodbSaveAsR14(&drawing, folder.file("older.zsf").c_str()), Tarn::eOk);
    EXPECT_EQ(handler.begun, std::vector<std::int32_t>{KoDb::kZsfR14});
    EXPECT_EQ(handler.ended, 1);
    EXPECT_FALSE(handler.lockedAtEnd);
    EXPECT_TRUE(layerLocked(drawing.layerZero()));

    ASSERT_EQ(kodbSaveAsCurrent(&drawing, folder.file("current.zsf").c_str()), Tarn::eOk);
    EXPECT_EQ(handler.begun.size(), 1u);
    EXPECT_EQ(handler.ended, 1);
}

namespace {

/// Changes a drawing variable through its setter while the drawing is prepared for its file, as a module's handler
/// may do for what an older format keeps elsewhere.
struct VariableChangingHandler : KoDbDecompositionReactor
{
    void beginDecomposition(KoDbDatabase* database, std::int32_t, void*, void*) override
    {
        recordingSeen = database->undoRecording();
        changed = database->setLtscale(7.0);
    }
    void endDecomposition() override {}
    bool recordingSeen = false;
    Tarn::ErrorStatus changed = Tarn::eNotApplicable;
};

} // namespace

// The preparation runs with undo recording on, so that the save's abort takes back what it changed outside
// objects too; the recording state and the undo controller's mode are as they were, in every mode, and a history
// recorded before the save still undoes after it.
TEST(ZsfSavePreparation, WhatThePreparationChangesThroughSettersIsTakenBack)
{
    Folder folder;
    kodb::test::TestHost host;
    VariableChangingHandler handler;
    const HandlerRegistration registration(handler);
    for (const auto mode :
         {KoDbUndoController::kUndoOff, KoDbUndoController::kUndoOneStep, KoDbUndoController::kUndoFull}) {
        for (const bool recording : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", recording " << recording);
            KoDbDatabase drawing;
            KoDbUndoController* undo = drawing.undoController();
            ASSERT_NE(undo, nullptr);
            ASSERT_EQ(undo->setControlFlag(mode), Tarn::eOk);
            drawing.disableUndoRecording(!recording);
            ASSERT_EQ(drawing.setPdmode(3), Tarn::eOk);
            handler.recordingSeen = false;
            ASSERT_EQ(kodbSaveAs2000(&drawing, folder.file("older.zsf").c_str()), Tarn::eOk);
            EXPECT_TRUE(handler.recordingSeen);
            EXPECT_EQ(handler.changed, Tarn::eOk);
            EXPECT_EQ(drawing.ltscale(), 1.0);
            EXPECT_EQ(drawing.undoRecording(), recording);
            EXPECT_EQ(undo->controlFlag(), mode);
            // What was recorded before the save is undone after it.
            if (recording && mode == KoDbUndoController::kUndoFull) {
                ASSERT_EQ(undo->undoCommand(1), Tarn::eOk);
                EXPECT_EQ(drawing.pdmode(), 0);
            }
        }
    }
}

// The values that only a drawing file's auxiliary header keeps go into drawing files; an exchange file of a release
// before 13 has no room for the plot-style and variable dictionaries either. The drawing keeps all of it.
TEST(ZsfSavePreparation, ExchangeFilesCarryOnlyWhatTheirReleaseHasRoomFor)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    ASSERT_EQ(setDictionaryVariable(&drawing, u"KEPT", u"value"), 1);
    ASSERT_TRUE(namedHas(drawing, u"TARN_PLOTSTYLENAME"));
    ASSERT_TRUE(namedHas(drawing, u"KoDbVariableDictionary"));

    const std::u16string r14 = folder.file("r14.ztx");
    ASSERT_EQ(kodbZtxOutAsVersion(&drawing, r14.c_str(), 16, KoDb::kZsfR14, KoDb::MaintenanceReleaseVersion{}),
              Tarn::eOk);
    const std::string r14Text = textOf(folder.path("r14.ztx"));
    EXPECT_EQ(r14Text.find("AuxHdrRndTripData"), std::string::npos);
    EXPECT_NE(r14Text.find("TARN_PLOTSTYLENAME"), std::string::npos);

    const std::u16string r12 = folder.file("r12.ztx");
    ASSERT_EQ(kodbZtxOutAsVersion(&drawing, r12.c_str(), 16, KoDb::kZsfR12, KoDb::MaintenanceReleaseVersion{}),
              Tarn::eOk);
    const std::string r12Text = textOf(folder.path("r12.ztx"));
    EXPECT_EQ(r12Text.find("TARN_PLOTSTYLENAME"), std::string::npos);
    EXPECT_EQ(r12Text.find("KoDbVariableDictionary"), std::string::npos);
    EXPECT_EQ(r12Text.find("KEPT"), std::string::npos);

    EXPECT_TRUE(namedHas(drawing, u"TARN_PLOTSTYLENAME"));
    EXPECT_TRUE(namedHas(drawing, u"KoDbVariableDictionary"));

    // A drawing file of release 14 keeps the auxiliary header's values in the named objects.
    const std::u16string binary = folder.file("r14.zsf");
    ASSERT_EQ(kodbSaveAsR14(&drawing, binary.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(binary.c_str()), Tarn::eOk);
    EXPECT_FALSE(namedHas(back, u"AuxHdrRndTripData"));
    EXPECT_TRUE(namedHas(drawing, u"TARN_PLOTSTYLENAME"));
}

// An object that two owners name is written once, and the user is told of it with its handle; a drawing whose
// objects have one owner each is saved without a word.
TEST(ZsfSavePreparation, AnObjectOwnedTwiceIsWrittenOnceAndToldOf)
{
    Folder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    ASSERT_EQ(drawing.saveAs(folder.file("plain.zsf").c_str()), Tarn::eOk);
    const std::u16string twice = kodb::formatMessage(kodb::msg::objectWrittenTwice, u"");
    const std::u16string lead = twice.substr(0, twice.find(u' ', 4));
    EXPECT_EQ(host.output().find(lead), std::u16string::npos) << kodb::test::narrow(host.output());

    // A dictionary of the named objects names an entry of the named objects as its own: two owners.
    KoDbObjectId sharedId;
    {
        KoDbObjectPointer<KoDbDictionary> named(drawing.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named.status(), Tarn::eOk);
        auto* shared = new KoDbXrecord;
        ASSERT_EQ(named->setAt(u"SHARED", shared, sharedId), Tarn::eOk);
        EXPECT_EQ(shared->close(), Tarn::eOk);
        auto* other = new KoDbDictionary;
        KoDbObjectId otherId;
        ASSERT_EQ(named->setAt(u"A_OTHER", other, otherId), Tarn::eOk);
        ASSERT_EQ(static_cast<KoDbImpDictionary*>(other->imp())->setEntryId(u"ALIAS", sharedId), Tarn::eOk);
        EXPECT_EQ(other->close(), Tarn::eOk);
    }
    host.clearOutput();
    const std::u16string name = folder.file("twice.zsf");
    ASSERT_EQ(drawing.saveAs(name.c_str()), Tarn::eOk);
    char16_t handle[24];
    sharedId.handle().getIntoAsciiBuffer(handle);
    EXPECT_NE(host.output().find(kodb::formatMessage(kodb::msg::objectWrittenTwice, handle)), std::u16string::npos)
        << kodb::test::narrow(host.output());

    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_TRUE(namedHas(back, u"SHARED"));
}
