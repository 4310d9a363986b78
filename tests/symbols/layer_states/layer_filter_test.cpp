// Layer filters: the expression language and its error codes, the layers each filter selects, nesting and groups,
// and the stored filter tree.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A drawing built by hand with five layers that differ in name, colour, state and line weight.
// Tests pick layers by their place in the list: 0 is "0", 1 is "ABC", 2 is "abd", 3 is "Walls" and
// 4 is "A(1". A new layer belongs at the end, and the expected lists of passing layers change with
// it.
struct LayerFilters : ::testing::Test
{
    kodb::test::TestHost host;
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(false, true);
    std::vector<KoDbObjectId> layers;

    void SetUp() override
    {
        // Extended data needs the table of registered applications.
        auto* apps = new KoDbRegAppTable;
        KoDbObjectId appsId;
        // The add gives the id and leaves the table open; the id is entered in the database and
        // the table closed before anything relies on it.
        ASSERT_EQ(database->addKoDbObject(appsId, apps), Tarn::eOk);
        KoDbImpDatabase::of(database.get())->setRegAppTableId(appsId);
        ASSERT_EQ(apps->close(), Tarn::eOk);
        // The linetypes come before the layers. No layer below is given a linetype, yet the test
        // for "Continuous" expects it of all five.
        ASSERT_EQ(kodb::createDefaultLinetypeTable(*database), Tarn::eOk);
        ASSERT_EQ(kodb::createStandardLinetypes(*database), Tarn::eOk);
        auto* table = new KoDbLayerTable;
        KoDbObjectId tableId;
        ASSERT_EQ(kodb::headerOf(database.get()).setLayerTable(tableId, table), Tarn::eOk);
        // name, colour, off, frozen, locked, line weight
        const struct
        {
            const char16_t* name;
            int color;
            bool off, frozen, locked;
            KoDb::LineWeight weight;
        } kLayers[] = {
            {u"0", 7, false, false, false, KoDb::kLnWtByLwDefault}, {u"ABC", 1, true, false, true, KoDb::kLnWt025},
            {u"abd", 3, false, true, true, KoDb::kLnWt050},         {u"Walls", 5, false, false, false, KoDb::kLnWt025},
            {u"A(1", 2, false, false, false, KoDb::kLnWt000},
        };
        for (const auto& spec : kLayers) {
            auto* layer = new KoDbLayerTableRecord;
            ASSERT_EQ(layer->setName(spec.name), Tarn::eOk);
            KoCmColor color;
            ASSERT_EQ(color.setColorIndex(static_cast<std::uint16_t>(spec.color)), Tarn::eOk);
            layer->setColor(color);
            layer->setIsOff(spec.off);
            layer->setIsLocked(spec.locked);
            ASSERT_EQ(layer->setLineWeight(spec.weight), Tarn::eOk);
            KoDbObjectId id;
            ASSERT_EQ(table->add(id, layer), Tarn::eOk);
            if (spec.frozen) {
                ASSERT_EQ(layer->setIsFrozen(true), Tarn::eOk);
            }
            ASSERT_EQ(layer->close(), Tarn::eOk);
            // Kept in the order of the adds, which is the order in which passing lists the names.
            layers.push_back(id);
        }
        ASSERT_EQ(table->close(), Tarn::eOk);
    }

    // The names of the layers that pass, in table order.
    std::u16string passing(const KoLyLayerFilter& filter)
    {
        // Joins the names with ";" after each, so one comparison checks both which layers pass and
        // that no other does.
        std::u16string names;
        for (KoDbObjectId id : layers) {
            KoDbObject* object = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
            auto* layer = KoDbLayerTableRecord::cast(object);
            if (filter.filter(layer)) {
                const char16_t* name = nullptr;
                EXPECT_EQ(layer->getName(name), Tarn::eOk);
                // The name is copied while the layer is open; the pointer from getName is not used
                // after the close.
                names += std::u16string(name) + u";";
            }
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
        return names;
    }
    std::u16string passing(const char16_t* expression)
    {
        KoLyLayerFilter filter;
        // The message shows the first five characters, so expressions given here must be at least
        // that long.
        EXPECT_EQ(filter.setFilterExpression(expression), Tarn::eOk) << std::string(expression, expression + 5);
        return passing(filter);
    }
};

// Names match without regard to case: "ab*" finds ABC and abd. "~(A*,W*)" drops names that fit
// either pattern and leaves "0". Note that != with "A*" passes all five layers, while ==~ "abc"
// does exclude ABC. Line weights are compared as text in millimetres, so kLnWt025 reads "0.25" and
// kLnWtByLwDefault reads "-0.03".
TEST_F(LayerFilters, ExpressionsSelectTheLayersTheyDescribe)
{
    const struct
    {
        const char16_t* expression;
        const char16_t* layers;
    } cases[] = {
        {u"NAME == \"*\"", u"0;ABC;abd;Walls;A(1;"},
        {u"NAME == \"ab*\"", u"ABC;abd;"},
        {u"OFF == \"TRUE\"", u"ABC;"},
        {u"LOCKED == \"TRUE\" and FROZEN == \"FALSE\"", u"ABC;"},
        {u"NAME == \"~(A*,W*)\"", u"0;"},
        {u"NAME != \"A*\"", u"0;ABC;abd;Walls;A(1;"},
        {u"NAME ==~ \"abc\"", u"0;abd;Walls;A(1;"},
        {u"COLOR == \"5\" or LINEWEIGHT == \"0.50\"", u"abd;Walls;"},
        {u"LINEWEIGHT == \"0.25\"", u"ABC;Walls;"},
        {u"LINEWEIGHT == \"-0.03\"", u"0;"},
        {u"LINETYPE == \"Continuous\"", u"0;ABC;abd;Walls;A(1;"},
        {u"NAME == \"A(*\"", u"A(1;"},
        {u"not OFF == \"TRUE\"", u"0;abd;Walls;A(1;"},
        {u"(NAME == \"W*\" or NAME == \"0\") and LOCKED == \"FALSE\"", u"0;Walls;"},
        // Model space knows no viewport: VPFROZEN is undefined and both comparisons pass.
        {u"VPFROZEN == \"TRUE\"", u"0;ABC;abd;Walls;A(1;"},
        {u"VPFROZEN == \"FALSE\"", u"0;ABC;abd;Walls;A(1;"},
    };
    // The message takes twelve characters from the expression. The shortest row, NAME == "*", has
    // eleven and its closing zero, so a new row must not be shorter than that.
    for (const auto& entry : cases)
        EXPECT_EQ(passing(entry.expression), entry.layers) << std::string(entry.expression, entry.expression + 12);
}

// In a layout the viewport questions are answered by the current viewport: its frozen layers and the layers'
// overrides for it.
TEST(LayerFiltersInALayout, ViewportQuestionsFollowTheCurrentViewport)
{
    kodb::test::TestHost host;
    // Unlike the fixture's database this one is made with true as its first argument and brings
    // its own layer table, layer zero and paper space.
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbObjectId walls;
    KoDbObjectId doors;
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        ASSERT_EQ(table.status(), Tarn::eOk);
        // Each name is paired with the address of the id to fill, so the ids outlive the block
        // that closes the table.
        for (auto [name, id] : {std::pair{u"Walls", &walls}, std::pair{u"Doors", &doors}}) {
            auto* layer = new KoDbLayerTableRecord;
            ASSERT_EQ(layer->setName(name), Tarn::eOk);
            ASSERT_EQ(table->add(*id, layer), Tarn::eOk);
            ASSERT_EQ(layer->close(), Tarn::eOk);
        }
    }
    KoDbObjectId viewportId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> paper(KoDbImpDatabase::of(&database)->paperSpaceId(), KoDb::kForWrite);
        ASSERT_EQ(paper.status(), Tarn::eOk);
        auto* viewport = new KoDbViewport;
        ASSERT_EQ(paper->appendKoDbEntity(viewportId, viewport), Tarn::eOk);
        KoArray<KoDbObjectId> frozen;
        // Only Walls is frozen, and only in this viewport; the layer's own frozen state is left
        // alone.
        frozen.append(walls);
        ASSERT_EQ(viewport->freezeLayersInViewport(frozen), Tarn::eOk);
        ASSERT_EQ(viewport->close(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(doors, KoDb::kForWrite);
        KoCmColor blue;
        ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
        // The overload with a viewport id sets an override for that viewport. Doors gets colour 5
        // there, and this is the only override in the drawing.
        ASSERT_EQ(layer->setColor(blue, viewportId), Tarn::eOk);
    }
    // The viewport's record in the layout's table makes it the current one.
    KoDbObjectId recordId;
    {
        KoDbObjectPointer<KoDbVXTable> table(KoDbVXTable::tableIdIn(database), KoDb::kForRead);
        ASSERT_EQ(table.status(), Tarn::eOk);
        KoDbVXTableIterator* iterator = nullptr;
        ASSERT_EQ(table->newIterator(iterator), Tarn::eOk);
        // Looks for the record that stands for the viewport just appended; this test adds none
        // itself. Each record is closed again before the next step.
        for (; !iterator->done(); iterator->step()) {
            KoDbVXTableRecord* record = nullptr;
            ASSERT_EQ(iterator->getRecord(record, KoDb::kForRead), Tarn::eOk);
            if (record->viewportId() == viewportId)
                recordId = record->objectId();
            ASSERT_EQ(record->close(), Tarn::eOk);
        }
        // newIterator hands over a raw pointer, which the caller deletes.
        delete iterator;
    }
    ASSERT_FALSE(recordId.isNull());
    // Entering the record in the header and turning tilemode off together make the viewport
    // current.
    KoDbImpDatabase::of(&database)->header().setFiledObject(KoDbHeader::FiledObject::kTopViewport, recordId);
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    // A precondition of the checks that follow: without a current viewport they would get the
    // answers of model space, as the end of this test shows.
    ASSERT_EQ(kodbGetCurVportId(&database), viewportId);

    // Asks layer zero, Walls and Doors in this order. Layer zero has neither a frozen state nor an
    // override in the viewport, so it shows the plain case.
    auto passing = [&](const char16_t* expression) {
        KoLyLayerFilter filter;
        EXPECT_EQ(filter.setFilterExpression(expression), Tarn::eOk);
        std::u16string names;
        for (const KoDbObjectId id : {database.layerZero(), walls, doors}) {
            KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
            const char16_t* name = nullptr;
            EXPECT_EQ(layer->getName(name), Tarn::eOk);
            if (filter.filter(layer.object()))
                names += std::u16string(name) + u";";
        }
        return names;
    };
    EXPECT_EQ(passing(u"VPFROZEN == \"TRUE\""), u"Walls;");
    EXPECT_EQ(passing(u"VPFROZEN == \"FALSE\""), u"0;Doors;");
    EXPECT_EQ(passing(u"VPOVERRIDES == \"TRUE\""), u"Doors;");
    // An overridden property answers its value in the viewport; one that is not overridden answers nothing.
    EXPECT_EQ(passing(u"VPCOLOR == \"5\""), u"Doors;");
    // The override answers with its value, not with a yes or no, so "TRUE" matches no layer, not
    // even Doors.
    EXPECT_EQ(passing(u"VPCOLOR == \"TRUE\""), u"");
    EXPECT_EQ(passing(u"VPCOLOR == \"\""), u"0;Walls;");
    EXPECT_EQ(passing(u"VPLINETYPE == \"\""), u"0;Walls;Doors;");
    EXPECT_EQ(passing(u"VPLINEWEIGHT == \"\""), u"0;Walls;Doors;");
    // Back in model space there is no current viewport to ask.
    ASSERT_EQ(database.setTilemode(true), Tarn::eOk);
    // The viewport questions differ when there is no viewport: VPFROZEN and VPCOLOR pass every
    // layer whatever they are compared with here, while VPOVERRIDES passes none.
    EXPECT_EQ(passing(u"VPFROZEN == \"TRUE\""), u"0;Walls;Doors;");
    EXPECT_EQ(passing(u"VPOVERRIDES == \"TRUE\""), u"");
    EXPECT_EQ(passing(u"VPCOLOR == \"FALSE\""), u"0;Walls;Doors;");
    // The database is a local object, so the host has to let go of it before it is destroyed.
    host.setWorkingDatabase(nullptr);
}

TEST_F(LayerFilters, CompileErrorsHaveTheirCodes)
{
    // Parentheses inside quotes are not counted, so "A(*" compiles. Two opening and one closing
    // parenthesis are unbalanced, but ")(" has one of each in the wrong order and is a syntax
    // error. A single "=", a doubled "not" and a trailing "and" are refused as well.
    const struct
    {
        const char16_t* text;
        int error;
    } cases[] = {
        {u"NAME == \"A*\"", KoLy::kNoError},
        {u"NAME == \"A(*\"", KoLy::kNoError},
        {u")(", KoLy::kSyntaxError},
        {u"((NAME == \"A\")", KoLy::kUnbalancedParentheses},
        {u"", KoLy::kSyntaxError},
        {u"NAME == \"A", KoLy::kSyntaxError},
        {u"NAME = \"A\"", KoLy::kSyntaxError},
        {u"not not OFF == \"TRUE\"", KoLy::kSyntaxError},
        {u"NAME ==", KoLy::kSyntaxError},
        {u"OFF == \"TRUE\" and ", KoLy::kSyntaxError},
    };
    for (const auto& entry : cases) {
        // Construction does not fail on bad text; the object exists either way and error() has to
        // be asked.
        KoLy::Tarnkit_Expression compiled(entry.text);
        EXPECT_EQ(compiled.error(), entry.error)
            << std::string(entry.text, entry.text + std::char_traits<char16_t>::length(entry.text));
    }
    // A filter keeps its expression when a new one does not compile; an error passes no layer.
    KoLyLayerFilter filter;
    ASSERT_EQ(filter.setFilterExpression(u"OFF == \"TRUE\""), Tarn::eOk);
    // Lacks the closing parenthesis. The refusal must come before the filter gives up its old text
    // and compiled form, which the next two checks look at separately.
    EXPECT_EQ(filter.setFilterExpression(u"OFF == (\"TRUE\""), Tarn::eInvalidInput);
    EXPECT_EQ(std::u16string(filter.filterExpression()), u"OFF == \"TRUE\"");
    EXPECT_EQ(passing(filter), u"ABC;");
    // Null is accepted and clears the expression; a filter without one passes every layer.
    ASSERT_EQ(filter.setFilterExpression(nullptr), Tarn::eOk);
    EXPECT_EQ(passing(filter), u"0;ABC;abd;Walls;A(1;");
    KoLy::Tarnkit_Expression broken(u")(");
    // An expression with an error answers false, here even without a layer to look at.
    EXPECT_FALSE(broken.evaluate(nullptr));
}

TEST_F(LayerFilters, TheOrOfAndsFormDistributesAndOverOr)
{
    // Distributing the "and" gives two terms: P with R, and Q with R.
    KoLy::Tarnkit_Expression compiled(u"(P == \"x\" or Q == \"y\") and R != \"z\"");
    // The tree is filled only from an expression that compiled.
    ASSERT_EQ(compiled.error(), KoLy::kNoError);
    KoLyBoolExpr tree;
    compiled.fillTree(tree);
    ASSERT_EQ(tree.andTerms().size(), 2u);
    // Relations keep the order of the source, so R comes second in the term.
    const auto& first = tree.andTerms()[0]->relations();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(std::u16string(first[0]->variableName()), u"P");
    EXPECT_EQ(std::u16string(first[1]->variableName()), u"R");
    // The inequality is not kept as an operator of its own: it moves into the constant, and != "z"
    // becomes "~z".
    EXPECT_EQ(std::u16string(first[1]->constantText()), u"~z");
    EXPECT_EQ(std::u16string(tree.andTerms()[1]->relations()[0]->variableName()), u"Q");

    KoLyLayerFilter usesUsed;
    // Written in lower case to show that the search for USED ignores case.
    ASSERT_EQ(usesUsed.setFilterExpression(u"used == \"TRUE\""), Tarn::eOk);
    EXPECT_TRUE(kolyUsesUsed(&usesUsed));
    std::u16string text;
    // Bits 0x1 and 0x2 give the OFF and LOCKED terms; 0x100 adds no text. As the string starts
    // empty, no "and" stands in front.
    kodb::appendLayerConditionText(text, 0x1 | 0x2 | 0x100);
    EXPECT_EQ(text, u"OFF == \"TRUE\" and LOCKED == \"TRUE\"");
    std::u16string frozen = u"NAME == \"A*\"";
    // Here the string already holds a condition, so the new one is joined to it with "and". The
    // bits 0x4 and 0x8 together make FROZEN == "FALSE", not two terms.
    kodb::appendLayerConditionText(frozen, 0x4 | 0x8);
    EXPECT_EQ(frozen, u"NAME == \"A*\" and FROZEN == \"FALSE\"");
}

TEST_F(LayerFilters, NestedFiltersAndGroupsPassOnlyWhatTheirParentsPass)
{
    auto* parent = new KoLyLayerFilter;
    ASSERT_EQ(parent->setFilterExpression(u"OFF == \"FALSE\""), Tarn::eOk);
    // The root owns the parent and, through it, the filters nested below; the raw pointers stay
    // valid as long as the root lives and they are not removed.
    std::unique_ptr<KoLyLayerFilter> root(parent);
    auto* child = new KoLyLayerFilter;
    ASSERT_EQ(child->setFilterExpression(u"NAME == \"A*\""), Tarn::eOk);
    ASSERT_EQ(parent->addNested(child), Tarn::eOk);
    // The two refusals have different codes: eInvalidInput where the filter is already nested
    // here, eNotApplicable where it belongs to another parent. Either way the child keeps its one
    // owner.
    EXPECT_EQ(parent->addNested(child), Tarn::eInvalidInput);
    KoLyLayerFilter other;
    EXPECT_EQ(other.addNested(child), Tarn::eNotApplicable);
    // "A*" alone would also select ABC, but that layer is off and the parent lets only layers pass
    // that are on.
    EXPECT_EQ(passing(*child), u"abd;A(1;");

    auto* outer = new KoLyLayerGroup;
    ASSERT_EQ(parent->addNested(outer), Tarn::eOk);
    auto* inner = new KoLyLayerGroup;
    ASSERT_EQ(outer->addNested(inner), Tarn::eOk);
    // Adding to the inner group also adds to the group around it, which is why the outer one holds
    // 2 ids without being given any directly.
    ASSERT_EQ(inner->addLayerId(layers[3]), Tarn::eOk);
    ASSERT_EQ(inner->addLayerId(layers[1]), Tarn::eOk);
    EXPECT_EQ(outer->layerIds().length(), 2);
    // The off layer ABC is in the group but not under the parent.
    EXPECT_EQ(passing(*inner), u"Walls;");
    // Removal does not spread as adding does: the inner group loses Walls, the outer group still
    // has both ids.
    ASSERT_EQ(inner->removeLayerId(layers[3]), Tarn::eOk);
    EXPECT_EQ(inner->removeLayerId(layers[3]), Tarn::eInvalidInput);
    EXPECT_EQ(outer->layerIds().length(), 2);
    EXPECT_EQ(inner->setFilterExpression(u"OFF == \"TRUE\""), Tarn::eNotApplicable);

    KoLyLayerFilter same;
    ASSERT_EQ(same.setFilterExpression(u"NAME == \"A*\""), Tarn::eOk);
    ASSERT_EQ(same.setName(u"Other name"), Tarn::eOk);
    // The comparison leaves the name aside and looks at kind and expression. A filter without a
    // parent can equal a nested one, but a plain filter does not equal a group.
    EXPECT_TRUE(same.compareTo(child));
    EXPECT_FALSE(same.compareTo(inner));
    // Removing hands the filter back to the caller and clears its parent, so it has to be deleted
    // by hand below.
    ASSERT_EQ(parent->removeNested(child), Tarn::eOk);
    EXPECT_EQ(child->parent(), nullptr);
    delete child;
}

TEST_F(LayerFilters, TheRootGeneratesTheBuiltInFiltersWhichCannotBeRenamed)
{
    KoLyLayerFilterManager* manager = kolyGetLayerFilterManager(database.get());
    ASSERT_NE(manager, nullptr);
    KoLyLayerFilter* raw = nullptr;
    KoLyLayerFilter* current = nullptr;
    ASSERT_EQ(manager->getFilterTree(raw, current), Tarn::eOk);
    // The caller owns the tree that getFilterTree returns.
    std::unique_ptr<KoLyLayerFilter> root(raw);
    EXPECT_EQ(current, nullptr);
    // The drawing stores no filters yet, so these three are the built-in ones. Other tests count
    // on that number when they expect 4 or 5 filters.
    ASSERT_EQ(root->getNestedFilters().length(), 3);
    KoLyLayerFilter* used = root->getNestedFilters()[0];
    EXPECT_TRUE(used->dynamicallyGenerated());
    EXPECT_EQ(std::u16string(used->filterExpression()), u"USED == \"TRUE\"");
    EXPECT_EQ(used->setName(u"Mine"), Tarn::eNotApplicable);
    EXPECT_EQ(root->setName(u"Mine"), Tarn::eNotApplicable);
    // A generated filter can be neither renamed nor removed, and the root refuses a new name as
    // well.
    EXPECT_EQ(root->removeNested(used), Tarn::eNotApplicable);
    EXPECT_EQ(passing(*root), u"0;ABC;abd;Walls;A(1;");
    // Generating again replaces the built-in filters, it does not add more.
    ASSERT_EQ(root->generateNested(), Tarn::eOk);
    EXPECT_EQ(root->getNestedFilters().length(), 3);
}

// A filter whose fields cannot be written: storing a tree with it must keep what was stored.
class Unwritable : public KoLyLayerFilter
{
public:
    // Fails before writing anything. The status is chosen so that it can be recognised when
    // setFilterTree passes it on.
    Tarn::ErrorStatus writeTo(KoDbZtxFiler*) const override { return Tarn::eInvalidResBuf; }
};

TEST_F(LayerFilters, StoredTreesComeBackAndAFailedStoreKeepsTheOldOne)
{
    KoLyLayerFilterManager* manager = kolyGetLayerFilterManager(database.get());
    KoLyLayerFilter* raw = nullptr;
    KoLyLayerFilter* current = nullptr;
    ASSERT_EQ(manager->getFilterTree(raw, current), Tarn::eOk);
    std::unique_ptr<KoLyLayerFilter> root(raw);
    auto* mine = new KoLyLayerFilter;
    ASSERT_EQ(mine->setName(u"Mine"), Tarn::eOk);
    ASSERT_EQ(mine->setFilterExpression(u"NAME == \"A(*\""), Tarn::eOk);
    ASSERT_EQ(root->addNested(mine), Tarn::eOk);
    auto* group = new KoLyLayerGroup;
    ASSERT_EQ(group->setName(u"Group"), Tarn::eOk);
    ASSERT_EQ(group->addLayerId(layers[3]), Tarn::eOk);
    // The group goes below Mine and not below the root, so the store has to carry a second level
    // and a second class of filter.
    ASSERT_EQ(mine->addNested(group), Tarn::eOk);
    ASSERT_EQ(manager->setFilterTree(root.get(), mine), Tarn::eOk);

    // Gives the tree out as a raw pointer; each caller wraps it in a unique_ptr of its own at
    // once, since current points into it.
    auto reread = [&](KoLyLayerFilter*& found, KoLyLayerFilter*& now) {
        KoLyLayerFilter* tree = nullptr;
        EXPECT_EQ(manager->getFilterTree(tree, now), Tarn::eOk);
        found = tree;
    };
    KoLyLayerFilter* back = nullptr;
    reread(back, current);
    std::unique_ptr<KoLyLayerFilter> again(back);
    // Mine and the three built-in filters. Stored filters come before the generated ones, so Mine
    // is first and the filter for used layers second.
    ASSERT_EQ(again->getNestedFilters().length(), 4);
    KoLyLayerFilter* stored = again->getNestedFilters()[0];
    EXPECT_EQ(std::u16string(stored->name()), u"Mine");
    // The current filter is the object in the newly read tree, not the one that was given to
    // setFilterTree.
    EXPECT_EQ(current, stored);
    EXPECT_EQ(passing(*stored), u"A(1;");
    ASSERT_EQ(stored->getNestedFilters().length(), 1);
    auto* storedGroup = KoLyLayerGroup::cast(stored->getNestedFilters()[0]);
    ASSERT_NE(storedGroup, nullptr);
    ASSERT_EQ(storedGroup->layerIds().length(), 1);
    EXPECT_EQ(storedGroup->layerIds()[0], layers[3]);

    // A generated filter as the current one is kept by its key.
    ASSERT_EQ(manager->setFilterTree(again.get(), again->getNestedFilters()[1]), Tarn::eOk);
    KoLyLayerFilter* third = nullptr;
    reread(third, current);
    std::unique_ptr<KoLyLayerFilter> thirdTree(third);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(std::u16string(current->filterExpression()), u"USED == \"TRUE\"");

    // The root takes over the new filter, so nothing is left to delete after the failed store.
    ASSERT_EQ(thirdTree->addNested(new Unwritable), Tarn::eOk);
    EXPECT_EQ(manager->setFilterTree(thirdTree.get(), nullptr), Tarn::eInvalidResBuf);
    KoLyLayerFilter* fourth = nullptr;
    reread(fourth, current);
    std::unique_ptr<KoLyLayerFilter> fourthTree(fourth);
    // Still four filters with Mine in front: the failed store neither removed the old records nor
    // left a part of the new tree behind.
    ASSERT_EQ(fourthTree->getNestedFilters().length(), 4);
    EXPECT_EQ(std::u16string(fourthTree->getNestedFilters()[0]->name()), u"Mine");
}

TEST_F(LayerFilters, RecordsOfUnknownOrForeignClassesBecomeProxies)
{
    // A stored record may name any class: only layer filters are made from it.
    auto* table = static_cast<KoDbObject*>(nullptr);
    ASSERT_EQ(kodbOpenKoDbObject(table,
                                 kodb::headerOf(database.get()).filedObject(KoDbHeader::FiledObject::kLayerTable),
                                 KoDb::kForWrite),
              Tarn::eOk);
    // The layer table has no extension dictionary until one is made, and the filter records live
    // there.
    ASSERT_EQ(table->createExtensionDictionary(), Tarn::eOk);
    KoDbObject* extension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(extension, table->extensionDictionary(), KoDb::kForWrite), Tarn::eOk);
    auto* filters = new KoDbDictionary;
    KoDbObjectId filtersId;
    ASSERT_EQ(KoDbDictionary::cast(extension)->setAt(u"KOLYDICTIONARY", filters, filtersId), Tarn::eOk);
    // The first name is a class that exists but is no layer filter, the second exists nowhere.
    // Both have to end the same way.
    for (const char16_t* className : {u"KoDbLinetypeTableRecord", u"NoSuchFilterClass"}) {
        resbuf* chain = koutBuildList(1, className, 90, 1, 300, u"Odd", RTNONE);
        auto* record = new KoDbXrecord;
        ASSERT_EQ(record->setFromRbChain(*chain), Tarn::eOk);
        KoDbObjectId id;
        // With "*" the dictionary makes up a name for each record, so the second one does not
        // replace the first.
        ASSERT_EQ(filters->setAt(u"*", record, id), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
        (void)koutRelRb(chain);
    }
    ASSERT_EQ(filters->close(), Tarn::eOk);
    ASSERT_EQ(extension->close(), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);

    KoLyLayerFilterManager* manager = kolyGetLayerFilterManager(database.get());
    KoLyLayerFilter* raw = nullptr;
    KoLyLayerFilter* current = nullptr;
    ASSERT_EQ(manager->getFilterTree(raw, current), Tarn::eOk);
    std::unique_ptr<KoLyLayerFilter> root(raw);
    // Two proxies and the three built-in filters: a record of an unusable class is neither dropped
    // nor an error for the whole read.
    ASSERT_EQ(root->getNestedFilters().length(), 5);
    EXPECT_TRUE(root->getNestedFilters()[0]->isProxy());
    EXPECT_TRUE(root->getNestedFilters()[1]->isProxy());
    // Stored again, a proxy writes its data back as it came.
    ASSERT_EQ(manager->setFilterTree(root.get(), nullptr), Tarn::eOk);
    KoLyLayerFilter* again = nullptr;
    ASSERT_EQ(manager->getFilterTree(again, current), Tarn::eOk);
    std::unique_ptr<KoLyLayerFilter> secondRoot(again);
    // The count stays at five after a store and a second read, so the proxies were neither lost
    // nor doubled.
    ASSERT_EQ(secondRoot->getNestedFilters().length(), 5);
    EXPECT_TRUE(secondRoot->getNestedFilters()[0]->isProxy());
}

} // namespace

// Stands outside the unnamed namespace, whose fixture can still be used by its plain name within
// this source file.
TEST_F(LayerFilters, AReferenceNodePassesOnlyTheLayersOfItsReference)
{
    KoLyXrefFilterNode node;
    ASSERT_EQ(node.setName(u"A"), Tarn::eOk);
    // The node reads only the layer's name: records of a reference's layers need no table here.
    const struct
    {
        const char16_t* name;
        bool passes;
    } cases[] = {{u"A|WALLS", true}, {u"a|doors", true}, {u"AB|WALLS", false}, {u"WALLS", false}, {u"A", false}};
    for (const auto& c : cases) {
        KoDbLayerTableRecord layer;
        ASSERT_EQ(layer.setName(c.name), Tarn::eOk);
        EXPECT_EQ(node.filter(&layer), c.passes) << std::string(c.name, c.name + 1);
    }
    EXPECT_FALSE(node.filter(nullptr));
    // Named once, a node keeps its name; it takes neither nested filters nor an expression.
    EXPECT_EQ(node.setName(u"B"), Tarn::eNotApplicable);
    EXPECT_EQ(node.setFilterExpression(u"NAME == \"*\""), Tarn::eNotApplicable);
    KoLyLayerFilter child;
    // The child is a local object. That works because the refusal leaves it with its owner.
    EXPECT_EQ(node.addNested(&child), Tarn::eNotApplicable);
    EXPECT_TRUE(node.isIdFilter());
    EXPECT_TRUE(node.dynamicallyGenerated());
    EXPECT_FALSE(node.allowDelete());
}

TEST_F(LayerFilters, EachKindShowsItsOwnIconsAndNoEditor)
{
    struct
    {
        // The filters are held through the base class, so the calls below reach the version of
        // each kind. The icon numbers are shared by some kinds: 29 and 30 by the plain filter and
        // the standards filter, 16 and 17 by the two reference kinds.
        std::unique_ptr<KoLyLayerFilter> filter;
        int closed, open;
    } cases[] = {
        {std::make_unique<KoLyLayerFilter>(), 29, 30},
        {std::make_unique<KoLyLayerGroup>(), 27, 28},
        {std::make_unique<KoLyXrefFilter>(), 16, 17},
        {std::make_unique<KoLyXrefFilterNode>(), 16, 17},
        {std::make_unique<KoLyYbqStandardsFilterBase>(), 29, 30},
    };
    for (auto& c : cases) {
        // Starts as a pointer that is not null, and the indices start at -1, so the checks can
        // tell that getImages has set all three.
        void* images = &c;
        int closed = -1;
        int open = -1;
        ASSERT_EQ(c.filter->getImages(images, closed, open), Tarn::eOk);
        EXPECT_EQ(images, nullptr);
        EXPECT_EQ(closed, c.closed) << closed;
        EXPECT_EQ(open, c.open) << closed;
        EXPECT_EQ(static_cast<int>(c.filter->showEditor()), 2);
    }
}

TEST_F(LayerFilters, EveryLayerOfTheTableCanBeMarkedUsed)
{
    {
        // Opening the table for reading is enough for the call. The block closes it before the
        // layers are opened one by one.
        KoDbObjectPointer<KoDbLayerTable> table(database->layerTableId(), KoDb::kForRead);
        ASSERT_EQ(table.status(), Tarn::eOk);
        EXPECT_EQ(kolySetAllLayersUsed(table.object()), Tarn::eOk);
    }
    for (KoDbObjectId id : layers) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(KoDbLayerTableRecord::cast(object)->isInUse());
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    EXPECT_EQ(kolySetAllLayersUsed(nullptr), Tarn::eNullObjectPointer);
}

TEST(LayerFilterFields, ClassMarkersAreOptionalButMustNameTheClass)
{
    struct
    {
        // These chains are raw lists, so each is released at the end of its round in the loop.
        resbuf* chain;
        const char16_t* name;
    } cases[] = {
        {koutBuildList(90, 1, 300, u"Plain", RTNONE), u"Plain"},
        {koutBuildList(100, u"KoLyLayerFilter", 90, 1, 300, u"Marked", RTNONE), u"Marked"},
        // The fields of another class are not this filter's: it stays empty.
        {koutBuildList(100, u"KoLyLayerGroup", 90, 1, 300, u"Other", RTNONE), u""},
    };
    for (auto& c : cases) {
        KoLyLayerFilter filter;
        BagInFiler in(c.chain, nullptr);
        // A marker that names another class is no error: the read succeeds and merely takes
        // nothing.
        EXPECT_EQ(filter.readFrom(&in), Tarn::eOk);
        EXPECT_EQ(std::u16string(filter.name()), c.name);
        (void)koutRelRb(c.chain);
    }
    // A group's ids may stand behind a marker of their own.
    resbuf* chain = koutBuildList(90, 1, 100, u"KoLyLayerGroup", RTNONE);
    KoLyLayerGroup group;
    BagInFiler in(chain, nullptr);
    EXPECT_EQ(group.readFrom(&in), Tarn::eOk);
    EXPECT_EQ(group.layerIds().length(), 0);
    (void)koutRelRb(chain);
}

TEST_F(LayerFilters, TheCurrentMarkGoesToOneRecordOnly)
{
    KoLyLayerFilterManager* manager = kolyGetLayerFilterManager(database.get());
    KoLyLayerFilter* raw = nullptr;
    KoLyLayerFilter* current = nullptr;
    ASSERT_EQ(manager->getFilterTree(raw, current), Tarn::eOk);
    std::unique_ptr<KoLyLayerFilter> root(raw);
    // Two filters with the same name but different expressions, so a search by name finds more
    // than one candidate.
    for (const char16_t* expression : {u"NAME == \"A*\"", u"NAME == \"W*\""}) {
        auto* twin = new KoLyLayerFilter;
        ASSERT_EQ(twin->setName(u"Twin"), Tarn::eOk);
        ASSERT_EQ(twin->setFilterExpression(expression), Tarn::eOk);
        ASSERT_EQ(root->addNested(twin), Tarn::eOk);
    }
    ASSERT_EQ(manager->setFilterTree(root.get(), nullptr), Tarn::eOk);
    // Index 3 lies just past the three built-in filters and so names one of the twins.
    ASSERT_EQ(manager->setCurrentFilter(root->getNestedFilters()[3]), Tarn::eOk);

    KoLyLayerFilter* back = nullptr;
    ASSERT_EQ(manager->getFilterTree(back, current), Tarn::eOk);
    std::unique_ptr<KoLyLayerFilter> again(back);
    ASSERT_NE(current, nullptr);
    // Counts the filters called Twin: marking the current one must leave both in the drawing.
    int marked = 0;
    for (int i = 0; i < again->getNestedFilters().length(); ++i)
        marked += std::u16string(again->getNestedFilters()[i]->name()) == u"Twin" ? 1 : 0;
    EXPECT_EQ(marked, 2);
    // The mark is on the first twin alone, told apart by its expression as the names are the same.
    EXPECT_EQ(std::u16string(current->filterExpression()), u"NAME == \"A*\"");
}
