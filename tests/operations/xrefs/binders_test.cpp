// What the binders of a reference's layer states, scales and materials make of them in the host.

#include <kodb/database/ids/id_mapping.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "operations/xrefs/symbol_binders.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "xref_fixture.h"

#include <algorithm>

namespace {

using namespace kodb::test;
using namespace kodb::test::xrefs;

// Attaches the drawing saved at path to a new host and places it once.
KoDbObjectId attachPlaced(KoDbDatabase& host, const std::u16string& path)
{
    KoDbObjectId block;
    EXPECT_EQ(kodbAttachXref(&host, path.c_str(), nullptr, block), Tarn::eOk);
    place(host, block);
    return block;
}

// The names of the scales of a drawing's scale list.
std::vector<std::u16string> scaleNames(KoDbDatabase& drawing)
{
    std::vector<std::u16string> names;
    const KoDbObjectPointer<KoDbDictionary> scales(drawing.scaleListDictionaryId(), KoDb::kForRead);
    std::unique_ptr<KoDbDictionaryIterator> walk(scales->newIterator());
    for (; walk && !walk->done(); walk->next()) {
        const KoDbObjectPointer<KoDbScale> scale(walk->objectId(), KoDb::kForRead);
        if (scale.status() == Tarn::eOk)
            names.emplace_back(scale->scaleName().kwszPtr());
    }
    return names;
}

void addScale(KoDbDatabase& drawing, const char16_t* name, double paper, double units)
{
    KoDbObjectPointer<KoDbDictionary> scales(drawing.scaleListDictionaryId(), KoDb::kForWrite);
    ASSERT_EQ(scales.status(), Tarn::eOk);
    auto* scale = new KoDbScale;
    ASSERT_EQ(scale->setScaleName(KoString(name)), Tarn::eOk);
    ASSERT_EQ(scale->setPaperUnits(paper), Tarn::eOk);
    ASSERT_EQ(scale->setDrawingUnits(units), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(scales->setAt(u"*", scale, id), Tarn::eOk);
    ASSERT_EQ(scale->close(), Tarn::eOk);
}

// A hidden state stays behind; a state whose name holds "__" keeps it; binding in insert mode makes a state the
// host's own under its own name, or drops it where the host has a state of that name.
TEST(XrefBinders, LayerStatesOfAReferenceByKindAndByHowTheReferenceIsBound)
{
    struct Case
    {
        const char16_t* state;
        KoDbLayerStateManager::LayerStateMask mask;
        bool hostHasPlan;
        const char16_t* carried; // the host's state after the attach, or null
        const char16_t* bound;   // the host's state after an insert-mode bind, or null
    };
    const Case cases[] = {
        {u"Plan", KoDbLayerStateManager::kNone, false, u"site__Plan", u"Plan"},
        {u"Plan", KoDbLayerStateManager::kNone, true, u"site__Plan", nullptr},
        {u"Plan", KoDbLayerStateManager::kHidden, false, nullptr, nullptr},
        {u"old__Plan", KoDbLayerStateManager::kNone, false, u"old__Plan", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.state) + (c.hostHasPlan ? " host has Plan" : "") + (c.mask ? " hidden" : ""));
        TestHost host;
        TempFolder folder;
        const std::u16string path = folder.file("site.zsf");
        {
            auto site = drawingWithLine(u"Walls", 1.0);
            ASSERT_EQ(kodbLayerStateManager(site.get())->saveLayerState(c.state, c.mask), Tarn::eOk);
            ASSERT_EQ(site->saveAs(path.c_str()), Tarn::eOk);
        }
        KoDbDatabase drawing;
        KoDbLayerStateManager* states = kodbLayerStateManager(&drawing);
        if (c.hostHasPlan) {
            ASSERT_EQ(states->saveLayerState(u"Plan", KoDbLayerStateManager::kNone), Tarn::eOk);
        }
        const KoDbObjectId block = attachPlaced(drawing, path);
        if (!c.carried) {
            EXPECT_FALSE(states->hasLayerState(u"site__Plan")) << "a hidden state stays behind";
        } else {
            EXPECT_TRUE(states->hasLayerState(c.carried));
            EXPECT_TRUE(states->isDependentLayerState(c.carried));
        }
        KoArray<KoDbObjectId> blocks;
        blocks.append(block);
        ASSERT_EQ(kodbBindXrefs(&drawing, blocks, true), Tarn::eOk);
        EXPECT_FALSE(states->hasLayerState(u"site__Plan"));
        if (c.bound) {
            EXPECT_TRUE(states->hasLayerState(c.bound));
            EXPECT_FALSE(states->isDependentLayerState(c.bound));
        }
        if (c.hostHasPlan) {
            EXPECT_TRUE(states->hasLayerState(u"Plan")) << "the host's own state stays";
        }
    }
}

// A drawing without layer states gives its binder nothing to bind, and the walk over the kind does nothing.
TEST(XrefBinders, ADrawingWithoutLayerStatesHasNothingToBind)
{
    TestHost host;
    KoDbDatabase drawing;
    auto site = drawingWithLine(u"Walls", 1.0);
    kodb::xrefs::XrefMerge merge;
    merge.host = &drawing;
    merge.xref = site.get();
    merge.block = drawing.currentSpaceId();
    merge.name = u"site";
    KoDbIdMapping idMap;
    const std::unique_ptr<kodb::xrefs::Sym> binder =
        kodb::xrefs::makeSymBinder(kodb::xrefs::SymBinderNumber::kLayerStates, merge, idMap, site.get());
    EXPECT_EQ(binder->status(), Tarn::eNotApplicable);
    EXPECT_EQ(kodb::xrefs::bindSymbols(*binder), Tarn::eOk);
    EXPECT_TRUE(merge.forwards.empty());
}

// A scale of the host's name and units is the host's; one the host lacks, or whose name the host gives other
// units, comes in marked as the reference's, and one marked so already keeps its name.
TEST(XrefBinders, ScalesOfAReferenceAreMatchedByNameAndUnits)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("site.zsf");
    {
        auto site = drawingWithLine(u"Walls", 1.0);
        addScale(*site, u"Detail", 1.0, 7.0);
        addScale(*site, u"Wide", 1.0, 3.0);
        addScale(*site, u"Old_XREF", 1.0, 9.0);
        ASSERT_EQ(site->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    addScale(drawing, u"Wide", 1.0, 5.0);
    const std::vector<std::u16string> before = scaleNames(drawing);
    attachPlaced(drawing, path);
    const std::vector<std::u16string> after = scaleNames(drawing);
    auto count = [&](const char16_t* name) { return std::count(after.begin(), after.end(), std::u16string(name)); };
    EXPECT_EQ(count(u"Detail_XREF"), 1);
    EXPECT_EQ(count(u"Wide_XREF"), 1) << "a name of other units is a clash";
    EXPECT_EQ(count(u"Wide"), 1);
    EXPECT_EQ(count(u"Old_XREF"), 1);
    EXPECT_EQ(count(u"Old_XREF_XREF"), 0);
    EXPECT_EQ(after.size(), before.size() + 3) << "the scales both drawings have are the host's";
}

// A material of the reference comes into the host's materials; the ones both drawings have are the host's.
TEST(XrefBinders, MaterialsOfAReferenceJoinTheHostsOnce)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("site.zsf");
    {
        auto site = drawingWithLine(u"Walls", 1.0);
        KoDbObjectPointer<KoDbDictionary> materials(site->materialDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(materials.status(), Tarn::eOk);
        auto* brick = new KoDbMaterial;
        ASSERT_EQ(brick->setName(KoString(u"Brick")), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(materials->setAt(u"Brick", brick, id), Tarn::eOk);
        ASSERT_EQ(brick->close(), Tarn::eOk);
        ASSERT_EQ(materials.close(), Tarn::eOk);
        ASSERT_EQ(site->saveAs(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase drawing;
    std::uint32_t before = 0;
    {
        const KoDbObjectPointer<KoDbDictionary> materials(drawing.materialDictionaryId(), KoDb::kForRead);
        before = materials->numEntries();
        EXPECT_FALSE(materials->has(u"Brick"));
    }
    attachPlaced(drawing, path);
    const KoDbObjectPointer<KoDbDictionary> materials(drawing.materialDictionaryId(), KoDb::kForRead);
    EXPECT_TRUE(materials->has(u"Brick"));
    EXPECT_EQ(materials->numEntries(), before + 1);
}

// A record of the drawing that depends on a reference of its own comes with that reference: the binder of its kind
// passes it over and goes on, where it once ended the process.
template <class Record, class Table>
void expectDependentPassedOver(kodb::xrefs::SymBinderNumber number)
{
    TestHost host;
    KoDbDatabase drawing;
    auto site = drawingWithLine(u"Walls", 1.0);
    Table* table = nullptr;
    ASSERT_EQ(site->getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* record = new Record;
    record->recordImp()->suspendNameChecks(true);
    ASSERT_EQ(record->setName(u"inner|Own"), Tarn::eOk);
    record->recordImp()->suspendNameChecks(false);
    record->recordImp()->setXrefDependentFlag(true);
    const KoDbObjectId id = addRecord(*table, record);
    ASSERT_EQ(table->close(), Tarn::eOk);
    kodb::xrefs::XrefMerge merge;
    merge.host = &drawing;
    merge.xref = site.get();
    merge.block = drawing.currentSpaceId();
    merge.name = u"site";
    KoDbIdMapping idMap;
    const std::unique_ptr<kodb::xrefs::Sym> binder = kodb::xrefs::makeSymBinder(number, merge, idMap, site.get());
    ASSERT_EQ(binder->status(), Tarn::eOk);
    EXPECT_FALSE(binder->prepareRecord(id));
    EXPECT_EQ(binder->status(), Tarn::eOk);
}

TEST(XrefBinders, ARecordThatDependsOnANestedReferenceIsPassedOver)
{
    using kodb::xrefs::SymBinderNumber;
    expectDependentPassedOver<KoDbDimStyleTableRecord, KoDbDimStyleTable>(SymBinderNumber::kDimStyles);
    expectDependentPassedOver<KoDbLayerTableRecord, KoDbLayerTable>(SymBinderNumber::kLayers);
    expectDependentPassedOver<KoDbLinetypeTableRecord, KoDbLinetypeTable>(SymBinderNumber::kLinetypes);
    expectDependentPassedOver<KoDbTextStyleTableRecord, KoDbTextStyleTable>(SymBinderNumber::kTextStyles);
}

} // namespace
