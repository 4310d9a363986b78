#pragma once

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/handle.h>
#include <kodb/foundation/basics/format_versions.h>

#include <cstdint>

/// Turns what an object writes through its exchange fields into an entity list: a chain of result buffers, one
/// node a group. Reals stay as they are (angles in radians), references become entity names and handles their
/// hexadecimal text. The filer owns the chain until resbufFromBagOutFiler hands it over.
///
/// Entity headers are put in the order lists have: while the ordering is armed, the handle (group 5) and the
/// paper-space flag (group 67) are held back and placed among the first groups by the order 8, 62, 6, 66, 38, 5,
/// 39, 67. Reading operations are fatal on this filer.
class BagOutFiler : public KoDbZtxFiler
{
public:
    BagOutFiler();
    ~BagOutFiler() override;

    /// Starts a list with the entity name of `name` (group -1), sealed by the name check.
    void initializeEntname(std::int64_t name);
    void initializeEntget(std::int64_t name);
    /// Emits what is held back; writes no group.
    Tarn::ErrorStatus writeEOF();
    /// Arms (true) or disables (false) the header ordering; answers whether it was armed or running.
    bool validateForEntities(bool on);
    void setZsfVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance);
    /// The last node of the chain, still the filer's.
    resbuf* getCurBufChain() const { return mTail; }
    /// Hands the chain over to the caller, who releases it with koutRelRb; the filer holds none afterwards.
    resbuf* getResBufChain();

    std::int32_t rewindFiler() override;
    Tarn::ErrorStatus filerStatus() const override { return mStatus; }
    void resetFilerStatus() override { mStatus = Tarn::eOk; }
    KoDb::FilerType filerType() const override { return KoDb::kBagFiler; }
    KoDbDatabase* database() const override { return mDatabase; }
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override;
    bool includesDefaultValues() const override { return true; }

    Tarn::ErrorStatus writeObjectId(std::int16_t code, const KoDbObjectId& id) override;
    Tarn::ErrorStatus writeInt8(std::int16_t code, std::int8_t value) override;
    Tarn::ErrorStatus writeString(std::int16_t code, const KoString& value) override;
    Tarn::ErrorStatus writeString(std::int16_t code, const char16_t* value) override;
    Tarn::ErrorStatus writeBChunk(std::int16_t code, const kds_binary& chunk) override;
    Tarn::ErrorStatus writeKoDbHandle(std::int16_t code, const KoDbHandle& handle) override;
    Tarn::ErrorStatus writeInt32(std::int16_t code, std::int32_t value) override;
    Tarn::ErrorStatus writeInt16(std::int16_t code, std::int16_t value) override;
    Tarn::ErrorStatus writeUInt32(std::int16_t code, std::uint32_t value) override;
    Tarn::ErrorStatus writeUInt16(std::int16_t code, std::uint16_t value) override;
    Tarn::ErrorStatus writeUInt8(std::int16_t code, std::uint8_t value) override;
    Tarn::ErrorStatus writeBoolean(std::int16_t code, std::int32_t value) override;
    Tarn::ErrorStatus writeBool(std::int16_t code, bool value) override;
    Tarn::ErrorStatus writeDouble(std::int16_t code, double value, std::int32_t precision = -1) override;
    Tarn::ErrorStatus writePoint2d(std::int16_t code, const KoGePoint2d& value, std::int32_t precision = -1) override;
    Tarn::ErrorStatus writePoint3d(std::int16_t code, const KoGePoint3d& value, std::int32_t precision = -1) override;
    Tarn::ErrorStatus writeVector2d(std::int16_t code, const KoGeVector2d& value, std::int32_t precision = -1) override;
    Tarn::ErrorStatus writeVector3d(std::int16_t code, const KoGeVector3d& value, std::int32_t precision = -1) override;
    Tarn::ErrorStatus writeScale3d(std::int16_t code, const KoGeScale3d& value, std::int32_t precision = -1) override;
    Tarn::ErrorStatus writeXDataStart() override;
    Tarn::ErrorStatus writeEmbeddedObjectStart() override;

private:
    void orderFor(std::int16_t code);
    resbuf* append(std::int16_t code);
    Tarn::ErrorStatus writeShort(std::int16_t code, std::int16_t value);
    Tarn::ErrorStatus writeTriple(std::int16_t code, double x, double y, double z);
    void startList(std::int64_t name);

    Tarn::ErrorStatus mStatus = Tarn::eOk;
    KoDbDatabase* mDatabase = nullptr;
    resbuf* mHead = nullptr;
    resbuf* mTail = nullptr;
    std::int32_t mOrderState = -1;
    KoDbHandle mDeferredHandle;
    std::int16_t mDeferred67 = 0;
    bool m67Pending = false;
    KoDb::KoDbZsfVersion mVersion = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion mMaintenance = KoDb::kMReleaseCurrent;
};

/// A bag filer of the given version, handed out to the caller.
BagOutFiler* newBagOutFiler(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance);
/// The chain of a bag filer, handed over: `tail` its last node, `head` its first.
void resbufFromBagOutFiler(BagOutFiler& filer, resbuf*& head, resbuf*& tail);
