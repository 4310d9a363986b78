#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using kodb::test::widen;

class Folder
{
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kodb-zsf-XXXXXX").string();
        mPath = mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(mPath); }
    std::u16string file(const std::string& name) const { return widen((mPath / name).string()); }
    const std::filesystem::path& path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

/// A small drawing: the named-objects dictionary with an xrecord and a nested dictionary, and the header's links.
struct Drawing
{
    Drawing()
    {
        auto* named = new KoDbDictionary;
        EXPECT_EQ(database.addKoDbObject(namedId, named), Tarn::eOk);
        KoDbImpDatabase* imp = database.imp();
        imp->setNamedObjectsDictionaryId(namedId);
        EXPECT_EQ(imp->header().setNamedObjectsDictionary(namedId), Tarn::eOk);
        KoDbObjectId regApps = imp->regAppTableId();
        EXPECT_EQ(imp->header().setRegAppTable(regApps), Tarn::eOk);

        auto* xrecord = new KoDbXrecord;
        EXPECT_EQ(named->setAt(u"NOTES", xrecord, xrecordId), Tarn::eOk);
        resbuf text{};
        text.restype = 1;
        text.resval.rstring = const_cast<char16_t*>(u"kept through the file");
        resbuf number{};
        number.restype = 70;
        number.resval.rint = 42;
        text.rbnext = &number;
        EXPECT_EQ(xrecord->setFromRbChain(text), Tarn::eOk);
        EXPECT_EQ(xrecord->close(), Tarn::eOk);
        auto* inner = new KoDbDictionary;
        EXPECT_EQ(named->setAt(u"INNER", inner, innerId), Tarn::eOk);
        EXPECT_EQ(inner->close(), Tarn::eOk);
        EXPECT_EQ(named->close(), Tarn::eOk);
    }

    kodb::test::TestHost host;
    KoDbDatabase database;
    KoDbObjectId namedId;
    KoDbObjectId xrecordId;
    KoDbObjectId innerId;
};

std::vector<std::pair<int, std::u16string>> chainOf(KoDbObjectId id)
{
    std::vector<std::pair<int, std::u16string>> result;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return result;
    auto* xrecord = KoDbXrecord::cast(object);
    resbuf* chain = nullptr;
    if (xrecord && xrecord->rbChain(&chain) == Tarn::eOk) {
        for (resbuf* item = chain; item; item = item->rbnext)
            result.emplace_back(item->restype, item->restype == 1
                                                   ? std::u16string(item->resval.rstring)
                                                   : std::u16string(1, char16_t(u'0' + item->resval.rint % 10)));
        koutRelRb(chain);
    }
    EXPECT_EQ(object->close(), Tarn::eOk);
    return result;
}

KoDbObjectId entryOf(KoDbDatabase& database, const char16_t* name)
{
    KoDbObject* object = nullptr;
    KoDbObjectId found;
    if (kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return found;
    EXPECT_EQ(KoDbDictionary::cast(object)->getAt(name, found), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return found;
}

} // namespace

TEST(ZsfRoundTrip, DictionariesAndXrecordsComeBackInEveryVersion)
{
    Folder folder;
    Drawing drawing;
    const std::pair<KoDb::KoDbZsfVersion, const char*> versions[] = {
        {static_cast<KoDb::KoDbZsfVersion>(27), "RE1021"},
        {static_cast<KoDb::KoDbZsfVersion>(25), "VU1018"},
        {static_cast<KoDb::KoDbZsfVersion>(23), "KO1015"},
        {static_cast<KoDb::KoDbZsfVersion>(21), "KO1014"},
    };
    for (const auto& [version, magic] : versions) {
        SCOPED_TRACE(magic);
        const std::u16string name = folder.file(std::string(magic) + ".zsf");
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version), Tarn::eOk);
        {
            std::ifstream in(folder.path() / (std::string(magic) + ".zsf"), std::ios::binary);
            char start[6] = {};
            in.read(start, 6);
            EXPECT_EQ(std::string(start, 6), magic);
        }
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        EXPECT_EQ(back.namedObjectsDictionaryId().handle(), drawing.namedId.handle());
        const KoDbObjectId xrecord = entryOf(back, u"NOTES");
        ASSERT_FALSE(xrecord.isNull());
        EXPECT_EQ(xrecord.handle(), drawing.xrecordId.handle());
        EXPECT_EQ(chainOf(xrecord), chainOf(drawing.xrecordId));
        EXPECT_EQ(entryOf(back, u"INNER").handle(), drawing.innerId.handle());
        EXPECT_EQ(back.handseed(), drawing.database.handseed());
    }
}
