#pragma once

#include <kodb/database/proxies/zombie_guts.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>
#include <vector>

class KoDbMemoryBuffer;
class KoDbObjectId;
class KoDbZsfFiler;
class KoDbZtxFiler;

/// The data of an object whose class no loaded module defines, kept as the bits that were read for it from a
/// binary drawing: its data bits, its string block (from version 26) and its references, each reference a code
/// byte (one of the reference codes below) and the 64-bit id. The guts give the bits back unchanged to every
/// filer, so that the object survives saves, copies and undo until its class is loaded again.
class KODB_API KoDbZsfZombieGuts : public KoDbZombieGuts
{
public:
    /// The reference codes of the reference bits, as drawings give them.
    enum ReferenceCode : std::uint8_t {
        kSoftOwner = 0x20,
        kHardOwner = 0x30,
        kSoftPointer = 0x40,
        kHardPointer = 0x50,
    };

    KoDbZsfZombieGuts();
    ~KoDbZsfZombieGuts() override;
    KoDbZsfZombieGuts(Kind kind);
    KoDbZsfZombieGuts(const KoDbZsfZombieGuts&) = delete;
    KoDbZsfZombieGuts& operator=(const KoDbZsfZombieGuts&) = delete;

    /// The zombie's own class number: that of the record the data came from.
    std::uint32_t zombieClassNumber() const { return ownClassNumber(); }
    void setZombieClassNumber(std::uint32_t number) { setOwnClassNumber(number); }

    /// The data bits and the reference bits; null until the guts were first filled.
    void getDataRef(KoDbMemoryBuffer*& dataBits, KoDbMemoryBuffer*& referenceBits);
    /// The string block; null until filled.
    KoDbMemoryBuffer* stringData() { return mStringData.get(); }
    /// Appends one reference to the reference bits; eFilerError for a code that is not a reference code.
    Tarn::ErrorStatus addReference(std::uint8_t code, KoDbObjectId id);

    /// Takes the data from a filer other than a drawing's: the class numbers and version word, the class record
    /// (except for id translation and paging), the data and string bits, then the references. Counts are checked
    /// against what the filer really holds; a failed read keeps the old data.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    /// Gives the data to a filer. eFilerError when the guts were never filled or a reference code is unknown.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Writes the data as exchange groups: 96 and 311 for the string block, 93 and 310 chunks of at most 127
    /// bytes for the data, one group per reference (350, 360, 330, 340), and 94 with 0.
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Reads the groups that ztxOutFields writes, up to group 94. eBadZtxSequence for groups out of order.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    /// Appends each reference with its group code: 350 soft owner, 360 hard owner, 340 hard pointer, 330 soft
    /// pointer. eFilerError, with what came before appended, for an unknown code.
    Tarn::ErrorStatus getReferences(std::vector<KoDbObjectId>& ids, std::vector<std::int16_t>& codes) const override;

private:
    Tarn::ErrorStatus readFromRecord(KoDbZsfFiler* filer);
    Tarn::ErrorStatus writeToRecord(KoDbZsfFiler* filer) const;

    std::unique_ptr<KoDbMemoryBuffer> mDataBits;
    std::unique_ptr<KoDbMemoryBuffer> mStringData;
    std::unique_ptr<KoDbMemoryBuffer> mReferenceBits;
};

/// Binary guts that also keep the type tags of the values of their data, for filers that read data value by
/// value (memory filers with type information).
class KODB_API KoDbZsfZombieGutsWithTypeInfo : public KoDbZsfZombieGuts
{
public:
    KoDbZsfZombieGutsWithTypeInfo();
    ~KoDbZsfZombieGutsWithTypeInfo() override;

    /// The tags, one per value; empty until the guts were filled from a filer that records them.
    const std::vector<std::uint32_t>& typeTags() const { return mTypeTags; }
    /// As the binary guts; afterwards the tags of a source filer that records them are copied.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;

private:
    std::vector<std::uint32_t> mTypeTags;
};
