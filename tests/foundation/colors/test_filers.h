#pragma once

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// Filers for the tests of colour and date filing: the binary one keeps each value with its type in a list, so
// that a reader of the wrong type or past the end fails; the exchange one keeps groups.

class RecordingZsfFiler : public KoDbZsfFiler
{
public:
    enum class Kind { int16, int32, uint8, uint16, uint32, text };
    struct Value
    {
        Kind kind;
        std::int64_t number;
        std::u16string text;
    };

    explicit RecordingZsfFiler(int version) : mVersion(version) {}

    std::deque<Value> values;
    int failAfter = -1; // reads that succeed before the filer fails

    Tarn::ErrorStatus filerStatus() const override { return mStatus; }
    KoDb::FilerType filerType() const override { return KoDb::kFileFiler; }
    void setFilerStatus(Tarn::ErrorStatus status) override { mStatus = status; }
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override
    {
        version = static_cast<KoDb::KoDbZsfVersion>(mVersion);
        maintenance = static_cast<KoDb::MaintenanceReleaseVersion>(0);
        return Tarn::eOk;
    }

    Tarn::ErrorStatus writeInt16(std::int16_t value) override { return put(Kind::int16, value); }
    Tarn::ErrorStatus writeInt32(std::int32_t value) override { return put(Kind::int32, value); }
    Tarn::ErrorStatus writeUInt8(std::uint8_t value) override { return put(Kind::uint8, value); }
    Tarn::ErrorStatus writeUInt16(std::uint16_t value) override { return put(Kind::uint16, value); }
    Tarn::ErrorStatus writeUInt32(std::uint32_t value) override { return put(Kind::uint32, value); }
    Tarn::ErrorStatus writeString(const char16_t* value) override
    {
        values.push_back({Kind::text, 0, value ? value : u""});
        return mStatus;
    }
    Tarn::ErrorStatus readInt16(std::int16_t* value) override { return take(Kind::int16, value); }
    Tarn::ErrorStatus readInt32(std::int32_t* value) override { return take(Kind::int32, value); }
    Tarn::ErrorStatus readUInt8(std::uint8_t* value) override { return take(Kind::uint8, value); }
    Tarn::ErrorStatus readUInt16(std::uint16_t* value) override { return take(Kind::uint16, value); }
    Tarn::ErrorStatus readUInt32(std::uint32_t* value) override { return take(Kind::uint32, value); }
    Tarn::ErrorStatus readString(char16_t** value) override
    {
        std::int64_t ignored = 0;
        const std::u16string text = values.empty() ? std::u16string() : values.front().text;
        if (take(Kind::text, &ignored) != Tarn::eOk)
            return mStatus;
        *value = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
        std::memcpy(*value, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        return mStatus;
    }

    Tarn::ErrorStatus readHardOwnershipId(KoDbHardOwnershipId*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readSoftOwnershipId(KoDbSoftOwnershipId*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeSoftOwnershipId(const KoDbSoftOwnershipId&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readHardPointerId(KoDbHardPointerId*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readSoftPointerId(KoDbSoftPointerId*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readInt8(std::int8_t*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeInt8(std::int8_t) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readString(KoString&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeString(const KoString&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readBChunk(kds_binary*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeBChunk(const kds_binary&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readKoDbHandle(KoDbHandle*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeKoDbHandle(const KoDbHandle&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readBoolean(std::int32_t*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeBoolean(std::int32_t) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readBool(bool*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeBool(bool) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readDouble(double*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeDouble(double) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readPoint2d(KoGePoint2d*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writePoint2d(const KoGePoint2d&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readPoint3d(KoGePoint3d*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writePoint3d(const KoGePoint3d&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readVector2d(KoGeVector2d*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeVector2d(const KoGeVector2d&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readVector3d(KoGeVector3d*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeVector3d(const KoGeVector3d&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readScale3d(KoGeScale3d*) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeScale3d(const KoGeScale3d&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus readBytes(void*, std::uint32_t) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeBytes(const void*, std::uint32_t) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus seek(std::int64_t, std::int32_t) override { return Tarn::eNotImplementedYet; }
    std::int64_t tell() const override { return 0; }

private:
    Tarn::ErrorStatus put(Kind kind, std::int64_t number)
    {
        values.push_back({kind, number, {}});
        return mStatus;
    }

    template <class T>
    Tarn::ErrorStatus take(Kind kind, T* value)
    {
        if (mStatus != Tarn::eOk)
            return mStatus;
        if (failAfter == 0 || values.empty() || values.front().kind != kind) {
            mStatus = Tarn::eEndOfFile;
            return mStatus;
        }
        if (failAfter > 0)
            --failAfter;
        *value = static_cast<T>(values.front().number);
        values.pop_front();
        return mStatus;
    }

    int mVersion;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};

class GroupZtxFiler : public KoDbZtxFiler
{
public:
    struct Group
    {
        std::int16_t code;
        std::int32_t number;
        std::u16string text;
    };

    explicit GroupZtxFiler(int version) : mVersion(version) {}

    std::vector<Group> groups;
    std::size_t readAt = 0;

    std::int32_t rewindFiler() override
    {
        readAt = 0;
        return 1;
    }
    Tarn::ErrorStatus filerStatus() const override { return Tarn::eOk; }
    void resetFilerStatus() override {}
    KoDb::FilerType filerType() const override { return KoDb::kFileFiler; }
    KoDbDatabase* database() const override { return nullptr; }
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override
    {
        version = static_cast<KoDb::KoDbZsfVersion>(mVersion);
        maintenance = static_cast<KoDb::MaintenanceReleaseVersion>(0);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus writeInt16(std::int16_t code, std::int16_t value) override { return put(code, value); }
    Tarn::ErrorStatus writeInt32(std::int16_t code, std::int32_t value) override { return put(code, value); }
    Tarn::ErrorStatus writeString(std::int16_t code, const char16_t* value) override
    {
        groups.push_back({code, 0, value ? value : u""});
        return Tarn::eOk;
    }
    Tarn::ErrorStatus readResBuf(resbuf* item) override
    {
        if (readAt >= groups.size()) {
            ++readAt;
            item->restype = -1;
            return Tarn::eEndOfFile;
        }
        const Group& group = groups[readAt++];
        item->restype = group.code;
        if (group.code >= 400 && group.code < 430)
            item->resval.rlong = group.number;
        else if (group.code >= 430 && group.code < 440)
            item->resval.rstring = const_cast<char16_t*>(group.text.c_str());
        else
            item->resval.rint = static_cast<std::int16_t>(group.number);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus pushBackItem() override
    {
        --readAt;
        return Tarn::eOk;
    }

    Tarn::ErrorStatus writeObjectId(std::int16_t, const KoDbObjectId&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeInt8(std::int16_t, std::int8_t) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeString(std::int16_t, const KoString&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeBChunk(std::int16_t, const kds_binary&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeKoDbHandle(std::int16_t, const KoDbHandle&) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeUInt32(std::int16_t, std::uint32_t) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeUInt16(std::int16_t, std::uint16_t) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeUInt8(std::int16_t, std::uint8_t) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeBoolean(std::int16_t, std::int32_t) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeBool(std::int16_t, bool) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writeDouble(std::int16_t, double, std::int32_t) override { return Tarn::eNotImplementedYet; }
    Tarn::ErrorStatus writePoint2d(std::int16_t, const KoGePoint2d&, std::int32_t) override
    {
        return Tarn::eNotImplementedYet;
    }
    Tarn::ErrorStatus writePoint3d(std::int16_t, const KoGePoint3d&, std::int32_t) override
    {
        return Tarn::eNotImplementedYet;
    }
    Tarn::ErrorStatus writeVector2d(std::int16_t, const KoGeVector2d&, std::int32_t) override
    {
        return Tarn::eNotImplementedYet;
    }
    Tarn::ErrorStatus writeVector3d(std::int16_t, const KoGeVector3d&, std::int32_t) override
    {
        return Tarn::eNotImplementedYet;
    }
    Tarn::ErrorStatus writeScale3d(std::int16_t, const KoGeScale3d&, std::int32_t) override
    {
        return Tarn::eNotImplementedYet;
    }

private:
    Tarn::ErrorStatus put(std::int16_t code, std::int32_t value)
    {
        groups.push_back({code, value, {}});
        return Tarn::eOk;
    }

    int mVersion;
};
