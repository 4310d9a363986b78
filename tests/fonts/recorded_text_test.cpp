/*
 * Records one styled text call through a proxy context into a command buffer, then replays the
 * buffer into a drawing that logs its calls as lines. Each case picks a recording version, the
 * opcode expected for it and a shape or outline font. The opcode is checked in the raw records,
 * the style in the replayed line, so both writing and reading back are covered.
 */
#include <kodb/database/core/database.h>
#include <kodb/fonts/text_style.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/record_opcodes.h>
#include <kodb/graphics/recording/recorder.h>

#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Adapts a callable to the drawable interface, so a lambda in the test can be what the context
// records.
class TextDrawable : public KoGiDrawable
{
public:
    explicit TextDrawable(std::function<void(KoGiWorldDraw&)> draw) : mDraw(std::move(draw)) {}
    bool worldDraw(KoGiWorldDraw* draw) override
    {
        mDraw(*draw);
        return true;
    }

private:
    std::function<void(KoGiWorldDraw&)> mDraw;
};

// Searches from the newest line back; rfind at position 0 matches only a prefix. With no such line
// the result is empty, and the style checks then fail.
std::string lastStyledText(const kodb::test::RecordingDraw& draw)
{
    for (auto line = draw.lines().rbegin(); line != draw.lines().rend(); ++line)
        if (line->rfind("styledText", 0) == 0)
            return *line;
    return {};
}

// Text in a style keeps its style through a recording of either kind, shape fonts and outline fonts alike.
TEST(RecordedText, KeepsItsStyleThroughTheRecording)
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    const struct
    {
        std::int32_t version;
        std::uint32_t opcode;
        bool outline;
    } cases[] = {{27, kKoGiRecordStyledText, false},
                 {27, kKoGiRecordStyledText, true},
                 {24, kKoGiRecordStyledTextMultibyte, false}};
    for (const auto& c : cases) {
        // Gives each case its own number in failure output: 270, 271 and 240.
        SCOPED_TRACE(c.version * 10 + c.outline);
        auto draw = [&](KoGiWorldDraw& w) {
            KoGiTextStyle style;
            style.setTextSize(2.5);
            style.setXScale(0.8);
            if (c.outline) {
                // A failed assertion here leaves only the lambda, so no text is drawn and the
                // opcode check below fails too.
                ASSERT_EQ(style.setFont(u"Serif", true, false, 0, 0), Tarn::eOk);
            } else {
                style.setFileName(u"known.shx");
                style.setBigFontFileName(u"big.shx");
            }
            (void)w.geometry().text(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, u"Ab", -1, false,
                                    style);
        };
        KoGiCommandBuffer buffer;
        TextDrawable drawable(draw);
        ProxyContextImp context;
        ASSERT_EQ(context.record(&drawable, &buffer, &database, c.version), Tarn::eOk);
        bool found = false;
        for (std::uint32_t i = 0; i < buffer.recordCount(); ++i) {
            std::uint32_t size = 0, opcode = 0;
            // The opcode sits 4 bytes into the record; memcpy reads it whatever the alignment.
            std::memcpy(&opcode, buffer.record(i, &size) + 4, 4);
            found = found || opcode == c.opcode;
        }
        EXPECT_TRUE(found);
        kodb::test::RecordingDraw replayed;
        ASSERT_TRUE(buffer.drawIt(&replayed, &database));
        const std::string text = lastStyledText(replayed);
        EXPECT_NE(text.find(" Ab -1 size 2.5 xScale 0.8"), std::string::npos) << text;
        if (c.outline)
            EXPECT_NE(text.find("face Serif bold"), std::string::npos) << text;
        else
            EXPECT_NE(text.find("font known.shx big big.shx"), std::string::npos) << text;
    }
}

} // namespace
