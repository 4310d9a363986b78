#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <vector>

class KoDbObjectId;
class KoDbZsfFiler;
class KoDbZtxFiler;

/// What a proxy keeps of an object whose class no loaded module defines: its data, the number of its real class
/// in the database's class map and the format version of the data. The kinds differ in how the data were taken
/// (bits of a binary drawing, groups of an exchange file); each gives them back unchanged to every filer.
class KODB_API KoDbZombieGuts
{
public:
    /// How the data are kept, as the kind number says.
    enum Kind : std::uint32_t {
        kBinaryGuts = 0,
        kExchangeGuts = 1,
        kBinaryGutsWithTypeInfo = 2,
    };
    /// The class number that stands for "no class".
    static constexpr std::uint32_t kNoClass = 65535;

    virtual ~KoDbZombieGuts();
    KoDbZombieGuts(const KoDbZombieGuts&) = delete;
    KoDbZombieGuts& operator=(const KoDbZombieGuts&) = delete;

    Kind gutsKind() const { return mKind; }
    /// The number of the real class in the class map of the database; 0 until known.
    std::uint32_t realClassNumber() const { return mRealClassNumber; }
    void setRealClassNumber(std::uint32_t number) { mRealClassNumber = number; }
    /// The format version of the data: 27 and 53 at construction.
    KoDb::KoDbZsfVersion version() const { return mVersion; }
    KoDb::MaintenanceReleaseVersion maintenance() const { return mMaintenance; }
    void setVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance);

    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) = 0;
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const = 0;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) = 0;
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const = 0;
    /// Appends each reference of the data with its group code.
    virtual Tarn::ErrorStatus getReferences(std::vector<KoDbObjectId>& ids, std::vector<std::int16_t>& codes) const = 0;

protected:
    explicit KoDbZombieGuts(Kind kind);

private:
    Kind mKind;
    std::uint32_t mRealClassNumber = 0;
    KoDb::KoDbZsfVersion mVersion;
    KoDb::MaintenanceReleaseVersion mMaintenance;
};
