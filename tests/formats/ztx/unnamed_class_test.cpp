// Objects whose class has no exchange name: an exchange file names each object by it, and nothing else.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Classes of a host's own: one without its exchange name, one with it but without its application.
class UnnamedInExchange : public KoDbObject
{
public:
    KORX_DECLARE_MEMBERS(UnnamedInExchange);
};

class NamedInExchange : public KoDbObject
{
public:
    KORX_DECLARE_MEMBERS(NamedInExchange);
};

KORX_CONS_DEFINE_MEMBERS(UnnamedInExchange, KoDbObject, .appName = u"KoDbTests")
KORX_CONS_DEFINE_MEMBERS(NamedInExchange, KoDbObject, .ztxName = u"NAMEDINEXCHANGE")

namespace {

// Answer their base classes' descriptions: they declare no class of their own.
struct Listener : KoDbObject
{
    void modified(const KoDbObject*) override {}
};

struct Mark : KoDbEntity
{};

KoDbObjectId addToNamedObjects(KoDbDatabase& drawing, KoDbObject* object)
{
    KoDbDictionary* named = nullptr;
    EXPECT_EQ(drawing.getNamedObjectsDictionary(named, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(named->setAt(u"HOST_OBJECT", object, id), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(named->close(), Tarn::eOk);
    return id;
}

void erase(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace

// A reader knows an object only by its record name: one written under another would be read past, the drawing
// read back without it and the read answering eOk. The save refuses it instead and leaves the file that was there.
TEST(ZtxUnnamedClass, AnExchangeSaveRefusesAnObjectItCannotName)
{
    kodb::test::TestHost host;
    UnnamedInExchange::rxInit();
    korxBuildClassHierarchy();
    const struct
    {
        const char* name;
        std::function<KoDbObjectId(KoDbDatabase&)> add;
    } cases[] = {
        {"an object without a class of its own", [](KoDbDatabase& d) { return addToNamedObjects(d, new Listener); }},
        {"a class without its exchange name",
         [](KoDbDatabase& d) { return addToNamedObjects(d, new UnnamedInExchange); }},
        {"an entity without a class of its own",
         [](KoDbDatabase& d) { return kodb::test::appendToBlock(d.currentSpaceId(), new Mark); }},
    };
    const kodb::test::TempFolder folder;
    for (const auto& c : cases) {
        for (const std::int32_t precision : {16, -1}) {
            SCOPED_TRACE(std::string(c.name) + ", precision " + std::to_string(precision));
            const std::u16string path = folder.file("drawing.ztx");
            KoDbDatabase drawing;
            ASSERT_EQ(drawing.ztxOut(path.c_str(), precision), Tarn::eOk);
            const auto before = kodb::test::bytesOf(folder.path("drawing.ztx"));

            const KoDbObjectId unnamed = c.add(drawing);
            EXPECT_EQ(drawing.ztxOut(path.c_str(), precision), Tarn::eNotThatKindOfClass);
            EXPECT_TRUE(kodb::test::bytesOf(folder.path("drawing.ztx")) == before) << "the earlier file changed";

            erase(unnamed);
            ASSERT_EQ(drawing.ztxOut(path.c_str(), precision), Tarn::eOk);
            KoDbDatabase back(false, true);
            EXPECT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
        }
    }
}

// The record name is all that an exchange file needs of a class that is loaded where it is read.
TEST(ZtxUnnamedClass, AClassWithItsExchangeNameReadsBack)
{
    kodb::test::TestHost host;
    NamedInExchange::rxInit();
    korxBuildClassHierarchy();
    const kodb::test::TempFolder folder;
    for (const std::int32_t precision : {16, -1}) {
        SCOPED_TRACE(precision);
        const std::u16string path = folder.file("drawing.ztx");
        KoDbDatabase drawing;
        const KoDbObjectId id = addToNamedObjects(drawing, new NamedInExchange);
        ASSERT_EQ(drawing.ztxOut(path.c_str(), precision), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
        KoDbObjectId read;
        ASSERT_EQ(back.getKoDbObjectId(read, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<NamedInExchange> object(read, KoDb::kForRead);
        EXPECT_EQ(object.status(), Tarn::eOk);
    }
}
