// The class-record target's seeds that our writer wrote (named for their class and form) read whole, as the target
// reads them: a seed that a changed record no longer reads leaves the target fuzzing the refusal only.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/core/database_imp.h"
#include "support/class_records.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

KoRxClass* classNamed(const std::string& name)
{
    std::unique_ptr<KoRxDictionaryIterator> it(korxSysClasses()->newIterator(KoRx::kDictSorted));
    for (; !it->done(); it->next()) {
        auto* aClass = static_cast<KoRxClass*>(it->object());
        if (aClass && aClass->isDerivedFrom(KoDbObject::desc()) && kodb::test::narrow(aClass->name()) == name)
            return aClass;
    }
    return nullptr;
}

// Whether a seed's name is one our writer gives: the class or its short name, then the form ("_2004.bin", "_ztx"),
// rather than an input the fuzzer found or one that once failed.
bool writtenByUs(const std::string& name)
{
    if (name.find("_explored_") != std::string::npos)
        return false;
    for (const char* kept : {"crash_", "leak_", "hang_", "slow_", "oom_", "timeout_"})
        if (name.rfind(kept, 0) == 0)
            return false;
    return true;
}

} // namespace

TEST(ClassRecordSeeds, EverySeedOurWriterWroteReadsWholeAsTheTargetReadsIt)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    const std::u16string scratch = folder.file("record.ztx");
    // What a record alone cannot bring: the wrapper of a proxy asks to be made a proxy.
    const std::map<std::string, Tarn::ErrorStatus> refused = {
        {"KoDbProxyObjectWrapper_2004.bin", Tarn::eMakeMeProxyAndResurrect},
    };
    std::size_t seeds = 0;
    std::vector<std::string> failed;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(KODB_SEED_DRAWINGS) / "class_filing")) {
        const std::string file = entry.path().filename().string();
        if (!writtenByUs(file))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto nameEnd = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        ASSERT_LT(nameEnd + 1, bytes.end()) << file;
        const std::string className(bytes.begin(), nameEnd);
        KoRxClass* aClass = classNamed(className);
        ASSERT_NE(aClass, nullptr) << file;
        const std::uint8_t form = nameEnd[1];
        const std::uint8_t* record = bytes.data() + (nameEnd - bytes.begin()) + 2;
        const std::size_t size = static_cast<std::size_t>(bytes.data() + bytes.size() - record);
        KoDbObject* object = KoDbObject::cast(aClass->create());
        ASSERT_NE(object, nullptr) << file;
        KoDbDatabase database(false, true);
        KoDbObjectId id;
        ASSERT_EQ(KoDbImpDatabase::of(&database)->addKoDbObject(id, object), Tarn::eOk) << file;
        const Tarn::ErrorStatus read = kodb::test::readClassRecord(*object, database, form, record, size, scratch);
        (void)object->close();
        ++seeds;
        const auto known = refused.find(file);
        if (read != (known == refused.end() ? Tarn::eOk : known->second))
            failed.push_back(file + " " + std::to_string(static_cast<int>(read)));
    }
    EXPECT_GE(seeds, 700u);
    EXPECT_TRUE(failed.empty()) << failed.size() << ": " << ::testing::PrintToString(failed);
}
