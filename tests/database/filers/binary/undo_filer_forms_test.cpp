#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "database/filers/binary/filer_reads.h"
#include "database/filers/binary/filer_writes.h"
#include "database/undo/undo_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {

/// Every value the common reads know, written through the undo filer's operations.
void writeEveryKind(KoDbZsfUndoFiler& filer)
{
    (void)filer.writeBool(true);
    (void)filer.writeBoolean(0x102);
    (void)filer.writeUInt8(200);
    (void)filer.writeInt16(-3);
    (void)filer.writeUInt16(0xBEEF);
    (void)filer.writeInt32(-70000);
    (void)filer.writeUInt32(17);
    (void)filer.writeDouble(2.5);
    (void)filer.writeDouble(0.0);
    (void)filer.writeDouble(1.0);
    (void)filer.writeVector3d(KoGeVector3d(0.0, -4.0, 1.0));
    (void)filer.writePoint3d(KoGePoint3d(1.0, 0.5, -0.0));
    (void)filer.writeHardPointerId(KoDbHardPointerId(reinterpret_cast<KoDbStub*>(0x7F12345678A0)));
    (void)filer.writeSoftPointerId(KoDbSoftPointerId());
    (void)filer.writeHardOwnershipId(KoDbHardOwnershipId(reinterpret_cast<KoDbStub*>(0x40)));
    const std::uint8_t raw[3] = {1, 2, 3};
    (void)filer.writeBytes(raw, 3);
}

/// Reads the values back in the same order and notes each status and value, then the filer's status.
template <class Reads>
std::vector<std::string> readEveryKind(Reads& in)
{
    std::vector<std::string> seen;
    // Each read runs before its value is taken.
    auto note = [&](Tarn::ErrorStatus status, auto value) {
        seen.push_back(std::to_string(static_cast<int>(status)) + ":" + std::to_string(value));
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    bool flag = false;
    std::int32_t boolean = 7;
    std::uint8_t byte = 7;
    std::int16_t shortValue = 7;
    std::uint16_t word = 7;
    std::int32_t number = 7;
    std::uint32_t count = 7;
    double reals[3] = {7, 7, 7};
    KoGeVector3d vector(7, 7, 7);
    KoGePoint3d point(7, 7, 7);
    KoDbHardPointerId hard;
    KoDbSoftPointerId soft(reinterpret_cast<KoDbStub*>(0x80));
    KoDbHardOwnershipId owned;
    std::uint64_t bits = 7;
    status = in.readBool(&flag);
    note(status, flag);
    status = in.readBoolean(&boolean);
    note(status, boolean);
    status = in.readUInt8(&byte);
    note(status, byte);
    status = in.readInt16(&shortValue);
    note(status, shortValue);
    status = in.readUInt16(&word);
    note(status, word);
    status = in.readInt32(&number);
    note(status, number);
    status = in.readUInt32(&count);
    note(status, count);
    for (double& real : reals) {
        status = in.readDouble(&real);
        note(status, real);
    }
    status = in.readVector3d(&vector);
    note(status, vector.x + 10 * vector.y + 100 * vector.z);
    status = in.readPoint3d(&point);
    note(status, point.x + 10 * point.y + 100 * point.z);
    status = in.readHardPointerId(&hard);
    note(status, hard.asValue());
    status = in.readSoftPointerId(&soft);
    note(status, soft.asValue());
    status = in.readHardOwnershipId(&owned);
    note(status, owned.asValue());
    status = in.readLowBytes(bits, 3);
    note(status, bits);
    status = in.status();
    note(status, 0);
    return seen;
}

} // namespace

// The undo filer is read in line during an undo; whatever the bytes, that must give what its operations give,
// values and failures alike, also when the data ends in the middle of a value.
TEST(UndoFilerReads, GiveWhatTheOperationsGiveForEveryCutOfTheData)
{
    KoDbZsfUndoFiler whole;
    writeEveryKind(whole);
    const std::vector<std::uint8_t> bytes(whole.data(), whole.data() + whole.size());
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE("bytes " + std::to_string(length));
        KoDbZsfUndoFiler plain;
        KoDbZsfUndoFiler direct;
        ASSERT_EQ(plain.load(bytes.data(), static_cast<std::uint32_t>(length)), Tarn::eOk);
        ASSERT_EQ(direct.load(bytes.data(), static_cast<std::uint32_t>(length)), Tarn::eOk);
        kodb::FilerReads operations(plain);
        kodb::UndoFilerReads inLine(direct);
        EXPECT_EQ(readEveryKind(inLine), readEveryKind(operations));
        EXPECT_EQ(direct.filerStatus(), plain.filerStatus());
        EXPECT_EQ(direct.tell(), plain.tell());
    }
}

TEST(UndoFilerReads, OnlyTheUndoFilerIsReadInLine)
{
    auto inLine = [](KoDbZsfFiler& filer) {
        bool direct = false;
        (void)kodb::withFilerReads(&filer, [&](auto& in) {
            direct = std::is_same_v<std::remove_cvref_t<decltype(in)>, kodb::UndoFilerReads>;
            return Tarn::eOk;
        });
        return direct;
    };
    KoDbZsfUndoFiler undo;
    KoDbZsfCopyFiler copy;
    EXPECT_TRUE(inLine(undo));
    EXPECT_FALSE(inLine(copy));
}

namespace {

/// Every value the common writes know, with the edges of the compact forms.
template <class Writes>
void writeEveryKindThrough(Writes& out)
{
    (void)out.writeBool(true);
    (void)out.writeBool(false);
    (void)out.writeBoolean(0x102);
    (void)out.writeUInt8(200);
    (void)out.writeInt16(-3);
    (void)out.writeUInt16(0xBEEF);
    for (const std::int32_t value : {-70000, 254, 255, 0})
        (void)out.writeInt32(value);
    (void)out.writeUInt32(17);
    for (const double value : {2.5, 0.0, -0.0, 1.0, std::numeric_limits<double>::quiet_NaN()})
        (void)out.writeDouble(value);
    (void)out.writePoint3d(KoGePoint3d(1.0, 0.0, -2.5));
    (void)out.writeVector3d(KoGeVector3d(0.0, -4.0, 1.0));
    (void)out.writeHardPointerId(KoDbHardPointerId(reinterpret_cast<KoDbStub*>(0x7F12345678A0)));
    (void)out.writeSoftPointerId(KoDbSoftPointerId());
    (void)out.writeHardOwnershipId(KoDbHardOwnershipId(reinterpret_cast<KoDbStub*>(0x40)));
    (void)out.writeLowBytes(0x030201, 3);
}

} // namespace

// The undo filer is written in line while undo records an object's state: the bytes, the status and the position
// must be those of its operations, wherever the buffer's room runs out, and on a filer that has failed.
TEST(UndoFilerWrites, WriteWhatTheOperationsWriteWhereverTheRoomEnds)
{
    for (const bool failed : {false, true}) {
        for (std::size_t filler = 0; filler < 300; filler += 3) {
            SCOPED_TRACE(std::to_string(filler) + (failed ? " failed" : ""));
            KoDbZsfUndoFiler plain;
            KoDbZsfUndoFiler direct;
            const std::vector<std::uint8_t> leading(filler, 0xEE);
            for (KoDbZsfUndoFiler* filer : {&plain, &direct}) {
                ASSERT_EQ(filer->writeBytes(leading.data(), static_cast<std::uint32_t>(filler)), Tarn::eOk);
                if (failed)
                    filer->setFilerStatus(Tarn::eFilerError);
            }
            kodb::FilerWrites operations(plain);
            kodb::UndoFilerWrites inLine(direct);
            writeEveryKindThrough(operations);
            writeEveryKindThrough(inLine);
            EXPECT_EQ(inLine.status(), operations.status());
            EXPECT_EQ(direct.tell(), plain.tell());
            EXPECT_EQ(std::vector<std::uint8_t>(direct.data(), direct.data() + direct.size()),
                      std::vector<std::uint8_t>(plain.data(), plain.data() + plain.size()));
        }
    }
}

// An object's whole state goes into the undo filer as one run through a cursor of its own: what it hands the filer,
// at status() and at its end, must be what the operations write, wherever the room runs out and on a failed filer.
TEST(UndoFilerRun, HandsTheFilerWhatTheOperationsWriteWhereverTheRoomEnds)
{
    for (const bool failed : {false, true}) {
        for (std::size_t filler = 0; filler < 300; filler += 3) {
            SCOPED_TRACE(std::to_string(filler) + (failed ? " failed" : ""));
            KoDbZsfUndoFiler plain;
            KoDbZsfUndoFiler run;
            const std::vector<std::uint8_t> leading(filler, 0xEE);
            for (KoDbZsfUndoFiler* filer : {&plain, &run}) {
                ASSERT_EQ(filer->writeBytes(leading.data(), static_cast<std::uint32_t>(filler)), Tarn::eOk);
                if (failed)
                    filer->setFilerStatus(Tarn::eFilerError);
            }
            kodb::FilerWrites operations(plain);
            kodb::UndoFilerWrites inLine(run);
            writeEveryKindThrough(operations);
            {
                kodb::UndoFilerRun fields(inLine);
                writeEveryKindThrough(fields);
                (void)fields.writeDouble(3.25);
                (void)operations.writeDouble(3.25);
                EXPECT_EQ(fields.status(), operations.status());
                // What the run wrote is the filer's once its status is asked.
                EXPECT_EQ(run.tell(), plain.tell());
                writeEveryKindThrough(operations);
                writeEveryKindThrough(fields);
            }
            EXPECT_EQ(run.filerStatus(), plain.filerStatus());
            EXPECT_EQ(run.tell(), plain.tell());
            EXPECT_EQ(std::vector<std::uint8_t>(run.data(), run.data() + run.size()),
                      std::vector<std::uint8_t>(plain.data(), plain.data() + plain.size()));
        }
    }
}

TEST(UndoFilerWrites, OnlyTheUndoFilerIsWrittenInLine)
{
    // A class derived from the undo filer may write values its own way.
    class Derived : public KoDbZsfUndoFiler
    {};
    auto inLine = [](KoDbZsfFiler& filer) {
        bool direct = false;
        (void)kodb::withFilerWrites(&filer, [&](auto& out) {
            direct = std::is_same_v<std::remove_cvref_t<decltype(out)>, kodb::UndoFilerWrites>;
            return Tarn::eOk;
        });
        return direct;
    };
    KoDbZsfUndoFiler undo;
    KoDbZsfCopyFiler copy;
    Derived derived;
    EXPECT_TRUE(inLine(undo));
    EXPECT_FALSE(inLine(copy));
    EXPECT_FALSE(inLine(derived));

    // The forms answer the type and the version that the filer's operations answer.
    KoDb::KoDbZsfVersion version = KoDb::kZsf2004;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    ASSERT_EQ(undo.zsfVersion(version, maintenance), Tarn::eOk);
    EXPECT_EQ(kodb::UndoFilerWrites(undo).filerType(), undo.filerType());
    EXPECT_EQ(kodb::UndoFilerWrites(undo).version(), version);
    EXPECT_EQ(kodb::UndoFilerReads(undo).version(), version);
    EXPECT_EQ(kodb::FilerWrites(copy).filerType(), KoDb::kCopyFiler);
}
