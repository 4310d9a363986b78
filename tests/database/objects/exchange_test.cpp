/*
 * Tests how a database object writes its common groups to an exchange filer and reads them back.
 * An in-memory filer records each written group in a list, and the same list can be replayed as
 * input or filled by hand to feed the reader a broken sequence. Further tests register a class
 * record in the database first and check that the name in group 0 follows that record and the file
 * version the filer reports. Objects added to a database are closed by the tests, never deleted by
 * them.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/objects/object_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Declares no class description of its own, so it goes by that of its base; the tests below
// therefore register their class records under "KoDbObject".
class Plain : public KoDbObject
{};

/// Keeps the groups written to it and hands them back one by one.
class GroupFiler : public KoDbZtxFiler
{
public:
    // A group carries either text or an id, with the other member left at its default. No flag
    // tells which one was written, so readResBuf has to infer it.
    struct Group
    {
        std::int16_t code;
        std::u16string text;
        KoDbObjectId id;
    };

    std::vector<Group> groups;

    ~GroupFiler() override { kodbFreeResBufContents(&mHeld); }

    std::int32_t rewindFiler() override
    {
        // Only the read position moves. The recorded groups and the status stay, so what was just
        // written can be read from the start.
        mNext = 0;
        return 1;
    }
    Tarn::ErrorStatus filerStatus() const override { return mStatus; }
    void resetFilerStatus() override { mStatus = Tarn::eOk; }
    KoDb::FilerType filerType() const override { return KoDb::kBagFiler; }
    KoDbDatabase* database() const override { return nullptr; }
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override
    {
        version = fileVersion;
        maintenance = KoDb::kMReleaseCurrent;
        return Tarn::eOk;
    }
    KoDb::KoDbZsfVersion fileVersion = KoDb::kZsfCurrent;
    Tarn::ErrorStatus readResBuf(resbuf* item) override
    {
        // Running out of groups is reported through the return value alone: the item is left
        // untouched and the stored status does not change.
        if (mNext >= groups.size())
            return Tarn::eEndOfObject;
        const Group& group = groups[mNext++];
        // Frees the string handed out by the previous read, so a caller that needs it for longer
        // must copy it before reading again.
        kodbFreeResBufContents(&mHeld);
        *item = resbuf{};
        item->restype = group.code;
        // Text counts as a string, and so do codes 0 and 102 even when empty. Anything else
        // without text is taken for an id: a 330 from writeObjectId takes the other branch, and so
        // would an empty string written under code 1.
        if (!group.text.empty() || group.code == 0 || group.code == 102) {
            char16_t* copy = nullptr;
            (void)koutNewString(group.text.c_str(), copy);
            item->resval.rstring = copy;
        } else {
            item->resval.rlname[0] = static_cast<std::int64_t>(group.id.asValue());
        }
        // This copies the structure but not the string, so the caller's item and mHeld point at
        // the same buffer. The filer owns it and releases it at the next read or in its
        // destructor; the caller must not free it.
        mHeld = *item; // the group stays the filer's until the next read
        return Tarn::eOk;
    }
    void setVAError(Tarn::ErrorStatus status, const char16_t*, std::va_list) override { mStatus = status; }

    Tarn::ErrorStatus writeObjectId(std::int16_t code, const KoDbObjectId& id) override
    {
        // The group is recorded even when an error status is set, and the caller learns of that
        // error from the return value. The other write methods do the same.
        groups.push_back({code, u"", id});
        return mStatus;
    }
    Tarn::ErrorStatus writeString(std::int16_t code, const char16_t* value) override
    {
        // A null pointer is stored as empty text, because a u16string cannot be built from null.
        groups.push_back({code, value ? value : u"", {}});
        return mStatus;
    }
    // Text passed as a KoString is not kept, unlike text passed as a character pointer; only the
    // code and a placeholder are recorded.
    Tarn::ErrorStatus writeString(std::int16_t code, const KoString&) override { return unused(code); }
    Tarn::ErrorStatus writeInt8(std::int16_t code, std::int8_t) override { return unused(code); }
    Tarn::ErrorStatus writeBChunk(std::int16_t code, const kds_binary&) override { return unused(code); }
    Tarn::ErrorStatus writeKoDbHandle(std::int16_t code, const KoDbHandle&) override { return unused(code); }
    Tarn::ErrorStatus writeInt32(std::int16_t code, std::int32_t) override { return unused(code); }
    Tarn::ErrorStatus writeInt16(std::int16_t code, std::int16_t) override { return unused(code); }
    Tarn::ErrorStatus writeUInt32(std::int16_t code, std::uint32_t) override { return unused(code); }
    Tarn::ErrorStatus writeUInt16(std::int16_t code, std::uint16_t) override { return unused(code); }
    Tarn::ErrorStatus writeUInt8(std::int16_t code, std::uint8_t) override { return unused(code); }
    Tarn::ErrorStatus writeBoolean(std::int16_t code, std::int32_t) override { return unused(code); }
    Tarn::ErrorStatus writeBool(std::int16_t code, bool) override { return unused(code); }
    Tarn::ErrorStatus writeDouble(std::int16_t code, double, std::int32_t) override { return unused(code); }
    Tarn::ErrorStatus writePoint2d(std::int16_t code, const KoGePoint2d&, std::int32_t) override
    {
        return unused(code);
    }
    Tarn::ErrorStatus writePoint3d(std::int16_t code, const KoGePoint3d&, std::int32_t) override
    {
        return unused(code);
    }
    Tarn::ErrorStatus writeVector2d(std::int16_t code, const KoGeVector2d&, std::int32_t) override
    {
        return unused(code);
    }
    Tarn::ErrorStatus writeVector3d(std::int16_t code, const KoGeVector3d&, std::int32_t) override
    {
        return unused(code);
    }
    Tarn::ErrorStatus writeScale3d(std::int16_t code, const KoGeScale3d&, std::int32_t) override
    {
        return unused(code);
    }

private:
    Tarn::ErrorStatus unused(std::int16_t code)
    {
        // Keeps the code so that tests can check the order of groups, but drops the value. For
        // example, writeInt16(70, 5) leaves code 70 with the text "?", which reads back as a
        // string and not as a number.
        groups.push_back({code, u"?", {}});
        return mStatus;
    }

    std::size_t mNext = 0;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    resbuf mHeld{};
};

KoDbObjectId fakeId(std::uintptr_t value)
{
    // The number is used directly as a stub address with no object behind it. Such an id can be
    // stored and compared, but must not be opened.
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(value));
}

} // namespace

TEST(ExchangeData, WritesTheListsAndReadsThemBack)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* object = new Plain;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    auto* reactor = new Plain;
    KoDbObjectId reactorId;
    ASSERT_EQ(database.addKoDbObject(reactorId, reactor), Tarn::eOk);
    ASSERT_EQ(reactor->close(), Tarn::eOk);
    object->addPersistentReactor(reactorId);
    // Sets the item on the implementation object directly, since the id is made up and there is no
    // real dictionary to attach.
    object->imp()->setItem(KoDbImpObject::kItemExtensionDictionary, fakeId(0x4000).asValue());

    GroupFiler filer;
    ASSERT_EQ(object->ztxOutFields(&filer), Tarn::eOk);
    std::vector<std::int16_t> codes;
    for (const auto& group : filer.groups)
        codes.push_back(group.code);
    // After groups 0 and 5 comes the dictionary list as 102, 360, 102, then the reactor list as
    // 102, 330, 102. Each list has one 102 to open it and one to close it. The last 330 stands
    // outside both lists.
    EXPECT_EQ(codes, (std::vector<std::int16_t>{0, 5, 102, 360, 102, 102, 330, 102, 330}));
    EXPECT_EQ(filer.groups[2].text, u"{TARN_XDICTIONARY");

    Plain copy;
    // Writing does not move the read position, but rewinding makes the start at group 0 explicit.
    filer.rewindFiler();
    ASSERT_EQ(copy.ztxInFields(&filer), Tarn::eOk);
    EXPECT_TRUE(copy.hasPersistentReactor(reactorId));
    EXPECT_EQ(copy.extensionDictionary(), fakeId(0x4000));
    // The made-up id is taken off while the object is still open, so that neither closing it nor
    // tearing down the database meets an id without an object.
    object->imp()->clearItem(KoDbImpObject::kItemExtensionDictionary);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST(ExchangeData, AListInsideAnotherIsABadSequence)
{
    kodb::test::TestHost host;
    GroupFiler filer;
    // The second 102 opens a list while the first is still open, and the single "}" could close
    // only one of them. The groups are placed directly in the filer, which starts reading at the
    // first one.
    filer.groups = {{102, u"{TARN_XDICTIONARY", {}}, {102, u"{TARN_REACTORS", {}}, {102, u"}", {}}};
    Plain object;
    EXPECT_EQ(object.ztxInFields(&filer), Tarn::eBadZtxSequence);
}

#include "database/proxies/class_map.h"

namespace {

TEST(ExchangeData, AnObjectIsNamedAsItsDrawingRecordsItsClass)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* object = new Plain;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    // The record ties the class name "KoDbObject" to a different exchange name. Group 0 must show
    // the recorded name, which proves that the writer consults the database's class map.
    ASSERT_EQ(kodb::classMapOf(database).registerFileClass(KoRxClassDictionary::kFirstCustomNumber, u"KoDbObject",
                                                           u"RECORDED_NAME", u"Tests", false, false, 0),
              Tarn::eOk);
    GroupFiler filer;
    ASSERT_EQ(object->ztxOutFields(&filer), Tarn::eOk);
    ASSERT_FALSE(filer.groups.empty());
    EXPECT_EQ(filer.groups[0].code, 0);
    EXPECT_EQ(filer.groups[0].text, u"RECORDED_NAME");
    EXPECT_EQ(object->close(), Tarn::eOk);
}

} // namespace

namespace {

// Older files name proxies by their former names, and version 23 knows the data table by a name of its own.
TEST(ExchangeData, TypeNamesFollowTheFileVersion)
{
    struct Case
    {
        const char16_t* recorded;
        KoDb::KoDbZsfVersion version;
        const char16_t* written;
    };
    // The cases sit on both sides of a version limit: TARN_PROXY_OBJECT changes for R12 but not
    // for R13, and DATATABLE changes for 2004 but not for 2007.
    const Case cases[] = {
        {u"TARN_PROXY_OBJECT", KoDb::kZsfR12, u"TARN_ZOMBIE_OBJECT"},
        {u"TARN_PROXY_ENTITY", KoDb::kZsfR12, u"TARN_ZOMBIE_ENTITY"},
        {u"TARN_PROXY_OBJECT", KoDb::kZsfR13, u"TARN_PROXY_OBJECT"},
        {u"DATATABLE", KoDb::kZsf2004, u"KODBDATATABLE"},
        {u"DATATABLE", KoDb::kZsf2007, u"DATATABLE"},
    };
    for (const Case& c : cases) {
        // Host and database are built anew for each case, because every round registers the same
        // class number and class name with another recorded name.
        kodb::test::TestHost host;
        KoDbDatabase database(false, true);
        auto* object = new Plain;
        KoDbObjectId id;
        ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
        ASSERT_EQ(kodb::classMapOf(database).registerFileClass(KoRxClassDictionary::kFirstCustomNumber, u"KoDbObject",
                                                               c.recorded, u"Tests", false, false, 0),
                  Tarn::eOk);
        GroupFiler filer;
        // Must be set before writing, as the filer passes this value on through zsfVersion;
        // otherwise it reports the current version.
        filer.fileVersion = c.version;
        ASSERT_EQ(object->ztxOutFields(&filer), Tarn::eOk);
        ASSERT_FALSE(filer.groups.empty());
        // The version is printed as a number so that a failure shows which case of the loop it
        // belongs to.
        EXPECT_EQ(filer.groups[0].text, c.written) << static_cast<int>(c.version);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
}

} // namespace
