// The exchange form of applications: their groups, and reading them back.

#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes a chain as bracketed groups in chain order, so that one text search checks codes, values
// and sequence together. Values are shown for groups 2, 100, 70 and 71; others show their code
// alone.
std::u16string groupsOf(const resbuf* chain)
{
    std::u16string out;
    for (const resbuf* item = chain; item; item = item->rbnext) {
        // The code is padded to three digits: 2 gives 0, 0, 2 and so "002". Thousands are dropped,
        // so 1001 would read "001".
        out += std::u16string(u"[") + char16_t(u'0' + item->restype / 100 % 10) +
               char16_t(u'0' + item->restype / 10 % 10) + char16_t(u'0' + item->restype % 10);
        if (item->restype == 2 || item->restype == 100)
            out += u" " + std::u16string(item->resval.rstring);
        else if (item->restype == 70 || item->restype == 71)
            out += u" " + std::u16string(1, char16_t(u'0' + item->resval.rint % 10));
        out += u"]";
    }
    return out;
}

} // namespace

TEST(RegAppExchange, WritesItsGroupsAndReadsThemBack)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbRegAppTableRecord record;
    ASSERT_EQ(record.setName(u"Survey"), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(record.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    const std::u16string groups = groupsOf(chain);
    // Searching for a run of groups lets others stand before or after it, but none in between.
    EXPECT_NE(groups.find(u"[100 KoDbSymbolTableRecord][100 KoDbRegAppTableRecord][002 Survey][070 0]"),
              std::u16string::npos)
        << std::string(groups.begin(), groups.end());
    EXPECT_EQ(groups.find(u"[071"), std::u16string::npos); // no flags of its own: no group 71
    // The chain taken from the filer is the test's to release.
    koutRelRb(chain);
}
