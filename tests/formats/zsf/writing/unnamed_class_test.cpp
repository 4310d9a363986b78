// Objects whose class lacks one of the names a drawing file gives a class: a file could not say what they are.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/proxies/class_map.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Classes of a host's own, registered with some or all of a class's names.
class NamedOnly : public KoDbObject
{
public:
    KORX_DECLARE_MEMBERS(NamedOnly);
};

class WithoutApplication : public KoDbObject
{
public:
    KORX_DECLARE_MEMBERS(WithoutApplication);
};

class FullyNamed : public KoDbObject
{
public:
    KORX_DECLARE_MEMBERS(FullyNamed);
};

KORX_CONS_DEFINE_MEMBERS(NamedOnly, KoDbObject)
KORX_CONS_DEFINE_MEMBERS(WithoutApplication, KoDbObject, .ztxName = u"WITHOUTAPPLICATION")
KORX_CONS_DEFINE_MEMBERS(FullyNamed, KoDbObject, .ztxName = u"FULLYNAMED", .appName = u"KoDbTests")

namespace {

// Answers its base class's description: it only listens.
struct Listener : KoDbObject
{
    int heard = 0;
    void modified(const KoDbObject*) override { ++heard; }
};

constexpr KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010};

KoDbObjectId addOwnerless(KoDbDatabase& drawing, KoDbObject* object)
{
    KoDbObjectId id;
    EXPECT_EQ(drawing.addKoDbObject(id, object), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

} // namespace

// A save that answers eOk writes a file that reads back; one that cannot file an object says so and leaves the
// file that was there. A file's class record carries the class, exchange and application names, and a reader
// registers no class without all three, so an object of such a class would read back lost.
TEST(ZsfUnnamedClass, ASaveRefusesAnObjectWhoseClassLacksANameInEveryVersion)
{
    kodb::test::TestHost host;
    NamedOnly::rxInit();
    WithoutApplication::rxInit();
    const struct
    {
        const char* name;
        std::function<KoDbObject*()> make;
        const KoRxClass* answered;
    } cases[] = {{"no class of its own", [] { return new Listener; }, KoDbObject::desc()},
                 {"only a class name", [] { return new NamedOnly; }, NamedOnly::desc()},
                 {"no application name", [] { return new WithoutApplication; }, WithoutApplication::desc()}};
    const kodb::test::TempFolder folder;
    for (const auto& c : cases) {
        for (const KoDb::KoDbZsfVersion version : kVersions) {
            SCOPED_TRACE(std::string(c.name) + ", version " + std::to_string(version));
            const std::u16string path = folder.file("drawing.zsf");
            KoDbDatabase drawing;
            (void)addOwnerless(drawing, new KoDbXrecord);
            ASSERT_EQ(drawing.saveAs(path.c_str(), false, version), Tarn::eOk);

            const KoDbObjectId unnamed = addOwnerless(drawing, c.make());
            EXPECT_EQ(drawing.saveAs(path.c_str(), false, version), Tarn::eNotThatKindOfClass);
            // The class got no number that a file would carry without its names.
            EXPECT_EQ(kodb::classMapOf(drawing).getIDfor(c.answered), 0);
            {
                KoDbDatabase back(false, true);
                EXPECT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
            }

            KoDbObject* open = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(open, unnamed, KoDb::kForWrite), Tarn::eOk);
            ASSERT_EQ(open->erase(), Tarn::eOk);
            ASSERT_EQ(open->close(), Tarn::eOk);
            ASSERT_EQ(drawing.saveAs(path.c_str(), false, version), Tarn::eOk);
            KoDbDatabase back(false, true);
            EXPECT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
        }
    }
}

// A class of the host's own with its three names is numbered, and its object opens as itself once read back.
TEST(ZsfUnnamedClass, AClassWithItsThreeNamesReadsBackInEveryVersion)
{
    kodb::test::TestHost host;
    FullyNamed::rxInit();
    korxBuildClassHierarchy();
    const kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : kVersions) {
        SCOPED_TRACE(static_cast<int>(version));
        const std::u16string path = folder.file("drawing.zsf");
        KoDbDatabase drawing;
        const KoDbObjectId id = addOwnerless(drawing, new FullyNamed);
        ASSERT_EQ(drawing.saveAs(path.c_str(), false, version), Tarn::eOk);
        EXPECT_GE(kodb::classMapOf(drawing).getIDfor(FullyNamed::desc()), KoRxClassDictionary::kFirstCustomNumber);

        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
        KoDbObjectId read;
        ASSERT_EQ(back.getKoDbObjectId(read, false, id.handle()), Tarn::eOk);
        FullyNamed* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, read, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
}
