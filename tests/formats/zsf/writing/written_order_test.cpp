// The order in which a save writes the objects: each after its owner, what it owns right behind it.

#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "support/drawing_helpers.h"
#include "support/record_places.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

// Lists long and short: model space owns more entities than the save copies out of a record's references, and each
// line owns an extension dictionary that owns a record.
TEST(ZsfWrittenOrder, EachObjectFollowsItsOwnerWithWhatItOwnsRightBehindIt)
{
    kodb::test::TempFolder folder;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObjectId model;
    {
        KoDbObjectPointer<KoDbBlockTable> blocks(drawing.blockTableId(), KoDb::kForRead);
        ASSERT_EQ(blocks->getAt(u"*Model_Space", model), Tarn::eOk);
    }
    struct Owned
    {
        KoDbHandle line, extension, record;
    };
    std::vector<Owned> lines;
    for (int at = 0; at < 600; ++at) {
        const KoDbObjectId line =
            kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(at, 0, 0), KoGePoint3d(at, 1, 0)));
        KoDbObjectPointer<KoDbLine> open(line, KoDb::kForWrite);
        ASSERT_EQ(open->createExtensionDictionary(), Tarn::eOk);
        KoDbObjectPointer<KoDbDictionary> extension(open->extensionDictionary(), KoDb::kForWrite);
        auto* xrecord = new KoDbXrecord;
        KoDbObjectId record;
        ASSERT_EQ(extension->setAt(u"RECORD", xrecord, record), Tarn::eOk);
        (void)xrecord->close();
        lines.push_back({line.handle(), open->extensionDictionary().handle(), record.handle()});
    }
    const std::u16string name = folder.file("order.zsf");
    ASSERT_EQ(drawing.saveAs(name.c_str()), Tarn::eOk);

    const std::map<std::uint64_t, std::uint64_t> at = kodb::test::recordPositions(name);
    const auto positionOf = [&](KoDbHandle handle) {
        const auto found = at.find(handle.value());
        EXPECT_NE(found, at.end()) << handle.value();
        return found == at.end() ? 0 : found->second;
    };
    std::vector<std::uint64_t> written;
    for (const Owned& line : lines)
        for (const KoDbHandle handle : {line.line, line.extension, line.record})
            written.push_back(positionOf(handle));
    ASSERT_EQ(written.size(), 3 * lines.size());
    for (std::size_t index = 1; index < written.size(); ++index)
        ASSERT_LT(written[index - 1], written[index]) << "object " << index << " of the lines and what they own";
    // Nothing else lies among them: the records sit one behind the other.
    std::size_t between = 0;
    for (const auto& [handle, position] : at)
        if (position > written.front() && position < written.back())
            ++between;
    EXPECT_EQ(between, written.size() - 2);
}
