/*
 * Exercises KoDbMLeaderStyle from single setters up to whole drawings: value checks, the style a
 * new drawing holds, and the way back from undo, clones, drawing files and exchange files.
 * changeEverything and expectChanged belong together: the first writes a set of properties, the
 * second reads the same set back, so a property added to one needs its line in the other. Each
 * test builds a TestHost before any style or database. Tests on a stored style close it, by ending
 * the scope of its KoDbObjectPointer, before they undo or save.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/leader_styles/mleader_style.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

TEST(MLeaderStyles, SettersGuardTheirValues)
{
    kodb::test::TestHost host;
    KoDbMLeaderStyle style;
    EXPECT_EQ(style.bitFlags(), 0u);
    EXPECT_EQ(style.description(), nullptr);
    // Zero is a valid limit but one is not, and the refused call leaves the stored 0 in place.
    EXPECT_EQ(style.setMaxLeaderSegmentsPoints(0), Tarn::eOk);
    EXPECT_EQ(style.setMaxLeaderSegmentsPoints(1), Tarn::eInvalidInput);
    EXPECT_EQ(style.maxLeaderSegmentsPoints(), 0);
    // 12 is the highest constraint accepted here and 13 the first one refused.
    EXPECT_EQ(style.setFirstSegmentAngleConstraint(12), Tarn::eOk);
    EXPECT_EQ(style.firstSegmentAngleConstraint(), 12);
    EXPECT_EQ(style.setFirstSegmentAngleConstraint(13), Tarn::eInvalidInput);
    // Attachments are kept separately per second argument: setting 3 without one leaves the value
    // under 2 at its initial 6, and setting 4 under 2 leaves the plain one at 3.
    EXPECT_EQ(style.setTextAttachmentType(3), Tarn::eOk);
    EXPECT_EQ(style.textAttachmentType(2), 6);
    EXPECT_EQ(style.setTextAttachmentType(4, 2), Tarn::eOk);
    EXPECT_EQ(style.textAttachmentType(), 3);
    // The setters above raise this flag; nothing in the test sets it directly.
    EXPECT_TRUE(style.overwritePropChanged());
    kodb::platform::Guid* none = nullptr;
    EXPECT_EQ(style.getClassID(none), Tarn::eNullPtr);
}

TEST(MLeaderStyles, ANewDrawingHoldsTheStandardStyle)
{
    kodb::test::TestHost host;
    // The first argument asks for a drawing with its standard contents, which is why the style can
    // be opened at once. Databases that are filled from a file pass false instead.
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbMLeaderStyle> standard(database.mleaderstyle(), KoDb::kForRead);
    // This must be an ASSERT, because the lines below dereference the pointer.
    ASSERT_EQ(standard.status(), Tarn::eOk);
    EXPECT_EQ(std::u16string(standard->description()), u"Standard");
    EXPECT_EQ(standard->landingGap(), 0.09);
    EXPECT_EQ(standard->textAttachmentType(1), 1);
    EXPECT_TRUE(standard->leaderLineColor().isByBlock());
    // The line type is the id of this drawing's own by-block record, not a null id.
    EXPECT_EQ(standard->leaderLineTypeId(), database.byBlockLinetype());
    // getName hands over a new array that the caller frees with delete[], while description() is
    // only read and never freed here.
    char16_t* name = nullptr;
    ASSERT_EQ(standard->getName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"Standard");
    delete[] name;

    KoDbMLeaderStyle second;
    KoDbObjectId id;
    // Both posts must fail, the first because the drawing already holds a style under that name,
    // so the style stays a plain local object.
    EXPECT_EQ(second.postMLeaderStyleToDb(&database, u"Standard", id), Tarn::eDuplicateKey);
    EXPECT_EQ(second.postMLeaderStyleToDb(nullptr, u"Other", id), Tarn::eNoDatabase);
}

TEST(MLeaderStyles, TheExchangeRecordJoinsSplitContents)
{
    kodb::test::TestHost host;
    KoDbMLeaderStyle source;
    // These two values come early in the record and show that the groups appended below do not
    // disturb the fields before them.
    ASSERT_EQ(source.setDescription(u"arrows"), Tarn::eOk);
    ASSERT_EQ(source.setBreakSize(0.5), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(source.ztxOutFields(&out), Tarn::eOk);
    resbuf* written = out.getResBufChain();
    // The record from its subclass marker on, with the contents split over two groups.
    resbuf* chain = written;
    // The reader is to start at the marker, so the groups before it are skipped. chain then points
    // into the middle of the list, and written must be kept as the head to release.
    while (chain && chain->restype != 100)
        chain = chain->rbnext;
    ASSERT_NE(chain, nullptr);
    // The extra groups go behind the last node. Once linked there they belong to the same list, so
    // the single release of written frees them too.
    resbuf* tail = chain;
    while (tail->rbnext)
        tail = tail->rbnext;
    tail->rbnext = koutBuildList(300, u"first ", 300, u"second", 0);
    KoDbMLeaderStyle read;
    BagInFiler in(chain, nullptr);
    in.haltAtClassBoundries(true);
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
    // Released only after the read, since the filer walks these nodes, and before the checks, so
    // the style must hold its own copies of the strings.
    koutRelRb(written);
    EXPECT_EQ(read.breakSize(), 0.5);
    EXPECT_EQ(std::u16string(read.description()), u"arrows");
    // The joined contents are observed by writing the style out again.
    BagOutFiler again;
    ASSERT_EQ(read.ztxOutFields(&again), Tarn::eOk);
    resbuf* rewritten = again.getResBufChain();
    std::u16string contents;
    // Groups are concatenated in their order, so the check holds whether the style writes its
    // contents as one group or several: "first " and "second" give "first second".
    for (const resbuf* item = rewritten; item; item = item->rbnext)
        if (item->restype == 300)
            contents += item->resval.rstring;
    koutRelRb(rewritten);
    EXPECT_EQ(contents, u"first second");
}

} // namespace

namespace {

// Sets sixteen properties that expectChanged later reads back. The style must be open for write,
// and both callers pass a line type from the style's own drawing. The ASSERT macros leave only
// this helper when a setter fails; the caller goes on and expectChanged then reports the value
// that was not set.
void changeEverything(KoDbMLeaderStyle& style, KoDbObjectId linetype)
{
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(style.setContentType(1), Tarn::eOk);
    ASSERT_EQ(style.setDrawLeaderOrderType(1), Tarn::eOk);
    ASSERT_EQ(style.setMaxLeaderSegmentsPoints(5), Tarn::eOk);
    ASSERT_EQ(style.setSecondSegmentAngleConstraint(3), Tarn::eOk);
    ASSERT_EQ(style.setLeaderLineType(2), Tarn::eOk);
    ASSERT_EQ(style.setLeaderLineColor(red), Tarn::eOk);
    ASSERT_EQ(style.setLeaderLineTypeId(linetype), Tarn::eOk);
    ASSERT_EQ(style.setLeaderLineWeight(30), Tarn::eOk);
    ASSERT_EQ(style.setEnableLanding(false), Tarn::eOk);
    ASSERT_EQ(style.setDoglegLength(7.0), Tarn::eOk);
    // Stored under 2, so expectChanged has to read it with that argument; the plain getter would
    // not show it.
    ASSERT_EQ(style.setTextAttachmentType(5, 2), Tarn::eOk);
    ASSERT_EQ(style.setTextAlignAlwaysLeft(true), Tarn::eOk);
    // The three factors differ, so a mix-up of the axes shows: only the last one may come back as
    // the 4.0 that is checked.
    ASSERT_EQ(style.setBlockScale(KoGeScale3d(2.0, 3.0, 4.0)), Tarn::eOk);
    ASSERT_EQ(style.setBlockConnectionType(1), Tarn::eOk);
    ASSERT_EQ(style.setAnnotative(true), Tarn::eOk);
    ASSERT_EQ(style.setBreakSize(0.75), Tarn::eOk);
}

// Uses EXPECT throughout so that one run reports each property that was lost, not just the first.
// The doubles are compared exactly, which the chosen values allow because each has an exact binary
// form.
void expectChanged(const KoDbMLeaderStyle& style, KoDbObjectId linetype)
{
    EXPECT_EQ(style.contentType(), 1);
    EXPECT_EQ(style.drawLeaderOrderType(), 1);
    EXPECT_EQ(style.maxLeaderSegmentsPoints(), 5);
    EXPECT_EQ(style.secondSegmentAngleConstraint(), 3);
    EXPECT_EQ(style.leaderLineType(), 2);
    EXPECT_EQ(style.leaderLineColor().colorIndex(), 1);
    // Handles are compared, not ids: a style read from a file lives in another database, where the
    // same line type has a different id but keeps its handle.
    EXPECT_EQ(style.leaderLineTypeId().handle(), linetype.handle());
    EXPECT_EQ(style.leaderLineWeight(), 30);
    EXPECT_FALSE(style.enableLanding());
    EXPECT_EQ(style.doglegLength(), 7.0);
    EXPECT_EQ(style.textAttachmentType(2), 5);
    EXPECT_TRUE(style.textAlignAlwaysLeft());
    EXPECT_EQ(style.blockScale().sz, 4.0);
    EXPECT_EQ(style.blockConnectionType(), 1);
    EXPECT_TRUE(style.annotative());
    EXPECT_EQ(style.breakSize(), 0.75);
}

} // namespace

TEST(MLeaderStyles, AChangedStyleSurvivesUndoCopiesAndDrawingFiles)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = database.mleaderstyle();
    const KoDbObjectId linetype = database.continuousLinetype();
    // Undo is forced on before the first change, so that there is something to roll back, and only
    // then is the controller fetched.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // Marks the start of a command. All the setters called after it form one step, which
    // undoCommand(1) takes back together.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        // The inner scope closes the style before the undo, which has to restore the same object.
        KoDbObjectPointer<KoDbMLeaderStyle> style(id, KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        changeEverything(*style, linetype);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbMLeaderStyle> style(id, KoDb::kForWrite);
        // changeEverything never touches the landing gap, so this checks that undo leaves it
        // alone. The next two values were changed, from true to false and from 0.125 to 0.75, and
        // must be back.
        EXPECT_EQ(style->landingGap(), 0.09);
        EXPECT_TRUE(style->enableLanding());
        EXPECT_EQ(style->breakSize(), 0.125);
        // The undo took the changes away, so they are made again for the clone and for the files
        // below.
        changeEverything(*style, linetype);
        // clone() returns an object owned by the caller and outside any drawing, hence the
        // unique_ptr.
        std::unique_ptr<KoRxObject> copy(style->clone());
        ASSERT_NE(KoDbMLeaderStyle::cast(copy.get()), nullptr);
        expectChanged(*KoDbMLeaderStyle::cast(copy.get()), linetype);
    }

    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        // Starts without standard contents, so the style found below can only come from the file.
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId backId;
        // An id is valid only in its own database; the handle is what identifies the style in the
        // one read back.
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbMLeaderStyle> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        // The style carries the version marker that it was stamped with when it was made, so an older file gives
        // back every field.
        expectChanged(*read, linetype);
    }
}

#include <kodb/formats/ztx/ztx_file.h>

TEST(MLeaderStyles, AChangedStyleSurvivesExchangeFilesOfEveryVersion)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = database.mleaderstyle();
    const KoDbObjectId linetype = database.continuousLinetype();
    {
        // The scope ends before the export so that the style is closed when it is written.
        KoDbObjectPointer<KoDbMLeaderStyle> style(id, KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        changeEverything(*style, linetype);
        ASSERT_EQ(style->setDescription(u"changed"), Tarn::eOk);
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-mleader-styles-ztx";
    std::filesystem::create_directories(folder);
    // Pairs of version and maintenance number, cast to their enums at the call. Each pair runs
    // with both precisions, ten passes in all.
    const std::pair<int, int> versions[] = {{27, 53}, {25, 104}, {23, 18}, {21, 0}, {18, 0}};
    for (const auto& [version, maintenance] : versions) {
        // expectChanged compares doubles exactly, so values such as 0.75 must survive unrounded
        // under both settings.
        for (const int precision : {16, -1}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " precision " << precision);
            // The passes share one file name, so each one overwrites the file of the pass before
            // and reads back what it has just written.
            const std::u16string name = (folder / "styles.ztx").u16string();
            ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), precision,
                                          static_cast<KoDb::KoDbZsfVersion>(version),
                                          static_cast<KoDb::MaintenanceReleaseVersion>(maintenance)),
                      Tarn::eOk);
            KoDbDatabase back(false, true);
            ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
            KoDbObjectId backId;
            ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
            KoDbObjectPointer<KoDbMLeaderStyle> read(backId, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            expectChanged(*read, linetype);
            EXPECT_EQ(std::u16string(read->description()), u"changed");
        }
    }
    // Each database read from the folder has gone out of scope with its pass by now.
    std::filesystem::remove_all(folder);
}

#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/text/entities/mtext.h>

// The template text takes only its contents and width from the text it is given; the rest stays the style's,
// and its attachment follows the style's text alignment.
TEST(MLeaderStyles, TheTemplateTextKeepsTheStylesLook)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbMLeaderStyle> style(database.mleaderstyle(), KoDb::kForWrite);
    ASSERT_EQ(style.status(), Tarn::eOk);
    KoDbMText given;
    ASSERT_EQ(given.setContents(u"tag"), Tarn::eOk);
    ASSERT_EQ(given.setWidth(12.0), Tarn::eOk);
    // Height 9.0 and the bottom right attachment are there to be ignored: the template must show
    // neither of them.
    ASSERT_EQ(given.setTextHeight(9.0), Tarn::eOk);
    ASSERT_EQ(given.setAttachment(KoDbMText::kBottomRight), Tarn::eOk);
    ASSERT_EQ(style->setDefaultMText(&given), Tarn::eOk);
    // Set after the default text, so the 0.5 checked below can only be the style's height and not
    // the 9.0 of the given text.
    ASSERT_EQ(style->setTextHeight(0.5), Tarn::eOk);
    // Alignments 0, 1 and 2 give the left, centre and right attachment, each in the top row,
    // although the given text was attached at the bottom.
    const struct
    {
        std::int32_t alignment;
        KoDbMText::AttachmentPoint attachment;
    } cases[] = {{0, KoDbMText::kTopLeft}, {1, KoDbMText::kTopCenter}, {2, KoDbMText::kTopRight}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        ASSERT_EQ(style->setTextAlignmentType(c.alignment), Tarn::eOk);
        // Fetched anew in each pass because it must reflect the alignment just set. The caller
        // owns the returned text.
        std::unique_ptr<KoDbMText> text(style->defaultMText());
        ASSERT_NE(text, nullptr);
        // contents() returns an array that the caller frees with delete[].
        char16_t* contents = text->contents();
        EXPECT_EQ(std::u16string(contents), u"tag");
        delete[] contents;
        EXPECT_EQ(text->width(), 12.0);
        EXPECT_EQ(text->textHeight(), 0.5);
        EXPECT_EQ(text->attachment(), c.attachment);
        EXPECT_EQ(text->textStyle(), style->textStyleId());
    }
}

TEST(MLeaderStyles, ArrowheadsAndBlocksAreNamed)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The block is named with a capital letter and looked up below as "tag", so the lookup must
    // ignore case.
    const KoDbObjectId tag = kodb::test::addBlock(database, u"Tag");
    KoDbObjectPointer<KoDbMLeaderStyle> style(database.mleaderstyle(), KoDb::kForWrite);
    ASSERT_EQ(style.status(), Tarn::eOk);

    // A predefined arrowhead that the drawing lacks is made.
    KoDbObjectId dot;
    // The failure here proves that the drawing lacks the arrowhead, so the same lookup succeeding
    // after the setter shows that the setter made it.
    EXPECT_EQ(KoDmUtil::findArrowId(u"_DOT", dot, &database), Tarn::eKeyNotFound);
    ASSERT_EQ(style->setArrowSymbolId(u"_DOT"), Tarn::eOk);
    ASSERT_EQ(KoDmUtil::findArrowId(u"_DOT", dot, &database), Tarn::eOk);
    EXPECT_EQ(style->arrowSymbolId(), dot);
    EXPECT_TRUE(style->overwritePropChanged());
    // A name that is no arrowhead changes nothing.
    EXPECT_NE(style->setArrowSymbolId(u"NoSuchArrow"), Tarn::eOk);
    EXPECT_EQ(style->arrowSymbolId(), dot);

    ASSERT_EQ(style->setBlockId(u"tag"), Tarn::eOk);
    EXPECT_EQ(style->blockId(), tag);
    // Unlike an unknown arrowhead, an unknown block name is accepted and clears the id. The block
    // set just before makes the change to null visible.
    ASSERT_EQ(style->setBlockId(u"Missing"), Tarn::eOk);
    EXPECT_TRUE(style->blockId().isNull());
}
