// A drawing of texts, attributes, fields, dimensions and styles, its values drawn by a seed, saved in every version
// that the writers write, in both formats, and read back: what comes back is compared value by value, through the
// getters, with what was made. What a version cannot hold is listed with the reason.
//
// KODB_CONTENT_SEEDS=N runs N seeds in place of the few of the ordinary run.

#include "content_drawing.h"

#include <kodb/database/core/database.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/fields/values/value.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/platform/system/machine.h>

#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kodb::test::content;
using Folder = kodb::test::TempFolder;

// The versions that the drawing-file writer and the exchange writer write.
constexpr KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsf2010, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14};

KoDb::MaintenanceReleaseVersion maintenanceOf(KoDb::KoDbZsfVersion version)
{
    return version == KoDb::kZsfCurrent ? KoDb::kMReleaseCurrent : static_cast<KoDb::MaintenanceReleaseVersion>(0);
}

// A value that does not come back: named by a pattern over the value's name, in one format or both, in every
// version older than `before`.
struct Loss
{
    const char* formats; // "zsf", "ztx" or "both"
    KoDb::KoDbZsfVersion before;
    const char* pattern;
    const char* reason;
};

// What a version cannot hold, as the filing routines say, and what a read makes again from other values.
const std::vector<Loss>& limits()
{
    static const std::vector<Loss> table = {
        {"both", KoDb::kZsf2007, "KoDb(ArcDimension|RadialDimensionLarge)\\.",
         "formats before 2007 have no arc or large radial dimension: each is saved as a reference to a block of its "
         "pieces"},
        {"both", KoDb::kZsf2007, "KoDbBlockReference\\.", "the references that stand for those dimensions"},
        {"both", KoDb::kZsf2007, "(dimclrd|dimclrt|dimclre|dimtfillclr|[Cc]olor)$",
         "versions before 25 hold colours by their index only"},
        {"zsf", KoDb::kZsf2010, "dimtfillclr$",
         "the dimension variables of version 26 on (DIMTFILLCLR among them) are neither written nor read below it: "
         "a read keeps the value the style had"},
        {"ztx", KoDb::kZsfLater, "Plan\\.(dimclrd|dimclre|dimclrt|dimtfillclr)$",
         "a dimension style writes its colours to the exchange file as their indexes"},
        {"both", KoDb::kZsf2000,
         "\\.(var\\.)?(dimadec|dimaltrnd|dimatfit|dimazin|dimdsep|dimfrac|dimldrblk|dimlwd|dimlwe|dimtmove|dimdec|"
         "textAttachment|textLineSpacingFactor|textLineSpacingStyle|textPosition)$",
         "the release 14 layout has none of the dimension variables and text settings that came with 2000"},
        {"ztx", KoDb::kZsf2010Beta, "KoDbAttribute(Definition)?\\.locked",
         "the exchange file holds the lock flag from version 26 on"},
        {"ztx", KoDb::kZsfLater, "KoDbAttribute(Definition)?\\.fieldLength",
         "the exchange file holds the field length only when it writes default values"},
        {"both", KoDb::kZsfLater, "KoDbAttribute(Definition)?\\.multiline\\.",
         "a read places the single-line part of a multi-line attribute from its MText: position, alignment, "
         "obliquing and width factor (cut to the MText's four decimals) are the MText's"},
        {"both", KoDb::kZsfLater, "KoDbMText\\.dynamicColumns\\.",
         "a save splits a text of columns into an MText per column and a read joins them: the contents come from "
         "the laid-out columns, and dynamic columns take their width from the count of columns the text fills"},
        {"both", KoDb::kZsfLater, "KoDbMText\\.(vertical)?[Cc]olumns\\.contents$",
         "the joined contents of the columns come from the laid-out text, paragraph settings written per paragraph"},
        {"both", KoDb::kZsfLater, "KoDbMText\\.field\\.state$",
         "the writer sets the code of an MText's field again before it files the field, which marks the field "
         "changed since its evaluation"},
    };
    return table;
}

// Differences that this test found and that are not mended yet; each is a fault of the writer or the reader.
const std::vector<Loss>& openFaults()
{
    static const std::vector<Loss> table = {};
    return table;
}

bool lost(const std::string& name, KoDb::KoDbZsfVersion version, bool drawingFile)
{
    struct Compiled
    {
        const Loss* loss;
        std::regex pattern;
    };
    static const std::vector<Compiled> compiled = [] {
        std::vector<Compiled> all;
        for (const auto* table : {&limits(), &openFaults()})
            for (const Loss& loss : *table)
                all.push_back({&loss, std::regex(loss.pattern)});
        return all;
    }();
    for (const Compiled& entry : compiled) {
        const std::string formats = entry.loss->formats;
        if (formats != "both" && formats != (drawingFile ? "zsf" : "ztx"))
            continue;
        if (version < entry.loss->before && std::regex_search(name, entry.pattern))
            return true;
    }
    return false;
}

// Two values are the same when their texts are, or when they are lists of numbers of the same length that agree to
// a part in 10^12: a read may compute a value again from what it holds (a point placed through a transform).
bool same(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::istringstream left(a), right(b);
    std::string x, y;
    while (std::getline(left, x, ',')) {
        if (!std::getline(right, y, ','))
            return false;
        char* endX = nullptr;
        char* endY = nullptr;
        const double u = std::strtod(x.c_str(), &endX);
        const double v = std::strtod(y.c_str(), &endY);
        if (x.empty() || y.empty() || *endX || *endY || std::fabs(u - v) > 1e-12 * std::max(1.0, std::fabs(u)))
            return false;
    }
    return !std::getline(right, y, ',');
}

std::string valueDifferences(const Values& made, const Values& read, KoDb::KoDbZsfVersion version, bool drawingFile)
{
    std::ostringstream report;
    for (const auto& [name, value] : made) {
        if (lost(name, version, drawingFile))
            continue;
        const auto found = read.find(name);
        if (found == read.end())
            report << "  " << name << ": made " << value << ", not read back\n";
        else if (!same(found->second, value))
            report << "  " << name << ": made " << value << ", read " << found->second << "\n";
    }
    for (const auto& [name, value] : read)
        if (!made.count(name) && !lost(name, version, drawingFile))
            report << "  " << name << ": read " << value << ", never made\n";
    return report.str();
}

int seedCount()
{
    const std::optional<std::string> text = kodb::platform::environmentValue("KODB_CONTENT_SEEDS");
    return text && !text->empty() ? std::max(1, std::atoi(text->c_str())) : 2;
}

class ContentRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk); }
    void TearDown() override { (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader); }

    kodb::test::TestHost host;
    Loader loader;
    Folder folder;
};

TEST_F(ContentRoundTrip, EveryVersionOfBothFormatsKeepsWhatItCanHold)
{
    for (int seed = 1; seed <= seedCount(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ContentDrawing drawing(static_cast<std::uint32_t>(seed));
        for (const KoDb::KoDbZsfVersion version : kVersions) {
            SCOPED_TRACE("version " + std::to_string(version));
            const std::string stem = "s" + std::to_string(seed) + "v" + std::to_string(version);
            const std::u16string saved = folder.file(stem + ".zsf");
            ASSERT_EQ(drawing.database->saveAs(saved.c_str(), false, version), Tarn::eOk);
            const std::u16string exchange = folder.file(stem + ".ztx");
            ASSERT_EQ(
                kodbZtxOutAsVersion(drawing.database.get(), exchange.c_str(), 16, version, maintenanceOf(version)),
                Tarn::eOk);
            const Values made = valuesOf(*drawing.database);

            for (const bool drawingFile : {true, false}) {
                SCOPED_TRACE(drawingFile ? "drawing file" : "exchange file");
                KoDbDatabase read(false, true);
                ASSERT_EQ(drawingFile ? read.readZsfFile(saved.c_str()) : read.ztxIn(exchange.c_str()), Tarn::eOk);
                EXPECT_EQ(valueDifferences(made, valuesOf(read), version, drawingFile), "");
            }
        }
    }
}

} // namespace
