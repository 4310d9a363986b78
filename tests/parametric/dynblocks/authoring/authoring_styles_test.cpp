/*
 * Exercises the utilities that keep the hidden text styles, linetype and dimension styles
 * authoring entities are drawn with. Tests that need records build a host and a database, make
 * that database the working one, and call findOrCreateRecord on a utility; the results are then
 * read back through the record's id. The working database and the host preferences are shared
 * state, so the tests set them for their own run and put them back. Utilities of one kind share a
 * record within a database, which is why several tests hold two or more at once and compare ids or
 * watch one's setErased through another.
 */
#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/authoring_styles.h>
#include <kodb/parametric/dynblocks/grip_entities.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The host's parameter-font setting for the time of a scope.
class FontSetting
{
public:
    // The names are comma-separated, and may be at most one character shorter than the preference
    // array so that a terminator remains.
    explicit FontSetting(const char16_t* fonts)
    {
        KoDbHostPreferences* preferences = getPrefsVariable();
        std::copy(std::begin(preferences->parameterFonts), std::end(preferences->parameterFonts), mSaved);
        // The copy below leaves out the terminator, so these zeros end the new text. Without them
        // a short setting such as "," would be followed by the tail of the longer one it replaced.
        std::fill(std::begin(preferences->parameterFonts), std::end(preferences->parameterFonts), u'\0');
        std::char_traits<char16_t>::copy(preferences->parameterFonts, fonts, std::char_traits<char16_t>::length(fonts));
    }
    // Puts back the whole array, terminator and all. Nested settings must end in reverse order,
    // which scoping gives.
    ~FontSetting() { std::copy(std::begin(mSaved), std::end(mSaved), getPrefsVariable()->parameterFonts); }

private:
    char16_t mSaved[64];
};

// Reads the font file name of a text style, or its big font name when big is true. The last
// argument of the open admits erased records, since the styles are often erased while unused.
std::u16string fileOf(KoDbObjectId id, bool big)
{
    KoDbTextStyleTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, id, KoDb::kForRead, true) != Tarn::eOk)
        return u"(not open)";
    const char16_t* name = nullptr;
    (void)(big ? record->bigFontFileName(name) : record->fileName(name));
    // Copied before the close, so the answer doesn't hang on a pointer obtained from the open
    // record.
    const std::u16string text = name ? name : u"";
    (void)record->close();
    return text;
}

// An id that cannot be opened also answers false, so a true answer is the one that proves the
// record was reached.
bool isErased(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
        return false;
    const bool erased = object->isErased();
    (void)object->close();
    return erased;
}

// A parameter's label style is lent out unerased, stays so while the utilities erase their records, and is erased
// again when it is given back; an action entity lends the action style, other entities none.
TEST(AuthoringStyles, AnEntitysTextStyleIsLentOutUntilItIsGivenBack)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbBlockLinearParameterEntity parameter;
    KoDbBlockMoveActionEntity action;
    KoDbObjectId lent;
    // No utility has made the record yet: the request fails and the id stays null. Passing false
    // borrows the style; passing true, further down, gives it back.
    EXPECT_EQ(kodbGetAuthoringEntityTextStyle(&parameter, lent, false), Tarn::eKeyNotFound);
    EXPECT_TRUE(lent.isNull());
    KoDbBlockXYGripEntity grip;
    EXPECT_EQ(kodbGetAuthoringEntityTextStyle(&grip, lent, false), Tarn::eInvalidInput);
    {
        // The inner scope ends both utilities while their database is still alive and still the
        // working one.
        KoAeTextStyleUtil labels;
        KoAeActionTextStyleUtil actionLabels;
        ASSERT_TRUE(labels.findOrCreateRecord());
        ASSERT_TRUE(actionLabels.findOrCreateRecord());
        labels.setErased(true);
        actionLabels.setErased(true);
        ASSERT_EQ(kodbGetAuthoringEntityTextStyle(&parameter, lent, false), Tarn::eOk);
        EXPECT_EQ(lent, labels.recordId());
        EXPECT_FALSE(isErased(lent));
        // The loan outranks the utility: this erase is asked for while the style is lent, and the
        // record must stay usable.
        labels.setErased(true);
        EXPECT_FALSE(isErased(lent));
        ASSERT_EQ(kodbGetAuthoringEntityTextStyle(&parameter, lent, true), Tarn::eOk);
        EXPECT_TRUE(isErased(lent));

        ASSERT_EQ(kodbGetAuthoringEntityTextStyle(&action, lent, false), Tarn::eOk);
        EXPECT_EQ(lent, actionLabels.recordId());
        EXPECT_FALSE(isErased(lent));
        ASSERT_EQ(kodbGetAuthoringEntityTextStyle(&action, lent, true), Tarn::eOk);
        EXPECT_TRUE(isErased(lent));
        // Given back, the record follows its utility again.
        actionLabels.setErased(false);
        actionLabels.setErased(true);
        EXPECT_TRUE(isErased(lent));
    }
    // The database is declared after the host and so destroyed first; clearing the pointer keeps
    // the host from holding a dead drawing.
    host.setWorkingDatabase(nullptr);
}

// Authoring sizes follow the host's size setting over 12.
TEST(AuthoringStyles, ParameterSizesScaleWithTheHostsSetting)
{
    KoDbHostPreferences* preferences = getPrefsVariable();
    const std::int16_t saved = preferences->authoringSizeFactor;
    preferences->authoringSizeFactor = 12;
    // 5.0 * 12 / 12 stays 5.0; with the factor at 24 below, 5.0 * 24 / 12 gives 10.0.
    EXPECT_DOUBLE_EQ(kodbGetParamScale(5.0), 5.0);
    preferences->authoringSizeFactor = 24;
    EXPECT_DOUBLE_EQ(kodbGetParamScale(5.0), 10.0);
    // Reached even when a check above fails, because those are EXPECTs; an ASSERT would return
    // early and leave the changed factor to later tests.
    preferences->authoringSizeFactor = saved;
}

TEST(AuthoringStyles, TextStylesAreSharedPerDatabaseAndTakeTheParameterFonts)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    {
        // An unknown first name becomes the font file; empty names between commas are skipped.
        const FontSetting fonts(u"nosuchface.ttf,,bigfont.shx");
        KoAeTextStyleUtil first;
        EXPECT_FALSE(first.attached());
        ASSERT_TRUE(first.findOrCreateRecord());
        EXPECT_TRUE(first.attached());
        EXPECT_EQ(fileOf(first.recordId(), false), u"nosuchface.ttf");
        EXPECT_EQ(fileOf(first.recordId(), true), u"bigfont.shx");

        KoAeTextStyleUtil second;
        ASSERT_TRUE(second.findOrCreateRecord());
        // Asking again on a utility that already has its record must succeed and keep the same id.
        ASSERT_TRUE(second.findOrCreateRecord());
        EXPECT_EQ(second.recordId(), first.recordId());

        // Erased while unused, the record is found again by its name rather than made twice.
        first.setErased(true);
        EXPECT_TRUE(isErased(first.recordId()));
        KoAeTextStyleUtil third;
        ASSERT_TRUE(third.findOrCreateRecord());
        EXPECT_EQ(third.recordId(), first.recordId());
        first.setErased(false);
        EXPECT_FALSE(isErased(first.recordId()));
    }
    {
        // Without a font in the setting the record keeps the font it has; the setting is given again to every
        // registered text style when it changes.
        KoAeActionTextStyleUtil action;
        std::u16string before;
        {
            // A lone comma holds two empty names, so the setting is not empty yet offers no font.
            const FontSetting none(u",");
            ASSERT_TRUE(action.findOrCreateRecord());
            before = fileOf(action.recordId(), false);
            // The argument has no effect on the outcome: the fonts come from the host's setting,
            // and "ignored" must not turn up as a file name.
            kodbSetParameterFont(KoString(u"ignored"));
            EXPECT_EQ(fileOf(action.recordId(), false), before);
        }
        const FontSetting changed(u"other.shx,big2.shx");
        kodbSetParameterFont(KoString(u"ignored"));
        EXPECT_EQ(fileOf(action.recordId(), false), u"other.shx");
        EXPECT_EQ(fileOf(action.recordId(), true), u"big2.shx");
    }
    host.setWorkingDatabase(nullptr);
}

// A drawing destroyed with its notifications off says no goodbye, yet its utilities and the registry let it go: the
// utility later takes no reactor off the freed drawing, and a new drawing is given a record of its own.
TEST(AuthoringStyles, ADrawingDestroyedWithItsNotificationsOffIsForgotten)
{
    kodb::test::TestHost host;
    const KoString name = KoAeTextStyleUtil().recordName();
    KoAeTextStyleUtil held;
    auto database = std::make_unique<KoDbDatabase>(true, true);
    // Kept past the drawing's destruction as a lookup key for the registry and for detach.
    const KoDbDatabase* old = database.get();
    host.setWorkingDatabase(database.get());
    ASSERT_TRUE(held.findOrCreateRecord());
    ASSERT_EQ(KoAeStyleUtilMap::find(name, old), held.recordId());

    host.setWorkingDatabase(nullptr);
    // Has to come before the reset, since it is the destruction itself that must go unannounced.
    ASSERT_FALSE(kodbSetDbNotificationSuppression(database.get(), true));
    database.reset();
    EXPECT_FALSE(held.attached());
    EXPECT_TRUE(held.recordId().isNull());
    EXPECT_TRUE(KoAeStyleUtilMap::find(name, old).isNull());

    KoDbDatabase next(true, true);
    host.setWorkingDatabase(&next);
    KoAeTextStyleUtil fresh;
    ASSERT_TRUE(fresh.findOrCreateRecord());
    EXPECT_EQ(fresh.recordId().database(), &next);
    EXPECT_EQ(KoAeStyleUtilMap::find(name, &next), fresh.recordId());
    // Detaching with the old drawing's address must leave the new drawing's registry entry in
    // place.
    held.detach(old);
    EXPECT_EQ(KoAeStyleUtilMap::find(name, &next), fresh.recordId());
    host.setWorkingDatabase(nullptr);
}

TEST(AuthoringStyles, WithoutAWorkingDatabaseNothingIsMadeOrChanged)
{
    kodb::test::TestHost host;
    KoAeLineTypeUtil lineType;
    EXPECT_FALSE(lineType.findOrCreateRecord());
    EXPECT_TRUE(lineType.recordId().isNull());
    // With no record behind the utility, these two calls have nothing to act on and must simply
    // return.
    lineType.setErased(true);
    lineType.detach(nullptr);
    EXPECT_FALSE(lineType.attached());
    const KoAeDisableUndoRecordingHelper noUndo;
    kodb::test::RecordingDraw draw;
    EXPECT_FALSE(lineType.configure(&draw));
}

TEST(AuthoringStyles, TheLinetypeIsDottedAndScaledAgainstTheDrawingsLinetypeScale)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    // Turns undo recording on, so the check after the making can tell whether it was restored.
    database.disableUndoRecording(false);
    KoAeLineTypeUtil lineType;
    ASSERT_TRUE(lineType.findOrCreateRecord());
    ASSERT_TRUE(lineType.findOrCreateRecord());
    // Undo was off for the making only.
    EXPECT_TRUE(database.undoRecording());
    KoDbLinetypeTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, lineType.recordId(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(record->numDashes(), 2);
    // A negative length is a gap. The pattern is 0.25 long in all, so the gap fills it and the
    // first dash has length zero, a dot.
    EXPECT_EQ(record->dashLengthAt(1), -0.25);
    EXPECT_EQ(record->patternLength(), 0.25);
    EXPECT_EQ(record->close(), Tarn::eOk);

    kodb::test::RecordingDraw draw;
    ASSERT_EQ(database.setLtscale(2.0), Tarn::eOk);
    ASSERT_TRUE(lineType.configure(&draw));
    EXPECT_EQ(draw.subEntityTraits().lineTypeId(), lineType.recordId());
    // The drawing's scale of 2.0 times 15.0 gives a combined scale of 30.
    EXPECT_EQ(draw.subEntityTraits().lineTypeScale(), 15.0);

    // A two-point outline is the rectangle of its corners, drawn at weight 0 with the record unerased, and the
    // traits and the record are put back afterwards.
    lineType.setErased(true);
    // A weight other than the outline's 0, so that a missing restore would show.
    draw.subEntityTraits().setLineWeight(50);
    KoGePoint2dArray corners;
    corners.append(KoGePoint2d(0, 0));
    corners.append(KoGePoint2d(2, 1));
    // Drops what was recorded so far, so the first polyline found below belongs to the outline.
    draw.clear();
    drawAuthoringOutline(&draw, corners, 3.0, &lineType);
    const auto polyline = std::find_if(draw.lines().begin(), draw.lines().end(),
                                       [](const std::string& line) { return line.rfind("polyline", 0) == 0; });
    ASSERT_NE(polyline, draw.lines().end());
    // Corners (0,0) and (2,1) at elevation 3.0 become four vertices with z = 3, and the first is
    // repeated to close the rectangle.
    EXPECT_NE(polyline->find("0,0,3 0,1,3 2,1,3 2,0,3 0,0,3"), std::string::npos) << *polyline;
    EXPECT_EQ(draw.subEntityTraits().lineWeight(), 50);
    EXPECT_TRUE(isErased(lineType.recordId()));
    lineType.detach(&database);
    EXPECT_FALSE(lineType.attached());
    host.setWorkingDatabase(nullptr);
}

TEST(AuthoringStyles, ParameterDimensionsTakeTheKindsSettings)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoAeRotationParamDimStyleUtil style;
    KoDbAlignedDimension dimension;
    // Without its record the utility configures nothing.
    EXPECT_FALSE(style.configure(&dimension));
    ASSERT_TRUE(style.findOrCreateRecord());
    // The dimension style carries a text style utility of its own, whose record is made
    // separately; configure below writes both ids into the dimension.
    ASSERT_TRUE(style.textStyleUtil()->findOrCreateRecord());
    // Configuring must work from erased records too, and the text style must be found erased
    // afterwards.
    style.setErased(true);
    ASSERT_TRUE(style.configure(&dimension));
    EXPECT_EQ(dimension.dimtad(), 0);
    EXPECT_TRUE(dimension.dimtih());
    EXPECT_EQ(dimension.dimexe(), 0.5);
    EXPECT_EQ(dimension.dimasz(), 1.5);
    EXPECT_EQ(dimension.dimensionStyle(), style.recordId());
    EXPECT_EQ(dimension.dimtxsty(), style.textStyleUtil()->recordId());
    EXPECT_TRUE(isErased(style.textStyleUtil()->recordId()));

    KoAePointParamDimStyleUtil point;
    ASSERT_TRUE(point.findOrCreateRecord());
    // The same dimension is used again, still holding 0.5 and true from the rotation kind. The
    // point kind therefore has to write its 0.0 and false explicitly; skipping them as defaults
    // would leave the old values.
    ASSERT_TRUE(point.configure(&dimension));
    EXPECT_EQ(dimension.dimexe(), 0.0);
    EXPECT_FALSE(dimension.dimtih());
    host.setWorkingDatabase(nullptr);
}

} // namespace
