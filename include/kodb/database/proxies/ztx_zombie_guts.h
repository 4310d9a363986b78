#pragma once

#include <kodb/database/proxies/zombie_guts.h>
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
class KODB_API KoDbZtxZombieGuts : public KoDbZombieGuts
{
public:
    KoDbZtxZombieGuts();
    ~KoDbZtxZombieGuts() override;
    KoDbZtxZombieGuts(const KoDbZtxZombieGuts&) = delete;
    KoDbZtxZombieGuts& operator=(const KoDbZtxZombieGuts&) = delete;

    /// The kept groups in file order; null when there are none. They stay the guts'.
    const resbuf* data() const { return mData; }
    /// Replaces the kept groups by a chain that the guts then own.
    void setData(resbuf* chain);

    /// Takes the groups of the record from its first subclass marker (group 100) up to the next group 0, which
    /// is given back to the filer. eBadZtxSequence (keeping the old data) when the record does not start with a
    /// subclass marker; eInvalidInput when the filer fails part way, the groups before the failure kept.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    /// Writes every kept group in order. The first failing write ends it with the filer's status; a group whose
    /// code has no data type is refused with a status, never written.
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    /// Files the groups through a binary filer: for filers other than files, id translation and paging, a
    /// 32-bit class record size with bit 31 set comes first; then each group as a 16-bit code and its value by
    /// the code's data type; last a 16-bit 0. A group whose type has no binary form gives eFilerError.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The counterpart of zsfOutFields; replaces the kept groups only when the whole list was read.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;

    /// Appends each reference of the kept groups (every group whose data type is an id) with its group code.
    Tarn::ErrorStatus getReferences(std::vector<KoDbObjectId>& ids, std::vector<std::int16_t>& codes) const override;

private:
    resbuf* mData = nullptr;
};
