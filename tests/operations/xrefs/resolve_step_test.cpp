// What the resolution of one reference tells about the drawing read.

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/scale.h>

#include "xref_fixture.h"

namespace kodb::test::xrefs {
namespace {

// Adds scales until the drawing's scale list holds count entries.
void fillScales(KoDbDatabase& drawing, std::uint32_t count)
{
    KoDbObjectPointer<KoDbDictionary> scales(drawing.scaleListDictionaryId(), KoDb::kForWrite);
    ASSERT_EQ(scales.status(), Tarn::eOk);
    for (std::uint32_t i = scales->numEntries(); i < count; ++i) {
        auto* scale = new KoDbScale;
        const std::u16string name = u"S" + widen(std::to_string(i));
        ASSERT_EQ(scale->setScaleName(KoString(name.c_str())), Tarn::eOk);
        ASSERT_EQ(scale->setPaperUnits(1.0), Tarn::eOk);
        ASSERT_EQ(scale->setDrawingUnits(static_cast<double>(i + 2)), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(scales->setAt(name.c_str(), scale, id), Tarn::eOk);
        ASSERT_EQ(scale->close(), Tarn::eOk);
    }
}

TEST(XrefResolveStep, ADrawingWithMoreThanAHundredScalesIsWarnedOf)
{
    struct Case
    {
        std::uint32_t scales;
        bool warned;
    };
    for (const Case c : {Case{100, false}, Case{101, true}}) {
        SCOPED_TRACE(c.scales);
        TestHost host;
        TempFolder folder;
        const std::u16string path = folder.file("scaled.zsf");
        {
            std::unique_ptr<KoDbDatabase> scaled = drawingWithLine(u"Scaled", 1.0);
            fillScales(*scaled, c.scales);
            ASSERT_EQ(scaled->saveAs(path.c_str()), Tarn::eOk);
        }
        KoDbDatabase drawing;
        host.setWorkingDatabase(&drawing);
        KoDbObjectId block;
        ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
        const std::u16string& told = host.output();
        EXPECT_EQ(told.find(u"101 annotation scales") != std::u16string::npos, c.warned) << narrow(told);
        EXPECT_EQ(told.find(u"remove those it does not use") != std::u16string::npos, c.warned) << narrow(told);
        EXPECT_NE(told.find(u"\"scaled\" loaded"), std::u16string::npos) << narrow(told);
    }
}

} // namespace
} // namespace kodb::test::xrefs
