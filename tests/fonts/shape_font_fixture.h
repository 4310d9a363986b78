#pragma once

#include "fonts/shape_interpreter.h"
#include "fonts/shape_store.h"
#include "support/shape_font_builder.h"
#include "support/test_host.h"

#include <kodb/database/core/globals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kodb::test {

/// What the interpreter drew, in drawing space.
struct RecordedShapes : ShapeOutput
{
    struct Segment
    {
        KoGePoint3d from, to;
    };
    struct Arc
    {
        KoGePoint3d center;
        double radius = 0;
        KoGeVector3d start;
        double sweep = 0;
    };
    std::vector<Segment> lines;
    std::vector<Arc> arcs;
    void line(const KoGePoint3d& a, const KoGePoint3d& b) override { lines.push_back({a, b}); }
    void circle(const KoGePoint3d& c, double r, const KoGeVector3d&) override { arcs.push_back({c, r, {}, 0}); }
    void arc(const KoGePoint3d& c, double r, const KoGeVector3d&, const KoGeVector3d& s, double sweep) override
    {
        arcs.push_back({c, r, s, sweep});
    }
};

/// A test host with a folder of built fonts, a fresh store and the interpreter's output recorded.
/// A test host whose font-index caching switch the test sets.
class FontTestHost : public TestHost
{
public:
    /// The engine asks for the switch as it makes a style current: a measure's own style too, while the document
    /// shows it measuring.
    bool cacheFontIndices() override
    {
        const KoDbGlobals* globals = kodbCurrentGlobals(this);
        measuringSeen.push_back(globals && globals->measuringText());
        return cacheIndices;
    }
    /// Answers the question for a replacement font with answer, when one is set.
    bool getSubstituteFont(char16_t** fileName, const char16_t*, std::int32_t, std::int32_t) override
    {
        if (answer.empty())
            return false;
        delete[] * fileName;
        *fileName = new char16_t[answer.size() + 1];
        std::copy(answer.begin(), answer.end(), *fileName);
        (*fileName)[answer.size()] = 0;
        return true;
    }
    bool cacheIndices = false;
    std::u16string answer;
    /// What the current globals showed at each question for the switch.
    std::vector<bool> measuringSeen;
};

class ShapeFontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder =
            std::filesystem::temp_directory_path() / ("kodb-fonts-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mFolder);
        mHost.addSearchFolder(mFolder);
        unloadBigFont();
        openShapeCache();
        freeOffsetTable();
        fs_rec() = fs_ent{};
        shapeStyleState() = ShapeStyleState{};
        setSizeOnlyMode(0);
        setTrackingData(nullptr);
        setShapeOutput(&mDrawn);
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        (void)printed(u"");
        (void)::testing::internal::GetCapturedStdout();
        // What was captured holds the reports of failed expectations too.
        if (HasFailure())
            std::fputs(std::string(mPrinted.begin(), mPrinted.end()).c_str(), stdout);
        setShapeOutput(nullptr);
        unloadBigFont();
        openShapeCache();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    /// Writes the bytes as a font file of that name and loads it.
    std::int32_t load(const std::string& name, const std::vector<std::uint8_t>& bytes, std::uint32_t use = 1)
    {
        ShapeFontBuilder::write(mFolder / name, bytes);
        return loadFontFile(std::u16string(name.begin(), name.end()), use, nullptr);
    }

    /// Draws one shape at the origin with height 1 in a font whose above is 1 (or the given one).
    std::int32_t draw(std::uint16_t code, double height = 1.0)
    {
        const double origin[2] = {0, 0};
        (void)shpset(0.0, height, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr);
        const std::int32_t result = shdraw(code, false);
        shpunset();
        return result;
    }

    /// Whether a message holding the text was shown, on the host or on the console.
    bool printed(const std::u16string& part)
    {
        const std::string console = ::testing::internal::GetCapturedStdout();
        mPrinted.append(console.begin(), console.end());
        ::testing::internal::CaptureStdout();
        return mHost.output().find(part) != std::u16string::npos || mPrinted.find(part) != std::u16string::npos;
    }
    void clearPrinted()
    {
        (void)printed(u"");
        mPrinted.clear();
        mHost.clearOutput();
    }

    FontTestHost mHost;
    std::filesystem::path mFolder;
    RecordedShapes mDrawn;
    std::u16string mPrinted;
};

inline ShapeDefinition shape(std::uint16_t number, std::vector<std::uint8_t> bytes, std::string name = "S")
{
    return {number, std::move(name), std::move(bytes)};
}

} // namespace kodb::test
