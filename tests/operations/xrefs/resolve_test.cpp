// Nested and overlaid references, cycles, missing files, and the paths that find a reference's drawing.

#include <kodb/database/objects/object_reactor.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_document.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/storage/files/pathname.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "operations/xrefs/project_host.h"
#include "operations/xrefs/xref_fixture.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test::xrefs;
using kodb::test::TempFolder;
using kodb::test::TestHost;

// The drawing saved as name in the folder, placing each of the drawings named by attaching them first.
std::u16string saveDrawing(const TempFolder& folder, const std::string& name, const char16_t* layer, double length,
                           const std::vector<std::pair<std::u16string, bool>>& attached = {})
{
    // Nesting is built from the inside out: each attach reads the file at its path, so a drawing
    // must be saved before another names it in attached. The bool of each pair chooses the kind of
    // reference, true for an overlay and false for an attachment, and an empty list gives a plain
    // drawing with one line.
    auto drawing = drawingWithLine(layer, length);
    for (const auto& [path, overlay] : attached) {
        KoDbObjectId block;
        // The checks in this helper are EXPECT and not ASSERT because it returns a value, and a
        // gtest ASSERT can only stand in a function that returns void. A failed attach is
        // therefore reported, but the helper still goes on to save.
        EXPECT_EQ(overlay ? kodbOverlayXref(drawing.get(), path.c_str(), nullptr, block)
                          : kodbAttachXref(drawing.get(), path.c_str(), nullptr, block),
                  Tarn::eOk);
        place(*drawing, block);
    }
    // The save comes after the loop, so the file holds the reference blocks together with their
    // placements. The full path is returned so that a caller can hand it straight on in the
    // attached list of the next drawing.
    const std::u16string path = folder.file(name);
    EXPECT_EQ(drawing->saveAs(path.c_str()), Tarn::eOk);
    return path;
}

// The host hears of each nested reference that a run takes up from the drawings read (its function 118).
std::int32_t gNextXrefNotices = 0;

// This is reached through a pointer cast to TarnHostFunction, so its signature must stay the one
// with which function 118 is called. It has no state but the counter, which a test sets to zero
// itself.
void noteNextXref()
{
    ++gNextXrefNotices;
}

// Answers for number 118 alone and gives null for any other number, so a test that uses this host
// replaces a single function of the table.
class NextXrefHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        return number == 118 ? reinterpret_cast<TarnHostFunction>(&noteNextXref) : nullptr;
    }
};

// The test attaches one drawing that nests two others, counts the notices, and then lists the same
// references from the file without a host drawing. The sizes 1.0, 5.0 and 2.0 differ so that a
// line length tells which drawing a block really shows.
TEST(XrefResolve, TheHostHearsOfEachNestedReferenceTakenUp)
{
    TestHost host;
    TempFolder folder;
    const std::u16string inner = saveDrawing(folder, "inner.zsf", u"Inner", 1.0);
    const std::u16string side = saveDrawing(folder, "side.zsf", u"Side", 5.0);
    const std::u16string outer = saveDrawing(folder, "outer.zsf", u"Outer", 2.0, {{inner, false}, {side, false}});
    NextXrefHost services;
    // The services are installed only after the three files are saved. saving outer attaches inner
    // and side to it, and those attaches must not reach the counter.
    host.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    gNextXrefNotices = 0;
    KoDbDatabase drawing;
    KoDbObjectId block;
    // The status is kept and asserted only after the table and the services are taken back. An
    // ASSERT leaves the function at once, and would otherwise leave the global callback table
    // filled from the local services object.
    const Tarn::ErrorStatus attached = kodbAttachXref(&drawing, outer.c_str(), nullptr, block);
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
    ASSERT_EQ(attached, Tarn::eOk);
    // Three reference blocks, resolved in three passes of the one attach.
    for (const char16_t* name : {u"outer", u"inner", u"side"})
        EXPECT_EQ(statusOf(blockNamed(drawing, name)), KoDb::kXrefStatusResolved) << kodb::test::narrow(name);
    EXPECT_EQ(lineLengths(blockNamed(drawing, u"side")), std::vector<double>{5.0});
    // Two and not three: inner and side are taken up from the drawing that was read, while outer
    // is the reference that the caller asked for itself.
    EXPECT_EQ(gNextXrefNotices, 2);

    // A drawing's reference blocks are listed from its file alone, and one without any gives an empty list.
    XrefFileData* list = nullptr;
    KoDbDatabase* read = nullptr;
    // The call hands back two things that the test has to delete: the linked list of references
    // and the drawing that was read to find them.
    ASSERT_TRUE(kodbFindXrefs(outer.c_str(), list, read, false));
    std::vector<std::u16string> names;
    for (const XrefFileData* each = list; each; each = each->next)
        names.emplace_back(each->name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"inner", u"side"}));
    delete list;
    delete read;
    // Neither variable is reset between the calls, so the null list expected below can only have
    // been written by this call. Success with an empty list still gives back a drawing, which has
    // to be deleted as before.
    ASSERT_TRUE(kodbFindXrefs(inner.c_str(), list, read, false));
    EXPECT_EQ(list, nullptr);
    EXPECT_NE(read, nullptr);
    delete read;
    // The failing call must write read too: it still holds the pointer deleted above, and a caller
    // that deletes it on every way out depends on finding null here.
    EXPECT_FALSE(kodbFindXrefs(folder.file("gone.zsf").c_str(), list, read, false));
    EXPECT_EQ(read, nullptr);
}

// Thread rule: written by the host function below while the test runs, on its thread.
std::vector<std::pair<std::u16string, std::u16string>> gReferencingDrawings;

void noteReferencingDrawing(const char16_t* name, const char16_t* path)
{
    // Both texts are copied into strings at once, so the record does not depend on how long the
    // pointers passed in stay valid.
    gReferencingDrawings.emplace_back(name, path);
}

// While a reference's file is looked for, the host hears each drawing that places it: the host itself, or the
// reference through which the host has the drawing that places it.
TEST(XrefResolve, TheHostHearsWhichDrawingsPlaceTheReferenceLookedFor)
{
    TestHost host;
    TempFolder folder;
    // inner is placed by two drawings, outer and side. That makes the reload of inner at the end a
    // case with two referencing drawings to name, where each attach by itself has a simpler chain.
    const std::u16string inner = saveDrawing(folder, "inner.zsf", u"Inner", 1.0);
    const std::u16string outer = saveDrawing(folder, "outer.zsf", u"Outer", 2.0, {{inner, false}});
    const std::u16string side = saveDrawing(folder, "side.zsf", u"Side", 3.0, {{inner, false}});
    KoDbDatabase drawing;
    // The host drawing needs a file name of its own before the attach, because the first notice
    // expected below names the host by its path.
    saveAsHost(drawing, folder.file("host.zsf"));
    setParentNameCallbackFuncPtr(&noteReferencingDrawing);
    gReferencingDrawings.clear();
    KoDbObjectId outerBlock;
    KoDbObjectId sideBlock;
    const Tarn::ErrorStatus attached = kodbAttachXref(&drawing, outer.c_str(), nullptr, outerBlock);
    const Tarn::ErrorStatus alsoAttached = kodbAttachXref(&drawing, side.c_str(), nullptr, sideBlock);
    // The log is copied and cleared between the two phases, so what the reload tells can be
    // compared as a whole without the entries of the attaches.
    const auto afterAttach = gReferencingDrawings;
    gReferencingDrawings.clear();
    KoArray<KoDbObjectId> blocks;
    blocks.append(blockNamed(drawing, u"inner"));
    const Tarn::ErrorStatus reloaded = kodbReloadXrefs(&drawing, blocks);
    // The callback is taken back before the first ASSERT, so that a failure cannot leave it set
    // for the tests that run after this one.
    setParentNameCallbackFuncPtr(nullptr);
    ASSERT_EQ(attached, Tarn::eOk);
    ASSERT_EQ(alsoAttached, Tarn::eOk);
    ASSERT_EQ(reloaded, Tarn::eOk);
    using Told = std::vector<std::pair<std::u16string, std::u16string>>;
    // The size is asserted before the first two entries are indexed. Only those two are compared,
    // since attaching side adds notices of its own whose number this test leaves open.
    ASSERT_GE(afterAttach.size(), 2u);
    EXPECT_EQ(afterAttach[0], (Told::value_type{folder.file("host.zsf"), outer}));
    // The referencing drawing is named in two ways: the host by its file path, a reference by its
    // block name. Attaching outer therefore gives first the host's path with outer, then the name
    // outer with the path of inner.
    EXPECT_EQ(afterAttach[1], (Told::value_type{u"outer", inner}));
    // One lookup of inner gives one entry for each drawing that places it, in the order in which
    // they were attached: outer, then side.
    EXPECT_EQ(gReferencingDrawings, (Told{{u"outer", inner}, {u"side", inner}}));
}

// outer carries one attachment and one overlay, and only the attachment may come through to a
// drawing that attaches outer. The block table and layer table are checked first, then the graph
// built from the same drawing.
TEST(XrefResolve, NestedReferencesComeAlongAndOverlaysOfTheDrawingStayBehind)
{
    TestHost host;
    TempFolder folder;
    const std::u16string inner = saveDrawing(folder, "inner.zsf", u"Inner", 1.0);
    const std::u16string shadow = saveDrawing(folder, "shadow.zsf", u"Shadow", 3.0);
    const std::u16string outer = saveDrawing(folder, "outer.zsf", u"Outer", 2.0, {{inner, false}, {shadow, true}});

    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, outer.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    const KoDbObjectId nested = blockNamed(drawing, u"inner");
    ASSERT_FALSE(nested.isNull());
    EXPECT_EQ(statusOf(nested), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(nested), std::vector<double>{1.0});
    // Records that come in from a reference carry the name of its block and a bar in front. The
    // nested layer is inner|Inner and not outer|inner|Inner: the prefix names the drawing that
    // owns the layer, not the chain that leads to it.
    EXPECT_TRUE(hasLayer(drawing, u"inner|Inner"));
    // The overlay that the outer drawing attached is not seen by a drawing that attaches the outer one.
    EXPECT_TRUE(blockNamed(drawing, u"shadow").isNull());
    EXPECT_FALSE(hasLayer(drawing, u"shadow|Shadow"));

    KoDbXrefGraph graph;
    ASSERT_EQ(getXrefGraphForDb(&drawing, graph), Tarn::eOk);
    // The three nodes are the host drawing, outer and inner. A fourth would mean that the overlay
    // shadow had come through.
    ASSERT_EQ(graph.numNodes(), 3);
    const KoDbXrefGraphNode* outerNode = graph.xrefNode(u"outer");
    // A node can be looked up by block name or by block id, and both forms are used here. The
    // chain is then walked upwards: inner has outer as its one parent, and outer has the root.
    const KoDbXrefGraphNode* innerNode = graph.xrefNode(nested);
    ASSERT_NE(outerNode, nullptr);
    ASSERT_NE(innerNode, nullptr);
    ASSERT_EQ(innerNode->numIn(), 1);
    EXPECT_EQ(innerNode->in(0), outerNode);
    ASSERT_EQ(outerNode->numIn(), 1);
    EXPECT_EQ(outerNode->in(0), graph.rootNode());
    KoDbDatabase* parent = nullptr;
    // The parent drawing is asked for by the nested drawing's database, with the host drawing as
    // the context. The answer has to be the very database that the graph holds for outer, and not
    // the host at the top.
    ASSERT_TRUE(getImmediateParentDB(innerNode->database(), &parent, &drawing));
    EXPECT_EQ(parent, outerNode->database());
    EXPECT_EQ(graph.xrefNode(u"OUTER"), nullptr) << "names are matched exactly";
}

// What the host's function 73 heard while graphs were built: the drawing and its three numbers.
struct StatesNotice
{
    KoDbDatabase* database;
    // The only value checked for this is 1, in the notice of a graph built for a drawing whose
    // references are resolved.
    std::int32_t kind;
    // Seen as 0 while the one reference is resolved and as 1 once its file is gone. With a single
    // missing reference the test does not tell a count from a flag.
    std::int32_t unresolved;
    std::int32_t reloadPending;
};
std::vector<StatesNotice> gStatesNotices;

void noteXrefStates(KoDbDatabase* database, std::int32_t kind, std::int32_t unresolved, std::int32_t reloadPending)
{
    gStatesNotices.push_back({database, kind, unresolved, reloadPending});
}

// Answers for number 73 alone. noteXrefStates is called through the cast pointer, so its four
// parameters have to keep the order and the types with which that function is called.
class XrefStatesHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        return number == 73 ? reinterpret_cast<TarnHostFunction>(&noteXrefStates) : nullptr;
    }
};

// Four graph builds are recorded: a drawing without references, a resolved one, the same one with
// the notice turned off, and one whose reference file is gone. The checks made while the services
// are installed are EXPECT, so the lines that take them back are always reached, and the recorded
// notices are judged after that.
TEST(XrefResolve, BuildingTheGraphTellsTheHostWhetherReferencesAreMissing)
{
    TestHost host;
    TempFolder folder;
    const std::u16string plan = saveDrawing(folder, "plan.zsf", u"Plan", 1.0);
    const std::u16string site = saveDrawing(folder, "site.zsf", u"Site", 2.0, {{plan, false}});
    XrefStatesHost services;
    host.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    gStatesNotices.clear();
    std::vector<StatesNotice> heard[4];
    {
        KoDbDatabase empty;
        KoDbXrefGraph graph;
        EXPECT_EQ(getXrefGraphForDb(&empty, graph), Tarn::eOk);
        // The exchange moves the notices out and leaves the global list empty in one step, so each
        // slot of heard holds what its own graph build told and nothing from the one before.
        heard[0] = std::exchange(gStatesNotices, {});
    }
    // A drawing that is to be filled by readZsfFile is built with these two arguments throughout
    // these tests, while one that starts out as a new drawing uses the default constructor.
    KoDbDatabase resolved(false, true);
    EXPECT_EQ(resolved.readZsfFile(site.c_str()), Tarn::eOk);
    EXPECT_EQ(kodbResolveCurrentXRefs(&resolved), Tarn::eOk);
    // Whatever the resolve itself told is dropped, so that the next slot holds the notices of the
    // graph build alone. The same is done again before the last graph.
    gStatesNotices.clear();
    {
        KoDbXrefGraph graph;
        EXPECT_EQ(getXrefGraphForDb(&resolved, graph), Tarn::eOk);
        EXPECT_EQ(graph.numNodes(), 2);
        EXPECT_EQ(statusOf(blockNamed(resolved, u"plan")), KoDb::kXrefStatusResolved);
        heard[1] = std::exchange(gStatesNotices, {});
        // The last argument is what keeps the host from being told. The graph object is used a
        // second time here, for the same drawing as before.
        EXPECT_EQ(getXrefGraphForDb(&resolved, graph, false, true), Tarn::eOk);
        heard[2] = std::exchange(gStatesNotices, {});
    }
    // The file is removed only after resolved has been brought in and checked. site.zsf still
    // names plan, so reading it again gives a drawing whose reference cannot be found.
    std::filesystem::remove(folder.path("plan.zsf"));
    KoDbDatabase missing(false, true);
    EXPECT_EQ(missing.readZsfFile(site.c_str()), Tarn::eOk);
    EXPECT_EQ(kodbResolveCurrentXRefs(&missing), Tarn::eOk);
    gStatesNotices.clear();
    {
        KoDbXrefGraph graph;
        EXPECT_EQ(getXrefGraphForDb(&missing, graph), Tarn::eOk);
        heard[3] = std::exchange(gStatesNotices, {});
    }
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);

    EXPECT_TRUE(heard[0].empty()) << "a drawing without references tells nothing";
    // The size is asserted before element 0 is read, since a run without notices would leave
    // nothing to index.
    ASSERT_EQ(heard[1].size(), 1U);
    EXPECT_EQ(heard[1][0].database, &resolved);
    EXPECT_EQ(heard[1][0].kind, 1);
    EXPECT_EQ(heard[1][0].unresolved, 0);
    EXPECT_EQ(heard[1][0].reloadPending, 0);
    EXPECT_TRUE(heard[2].empty()) << "the caller may keep the host out of it";
    ASSERT_EQ(heard[3].size(), 1U);
    EXPECT_EQ(heard[3][0].database, &missing);
    EXPECT_EQ(heard[3][0].unresolved, 1);
}

// The graph is built three times: with no reference, with one reference placed twice, and with the
// reference's block open for write.
TEST(XrefResolve, TheGraphHasTheHostAsResolvedRootAndOneEdgePerReferencedDrawing)
{
    TestHost host;
    TempFolder folder;
    const std::u16string plan = saveDrawing(folder, "plan.zsf", u"Plan", 1.0);
    KoDbDatabase drawing;
    saveAsHost(drawing, folder.file("site.zsf"));
    {
        KoDbXrefGraph graph;
        ASSERT_EQ(getXrefGraphForDb(&drawing, graph), Tarn::eOk);
        ASSERT_EQ(graph.numNodes(), 1);
        const KoDbXrefGraphNode* root = graph.xrefNode(0);
        EXPECT_EQ(root->database(), &drawing);
        EXPECT_EQ(root->xrefStatus(), KoDb::kXrefStatusResolved);
        // The root is named after the host's file, but only the part site is looked for, so the
        // test does not fix whether the folder or the extension belongs to the name.
        EXPECT_NE(std::u16string(root->name()).find(u"site"), std::u16string::npos) << kodb::test::narrow(root->name());
        EXPECT_FALSE(graph.findCycles());
    }
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, plan.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    // The second placement stands at x = 10 but uses the same block. Edges follow referenced
    // drawings and not placements, so the root still has one way out and plan one way in.
    place(drawing, block, KoGePoint3d(10, 0, 0));
    KoDbXrefGraph graph;
    ASSERT_EQ(getXrefGraphForDb(&drawing, graph), Tarn::eOk);
    ASSERT_EQ(graph.numNodes(), 2);
    EXPECT_EQ(graph.rootNode()->numOut(), 1) << "two placements of one reference are one edge";
    ASSERT_NE(graph.xrefNode(u"plan"), nullptr);
    EXPECT_EQ(graph.xrefNode(u"plan")->numIn(), 1);

    // A block that someone is changing is taken as it stands, edges and all.
    const KoDbObjectPointer<KoDbBlockTableRecord> changing(block, KoDb::kForWrite);
    ASSERT_EQ(changing.status(), Tarn::eOk);
    KoDbXrefGraph again;
    ASSERT_EQ(getXrefGraphForDb(&drawing, again), Tarn::eOk);
    ASSERT_EQ(again.numNodes(), 2);
    EXPECT_EQ(again.xrefNode(u"plan")->numIn(), 1);
}

// The host drawing is itself part of the circle: it is read from first.zsf, which places second,
// which places first again.
TEST(XrefResolve, ACircularReferenceIsBrokenAndReported)
{
    TestHost host;
    TempFolder folder;
    const std::u16string first = folder.file("first.zsf");
    const std::u16string second = folder.file("second.zsf");
    // first places second, and second places first.
    {
        // Each file of a circle has to exist before the other can attach it. first.zsf is
        // therefore saved as a plain drawing, second.zsf is saved with first attached, and
        // first.zsf is then saved over with second placed in it.
        auto drawing = drawingWithLine(u"First", 1.0);
        ASSERT_EQ(drawing->saveAs(first.c_str()), Tarn::eOk);
        const std::u16string placed = saveDrawing(folder, "second.zsf", u"Second", 2.0, {{first, false}});
        ASSERT_EQ(placed, second);
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(drawing.get(), second.c_str(), nullptr, block), Tarn::eOk);
        place(*drawing, block);
        ASSERT_EQ(drawing->saveAs(first.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing(false, true);
    ASSERT_EQ(drawing.readZsfFile(first.c_str()), Tarn::eOk);
    host.clearOutput();
    ASSERT_EQ(kodbResolveCurrentXRefs(&drawing), Tarn::eOk);
    const KoDbObjectId placed = blockNamed(drawing, u"second");
    EXPECT_EQ(statusOf(placed), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(placed), std::vector<double>{2.0});
    KoDbXrefGraph graph;
    ASSERT_EQ(getXrefGraphForDb(&drawing, graph), Tarn::eOk);
    // The resolve has to leave second loaded with its own line of 2.0 and still give a graph
    // without a cycle, so the way from second back to the host may not appear as an edge.
    EXPECT_FALSE(graph.findCycles()) << "the cycle back to the host was broken";
}

// A drawing that places itself: the placement it keeps of itself is taken over by the host's terminator block.
TEST(XrefResolve, TheTerminatorBlockTakesOverThePlacementOfADrawingThatPlacesItself)
{
    TestHost host;
    TempFolder folder;
    const std::u16string self = folder.file("self.zsf");
    ASSERT_EQ(drawingWithLine(u"Self", 1.0)->saveAs(self.c_str()), Tarn::eOk);
    {
        // A second drawing object is used because it has not been saved under any name yet. A
        // drawing that already has self.zsf as its own file is refused with eSelfReference, as a
        // later test checks. Saving this one over self.zsf then makes the file place itself.
        auto placing = drawingWithLine(u"Self", 1.0);
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(placing.get(), self.c_str(), nullptr, block), Tarn::eOk);
        place(*placing, block);
        ASSERT_EQ(placing->saveAs(self.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, self.c_str(), nullptr, block), Tarn::eOk);
    EXPECT_EQ(lineLengths(block), std::vector<double>{1.0});
    KoDbObjectId terminator;
    ASSERT_EQ(kodbiGetTerminatorBlockId(&drawing, terminator), Tarn::eOk);
    const KoDbObjectPointer<KoDbBlockTableRecord> end(terminator, KoDb::kForRead);
    ASSERT_EQ(end.status(), Tarn::eOk);
    // The one entry is the placement that self.zsf keeps of itself. It is not dropped but counted
    // at the terminator block, which is why the block shown above still has just its own line of
    // 1.0.
    EXPECT_EQ(end->blockImp()->referenceEntries().size(), 1u);
}

// first places second and second places first; the site places first. Attaching first warns of the circle and
// tells the placement taken out; a resolve of the saved site tells only the placement.
TEST(XrefResolve, ACircleBelowTheHostIsWarnedOfOnAttachAndItsBrokenPlacementTold)
{
    TestHost host;
    TempFolder folder;
    const std::u16string first = folder.file("first.zsf");
    {
        // The same three saves as for a circle that includes the host: a plain first.zsf, a
        // second.zsf that attaches it, and first.zsf again with second placed.
        auto drawing = drawingWithLine(u"First", 1.0);
        ASSERT_EQ(drawing->saveAs(first.c_str()), Tarn::eOk);
        const std::u16string second = saveDrawing(folder, "second.zsf", u"Second", 2.0, {{first, false}});
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(drawing.get(), second.c_str(), nullptr, block), Tarn::eOk);
        place(*drawing, block);
        ASSERT_EQ(drawing->saveAs(first.c_str()), Tarn::eOk);
    }
    const std::u16string site = folder.file("site.zsf");
    {
        KoDbDatabase drawing;
        host.setWorkingDatabase(&drawing);
        // Output gathered while the files were made is cleared, so the two texts looked for below
        // can only come from this attach.
        host.clearOutput();
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&drawing, first.c_str(), nullptr, block), Tarn::eOk);
        place(drawing, block);
        const std::u16string told = host.output();
        EXPECT_NE(told.find(u"Circular reference"), std::u16string::npos) << kodb::test::narrow(told);
        EXPECT_NE(told.find(u"that placement closed a circle"), std::u16string::npos) << kodb::test::narrow(told);
        EXPECT_EQ(lineLengths(blockNamed(drawing, u"second")), std::vector<double>{2.0});
        ASSERT_EQ(drawing.saveAs(site.c_str()), Tarn::eOk);
        // The working database is reset while the drawing still exists, because the drawing ends
        // with this block and the host lives on.
        host.setWorkingDatabase(nullptr);
    }
    KoDbDatabase drawing(false, true);
    ASSERT_EQ(drawing.readZsfFile(site.c_str()), Tarn::eOk);
    host.setWorkingDatabase(&drawing);
    host.clearOutput();
    ASSERT_EQ(kodbResolveCurrentXRefs(&drawing), Tarn::eOk);
    const std::u16string told = host.output();
    // The wording splits the two cases: the general warning about the circle belongs to the
    // attach, while the line about the placement taken out comes on each run that breaks the
    // circle. The output was cleared before the resolve, so the attach cannot have left it.
    EXPECT_EQ(told.find(u"Circular reference"), std::u16string::npos) << kodb::test::narrow(told);
    EXPECT_NE(told.find(u"that placement closed a circle"), std::u16string::npos) << kodb::test::narrow(told);
    KoDbXrefGraph graph;
    ASSERT_EQ(getXrefGraphForDb(&drawing, graph), Tarn::eOk);
    EXPECT_FALSE(graph.findCycles());
    host.setWorkingDatabase(nullptr);
}

// Two different outcomes for a missing file are held apart. An attach fails with eFileNotFound and
// adds no block, whereas the resolve of a host that already has the reference succeeds, and the
// block's own status says that the file was not found.
TEST(XrefResolve, AMissingFileStaysUnresolvedUntilItIsThere)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("late.zsf");
    KoDbDatabase drawing;
    KoDbObjectId block;
    EXPECT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eFileNotFound);
    EXPECT_TRUE(block.isNull());
    EXPECT_TRUE(blockNamed(drawing, u"late").isNull()) << "a failed attach leaves the host as it was";

    // A host that has the reference already, saved while the file was there, then read without it.
    ASSERT_EQ(drawingWithLine(u"Late", 5.0)->saveAs(path.c_str()), Tarn::eOk);
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    const std::u16string hostPath = folder.file("host.zsf");
    ASSERT_EQ(drawing.saveAs(hostPath.c_str()), Tarn::eOk);
    // The file is renamed and not deleted, so that the very same drawing can be put back for the
    // reload further down.
    std::filesystem::rename(folder.path("late.zsf"), folder.path("away.zsf"));

    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(hostPath.c_str()), Tarn::eOk);
    // eOk here says that the run was carried through, not that each reference was found. A caller
    // that needs to know has to ask each block for its status.
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    const KoDbObjectId missing = blockNamed(read, u"late");
    EXPECT_EQ(statusOf(missing), KoDb::kXrefStatusNotFound);
    EXPECT_TRUE(lineLengths(missing).empty());

    std::filesystem::rename(folder.path("away.zsf"), folder.path("late.zsf"));
    KoArray<KoDbObjectId> blocks;
    // The reload works on the block that is already in the drawing: the id stays the same, and its
    // status goes from not found to resolved while its contents go from empty to the one line of
    // 5.0.
    blocks.append(missing);
    ASSERT_EQ(kodbReloadXrefs(&read, blocks), Tarn::eOk);
    EXPECT_EQ(statusOf(missing), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(missing), std::vector<double>{5.0});
}

// The file on disk is Parts/wall.zsf and the path asked for is PARTS\Wall.ZSF. The folder, the
// name and the extension all differ in case, and the separator differs too, so each step of the
// path has to be matched without regard to case.
TEST(XrefResolve, APathOfOtherCaseAndSeparatorsFindsItsFile)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("Parts"));
    ASSERT_EQ(drawingWithLine(u"Walls", 6.0)->saveAs(folder.file("Parts/wall.zsf").c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    // A relative path is looked up from the folder of the host drawing, so the host needs a file
    // name before the attach.
    saveAsHost(drawing, folder.file("host.zsf"));
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, u"PARTS\\Wall.ZSF", u"wall", block), Tarn::eOk);
    EXPECT_EQ(lineLengths(block), std::vector<double>{6.0});
    const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    EXPECT_EQ(std::u16string(record->pathName()), u"PARTS\\Wall.ZSF") << "the path is stored as given";
}

// The folder that holds both drawings is renamed as a whole. A full path remembered from the
// attach would lead into the old folder, so only the stored relative path, read from the folder of
// the host as it is now, can find the wall.
TEST(XrefResolve, ARelativePathFollowsAMovedPairOfDrawings)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directories(folder.path("before/parts"));
    ASSERT_EQ(drawingWithLine(u"Walls", 7.0)->saveAs(folder.file("before/parts/wall.zsf").c_str()), Tarn::eOk);
    {
        KoDbDatabase drawing;
        saveAsHost(drawing, folder.file("before/host.zsf"));
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&drawing, u"parts\\wall.zsf", nullptr, block), Tarn::eOk);
        place(drawing, block);
        // The first save gave the drawing its folder; this second one writes the reference and its
        // placement into the file.
        ASSERT_EQ(drawing.saveAs(folder.file("before/host.zsf").c_str()), Tarn::eOk);
    }
    std::filesystem::rename(folder.path("before"), folder.path("after"));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(folder.file("after/host.zsf").c_str()), Tarn::eOk);
    ASSERT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    EXPECT_EQ(lineLengths(blockNamed(read, u"wall")), std::vector<double>{7.0});
}

// A nested reference's path is made to lead from the host; the path by which its drawing names it is kept beside.
// When the referencing drawing moves with its nested one, the host's path leads nowhere, and the drawing's path
// finds the file: the block keeps that path from then on.
TEST(XrefResolve, ANestedReferenceIsFoundByThePathItsDrawingGivesIt)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directories(folder.path("before/sub"));
    std::filesystem::create_directories(folder.path("site"));
    const std::u16string inner = folder.file("before/sub/inner.zsf");
    ASSERT_EQ(drawingWithLine(u"Inner", 4.0)->saveAs(inner.c_str()), Tarn::eOk);
    {
        auto outer = drawingWithLine(u"Outer", 2.0);
        KoDbObjectId nested;
        // The outer drawing has no file yet, so a relative path would lead nowhere and the attach
        // is made with the full one. The stored path is then replaced by hand, which gives the
        // file a reference that is relative to its own folder.
        ASSERT_EQ(kodbAttachXref(outer.get(), inner.c_str(), nullptr, nested), Tarn::eOk);
        place(*outer, nested);
        ASSERT_EQ(KoDbObjectPointer<KoDbBlockTableRecord>(nested, KoDb::kForWrite)->setPathName(u"sub\\inner.zsf"),
                  Tarn::eOk);
        ASSERT_EQ(outer->saveAs(folder.file("before/outer.zsf").c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    saveAsHost(drawing, folder.file("site/host.zsf"));
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, folder.file("before/outer.zsf").c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    // The nested block belongs to the host drawing, since its id was looked up there. The check
    // below shows that it holds two paths at once: the one from its own drawing, and another that
    // leads from the folder site.
    const KoDbObjectId nested = blockNamed(drawing, u"inner");
    {
        const KoDbObjectPointer<KoDbBlockTableRecord> record(nested, KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        EXPECT_EQ(std::u16string(record->pathNameFromParent()), u"sub\\inner.zsf");
        EXPECT_NE(std::u16string(record->pathName()), u"sub\\inner.zsf") << "the host's path leads from the host";
    }
    EXPECT_EQ(std::u16string(KoDbObjectPointer<KoDbBlockTableRecord>(block, KoDb::kForRead)->pathNameFromParent()), u"")
        << "a reference of the host's own";

    // The rename moves outer.zsf and sub/inner.zsf together. Only the path of outer is set right
    // afterwards, so the nested block's path still points into the old folder and can't be used.
    std::filesystem::rename(folder.path("before"), folder.path("after"));
    ASSERT_EQ(KoDbObjectPointer<KoDbBlockTableRecord>(block, KoDb::kForWrite)
                  ->setPathName(folder.file("after/outer.zsf").c_str()),
              Tarn::eOk);
    KoArray<KoDbObjectId> blocks;
    // Just the outer block is asked for. The nested reference is reloaded because outer places it,
    // and its path is tried from the new place of outer: after plus sub\inner.zsf.
    blocks.append(block);
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
    EXPECT_EQ(statusOf(nested), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(nested), std::vector<double>{4.0});
    EXPECT_EQ(std::u16string(KoDbObjectPointer<KoDbBlockTableRecord>(nested, KoDb::kForRead)->pathName()),
              u"sub\\inner.zsf");
}

// The same attach is tried twice, with the current folder set to the one that holds the file. It
// fails at first and succeeds once that folder is added to the host's search, so the search and
// not the current folder makes the difference.
TEST(XrefResolve, RelativePathsAreNotTakenFromTheCurrentFolder)
{
    TestHost host;
    TempFolder folder;
    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(folder.file("stray.zsf").c_str()), Tarn::eOk);
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process. From here to the line that restores it the
    // checks are EXPECT, since an ASSERT would leave the function and the following tests would
    // run in the wrong folder.
    std::filesystem::current_path(folder.path(""));
    KoDbDatabase drawing; // never saved: it has no folder of its own
    KoDbObjectId block;
    EXPECT_EQ(kodbAttachXref(&drawing, u"stray.zsf", nullptr, block), Tarn::eFileNotFound);
    host.addSearchFolder(folder.path(""));
    EXPECT_EQ(kodbAttachXref(&drawing, u"stray.zsf", nullptr, block), Tarn::eOk) << "the host's search finds it";
    std::filesystem::current_path(previous);
}

// The host's parser context for relative paths (its function 53): the folder a drawing's own relative name is
// read from.
KoDbPathname gHostBaseFolder;

const KoDbPathname* hostBaseFolder()
{
    // The address of a global is returned, so the pointer stays valid after the call for as long
    // as the host uses it.
    return &gHostBaseFolder;
}

// Replaces the one function that gives the base folder and returns null for the rest. The folder
// itself is set by the test before the services are installed.
class BaseFolderHost : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        return number == KoDbHostCallback::kXrefBaseFolder ? reinterpret_cast<TarnHostFunction>(&hostBaseFolder)
                                                           : nullptr;
    }
};

// The host drawing has a name but no folder, so a relative path beside it cannot be completed. The
// attach fails until the host gives a base folder, and then the same call succeeds.
TEST(XrefResolve, ADrawingsRelativeNameIsReadThroughTheHostsParserContext)
{
    TestHost host;
    TempFolder folder;
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(folder.file("part.zsf").c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    kodbUpdateSaveData(&drawing, u"host.zsf"); // a name without a folder, as the host gave it
    KoDbObjectId block;
    EXPECT_EQ(kodbAttachXref(&drawing, u"part.zsf", nullptr, block), Tarn::eFileNotFound);

    ASSERT_EQ(gHostBaseFolder.Parse(folder.path("").u16string().c_str()), kPathOk);
    BaseFolderHost services;
    host.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    // The id is cleared before the second attach, so that a value seen afterwards comes from that
    // attach and not from the failed one.
    block = KoDbObjectId();
    const Tarn::ErrorStatus attached = kodbAttachXref(&drawing, u"part.zsf", nullptr, block);
    if (attached == Tarn::eOk)
        place(drawing, block);
    // A reload finds the drawing's folder the same way.
    KoArray<KoDbObjectId> ids;
    ids.append(block);
    // If the attach failed there is no block to reload, so its status is carried on instead and
    // the reload is not tried. The callback table is taken back in either case before anything is
    // asserted.
    const Tarn::ErrorStatus reloaded = attached == Tarn::eOk ? kodbReloadXrefs(&drawing, ids, true) : attached;
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);
    ASSERT_EQ(attached, Tarn::eOk);
    EXPECT_EQ(reloaded, Tarn::eOk);
    EXPECT_EQ(statusOf(block), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(block), std::vector<double>{3.0});
}

// The host side records each project context begun and ended, and each search with the context
// used for it. Two attaches and one reload of both blocks then have to give three contexts and
// four searches.
TEST(XrefResolve, EachRunSearchesInOneProjectContextOfTheHostsThatItEnds)
{
    TestHost host;
    TempFolder folder;
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(folder.file("part.zsf").c_str()), Tarn::eOk);
    ASSERT_EQ(drawingWithLine(u"Doors", 4.0)->saveAs(folder.file("side.zsf").c_str()), Tarn::eOk);
    ProjectsSeen seen;
    seen.folder = folder.path("");
    ProjectHost services(seen);
    host.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    KoDbDatabase drawing;
    KoDbObjectId part;
    KoDbObjectId side;
    // Paths that name no place here: only the host's search finds them.
    const Tarn::ErrorStatus attachedPart = kodbAttachXref(&drawing, u"Q:\\plans\\part.zsf", nullptr, part);
    const Tarn::ErrorStatus attachedSide = kodbAttachXref(&drawing, u"Q:\\plans\\side.zsf", nullptr, side);
    // The lists are copied because the reload below goes on adding to the same ones. The copies
    // show what the two attaches did by themselves.
    const std::vector<KoProjectInfo*> begunByAttach = seen.begun;
    const std::vector<KoProjectInfo*> endedByAttach = seen.ended;
    const std::vector<KoProjectInfo*> searchedByAttach = seen.searchedIn;
    // Nothing has been asserted yet, so that the services can be taken back first. An attach that
    // failed may have left a null id, and such a block is not placed.
    for (KoDbObjectId block : {part, side})
        if (!block.isNull())
            place(drawing, block);
    KoArray<KoDbObjectId> ids;
    ids.append(part);
    ids.append(side);
    const Tarn::ErrorStatus reloaded = kodbReloadXrefs(&drawing, ids, true);
    kodbFillHostCallbackTable(nullptr);
    host.setInternalServices(nullptr);

    ASSERT_EQ(attachedPart, Tarn::eOk);
    ASSERT_EQ(attachedSide, Tarn::eOk);
    EXPECT_EQ(lineLengths(part), std::vector<double>{3.0});
    EXPECT_EQ(lineLengths(side), std::vector<double>{4.0});
    // Each attach made its own context, searched in it and ended it.
    ASSERT_EQ(begunByAttach.size(), 2u);
    EXPECT_EQ(begunByAttach[0]->drawing, &drawing);
    // Comparing whole lists checks the pointers and their order: each context that was begun is
    // also ended, and each one was used for just one search.
    EXPECT_EQ(endedByAttach, begunByAttach);
    EXPECT_EQ(searchedByAttach, begunByAttach);
    EXPECT_EQ(std::vector<std::u16string>(seen.searchedFor.begin(), seen.searchedFor.begin() + 2),
              (std::vector<std::u16string>{u"Q:\\plans\\part.zsf", u"Q:\\plans\\side.zsf"}));
    // The reload of both searched in one context.
    EXPECT_EQ(reloaded, Tarn::eOk);
    // Two contexts come from the attaches and the third from the reload. The four searches are one
    // for each attach and two for the reload, so entries 2 and 3 both have to name context 2.
    ASSERT_EQ(seen.begun.size(), 3u);
    EXPECT_EQ(seen.ended, seen.begun);
    ASSERT_EQ(seen.searchedIn.size(), 4u);
    EXPECT_EQ(seen.searchedIn[2], seen.begun[2]);
    EXPECT_EQ(seen.searchedIn[3], seen.begun[2]);
}

TEST(XrefResolve, TheHostCannotReferenceItselfNorHideABlockOfItsOwn)
{
    TestHost host;
    TempFolder folder;
    KoDbDatabase drawing;
    const std::u16string path = folder.file("self.zsf");
    saveAsHost(drawing, path);
    KoDbObjectId block;
    // The drawing was saved under this very path, which is what makes the reference one to itself.
    // The attach has to be refused before a block is added, as the next check shows.
    EXPECT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eSelfReference);
    EXPECT_TRUE(blockNamed(drawing, u"self").isNull());

    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(folder.file("door.zsf").c_str()), Tarn::eOk);
    kodb::test::addBlock(drawing, u"door");
    // With no name given, the block would take the name door from the file, and the host already
    // has a plain block of that name. The missing layer below shows that a refused attach leaves
    // no records behind either.
    EXPECT_EQ(kodbAttachXref(&drawing, folder.file("door.zsf").c_str(), nullptr, block), Tarn::eDuplicateRecordName);
    EXPECT_FALSE(hasLayer(drawing, u"door|Walls"));
}

} // namespace

namespace {

// source.zsf lies in the folder a and names its reference simply part.zsf. The drawing that it is
// inserted into lies one folder up, where that name alone would lead nowhere.
TEST(XrefResolve, AReferenceCopiedByAnInsertKeepsFindingItsDrawing)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("a"));
    ASSERT_EQ(drawingWithLine(u"Walls", 3.0)->saveAs(folder.file("a/part.zsf").c_str()), Tarn::eOk);
    {
        KoDbDatabase source;
        saveAsHost(source, folder.file("a/source.zsf"));
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&source, u"part.zsf", nullptr, block), Tarn::eOk);
        place(source, block);
        ASSERT_EQ(source.saveAs(folder.file("a/source.zsf").c_str()), Tarn::eOk);
    }
    KoDbDatabase source(false, true);
    ASSERT_EQ(source.readZsfFile(folder.file("a/source.zsf").c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    saveAsHost(drawing, folder.file("host.zsf"));
    // The insert copies the reference block and also rewrites its path for the new owner: part.zsf
    // seen from a becomes a\part.zsf seen from the folder of host.zsf. The resolve after it uses
    // that stored path.
    ASSERT_EQ(drawing.insert(KoGeMatrix3d::kIdentity, &source), Tarn::eOk);
    const KoDbObjectId copied = blockNamed(drawing, u"part");
    ASSERT_FALSE(copied.isNull());
    {
        const KoDbObjectPointer<KoDbBlockTableRecord> record(copied, KoDb::kForRead);
        EXPECT_EQ(std::u16string(record->pathName()), u"a\\part.zsf");
    }
    ASSERT_EQ(kodbResolveCurrentXRefs(&drawing), Tarn::eOk);
    EXPECT_EQ(lineLengths(copied), std::vector<double>{3.0});
}

} // namespace

namespace {

// The nested path is put together from two relative ones. The host names sub\outer.zsf and outer
// names inner.zsf beside itself, so seen from the host the nested drawing is sub\inner.zsf.
TEST(XrefResolve, ANestedRelativePathLeadsFromTheHostsFolder)
{
    TestHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("sub"));
    ASSERT_EQ(drawingWithLine(u"Inner", 1.0)->saveAs(folder.file("sub/inner.zsf").c_str()), Tarn::eOk);
    {
        auto outer = drawingWithLine(u"Outer", 2.0);
        // outer gets its file name before the attach, since inner.zsf is found only from the
        // folder of outer. The later save writes the reference into the file.
        saveAsHost(*outer, folder.file("sub/outer.zsf"));
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(outer.get(), u"inner.zsf", nullptr, block), Tarn::eOk);
        place(*outer, block);
        ASSERT_EQ(outer->saveAs(folder.file("sub/outer.zsf").c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    saveAsHost(drawing, folder.file("host.zsf"));
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, u"sub\\outer.zsf", nullptr, block), Tarn::eOk);
    place(drawing, block);
    const KoDbObjectId nested = blockNamed(drawing, u"inner");
    EXPECT_EQ(lineLengths(nested), std::vector<double>{1.0});
    const KoDbObjectPointer<KoDbBlockTableRecord> record(nested, KoDb::kForRead);
    EXPECT_EQ(std::u16string(record->pathName()), u"sub\\inner.zsf");
}

} // namespace

// A nested reference that another reference still places survives the detach of one of its parents, its layer
// and drawing kept; the detach of the last parent takes it along.
TEST(XrefResolve, DetachKeepsANestedReferenceThatAnotherReferencePlaces)
{
    TestHost host;
    TempFolder folder;
    const std::u16string inner = saveDrawing(folder, "inner.zsf", u"Inner", 1.0);
    const std::u16string left = saveDrawing(folder, "left.zsf", u"Left", 2.0, {{inner, false}});
    const std::u16string right = saveDrawing(folder, "right.zsf", u"Right", 3.0, {{inner, false}});
    KoDbDatabase drawing;
    KoDbObjectId leftBlock;
    KoDbObjectId rightBlock;
    ASSERT_EQ(kodbAttachXref(&drawing, left.c_str(), nullptr, leftBlock), Tarn::eOk);
    ASSERT_EQ(kodbAttachXref(&drawing, right.c_str(), nullptr, rightBlock), Tarn::eOk);
    place(drawing, leftBlock);
    place(drawing, rightBlock);
    // Both parents bring inner along, but the host holds one block for it. Its id is kept so that
    // the checks after the first detach can tell the same block from one that was made anew.
    const KoDbObjectId nested = blockNamed(drawing, u"inner");
    ASSERT_EQ(statusOf(nested), KoDb::kXrefStatusResolved);

    ASSERT_EQ(kodbDetachXref(&drawing, leftBlock), Tarn::eOk);
    EXPECT_TRUE(blockNamed(drawing, u"left").isNull());
    EXPECT_FALSE(hasLayer(drawing, u"left|Left"));
    EXPECT_EQ(blockNamed(drawing, u"inner"), nested);
    EXPECT_EQ(statusOf(nested), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(nested), std::vector<double>{1.0});
    EXPECT_TRUE(hasLayer(drawing, u"inner|Inner"));
    // A nested reference cannot be detached by itself while another reference places it. The order
    // that works is to detach its parents, and the last of them takes it along.
    EXPECT_EQ(kodbDetachXref(&drawing, nested), Tarn::eDuplicateKey) << "right still places it";

    ASSERT_EQ(kodbDetachXref(&drawing, rightBlock), Tarn::eOk);
    EXPECT_TRUE(blockNamed(drawing, u"right").isNull());
    EXPECT_TRUE(blockNamed(drawing, u"inner").isNull());
    EXPECT_FALSE(hasLayer(drawing, u"inner|Inner"));
}

// A host that fetched the host drawing from a server: it names that file's address, and serves one file.
class FetchingHost : public TestHost
{
public:
    // The one local path for which isRemoteFile answers yes; it is compared as exact text.
    std::u16string localHost;
    // This is handed out as it stands at the time of the call. The test fills it in only after the
    // attach, so that the attach finds its file locally.
    std::u16string hostAddress;
    std::vector<std::u16string> asked;
    std::int32_t isRemoteFile(const char16_t* localPath, char16_t* remoteName) override
    {
        // Returns 0 for a null path or any path but localHost, and then leaves remoteName
        // untouched.
        if (!localPath || localHost != localPath)
            return 0;
        // The count of size plus one copies the closing zero as well, so remoteName becomes a
        // complete string. The buffer belongs to the caller and has to be long enough for the
        // address.
        std::copy(hostAddress.c_str(), hostAddress.c_str() + hostAddress.size() + 1, remoteName);
        return 1;
    }
    Tarn::ErrorStatus getRemoteFile(const char16_t* url, char16_t* localFile, bool ignoreCache) override
    {
        // Each request is noted before it is passed on to TestHost, so a fetch that fails is
        // recorded too. A null address is noted as an empty one, because a string cannot be built
        // from null.
        asked.emplace_back(url ? url : u"");
        return TestHost::getRemoteFile(url, localFile, ignoreCache);
    }
};

// A reload of a relative reference of a drawing that came from a server fetches the reference from beside the
// drawing's address; the path stays as stored.
TEST(XrefResolve, AReloadFetchesARelativeReferenceFromBesideTheHostsAddress)
{
    FetchingHost host;
    TempFolder folder;
    std::filesystem::create_directory(folder.path("fetched"));
    // Two files named part.zsf are made, the one beside the host with a line of 4.0 and the one to
    // be served with a line of 9.0. The length alone then tells whether a reload took the local
    // file or the fetched one.
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(folder.file("part.zsf").c_str()), Tarn::eOk);
    ASSERT_EQ(drawingWithLine(u"Walls", 9.0)->saveAs(folder.file("fetched/part.zsf").c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    host.localHost = folder.file("host.zsf");
    saveAsHost(drawing, host.localHost);
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, u"part.zsf", nullptr, block), Tarn::eOk);
    place(drawing, block);
    ASSERT_EQ(lineLengths(block), std::vector<double>{4.0});
    // From here on the host drawing has an address. The reference's address is expected to be that
    // one with its last part, host.zsf, replaced by part.zsf, and this is the single request that
    // host.asked may hold.
    host.hostAddress = u"http://srv/plans/host.zsf";
    host.serveRemoteFile(u"http://srv/plans/part.zsf", folder.file("fetched/part.zsf"), false);
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
    EXPECT_EQ(host.asked, std::vector<std::u16string>{u"http://srv/plans/part.zsf"});
    EXPECT_EQ(lineLengths(block), std::vector<double>{9.0});
    const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    EXPECT_EQ(std::u16string(record->pathName()), u"part.zsf");
}

// A reference whose file is of a release too old to be read stays unresolved: the host is told that it does not
// open and that this product does not read it, and the block keeps why.
TEST(XrefResolve, AFileOfAnObsoleteReleaseIsToldAndKeptAsTheBlocksReadStatus)
{
    TestHost host;
    TempFolder folder;
    const std::u16string part = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(part.c_str()), Tarn::eOk);
    const std::u16string site = folder.file("site.zsf");
    {
        KoDbDatabase drawing;
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&drawing, part.c_str(), nullptr, block), Tarn::eOk);
        place(drawing, block);
        ASSERT_EQ(drawing.saveAs(site.c_str()), Tarn::eOk);
    }
    // The file is written over only after the site was saved with a working reference to it. The
    // new content is 64 bytes long, a five-character release mark followed by 59 zero bytes, and
    // has no drawing in it.
    folder.write("part.zsf", std::string("MC0.0") + std::string(59, '\0'));
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(site.c_str()), Tarn::eOk);
    host.setWorkingDatabase(&read);
    EXPECT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk) << "a resolve goes on past a reference that fails";
    host.setWorkingDatabase(nullptr);
    const KoDbObjectId block = blockNamed(read, u"part");
    // To the outside the block looks like one whose file is missing, although the file is there.
    // The substatus read from the record below is what tells the two cases apart.
    EXPECT_EQ(statusOf(block), KoDb::kXrefStatusNotFound);
    const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    EXPECT_EQ(record->blockImp()->xrefReadSubstatus(), Tarn::eObsoleteFileFormat);
    const std::u16string& told = host.output();
    const std::size_t cannot = told.find(u"cannot be opened");
    EXPECT_NE(cannot, std::u16string::npos) << kodb::test::narrow(told);
    // The search starts where the first text was found, so the two messages also have to come in
    // this order. If the first is missing the search starts past the end and this check fails as
    // well.
    EXPECT_NE(told.find(u"does not read it", cannot), std::u16string::npos) << kodb::test::narrow(told);
}

// A resolve whose drawing cannot come in (a record's name too long) goes on, and carries nothing of that drawing,
// not even the references it nests.
TEST(XrefResolve, AFailedResolveCarriesNothingOfTheDrawingItLetGo)
{
    TestHost host;
    TempFolder folder;
    const std::u16string inner = saveDrawing(folder, "inner.zsf", u"Inner", 1.0);
    // The layer name of 254 characters is accepted when outer.zsf is saved by itself. Inside a
    // host it gets the prefix outer|, six characters more, which makes 260 and is too long. So the
    // drawing reads well and fails only when its records come in.
    const std::u16string outer =
        saveDrawing(folder, "outer.zsf", std::u16string(254, u'W').c_str(), 2.0, {{inner, false}});
    const std::u16string site = saveDrawing(folder, "site.zsf", u"Site", 3.0, {});
    {
        KoDbDatabase drawing(false, true);
        ASSERT_EQ(drawing.readZsfFile(site.c_str()), Tarn::eOk);
        // The input is closed before the drawing is changed, because it is later saved over the
        // same file from which it was read.
        ASSERT_EQ(drawing.closeInput(true), Tarn::eOk);
        KoDbObjectId block;
        // The attach itself refuses the drawing; the host is saved with a reference block made by hand.
        EXPECT_EQ(kodbAttachXref(&drawing, outer.c_str(), nullptr, block), Tarn::eStringTooLong);
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(drawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        // The new record is handed over to the table by add, which also fills in block. After that
        // it is closed and not deleted. The name, the path and the flags are set before the add,
        // so the table receives a finished reference block.
        auto* record = new KoDbBlockTableRecord;
        ASSERT_EQ(record->setName(u"outer"), Tarn::eOk);
        ASSERT_EQ(record->setPathName(outer.c_str()), Tarn::eOk);
        record->blockImp()->setXrefFlags(true, false);
        ASSERT_EQ(table->add(block, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        place(drawing, block);
        ASSERT_EQ(drawing.saveAs(site.c_str()), Tarn::eOk);
    }
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(site.c_str()), Tarn::eOk);
    EXPECT_EQ(kodbResolveCurrentXRefs(&read), Tarn::eOk);
    // The test asks only that the block is not resolved and leaves open which of the other states
    // it has. What matters are the next two checks: inner was read together with outer and must
    // not stay behind, neither as a block nor by its layer.
    EXPECT_NE(statusOf(blockNamed(read, u"outer")), KoDb::kXrefStatusResolved);
    EXPECT_TRUE(blockNamed(read, u"inner").isNull()) << "nothing of the drawing let go is carried";
    EXPECT_FALSE(hasLayer(read, u"inner|Inner"));
}

namespace {

using kodb::test::TempFolder;
using kodb::test::TestHost;
using namespace kodb::test::xrefs;

// A reload of a reference whose own file did not change keeps its drawing, and still reloads the references that
// drawing places: a nested file that changed shows its change. Either way the nested reference stays placed.
TEST(XrefResolve, AReloadThatKeepsTheDrawingStillReloadsItsNestedReferences)
{
    // The line lengths show which file was read again. In the first reload inner goes from 1.0 to
    // 6.0 while outer stays at 2.0; in the second outer goes from 2.0 to 8.0 while inner stays at
    // 6.0.
    TestHost host;
    TempFolder folder;
    const std::u16string inner = saveDrawing(folder, "inner.zsf", u"Inner", 1.0);
    const std::u16string outer = saveDrawing(folder, "outer.zsf", u"Outer", 2.0, {{inner, false}});
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, outer.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    const KoDbObjectId nested = blockNamed(drawing, u"inner");
    ASSERT_EQ(lineLengths(nested), std::vector<double>{1.0});

    // Only the nested file is saved over. The block handed to the reload is that of outer, whose
    // file is the same as before, so the change can show only if the reload goes on to the
    // references below it.
    ASSERT_EQ(drawingWithLine(u"Inner", 6.0)->saveAs(inner.c_str()), Tarn::eOk);
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
    EXPECT_EQ(lineLengths(block), std::vector<double>{2.0});
    EXPECT_EQ(statusOf(nested), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(nested), std::vector<double>{6.0});

    // An outer file read again keeps the nested reference placed too.
    saveDrawing(folder, "outer.zsf", u"Outer", 8.0, {{inner, false}});
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
    EXPECT_EQ(lineLengths(block), std::vector<double>{8.0});
    EXPECT_EQ(statusOf(nested), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(nested), std::vector<double>{6.0});
}

} // namespace

namespace {

using kodb::test::TempFolder;
using kodb::test::TestHost;
using namespace kodb::test::xrefs;

// A host whose document counts how often it brought its current settings up to date.
class RefreshingHost : public TestHost
{
public:
    // The counter sits in the document because the refresh is asked of the document and not of the
    // host. One document is kept for the whole life of the host and is returned whichever drawing
    // is asked about.
    struct Document : KoDbHostDocument
    {
        int refreshes = 0;
        void refreshCurrentSettings() override { ++refreshes; }
    } document;
    KoDbHostDocument* hostDocument(KoDbDatabase*) override { return &document; }
};

// What a placement hears of being erased and brought back.
struct ErasureLog : KoDbObjectReactor
{
    // One entry for each notice, in order: true when the object was erased, false when it was
    // brought back. An erase that is undone therefore reads true, false.
    std::vector<bool> heard;
    void erased(const KoDbObject*, bool erasing) override { heard.push_back(erasing); }
};

// Gives the id of the first block reference in the drawing's current space, or a null id if there
// is none or the space cannot be opened or walked. An id is returned and not a pointer, so nothing
// is left open for the caller to close.
KoDbObjectId firstReferenceIn(KoDbDatabase& drawing)
{
    const KoDbObjectPointer<KoDbBlockTableRecord> space(drawing.currentSpaceId(), KoDb::kForRead);
    KoDbBlockTableRecordIterator* walk = nullptr;
    KoDbObjectId found;
    if (space.status() == Tarn::eOk && space->newIterator(walk) == Tarn::eOk)
        for (; walk && !walk->done() && found.isNull(); walk->step()) {
            KoDbEntity* entity = nullptr;
            // An entity that cannot be opened is passed over; continue still runs the step of the
            // loop, so the walk moves on. Each entity that does open is closed again, whether or
            // not it is a block reference.
            if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            if (KoDbBlockReference::cast(entity))
                found = entity->objectId();
            (void)entity->close();
        }
    delete walk;
    return found;
}

// Looks a layer up in the drawing it is given, which lets a test ask a reference's own database
// and not just the host. The id is null if the layer table cannot be opened.
KoDbObjectId layerNamed(KoDbDatabase& drawing, const char16_t* name)
{
    KoDbLayerTable* table = nullptr;
    KoDbObjectId id;
    if (drawing.getSymbolTable(table, KoDb::kForRead) == Tarn::eOk) {
        (void)table->getAt(name, id, true);
        (void)table->close();
    }
    return id;
}

// A reload of a drawing that did not change binds the block to it again: the records the drawing read with its
// file of its own nested reference go (the host has that reference's own), its placement of the nested reference
// is taken out while it is bound and stands again after, and the host's working drawing brings its settings up to
// date after each drawing's records came in.
TEST(XrefResolve, ARebindDropsTheDrawingsOwnDependentRecordsAndKeepsItsNestedPlacement)
{
    // The log is declared first and so is destroyed last, after the host and the drawing. The
    // placement that reports to it lives in a database held by the drawing's reference block.
    ErasureLog log;
    RefreshingHost host;
    TempFolder folder;
    const std::u16string inner = saveDrawing(folder, "inner.zsf", u"Inner", 1.0);
    const std::u16string outer = saveDrawing(folder, "outer.zsf", u"Outer", 2.0, {{inner, false}});
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, outer.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    EXPECT_EQ(host.document.refreshes, 2) << "once for each drawing inserted";
    // The temporary pointer opens the block, reads the database from it and closes the block at
    // the end of the statement. A block kept open here would stand in the way of the reload, which
    // has to change it.
    KoDbDatabase* read = KoDbObjectPointer<KoDbBlockTableRecord>(block, KoDb::kForRead)->xrefDatabase();
    ASSERT_NE(read, nullptr);
    // The drawing read for outer has a record of the layer inner|Inner of its own, besides the one
    // in the host. Its id is taken before the reload so that its erasure can be seen afterwards.
    const KoDbObjectId ownCopy = layerNamed(*read, u"inner|Inner");
    ASSERT_FALSE(ownCopy.isNull()) << "the drawing was saved with its reference loaded";
    EXPECT_EQ(ownCopy.database(), read);
    EXPECT_FALSE(ownCopy.isErased());
    const KoDbObjectId placement = firstReferenceIn(*read);
    ASSERT_FALSE(placement.isNull());
    KoDbObjectPointer<KoDbBlockReference>(placement, KoDb::kForRead)->addReactor(&log);

    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
    // The same database pointer as before proves that the block was bound again to the drawing it
    // had. Had the file been read anew, the checks on ownCopy and placement would say nothing
    // about a rebind.
    EXPECT_EQ(KoDbObjectPointer<KoDbBlockTableRecord>(block, KoDb::kForRead)->xrefDatabase(), read);
    EXPECT_TRUE(ownCopy.isErased());
    EXPECT_TRUE(hasLayer(drawing, u"inner|Inner")) << "the host's own record of the nested reference stays";
    // The placement is taken out once and put back once. The check that it is not erased, just
    // below, would pass as well if nothing had happened to it, so only the log shows that both
    // steps took place.
    EXPECT_EQ(log.heard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(placement.isErased());
    EXPECT_EQ(statusOf(blockNamed(drawing, u"inner")), KoDb::kXrefStatusResolved);
    // Two refreshes came from the attach, for outer and for inner, and the reload adds two more.
    // With no working drawing set, the next reload has to leave the count at 4.
    EXPECT_EQ(host.document.refreshes, 4) << "both drawings merged their layers again";

    host.setWorkingDatabase(nullptr);
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
    EXPECT_EQ(host.document.refreshes, 4) << "only the working drawing refreshes";
    // The reactor is taken off while the placement and the log both still exist, so the drawing's
    // own end has nobody left to notify.
    KoDbObjectPointer<KoDbBlockReference>(placement, KoDb::kForRead)->removeReactor(&log);
}

// A host that counts how often a font file is looked for.
class FontSearchingHost : public RefreshingHost
{
public:
    int searches = 0;
    Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName,
                               KoDbDatabase* database, KoDb::FindFileHint hint) override
    {
        // The name is tested for null before a view is made of it, and only a part of it is
        // matched, so a folder or another extension does not matter. The count goes up before the
        // search is passed on, so a font that is not found counts too.
        if (fileName && std::u16string_view(fileName).find(u"rebound") != std::u16string_view::npos)
            ++searches;
        return TestHost::findFile(fullPath, bufferLength, fileName, database, hint);
    }
};

// A rebind merges the layers again, and the host's text styles that the drawing brought load their fonts again.
TEST(XrefResolve, ARebindLoadsTheFontsOfTheDrawingsStylesAgain)
{
    FontSearchingHost host;
    TempFolder folder;
    const std::u16string part = folder.file("part.zsf");
    {
        // The font is named in a text style of the drawing that will be referenced. The host
        // itself names it nowhere, so a search for it has to come from the style that the
        // reference brings.
        auto drawing = drawingWithLine(u"Walls", 1.0);
        KoDbTextStyleTable* table = nullptr;
        ASSERT_EQ(drawing->getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* style = new KoDbTextStyleTableRecord;
        ASSERT_EQ(style->setName(u"Notes"), Tarn::eOk);
        ASSERT_EQ(style->setFileName(u"rebound.shx"), Tarn::eOk);
        KoDbObjectId id;
        // The table takes the new record over with add, so the record is closed afterwards and not
        // deleted.
        ASSERT_EQ(table->add(id, style), Tarn::eOk);
        (void)style->close();
        (void)table->close();
        ASSERT_EQ(drawing->saveAs(part.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, part.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    KoDbDatabase* read = KoDbObjectPointer<KoDbBlockTableRecord>(block, KoDb::kForRead)->xrefDatabase();
    // The number of searches for one attach is not fixed by the test. It only has to be above zero
    // here and higher after the reload, so the two values are compared with each other and not
    // with a constant.
    const int afterAttach = host.searches;
    EXPECT_GT(afterAttach, 0);
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
    // This has to hold for the last check to mean anything: with a newly read drawing, another
    // font search would be no sign of a rebind.
    ASSERT_EQ(KoDbObjectPointer<KoDbBlockTableRecord>(block, KoDb::kForRead)->xrefDatabase(), read)
        << "the block was bound to the drawing it had";
    EXPECT_GT(host.searches, afterAttach) << "the rebind looked for the style's font again";
    host.setWorkingDatabase(nullptr);
}

// While a placement is erased, the model space of its drawing is taken for write and held until let go.
struct SpaceTaker : KoDbObjectReactor
{
    KoDbObjectId space;
    // Null while nothing is held. It serves as the guard in erased and as the proof for the test
    // that the space was really taken.
    KoDbObject* held = nullptr;
    void erased(const KoDbObject*, bool erasing) override
    {
        // The space is taken only on an erase and only once, so the notice that the placement is
        // back does nothing. The status of the open is dropped here; if it fails, held stays null
        // and the test stops at its check of held.
        if (erasing && !held)
            (void)kodbOpenKoDbObject(held, space, KoDb::kForWrite);
    }
    // Closes the space and clears the pointer, so a second call does nothing and a later erase
    // could take the space again.
    void letGo()
    {
        if (held)
            (void)held->close();
        held = nullptr;
    }
};

// A rebind that cannot lend the drawing's model space to the block gives the drawing's placements of its nested
// references back and leaves the block not loaded.
TEST(XrefResolve, ARebindThatCannotLendTheModelSpaceGivesThePlacementsBack)
{
    TestHost host;
    TempFolder folder;
    const std::u16string inner = saveDrawing(folder, "inner.zsf", u"Inner", 1.0);
    const std::u16string outer = saveDrawing(folder, "outer.zsf", u"Outer", 2.0, {{inner, false}});
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, outer.c_str(), nullptr, block), Tarn::eOk);
    place(drawing, block);
    KoDbDatabase* read = KoDbObjectPointer<KoDbBlockTableRecord>(block, KoDb::kForRead)->xrefDatabase();
    ASSERT_NE(read, nullptr);
    const KoDbObjectId placement = firstReferenceIn(*read);
    ASSERT_FALSE(placement.isNull());
    SpaceTaker taker;
    // The space to be blocked is that of the reference's own drawing and not the host's. The
    // placement lies in it too, so its erasure gives the moment between taking the placements out
    // and lending the space.
    taker.space = read->currentSpaceId();
    KoDbObjectPointer<KoDbBlockReference>(placement, KoDb::kForRead)->addReactor(&taker);
    KoArray<KoDbObjectId> blocks;
    blocks.append(block);
    const Tarn::ErrorStatus status = kodbReloadXrefs(&drawing, blocks);
    // Checked before the status, because a rebind that never erased the placement would not have
    // met the blocked space at all and the test would prove nothing.
    ASSERT_NE(taker.held, nullptr) << "the rebind erased the placement";
    // The space is let go before anything else is checked, since it is still open for write and
    // both the clean-up and the second reload need it free.
    taker.letGo();
    EXPECT_EQ(status, Tarn::eWasOpenForWrite);
    EXPECT_EQ(statusOf(block), KoDb::kXrefStatusUnresolved);
    // The taker must be off the placement before the next reload. That one erases the placement
    // again if it rebinds, and the taker would then hold the space a second time.
    KoDbObjectPointer<KoDbBlockReference>(placement, KoDb::kForRead, true)->removeReactor(&taker);
    // Once the space is free, a reload brings the drawing and its nested reference back.
    ASSERT_EQ(kodbReloadXrefs(&drawing, blocks), Tarn::eOk);
    EXPECT_EQ(statusOf(block), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(block), std::vector<double>{2.0});
    EXPECT_EQ(statusOf(blockNamed(drawing, u"inner")), KoDb::kXrefStatusResolved);
    // The database is asked for again and not compared with read, so the test leaves open whether
    // the reload kept the old drawing or read a new one. In both cases its placement of inner has
    // to stand.
    KoDbDatabase* again = KoDbObjectPointer<KoDbBlockTableRecord>(block, KoDb::kForRead)->xrefDatabase();
    ASSERT_NE(again, nullptr);
    const KoDbObjectId placed = firstReferenceIn(*again);
    ASSERT_FALSE(placed.isNull());
    EXPECT_FALSE(placed.isErased());
}

} // namespace
