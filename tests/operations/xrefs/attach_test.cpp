// Attaching a drawing as an external reference: the host block lends the drawing's model space, and the records
// its entities use come in as dependent records that the drawing's own forward to.

#include <kodb/database/core/event.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/runtime/classes/rx_event.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "operations/xrefs/xref_fixture.h"

namespace {

using namespace kodb::test::xrefs;
using kodb::test::narrow;
using kodb::test::TempFolder;
using kodb::test::TestHost;

// The name passed to the attach is null, so the block takes its name from the file: part.zsf gives
// "part". A dependent record is then named by that block name, a bar and its own name, as in
// part|Walls and part|Dashes.
TEST(XrefAttach, TheHostBlockShowsTheDrawingsEntitiesOnDependentLayers)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0, u"Dashes")->saveAs(path.c_str()), Tarn::eOk);

    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(block, blockNamed(drawing, u"part"));
    EXPECT_EQ(statusOf(block), KoDb::kXrefStatusResolved);
    // The line's 4.0 is read through the host's block, although the line was drawn in another
    // database and saved to disk before the attach.
    EXPECT_EQ(lineLengths(block), std::vector<double>{4.0});
    EXPECT_TRUE(hasLayer(drawing, u"part|Walls"));
    EXPECT_EQ(firstLayerName(block), u"part|Walls");
    EXPECT_EQ(linetypeOfLayer(drawing, u"part|Walls"), u"part|Dashes");
    // Layer "0" and the standard linetypes are the host's own.
    EXPECT_FALSE(hasLayer(drawing, u"part|0"));
    {
        // The record is open for as long as this pointer lives. The inner scope closes it before
        // the drawing is destroyed at the end of the test.
        const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        EXPECT_TRUE(record->isFromExternalReference());
        EXPECT_EQ(std::u16string(record->pathName()), path);
        ASSERT_NE(record->xrefDatabase(), nullptr);
        // The link must hold both ways: the block leads to the attached drawing, and that drawing
        // leads back to the block by id.
        EXPECT_EQ(record->xrefDatabase()->xrefBlockId(), block);
    }
}

// Defpoints is the exception to dependent naming. The file gives the layer the linetype Dashes,
// yet the host ends up with a layer of its own that takes nothing of that, and the attached line
// sits on it.
TEST(XrefAttach, ADefpointsLayerTheHostLacksBecomesTheHostsOwnContinuousWhiteAndOff)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("plan.zsf");
    ASSERT_EQ(drawingWithLine(u"Defpoints", 4.0, u"Dashes")->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    // Makes sure the layer found after the attach was created by it and was not part of a new
    // drawing.
    ASSERT_FALSE(hasLayer(drawing, u"Defpoints"));
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    EXPECT_FALSE(hasLayer(drawing, u"plan|Defpoints"));
    EXPECT_EQ(firstLayerName(block), u"Defpoints");
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(drawing.getSymbolTable(layers, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(layers->getAt(u"Defpoints", id), Tarn::eOk);
    // The table was opened through a raw pointer, so it has to be closed by hand. The id taken
    // from it stays good and is opened on its own below.
    ASSERT_EQ(layers->close(), Tarn::eOk);
    const KoDbObjectPointer<KoDbLayerTableRecord> defpoints(id, KoDb::kForRead);
    ASSERT_EQ(defpoints.status(), Tarn::eOk);
    EXPECT_FALSE(defpoints->isDependent());
    EXPECT_TRUE(defpoints->isOff());
    EXPECT_EQ(defpoints->color().colorIndex(), 7);
    EXPECT_EQ(linetypeOfLayer(drawing, u"Defpoints"), u"Continuous");
}

// Two attaches are refused for different reasons: one whose derived block name is taken by an
// ordinary block, and one whose path is that of the host drawing. Both must fail with a message
// and leave nothing behind.
TEST(XrefAttach, ADrawingNamedLikeAnOrdinaryBlockOrTheHostItselfIsRefusedAndTheHostStaysAsItWas)
{
    TestHost host;
    TempFolder folder;
    const std::u16string plan = folder.file("plan.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(plan.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    {
        KoDbBlockTable* blocks = nullptr;
        ASSERT_EQ(drawing.getSymbolTable(blocks, KoDb::kForWrite), Tarn::eOk);
        // The capitals matter: plan.zsf gives the name "plan", so the refusal also shows that
        // block names are compared without regard to case.
        kodb::test::addNamedRecord<KoDbBlockTableRecord>(*blocks, u"PLAN");
        ASSERT_EQ(blocks->close(), Tarn::eOk);
    }
    const std::u16string hostPath = folder.file("site.zsf");
    // The host needs a file of its own before a path can name it, and it is saved with the block
    // PLAN already in it.
    saveAsHost(drawing, hostPath);
    struct Case
    {
        std::u16string path;
        // A part of the message that must be told, so that a refusal for some other reason does
        // not pass.
        const char16_t* told;
    };
    for (const Case& c :
         {Case{plan, u"is the name of a block of the drawing"}, Case{hostPath, u"names the host drawing"}}) {
        SCOPED_TRACE(narrow(c.path));
        // Without this the message of the first case would still be there when the second is
        // looked at.
        host.clearOutput();
        KoDbObjectId block;
        EXPECT_NE(kodbAttachXref(&drawing, c.path.c_str(), nullptr, block), Tarn::eOk);
        EXPECT_NE(host.output().find(c.told), std::u16string::npos) << narrow(host.output());
        // These checks run after both cases, whichever one was refused: no layer of plan.zsf came
        // in, no block was made for site.zsf, and PLAN is still an ordinary block.
        EXPECT_FALSE(hasLayer(drawing, u"plan|Walls"));
        EXPECT_TRUE(blockNamed(drawing, u"site").isNull());
        const KoDbObjectPointer<KoDbBlockTableRecord> ordinary(blockNamed(drawing, u"PLAN"), KoDb::kForRead);
        ASSERT_EQ(ordinary.status(), Tarn::eOk);
        EXPECT_FALSE(ordinary->isFromExternalReference());
    }
}

} // namespace

namespace {

TEST(XrefAttach, TheHostDependsOnTheFileOfEachReference)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    // The entry is handed out through this pointer and belongs to the caller, which deletes it at
    // the end.
    KoFileDependencyInfo* info = nullptr;
    ASSERT_EQ(KoDbImpDatabase::of(&drawing)->fileDependencies().getEntry(u"Tarn:XRef", path.c_str(), info, true),
              Tarn::eOk);
    ASSERT_NE(info, nullptr);
    // The entry is looked up by the full path but gives the file name without its folder. One
    // attach counts as one reference.
    EXPECT_EQ(info->fileName, u"part.zsf");
    EXPECT_EQ(info->referenceCount, 1);
    delete info;
}

TEST(XrefAttach, AWalkOfTheReferenceTreeListsTheFilesTheReferencesDependOn)
{
    TestHost host;
    TempFolder folder;
    const std::u16string inner = folder.file("inner.zsf");
    const std::u16string outer = folder.file("outer.zsf");
    ASSERT_EQ(drawingWithLine(u"Pipes", 1.0)->saveAs(inner.c_str()), Tarn::eOk);
    {
        // The outer drawing lives in a scope of its own, so that from here on its reference to
        // inner.zsf is known from the saved file alone.
        std::unique_ptr<KoDbDatabase> drawing = drawingWithLine(u"Walls", 2.0);
        KoDbObjectId nested;
        ASSERT_EQ(kodbAttachXref(drawing.get(), inner.c_str(), nullptr, nested), Tarn::eOk);
        place(*drawing, nested);
        ASSERT_EQ(drawing->saveAs(outer.c_str()), Tarn::eOk);
    }
    // The host's own list knows only the outer drawing.
    KoDbDatabase drawing;
    KoDbFileDependencyManager& list = KoDbImpDatabase::of(&drawing)->fileDependencies();
    // The entry is made directly, with no attach, so the host has no reference block at all. The
    // name inner.zsf can then reach the walk only by way of outer.zsf. An index of 0 would mean
    // that no entry was made.
    ASSERT_NE(list.createEntry(u"Tarn:XRef", outer.c_str(), true, false), 0);
    // Counted before the first walk, to be compared with the count after the walks that merge
    // entries.
    const std::int32_t own = list.countEntries();

    // Collects the file names of one walk. The flag is handed on as the last argument of the
    // iterator's start and decides whether the lists of referenced drawings are walked too.
    auto walk = [&](bool tree) {
        std::vector<std::u16string> names;
        EXPECT_EQ(list.iteratorInitialize(u"Tarn:XRef", false, false, tree), Tarn::eOk);
        // Indexes of entries are never 0 here, so 0 marks the end of the walk.
        for (std::int32_t index = list.iteratorNext(); index != 0; index = list.iteratorNext()) {
            KoFileDependencyInfo* info = nullptr;
            if (list.getEntry(index, info, true) == Tarn::eOk && info)
                names.push_back(info->fileName);
            // Runs whether or not the entry was found, as deleting a null pointer does nothing.
            delete info;
        }
        return names;
    };
    EXPECT_EQ(walk(false), std::vector<std::u16string>{u"outer.zsf"});
    EXPECT_EQ(walk(true), (std::vector<std::u16string>{u"outer.zsf", u"inner.zsf"}));
    EXPECT_EQ(walk(true).size(), 2u) << "the referenced lists are merged once";
    EXPECT_EQ(list.countEntries(), own) << "merged entries are not the drawing's own";
}

} // namespace

namespace {

// What the host hears of attaches: the read of the drawing (78 before, 79 after), the drawing handed over (80,
// with the working database), the drawing brought in (85) and the block resolved (76); a file that fails (73 with
// the host, 1, 1 and 0) and an attach taken back (117).
std::vector<std::u16string> gAttachTold;
// The drawing that function 80 was last called with. The test sets it back to null before it
// attaches.
KoDbDatabase* gHandedOverTo = nullptr;

// The host's functions are handed out as plain function pointers, which carry no object. That is
// why these notes go to globals, in the order in which they are heard.
void noteReading()
{
    gAttachTold.emplace_back(u"78");
}
void noteRead()
{
    gAttachTold.emplace_back(u"79");
}
void noteHandedOver(KoDbDatabase* working)
{
    gAttachTold.emplace_back(u"80");
    gHandedOverTo = working;
}
// Writes the three numbers as one digit apiece, so 1, 1 and 0 become "73:110". This holds for
// values from 0 to 9.
void noteFailed(KoDbDatabase*, std::int32_t a, std::int32_t b, std::int32_t c)
{
    gAttachTold.push_back(u"73:" + std::u16string(1, static_cast<char16_t>(u'0' + a)) +
                          std::u16string(1, static_cast<char16_t>(u'0' + b)) +
                          std::u16string(1, static_cast<char16_t>(u'0' + c)));
}
void noteResolved(const KoDbObjectId&)
{
    gAttachTold.emplace_back(u"76");
}
// Gives "85:0:part" for command 0 and the name part. A null drawing would add ":none", which makes
// the comparison in the test fail.
void noteInserted(std::int32_t command, KoDbDatabase*, KoDbDatabase* xref, const char16_t* name, const char16_t*,
                  const char16_t*)
{
    gAttachTold.push_back(u"85:" + std::u16string(1, static_cast<char16_t>(u'0' + command)) + u":" +
                          std::u16string(name) + (xref ? u"" : u":none"));
}
void noteRolledBack(std::int32_t)
{
    gAttachTold.emplace_back(u"117");
}

class AttachNoticeHost : public TarnInternalServices
{
public:
    // The functions differ in their parameters, so they are cast to one common pointer type, and a
    // caller has to cast back to the true signature before calling. A number that is not listed
    // gets null, which says that this host has no such function.
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        switch (number) {
        case 73: return reinterpret_cast<TarnHostFunction>(&noteFailed);
        case 76: return reinterpret_cast<TarnHostFunction>(&noteResolved);
        case 85: return reinterpret_cast<TarnHostFunction>(&noteInserted);
        case 117: return reinterpret_cast<TarnHostFunction>(&noteRolledBack);
        case 78: return reinterpret_cast<TarnHostFunction>(&noteReading);
        case 79: return reinterpret_cast<TarnHostFunction>(&noteRead);
        case 80: return reinterpret_cast<TarnHostFunction>(&noteHandedOver);
        default: return nullptr;
        }
    }
};

// Listeners hear an attach start, with the reference it goes on with, and may veto it.
class AttachStartListener : public KoRxEventReactor
{
public:
    // Set by the test between attaches, so that one listener serves for attaches that go on and
    // for one that is stopped.
    bool veto = false;
    std::vector<std::int32_t> starts;
    void xrefSubCommandStart(KoDbDatabase*, std::int32_t subCommand, const KoDbObjectIdArray&, const char16_t* const*,
                             const char16_t* const*, bool& vetoOp) override
    {
        starts.push_back(subCommand);
        // Keeps a veto that another listener has already given; a plain assignment would wipe it
        // out.
        vetoOp = vetoOp || veto;
    }
};

TEST(XrefAttach, TheHostAndListenersHearOfAnAttachAndAVetoLeavesTheHostAsItWas)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    AttachNoticeHost services;
    host.setInternalServices(&services);
    // The table is filled from the services, so setting the services alone is not enough. It is
    // emptied again with null before the services go out of scope.
    kodbFillHostCallbackTable(&services);
    AttachStartListener listener;
    KoDbEventImp::koDbEventObj()->addReactor(&listener);
    gAttachTold.clear();
    gHandedOverTo = nullptr;
    KoDbObjectId block;
    // The status is kept and checked later. A failing ASSERT returns from the test at once, and
    // the listener and the services, which live on this stack, would stay registered.
    const Tarn::ErrorStatus attached = kodbAttachXref(&drawing, path.c_str(), nullptr, block);
    // A copy, since the list is cleared and filled again by the next attach.
    const std::vector<std::u16string> afterAttach = gAttachTold;
    gAttachTold.clear();
    KoDbObjectId missing;
    const Tarn::ErrorStatus failed = kodbAttachXref(&drawing, folder.file("gone.zsf").c_str(), nullptr, missing);
    const std::vector<std::u16string> afterFailure = gAttachTold;
    listener.veto = true;
    KoDbObjectId vetoed;
    // This file does exist, so the veto is the one thing that can refuse its attach.
    ASSERT_EQ(drawingWithLine(u"Doors", 1.0)->saveAs(folder.file("door.zsf").c_str()), Tarn::eOk);
    const Tarn::ErrorStatus refused = kodbAttachXref(&drawing, folder.file("door.zsf").c_str(), nullptr, vetoed);
    // The globals are cleared of everything that points into this test before the results are
    // looked at.
    KoDbEventImp::koDbEventObj()->removeReactor(&listener);
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
    host.setWorkingDatabase(nullptr);

    ASSERT_EQ(attached, Tarn::eOk);
    // The post-processing's graph tells the host of the references it found (73 with 1, 0, 0) too.
    EXPECT_EQ(afterAttach, (std::vector<std::u16string>{u"78", u"79", u"80", u"85:0:part", u"76", u"73:100"}));
    EXPECT_EQ(gHandedOverTo, &drawing);
    EXPECT_EQ(failed, Tarn::eFileNotFound);
    // Neither 78 nor 79 is heard for the missing file, so no read was begun: the host hears of the
    // failure, and then that the attach is taken back.
    EXPECT_EQ(afterFailure, (std::vector<std::u16string>{u"73:110", u"117"}));
    EXPECT_EQ(refused, Tarn::eVetoed);
    EXPECT_TRUE(blockNamed(drawing, u"door").isNull());
    EXPECT_FALSE(hasLayer(drawing, u"door|Doors"));
    // Every one of the three attaches is announced once, the one that finds no file and the one
    // that is vetoed included.
    EXPECT_EQ(listener.starts, (std::vector<std::int32_t>{KoDb::kXrefAttach, KoDb::kXrefAttach, KoDb::kXrefAttach}));
}

} // namespace
