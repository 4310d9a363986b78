// Columned MText and newer contents through drawing files: the extra entities and round-trip data a save writes
// for programs that know no columns, and what a read takes back of them, in every version and both formats.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/values/value.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/entities/mtext.h>

#include "operations/composition/anno_scale_composition.h"
#include "support/temp_folder.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text_fixture.h"

#include <string>
#include <vector>

namespace kodb::test {
namespace {

std::u16string contentsOf(const KoDbMText& m)
{
    char16_t* text = m.contents();
    std::u16string copy = text;
    delete[] text;
    return copy;
}

// The MTexts of model space, in their order.
std::vector<KoDbObjectId> mtextsOf(KoDbDatabase& drawing)
{
    std::vector<KoDbObjectId> found;
    KoDbBlockTableRecord* space = nullptr;
    if (kodbOpenKoDbObject(space, drawing.currentSpaceId(), KoDb::kForRead) != Tarn::eOk)
        return found;
    KoDbBlockTableRecordIterator* it = nullptr;
    if (space->newIterator(it) == Tarn::eOk) {
        for (; !it->done(); it->step()) {
            KoDbEntity* entity = nullptr;
            if (it->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            if (KoDbMText::cast(entity))
                found.push_back(entity->objectId());
            (void)entity->close();
        }
        delete it;
    }
    (void)space->close();
    return found;
}

bool hasRoundTripData(const KoDbObject& object)
{
    resbuf* kept = object.xData(u"TARN");
    const bool any = kept != nullptr;
    (void)koutRelRb(kept);
    return any;
}

class MTextColumnsTest : public TextTest
{
protected:
    // Three static columns of width 4 and gutter 1 and height 6, top left at (1, 2): 36 words of 5 characters
    // at height 1 (3.75 wide each) fill one line a word. Reversed, the first column stands at the right. Text
    // that flows down runs its width of 14 down the page and its height of 6 across.
    KoDbObjectId addColumns(std::int32_t attachment = KoDbMText::kTopLeft, bool reversed = false,
                            KoDbMText::FlowDirection flow = KoDbMText::kLtoR)
    {
        auto m = std::make_unique<KoDbMText>();
        std::u16string text;
        for (int i = 0; i < 14; ++i)
            text += u"word" + std::u16string(1, static_cast<char16_t>(u'A' + i)) + u" ";
        text += u"\\Pend";
        mContents = text;
        EXPECT_EQ(m->setContents(text.c_str()), 0);
        EXPECT_EQ(m->setTextStyle(mStyle), Tarn::eOk);
        EXPECT_EQ(m->setTextHeight(1.0), Tarn::eOk);
        EXPECT_EQ(m->setAttachment(static_cast<KoDbMText::AttachmentPoint>(attachment)), Tarn::eOk);
        EXPECT_EQ(m->setLocation(KoGePoint3d(1, 2, 0)), Tarn::eOk);
        EXPECT_EQ(m->setWidth(20.0), Tarn::eOk);
        EXPECT_EQ(m->setStaticColumns(4.0, 1.0, 3), Tarn::eOk);
        EXPECT_EQ(m->setHeight(6.0), Tarn::eOk);
        EXPECT_EQ(m->setColumnFlowReversed(reversed), Tarn::eOk);
        EXPECT_EQ(m->setFlowDirection(flow), Tarn::eOk);
        return add(m.release());
    }

    std::u16string mContents;
};

// Read without the composition reactor, a file shows what a program without columns sees: one MText per column,
// whose texts joined give the whole text back, and the round-trip data that name them.
TEST_F(MTextColumnsTest, ASaveSplitsColumnsIntoAnMTextEachAndLeavesTheDrawingAlone)
{
    const KoDbObjectId id = addColumns();
    // A dictionary of the text's own stays its own.
    {
        KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
        ASSERT_EQ(m->createExtensionDictionary(), Tarn::eOk);
    }
    TempFolder folder;
    const std::u16string name = folder.file("split.zsf");
    ASSERT_EQ(mDrawing.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    ASSERT_EQ(mtextsOf(mDrawing).size(), 1u);
    {
        KoDbObjectPointer<KoDbMText> kept(id, KoDb::kForRead);
        ASSERT_EQ(kept.status(), Tarn::eOk);
        EXPECT_EQ(contentsOf(*kept), mContents);
        EXPECT_FALSE(hasRoundTripData(*kept));
        EXPECT_DOUBLE_EQ(kept->width(), 14.0);
    }
    KoDbCompositionReactor* reactor = annoScaleCompositionReactor();
    ASSERT_EQ(kodbCompositionManager()->unregisterReactor(reactor), Tarn::eOk);
    KoDbDatabase back(false, true);
    const Tarn::ErrorStatus read = back.readZsfFile(name.c_str());
    (void)kodbCompositionManager()->registerReactor(reactor);
    ASSERT_EQ(read, Tarn::eOk);
    const std::vector<KoDbObjectId> pieces = mtextsOf(back);
    ASSERT_EQ(pieces.size(), 3u);
    std::u16string joined;
    for (const KoDbObjectId piece : pieces) {
        KoDbObjectPointer<KoDbMText> m(piece, KoDb::kForRead);
        ASSERT_EQ(m.status(), Tarn::eOk);
        joined += contentsOf(*m);
        EXPECT_DOUBLE_EQ(m->width(), 4.0);
        EXPECT_EQ(m->extensionDictionary().isNull(), piece != pieces[0]);
    }
    EXPECT_EQ(text::plainText(joined), text::plainText(mContents));
    KoDbObjectPointer<KoDbMText> first(pieces[0], KoDb::kForRead);
    ASSERT_EQ(first.status(), Tarn::eOk);
    EXPECT_TRUE(first->location().isEqualTo(KoGePoint3d(1, 2, 0)));
    KoDbObjectPointer<KoDbMText> second(pieces[1], KoDb::kForRead);
    ASSERT_EQ(second.status(), Tarn::eOk);
    EXPECT_TRUE(second->location().isEqualTo(KoGePoint3d(6, 2, 0)));
    // The columns section names the two further columns.
    resbuf* data = first->xData(u"TARN");
    std::int32_t handles = 0;
    bool info = false;
    for (const resbuf* item = data; item; item = item->rbnext) {
        handles += item->restype == 1005 ? 1 : 0;
        info = info ||
               (item->restype == 1000 && std::u16string_view(item->resval.rstring) == u"TARN_MTEXT_COLUMN_INFO_BEGIN");
    }
    (void)koutRelRb(data);
    EXPECT_EQ(handles, 2);
    EXPECT_TRUE(info);
}

// Read with it, every version and both formats give the one MText back with its columns, and the column entities
// and round-trip data are gone; the text stands where it stood, its columns running either way, its lines across
// the page or down it.
TEST_F(MTextColumnsTest, AReadTakesTheColumnsBackInEveryVersionAndBothFormats)
{
    std::vector<KoDbObjectId> ids;
    for (const auto flow : {KoDbMText::kLtoR, KoDbMText::kTtoB})
        for (const bool reversed : {false, true})
            for (const auto attachment : {KoDbMText::kTopLeft, KoDbMText::kTopRight, KoDbMText::kMiddleCenter})
                ids.push_back(addColumns(attachment, reversed, flow));
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsfCurrent}) {
        for (const kodb::test::FileForm form : kodb::test::kFileForms) {
            SCOPED_TRACE(std::to_string(version) + " " + kodb::test::formName(form));
            TempFolder folder;
            KoDbDatabase back(false, true);
            ASSERT_TRUE(kodb::test::readBack(mDrawing, form, version, folder, back));
            ASSERT_EQ(mtextsOf(back).size(), ids.size());
            for (const KoDbObjectId id : ids) {
                KoDbObjectId backId;
                ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
                KoDbObjectPointer<KoDbMText> read(backId, KoDb::kForRead);
                ASSERT_EQ(read.status(), Tarn::eOk);
                EXPECT_EQ(contentsOf(*read), mContents);
                KoDbMText::ColumnType type = KoDbMText::kNoColumns;
                std::int32_t count = 0;
                double width = 0.0;
                double gutter = 0.0;
                ASSERT_EQ(read->getColumnType(type), Tarn::eOk);
                ASSERT_EQ(read->getColumnCount(count), Tarn::eOk);
                ASSERT_EQ(read->getColumnWidth(width), Tarn::eOk);
                ASSERT_EQ(read->getColumnGutterWidth(gutter), Tarn::eOk);
                EXPECT_EQ(type, KoDbMText::kStaticColumns);
                EXPECT_EQ(count, 3);
                EXPECT_DOUBLE_EQ(width, 4.0);
                EXPECT_DOUBLE_EQ(gutter, 1.0);
                EXPECT_DOUBLE_EQ(read->width(), 14.0);
                EXPECT_DOUBLE_EQ(read->height(), 6.0);
                EXPECT_TRUE(read->location().isEqualTo(KoGePoint3d(1, 2, 0)));
                EXPECT_FALSE(hasRoundTripData(*read));
            }
        }
    }
}

// Text that flows down runs its columns down the page: exploded, each column is an MText of the column's width
// down and the text's height across, standing where the text showed it.
TEST_F(MTextColumnsTest, AnExplodedColumnOfTextThatFlowsDownStandsWhereItWasShown)
{
    const KoDbObjectId id = addColumns(KoDbMText::kTopLeft, false, KoDbMText::kTtoB);
    KoDbObjectPointer<KoDbMText> m(id, KoDb::kForRead);
    KoArray<KoDbEntity*> exploded;
    ASSERT_EQ(m->explode(exploded), Tarn::eOk);
    ASSERT_GE(exploded.length(), 2);
    for (int i = 0; i < exploded.length(); ++i) {
        SCOPED_TRACE(i);
        const KoDbMText* piece = KoDbMText::cast(exploded[i]);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->flowDirection(), KoDbMText::kTtoB);
        EXPECT_DOUBLE_EQ(piece->width(), 4.0);
        EXPECT_DOUBLE_EQ(piece->height(), 6.0);
        EXPECT_TRUE(piece->location().isEqualTo(KoGePoint3d(1, 2 - 5.0 * i, 0)))
            << piece->location().x << ", " << piece->location().y;
    }
    for (KoDbEntity* piece : exploded)
        delete piece;
}

// The field's code with its children written in, its text, and the texts its children show.
struct FieldState
{
    std::u16string code;
    std::u16string text;
    std::vector<std::u16string> shown;
};

FieldState fieldOf(const KoDbObject& object)
{
    FieldState state;
    KoDbField* field = nullptr;
    if (object.getField(u"TEXT", field, KoDb::kForRead) != Tarn::eOk)
        return state;
    state.code = field->getFieldCode(KoDbField::kFieldCode | KoDbField::kAddMarkers);
    state.text = field->getFieldCode(KoDbField::kEvaluatedText);
    for (std::int32_t i = 0; i < field->childCount(); ++i) {
        KoDbField* child = nullptr;
        if (field->getChild(i, child, KoDb::kForRead) != Tarn::eOk)
            continue;
        state.shown.emplace_back(child->getValue());
        if (!child->objectId().isNull())
            (void)child->close();
    }
    if (!field->objectId().isNull())
        (void)field->close();
    return state;
}

class MTextFieldColumnsTest : public MTextColumnsTest
{
protected:
    // The columned text with fields in place of some words; each field shows its words, so the text lays out as
    // the plain one does. Answers the id; mContents is the text shown, mCode the field's code.
    KoDbObjectId addWithFields(const std::vector<std::pair<std::u16string, std::u16string>>& fields)
    {
        const KoDbObjectId id = addColumns();
        std::u16string code = mContents;
        for (const auto& [words, name] : fields)
            code.replace(code.find(words), words.size(), u"%<\\AcVar " + name + u">%");
        KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
        EXPECT_EQ(m->setContents(code.c_str()), 0);
        KoDbField* field = nullptr;
        EXPECT_EQ(m->getField(u"TEXT", field, KoDb::kForWrite), Tarn::eOk);
        if (!field)
            return id;
        EXPECT_EQ(field->childCount(), static_cast<std::int32_t>(fields.size()));
        for (std::int32_t i = 0; i < field->childCount(); ++i) {
            KoDbField* child = nullptr;
            EXPECT_EQ(field->getChild(i, child, KoDb::kForWrite), Tarn::eOk);
            const KoValue value(fields[static_cast<std::size_t>(i)].first.c_str());
            EXPECT_EQ(child->setValue(&value), Tarn::eOk);
            EXPECT_EQ(child->setEvaluationStatus(KoDbField::kSuccess), Tarn::eOk);
            EXPECT_EQ(child->close(), Tarn::eOk);
        }
        EXPECT_EQ(field->close(), Tarn::eOk);
        EXPECT_EQ(contentsOf(*m), mContents);
        mCode = fieldOf(*m).code;
        return id;
    }

    std::u16string mCode;
};

// A text whose field gives it its contents is split as its field's code: each column gets a field of its own with
// its share of the code, whose children keep their values; a field that a column's end cuts stays whole in the
// column where it starts. A read joins the codes again into the text's one field.
TEST_F(MTextFieldColumnsTest, AFieldIsSplitWithItsColumnsAndJoinedAgain)
{
    // Four words fill a column: "wordD wordE" is cut by the first column's end, "wordI" stands in the third.
    const KoDbObjectId id = addWithFields({{u"wordD wordE", u"Pair"}, {u"wordI", u"Single"}});
    TempFolder folder;
    const std::u16string name = folder.file("fields.zsf");
    ASSERT_EQ(mDrawing.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbMText> kept(id, KoDb::kForRead);
        EXPECT_EQ(contentsOf(*kept), mContents);
        EXPECT_EQ(fieldOf(*kept).code, mCode);
    }

    KoDbCompositionReactor* reactor = annoScaleCompositionReactor();
    ASSERT_EQ(kodbCompositionManager()->unregisterReactor(reactor), Tarn::eOk);
    KoDbDatabase pieces(false, true);
    const Tarn::ErrorStatus read = pieces.readZsfFile(name.c_str());
    (void)kodbCompositionManager()->registerReactor(reactor);
    ASSERT_EQ(read, Tarn::eOk);
    const std::vector<KoDbObjectId> columns = mtextsOf(pieces);
    ASSERT_EQ(columns.size(), 3u);
    std::u16string joined;
    std::vector<std::u16string> shown;
    std::int32_t withPair = 0;
    for (const KoDbObjectId column : columns) {
        KoDbObjectPointer<KoDbMText> m(column, KoDb::kForRead);
        ASSERT_EQ(m.status(), Tarn::eOk);
        const FieldState field = fieldOf(*m);
        ASSERT_FALSE(field.code.empty());
        // Each column shows its own field's text.
        EXPECT_EQ(contentsOf(*m), field.text);
        withPair += field.code.find(u"AcVar Pair") != std::u16string::npos ? 1 : 0;
        shown.insert(shown.end(), field.shown.begin(), field.shown.end());
        joined += contentsOf(*m);
    }
    EXPECT_EQ(withPair, 1);
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"wordD wordE", u"wordI"}));
    EXPECT_EQ(text::plainText(joined), text::plainText(mContents));

    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    ASSERT_EQ(mtextsOf(back).size(), 1u);
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbMText> whole(backId, KoDb::kForRead);
    ASSERT_EQ(whole.status(), Tarn::eOk);
    EXPECT_EQ(contentsOf(*whole), mContents);
    const FieldState field = fieldOf(*whole);
    EXPECT_EQ(field.code, mCode);
    EXPECT_EQ(field.shown, (std::vector<std::u16string>{u"wordD wordE", u"wordI"}));
    EXPECT_DOUBLE_EQ(whole->width(), 14.0);
}

// Exploded, each column keeps its share of the field.
TEST_F(MTextFieldColumnsTest, AnExplodedColumnKeepsItsShareOfTheField)
{
    const KoDbObjectId id = addWithFields({{u"wordI", u"Single"}});
    KoDbObjectPointer<KoDbMText> m(id, KoDb::kForRead);
    KoArray<KoDbEntity*> exploded;
    ASSERT_EQ(m->explode(exploded), Tarn::eOk);
    ASSERT_EQ(exploded.length(), 3);
    std::int32_t withSingle = 0;
    std::u16string joined;
    for (KoDbEntity* piece : exploded) {
        const FieldState field = fieldOf(*piece);
        EXPECT_FALSE(field.code.empty());
        if (field.code.find(u"AcVar Single") != std::u16string::npos) {
            ++withSingle;
            EXPECT_EQ(field.shown, std::vector<std::u16string>{u"wordI"});
        }
        joined += contentsOf(*KoDbMText::cast(piece));
        delete piece;
    }
    EXPECT_EQ(withSingle, 1);
    EXPECT_EQ(text::plainText(joined), text::plainText(mContents));
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// Codes that a version cannot hold are written in its form; the whole contents wait beside them and come back.
TEST_F(TextTest, NewerContentsComeBackFromEveryVersionAndBothFormats)
{
    const std::u16string contents = u"{\\pxqc;AB}\\PCD\\NEF";
    auto made = std::make_unique<KoDbMText>();
    ASSERT_EQ(made->setContents(contents.c_str()), 0);
    ASSERT_EQ(made->setTextStyle(mStyle), Tarn::eOk);
    ASSERT_EQ(made->setWidth(20.0), Tarn::eOk);
    const KoDbObjectId id = add(made.release());
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsfCurrent}) {
        for (const kodb::test::FileForm form : kodb::test::kFileForms) {
            SCOPED_TRACE(std::to_string(version) + " " + kodb::test::formName(form));
            TempFolder folder;
            KoDbDatabase back(false, true);
            ASSERT_TRUE(kodb::test::readBack(mDrawing, form, version, folder, back));
            KoDbObjectId backId;
            ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
            KoDbObjectPointer<KoDbMText> read(backId, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            EXPECT_EQ(contentsOf(*read), contents);
            EXPECT_TRUE(read->extensionDictionary().isNull());
        }
    }
}

// Characters that the older form writes as escapes, and the reading resolves again, leave the contents unchanged:
// the whole contents come back beside them.
TEST_F(TextTest, NewerContentsWithCharactersBeyondASCIIComeBackFromOlderVersions)
{
    const std::vector<std::u16string> contents = {u"\\pxqc;\u00e9A", u"{\\pxqc;\u00b0\\H2x;}\\P\u00b1",
                                                  u"\\pi1,l2;\u00e9\u0416\u65e5"};
    std::vector<KoDbObjectId> ids;
    for (const std::u16string& text : contents) {
        auto made = std::make_unique<KoDbMText>();
        ASSERT_EQ(made->setContents(text.c_str()), 0);
        ASSERT_EQ(made->setTextStyle(mStyle), Tarn::eOk);
        ASSERT_EQ(made->setWidth(20.0), Tarn::eOk);
        ids.push_back(add(made.release()));
    }
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007}) {
        for (const kodb::test::FileForm form : kodb::test::kFileForms) {
            SCOPED_TRACE(std::to_string(version) + " " + kodb::test::formName(form));
            TempFolder folder;
            KoDbDatabase back(false, true);
            ASSERT_TRUE(kodb::test::readBack(mDrawing, form, version, folder, back));
            for (std::size_t i = 0; i < ids.size(); ++i) {
                KoDbObjectId backId;
                ASSERT_EQ(back.getKoDbObjectId(backId, false, ids[i].handle()), Tarn::eOk);
                KoDbObjectPointer<KoDbMText> read(backId, KoDb::kForRead);
                ASSERT_EQ(read.status(), Tarn::eOk);
                EXPECT_EQ(contentsOf(*read), contents[i]);
            }
        }
    }
}

// The form written and the record kept, as a save prepares them; contents changed since stay as they are.
TEST_F(TextTest, ContentsEditedByAnotherProgramKeepTheirEdit)
{
    auto made = std::make_unique<KoDbMText>();
    ASSERT_EQ(made->setContents(u"AB\\NCD"), 0);
    ASSERT_EQ(made->setTextStyle(mStyle), Tarn::eOk);
    const KoDbObjectId id = add(made.release());
    struct Case
    {
        bool edited;
        const char16_t* after;
    };
    for (const Case c : {Case{false, u"AB\\NCD"}, Case{true, u"edited"}}) {
        KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
        ASSERT_EQ(m.status(), Tarn::eOk);
        KoDbImpMText& imp = *m->mtextImp();
        ASSERT_TRUE(decomposeSingleMText(*m.object(), KoDb::kZsfCurrent));
        // Version 3 knows no column break: a paragraph end stands for it.
        EXPECT_EQ(imp.saveContents, u"AB\\PCD");
        ASSERT_FALSE(m->extensionDictionary().isNull());
        // As a read finds it: the contents are what the file held, or what another program made of them.
        imp.contents = c.edited ? u"edited" : imp.saveContents;
        imp.saveContents.clear();
        restoreFullContents(imp, KoDb::kZsfCurrent);
        EXPECT_EQ(imp.contents, c.after);
        EXPECT_TRUE(m->extensionDictionary().isNull());
    }
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// Exploding a text of three columns gives three MTexts without columns, each at its column, none of them sharing
// the dictionary of the text.
TEST_F(MTextColumnsTest, AnExplodeGivesAnMTextPerColumn)
{
    const KoDbObjectId id = addColumns();
    KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
    ASSERT_EQ(m.status(), Tarn::eOk);
    ASSERT_EQ(m->createExtensionDictionary(), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(m->explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 3);
    std::u16string joined;
    for (int i = 0; i < pieces.length(); ++i) {
        const std::unique_ptr<KoDbEntity> piece(pieces[i]);
        const auto* column = KoDbMText::cast(piece.get());
        ASSERT_TRUE(column);
        KoDbMText::ColumnType type = KoDbMText::kStaticColumns;
        ASSERT_EQ(column->getColumnType(type), Tarn::eOk);
        EXPECT_EQ(type, KoDbMText::kNoColumns);
        EXPECT_TRUE(column->extensionDictionary().isNull());
        EXPECT_TRUE(column->location().isEqualTo(KoGePoint3d(1 + 5.0 * i, 2, 0)));
        joined += text::plainText(contentsOf(*column));
    }
    EXPECT_NE(joined.find(u"wordA"), std::u16string::npos);
    EXPECT_NE(joined.find(u"end"), std::u16string::npos);
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// A save for a release before paragraph values writes the tab and the indent as spaces.
TEST_F(TextTest, ASaveForAnOldReleaseWritesTabsAndIndentsAsSpaces)
{
    auto made = std::make_unique<KoDbMText>();
    ASSERT_EQ(made->setContents(u"\\pxi2;A\tB"), 0);
    ASSERT_EQ(made->setTextStyle(mStyle), Tarn::eOk);
    ASSERT_EQ(made->setWidth(20.0), Tarn::eOk);
    const KoDbObjectId id = add(made.release());
    KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
    ASSERT_EQ(m.status(), Tarn::eOk);
    KoDbImpMText& imp = *m->mtextImp();
    ASSERT_TRUE(decomposeSingleMText(*m.object(), KoDb::kZsf2000));
    EXPECT_EQ(imp.saveContents.find(u'\t'), std::u16string::npos);
    EXPECT_EQ(imp.saveContents.find(u"\\p"), std::u16string::npos);
    // The indent is one space stretched to it, before the text.
    EXPECT_LT(imp.saveContents.find(u' '), imp.saveContents.find(u'A'));
    EXPECT_EQ(imp.saveContents.substr(0, 3), u"{\\W");
}

} // namespace
} // namespace kodb::test
