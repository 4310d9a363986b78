/*
 * Writes one value of each kind into an undo filer, then loads every prefix of those bytes into
 * two fresh filers and reads one through its operations and the other in line. readEveryKind is a
 * template so that both readers run the same sequence, and the list of strings it returns is what
 * gets compared. Its reads must keep the order of the writes in writeEveryKind, since nothing in
 * the test marks where a value starts. A second test checks which reader withFilerReads hands to
 * its callback.
 */
#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/vector3d.h>

#include "database/filers/binary/filer_reads.h"
#include "database/undo/undo_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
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
    (void)filer.writeHardPointerId(KoDbHardPointerId(reinterpret_cast<KoDbStub*>(0x7F12345678A0)));
    (void)filer.writeSoftPointerId(KoDbSoftPointerId());
    (void)filer.writeHardOwnershipId(KoDbHardOwnershipId(reinterpret_cast<KoDbStub*>(0x40)));
    // readLowBytes(bits, 3) takes these back as one number, so their count here and there must
    // agree.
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
        // std::to_string gives a double six decimals, so two reals that differ only beyond those
        // compare as equal.
        seen.push_back(std::to_string(static_cast<int>(status)) + ":" + std::to_string(value));
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    bool flag = false;
    // No value written is 7, so an output that a failed read left alone differs from one it set to
    // zero.
    std::int32_t boolean = 7;
    std::uint8_t byte = 7;
    std::int16_t shortValue = 7;
    std::uint16_t word = 7;
    std::int32_t number = 7;
    std::uint32_t count = 7;
    double reals[3] = {7, 7, 7};
    KoGeVector3d vector(7, 7, 7);
    KoDbHardPointerId hard;
    // The soft pointer written is null, so this one starts as something else; otherwise a read
    // that stored nothing would look like a good one.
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
    // The weights fold three components into one number: (0, -4, 1) gives 0 - 40 + 100 = 60, and
    // an untouched vector gives 777.
    note(status, vector.x + 10 * vector.y + 100 * vector.z);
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
    // The bounds take in both the empty filer and the whole data.
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE("bytes " + std::to_string(length));
        KoDbZsfUndoFiler plain;
        KoDbZsfUndoFiler direct;
        ASSERT_EQ(plain.load(bytes.data(), static_cast<std::uint32_t>(length)), Tarn::eOk);
        ASSERT_EQ(direct.load(bytes.data(), static_cast<std::uint32_t>(length)), Tarn::eOk);
        kodb::FilerReads operations(plain);
        kodb::UndoFilerReads inLine(direct);
        // Each reader has a filer of its own, because reading moves the position and may set the
        // status, which the next two lines compare.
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
            // The callback is compiled for each reader type, so the deduced type tells which one
            // was chosen.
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
