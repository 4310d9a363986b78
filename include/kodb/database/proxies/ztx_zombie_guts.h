#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <vector>

class KoDbObjectId;
class KoDbZsfFiler;
class KoDbZtxFiler;
struct resbuf;

/// The data of an object whose class no loaded module defines, kept as the groups that were read for it from an
/// exchange file. Nothing interprets them: they go back unchanged to every exchange filer and travel through the
/// binary filers (copies, undo, clones) as a code and a typed value each, so that the object survives until its
/// class is loaded again.
///
/// The guts own their chain of result buffers, with the texts and binary chunks in it.
class KODB_API KoDbZtxZombieGuts
{
public:
    /// The kind of guts that names its class through the class map entry's names.
    static constexpr std::uint32_t kKind = 1;
    /// The class number that stands for "no class".
    static constexpr std::uint32_t kNoClass = 65535;

    KoDbZtxZombieGuts();
    virtual ~KoDbZtxZombieGuts();
    KoDbZtxZombieGuts(const KoDbZtxZombieGuts&) = delete;
    KoDbZtxZombieGuts& operator=(const KoDbZtxZombieGuts&) = delete;

    std::uint32_t kind() const { return kKind; }
    /// The number of the real class in the class map of the database; 0 until known.
    std::uint32_t realClassNumber() const { return mRealClassNumber; }
    void setRealClassNumber(std::uint32_t number) { mRealClassNumber = number; }
    /// The format version of the kept groups: 27 and 53 at construction.
    KoDb::KoDbZsfVersion version() const { return mVersion; }
    KoDb::MaintenanceReleaseVersion maintenance() const { return mMaintenance; }
    void setVersion(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance);

    /// The kept groups in file order; null when there are none. They stay the guts'.
    const resbuf* data() const { return mData; }
    /// Replaces the kept groups by a chain that the guts then own.
    void setData(resbuf* chain);

    /// Takes the groups of the record from its first subclass marker (group 100) up to the next group 0, which
    /// is given back to the filer. eBadZtxSequence (keeping the old data) when the record does not start with a
    /// subclass marker; eInvalidInput when the filer fails part way, the groups before the failure kept.
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    /// Writes every kept group in order. The first failing write ends it with the filer's status; a group whose
    /// code has no data type is refused with a status, never written.
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    /// Files the groups through a binary filer: for filers other than files, id translation and paging, a
    /// 32-bit class record size with bit 31 set comes first; then each group as a 16-bit code and its value by
    /// the code's data type; last a 16-bit 0. A group whose type has no binary form gives eFilerError.
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    /// The counterpart of zsfOutFields; replaces the kept groups only when the whole list was read.
    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);

    /// Appends each reference of the kept groups (every group whose data type is an id) with its group code.
    virtual void getReferences(std::vector<KoDbObjectId>& ids, std::vector<std::int16_t>& codes) const;

private:
    std::uint32_t mRealClassNumber = 0;
    KoDb::KoDbZsfVersion mVersion;
    KoDb::MaintenanceReleaseVersion mMaintenance;
    resbuf* mData = nullptr;
};
