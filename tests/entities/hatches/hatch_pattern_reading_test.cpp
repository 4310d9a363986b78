// Pattern lines as a hatch record brings them, and the style a pattern specification names.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/hatches/hatch.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/hatches/fill/pattern_file.h"
#include "entities/hatches/loops/hatch_loop_filing.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

class AuditingFiler : public KoDbMemoryZsfFiler
{
public:
    explicit AuditingFiler(KoDbAuditInfo* audit) : mAudit(audit) {}
    KoDbAuditInfo* getAuditInfo() const override { return mAudit; }

private:
    KoDbAuditInfo* mAudit;
};

KoHatchPatLine patLine(double angle, double offsetX, double offsetY)
{
    KoHatchPatLine line;
    line.angle = angle;
    line.offsetX = offsetX;
    line.offsetY = offsetY;
    return line;
}

} // namespace

// Lines whose offset runs along them would repeat on the spot: an audit drops them and counts each.
TEST(HatchPatternReading, AnAuditDropsLinesThatRepeatOnTheSpot)
{
    KoHatchPattern pattern;
    pattern.append(patLine(std::numbers::pi / 2, 0.0, 0.125));
    pattern.append(patLine(std::numbers::pi / 4, 0.0, 0.125));
    pattern.append(patLine(-std::numbers::pi, 0.5, 0.0));
    pattern.append(patLine(1.0, 0.0, 0.0));
    for (const bool auditing : {false, true}) {
        KoDbAuditInfo audit;
        AuditingFiler filer(auditing ? &audit : nullptr);
        kodb::zsfOutPattern(&filer, pattern);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoHatchPattern read;
        ASSERT_EQ(kodb::zsfInPattern(&filer, read), Tarn::eOk);
        if (!auditing) {
            EXPECT_EQ(read.length(), 4);
            continue;
        }
        ASSERT_EQ(read.length(), 1);
        EXPECT_DOUBLE_EQ(read[0].angle, std::numbers::pi / 4);
        EXPECT_EQ(audit.numErrors(), 3);
        EXPECT_EQ(audit.numFixes(), 3);
    }
}

// A record without the count of pattern lines has none, and what stands there is left for the next reader.
TEST(HatchPatternReading, AnExchangeRecordWithoutACountHasNoLines)
{
    resbuf* chain = koutNewRb(98);
    chain->resval.rint = 0;
    {
        BagInFiler filer(chain, nullptr);
        kodb::ZtxSequence in(&filer);
        KoHatchPattern read;
        read.append(patLine(0.0, 0.0, 1.0));
        ASSERT_TRUE(kodb::ztxInPattern(in, read));
        EXPECT_EQ(read.length(), 0);
        EXPECT_TRUE(in.next(98));
    }
    (void)koutRelRb(chain);
}

TEST(HatchPatternReading, TheLetterAfterTheCommaNamesTheStyle)
{
    const struct
    {
        const char16_t* specification;
        int style;
    } cases[] = {
        {u"ANSI31,I", 2}, {u"ANSI31,_I", 2}, {u"ansi31,o", 1},  {u"ANSI31,N", 0},
        {u"ANSI31", -1},  {u"ANSI31,", -1},  {u"ANSI31,X", -1}, {u"A23456789012345678901234567890123,I", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kodb::styleFromPatternName(c.specification), c.style) << static_cast<int>(c.style);
}
