/*
 * Takes multiline styles through text files, into a drawing and across to another drawing, and
 * checks what comes out. The fixture gives each test its own folder, host and database, and makes
 * that database the host's working one, because the load and lookup calls name no database.
 * styleText makes styles as text, so that damaged ones are as easy to write as whole ones. The
 * cloning test follows the id mapping from a source line to the style its clone ended up with.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/multilines/mline.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/afile.h>

#include "database/core/database_imp.h"
#include "entities/multilines/mline_imp.h"
#include "entities/multilines/mline_style_file.h"
#include "entities/multilines/mline_style_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

class MlineStyleFileTest : public testing::Test
{
protected:
    MlineStyleFileTest()
    {
        // The process id and the test's name go into the folder name, so that test processes
        // running side by side do not share, or remove, each other's files.
        mFolder =
            std::filesystem::temp_directory_path() / ("kodb-mln-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mFolder);
        host.addSearchFolder(mFolder);
        kodbHostApplicationServices()->setWorkingDatabase(&database);
    }
    ~MlineStyleFileTest() override
    {
        // The host lets go of the database here because the members are destroyed after this body;
        // later the pointer would lead to a dead object.
        kodbHostApplicationServices()->setWorkingDatabase(nullptr);
        std::filesystem::remove_all(mFolder);
    }

    std::u16string path(const std::string& name) const { return (mFolder / name).u16string(); }
    // The unnamed stream closes at the end of the statement, so the text is written out before the
    // next call reads it.
    void write(const std::string& name, const std::string& text) const { std::ofstream(mFolder / name) << text; }
    std::string read(const std::string& name) const
    {
        std::ostringstream stream;
        stream << std::ifstream(mFolder / name).rdbuf();
        // Text files may end their lines with a carriage return as well.
        std::string text;
        for (const char c : stream.str())
            if (c != '\r')
                text.push_back(c);
        return text;
    }

    // The order of these members matters: host is built before database and outlives it, since
    // members are destroyed in reverse.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    std::filesystem::path mFolder;
};

// Builds one style as pairs of lines, a group code and then its value. The first element takes the
// given offset and the others -1, -2 and so on, so three elements lie at 0.5, -1 and -2. The
// offset is text, which lets a test pass a spelling such as "5e-1".
std::string styleText(const std::string& name, int elements, const std::string& offset = "0.5")
{
    std::string text = "MLSTYLE\n2\n " + name + "\n70\n 1025\n3\n described\n62\n 256\n51\n 90.0\n52\n 90.0\n71\n " +
                       std::to_string(elements) + "\n";
    for (int i = 0; i < elements; ++i)
        text += "49\n " + (i == 0 ? offset : "-" + std::to_string(i)) + "\n62\n 1\n6\n BYLAYER\n";
    return text + "0\n";
}

TEST_F(MlineStyleFileTest, AStyleWrittenToAFileReadsBackWithItsFlagsAnglesAndElements)
{
    KoDbMlineStyle style;
    style.initMlineStyle();
    ASSERT_EQ(style.setName(u"Walls"), Tarn::eOk);
    style.setFilled(true);
    style.setEndRoundCap(true);
    ASSERT_EQ(style.setEndAngle(M_PI / 4.0), Tarn::eOk);
    KoCmColor teal;
    ASSERT_EQ(teal.setRGB(0, 128, 128), Tarn::eOk);
    int index = 0;
    ASSERT_EQ(style.addElement(index, 0.25, teal, database.byLayerLinetype()), Tarn::eOk);
    ASSERT_EQ(style.addElement(index, -0.25, KoCmColor(), database.continuousLinetype()), Tarn::eOk);
    ASSERT_EQ(kodbSaveMlineStyleToFile(style, path("walls.mln").c_str()), Tarn::eOk);
    const std::string text = read("walls.mln");
    // The name is written in upper case. 1025 is 1024 + 1, the filled flag and the round end cap
    // together.
    EXPECT_NE(text.find("MLSTYLE\n2\n WALLS\n70\n 1025\n"), std::string::npos) << text;
    // Angles go out in degrees. The start angle was left as initMlineStyle set it, a quarter turn,
    // hence 90.
    EXPECT_NE(text.find("51\n 90.000000"), std::string::npos) << text;
    // The colour is one number: 128 * 256 + 128 = 32896, with no red part to add.
    EXPECT_NE(text.find("420\n 32896\n"), std::string::npos) << text;
    // Linetypes go by the names the drawing knows them by.
    EXPECT_NE(text.find("6\n ByLayer\n"), std::string::npos) << text;
    EXPECT_NE(text.find("6\n Continuous\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "0\n");

    KoDbMlineStyle back;
    // The name is found whatever its case, and the bare file name through the search folder.
    ASSERT_EQ(getMlStyleFromFileByName(u"walls", u"walls.mln", back), Tarn::eOk);
    EXPECT_STREQ(reinterpret_cast<const char*>(std::u16string(back.name()).c_str()),
                 reinterpret_cast<const char*>(u"WALLS"));
    EXPECT_TRUE(back.filled());
    EXPECT_TRUE(back.endRoundCap());
    EXPECT_FALSE(back.startRoundCap());
    EXPECT_NEAR(back.endAngle(), M_PI / 4.0, 1e-12);
    ASSERT_EQ(back.numElements(), 2);
    double offset = 0.0;
    KoCmColor color;
    KoDbObjectId linetype;
    ASSERT_EQ(back.getElementAt(0, offset, color, linetype), Tarn::eOk);
    EXPECT_EQ(offset, 0.25);
    EXPECT_EQ(color, teal);
    EXPECT_EQ(linetype, database.byLayerLinetype());
    ASSERT_EQ(back.getElementAt(1, offset, color, linetype), Tarn::eOk);
    EXPECT_EQ(linetype, database.continuousLinetype());
    EXPECT_EQ(std::u16string(mlnfile()), u"walls.mln");
}

TEST_F(MlineStyleFileTest, DamagedStylesArePassedOverAndTheNextIsFound)
{
    write("many.mln",
          styleText("EMPTY", 0) + styleText("EXPONENT", 1, "5e-1") + styleText("TOOMANY", 17) + styleText("GOOD", 2));
    AFILE* file = AFILE::open(path("many.mln").c_str(), "r");
    ASSERT_NE(file, nullptr);
    KoDbMlineStyle style;
    // Each call goes on from where the last one left the file, so the order of these reads is the
    // order of the styles.
    EXPECT_EQ(kodb::readStyleFile(style, file), Tarn::eInvalidZtxCode);
    EXPECT_EQ(kodb::readStyleFile(style, file), Tarn::eInvalidInput);
    // A style cut short by a bad value is resumed at the next "MLSTYLE".
    Tarn::ErrorStatus status = kodb::readStyleFile(style, file);
    EXPECT_EQ(status, Tarn::eInvalidZtxCode);
    // A whole style is reported as eEndOfObject, not eOk, and eEndOfFile comes once nothing is
    // left. A loop over a file has to tell these two from real errors.
    EXPECT_EQ(kodb::readStyleFile(style, file), Tarn::eEndOfObject);
    EXPECT_EQ(style.numElements(), 2);
    EXPECT_EQ(kodb::readStyleFile(style, file), Tarn::eEndOfFile);
    (void)AFILE::close(file);

    KoDbMlineStyle found;
    EXPECT_EQ(getMlStyleFromFileByName(u"Good", u"many.mln", found), Tarn::eOk);
    EXPECT_EQ(found.numElements(), 2);
    // The search does not pass on the reading error: a damaged style counts as one that is not
    // there.
    EXPECT_EQ(getMlStyleFromFileByName(u"TooMany", u"many.mln", found), Tarn::eKeyNotFound);
    EXPECT_EQ(getMlStyleFromFileByName(u"", u"many.mln", found), Tarn::eInvalidKey);
    EXPECT_NE(getMlStyleFromFileByName(u"Good", u"absent.mln", found), Tarn::eOk);
}

TEST_F(MlineStyleFileTest, LoadingMakesAStyleCurrentAndFetchesOnlyWhatTheDrawingLacks)
{
    write("office.mln", styleText("PARTITION", 3));
    // The file name gets its extension.
    ASSERT_EQ(kodbLoadMlineStyleFile(u"Partition", u"office"), Tarn::eOk);
    EXPECT_EQ(std::u16string(curMlStyleName()), u"PARTITION");
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.cmlstyleID(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbMlineStyle::cast(object)->numElements(), 3);
    ASSERT_EQ(object->close(), Tarn::eOk);

    // A style the drawing has is made current without the file.
    ASSERT_EQ(kodbLoadMlineStyleFile(u"Standard", u"nowhere.mln"), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, database.cmlstyleID(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(std::u16string(KoDbMlineStyle::cast(object)->name()), u"STANDARD");
    ASSERT_EQ(object->close(), Tarn::eOk);

    // The drawing has no such style, so this time the missing file matters. With a file that is
    // found but lacks the style, the answer is eKeyNotFound instead.
    EXPECT_EQ(kodbLoadMlineStyleFile(u"Other", u"nowhere"), Tarn::eFileAccessErr);
    EXPECT_EQ(kodbLoadMlineStyleFile(nullptr, u"office"), Tarn::eNullObjectPointer);
    EXPECT_EQ(kodbLoadMlineStyleFile(u"Missing", u"office"), Tarn::eKeyNotFound);
}

TEST_F(MlineStyleFileTest, StylesCompareByTheirValues)
{
    write("two.mln", styleText("FIRST", 2) + styleText("SECOND", 2) + styleText("THIRD", 2, "0.75"));
    for (const char16_t* name : {u"First", u"Second", u"Third"})
        ASSERT_EQ(kodbLoadMlineStyleFile(name, u"two.mln"), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.mLStyleDictionaryId(), KoDb::kForRead), Tarn::eOk);
    auto* dictionary = KoDbDictionary::cast(object);
    KoDbObjectId first, second, third;
    ASSERT_EQ(dictionary->getAt(u"FIRST", first), Tarn::eOk);
    ASSERT_EQ(dictionary->getAt(u"SECOND", second), Tarn::eOk);
    ASSERT_EQ(dictionary->getAt(u"THIRD", third), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, first, KoDb::kForRead), Tarn::eOk);
    const KoDbMlineStyle& style = *KoDbMlineStyle::cast(object);
    EXPECT_TRUE(kodb::sameMlineStyle(style, second, 1));
    EXPECT_FALSE(kodb::sameMlineStyle(style, third, 1));
    EXPECT_FALSE(kodb::sameMlineStyle(style, database.layerTableId(), 1));
    ASSERT_EQ(object->close(), Tarn::eOk);
    // The prefix is a number between two dollar signs with a name after it. With nothing after it,
    // as in "$12$", or no digits, as in "$$X", the text comes back whole.
    EXPECT_EQ(kodb::stripDollarNumberPrefix(u"$12$DASHED"), u"DASHED");
    EXPECT_EQ(kodb::stripDollarNumberPrefix(u"$12$"), u"$12$");
    EXPECT_EQ(kodb::stripDollarNumberPrefix(u"$$X"), u"$$X");
}

TEST_F(MlineStyleFileTest, AuditGivesAMultilineWithoutAStyleTheStandardOneOfItsDrawing)
{
    // This multiline is in no database, so the style it is given comes from the working one.
    KoDbMline mline;
    // The round without fixing comes first: it has to leave the fault in place for the second
    // round to mend. Each round has its own info, so the count is one both times.
    for (const bool fix : {false, true}) {
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        info.setAuditPass(KoDbAuditInfo::PASS2);
        EXPECT_EQ(mline.audit(&info), fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
        EXPECT_EQ(info.numErrors(), 1);
        EXPECT_EQ(info.numFixes(), fix ? 1 : 0);
    }
    EXPECT_EQ(mline.style(), database.cmlstyleID());
    KoDbAuditInfo again;
    again.setAuditPass(KoDbAuditInfo::PASS2);
    (void)mline.audit(&again);
    EXPECT_EQ(again.numErrors(), 0);
}

} // namespace

namespace {

// Posts a new style with one element. postMlStyleToDb takes no database and uses the host's
// working one, so that is switched for the call and put back afterwards. A posted style belongs to
// the database, which is why it is not deleted here.
KoDbObjectId addStyleTo(KoDbDatabase& database, const char16_t* name, double offset)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host->workingDatabase();
    host->setWorkingDatabase(&database);
    auto* style = new KoDbMlineStyle;
    style->initMlineStyle();
    (void)style->setName(name);
    int index = 0;
    (void)style->addElement(index, offset, KoCmColor(), database.byLayerLinetype(), false);
    KoDbObjectId id;
    EXPECT_EQ(postMlStyleToDb(style, id), Tarn::eOk);
    host->setWorkingDatabase(working);
    return id;
}

// Appends a multiline from (0, 0) to (1, 0) to model space. Once appended it belongs to the
// drawing, so it is closed and not deleted, and the caller gets its id.
KoDbObjectId addMline(KoDbDatabase& database, KoDbObjectId style)
{
    KoDbObject* space = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* mline = new KoDbMline;
    EXPECT_EQ(mline->setStyle(style), Tarn::eOk);
    EXPECT_EQ(mline->setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
    EXPECT_EQ(mline->appendSeg({0, 0, 0}), Tarn::eOk);
    EXPECT_EQ(mline->appendSeg({1, 0, 0}), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, mline), Tarn::eOk);
    EXPECT_EQ(mline->close(), Tarn::eOk);
    EXPECT_EQ(space->close(), Tarn::eOk);
    return id;
}

std::u16string styleNameOfClone(KoDbIdMapping& map, KoDbObjectId mline)
{
    // The pair goes in with just the source id as its key; compute fills in the clone as its
    // value.
    KoDbIdPair pair(mline, KoDbObjectId(), false, false, false);
    EXPECT_TRUE(map.compute(pair));
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, pair.value(), KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId style = KoDbMline::cast(object)->style();
    (void)object->close();
    EXPECT_EQ(kodbOpenKoDbObject(object, style, KoDb::kForRead), Tarn::eOk);
    const std::u16string name = KoDbMlineStyle::cast(object)->name();
    const KoDbObjectId owner = object->ownerId();
    (void)object->close();
    // The style must be owned by the dictionary of the clone's own database, not by that of the
    // source.
    EXPECT_EQ(owner, pair.value().database()->mLStyleDictionaryId());
    return name;
}

TEST_F(MlineStyleFileTest, StylesGoIntoTheDestinationsDictionaryWhenMultilinesAreCloned)
{
    KoDbDatabase target{true, true};
    // The two WALLS styles share a name but not an offset, 0.5 against 0.75, which is what forces
    // the new name below.
    const KoDbObjectId walls = addStyleTo(database, u"Walls", 0.5);
    (void)addStyleTo(target, u"Walls", 0.75);
    const KoDbObjectId fences = addStyleTo(database, u"Fences", 0.5);
    KoArray<KoDbObjectId> ids;
    const KoDbObjectId wallLine = addMline(database, walls);
    const KoDbObjectId fenceLine = addMline(database, fences);
    const KoDbObjectId plainLine = addMline(database, database.cmlstyleID());
    ids.append(wallLine);
    ids.append(fenceLine);
    ids.append(plainLine);
    KoDbIdMapping map;
    ASSERT_EQ(database.wblockCloneObjects(ids, target.imp()->modelSpaceId(), map, KoDb::kDupIgnore), Tarn::eOk);
    // A different style of the same name gets a number; a new one keeps its name; an equal one is shared.
    EXPECT_EQ(styleNameOfClone(map, wallLine), u"WALLS1");
    EXPECT_EQ(styleNameOfClone(map, fenceLine), u"FENCES");
    EXPECT_EQ(styleNameOfClone(map, plainLine), u"STANDARD");
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, target.mLStyleDictionaryId(), KoDb::kForRead), Tarn::eOk);
    // STANDARD, WALLS, WALLS1 and FENCES make four; a second copy of STANDARD would make five.
    EXPECT_EQ(KoDbDictionary::cast(object)->numEntries(), 4u);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace
