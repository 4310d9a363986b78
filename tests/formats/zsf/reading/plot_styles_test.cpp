/*
 * Checks that a drawing's plot style mode, current style and dictionary default follow from the
 * host's preferences and pen table. The first test runs one setup call over a table of cases, with
 * a fresh host and drawing for each row. The second calls the translation step directly on a
 * single drawing and takes it from refusal to success, so its steps depend on their order. Both
 * look styles up by name in the drawing's own dictionary and compare ids.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A host's plot-style preferences and pen table.
class PlotStyleHost : public TarnInternalServices
{
public:
    bool colorStyles = false;
    std::vector<std::u16string> pens;
    // Null stands for a preference the host does not give. Only the pointer is kept, so the text
    // must outlive its use; the cases pass string literals.
    const char16_t* forObjects = nullptr;
    const char16_t* forLayer0 = nullptr;

    bool newDrawingsUseColorPlotStyles() override { return colorStyles; }
    const char16_t* defaultPlotStyleForObjects() override { return forObjects; }
    const char16_t* defaultPlotStyleForLayer0() override { return forLayer0; }
    bool penTableNames(const KoDbDatabase*, std::u16string* names, std::int32_t count) override
    {
        if (pens.empty())
            return false;
        // Stops at the shorter of the caller's array and the pen list, so a short list leaves the
        // remaining entries as the caller had them.
        for (std::int32_t i = 0; i < count && i < static_cast<std::int32_t>(pens.size()); ++i)
            names[i] = pens[static_cast<std::size_t>(i)];
        return true;
    }
};

std::vector<std::u16string> penNames()
{
    std::vector<std::u16string> names;
    // Pen numbers start at 1 and indexes at 0: names[4] holds "Pen 5" and names[254] holds "Pen
    // 255".
    for (int i = 1; i <= 255; ++i) {
        std::u16string name = u"Pen ";
        for (char c : std::to_string(i))
            name += static_cast<char16_t>(c);
        names.push_back(name);
    }
    return names;
}

KoDbObjectId styleNamed(KoDbDatabase& database, const char16_t* name)
{
    KoDbDictionaryWithDefault* names = nullptr;
    // Stays null if the dictionary does not open. Two failed lookups would then compare equal,
    // which is why some checks also ask for an id that is not null.
    KoDbObjectId id;
    if (database.getPlotStyleNameDictionary(names, KoDb::kForRead) != Tarn::eOk)
        return id;
    (void)names->getAt(name, id);
    (void)names->close();
    return id;
}

KoDbObjectId dictionaryDefault(KoDbDatabase& database)
{
    KoDbDictionaryWithDefault* names = nullptr;
    KoDbObjectId id;
    if (database.getPlotStyleNameDictionary(names, KoDb::kForRead) != Tarn::eOk)
        return id;
    // Read while the dictionary is still open; the pointer is not used after close().
    id = names->defaultId();
    (void)names->close();
    return id;
}

} // namespace

TEST(PlotStylesOfOlderDrawings, FollowTheHostsPreferences)
{
    // The fields from services to forLayer0 set up the host and the drawing; those from colorMode
    // on are the expected results. A null current expects a null style id.
    struct Case
    {
        const char* what;
        bool services;
        bool colorStyles;
        bool pens;
        bool keptValues;
        const char16_t* forObjects;
        const char16_t* forLayer0;
        bool colorMode;
        std::int32_t type;
        const char16_t* current;
        const char16_t* defaultStyle;
        bool translated;
    };
    // The two named-style rows differ in their input only by the pen table. With it, Fine becomes
    // the current style by id (type 3) and the default stays Normal. Without it, the type is 2
    // with a null id, and Coarse, the layer 0 preference, becomes the dictionary default.
    const Case cases[] = {
        {"no internal services", false, false, false, false, nullptr, nullptr, true, 0, nullptr, u"Normal", false},
        {"colour-dependent host", true, true, true, false, u"Fine", nullptr, false, 0, nullptr, u"Normal", false},
        {"the file kept its values", true, false, true, true, u"Fine", nullptr, false, 0, nullptr, u"Normal", false},
        {"pen table, by block", true, false, true, false, u"byblock", nullptr, false, 1, nullptr, u"Normal", true},
        {"pen table, named style", true, false, true, false, u"Fine", u"Coarse", false, 3, u"Fine", u"Normal", true},
        {"no pen table, named style", true, false, false, false, u"Fine", u"Coarse", false, 2, nullptr, u"Coarse",
         false},
        {"no pen table, by layer", true, false, false, false, u"ByLayer", nullptr, false, 0, nullptr, u"Normal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kodb::test::TestHost host;
        PlotStyleHost services;
        services.colorStyles = c.colorStyles;
        if (c.pens)
            services.pens = penNames();
        services.forObjects = c.forObjects;
        services.forLayer0 = c.forLayer0;
        if (c.services)
            host.setInternalServices(&services);
        // Declared after the host and its services, so it is destroyed before them.
        KoDbDatabase drawing;
        KoDbImpDatabase* imp = KoDbImpDatabase::of(&drawing);
        // The mode starts switched off, so the true expected in the first row must come from the
        // setup call.
        ASSERT_EQ(drawing.setPlotStyleMode(false), Tarn::eOk);
        imp->header().setHasRoundTripData(c.keptValues);

        EXPECT_EQ(setupPlotStyleForR14AndOlder(&drawing), Tarn::eOk);
        EXPECT_EQ(drawing.plotStyleMode(), c.colorMode);
        EXPECT_EQ(drawing.getCePlotStyleNameType(), c.type);
        EXPECT_EQ(drawing.cePlotStyleNameId(), c.current ? styleNamed(drawing, c.current) : KoDbObjectId());
        if (c.current) {
            EXPECT_FALSE(drawing.cePlotStyleNameId().isNull());
        }
        EXPECT_EQ(dictionaryDefault(drawing), styleNamed(drawing, c.defaultStyle));
        EXPECT_FALSE(imp->header().requirePenTableConversion());
        // The table has one entry for each colour from 1 to 255, with colour 5 at index 4, or it
        // is empty. Colours 0 and 256 lie outside it.
        ASSERT_EQ(imp->plotStyleTranslation().size(), c.translated ? 255u : 0u);
        if (!c.translated)
            continue;
        // Every colour takes the style of its pen; by block and by layer stay types of their own.
        KoDbObjectId id;
        EXPECT_EQ(imp->plotStyleFromColor(5, id), KoDb::kPlotStyleNameById);
        EXPECT_EQ(id, styleNamed(drawing, u"Pen 5"));
        EXPECT_EQ(imp->plotStyleFromColor(255, id), KoDb::kPlotStyleNameById);
        EXPECT_EQ(id, styleNamed(drawing, u"Pen 255"));
        EXPECT_FALSE(id.isNull());
        EXPECT_EQ(imp->plotStyleFromColor(0, id), KoDb::kPlotStyleNameByBlock);
        EXPECT_EQ(imp->plotStyleFromColor(256, id), KoDb::kPlotStyleNameByLayer);
    }
}

TEST(PlotStylesOfOlderDrawings, APenTableThatCannotBeEnteredLeavesNoTranslation)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&drawing);
    EXPECT_EQ(imp->createPlotStyleTranslationTable(), Tarn::eNotApplicable);
    EXPECT_TRUE(imp->header().requirePenTableConversion());

    PlotStyleHost services;
    host.setInternalServices(&services);
    // Cleared by hand so that the check below shows this call setting it again. The services hold
    // no pens yet, so penTableNames() returns false.
    imp->header().setRequirePenTableConversion(false);
    EXPECT_EQ(imp->createPlotStyleTranslationTable(), Tarn::eNoPlotStyleTranslationTable);
    EXPECT_TRUE(imp->header().requirePenTableConversion());

    // An empty name, and a name that stands for a type rather than a style, each refuse the whole table.
    for (const char16_t* bad : {u"", u"BYLAYER"}) {
        // Refilled in each round so that one bad name is present at a time. Index 9 is pen 10: the
        // nine good names before it must not leave a partly filled table behind.
        services.pens = penNames();
        services.pens[9] = bad;
        EXPECT_EQ(imp->createPlotStyleTranslationTable(), Tarn::eBadPlotStyleName);
        EXPECT_TRUE(imp->plotStyleTranslation().empty());
        EXPECT_TRUE(imp->header().requirePenTableConversion());
    }
    // Without a table a colour takes the dictionary's default.
    KoDbObjectId id;
    EXPECT_EQ(imp->plotStyleFromColor(5, id), KoDb::kPlotStyleNameById);
    EXPECT_EQ(id, dictionaryDefault(drawing));

    // A name longer than a pen name may be is cut to 255 characters.
    services.pens = penNames();
    services.pens[0] = std::u16string(300, u'x');
    // The same drawing that refused the earlier tables accepts this one, and success clears the
    // flag the last refusal left set.
    EXPECT_EQ(imp->createPlotStyleTranslationTable(), Tarn::eOk);
    EXPECT_FALSE(imp->header().requirePenTableConversion());
    EXPECT_EQ(imp->plotStyleTranslation()[0], styleNamed(drawing, std::u16string(255, u'x').c_str()));
    EXPECT_FALSE(imp->plotStyleTranslation()[0].isNull());
}
