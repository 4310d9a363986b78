/*
 * Checks multiline styles by themselves and then inside drawings. Free-standing styles show how
 * elements are ordered and how counts, names and angles are limited; sampleStyle and expectSample
 * then carry one known style through both the binary and the exchange record. The later tests post
 * styles to a drawing and watch the cache that keeps a style open for multilines. Where a test has
 * both, the host is declared before the database so that it outlives it, and calls that take no
 * database need the working one set first.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/multilines/mline_imp.h"
#include <kodb/runtime/host/host_services.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Reads in index order, so a comparison with a plain list checks the order as well as the values.
std::vector<double> offsetsOf(const KoDbMlineStyle& style)
{
    std::vector<double> offsets;
    for (int i = 0; i < style.numElements(); ++i) {
        double offset = 0.0;
        KoCmColor color;
        KoDbObjectId linetype;
        EXPECT_EQ(style.getElementAt(i, offset, color, linetype), Tarn::eOk);
        offsets.push_back(offset);
    }
    return offsets;
}

// Gives back the place the style chose. The index starts at -1, so a call that failed to set it
// would not pass for place 0.
int add(KoDbMlineStyle& style, double offset)
{
    int index = -1;
    EXPECT_EQ(style.addElement(index, offset, KoCmColor(), KoDbObjectId::kNull), Tarn::eOk);
    return index;
}

TEST(MlineStyle, ElementsStayInOrderOfFallingOffset)
{
    KoDbMlineStyle style;
    style.initMlineStyle();
    // Each element is put where its offset belongs: 1.0 goes ahead of 0.0 and pushes it to place
    // 1, and -1.0 then lands behind both, at 2.
    EXPECT_EQ(add(style, 0.0), 0);
    EXPECT_EQ(add(style, 1.0), 0);
    EXPECT_EQ(add(style, -1.0), 2);
    EXPECT_EQ(offsetsOf(style), (std::vector<double>{1.0, 0.0, -1.0}));
    // An equal offset goes in front when added, behind when set.
    EXPECT_EQ(add(style, 0.0), 1);
    int index = 0;
    // The index goes both ways: in, it picks the element; out, it tells where that element went.
    // Place 0 held 1.0, and as -2.0 it moves behind the other three to place 3.
    ASSERT_EQ(style.setElement(index, -2.0, KoCmColor(), KoDbObjectId::kNull), Tarn::eOk);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(offsetsOf(style), (std::vector<double>{0.0, 0.0, -1.0, -2.0}));
    index = 7;
    EXPECT_EQ(style.setElement(index, 0.0, KoCmColor(), KoDbObjectId::kNull), Tarn::eInvalidInput);
    EXPECT_EQ(style.removeElementAt(5), Tarn::eInvalidInput);
    ASSERT_EQ(style.removeElementAt(0), Tarn::eOk);
    EXPECT_EQ(style.numElements(), 3);

    // Starts at a value other than zero, to show that a refused read clears the offset.
    double offset = 9.0;
    KoCmColor color;
    KoDbObjectId linetype;
    EXPECT_EQ(style.getElementAt(-1, offset, color, linetype), Tarn::eInvalidInput);
    EXPECT_EQ(offset, 0.0);
    style.initMlineStyle();
    EXPECT_EQ(style.numElements(), 0);
    EXPECT_DOUBLE_EQ(style.startAngle(), M_PI / 2.0);
}

// The element count is filed in one byte: a style takes no element that would be lost on reading.
TEST(MlineStyle, RefusesElementsBeyondWhatItsRecordCarries)
{
    KoDbMlineStyle style;
    for (int i = 0; i < KoDbMlineStyle::kMaxElements; ++i)
        (void)add(style, i);
    int index = 0;
    // The offset -1.0 would go last, behind the rest, but a full style refuses it and keeps its
    // count.
    EXPECT_EQ(style.addElement(index, -1.0, KoCmColor(), KoDbObjectId::kNull), Tarn::eOutOfRange);
    EXPECT_EQ(style.numElements(), KoDbMlineStyle::kMaxElements);
}

TEST(MlineStyle, NamesAreUpperCaseAndAnglesStayInRange)
{
    KoDbMlineStyle style;
    ASSERT_EQ(style.setName(u"dashed"), Tarn::eOk);
    EXPECT_EQ(std::u16string(style.name()), u"DASHED");
    EXPECT_EQ(style.longName(), nullptr);
    const std::u16string longName = u"a name of forty characters, more or less";
    ASSERT_EQ(style.setName(longName.c_str()), Tarn::eOk);
    // The short name is cut to 31 characters and put in upper case; the long one keeps all 40 as
    // they were given. For a name that fits, longName() is null.
    EXPECT_EQ(std::u16string(style.name()), u"A NAME OF FORTY CHARACTERS, MOR");
    EXPECT_EQ(std::u16string(style.longName()), longName);

    ASSERT_EQ(style.setStartAngle(KoDbMlineStyle::kMinAngle), Tarn::eOk);
    ASSERT_EQ(style.setEndAngle(KoDbMlineStyle::kMaxAngle), Tarn::eOk);
    // The limits themselves are allowed. 0.17 radians is about 9.7 degrees and 3.0 about 172; both
    // are refused and leave the earlier angle in place.
    EXPECT_EQ(style.setStartAngle(0.17), Tarn::eInvalidInput);
    EXPECT_EQ(style.setEndAngle(3.0), Tarn::eInvalidInput);
    EXPECT_EQ(style.startAngle(), KoDbMlineStyle::kMinAngle);
    EXPECT_EQ(style.endAngle(), KoDbMlineStyle::kMaxAngle);
}

// The caller owns the result. Its elements have no linetype, so a test that files it for a drawing
// sets real ones first.
KoDbMlineStyle* sampleStyle()
{
    auto* style = new KoDbMlineStyle;
    style->initMlineStyle();
    (void)style->setName(u"Pair");
    (void)style->setDescription(u"two lines");
    style->setFilled(true);
    style->setEndRoundCap(true);
    (void)style->setStartAngle(1.0);
    KoCmColor red;
    (void)red.setColorIndex(1);
    int index = 0;
    (void)style->addElement(index, 0.25, red, KoDbObjectId::kNull);
    (void)style->addElement(index, -0.75, KoCmColor(), KoDbObjectId::kNull);
    return style;
}

void expectSample(const KoDbMlineStyle& style, std::uint16_t firstColor)
{
    EXPECT_EQ(std::u16string(style.name()), u"PAIR");
    EXPECT_EQ(std::u16string(style.description()), u"two lines");
    EXPECT_TRUE(style.filled());
    EXPECT_TRUE(style.endRoundCap());
    EXPECT_FALSE(style.showMiters());
    EXPECT_FALSE(style.startRoundCap());
    EXPECT_NEAR(style.startAngle(), 1.0, 1e-12);
    EXPECT_EQ(offsetsOf(style), (std::vector<double>{0.25, -0.75}));
    double offset = 0.0;
    KoCmColor color;
    KoDbObjectId linetype;
    ASSERT_EQ(style.getElementAt(0, offset, color, linetype), Tarn::eOk);
    EXPECT_EQ(color.colorIndex(), firstColor);
}

TEST(MlineStyle, BothRecordsGiveTheStyleBack)
{
    kodb::test::TestHost host;
    // Drawing files name each element's linetype by its place in the linetype table.
    KoDbDatabase database{true, true};
    kodbHostApplicationServices()->setWorkingDatabase(&database);
    std::unique_ptr<KoDbMlineStyle> style(sampleStyle());
    int index = 0;
    // The offsets are the same, so the elements keep their places; the null linetypes give way to
    // ones that the table has, and the red to the default colour. That is why 256 is expected
    // below.
    ASSERT_EQ(style->setElement(index, 0.25, KoCmColor(), database.byLayerLinetype()), Tarn::eOk);
    index = 1;
    ASSERT_EQ(style->setElement(index, -0.75, KoCmColor(), database.continuousLinetype()), Tarn::eOk);
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    ASSERT_EQ(style->zsfOutFields(&filer), Tarn::eOk);
    // Writing leaves the filer at its end; reading has to start from the beginning.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbMlineStyle read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    expectSample(read, 256);
    double offset = 0.0;
    KoCmColor color;
    KoDbObjectId linetype;
    ASSERT_EQ(read.getElementAt(0, offset, color, linetype), Tarn::eOk);
    EXPECT_EQ(linetype, database.byLayerLinetype());
    ASSERT_EQ(read.getElementAt(1, offset, color, linetype), Tarn::eOk);
    EXPECT_EQ(linetype, database.continuousLinetype());

    // An element naming a place that the linetype table does not have stops the read, and the filer says so.
    KoDbMemoryZsfFiler damaged;
    damaged.setAllowNoDatabase(true);
    damaged.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    // The qualified call writes the base class's part alone. The style's fields then follow by
    // hand, in the order zsfInFields takes them, down to a single element whose linetype is place
    // 5000.
    ASSERT_EQ(style->KoDbObject::zsfOutFields(&damaged), Tarn::eOk);
    (void)damaged.writeString(u"LOST");
    (void)damaged.writeString(u"");
    (void)damaged.writeUInt16(0);
    (void)KoCmColor().zsfOut(&damaged);
    (void)damaged.writeDouble(1.0);
    (void)damaged.writeDouble(1.0);
    (void)damaged.writeInt8(1);
    (void)damaged.writeDouble(0.0);
    (void)KoCmColor().zsfOut(&damaged);
    (void)damaged.writeInt16(5000);
    ASSERT_EQ(damaged.seek(0, 0), Tarn::eOk);
    KoDbMlineStyle lost;
    EXPECT_NE(lost.zsfInFields(&damaged), Tarn::eOk);
    EXPECT_NE(damaged.filerStatus(), Tarn::eOk);
    EXPECT_EQ(lost.numElements(), 0);

    BagOutFiler out;
    ASSERT_EQ(style->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    bool sawFlags = false;
    for (const resbuf* node = chain; node; node = node->rbnext)
        if (node->restype == 70) {
            sawFlags = true;
            EXPECT_EQ(node->resval.rint, 1025);
        }
    EXPECT_TRUE(sawFlags);
    // The style's own groups, from its subclass marker on.
    resbuf* own = chain;
    // Groups before the first marker are stepped over, and ztxInFields is given what follows. own
    // points into the chain, so releasing the chain covers it too.
    while (own && own->restype != 100)
        own = own->rbnext;
    ASSERT_NE(own, nullptr);
    BagInFiler in(own, nullptr);
    in.haltAtClassBoundries(true);
    KoDbMlineStyle again;
    EXPECT_EQ(again.ztxInFields(&in), Tarn::eOk);
    expectSample(again, 256);
    ASSERT_EQ(again.getElementAt(1, offset, color, linetype), Tarn::eOk);
    EXPECT_EQ(linetype, database.continuousLinetype());
    (void)koutRelRb(chain);
    kodbHostApplicationServices()->setWorkingDatabase(nullptr);
}

TEST(MlineStyle, EveryNewDrawingHasTheStandardStyleAsCurrent)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.mLStyleDictionaryId(), KoDb::kForRead), Tarn::eOk);
    KoDbDictionary* dictionary = KoDbDictionary::cast(object);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->numEntries(), 1);
    KoDbObjectId id;
    // The entry is found under a mixed-case name although the style calls itself STANDARD.
    ASSERT_EQ(dictionary->getAt(u"Standard", id), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(database.cmlstyleID(), id);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const KoDbMlineStyle* style = KoDbMlineStyle::cast(object);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(std::u16string(style->name()), u"STANDARD");
    EXPECT_EQ(offsetsOf(*style), (std::vector<double>{0.5, -0.5}));
    double offset = 0.0;
    KoCmColor color;
    KoDbObjectId linetype;
    ASSERT_EQ(style->getElementAt(1, offset, color, linetype), Tarn::eOk);
    EXPECT_EQ(color.colorIndex(), 256);
    EXPECT_EQ(linetype, database.byLayerLinetype());
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST(MlineStyle, APostedStyleTakesItsNameOnce)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    kodbHostApplicationServices()->setWorkingDatabase(&database);
    auto* style = new KoDbMlineStyle;
    style->initMlineStyle();
    ASSERT_EQ(style->setName(u"Walls"), Tarn::eOk);
    KoDbObjectId id;
    // On success the database takes the style over, so it is not deleted here; on failure the
    // caller still has it, which is why the second one sits in a unique_ptr.
    ASSERT_EQ(postMlStyleToDb(style, id), Tarn::eOk);
    EXPECT_FALSE(id.isNull());
    // A second style of the name is refused and stays the caller's.
    auto second = std::make_unique<KoDbMlineStyle>();
    ASSERT_EQ(second->setName(u"walls"), Tarn::eOk);
    KoDbObjectId again;
    EXPECT_EQ(postMlStyleToDb(second.get(), again), Tarn::eDuplicateKey);
    EXPECT_TRUE(again.isNull());
    kodbHostApplicationServices()->setWorkingDatabase(nullptr);
    // Without a working database there is no dictionary to look in: the name is still a duplicate,
    // yet the error is another.
    EXPECT_EQ(postMlStyleToDb(second.get(), again), Tarn::eNoDatabase);
}

} // namespace

// Multilines keep the style they read their values from open; undo closes it before it plays each object back, so
// that the style's own change is undone too.
TEST(MlineStyle, UndoPlaysBackTheStyleThatMultilinesHoldOpen)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    kodbHostApplicationServices()->setWorkingDatabase(&database);
    // Turns undo recording on for this drawing; it is turned off again at the end.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    const KoDbObjectId id = database.cmlstyleID();
    // Marks the start of the command that undoCommand(1) goes back to, so it has to come before
    // the change.
    database.undoController()->writeControl(KoDbUndoController::kCommandBoundary);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    const std::u16string before = KoDbMlineStyle::cast(object)->description();
    ASSERT_EQ(KoDbMlineStyle::cast(object)->setDescription(u"changed"), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // This leaves the style open in the cache, the state that undo has to cope with.
    ASSERT_NE(kodb::cachedMlineStyle(id), nullptr);

    ASSERT_EQ(database.undoController()->undoCommand(1), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(std::u16string(KoDbMlineStyle::cast(object)->description()), before);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // Taken again, the style is held once more and let go before the drawing goes.
    EXPECT_NE(kodb::cachedMlineStyle(id), nullptr);
    kodb::closeCachedMLStyle();
    EXPECT_EQ(kodbiForceUndo(&database, false), Tarn::eOk);
}

namespace {

TEST(MlineStyle, ANewCurrentStyleLetsGoOfTheStyleThatMultilinesKeptOpen)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    kodbHostApplicationServices()->setWorkingDatabase(&database);
    auto* walls = new KoDbMlineStyle;
    walls->initMlineStyle();
    ASSERT_EQ(walls->setName(u"Walls"), Tarn::eOk);
    KoDbObjectId wallsId;
    ASSERT_EQ(postMlStyleToDb(walls, wallsId), Tarn::eOk);

    const KoDbObjectId standard = database.cmlstyleID();
    // The cache opens the old style for reading and keeps it open, as isReadEnabled shows.
    const KoDbMlineStyle* held = kodb::cachedMlineStyle(standard);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->isReadEnabled());
    // Changing the current style is what makes the cache let go; nothing here closes it directly.
    ASSERT_EQ(database.setCmlstyleID(wallsId), Tarn::eOk);
    KoDbMlineStyle* style = nullptr;
    // Opening and closing the old style once gives a pointer to ask and takes back this test's own
    // hold. If it were still readable after that, the cache would be the one holding it.
    ASSERT_EQ(kodbOpenKoDbObject(style, standard, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(style->close(), Tarn::eOk);
    EXPECT_FALSE(style->isReadEnabled()) << "the cache no longer holds the old style open";
    kodbHostApplicationServices()->setWorkingDatabase(nullptr);
}

} // namespace
