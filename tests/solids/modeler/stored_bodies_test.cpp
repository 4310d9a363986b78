#include <kodb/database/filers/filer_types.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/platform/files/file_faults.h>
#include <kodb/solids/modeler/modeler_interface.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_filer.h"
#include "solids/modeler/modeler_support.h"
#include "solids/modeler/stored_bodies.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kodb::test::Counts;
using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

// A box with a hole through it and a sphere cut off one corner: planes, a cylinder and a sphere to store.
void makeHolder(OwnedBody& body)
{
    ASSERT_EQ(kodb::modelerMakeBox(10, 8, 6, body.out()), Tarn::eOk);
    OwnedBody hole;
    ASSERT_EQ(kodb::modelerMakeFrustum(6, 2, 2, 2, hole.out()), Tarn::eOk);
    BODY* blank = body.get();
    BODY* tool = hole.release();
    ASSERT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolSubtract, tool, blank), Tarn::eOk);
    OwnedBody ball;
    ASSERT_EQ(kodb::modelerMakeSphere(2, ball.out()), Tarn::eOk);
    KoGeMatrix3d corner;
    corner(0, 3) = 5;
    corner(1, 3) = 4;
    corner(2, 3) = 3;
    ASSERT_EQ(kodb::modelerTransformBody(ball.get(), corner), Tarn::eOk);
    tool = ball.release();
    ASSERT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolSubtract, tool, blank), Tarn::eOk);
}

std::unique_ptr<KoDbMemoryZsfFiler> filerOf(KoDb::KoDbZsfVersion version)
{
    auto filer = std::make_unique<KoDbMemoryZsfFiler>();
    filer->setVersion(version, KoDb::kMReleaseCurrent);
    return filer;
}

// The used bytes of a filer, as it hands them on.
std::vector<std::uint8_t> bytesOf(KoDbMemoryZsfFiler& filer)
{
    std::vector<std::uint8_t> bytes((filer.data().bitEnd() + 7) / 8);
    KoDbRawMemoryFiler raw(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    EXPECT_EQ(filer.copyTo(&raw), Tarn::eOk);
    return bytes;
}

TEST_F(SolidModelerTest, ABodyComesBackFromEveryFormatVersionWithItsVolumeAndTopology)
{
    OwnedBody body;
    makeHolder(body);
    const double volume = kodb::test::massProps(body.get()).volume;
    const Counts counts = kodb::test::counts(body.get());
    for (const KoDb::KoDbZsfVersion version :
         {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        auto filer = filerOf(version);
        ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(filer.get(), body.entity(), nullptr), Tarn::eOk);
        ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
        // Up to the 2000 format the record holds scrambled chunks of the text file; later, the stream.
        std::int32_t empty = -1;
        std::int32_t asText = -1;
        std::int16_t recordVersion = -1;
        ASSERT_EQ(filer->readBoolean(&empty), Tarn::eOk);
        ASSERT_EQ(filer->readBoolean(&asText), Tarn::eOk);
        ASSERT_EQ(filer->readInt16(&recordVersion), Tarn::eOk);
        EXPECT_EQ(empty, 0);
        EXPECT_EQ(asText, version <= KoDb::kZsf2004 ? 1 : 0);
        EXPECT_EQ(recordVersion, version <= KoDb::kZsf2004 ? 1 : 2);
        ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
        ENTITY* restored = nullptr;
        ASSERT_EQ(kodbAcisRestoreEntityFromZsfFiler(filer.get(), restored), Tarn::eOk);
        OwnedBody back(reinterpret_cast<BODY*>(restored));
        ASSERT_NE(back.get(), nullptr);
        EXPECT_EQ(kodb::isSolid(back.entity(), 0), 1);
        EXPECT_NEAR(kodb::test::massProps(back.get()).volume, volume, 1e-9 * volume);
        EXPECT_EQ(kodb::test::counts(back.get()), counts);
    }
}

TEST_F(SolidModelerTest, AnEmptyRecordIsOneFlagAndReadsAsNoBody)
{
    auto filer = filerOf(KoDb::kZsf2010);
    ASSERT_EQ(kodbAcisSaveEntityToZsfFiler(filer.get(), nullptr), Tarn::eOk);
    EXPECT_EQ(filer->tell(), 1);
    ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
    ENTITY* restored = reinterpret_cast<ENTITY*>(filer.get());
    EXPECT_EQ(kodbAcisRestoreEntityFromZsfFiler(filer.get(), restored), Tarn::eOk);
    EXPECT_EQ(restored, nullptr);
}

// A record of two bodies is refused where one belongs, and gives its first where the first is asked for: the
// other is deleted.
TEST_F(SolidModelerTest, TheFirstBodyOfARecordComesBackAlone)
{
    OwnedBody box;
    OwnedBody ball;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerMakeSphere(2, ball.out()), Tarn::eOk);
    Darray both;
    (void)both.add(box.get());
    (void)both.add(ball.get());
    auto filer = filerOf(KoDb::kZsf2010);
    ASSERT_EQ(kodbAcisSaveEntitiesToZsfFiler(kAllowModelerTextForm, filer.get(), both, nullptr), Tarn::eOk);
    ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
    ENTITY* restored = nullptr;
    EXPECT_EQ(kodbAcisRestoreEntityFromZsfFiler(filer.get(), restored), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(restored, nullptr);
    ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
    ASSERT_EQ(kodbAcisRestoreFirstEntityFromZsfFiler(filer.get(), restored), Tarn::eOk);
    OwnedBody first(reinterpret_cast<BODY*>(restored));
    ASSERT_NE(first.get(), nullptr);
    EXPECT_NEAR(kodb::test::massProps(first.get()).volume, 6.0, 1e-9);

    auto empty = filerOf(KoDb::kZsf2010);
    ASSERT_EQ(kodbAcisSaveEntityToZsfFiler(empty.get(), nullptr), Tarn::eOk);
    ASSERT_EQ(empty->seek(0, 0), Tarn::eOk);
    restored = reinterpret_cast<ENTITY*>(empty.get());
    EXPECT_EQ(kodbAcisRestoreFirstEntityFromZsfFiler(empty.get(), restored), Tarn::eOk);
    EXPECT_EQ(restored, nullptr);
}

TEST_F(SolidModelerTest, ABodyComesBackFromTheExchangeText)
{
    OwnedBody body;
    makeHolder(body);
    BagOutFiler out;
    ASSERT_EQ(kodbAcisSaveEntityToZtxFiler(&out, body.entity(), nullptr), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->restype, 70);
    for (const resbuf* item = chain->rbnext; item; item = item->rbnext)
        EXPECT_TRUE(item->restype == 1 || item->restype == 3) << item->restype;
    BagInFiler in(chain, nullptr);
    ENTITY* restored = nullptr;
    ASSERT_EQ(kodbAcisRestoreEntityFromZtxFiler(&in, restored), Tarn::eOk);
    OwnedBody back(reinterpret_cast<BODY*>(restored));
    EXPECT_NEAR(kodb::test::massProps(back.get()).volume, kodb::test::massProps(body.get()).volume, 1e-9);
    EXPECT_EQ(kodb::test::counts(back.get()), kodb::test::counts(body.get()));
    (void)koutRelRb(chain);
}

// Exchange text that holds two bodies where one belongs is refused, and neither body is kept.
TEST_F(SolidModelerTest, ExchangeTextOfTwoBodiesIsRefused)
{
    OwnedBody first;
    OwnedBody second;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, first.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerMakeSphere(2, second.out()), Tarn::eOk);
    Darray both;
    (void)both.add(first.get());
    (void)both.add(second.get());
    const char16_t* path = kodb::ensureModelerTemporaryFile();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(kodb::modelerSaveEntitiesToFile(path, 1, both, 0, nullptr), Tarn::eOk);
    const std::u16string wide(path);
    std::ifstream file(std::string(wide.begin(), wide.end()));
    BagOutFiler out;
    (void)out.writeInt16(70, 0);
    for (std::string line; std::getline(file, line);)
        (void)out.writeString(1, std::u16string(line.begin(), line.end()).c_str());
    resbuf* chain = out.getResBufChain();
    BagInFiler in(chain, nullptr);
    ENTITY* restored = nullptr;
    EXPECT_NE(kodbAcisRestoreEntityFromZtxFiler(&in, restored), Tarn::eOk);
    EXPECT_EQ(restored, nullptr);
    (void)koutRelRb(chain);
}

// The free curves that modeler curves hold are stored too, in every format, and come back as curves.
TEST_F(SolidModelerTest, AFreeCurveComesBackFromEveryForm)
{
    ENTITY* arc = kodb::modelerCreateEllipseEntry({1, 2, 3}, {0, 0, 1}, {4, 0, 0}, 0.5, 0.25, 2.0, 1);
    ASSERT_NE(arc, nullptr);
    double length = 0.0;
    ASSERT_EQ(kodb::modelerGetLength(arc, length), Tarn::eOk);
    const auto expectSame = [&](ENTITY* back) {
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(kodb::modelerIsEllipseCurve(back), 1);
        double backLength = 0.0;
        EXPECT_EQ(kodb::modelerGetLength(back, backLength), Tarn::eOk);
        EXPECT_NEAR(backLength, length, 1e-12);
        (void)kodb::modelerDeleteEntity(back);
    };
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2000, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        auto filer = filerOf(version);
        ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(filer.get(), arc, nullptr), Tarn::eOk);
        ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
        ENTITY* restored = nullptr;
        ASSERT_EQ(kodbAcisRestoreEntityFromZsfFiler(filer.get(), restored), Tarn::eOk);
        expectSame(restored);
    }
    BagOutFiler out;
    ASSERT_EQ(kodbAcisSaveEntityToZtxFiler(&out, arc, nullptr), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    BagInFiler in(chain, nullptr);
    ENTITY* restored = nullptr;
    ASSERT_EQ(kodbAcisRestoreEntityFromZtxFiler(&in, restored), Tarn::eOk);
    expectSame(restored);
    (void)koutRelRb(chain);
    (void)kodb::modelerDeleteEntity(arc);
}

// The chunks of a 2000-format record, as its writer scrambles them.
std::vector<std::uint8_t> chunkRecord(const std::string& text, std::uint32_t declaredLength)
{
    auto filer = filerOf(KoDb::kZsf2000);
    (void)filer->writeBoolean(0);
    (void)filer->writeBoolean(1);
    (void)filer->writeInt16(1);
    std::string scrambled = text;
    for (char& c : scrambled)
        if (c >= '!' && c <= '~')
            c = static_cast<char>('!' + '~' - c);
    (void)filer->writeUInt32(declaredLength);
    (void)filer->writeBytes(scrambled.data(), static_cast<std::uint32_t>(scrambled.size()));
    (void)filer->writeUInt32(0);
    return bytesOf(*filer);
}

std::unique_ptr<KoDbMemoryZsfFiler> filerHolding(const std::vector<std::uint8_t>& bytes)
{
    auto filer = filerOf(KoDb::kZsf2000);
    (void)filer->writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    (void)filer->seek(0, 0);
    return filer;
}

// Text that another writer stored is kept as it came: the body answers as a body, though no operation can use
// it, and is written back byte for byte.
TEST_F(SolidModelerTest, AForeignBodyIsWrittenBackUnchanged)
{
    const std::string foreign = "400 0 1 0\n16 Foreign-body $-1 -1 $-1 $1 #\nEnd-of-data\n";
    const std::vector<std::uint8_t> stored = chunkRecord(foreign, static_cast<std::uint32_t>(foreign.size()));
    auto in = filerHolding(stored);
    ENTITY* restored = nullptr;
    ASSERT_EQ(kodbAcisRestoreEntityFromZsfFiler(in.get(), restored), Tarn::eOk);
    OwnedBody body(reinterpret_cast<BODY*>(restored));
    ASSERT_NE(body.get(), nullptr);
    EXPECT_EQ(kodb::modelerIsBody(body.entity()), 1);
    EXPECT_EQ(kodb::isSolid(body.entity(), 0), 0);
    EXPECT_EQ(kodb::isEmpty(body.get()), 0);
    double volume = 0.0;
    KoGePoint3d centroid;
    double values[3][3] = {};
    KoGeVector3d axes[3];
    EXPECT_EQ(kodb::modelerBodyMassProps(body.get(), volume, centroid, values[0], values[1], values[2], axes, nullptr),
              Tarn::eGeneralModelingFailure);

    // A copy keeps the bytes too; written to the same format it gives the same record.
    ENTITY* copy = nullptr;
    ASSERT_EQ(kodb::modelerCopyEntity(body.entity(), copy, 1), Tarn::eOk);
    OwnedBody copied(reinterpret_cast<BODY*>(copy));
    auto out = filerOf(KoDb::kZsf2000);
    ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(out.get(), copied.entity(), nullptr), Tarn::eOk);
    EXPECT_EQ(bytesOf(*out), stored);

    // And through the stream of a later format it comes back with the same bytes.
    auto later = filerOf(KoDb::kZsf2010);
    ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(later.get(), copied.entity(), nullptr), Tarn::eOk);
    ASSERT_EQ(later->seek(0, 0), Tarn::eOk);
    ENTITY* again = nullptr;
    ASSERT_EQ(kodbAcisRestoreEntityFromZsfFiler(later.get(), again), Tarn::eOk);
    OwnedBody round(reinterpret_cast<BODY*>(again));
    auto last = filerOf(KoDb::kZsf2000);
    ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(last.get(), round.entity(), nullptr), Tarn::eOk);
    EXPECT_EQ(bytesOf(*last), stored);
}

// In exchange files a line of the modeler's text goes in pieces of at most 255 characters: those that go on are
// group 3, the one that ends the line group 1. Read back, the pieces make the line again.
TEST_F(SolidModelerTest, LongTextLinesGoInPiecesOf255Characters)
{
    const std::string line(600, 'q');
    const std::string foreign = "400 0 1 0\n" + line + "\nEnd-of-data\n";
    auto in = filerHolding(chunkRecord(foreign, static_cast<std::uint32_t>(foreign.size())));
    ENTITY* restored = nullptr;
    ASSERT_EQ(kodbAcisRestoreEntityFromZsfFiler(in.get(), restored), Tarn::eOk);
    OwnedBody body(reinterpret_cast<BODY*>(restored));
    ASSERT_NE(body.get(), nullptr);

    BagOutFiler out;
    ASSERT_EQ(kodbAcisSaveEntityToZtxFiler(&out, body.entity(), nullptr), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    std::vector<std::pair<int, std::size_t>> groups;
    for (const resbuf* item = chain ? chain->rbnext : nullptr; item; item = item->rbnext)
        groups.emplace_back(item->restype, std::u16string(item->resval.rstring).size());
    const std::vector<std::pair<int, std::size_t>> expected = {{1, 9}, {3, 255}, {3, 255}, {1, 90}, {1, 11}};
    EXPECT_EQ(groups, expected);

    BagInFiler back(chain, nullptr);
    ENTITY* again = nullptr;
    ASSERT_EQ(kodbAcisRestoreEntityFromZtxFiler(&back, again), Tarn::eOk);
    OwnedBody round(reinterpret_cast<BODY*>(again));
    auto binary = filerOf(KoDb::kZsf2000);
    ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(binary.get(), round.entity(), nullptr), Tarn::eOk);
    EXPECT_EQ(bytesOf(*binary), chunkRecord(foreign, static_cast<std::uint32_t>(foreign.size())));
    (void)koutRelRb(chain);
}

std::vector<std::uint8_t> gStream;

Tarn::ErrorStatus collect(const void* bytes, std::uint32_t count)
{
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    gStream.insert(gStream.end(), first, first + count);
    return Tarn::eOk;
}

// A chunk length above the chunk size is refused before any of its bytes is read; a damaged stream gives a
// failure and no body.
TEST_F(SolidModelerTest, DamagedRecordsAreRefused)
{
    // A chunk length beyond 4096 is refused before its bytes are read: also when fewer bytes follow than it
    // claims, which a reader that took them would report as the end of the data.
    const struct
    {
        std::size_t size;
        std::uint32_t declared;
    } tooLongs[] = {{5000, 5000}, {4097, 4097}, {20, 5000}, {20, 0xFFFFFFFFu}};
    for (const auto& tooLong : tooLongs) {
        SCOPED_TRACE(tooLong.declared);
        auto filer = filerHolding(chunkRecord(std::string(tooLong.size, 'x'), tooLong.declared));
        ENTITY* restored = nullptr;
        EXPECT_EQ(kodbAcisRestoreEntityFromZsfFiler(filer.get(), restored), Tarn::eGeneralModelingFailure);
        EXPECT_EQ(restored, nullptr);
    }

    OwnedBody body;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, body.out()), Tarn::eOk);
    Darray list;
    (void)list.add(body.get());
    gStream.clear();
    ASSERT_EQ(kodb::modelerSaveEntitiesToStream(&collect, 0, list, nullptr), Tarn::eOk);
    const std::vector<std::uint8_t> bytes = gStream;
    ASSERT_GT(bytes.size(), 40u);
    struct Damage
    {
        const char* what;
        std::size_t keep; // bytes kept of the record
        std::size_t flip; // a byte whose bits are turned, 0 for none
    };
    const Damage damages[] = {
        {"cut in its header", 10, 0},
        {"cut in its shape", bytes.size() / 2, 0},
        {"a shape byte changed", bytes.size(), bytes.size() / 2},
        {"its length made huge", bytes.size(), 23},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::vector<std::uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(damage.keep));
        if (damage.flip)
            damaged[damage.flip] ^= 0xFF;
        auto filer = filerOf(KoDb::kZsf2010);
        (void)filer->writeBoolean(0);
        (void)filer->writeBoolean(0);
        (void)filer->writeInt16(2);
        (void)filer->writeBytes(damaged.data(), static_cast<std::uint32_t>(damaged.size()));
        ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
        ENTITY* none = nullptr;
        EXPECT_NE(kodbAcisRestoreEntityFromZsfFiler(filer.get(), none), Tarn::eOk);
        EXPECT_EQ(none, nullptr);
    }
}

// A record of a form and version written by hand: the chunks given (scrambled when asked), then the end marker.
std::unique_ptr<KoDbMemoryZsfFiler> handRecord(KoDb::KoDbZsfVersion format, bool asText, std::int16_t version,
                                               const std::vector<std::string>& chunks, bool scramble)
{
    auto filer = filerOf(format);
    (void)filer->writeBoolean(0);
    (void)filer->writeBoolean(asText ? 1 : 0);
    (void)filer->writeInt16(version);
    for (std::string chunk : chunks) {
        if (scramble)
            for (char& c : chunk)
                if (c >= '!' && c <= '~')
                    c = static_cast<char>('!' + '~' - c);
        (void)filer->writeUInt32(static_cast<std::uint32_t>(chunk.size()));
        (void)filer->writeBytes(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    }
    (void)filer->writeUInt32(0);
    (void)filer->seek(0, 0);
    return filer;
}

std::string temporaryFileText()
{
    const std::u16string wide(kodb::ensureModelerTemporaryFile());
    std::ifstream in(std::string(wide.begin(), wide.end()), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text form's chunks go to the modeler's file as their record version says: version 1 unscrambled, and for
// modeler text of version 106 the decimal commas between digits made points, in every chunk; version 0 as it
// stands; version 2 carried but not restored. Versions and forms that the drawing's format cannot hold are
// refused.
TEST_F(SolidModelerTest, TextChunksReachTheModelerAsTheirRecordVersionSays)
{
    const struct
    {
        const char* what;
        KoDb::KoDbZsfVersion format;
        bool asText;
        std::int16_t version;
        bool scramble;
        std::vector<std::string> chunks;
        const char* file; // what the modeler's file holds afterwards; null when it is not looked at
        Tarn::ErrorStatus status;
        int bodies; // text of another writer is kept as a body
    } cases[] = {
        {"scrambled, version 106",
         KoDb::kZsf2000,
         true,
         1,
         true,
         {"106 0 1,5 a,b ,7\n", "2,25 x\n"},
         "106 0 1.5 a,b ,7\n2.25 x\n",
         Tarn::eOk,
         1},
        {"scrambled, another version", KoDb::kZsf2000, true, 1, true, {"400 1,5\n"}, "400 1,5\n", Tarn::eOk, 1},
        {"plain", KoDb::kZsf2000, true, 0, false, {"106 1,5\n"}, "106 1,5\n", Tarn::eOk, 1},
        {"version 2 as text", KoDb::kZsf2010, true, 2, false, {"700 text\n"}, "700 text\n", Tarn::eOk, 0},
        {"version 2 from the 2000 format",
         KoDb::kZsf2000,
         true,
         2,
         false,
         {"700\n"},
         nullptr,
         Tarn::eGeneralModelingFailure,
         0},
        {"version 3", KoDb::kZsf2010, true, 3, false, {"700\n"}, nullptr, Tarn::eGeneralModelingFailure, 0},
        {"a stream from the 2000 format",
         KoDb::kZsf2000,
         false,
         1,
         false,
         {},
         nullptr,
         Tarn::eGeneralModelingFailure,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto filer = handRecord(c.format, c.asText, c.version, c.chunks, c.scramble);
        Darray restored;
        EXPECT_EQ(kodbAcisRestoreEntitiesFromZsfFiler(filer.get(), restored), c.status);
        EXPECT_EQ(restored.length(), c.bodies);
        for (std::int32_t i = 0; i < restored.length(); ++i)
            (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(restored[i]));
        if (c.file) {
            EXPECT_EQ(temporaryFileText(), c.file);
        }
    }
}

// Text is written in scrambled chunks of at most 4096 bytes, ended by a length of 0: a text of exactly 4096 bytes
// is one chunk, one byte more makes two.
TEST_F(SolidModelerTest, TextIsWrittenInChunksOfAtMost4096Bytes)
{
    OwnedBody body;
    makeHolder(body);
    auto filer = filerOf(KoDb::kZsf2000);
    ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(filer.get(), body.entity(), nullptr), Tarn::eOk);
    const std::string text = temporaryFileText();
    ASSERT_GT(text.size(), 4096u);
    ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
    std::int32_t flag = 0;
    std::int16_t version = 0;
    ASSERT_EQ(filer->readBoolean(&flag), Tarn::eOk);
    ASSERT_EQ(filer->readBoolean(&flag), Tarn::eOk);
    ASSERT_EQ(filer->readInt16(&version), Tarn::eOk);
    std::string collected;
    std::vector<std::uint32_t> lengths;
    for (;;) {
        std::uint32_t length = 0;
        ASSERT_EQ(filer->readUInt32(&length), Tarn::eOk);
        if (length == 0)
            break;
        lengths.push_back(length);
        std::string chunk(length, '\0');
        ASSERT_EQ(filer->readBytes(chunk.data(), length), Tarn::eOk);
        for (char& ch : chunk)
            if (ch >= '!' && ch <= '~')
                ch = static_cast<char>('!' + '~' - ch);
        collected += chunk;
    }
    EXPECT_EQ(collected, text);
    EXPECT_EQ(lengths.size(), (text.size() + 4095) / 4096);
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i)
        EXPECT_EQ(lengths[i], 4096u);
}

// The modeler's file that the chunks are copied into cannot be written: a file error.
TEST_F(SolidModelerTest, AFailingTemporaryFileIsAFileError)
{
    const std::string text = "400 0 1 0\n16 Foreign-body $-1 -1 $-1 $1 #\nEnd-of-data\n";
    const std::vector<std::uint8_t> stored = chunkRecord(text, static_cast<std::uint32_t>(text.size()));
    ASSERT_NE(kodb::ensureModelerTemporaryFile(), nullptr);
    auto in = filerHolding(stored);
    const kodb::platform::ScopedFileFault fault(kodb::platform::FileOperation::write, 1,
                                                kodb::platform::SystemError::accessDenied);
    ENTITY* restored = nullptr;
    EXPECT_EQ(kodbAcisRestoreEntityFromZsfFiler(in.get(), restored), Tarn::eFileSystemErr);
    EXPECT_EQ(restored, nullptr);
}

// A chunk that claims more bytes than the record holds fails on its read and gives no body.
TEST_F(SolidModelerTest, AChunkLongerThanItsRecordIsRefused)
{
    const std::string text = "400 0 1 0\nEnd-of-data\n";
    std::vector<std::uint8_t> stored = chunkRecord(text, 4000);
    auto in = filerHolding(stored);
    ENTITY* restored = nullptr;
    EXPECT_NE(kodbAcisRestoreEntityFromZsfFiler(in.get(), restored), Tarn::eOk);
    EXPECT_EQ(restored, nullptr);
}

// The save version follows the drawing format for binary and exchange files alike; undo asks for none.
TEST(StoredBodies, TheSaveVersionFollowsTheDrawingFormat)
{
    const struct
    {
        KoDb::KoDbZsfVersion format;
        std::int32_t saveVersion;
    } cases[] = {
        {KoDb::kZsfR13, 16},        {KoDb::kZsfR14, 16},    {KoDb::kZsf2000, 40},       {KoDb::kZsf2004, 40},
        {KoDb::kZsf2007Beta, 2080}, {KoDb::kZsf2007, 2080}, {KoDb::kZsf2010Beta, 2120}, {KoDb::kZsf2010, 2120},
    };
    for (const auto& [format, saveVersion] : cases) {
        SCOPED_TRACE(format);
        auto binary = filerOf(format);
        EXPECT_EQ(selectModelerSaveVersion(binary.get(), true), saveVersion);
        KoDbZtxVersionFiler exchange(format, KoDb::kMReleaseCurrent);
        EXPECT_EQ(selectModelerSaveVersion(exchange), saveVersion);
    }
    KoDbZsfUndoFiler undo;
    EXPECT_EQ(selectModelerSaveVersion(&undo, true), 0);
}

std::vector<std::uint8_t> gSource;
std::size_t gAt = 0;

Tarn::ErrorStatus feed(void* bytes, std::uint32_t count)
{
    if (gAt + count > gSource.size())
        return Tarn::eEndOfFile;
    std::memcpy(bytes, gSource.data() + gAt, count);
    gAt += count;
    return Tarn::eOk;
}

Tarn::ErrorStatus seekTo(std::int64_t offset, std::int32_t from)
{
    const std::int64_t base = from == 0   ? 0
                              : from == 1 ? static_cast<std::int64_t>(gAt)
                                          : static_cast<std::int64_t>(gSource.size());
    if (base + offset < 0 || base + offset > static_cast<std::int64_t>(gSource.size()))
        return Tarn::eInvalidInput;
    gAt = static_cast<std::size_t>(base + offset);
    return Tarn::eOk;
}

std::int64_t tellAt()
{
    return static_cast<std::int64_t>(gAt);
}

// A record of a version this modeler does not know is kept and written back with its own framing, version included,
// so that a later reader still finds the version its bytes were written in.
TEST_F(SolidModelerTest, ARecordOfALaterVersionIsWrittenBackUnchanged)
{
    OwnedBody body;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, body.out()), Tarn::eOk);
    Darray list;
    (void)list.add(body.get());
    gStream.clear();
    ASSERT_EQ(kodb::modelerSaveEntitiesToStream(&collect, 0, list, nullptr), Tarn::eOk);
    std::vector<std::uint8_t> later = gStream;
    ASSERT_GT(later.size(), 20u);
    later[16] = 9; // the record's version; the check covers only its bytes
    gSource = later;
    gAt = 0;
    Darray restored;
    ASSERT_EQ(kodb::modelerRestoreEntitiesFromStream(&feed, &seekTo, &tellAt, 0, restored), Tarn::eOk);
    ASSERT_EQ(restored.length(), 1);
    OwnedBody kept(static_cast<BODY*>(restored[0]));
    EXPECT_EQ(kodb::isSolid(kept.entity(), 0), 0);
    Darray again;
    (void)again.add(kept.get());
    gStream.clear();
    ASSERT_EQ(kodb::modelerSaveEntitiesToStream(&collect, 0, again, nullptr), Tarn::eOk);
    // It goes out inside a kept record: the flag for bytes that are not text, then the record as it came.
    const std::vector<std::uint8_t> record(later.begin() + 12, later.end());
    ASSERT_EQ(gStream.size(), 12 + 12 + 1 + record.size() + 4);
    EXPECT_EQ(gStream[12], 2);
    EXPECT_EQ(gStream[24], 0);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), gStream.begin() + 25));
}

} // namespace

namespace {

TEST_F(SolidModelerTest, BodiesAreIdenticalWhenTheirRecordsAre)
{
    OwnedBody first;
    OwnedBody second;
    OwnedBody other;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, first.out()), Tarn::eOk);
    ENTITY* copy = nullptr;
    ASSERT_EQ(kodb::modelerCopyEntity(first.entity(), copy, 1), Tarn::eOk);
    second.out() = reinterpret_cast<BODY*>(copy);
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 4, other.out()), Tarn::eOk);
    EXPECT_TRUE(kodbModelerAreBodiesIdentical(first.get(), second.get(), false));
    EXPECT_FALSE(kodbModelerAreBodiesIdentical(first.get(), other.get(), false));
    ASSERT_EQ(kodb::modelerNameSubentities(first.get(), 3), Tarn::eOk);
    EXPECT_TRUE(kodbModelerAreBodiesIdentical(first.get(), second.get(), false));
    EXPECT_FALSE(kodbModelerAreBodiesIdentical(first.get(), second.get(), true));
    // The same box built again, moved away and back, is the same solid though its record differs; a box of the
    // same size elsewhere is not.
    OwnedBody again;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, again.out()), Tarn::eOk);
    KoGeMatrix3d away;
    away(0, 3) = 0.1;
    KoGeMatrix3d back;
    back(0, 3) = -0.1;
    ASSERT_EQ(kodb::modelerTransformBody(again.get(), away), Tarn::eOk);
    EXPECT_FALSE(kodbModelerAreBodiesIdentical(first.get(), again.get(), false));
    ASSERT_EQ(kodb::modelerTransformBody(again.get(), back), Tarn::eOk);
    EXPECT_TRUE(kodbModelerAreBodiesIdentical(first.get(), again.get(), false));
    EXPECT_FALSE(kodbModelerAreBodiesIdentical(first.get(), again.get(), true));
}

// A face keeps the mapper it was given through a save and read in the text form and the stream, and the body
// answers that its faces carry mappers; a face without one, and a body, give none.
TEST_F(SolidModelerTest, AFaceKeepsItsMaterialMapperThroughASave)
{
    OwnedBody body;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, body.out()), Tarn::eOk);
    Darray faces;
    ASSERT_EQ(kodb::getAllFaces(body.get(), faces, 0), Tarn::eOk);
    ASSERT_GE(faces.length(), 2);
    auto* face = static_cast<FACE*>(faces[1]);
    KoGiMapper mapper;
    KoGiMapper other;
    EXPECT_EQ(kodb::modelerGetEntityMapper(face, other), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(kodb::modelerHasMaterialData(body.entity()), 0);
    EXPECT_EQ(kodb::modelerSetEntityMapper(reinterpret_cast<FACE*>(body.get()), mapper, 1),
              Tarn::eGeneralModelingFailure);
    mapper.setProjection(3);
    mapper.setUTiling(2);
    mapper.setVTiling(4);
    mapper.setAutoTransform(2);
    KoGeMatrix3d turn;
    turn(0, 1) = 0.5;
    turn(2, 3) = 7.0;
    mapper.setTransform(turn);
    ASSERT_EQ(kodb::modelerSetEntityMapper(face, mapper, 1), Tarn::eOk);
    ASSERT_EQ(kodb::modelerGetEntityMapper(face, other), Tarn::eOk);
    EXPECT_TRUE(other == mapper);
    EXPECT_EQ(kodb::modelerHasMaterialData(body.entity()), 1);
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2000, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        auto filer = filerOf(version);
        ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(filer.get(), body.entity(), nullptr), Tarn::eOk);
        ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
        ENTITY* restored = nullptr;
        ASSERT_EQ(kodbAcisRestoreEntityFromZsfFiler(filer.get(), restored), Tarn::eOk);
        OwnedBody back(reinterpret_cast<BODY*>(restored));
        Darray backFaces;
        ASSERT_EQ(kodb::getAllFaces(back.get(), backFaces, 0), Tarn::eOk);
        ASSERT_EQ(backFaces.length(), faces.length());
        KoGiMapper read;
        ASSERT_EQ(kodb::modelerGetEntityMapper(static_cast<FACE*>(backFaces[1]), read), Tarn::eOk);
        EXPECT_TRUE(read == mapper);
        EXPECT_EQ(kodb::modelerGetEntityMapper(static_cast<FACE*>(backFaces[0]), read), Tarn::eGeneralModelingFailure);
        EXPECT_EQ(kodb::modelerHasMaterialData(back.entity()), 1);
    }
}

} // namespace
