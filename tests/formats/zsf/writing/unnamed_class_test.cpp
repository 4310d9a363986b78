// Objects of a host's class that declares no class of its own: a file could not name what they are.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/proxies/class_map.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

// A class of its own that makes its objects, registered without the exchange and application names.
class NamedOnly : public KoDbObject
{
public:
    KORX_DECLARE_MEMBERS(NamedOnly);
};

KORX_CONS_DEFINE_MEMBERS(NamedOnly, KoDbObject)

namespace {

// Answers its base class's description: it only listens.
struct Listener : KoDbObject
{
    int heard = 0;
    void modified(const KoDbObject*) override { ++heard; }
};

KoDbObjectId addOwnerless(KoDbDatabase& drawing, KoDbObject* object)
{
    KoDbObjectId id;
    EXPECT_EQ(drawing.addKoDbObject(id, object), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

} // namespace

// A save that answers eOk writes a file that reads back; one that cannot file an object says so and leaves the
// file that was there.
TEST(ZsfUnnamedClass, ASaveRefusesAnObjectWhoseClassHasNoNamesInEveryVersion)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(static_cast<int>(version));
        const std::u16string path = folder.file("drawing.zsf");
        KoDbDatabase drawing;
        (void)addOwnerless(drawing, new KoDbXrecord);
        ASSERT_EQ(drawing.saveAs(path.c_str(), false, version), Tarn::eOk);

        const KoDbObjectId listener = addOwnerless(drawing, new Listener);
        EXPECT_EQ(drawing.saveAs(path.c_str(), false, version), Tarn::eNotThatKindOfClass);
        // The class got no number that a file would carry without its names.
        EXPECT_EQ(kodb::classMapOf(drawing).getIDfor(KoDbObject::desc()), 0);
        {
            KoDbDatabase back(false, true);
            EXPECT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
        }

        KoDbObject* open = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(open, listener, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(open->erase(), Tarn::eOk);
        ASSERT_EQ(open->close(), Tarn::eOk);
        ASSERT_EQ(drawing.saveAs(path.c_str(), false, version), Tarn::eOk);
        KoDbDatabase back(false, true);
        EXPECT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
    }
}

// A class of its own that makes its objects still gets a number without the other two names, so a drawing holding
// one saves and reads back in the current version as it did.
TEST(ZsfUnnamedClass, AClassThatMakesItsObjectsIsNumberedWithoutItsOtherNames)
{
    kodb::test::TestHost host;
    NamedOnly::rxInit();
    const kodb::test::TempFolder folder;
    {
        const std::u16string path = folder.file("drawing.zsf");
        KoDbDatabase drawing;
        (void)addOwnerless(drawing, new NamedOnly);
        EXPECT_EQ(drawing.saveAs(path.c_str(), false, KoDb::kZsf2010), Tarn::eOk);
        EXPECT_NE(kodb::classMapOf(drawing).getIDfor(NamedOnly::desc()), 0);
        KoDbDatabase back(false, true);
        EXPECT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
    }
    (void)korxSysClasses()->remove(u"NamedOnly");
}
