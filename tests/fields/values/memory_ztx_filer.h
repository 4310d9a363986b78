/*
 * Plays the part of an exchange file in memory, so that a test can write groups, rewind and read
 * them back, or fill the list by hand. The write calls append a Group through add or integer and
 * return the filer's status. readResBuf walks the same list with cursor and builds a resbuf by the
 * type of the group code. Writing does not move cursor, so the first read starts at the front
 * unless cursor was changed.
 */
#pragma once

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kodb::test {

/// One group as an exchange file holds it.
struct Group
{
    std::int16_t code = 0;
    // Takes whole numbers, flags and object ids alike. On reading, the type of the code decides
    // which member is used, not the member that was filled, so a group made by hand must fill the
    // matching one.
    std::int64_t integer = 0;
    double real = 0.0;
    double point[3] = {0.0, 0.0, 0.0};
    std::u16string text;
    std::vector<char> bytes;
};

/// An exchange filer over a list of groups in memory, of a chosen format version.
class MemoryZtxFiler : public KoDbZtxFiler
{
public:
    // zsfVersion reports this number, so code that chooses its layout by version can be run for a
    // given one.
    explicit MemoryZtxFiler(std::int32_t version) : mVersion(version) {}

    std::vector<Group> groups;
    std::size_t cursor = 0;
    /// The status of the last error a reader reported.
    Tarn::ErrorStatus reported = Tarn::eOk;

    // Releases the contents of the last group read, which no later read will do.
    ~MemoryZtxFiler() override { kodbFreeResBufContents(&mHeld); }

    // Moves the cursor alone. An end-of-file status from earlier reading stays until
    // resetFilerStatus is called, and the write calls return it too.
    std::int32_t rewindFiler() override
    {
        cursor = 0;
        return 0;
    }
    Tarn::ErrorStatus filerStatus() const override { return mStatus; }
    void resetFilerStatus() override { mStatus = Tarn::eOk; }
    KoDb::FilerType filerType() const override { return KoDb::FilerType(0); }
    KoDbDatabase* database() const override { return nullptr; }
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override
    {
        version = static_cast<KoDb::KoDbZsfVersion>(mVersion);
        maintenance = KoDb::MaintenanceReleaseVersion(0);
        return Tarn::eOk;
    }

    // Strings and chunks placed in item belong to the filer and last until the next successful
    // read or the filer's end; a caller that needs them longer must copy them. At the end of the
    // list item is left untouched.
    Tarn::ErrorStatus readResBuf(resbuf* item) override
    {
        if (cursor >= groups.size())
            return mStatus = Tarn::eEndOfFile;
        const Group& g = groups[cursor++];
        // Frees the previous group's contents now, so an item passed in again may still point to
        // them; its fields are therefore overwritten without being freed.
        kodbFreeResBufContents(&mHeld);
        item->rbnext = nullptr;
        item->restype = g.code;
        std::memset(&item->resval, 0, sizeof(item->resval));
        switch (kodbGroupCodeToType(g.code)) {
        case kKoDbTypeReal: item->resval.rreal = g.real; break;
        case kKoDbTypePoint: std::memcpy(item->resval.rpoint, g.point, sizeof(g.point)); break;
        case kKoDbTypeText: (void)koutNewString(g.text.c_str(), item->resval.rstring); break;
        case kKoDbTypeBinaryChunk:
            // The length field has 16 bits, so a chunk must stay within 32767 bytes.
            item->resval.rbinary.clen = static_cast<std::int16_t>(g.bytes.size());
            // The extra byte keeps the request above zero, for which malloc may return null, so an
            // empty chunk gets a buffer as well.
            item->resval.rbinary.buf = static_cast<char*>(std::malloc(g.bytes.size() + 1));
            std::memcpy(item->resval.rbinary.buf, g.bytes.data(), g.bytes.size());
            break;
        case kKoDbTypeInt16: item->resval.rint = static_cast<std::int16_t>(g.integer); break;
        case kKoDbTypeInt32: item->resval.rlong = static_cast<std::int32_t>(g.integer); break;
        default: item->resval.rlname[0] = g.integer; break;
        }
        // The copy is shallow: item and mHeld share one string or buffer, and a release by the
        // caller would free it twice.
        mHeld = *item; // the group stays the filer's until the next read
        return Tarn::eOk;
    }
    void setVAError(Tarn::ErrorStatus status, const char16_t*, std::va_list) override { reported = status; }
    // The next read delivers the same group again. At the front of the list nothing moves and the
    // result is still eOk.
    Tarn::ErrorStatus pushBackItem() override
    {
        if (cursor > 0)
            --cursor;
        return Tarn::eOk;
    }

    Tarn::ErrorStatus writeObjectId(std::int16_t code, const KoDbObjectId& id) override
    {
        // The comma operator stores the id first and then yields the status as the result.
        return add(code).integer = static_cast<std::int64_t>(id.asValue()), mStatus;
    }
    Tarn::ErrorStatus writeInt8(std::int16_t code, std::int8_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeString(std::int16_t code, const KoString& value) override
    {
        return writeString(code, value.kwszPtr());
    }
    Tarn::ErrorStatus writeString(std::int16_t code, const char16_t* value) override
    {
        add(code).text = value ? value : u"";
        return mStatus;
    }
    Tarn::ErrorStatus writeBChunk(std::int16_t code, const kds_binary& chunk) override
    {
        add(code).bytes.assign(chunk.buf, chunk.buf + chunk.clen);
        return mStatus;
    }
    // Handles, like the vectors and scales below, are recorded as their code with the number 0: a
    // test can check that they were written and in what order, but not their value.
    Tarn::ErrorStatus writeKoDbHandle(std::int16_t code, const KoDbHandle&) override { return integer(code, 0); }
    Tarn::ErrorStatus writeInt32(std::int16_t code, std::int32_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeInt16(std::int16_t code, std::int16_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeUInt32(std::int16_t code, std::uint32_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeUInt16(std::int16_t code, std::uint16_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeUInt8(std::int16_t code, std::uint8_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeBoolean(std::int16_t code, std::int32_t value) override { return integer(code, value); }
    Tarn::ErrorStatus writeBool(std::int16_t code, bool value) override { return integer(code, value); }
    // The precision argument is ignored and the full double is kept.
    Tarn::ErrorStatus writeDouble(std::int16_t code, double value, std::int32_t = -1) override
    {
        add(code).real = value;
        return mStatus;
    }
    Tarn::ErrorStatus writePoint2d(std::int16_t code, const KoGePoint2d& value, std::int32_t = -1) override
    {
        Group& g = add(code);
        g.point[0] = value.x;
        g.point[1] = value.y;
        return mStatus;
    }
    Tarn::ErrorStatus writePoint3d(std::int16_t code, const KoGePoint3d& value, std::int32_t = -1) override
    {
        Group& g = add(code);
        g.point[0] = value.x;
        g.point[1] = value.y;
        g.point[2] = value.z;
        return mStatus;
    }
    Tarn::ErrorStatus writeVector2d(std::int16_t code, const KoGeVector2d&, std::int32_t = -1) override
    {
        return integer(code, 0);
    }
    Tarn::ErrorStatus writeVector3d(std::int16_t code, const KoGeVector3d&, std::int32_t = -1) override
    {
        return integer(code, 0);
    }
    Tarn::ErrorStatus writeScale3d(std::int16_t code, const KoGeScale3d&, std::int32_t = -1) override
    {
        return integer(code, 0);
    }

    std::vector<std::int16_t> codes() const
    {
        std::vector<std::int16_t> out;
        for (const Group& g : groups)
            out.push_back(g.code);
        return out;
    }

private:
    // The reference points into groups and holds until the next add, which may move the elements,
    // so callers fill it at once.
    Group& add(std::int16_t code)
    {
        groups.push_back(Group{});
        groups.back().code = code;
        return groups.back();
    }
    Tarn::ErrorStatus integer(std::int16_t code, std::int64_t value)
    {
        add(code).integer = value;
        return mStatus;
    }

    std::int32_t mVersion;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    // Starts zeroed, so the release in the first read finds nothing to free.
    resbuf mHeld{};
};

} // namespace kodb::test
