/*
 * Checks visual styles from the plain value classes up to records in a drawing: presets and
 * switches, the style dictionary, saving, exchange, undo, cloning, erasing, and the translation
 * between render modes and styles. One helper files a custom style with many settings off their
 * defaults, and the persistence, clone and erase tests build on it; another compares a style read
 * back with the one written. Several tests count or list dictionary entries before and after a
 * call to tell whether a style was reused or added. Records are mostly opened through object
 * pointers in short blocks, because a record has to be closed before a later step can open it for
 * write.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/visual_styles/render_modes.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/objects/visual_styles/visual_style_traits.h>

#include "database/core/database_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/null_traits.h"
#include "support/test_host.h"
#include <kodb/database/ids/id_mapping.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <string>
#include <vector>

namespace {

// Pins the settings that each preset type brings, then what the custom type does to a style that
// already has settings.
TEST(VisualStyleValues, PresetsGiveTheirBitSets)
{
    struct Row
    {
        KoGiVisualStyle::Type type;
        std::uint32_t faceModifiers;
        std::uint32_t edgeModifiers;
        std::uint32_t edgeStyles;
        std::uint32_t display;
    };
    // Each number is a whole bit set, so a row fails on an extra bit as well as on a missing one:
    // 13 is 8 + 4 + 1, and 12 is 8 + 4.
    const Row rows[] = {
        {KoGiVisualStyle::kFlat, 2, 8, 4, 13},          {KoGiVisualStyle::kGouraud, 2, 0, 4, 13},
        {KoGiVisualStyle::kFlatWithEdges, 2, 0, 4, 13}, {KoGiVisualStyle::kGouraudWithEdges, 2, 0, 4, 13},
        {KoGiVisualStyle::kHidden, 0, 0, 2, 1},         {KoGiVisualStyle::kConceptual, 0, 8, 2, 1},
        {KoGiVisualStyle::kRealistic, 0, 8, 0, 13},     {KoGiVisualStyle::kThicken, 0, 12, 4, 1},
        {KoGiVisualStyle::kFacePattern, 0, 8, 4, 1},
    };
    for (const Row& row : rows) {
        // Adds the type to the message of a failure inside the loop; otherwise the rows could not
        // be told apart.
        SCOPED_TRACE(row.type);
        const KoGiVisualStyle style(row.type);
        EXPECT_EQ(style.faceStyle().faceModifiers(), row.faceModifiers);
        EXPECT_EQ(style.edgeStyle().edgeModifiers(), row.edgeModifiers);
        EXPECT_EQ(style.edgeStyle().edgeStyles(), row.edgeStyles);
        EXPECT_EQ(style.displayStyle().displaySettings(), row.display);
    }
    // The custom type brings no settings of its own, so a style made with it equals a default one.
    EXPECT_EQ(KoGiVisualStyle(KoGiVisualStyle::kCustom), KoGiVisualStyle());
    EXPECT_EQ(KoGiVisualStyle(KoGiVisualStyle::kDim).displayStyle().brightness(), -50.0);

    KoGiVisualStyle changed;
    changed.faceStyle().setLightingModel(0);
    // Configuring for the custom type leaves the settings alone: the lighting model given just
    // before is still 0 afterwards.
    changed.configureForType(KoGiVisualStyle::kCustom);
    EXPECT_EQ(changed.faceStyle().lightingModel(), 0u);
}

// Shows how the value setters and their switch arguments act on each other, and that copies keep
// the result.
TEST(VisualStyleValues, SettersSwitchTheirModifiers)
{
    KoGiFaceStyle face;
    EXPECT_EQ(face.faceModifiers(), 0u);
    face.setFaceColorMode(KoGiFaceStyle::kMono);
    // Giving the mono colour with its switch off ends the mono mode and falls back to the object
    // colour. A different mode, such as 2 below, is not touched by the same call.
    face.setMonoColor(KoCmColor(), false);
    EXPECT_EQ(face.faceColorMode(), KoGiFaceStyle::kObjectColor);
    face.setFaceColorMode(2);
    face.setMonoColor(KoCmColor(), false);
    EXPECT_EQ(face.faceColorMode(), 2u);

    KoGiEdgeStyle edge;
    // A negative amount is not stored as given: after -3 the amount reads 6. The overhang modifier
    // is switched on all the same.
    edge.setOverhangAmount(-3, true);
    EXPECT_EQ(edge.overhangAmount(), 6);
    EXPECT_TRUE(edge.isEdgeModifierFlagSet(KoGiEdgeStyle::kOverhang));
    // Zero stands for no modifier. Setting it clears the whole set, including the overhang bit
    // from above, and asking for it is true once the set is empty.
    edge.setEdgeModifierFlag(0, true);
    EXPECT_EQ(edge.edgeModifiers(), 0u);
    EXPECT_TRUE(edge.isEdgeModifierFlagSet(0));
    KoGiEdgeStyle other = edge;
    // An opacity whose switch is off does not make two styles differ. The silhouette width has no
    // such switch, so changing it does.
    other.setOpacityLevel(0.25, false);
    EXPECT_EQ(other, edge);
    other.setSilhouetteWidth(9);
    EXPECT_NE(other, edge);

    // A copy made through the setters keeps the source's switches, whatever order they were set in.
    KoGiFaceStyle mono;
    mono.setMonoColor(KoCmColor(), true);
    // The mono colour is a mode and no modifier bit, so opacity is the one bit expected in the
    // copy. This pair tests the copy constructor; the edge style below tests assignment.
    mono.setOpacityLevel(0.4, true);
    const KoGiFaceStyle monoCopy(mono);
    EXPECT_EQ(monoCopy.faceColorMode(), KoGiFaceStyle::kMono);
    EXPECT_EQ(monoCopy.faceModifiers(), KoGiFaceStyle::kOpacity);
    KoGiEdgeStyle wide;
    wide.setEdgeWidth(3, true);
    wide.setHaloGap(2, true);
    // The colour is given last with its switch off, so it must add no bit and leave the width and
    // halo gap bits as they were.
    wide.setEdgeColor(KoCmColor(), false);
    KoGiEdgeStyle wideCopy;
    wideCopy = wide;
    EXPECT_EQ(wideCopy.edgeModifiers(), KoGiEdgeStyle::kWidth | KoGiEdgeStyle::kHaloGap);
    EXPECT_EQ(wideCopy.edgeWidth(), 3);
}

// Returns the entry names in the dictionary's own order, so comparing two results checks order as
// well as content. The names are copied into strings while the dictionary is open.
std::vector<std::u16string> listedStyles(KoDbDatabase& database)
{
    std::vector<std::u16string> names;
    KoDbDictionary* styles = nullptr;
    EXPECT_EQ(database.getVisualStyleDictionary(styles, KoDb::kForRead), Tarn::eOk);
    std::unique_ptr<KoDbDictionaryIterator> entries(styles->newIterator());
    for (; !entries->done(); entries->next())
        names.emplace_back(entries->name());
    // The dictionary was opened through a plain pointer, which closes nothing by itself. Left open
    // for read, it would stand in the way of a later open for write.
    EXPECT_EQ(styles->close(), Tarn::eOk);
    return names;
}

TEST(PredefinedVisualStyles, ANewDrawingHoldsTheSixteenOnce)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const std::vector<std::u16string> names = listedStyles(database);
    EXPECT_EQ(names.size(), 16u);
    // Creating the predefined styles again is harmless to a drawing that has them: the list is the
    // same afterwards, with no second set and no new order.
    ASSERT_EQ(kodb::createPredefinedVisualStyles(database), Tarn::eOk);
    EXPECT_EQ(listedStyles(database), names);

    KoDbDictionary* styles = nullptr;
    ASSERT_EQ(database.getVisualStyleDictionary(styles, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId hiddenId;
    ASSERT_EQ(styles->getAt(u"3D Hidden", hiddenId), Tarn::eOk);
    EXPECT_EQ(styles->close(), Tarn::eOk);
    // Opened for write so that the refusal to erase comes from the style being predefined and not
    // from the way it was opened.
    KoDbObjectPointer<KoDbVisualStyle> hidden(hiddenId, KoDb::kForWrite);
    ASSERT_EQ(hidden.status(), Tarn::eOk);
    EXPECT_EQ(hidden->type(), KoGiVisualStyle::kHidden);
    EXPECT_FALSE(hidden->isInternalUseOnly());
    EXPECT_EQ(std::u16string(hidden->description()), u"3D Hidden");
    EXPECT_EQ(hidden->erase(), Tarn::eVSIsPredefined);
    EXPECT_FALSE(kodb::isAnonymousVisualStyle(hiddenId));
}

} // namespace

namespace {

/// A custom style of every setting away from its default, in the drawing's visual style dictionary.
KoDbObjectId addCustomStyle(KoDbDatabase& database)
{
    // The style is allocated with new and goes to the drawing when setAt files it. From then on it
    // is closed and not deleted.
    auto* style = new KoDbVisualStyle;
    EXPECT_EQ(style->setDescription(u"mine"), Tarn::eOk);
    EXPECT_EQ(style->setType(KoGiVisualStyle::kCustom), Tarn::eOk);
    // The settings start from the hidden preset, but the record still reports the custom type
    // afterwards, which the wblock test checks on its clone.
    KoGiVisualStyle settings(KoGiVisualStyle::kHidden);
    settings.faceStyle().setSpecularAmount(12.5, true);
    KoCmColor mono;
    (void)mono.setRGB(10, 20, 30);
    settings.faceStyle().setMonoColor(mono, true);
    settings.edgeStyle().setHaloGap(3, true);
    settings.edgeStyle().setIsolines(4);
    settings.edgeStyle().setEdgeStyleApply(2);
    settings.displayStyle().setBrightness(37.0);
    settings.displayStyle().setShadowType(2);
    EXPECT_EQ(style->copyFrom(&settings), Tarn::eOk);
    // These two values are set on the record itself, since they are not part of the settings
    // object copied above.
    style->setInternalUseOnly(true);
    style->setReservedReal(1.5);
    KoDbDictionary* styles = nullptr;
    EXPECT_EQ(database.getVisualStyleDictionary(styles, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    // The style stays open for write after it is filed, which is why the lighting quality can
    // still be changed before the close at the end.
    EXPECT_EQ(styles->setAt(u"Mine", style, id), Tarn::eOk);
    EXPECT_EQ(styles->close(), Tarn::eOk);
    // The full quality goes beside the record, which keeps at most 2.
    KoGiFaceStyle face = style->faceStyle();
    // The face style is taken as a value, changed and given back. Changing the local copy alone
    // would leave the record as it was.
    face.setLightingQuality(3);
    style->setFaceStyle(face);
    EXPECT_EQ(style->close(), Tarn::eOk);
    return id;
}

// Compares what must survive a trip through a file or an undo. The last argument says whether the
// way taken can carry the reserved real; if it cannot, the value read must be 0.0.
void expectSameStyle(const KoDbVisualStyle& read, const KoDbVisualStyle& written, bool keepsReservedReal)
{
    // Both descriptions are turned into strings so that characters are compared; comparing
    // pointers would compare addresses.
    EXPECT_EQ(std::u16string(read.description()), std::u16string(written.description()));
    EXPECT_EQ(read.type(), written.type());
    EXPECT_EQ(read.faceStyle(), written.faceStyle());
    EXPECT_EQ(read.edgeStyle(), written.edgeStyle());
    EXPECT_EQ(read.edgeStyle().edgeStyleApply(), written.edgeStyle().edgeStyleApply());
    EXPECT_EQ(read.displayStyle(), written.displayStyle());
    EXPECT_EQ(read.isInternalUseOnly(), written.isInternalUseOnly());
    // The real value came with the formats after 2007.
    EXPECT_EQ(read.reservedReal(), keepsReservedReal ? written.reservedReal() : 0.0);
}

} // namespace

TEST(VisualStyles, ACustomStyleSurvivesCopiesAndDrawingFiles)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addCustomStyle(database);
    // Stays open for read through both saves, as the reference that each style read back is
    // compared with.
    KoDbObjectPointer<KoDbVisualStyle> written(id, KoDb::kForRead);
    ASSERT_EQ(written.status(), Tarn::eOk);
    // The record itself keeps at most 2, so reading 3 shows that the value stored beside it is
    // taken into account.
    EXPECT_EQ(written->faceStyle().lightingQuality(), 3u);

    std::unique_ptr<KoRxObject> copy(written->clone());
    ASSERT_NE(KoDbVisualStyle::cast(copy.get()), nullptr);
    EXPECT_EQ(KoDbVisualStyle::cast(copy.get())->edgeStyle(), written->edgeStyle());

    kodb::test::TempFolder folder;
    // One trip in the current format and one in the 2007 format, which has no place for the
    // reserved real: the 1.5 written comes back as 0.0 there.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId backId;
        // Object ids belong to one database, but the handle is stored in the file. It is therefore
        // the way to find the same style in the drawing read back.
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbVisualStyle> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        expectSameStyle(*read, *written, version == KoDb::kZsfCurrent);
        // The marker that tells an older reader the record's layout stays in the file: neither the style saved
        // nor the one read keeps it.
        for (const KoDbVisualStyle* style : {written.object(), read.object()}) {
            // The chain is a list for the caller to release. A style without such data gives null,
            // and the loop then has nothing to visit.
            resbuf* data = style->xData(u"TARN");
            for (const resbuf* item = data; item; item = item->rbnext)
                EXPECT_FALSE(item->restype == 1000 && item->resval.rstring &&
                             std::u16string(item->resval.rstring) == u"KoDbSavedByObjectVersion");
            koutRelRb(data);
        }
    }
}

// The custom style also comes back from an exchange file, and a change of it made in a command is undone whole.
TEST(VisualStyles, ACustomStyleSurvivesExchangeFilesAndAnUndo)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addCustomStyle(database);
    KoDbObjectPointer<KoDbVisualStyle> written(id, KoDb::kForRead);
    ASSERT_EQ(written.status(), Tarn::eOk);
    const std::u16string name = (std::filesystem::temp_directory_path() / "kodb-visual-styles.ztx").u16string();
    ASSERT_EQ(database.ztxOut(name.c_str()), Tarn::eOk);
    {
        // The block ends the second drawing and its open style before the file is removed.
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbVisualStyle> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        // The exchange file keeps the reserved real, so the full comparison applies here without
        // an exception.
        expectSameStyle(*read, *written, true);
        EXPECT_EQ(read->faceStyle().lightingQuality(), 3u);
    }
    std::filesystem::remove(std::filesystem::path(name));
    // A clone holds the state before the change, since the record itself is about to be modified.
    // The read handle is then closed so that the style can be opened for write.
    std::unique_ptr<KoRxObject> before(written->clone());
    ASSERT_EQ(written.close(), Tarn::eOk);

    // Recording must be on and a command mark written before the change. The mark is where undoing
    // one command stops.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        // The changes cover three kinds of data, the description, the settings as a whole and the
        // internal flag, so an undo that restored just a part would show. The block closes the
        // style before the undo runs.
        KoDbObjectPointer<KoDbVisualStyle> style(id, KoDb::kForWrite);
        ASSERT_EQ(style->setDescription(u"changed"), Tarn::eOk);
        const KoGiVisualStyle flat(KoGiVisualStyle::kFlat);
        ASSERT_EQ(style->copyFrom(&flat), Tarn::eOk);
        style->setInternalUseOnly(false);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbVisualStyle> undone(id, KoDb::kForRead);
    expectSameStyle(*undone, *KoDbVisualStyle::cast(before.get()), true);
    // The quality above 2 is kept beside the record, so the undo has to bring that back as well.
    EXPECT_EQ(undone->faceStyle().lightingQuality(), 3u);
}

// A style wblocked into another drawing joins its visual style dictionary by the duplicate rule: under its own
// name while that is free, onto the entry of its name when ignoring, renamed when mangling.
TEST(VisualStyles, AWblockedStyleJoinsTheDestinationsDictionaryByItsRule)
{
    kodb::test::TestHost host;
    KoDbDatabase source(true, true);
    const KoDbObjectId id = addCustomStyle(source);
    KoDbDatabase target(true, true);
    // The pair takes the source id in and the mapped id out. A source the map does not know gives
    // the null id, which the callers test for.
    const auto cloneOf = [](const KoDbIdMapping& map, KoDbObjectId key) {
        KoDbIdPair pair(key, KoDbObjectId::kNull, false, false, false);
        return map.compute(pair) ? pair.value() : KoDbObjectId::kNull;
    };
    // The dictionary is open just for the length of the call. A handle kept open here would be in
    // the way of the next clone operation on it.
    const auto entries = [&target]() {
        KoDbObjectPointer<KoDbDictionary> styles(target.visualStyleDictionaryId(), KoDb::kForRead);
        return styles->numEntries();
    };
    const auto entryOf = [&target](const char16_t* name) {
        KoDbObjectPointer<KoDbDictionary> styles(target.visualStyleDictionaryId(), KoDb::kForRead);
        KoDbObjectId entry;
        return styles->getAt(name, entry) == Tarn::eOk ? entry : KoDbObjectId::kNull;
    };
    const std::uint32_t before = entries();
    KoDbObjectPointer<KoDbVisualStyle> written(id, KoDb::kForRead);
    ASSERT_EQ(written.close(), Tarn::eOk);

    KoArray<KoDbObjectId> ids;
    ids.append(id);
    KoDbIdMapping first;
    // The name "Mine" is free in the target, so the ignore rule has nothing to ignore: a real copy
    // is made and the count goes up by one.
    ASSERT_EQ(source.wblockCloneObjects(ids, target.visualStyleDictionaryId(), first, KoDb::kDupIgnore), Tarn::eOk);
    const KoDbObjectId copy = cloneOf(first, id);
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(copy, entryOf(u"Mine"));
    EXPECT_EQ(entries(), before + 1);
    {
        KoDbObjectPointer<KoDbVisualStyle> original(id, KoDb::kForRead);
        KoDbObjectPointer<KoDbVisualStyle> cloned(copy, KoDb::kForRead);
        ASSERT_EQ(cloned.status(), Tarn::eOk);
        EXPECT_EQ(cloned->type(), KoGiVisualStyle::kCustom);
        EXPECT_EQ(std::u16string(cloned->description()), u"mine");
        EXPECT_EQ(cloned->edgeStyle(), original->edgeStyle());
        // The quality kept beside the record has travelled with the clone.
        EXPECT_EQ(cloned->faceStyle().lightingQuality(), 3u);
    }

    // Ignoring, the second copy is the entry already there.
    KoDbIdMapping second;
    ASSERT_EQ(source.wblockCloneObjects(ids, target.visualStyleDictionaryId(), second, KoDb::kDupIgnore), Tarn::eOk);
    // The new map leads to the copy from the first call, so references to the source style still
    // resolve although nothing was added.
    EXPECT_EQ(cloneOf(second, id), copy);
    EXPECT_EQ(entries(), before + 1);

    // Mangling, it takes the first free numbered name.
    KoDbIdMapping third;
    // "Mine" is taken, and the clone gets the prefix "$0$". Each clone call uses a map of its own,
    // so earlier results cannot answer for later ones.
    ASSERT_EQ(source.wblockCloneObjects(ids, target.visualStyleDictionaryId(), third, KoDb::kDupMangleName), Tarn::eOk);
    const KoDbObjectId renamed = cloneOf(third, id);
    ASSERT_FALSE(renamed.isNull());
    EXPECT_NE(renamed, copy);
    EXPECT_EQ(renamed, entryOf(u"$0$Mine"));
    EXPECT_EQ(entries(), before + 2);
    // With Mine and $0$Mine taken, the next is $1$Mine.
    KoDbIdMapping fourth;
    ASSERT_EQ(source.wblockCloneObjects(ids, target.visualStyleDictionaryId(), fourth, KoDb::kDupMangleName),
              Tarn::eOk);
    EXPECT_EQ(cloneOf(fourth, id), entryOf(u"$1$Mine"));

    // Mangling renames even where the name is free.
    KoDbDatabase fresh(true, true);
    KoDbIdMapping fifth;
    ASSERT_EQ(source.wblockCloneObjects(ids, fresh.visualStyleDictionaryId(), fifth, KoDb::kDupMangleName), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbDictionary> styles(fresh.visualStyleDictionaryId(), KoDb::kForRead);
        KoDbObjectId entry;
        EXPECT_EQ(styles->getAt(u"$0$Mine", entry), Tarn::eOk);
        EXPECT_EQ(entry, cloneOf(fifth, id));
        EXPECT_FALSE(styles->has(u"Mine"));
    }

    // Unmangling, $0$Mine brought back to the source is its Mine.
    KoArray<KoDbObjectId> back;
    back.append(renamed);
    KoDbIdMapping sixth;
    // The prefix is stripped before the name is looked up: "$0$Mine" becomes "Mine", which the
    // source holds, so the map leads to the original id and not to a further copy.
    ASSERT_EQ(target.wblockCloneObjects(back, source.visualStyleDictionaryId(), sixth, KoDb::kDupUnmangleName),
              Tarn::eOk);
    EXPECT_EQ(cloneOf(sixth, renamed), id);
}

TEST(RenderModes, ModesAndStylesTranslateBothWays)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId style;
    // Mode 7 lies beyond the modes 0 to 6 used in this test, and a missing database is refused
    // with the same status.
    EXPECT_EQ(ShareDB::mapRenderModeToVisualStyle(7, &database, style), Tarn::eInvalidInput);
    EXPECT_EQ(ShareDB::mapRenderModeToVisualStyle(0, nullptr, style), Tarn::eInvalidInput);
    // Modes 1 and 2 are missing from the loop because they can add a style to the drawing; they
    // are tested below with the dictionary count.
    for (const std::int32_t mode : {0, 3, 4, 5, 6}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(ShareDB::mapRenderModeToVisualStyle(mode, &database, style), Tarn::eOk);
        std::int32_t back = -1;
        ASSERT_EQ(ShareDB::mapVisualStyleToRenderMode(style, &database, back), Tarn::eOk);
        EXPECT_EQ(back, mode);
    }
    // Counted after the loop, so that the increases below are due to modes 1 and 2 alone.
    const std::size_t before = listedStyles(database).size();
    // The predefined wireframe shows no silhouettes, as the drawing's default asks.
    ASSERT_EQ(database.setDispSilh(false), Tarn::eOk);
    ASSERT_EQ(ShareDB::mapRenderModeToVisualStyle(1, &database, style), Tarn::eOk);
    EXPECT_EQ(listedStyles(database).size(), before);
    // With silhouettes asked for, the predefined wireframe no longer fits, so mode 1 yields an
    // anonymous style and the dictionary grows by one.
    ASSERT_EQ(database.setDispSilh(true), Tarn::eOk);
    ASSERT_EQ(ShareDB::mapRenderModeToVisualStyle(1, &database, style), Tarn::eOk);
    EXPECT_EQ(listedStyles(database).size(), before + 1);
    EXPECT_TRUE(kodb::isAnonymousVisualStyle(style));
    std::int32_t mode = -1;
    ASSERT_EQ(ShareDB::mapRenderModeToVisualStyle(2, &database, style), Tarn::eOk);
    ASSERT_EQ(ShareDB::mapVisualStyleToRenderMode(style, &database, mode), Tarn::eOk);
    EXPECT_EQ(mode, 2);
    // Mode 2 has added an anonymous style of its own, the second since the count was taken, and
    // that style still translates back to 2.
    EXPECT_EQ(listedStyles(database).size(), before + 2);
}

namespace {

// Records the style it is given. Overriding one overload of setVisualStyle hides the inherited
// ones in C++, and the using declaration keeps those visible.
struct StyleTraits : kodb::test::NullTraits<KoGiVisualStyleTraits>
{
    using KoGiVisualStyleTraits::setVisualStyle;
    // Keeps a copy and counts the calls, so the test can check both what was handed over and that
    // it came once.
    void setVisualStyle(const KoGiVisualStyle& style) override
    {
        taken = style;
        ++calls;
    }
    KoGiVisualStyle taken;
    int calls = 0;
};

// Traits of the general drawable kind, which offer no way to take a visual style.
struct OtherTraits : kodb::test::NullTraits<KoGiDrawableTraits>
{};

TEST(VisualStyles, VisualStyleTraitsTakeTheWholeStyleAndOthersNothing)
{
    kodb::test::TestHost host;
    KoDbVisualStyle style;
    ASSERT_EQ(style.setType(KoGiVisualStyle::kCustom), Tarn::eOk);
    KoGiFaceStyle face = style.faceStyle();
    face.setOpacityLevel(0.25, true);
    style.setFaceStyle(face);
    StyleTraits traits;
    // The result tells the cases apart: 0 when the traits took the style, 16 when they are of
    // another kind. The opacity of 0.25 shows that the settings arrived whole.
    EXPECT_EQ(style.setAttributes(&traits), 0u);
    EXPECT_EQ(traits.calls, 1);
    EXPECT_EQ(traits.taken.faceStyle().opacityLevel(), 0.25);
    OtherTraits other;
    EXPECT_EQ(style.setAttributes(&other), 16u);
}

} // namespace

// A plot goes raster for rendered output, and for a visual style whose lit faces a vector plot cannot show.
TEST(RenderModes, PlotAsRasterFollowsTheShadePlotAndTheStyle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId wireframe;
    KoDbObjectId shaded;
    // Modes 0 and 5 serve as a quick way to a style without lit faces and one with them.
    ASSERT_EQ(ShareDB::mapRenderModeToVisualStyle(0, &database, wireframe), Tarn::eOk);
    ASSERT_EQ(ShareDB::mapRenderModeToVisualStyle(5, &database, shaded), Tarn::eOk);
    struct Case
    {
        std::int16_t shadePlot;
        bool rendered;
        KoDbObjectId style;
        KoDbObjectId other;
        bool raster;
    };
    // The first column decides which argument counts. For 3 and 5 no style is needed, and for 1
    // and 2 even a shaded style gives no raster. For 4 the style argument decides and the other
    // one is ignored. For 0 it is the rendered flag or the other style, so a shaded first style
    // with a wireframe second gives false.
    const Case cases[] = {
        {3, false, KoDbObjectId::kNull, KoDbObjectId::kNull, true},
        {5, false, KoDbObjectId::kNull, KoDbObjectId::kNull, true},
        {1, true, shaded, shaded, false},
        {2, true, shaded, shaded, false},
        {4, false, shaded, KoDbObjectId::kNull, true},
        {4, false, wireframe, shaded, false},
        {4, false, KoDbObjectId::kNull, shaded, false},
        {0, true, KoDbObjectId::kNull, KoDbObjectId::kNull, true},
        {0, false, KoDbObjectId::kNull, shaded, true},
        {0, false, shaded, wireframe, false},
    };
    for (const Case& c : cases) {
        // The trace shows the shade plot value, which several rows share; the row itself has to be
        // found from the remaining columns.
        SCOPED_TRACE(c.shadePlot);
        EXPECT_EQ(ShareDB::plotAsRaster(c.shadePlot, c.rendered, c.style, c.other), c.raster);
    }
}

// Hidden lines are plotted for the hidden style of a viewport record, never without a drawing or a record.
TEST(RenderModes, PlotHiddenWantsADrawingAViewportAndAHidingStyle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId hidden;
    KoDbObjectId shaded;
    KoDbObjectId wireframe;
    ASSERT_EQ(ShareDB::mapRenderModeToVisualStyle(3, &database, hidden), Tarn::eOk);
    ASSERT_EQ(ShareDB::mapRenderModeToVisualStyle(5, &database, shaded), Tarn::eOk);
    ASSERT_EQ(ShareDB::mapRenderModeToVisualStyle(0, &database, wireframe), Tarn::eOk);
    // The preset's wide silhouettes plot as raster; with thin ones the hidden type plots hidden lines.
    KoViewport record;
    EXPECT_FALSE(ShareDB::plotHidden(4, hidden, KoDbObjectId::kNull, &database, &record));
    // Same type as the predefined hidden style but with a silhouette width of 1, so the width is
    // what turns the answer from false to true.
    auto* thin = new KoDbVisualStyle;
    ASSERT_EQ(thin->setType(KoGiVisualStyle::kHidden), Tarn::eOk);
    KoGiEdgeStyle edges = thin->edgeStyle();
    edges.setSilhouetteWidth(1);
    thin->setEdgeStyle(edges);
    KoDbDictionary* styles = nullptr;
    ASSERT_EQ(database.getVisualStyleDictionary(styles, KoDb::kForWrite), Tarn::eOk);
    // The call also overwrites the variable hidden with the id of the new style. The checks below
    // therefore test the thin style and no longer the predefined one.
    ASSERT_EQ(styles->setAt(u"Thin", thin, hidden), Tarn::eOk);
    EXPECT_EQ(styles->close(), Tarn::eOk);
    EXPECT_EQ(thin->close(), Tarn::eOk);
    EXPECT_TRUE(ShareDB::plotHidden(4, hidden, KoDbObjectId::kNull, &database, &record));
    // With the shade plot value 0 the third argument decides, and the shaded style in second place
    // is ignored. With 4 it is the second argument that counts.
    EXPECT_TRUE(ShareDB::plotHidden(0, shaded, hidden, &database, &record));
    // The remaining cases change one condition each: no drawing, no viewport record, then styles
    // that do not hide lines.
    EXPECT_FALSE(ShareDB::plotHidden(4, hidden, KoDbObjectId::kNull, nullptr, &record));
    EXPECT_FALSE(ShareDB::plotHidden(4, hidden, KoDbObjectId::kNull, &database, nullptr));
    EXPECT_FALSE(ShareDB::plotHidden(4, shaded, KoDbObjectId::kNull, &database, &record));
    EXPECT_FALSE(ShareDB::plotHidden(4, wireframe, KoDbObjectId::kNull, &database, &record));
}

#include <kodb/database/core/globals.h>
#include <kodb/runtime/host/host_services.h>

// A style of its own can be erased unless the document has it in use; a style is always brought back.
TEST(VisualStyles, AStyleInUseIsNotErased)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addCustomStyle(database);
    // The holds are kept in the globals reached through the host services, not in the drawing or
    // the style. The TestHost has to exist before they are asked for.
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    ASSERT_NE(globals, nullptr);
    globals->holdVisualStyle(id);
    KoDbObjectPointer<KoDbVisualStyle> style(id, KoDb::kForWrite);
    ASSERT_EQ(style.status(), Tarn::eOk);
    // The refusal leaves the style unerased and the handle usable, so the same open style can be
    // tried again once the hold is released.
    EXPECT_EQ(style->erase(), Tarn::eCannotBeErasedByCaller);
    EXPECT_FALSE(style->isErased());
    globals->releaseVisualStyle(id);
    EXPECT_EQ(style->erase(), Tarn::eOk);
    // The hold is taken while the style is erased, to show that it blocks erasing but not bringing
    // back.
    globals->holdVisualStyle(id);
    EXPECT_EQ(style->erase(false), Tarn::eOk);
    EXPECT_FALSE(style->isErased());
    // Matches the second hold, so that the globals keep no id of a drawing that is about to be
    // destroyed.
    globals->releaseVisualStyle(id);
}
