/*
 * Checks find and replace at two levels. CKoTextFind is driven directly on strings: a pattern is
 * set, text or markup is loaded, and each match is stepped to and replaced before the pieces are
 * written back as one string. kodbTextFind then searches a drawing built by the fixture, in
 * hyperlinks, texts, MTexts and attributes, and fills an array with the ids of the entities that
 * matched. Option bits choose which of these are searched; an empty selection means the layouts, a
 * filled one the ids it lists.
 */
#include "markup_test_support.h"
#include "support/drawing_helpers.h"
#include "text/markup/text_find.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/hyperlink.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>
#include <kodb/text/markup/text_find.h>

#include <gtest/gtest.h>

namespace kodb::test {
namespace {

namespace Opt = KoDbTextFindOption;

struct Replaced
{
    std::string contents;
    std::int32_t matches = 0;
};

// Every match of the find string in MText contents, replaced when a replacement is given.
Replaced replaceInMarkup(const char16_t* contents, const char16_t* find, const char16_t* replace,
                         std::uint8_t options = 0)
{
    CKoTextFind search;
    search.SetPattern(find, replace, options);
    search.LoadMarkup(contents);
    Replaced result;
    // ReplaceInMarkup acts on the match that MatchStep has just found, so it has to run before the
    // next step. The next step starts behind the replacement; otherwise abc replaced by abcabc
    // would match again without end.
    while (search.MatchStep()) {
        ++result.matches;
        if (replace)
            search.ReplaceInMarkup();
    }
    result.contents = narrow(search.RebuiltMarkup());
    return result;
}

// Counts matches in plain text, where a backslash starts no code, and without a replacement, so
// that the options are tested on their own.
std::int32_t countInText(const char16_t* text, const char16_t* find, std::uint8_t options)
{
    CKoTextFind search;
    search.SetPattern(find, nullptr, options);
    search.LoadText(text);
    std::int32_t matches = 0;
    while (search.MatchStep())
        ++matches;
    return matches;
}

TEST(TextFind, MatchesWithCaseAndWholeWordOptions)
{
    const struct
    {
        const char16_t* text;
        const char16_t* find;
        std::uint8_t options;
        std::int32_t matches;
    } cases[] = {
        {u"the cat sat", u"cat", Opt::kWholeWords, 1},
        {u"concatenate", u"cat", Opt::kWholeWords, 0},
        {u"concatenate", u"cat", 0, 1},
        {u"cat", u"cat", Opt::kWholeWords, 1},
        {u"cat, cat.cat;(cat)", u"cat", Opt::kWholeWords, 4},
        {u"cats scat cat", u"cat", Opt::kWholeWords, 1},
        {u"AB ab Ab", u"ab", 0, 3},
        {u"AB ab Ab", u"ab", Opt::kMatchCase, 1},
        {u"aaaa", u"aa", 0, 2},
        {u"", u"a", 0, 0},
    };
    // Matches do not overlap: aa is found twice in aaaa, at 0 and 2, not three times. For whole
    // words both ends of the text and punctuation count as borders, which gives four matches in
    // cat, cat.cat;(cat) and none in concatenate.
    for (const auto& c : cases)
        EXPECT_EQ(countInText(c.text, c.find, c.options), c.matches) << narrow(c.text) << " / " << narrow(c.find);
}

TEST(TextFind, ReplacesOnlyWhatMatches)
{
    const struct
    {
        const char16_t* contents;
        const char16_t* find;
        const char16_t* replace;
        std::uint8_t options;
        const char* result;
        std::int32_t matches;
    } cases[] = {
        {u"aaaa", u"aa", u"a", 0, "aa", 2},
        {u"ab\\Lcd", u"bc", u"X", 0, "aX\\Ld", 1},
        {u"Say ABC", u"abc", u"xyz", 0, "Say xyz", 1},
        {u"Say ABC", u"abc", u"xyz", Opt::kMatchCase, "Say ABC", 0},
        {u"a\\Lcat\\lb", u"cat", u"", 0, "a\\L\\lb", 1},
        {u"{\\C1;red} and {\\C2;red}", u"red", u"blue", 0, "{\\C1;blue} and {\\C2;blue}", 2},
        {u"x\\S1/2;y", u"1/2", u"3/4", 0, "x\\S3/4;y", 1},
        {u"abc", u"abc", u"abcabc", 0, "abcabc", 1},
        {u"one two", u"o", u"oo", 0, "oone twoo", 2},
        {u"\\\\path", u"\\\\path", u"\\\\road", 0, "\\\\road", 1},
    };
    // A match may span codes, and the codes stay: bc in ab\Lcd becomes X before \L, and only d is
    // left behind it. The text of a stack is searched like other text. An escaped backslash is
    // matched as its two written characters, so the find string for \\path holds both.
    for (const auto& c : cases) {
        const Replaced replaced = replaceInMarkup(c.contents, c.find, c.replace, c.options);
        EXPECT_EQ(replaced.contents, c.result) << narrow(c.contents);
        EXPECT_EQ(replaced.matches, c.matches) << narrow(c.contents);
    }
}

// Codes that the scanner does not know, and the text after them, pass through, and codes that a replacement does not
// touch are written back exactly as they stood.
TEST(TextFind, KeepsCodesItDoesNotTouch)
{
    const struct
    {
        const char16_t* contents;
        const char* result;
    } cases[] = {
        {u"one\\Ntwo one", "1\\Ntwo 1"},
        {u"\\pxqc,i1,l2,r3,b1,a1,sm1.5,tr1,c.2;one", "\\pxqc,i1,l2,r3,b1,a1,sm1.5,tr1,c.2;1"},
        {u"\\H0.33;\\H2.5x\\Q15x;\\fArial|i1;one\\U+00E9", "\\H0.33;\\H2.5x\\Q15x;\\fArial|i1;1\\U+00E9"},
        {u"\\A7;\\C-1;one \\Kzz one", "\\A7;\\C-1;1 \\Kzz 1"},
        {u"\\M+18cae one", "\\M+18cae 1"},
        {u"one\\", "1\\"},
    };
    // \N and \K stop CMScanner, but the search has to go on behind them, as the second one in each
    // of these cases shows. Values the scanner reads differently, such as \C-1;, and lower-case
    // hex digits must come back in their written form.
    for (const auto& c : cases)
        EXPECT_EQ(replaceInMarkup(c.contents, u"one", u"1").contents, c.result) << narrow(c.contents);
}

TEST(TextFind, ReplacesAcrossPiecesAndCodes)
{
    // The first piece takes what fits of the replacement; the pieces after it keep what follows the occurrence.
    EXPECT_EQ(replaceInMarkup(u"ab\\Lcd\\lef", u"bcde", u"WXYZ").contents, "aW\\LXY\\lZf");
    // With an empty replacement each piece just loses its share of the match, b, cd and e, and
    // both codes stay although nothing is left between them.
    EXPECT_EQ(replaceInMarkup(u"ab\\Lcd\\lef", u"bcde", u"").contents, "a\\L\\lf");
    // The match covers 1, 2 and 1 characters of the three pieces. They take 1, 23 and then all the
    // rest, 456, so a surplus lands in the last piece, before the f.
    EXPECT_EQ(replaceInMarkup(u"ab\\Lcd\\lef", u"bcde", u"123456").contents, "a1\\L23\\l456f");
    // A multibyte code is a piece of its own: written again as a code when the new characters make one.
    EXPECT_EQ(replaceInMarkup(u"x\\M+18CAEy", u"8CAE", u"8CAF").contents, "x\\M+18CAFy");
    // Here the match is the whole code, and a lone ? makes no new one, so it becomes ordinary
    // text.
    EXPECT_EQ(replaceInMarkup(u"x\\M+18CAEy", u"\\M+18CAE", u"?").contents, "x?y");
    // Whole-word tests see the text across codes.
    EXPECT_EQ(replaceInMarkup(u"big\\Lcat", u"cat", u"dog", Opt::kWholeWords).contents, "big\\Lcat");
}

// Contents longer than one emitter buffer are written back whole.
TEST(TextFind, RebuildsLongContentsWhole)
{
    const std::u16string contents = std::u16string(40000, u'a') + u"\\Pend";
    const Replaced replaced = replaceInMarkup(contents.c_str(), u"end", u"stop");
    // stop is one character longer than end, hence the + 1. The tail is compared as well, since it
    // is what a rebuild that ended early would lose.
    EXPECT_EQ(replaced.contents.size(), contents.size() + 1);
    EXPECT_EQ(replaced.contents.substr(replaced.contents.size() - 6), "\\Pstop");
}

KoDbEntityHyperlinkPE& hyperlinks()
{
    // The protocol object hangs on the class KoDbObject and is used without a null test, so it
    // must be registered before the first call.
    return *KoDbEntityHyperlinkPE::cast(KoDbObject::desc()->queryX(KoDbEntityHyperlinkPE::desc()));
}

class TextFindInDrawing : public testing::Test
{
protected:
    KoDbObjectId lineWithLink(KoDbObjectId block, const char16_t* name, const char16_t* description)
    {
        auto* line = new KoDbLine;
        const KoDbObjectId id = appendToBlock(block, line);
        // The collection is still owned here after replaceHyperlinks, which is why a unique_ptr
        // can free it.
        std::unique_ptr<KoDbHyperlinkCollection> links(newKoDbHyperlinkCollection());
        links->append(name, description, u"");
        // A name that starts with 2 marks the line that gets a second link.
        if (name[0] == u'2')
            links->append(u"second.html", u"second", u"");
        KoDbEntity* entity = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(entity, id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(hyperlinks().replaceHyperlinks(entity, links.get()), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return id;
    }
    std::pair<std::string, std::string> firstLink(KoDbObjectId id)
    {
        KoDbEntity* entity = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(entity, id, KoDb::kForRead), Tarn::eOk);
        KoDbHyperlinkCollection* links = nullptr;
        EXPECT_EQ(hyperlinks().collectHyperlinks(entity, links), Tarn::eOk);
        // collectHyperlinks hands the collection over to the caller. It is read after the entity
        // is closed, and it must hold at least one link because item(0) is used unchecked.
        std::unique_ptr<KoDbHyperlinkCollection> owned(links);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        return {narrow(owned->item(0)->name()), narrow(owned->item(0)->description())};
    }
    void SetUp() override
    {
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        model = table->modelSpaceId();
        paper = table->paperSpaceId();
        // Only the two ids are needed from the table, so it is closed before addBlock adds a
        // record to the database.
        ASSERT_EQ(table->close(), Tarn::eOk);
        first = lineWithLink(model, u"a.html", u"the cat");
        // This line lies in a block definition and not in a layout: a search without a selection
        // must pass it by, although its description matches.
        inBlock = lineWithLink(addBlock(database, u"B"), u"b.html", u"a cat");
        second = lineWithLink(paper, u"2cat.html", u"cat and cat");
        none = appendToBlock(model, new KoDbLine);
    }

    // The host is declared before the database so that it is constructed first and destroyed last.
    TestHost host;
    KoDbDatabase database;
    KoDbObjectId model, paper, first, inBlock, second, none;
};

TEST_F(TextFindInDrawing, SearchesTheLayoutsAndRecordsEachEntityOnce)
{
    KoArray<KoDbObjectId> found;
    const KoArray<KoDbObjectId> all;
    ASSERT_TRUE(kodbTextFind(&database, found, u"CAT", nullptr, Opt::kHyperlinkDescriptions, all));
    // The paper space line has cat twice in its description but is listed once. Model space comes
    // before paper space.
    ASSERT_EQ(found.length(), 2);
    EXPECT_EQ(found[0], first);
    EXPECT_EQ(found[1], second);

    ASSERT_TRUE(kodbTextFind(&database, found, u"cat", nullptr, Opt::kHyperlinkAddresses | Opt::kMatchCase, all));
    // The length is 1 and not 3: each search starts by discarding the ids left in the array by the
    // one before.
    ASSERT_EQ(found.length(), 1);
    EXPECT_EQ(found[0], second);

    EXPECT_FALSE(kodbTextFind(&database, found, u"", nullptr, Opt::kHyperlinkDescriptions, all));
}

TEST_F(TextFindInDrawing, ReplacesInTheFirstHyperlinkOnly)
{
    KoArray<KoDbObjectId> found;
    const KoArray<KoDbObjectId> all;
    ASSERT_TRUE(
        kodbTextFind(&database, found, u"cat", u"dog", Opt::kHyperlinkDescriptions | Opt::kHyperlinkAddresses, all));
    EXPECT_EQ(firstLink(first), std::make_pair(std::string("a.html"), std::string("the dog")));
    // Address and description are both searched when both bits are set, and every occurrence in
    // them is replaced: 2cat.html becomes 2dog.html, and cat and cat becomes dog and dog.
    EXPECT_EQ(firstLink(second), std::make_pair(std::string("2dog.html"), std::string("dog and dog")));
    EXPECT_EQ(firstLink(inBlock), std::make_pair(std::string("b.html"), std::string("a cat")));
}

TEST_F(TextFindInDrawing, SearchesASelectionInItsOrder)
{
    KoArray<KoDbObjectId> found;
    KoArray<KoDbObjectId> ids;
    ids.append(second);
    ids.append(none);
    ids.append(inBlock);
    ASSERT_TRUE(kodbTextFind(&database, found, u"cat", nullptr, Opt::kHyperlinkDescriptions, ids));
    // The order is that of the selection, not of the drawing. The line without a link is passed
    // over and is no failure, and the line in the block definition is found because its id was
    // given.
    ASSERT_EQ(found.length(), 2);
    EXPECT_EQ(found[0], second);
    EXPECT_EQ(found[1], inBlock);

    // An id that opens as no entity ends the search with a failure; what was found before it stays found.
    ids.removeAll();
    ids.append(second);
    ids.append(database.layerTableId());
    ids.append(first);
    EXPECT_FALSE(kodbTextFind(&database, found, u"cat", nullptr, Opt::kHyperlinkDescriptions, ids));
    // The line behind the layer table matches too, but the search ended before reaching it.
    ASSERT_EQ(found.length(), 1);
    EXPECT_EQ(found[0], second);
}

KoDbObjectId addText(KoDbObjectId block, const char16_t* string)
{
    auto* text = new KoDbText;
    EXPECT_EQ(text->setTextString(string), Tarn::eOk);
    return appendToBlock(block, text);
}

// Also used for attributes, which open as KoDbText. The string is copied while the entity is still
// open.
std::string textOf(KoDbObjectId id)
{
    KoDbText* text = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(text, id, KoDb::kForRead), Tarn::eOk);
    const std::string string = narrow(text->textStringConst());
    EXPECT_EQ(text->close(), Tarn::eOk);
    return string;
}

TEST_F(TextFindInDrawing, ReplacesWholeWordsInTexts)
{
    const KoDbObjectId cats = addText(model, u"Cat and cat, not concatenate");
    const KoDbObjectId other = addText(paper, u"scatter");
    const KoDbObjectId defined = addText(addBlock(database, u"T"), u"cat");
    KoArray<KoDbObjectId> found;
    const KoArray<KoDbObjectId> all;
    ASSERT_TRUE(kodbTextFind(&database, found, u"cat", u"dog", Opt::kText | Opt::kWholeWords, all));
    ASSERT_EQ(found.length(), 1);
    EXPECT_EQ(found[0], cats);
    // Cat matches because case is ignored, and the replacement goes in exactly as given, without
    // taking over the capital. concatenate stays because of the whole word option.
    EXPECT_EQ(textOf(cats), "dog and dog, not concatenate");
    EXPECT_EQ(textOf(other), "scatter");
    EXPECT_EQ(textOf(defined), "cat");
    // Without the text option texts are not searched.
    ASSERT_TRUE(kodbTextFind(&database, found, u"dog", nullptr, Opt::kHyperlinkDescriptions, all));
    EXPECT_FALSE(found.contains(cats));
}

KoDbObjectId addMText(KoDbObjectId block, const char16_t* contents)
{
    auto* mtext = new KoDbMText;
    // The call gives a number and not a status; 0 is expected for every contents used here, the
    // empty one included.
    EXPECT_EQ(mtext->setContents(contents), 0);
    return appendToBlock(block, mtext);
}

std::string contentsOf(KoDbObjectId id)
{
    KoDbMText* mtext = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(mtext, id, KoDb::kForRead), Tarn::eOk);
    // contents() returns a new array that the caller must free, and null is taken as empty text.
    const std::unique_ptr<char16_t[]> contents(mtext->contents());
    EXPECT_EQ(mtext->close(), Tarn::eOk);
    return contents ? narrow(contents.get()) : std::string();
}

// The contents are written back once, when the search leaves the MText, with every code it did not touch.
TEST_F(TextFindInDrawing, ReplacesInMTextThroughItsCodes)
{
    const KoDbObjectId notes = addMText(model, u"{\\fArial|b1;ca}\\Lt one\\Ncat\\pxqc;cat");
    const KoDbObjectId other = addMText(model, u"dog");
    const KoDbObjectId empty = addMText(paper, u"");
    KoArray<KoDbObjectId> found;
    const KoArray<KoDbObjectId> all;
    ASSERT_TRUE(kodbTextFind(&database, found, u"cat", u"lion", Opt::kText, all));
    ASSERT_EQ(found.length(), 1);
    EXPECT_EQ(found[0], notes);
    // The first cat is split by the closing brace and \L: ca becomes li, and the t takes the
    // remaining on. The other two lie behind \N, which the scanner does not know, and behind a
    // paragraph code.
    EXPECT_EQ(contentsOf(notes), "{\\fArial|b1;li}\\Lon one\\Nlion\\pxqc;lion");
    EXPECT_EQ(contentsOf(other), "dog");
    EXPECT_EQ(contentsOf(empty), "");
}

// A replacement that would make the contents longer than an MText holds leaves them as they are.
TEST_F(TextFindInDrawing, LeavesMTextThatWouldGrowPastItsLimit)
{
    // These are 31990 + 3 = 31993 characters, which still fit. With the 14 of the replacement they
    // would be 32004, which do not. The MText is still reported as found.
    const std::u16string contents = std::u16string(31990, u'a') + u"cat";
    const KoDbObjectId long_ = addMText(model, contents.c_str());
    KoArray<KoDbObjectId> found;
    const KoArray<KoDbObjectId> all;
    ASSERT_TRUE(kodbTextFind(&database, found, u"cat", u"lion lion lion", Opt::kText, all));
    EXPECT_EQ(found.length(), 1);
    EXPECT_EQ(contentsOf(long_), narrow(contents));
}

// An entity that cannot be opened for write (its layer is locked) is found but keeps its text, and the search goes on.
TEST_F(TextFindInDrawing, LeavesEntitiesOnALockedLayerAsTheyAre)
{
    KoDbObjectId locked;
    {
        // The pointer closes the layer table at the end of this block, before the entities are put
        // on the new layer.
        KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForWrite);
        auto* layer = new KoDbLayerTableRecord;
        ASSERT_EQ(layer->setName(u"Locked"), Tarn::eOk);
        ASSERT_EQ(layers->add(locked, layer), Tarn::eOk);
        layer->setIsLocked(true);
        ASSERT_EQ(layer->close(), Tarn::eOk);
    }
    const KoDbObjectId notes = addMText(model, u"\\Lcat");
    const KoDbObjectId label = addText(model, u"cat");
    const KoDbObjectId free = addText(model, u"cat");
    // Both entities are opened for write while they are still on an unlocked layer. Once moved,
    // they can no longer be opened that way, which is the state under test.
    for (const KoDbObjectId id : {notes, label}) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        ASSERT_EQ(entity->setLayer(locked), Tarn::eOk);
    }
    KoArray<KoDbObjectId> found;
    const KoArray<KoDbObjectId> all;
    ASSERT_TRUE(kodbTextFind(&database, found, u"cat", u"dog", Opt::kText, all));
    // The unlocked text was added last, so finding and changing it shows that the two refusals did
    // not end the search.
    ASSERT_EQ(found.length(), 3);
    EXPECT_EQ(contentsOf(notes), "\\Lcat");
    EXPECT_EQ(textOf(label), "cat");
    EXPECT_EQ(textOf(free), "dog");
}

// Each attribute is searched behind its last match and the next from its start; the ids found are the attributes'.
TEST_F(TextFindInDrawing, ReplacesInTheAttributesOfReferences)
{
    const KoDbObjectId block = addBlock(database, u"TAGGED");
    const KoDbObjectId reference = appendToBlock(model, new KoDbBlockReference(KoGePoint3d(), block));
    std::vector<KoDbObjectId> attributes;
    {
        KoDbBlockReference* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, reference, KoDb::kForWrite), Tarn::eOk);
        // The three values cover two matches in one attribute, none, and one in the middle of a
        // word.
        for (const char16_t* value : {u"aa aa", u"none", u"xaa"}) {
            auto* attribute = new KoDbAttribute(KoGePoint3d(), value, u"TAG");
            KoDbObjectId id;
            ASSERT_EQ(opened->appendAttribute(id, attribute), Tarn::eOk);
            ASSERT_EQ(attribute->close(), Tarn::eOk);
            attributes.push_back(id);
        }
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    KoArray<KoDbObjectId> found;
    const KoArray<KoDbObjectId> all;
    ASSERT_TRUE(kodbTextFind(&database, found, u"aa", u"aaa", Opt::kAttributes, all));
    ASSERT_EQ(found.length(), 2);
    EXPECT_EQ(found[0], attributes[0]);
    EXPECT_EQ(found[1], attributes[2]);
    // aa aa becomes aaa aaa because the search goes on behind each replacement; started again at
    // the front, it would find aa in the new aaa forever.
    EXPECT_EQ(textOf(attributes[0]), "aaa aaa");
    EXPECT_EQ(textOf(attributes[1]), "none");
    EXPECT_EQ(textOf(attributes[2]), "xaaa");
    // Without the attribute option the values are not searched, and an attribute is no text of its own.
    ASSERT_TRUE(kodbTextFind(&database, found, u"aaa", nullptr, Opt::kText, all));
    // The search returned true although nothing matched: the result tells whether it ran, and only
    // the array tells whether something was found.
    EXPECT_EQ(found.length(), 0);
}

TEST(TextFindProtocols, AreRegisteredWithoutConstructors)
{
    TestHost host;
    const std::pair<KoRxClass*, const char*> protocols[] = {
        {KoDbEntityFindReplacePE::desc(), "KoDbEntityFindReplacePE"},
        {KoDbSpellCheckObjectProtocol::desc(), "KoDbSpellCheckObjectProtocol"},
    };
    for (const auto& [protocol, name] : protocols) {
        ASSERT_NE(protocol, nullptr);
        EXPECT_EQ(narrow(protocol->name()), name);
        EXPECT_TRUE(protocol->isDerivedFrom(KoRxObject::desc()));
        // A class registered without a constructor has nothing to build an object with, so
        // create() gives null.
        EXPECT_EQ(protocol->create(), nullptr);
    }
}

} // namespace
} // namespace kodb::test
