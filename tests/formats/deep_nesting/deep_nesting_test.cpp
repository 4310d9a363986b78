// Drawings nested far deeper than any drawing needs: blocks, MText braces, field codes, expressions and layer
// filters, and a count that claims more than the file holds. Each goes through every work;
// what is too deep to take is refused with a status.

#include "formats/cycles_and_depth/hostile_drawing.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test::hostile;

// How deep the deep rows go.
constexpr int kBlockDepth = 10'000;
constexpr int kBraceDepth = 100'000;
constexpr int kFieldDepth = 10'000;
constexpr int kParenthesisDepth = 100'000;
constexpr int kFilterDepth = 1'000;

std::vector<Row> rows()
{
    std::vector<Row> all{{"Nothing", false, [](Drawing&) {}}};
    all.push_back({"BlocksNestedDeep", false, [](Drawing& drawing) {
                       KoDbObjectId inner = drawing.door;
                       for (int level = 0; level < kBlockDepth; ++level) {
                           const KoDbObjectId block =
                               addBlock(drawing, u"Level" + decimal(static_cast<std::uint64_t>(level)));
                           (void)referenceTo(drawing, block, inner);
                           inner = block;
                       }
                       (void)referenceTo(drawing, drawing.modelSpace, inner);
                   }});
    all.push_back({"MTextBracesNestedDeep", false, [](Drawing& drawing) {
                       (void)addMText(drawing, repeated(u"{\\L", kBraceDepth) + u"x" + repeated(u"}", kBraceDepth));
                   }});
    all.push_back({"FieldCodesNestedDeep", false, [](Drawing& drawing) {
                       const auto nested = [](int depth) {
                           return repeated(u"%<\\Answer ", depth) + u"42" + repeated(u">%", depth);
                       };
                       // As deep as codes may nest, and far deeper: refused, changing nothing.
                       addFieldText(drawing, nested(KoDbField::kMaxFieldNesting));
                       KoDbField field(u"%<\\Answer>%", false);
                       EXPECT_EQ(field.setFieldCode(nested(kFieldDepth).c_str()), Tarn::eExcessiveItemCount);
                       EXPECT_EQ(std::u16string(field.getFieldCode()), u"\\Answer");
                       addFieldText(drawing, nested(kFieldDepth));
                   }});
    all.push_back(
        {"ExpressionNestedDeep", false, [](Drawing& drawing) {
             const auto nested = [](int depth) { return repeated(u"(", depth) + u"1" + repeated(u")", depth); };
             // The evaluator reads 200 parentheses deep, and refuses far deeper ones as bad syntax.
             KoDbExpressionValue value;
             KoString assigned;
             KoString message;
             KoDbExpressionEvaluator* evaluator = KoDbExpressionEvaluator::shared();
             EXPECT_EQ(evaluator->evaluate(KoString(nested(200).c_str()), value, assigned, message), Tarn::eOk);
             EXPECT_EQ(evaluator->evaluate(KoString(nested(kParenthesisDepth).c_str()), value, assigned, message),
                       Tarn::eInvalidInput);
             addFieldText(drawing, u"%<\\KoExpr " + nested(kParenthesisDepth) + u">%");
         }});
    all.push_back({"LayerFiltersNestedDeep", false, [](Drawing& drawing) {
                       KoLyLayerFilterManager* manager = kolyGetLayerFilterManager(drawing.database.get());
                       ASSERT_NE(manager, nullptr);
                       KoLyLayerFilter* raw = nullptr;
                       KoLyLayerFilter* current = nullptr;
                       ASSERT_EQ(manager->getFilterTree(raw, current), Tarn::eOk);
                       std::unique_ptr<KoLyLayerFilter> root(raw);
                       KoLyLayerFilter* parent = root.get();
                       for (int level = 0; level < kFilterDepth; ++level) {
                           auto* nested = new KoLyLayerFilter;
                           ASSERT_EQ(nested->setName((u"F" + decimal(static_cast<std::uint64_t>(level))).c_str()),
                                     Tarn::eOk);
                           ASSERT_EQ(parent->addNested(nested), Tarn::eOk);
                           parent = nested;
                       }
                       // Refused, keeping the filters stored before; so the deep tree only lives in memory.
                       EXPECT_EQ(manager->setFilterTree(root.get(), nullptr), Tarn::eExcessiveItemCount);
                   }});
    return all;
}

class DeepNesting : public ::testing::TestWithParam<Row>
{
protected:
    kodb::test::ReportHost host;
};

TEST_P(DeepNesting, EveryWorkEnds)
{
    runEveryWork(GetParam());
}

// Blocks nested as deep as references are drawn, made through the interface: a sound drawing, which the clones
// copy whole.
TEST(DeepNestingBounds, BlocksNestedAsDeepAsTheyAreDrawnAreCloned)
{
    kodb::test::ReportHost host;
    Drawing drawing;
    KoDbObjectId inner = drawing.door;
    for (int level = 0; level < 1023; ++level) {
        const KoDbObjectId block = addBlock(drawing, u"Level" + decimal(static_cast<std::uint64_t>(level)));
        (void)referenceTo(drawing, block, inner);
        inner = block;
    }
    (void)referenceTo(drawing, drawing.modelSpace, inner);
    KoDbDatabase* output = nullptr;
    ASSERT_EQ(drawing.database->wblock(output), Tarn::eOk);
    if (output != drawing.database.get())
        delete output;
    KoDbIdMapping map;
    EXPECT_EQ(drawing.database->deepCloneObjects(asArray(modelSpaceEntities(drawing)), drawing.modelSpace, map),
              Tarn::eOk);
}

// A polyline of four vertices whose exchange record claims far more: the read answers a status or reads what the
// file holds, and reserves no room for what it does not.
TEST(LyingCounts, APolylineThatClaimsMoreVerticesThanItHolds)
{
    kodb::test::ReportHost host;
    kodb::test::TempFolder folder;
    Drawing drawing;
    auto* polyline = new KoDbPolyline;
    for (unsigned int at = 0; at < 4; ++at)
        ASSERT_EQ(polyline->addVertexAt(at, KoGePoint2d(at, at % 2)), Tarn::eOk);
    (void)appendTo(drawing, drawing.modelSpace, polyline);
    const std::u16string name = folder.file("claims.ztx");
    ASSERT_EQ(drawing.database->ztxOut(name.c_str()), Tarn::eOk);
    const std::vector<std::uint8_t> bytes = kodb::test::bytesOf(folder.path("claims.ztx"));
    std::string text(bytes.begin(), bytes.end());
    const std::size_t marker = text.find("KoDbPolyline");
    ASSERT_NE(marker, std::string::npos);
    const std::size_t count = text.find("\n4", text.find(" 90", marker));
    ASSERT_NE(count, std::string::npos);
    for (const char* claimed : {"2000000000", "-7", "4000000"}) {
        SCOPED_TRACE(claimed);
        std::string lying = text;
        lying.replace(count + 1, 1, claimed);
        const std::u16string forged = folder.write("lying.ztx", lying);
        KoDbDatabase read(false, true);
        const Tarn::ErrorStatus status = read.ztxIn(forged.c_str());
        if (status == Tarn::eOk) {
            KoDbAuditInfo info;
            (void)kodbAuditDatabase(&read, &info, true);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DeepNesting, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
