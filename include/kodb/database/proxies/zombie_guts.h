#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbObject;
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
    /// The proxy that holds the guts; null until the proxy takes them. Not owned.
    KoDbObject* owner() const { return mOwner; }
    void setOwner(KoDbObject* owner) { mOwner = owner; }
    /// Sets the real class number. When it is not 0 and the owner lies in a database, the number must not lie
    /// beyond the highest of that database's class map (eNoClassId, the number kept all the same); the class's
    /// record then counts one more instance.
    Tarn::ErrorStatus setRealClassId(std::uint32_t number);
    /// The number of the proxy's own class under which the record was stored (498, 499 for proxy records).
    std::uint32_t ownClassNumber() const { return mOwnClassNumber; }
    void setOwnClassNumber(std::uint32_t number) { mOwnClassNumber = number; }
    /// The version pair as one word: version in the low 16 bits, maintenance in the high 16 bits.
    std::uint32_t versionWord() const;
    void setVersionWord(std::uint32_t word);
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
    /// The exchange record name under which the data go to a file of a version: the drawing's name of the real
    /// class; null when the database records none.
    virtual const char16_t* ztxNameForVersion(KoDbDatabase* database, KoDb::KoDbZsfVersion version) const;
    /// Builds an object of the real class from the data, for the proxy that owns the guts; null (eOk) while the
    /// class is missing, eInvalidZsfVersion for data newer than the library.
    virtual Tarn::ErrorStatus resurrect(KoDbObject*& newObject);
    /// Appends each reference of the data with its group code.
    virtual Tarn::ErrorStatus getReferences(std::vector<KoDbObjectId>& ids, std::vector<std::int16_t>& codes) const = 0;

protected:
    explicit KoDbZombieGuts(Kind kind);

private:
    Kind mKind;
    KoDbObject* mOwner = nullptr;
    std::uint32_t mRealClassNumber = 0;
    std::uint32_t mOwnClassNumber = 0;
    KoDb::KoDbZsfVersion mVersion;
    KoDb::MaintenanceReleaseVersion mMaintenance;
};
