/*
 * Feeds hand-built resbuf chains to BagInFiler and checks where reading stops, what the filer
 * remembers and who owns the groups. The BagIn fixture builds one entity chain with BagOutFiler
 * and frees it after each test; a test enters it at the head or at a later group by following
 * rbnext. The tests outside the fixture that read groups build their own chains and release them.
 * The layer and handle tests pass a null chain, because they call lookUpLayerByName and
 * readObjectHandle directly.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>

#include <kodb/database/ids/id_buffer.h>
#include <kodb/database/ids/id_set.h>
#include <kodb/database/objects/object.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tests reach later groups by counting rbnext from the 0 group: six steps give the 40 group and
// seven the 1001 group. A group added or moved in the constructor shifts all those starting
// points.
class BagIn : public testing::Test
{
protected:
    // 0 LINE, 5 2A, 8 walls, 62 3, 100 KoDbEntity, 100 KoDbLine, 10 point, 1001 APP
    BagIn()
    {
        // With ordering for entities off, the handle stays second, where it is written; with it
        // on, the filer would move the 5 group behind the layer and colour.
        BagOutFiler out;
        (void)out.validateForEntities(false);
        (void)out.writeString(0, u"LINE");
        (void)out.writeKoDbHandle(5, KoDbHandle(0x2A));
        (void)out.writeString(8, u"walls");
        (void)out.writeInt16(62, 3);
        (void)out.writeString(100, u"KoDbEntity");
        (void)out.writeString(100, u"KoDbLine");
        (void)out.writeDouble(40, 2.5);
        (void)out.writeString(1001, u"APP");
        chain = out.getResBufChain();
    }
    // The chain outlives the BagOutFiler that built it and is released here, while the host member
    // is still alive.
    ~BagIn() override { (void)koutRelRb(chain); }

    kodb::test::TestHost host;
    resbuf* chain = nullptr;
};

} // namespace

TEST_F(BagIn, StopsAtBoundariesAndAnswersWhereItStands)
{
    BagInFiler filer(chain, nullptr);
    filer.haltAtClassBoundries(true);
    resbuf item{};
    // The halt is reported as the end of the file by this call only; filerStatus stays eOk, so
    // reading can go on.
    ASSERT_EQ(filer.readResBuf(&item), Tarn::eEndOfFile); // the 0 group stops at once
    EXPECT_TRUE(filer.atEOF());
    EXPECT_EQ(filer.filerStatus(), Tarn::eOk);
    EXPECT_TRUE(filer.atEndOfObject());
    // The group that caused the halt was not used up. Without the halt it is read as an ordinary
    // group, and the halt is then set again for the rest.
    filer.haltAtClassBoundries(false);
    ASSERT_EQ(filer.readResBuf(&item), Tarn::eOk);
    EXPECT_EQ(item.restype, 0); // delivered again
    filer.haltAtClassBoundries(true);
    for (int code : {5, 8, 62}) {
        ASSERT_EQ(filer.readResBuf(&item), Tarn::eOk);
        EXPECT_EQ(item.restype, code);
    }
    // A name that matches the marker answers true. One that does not answers false and also leaves
    // an error in the filer, so the mismatch has to be asked last.
    EXPECT_TRUE(filer.atSubclassData(u"KoDbEntity"));
    EXPECT_FALSE(filer.atSubclassData(u"KoDbCircle"));
    EXPECT_EQ(filer.filerStatus(), Tarn::eProperClassSeparatorExpected);
}

TEST_F(BagIn, AModificationMayLeaveTheSubclassMarkerOut)
{
    // The filer starts behind both 100 groups, so no subclass marker is left to find.
    BagInFiler filer(chain->rbnext->rbnext->rbnext->rbnext->rbnext->rbnext, nullptr); // from the 40 group
    filer.setIsModifyingExistingObject(true);
    filer.haltAtClassBoundries(true);
    // The missing marker counts as a match, and the 40 group is not used up by the question: the
    // next read delivers it.
    EXPECT_TRUE(filer.atSubclassData(u"KoDbLine"));
    resbuf item{};
    ASSERT_EQ(filer.readResBuf(&item), Tarn::eOk);
    EXPECT_EQ(item.restype, 40);
    // The next group is 1001, where the extended data begins.
    EXPECT_TRUE(filer.atExtendedData());
}

TEST_F(BagIn, PushBackOnceAndThePrematureEnd)
{
    BagInFiler filer(chain->rbnext->rbnext->rbnext->rbnext->rbnext->rbnext->rbnext, nullptr); // the 1001 group
    resbuf item{};
    ASSERT_EQ(filer.readResBuf(&item), Tarn::eOk);
    EXPECT_EQ(filer.pushBackItem(), Tarn::eOk);
    // Only one group can be pushed back between two reads. The refused second call does not spoil
    // the first: the next read still gives APP.
    EXPECT_EQ(filer.pushBackItem(), Tarn::eFilerError);
    ASSERT_EQ(filer.readResBuf(&item), Tarn::eOk);
    EXPECT_EQ(std::u16string(item.resval.rstring), u"APP");
    // The chain runs out without a 0 group. The status is the same as for a halt at a boundary,
    // but here an error message is set too.
    EXPECT_EQ(filer.readResBuf(&item), Tarn::eEndOfFile);
    EXPECT_EQ(std::u16string(filer.errorMessage()), u"Premature end of object");
}

TEST_F(BagIn, PrescanKeepsTheEntityHeaderWhereverItStands)
{
    BagInFiler filer(chain, nullptr);
    // The prescan walks the groups ahead of the normal reading and fills entityHeader: the layer
    // from group 8, the colour from 62, the handle from 5 and the type name from 0.
    ASSERT_EQ(filer.prescanOrderIndependentGroups(), Tarn::eOk);
    EXPECT_EQ(filer.entityHeader().layer, u"walls");
    EXPECT_EQ(filer.entityHeader().colorIndex, 3);
    EXPECT_EQ(filer.entityHeader().handle.value(), 0x2Au);
    EXPECT_EQ(filer.entityHeader().typeName, u"LINE");
    resbuf item{};
    ASSERT_EQ(filer.readResBuf(&item), Tarn::eOk);
    EXPECT_EQ(item.restype, 0); // reading starts again at the first group
    resbuf found{};
    // The scan fills a group whose contents belong to the caller, hence kodbFreeGroup below; a
    // group from readResBuf is not freed that way.
    ASSERT_TRUE(filer.scanForSingleFieldInStream(8, found));
    EXPECT_EQ(std::u16string(found.resval.rstring), u"walls");
    kodbFreeGroup(found);
    EXPECT_FALSE(filer.scanForSingleFieldInStream(1001, found)); // the scan stops at the extended data
}

TEST(BagInNames, AStaleEntityNameReadsAsNull)
{
    kodb::test::TestHost host;
    resbuf* node = koutNewRb(330);
    node->resval.rlname[0] = 0x1230;
    node->resval.rlname[1] = 99; // no valid check word
    BagInFiler filer(node, nullptr);
    resbuf item{};
    ASSERT_EQ(filer.readResBuf(&item), Tarn::eOk);
    // A stale name is no error. The read succeeds and gives a zero name with a check word that
    // kodbValKey accepts.
    EXPECT_EQ(item.resval.rlname[0], 0);
    EXPECT_TRUE(kodbValKey(item.resval.rlname));
    (void)koutRelRb(node);
}

namespace {

// Adds nothing to KoDbObject, so ztxInFields runs the common reading alone.
class PlainObject : public KoDbObject
{};

} // namespace

// The groups that a read hands out, texts included, stay the filer's: readers that take them must leave them
// alone, or the address sanitizer reports the text freed twice.
TEST(BagInOwnership, ReadersLeaveTheGroupsTheyReadToTheFiler)
{
    kodb::test::TestHost host;
    resbuf* common = koutBuildList(102, u"{TARN_REACTORS", 102, u"}", RTNONE);
    {
        // Each filer lives in a block of its own and is gone before the chains are released at the
        // end. A text that a reader had already freed would be freed again there.
        BagInFiler filer(common, nullptr);
        filer.haltAtClassBoundries(true);
        PlainObject object;
        EXPECT_EQ(object.ztxInFields(&filer), Tarn::eOk);
    }
    resbuf* set = koutBuildList(102, u"{TARN_REACTORS", 102, u"}", 100, u"KoDbIdSet", 1, u"note", RTNONE);
    {
        BagInFiler filer(set, nullptr);
        filer.haltAtClassBoundries(true);
        KoDbIdSet ids;
        // The text group under the set's marker adds no id, yet the reading succeeds; the buffer
        // below refuses the same group.
        EXPECT_EQ(ids.ztxInFields(&filer), Tarn::eOk);
        EXPECT_EQ(ids.count(), 0);
    }
    resbuf* buffer = koutBuildList(102, u"{TARN_REACTORS", 102, u"}", 100, u"KoDbIdBuffer", 1, u"note", RTNONE);
    {
        BagInFiler filer(buffer, nullptr);
        filer.haltAtClassBoundries(true);
        KoDbIdBuffer ids;
        EXPECT_EQ(ids.ztxInFields(&filer), Tarn::eBadZtxSequence); // a text where an id belongs
        EXPECT_EQ(ids.numIds(), 0);
    }
    for (resbuf* chain : {common, set, buffer})
        (void)koutRelRb(chain);
}

TEST(BagInLayers, ALayerNameIsLookedUpOnceAndMadeWhenMissing)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    BagInFiler filer(nullptr, &database);
    // A new database has no such layer, so this lookup makes it, and the id belongs to the filer's
    // database.
    const KoDbObjectId walls = filer.lookUpLayerByName(u"walls").id;
    ASSERT_FALSE(walls.isNull());
    EXPECT_EQ(walls.database(), &database);
    const KoDbObjectId zero = filer.lookUpLayerByName(u"0").id;
    EXPECT_EQ(zero, database.layerZero());
    // Another spelling is an entry of its own, which the layer table answers with the same layer.
    EXPECT_EQ(filer.lookUpLayerByName(u"Walls").id, walls);
    // The entry keeps the spelling it was asked for, although both spellings lead to one layer.
    EXPECT_EQ(filer.lookUpLayerByName(u"Walls").name, u"Walls");
    EXPECT_EQ(filer.lookUpLayerByName(u"walls").id, walls);
    EXPECT_EQ(filer.lookUpLayerByName(u"walls").name, u"walls");

    // A layer that the database cannot make is remembered as the null id.
    EXPECT_TRUE(filer.lookUpLayerByName(u"bad<name").id.isNull());
    // The second lookup must answer as the first did, without turning the failure into a layer.
    EXPECT_TRUE(filer.lookUpLayerByName(u"bad<name").id.isNull());
}

// The handle of an object read: hexadecimal after blanks, the highest read kept; a text that gives no handle, or a
// group of another code, fails the filer and changes neither.
TEST(ObjectHandleGroup, KeepsTheHighestHandleAndRefusesWhatGivesNone)
{
    kodb::test::TestHost host;
    // The item only borrows the literal, and the cast is there because rstring is not const. Such
    // an item must never be released.
    const auto group = [](std::int16_t code, const char16_t* text) {
        resbuf item{};
        item.restype = code;
        item.resval.rstring = const_cast<char16_t*>(text);
        return item;
    };
    {
        BagInFiler filer(nullptr, nullptr);
        EXPECT_EQ(filer.readObjectHandle(group(5, u"  1A")), Tarn::eOk);
        EXPECT_EQ(filer.entityHeader().handle, KoDbHandle(0x1A));
        EXPECT_EQ(filer.readObjectHandle(group(105, u"2F")), Tarn::eOk);
        // 1A is below the 2F already read, so the highest handle stays 2F; the 30 that follows
        // raises it.
        EXPECT_EQ(filer.readObjectHandle(group(5, u"1A")), Tarn::eOk);
        EXPECT_EQ(filer.entityHeader().highestHandle, KoDbHandle(0x2F));
        EXPECT_EQ(filer.readObjectHandle(group(5, u"30")), Tarn::eOk);
        EXPECT_EQ(filer.entityHeader().highestHandle, KoDbHandle(0x30));
    }
    // A zero handle, a digit that is not hexadecimal, 17 digits (2 to the power of 64, one more
    // than 64 bits hold), and a code other than 5 or 105.
    const struct
    {
        std::int16_t code;
        const char16_t* text;
        Tarn::ErrorStatus status;
    } refused[] = {
        {5, u"0", Tarn::eBrokenHandle},
        {5, u"1G", Tarn::eBrokenHandle},
        {5, u"10000000000000000", Tarn::eBrokenHandle},
        {330, u"2B", Tarn::eBadZtxSequence},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(kodb::test::narrow(c.text));
        // A refusal stays in filerStatus, so each row needs a fresh filer. The good handle read
        // first gives the refused group something it could wrongly overwrite.
        BagInFiler filer(nullptr, nullptr);
        ASSERT_EQ(filer.readObjectHandle(group(5, u"2A")), Tarn::eOk);
        EXPECT_EQ(filer.readObjectHandle(group(c.code, c.text)), c.status);
        EXPECT_EQ(filer.filerStatus(), c.status);
        EXPECT_EQ(filer.entityHeader().handle, KoDbHandle(0x2A));
        EXPECT_EQ(filer.entityHeader().highestHandle, KoDbHandle(0x2A));
    }
}
