/*
 * Writes entity fields into a result-buffer chain and reads such chains back, checking which group
 * codes appear, which values survive, and which malformed records are refused. The calls go to the
 * implementation object behind the entity, so a shape outside a database is enough for most tests.
 * The layout and linetype tests need a host and a database, because there the output names other
 * records. Each chain taken from a filer or built by hand is released by the test that uses it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/entities/entity_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "foundation/strings/ascii_case.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Shape : public KoDbEntity
{};

// The cast is unchecked and relies on the imp of an entity being a KoDbImpEntity.
KoDbImpEntity& impOf(KoDbEntity& entity)
{
    return *static_cast<KoDbImpEntity*>(entity.imp());
}

// Gives the group codes in the order they were written, repeats included, so a caller can compare
// the whole sequence or look for one code. The version set on the filer decides which fields are
// written.
std::vector<std::int16_t> codesWritten(KoDbEntity& entity, int version = 27)
{
    BagOutFiler filer;
    filer.setZsfVersion(static_cast<KoDb::KoDbZsfVersion>(version), KoDb::kMReleaseCurrent);
    EXPECT_EQ(impOf(entity).ztxOutFields(&filer), Tarn::eOk);
    resbuf* chain = filer.getResBufChain();
    std::vector<std::int16_t> codes;
    for (const resbuf* node = chain; node; node = node->rbnext)
        codes.push_back(node->restype);
    (void)koutRelRb(chain);
    return codes;
}

bool writes(const std::vector<std::int16_t>& codes, std::int16_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

TEST(EntityExchange, DefaultsAreLeftOut)
{
    // The shape is first brought to its defaults by hand: colour 256, linetype and material by
    // layer, and no plot style id.
    Shape shape;
    ASSERT_EQ(shape.setColorIndex(256), Tarn::eOk);
    impOf(shape).storeMode(KoDbImpEntity::kLinetypeModeShift, KoDbImpEntity::kModeByLayer,
                           KoDbImpEntity::kSlotLinetype);
    impOf(shape).storeMode(KoDbImpEntity::kMaterialModeShift, KoDbImpEntity::kModeByLayer,
                           KoDbImpEntity::kSlotMaterial);
    impOf(shape).storePlotStyle(KoDbObjectId::kNull);
    // The result-buffer filer includes default values: 67 comes, and the layer (always written), nothing else of
    // the defaults.
    EXPECT_EQ(codesWritten(shape), (std::vector<std::int16_t>{100, 67, 8}));

    // The index is stored directly, not through setLineWeight, to get the second of the two values
    // that mean by layer.
    impOf(shape).storeLineWeightIndex(29); // the second by-layer index
    EXPECT_FALSE(writes(codesWritten(shape), 370));
    // A scale only 0.0000001 away from 1.0 already counts as changed, so code 48 must appear
    // below.
    ASSERT_EQ(shape.setLinetypeScale(1.0000001), Tarn::eOk);
    ASSERT_EQ(shape.setVisibility(KoDb::kInvisible), Tarn::eOk);
    ASSERT_EQ(shape.setColorIndex(0), Tarn::eOk);
    ASSERT_EQ(shape.setLineWeight(KoDb::kLnWt050), Tarn::eOk);
    ASSERT_EQ(shape.setPlotStyleName(KoDb::kPlotStyleNameByBlock), Tarn::eOk);
    const std::vector<std::int16_t> codes = codesWritten(shape);
    for (std::int16_t code : {62, 48, 60, 370, 380})
        EXPECT_TRUE(writes(codes, code)) << code;
    // The shape still has its line weight and plot style; writing it as version 21 leaves out 370
    // and 380 all the same.
    const std::vector<std::int16_t> old = codesWritten(shape, 21);
    EXPECT_FALSE(writes(old, 370));
    EXPECT_FALSE(writes(old, 380));
}

TEST(EntityExchange, WhatIsWrittenReadsBack)
{
    Shape source;
    ASSERT_EQ(source.setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(source.setLinetypeScale(2.0), Tarn::eOk);
    ASSERT_EQ(source.setVisibility(KoDb::kInvisible), Tarn::eOk);
    ASSERT_EQ(source.setLineWeight(KoDb::kLnWt030), Tarn::eOk);
    // The cast selects the constructor that takes an alpha byte; the same 40 is expected back from
    // alpha().
    ASSERT_EQ(source.setTransparency(KoCmTransparency(static_cast<std::uint8_t>(40))), Tarn::eOk);
    source.setShadowFlags(2);
    BagOutFiler out;
    ASSERT_EQ(impOf(source).ztxOutFields(&out), Tarn::eOk);
    // The reader below walks this same chain, so it is released only after the last check.
    resbuf* chain = out.getResBufChain();

    BagInFiler in(chain, nullptr);
    in.haltAtClassBoundries(true);
    Shape target;
    ASSERT_EQ(impOf(target).ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(target.colorIndex(), 3);
    EXPECT_EQ(target.linetypeScale(), 2.0);
    EXPECT_EQ(target.visibility(), KoDb::kInvisible);
    EXPECT_EQ(target.lineWeight(), KoDb::kLnWt030);
    EXPECT_EQ(target.transparency().alpha(), 40);
    EXPECT_EQ(target.shadowFlags(), 2);
    (void)koutRelRb(chain);
}

// Builds a record by hand: the class marker 100, the announced byte count in 92, then one 310 node
// for each chunk. The count and the chunks are independent, so a caller can make them disagree.
// The caller releases the chain.
resbuf* proxyGraphics(std::int32_t count, std::vector<int> chunks)
{
    resbuf* head = koutNewRb(100);
    (void)koutNewString(u"KoDbEntity", head->resval.rstring);
    resbuf* tail = head;
    // The assignments run from right to left: the new node is first linked behind the old tail,
    // then becomes the tail.
    tail = tail->rbnext = koutNewRb(92);
    tail->resval.rlong = count;
    for (int size : chunks) {
        tail = tail->rbnext = koutNewRb(310);
        // The length field is 16 bits wide, so a chunk must not exceed 32767 bytes.
        tail->resval.rbinary.clen = static_cast<std::int16_t>(size);
        tail->resval.rbinary.buf = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
        std::memset(tail->resval.rbinary.buf, 7, static_cast<std::size_t>(size));
    }
    return head;
}

// The recorded graphics grow from the bytes that come, and a count they do not match refuses the record.
TEST(EntityExchange, ProxyGraphicsMustMatchTheirCount)
{
    // Against a count of 100, the chunks add up to 100, 64, 128 and 381 bytes; only the exact sum
    // is accepted.
    const std::vector<std::pair<std::vector<int>, Tarn::ErrorStatus>> cases = {
        {{64, 36}, Tarn::eOk},
        {{64}, Tarn::eBadZtxSequence},     // too few
        {{64, 64}, Tarn::eBadZtxSequence}, // more than the count
        {{127, 127, 127}, Tarn::eBadZtxSequence},
    };
    for (const auto& [chunks, expected] : cases) {
        resbuf* chain = proxyGraphics(100, chunks);
        BagInFiler in(chain, nullptr);
        in.haltAtClassBoundries(true);
        in.haltAtClassBoundries(true);
        Shape shape;
        EXPECT_EQ(impOf(shape).ztxInFields(&in), expected) << chunks.size();
        (void)koutRelRb(chain);
    }
}

TEST(EntityExchange, PlotStyleByIdWithoutAnIdStoresANullId)
{
    // The 380 with value 3 announces a plot style given by id, but the list ends without one.
    // Reading still succeeds, with the mode set to explicit and the slot left null.
    resbuf* chain = koutBuildList(100, u"KoDbEntity", 380, 3, RTNONE);
    BagInFiler in(chain, nullptr);
    in.haltAtClassBoundries(true);
    Shape shape;
    ASSERT_EQ(impOf(shape).ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(impOf(shape).plotStyleMode(), KoDbImpEntity::kModeExplicit);
    EXPECT_TRUE(impOf(shape).plotStyleSlotId().isNull());
    (void)koutRelRb(chain);
}

} // namespace

namespace {

// The values of an entity in model space name the layout too.
TEST(EntityExchange, AListOfValuesNamesTheLayout)
{
    // The host is declared before the database and therefore outlives it.
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), new Shape);
    KoDbEntity* shape = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(shape, id, KoDb::kForRead), Tarn::eOk);
    BagOutFiler filer;
    ASSERT_EQ(impOf(*shape).ztxOutFields(&filer), Tarn::eOk);
    resbuf* chain = filer.getResBufChain();
    std::u16string layout;
    // There is no break, so the last 410 in the chain would win if there were several.
    for (const resbuf* node = chain; node; node = node->rbnext)
        if (node->restype == 410 && node->resval.rstring)
            layout = node->resval.rstring;
    (void)koutRelRb(chain);
    EXPECT_EQ(layout, u"Model");
    ASSERT_EQ(shape->close(), Tarn::eOk);
}

} // namespace

namespace {

// Files before version 22 name a by-block or continuous linetype by its record, so that it comes back.
TEST(EntityExchange, OlderFilesNameTheStandardLinetypesByTheirRecords)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), new Shape);
    // The entity is opened anew for each linetype and closed at the end of the turn, so the next
    // open for write finds it free.
    for (const KoDbObjectId linetype : {database.byBlockLinetype(), database.continuousLinetype()}) {
        KoDbEntity* shape = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(shape, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(shape->setLinetype(linetype), Tarn::eOk);
        for (const int version : {21, 27}) {
            // A new filer for each version keeps the output of one writing out of the next chain.
            BagOutFiler filer;
            filer.setZsfVersion(static_cast<KoDb::KoDbZsfVersion>(version), KoDb::kMReleaseCurrent);
            ASSERT_EQ(impOf(*shape).ztxOutFields(&filer), Tarn::eOk);
            resbuf* chain = filer.getResBufChain();
            std::u16string named;
            for (const resbuf* node = chain; node; node = node->rbnext)
                if (node->restype == 6 && node->resval.rstring)
                    named = node->resval.rstring;
            (void)koutRelRb(chain);
            // The comparison ignores case, so the spelling of the record's name does not matter.
            // Both versions must give the name, and the streamed version tells which one did not.
            EXPECT_TRUE(
                kodb::equalsAsciiNoCase(named, linetype == database.byBlockLinetype() ? u"ByBlock" : u"Continuous"))
                << version;
        }
        ASSERT_EQ(shape->close(), Tarn::eOk);
    }
}

} // namespace
