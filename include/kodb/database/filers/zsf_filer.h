#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbAuditInfo;
class KoDbHandle;
class KoDbIdRefQueue;
class KoGePoint2d;
class KoGePoint3d;
class KoGeScale3d;
class KoGeVector2d;
class KoGeVector3d;
class KoString;
struct kds_binary;

/// The longest string, in bytes of its code page, that the drawing files before the pre-release of 2010 hold; a
/// save keeps only the first bytes of a longer one.
inline constexpr std::uint32_t kZsfLongestMultibyteString = 32767;

/// The small record through which an object being filed and the section code pass flags to each other.
struct KODB_API KoDbFilerController
{
    enum FlagBit : std::uint8_t {
        kBaseFieldsFiled = 0x01, // the base class's fields operation ran: the chain reached the root
        kHasFiled = 0x02,
    };

    /// The running section checksum, CRC-16 of the ARC family, kept as two bytes in 16-bit fields.
    std::uint16_t crcLow = 0;
    std::uint16_t crcHigh = 0;
    std::uint8_t crcOn = 0;
    std::uint8_t flags = 0;
    /// The code page of multibyte strings (format versions up to 25); the host's system code page at first.
    std::uint32_t codePage = 0;
    std::uint8_t isEmbeddedObject = 0;
    /// Set by an exchange input filer whose file is in another code page than the current document.
    std::uint8_t codePageDiffers = 0;
    /// 1 normal; 2 while reading, detect the double-byte code page of the strings; 3 write strings in the
    /// double-byte code page of dbcsIndex.
    std::uint8_t stringCodePageMode = 1;
    /// 1 = 932, 2 = 950, 3 = 949, 4 = 1361, 5 = 936; 0 none.
    std::uint8_t dbcsIndex = 0;
    /// Whether a format reader reads the legacy modes that make an entity's space owner null.
    std::uint8_t legacyReadMode = 0;

    bool baseFieldsFiled() const { return (flags & kBaseFieldsFiled) != 0; }
    void clearFiledMarks() { flags &= static_cast<std::uint8_t>(~(kBaseFieldsFiled | kHasFiled)); }

    /// Starts the checksum at the seed 0xC0C1 and answers it at the end.
    void startCrc(std::uint16_t seed = 0xC0C1);
    std::uint16_t crc() const { return static_cast<std::uint16_t>((crcHigh << 8) | crcLow); }
};

/// Adds the bytes, in order, to the controller's running checksum; nothing while it is off.
KODB_API void addToRunningChecksum(KoDbFilerController& checksum, const void* bytes, std::uint32_t count);
/// Adds a 16-bit value to the running checksum, its low byte first.
KODB_API void addInt16ToRunningChecksum(KoDbFilerController& checksum, std::uint16_t value);

KODB_API void kodbSetHasFiled(KoDbFilerController* controller, bool hasFiled);
KODB_API void kodbSetIsEmbeddedObject(KoDbFilerController* controller, bool embedded);

/// The one interface through which every persistent class reads and writes its fields in binary form. An object
/// does not know where its data goes; the concrete filer decides: the memory filers encode a bit stream for
/// drawing files, copy and undo filers copy raw values (ids as addresses) into a growable buffer, clone, purge and
/// id-translation filers only collect or translate the ids passing through, the dummy filer takes everything.
/// filerType() tells an object which one it has.
///
/// A filer keeps the status of its first failure; every later operation of a failed filer answers it at once
/// without effect, so callers check filerStatus() after a group of operations. Reads from a file never trust a
/// count or length beyond the data really there: they fail with a status (eOutOfRange, eFilerError), never read
/// out of bounds and never allocate from an unchecked count.
///
/// Values: integers fixed-width as named (the 32-bit operations are the "long" ones of the interface); writeBool
/// files one bit in a bit stream while writeBoolean files a whole integer flag, and the two are not
/// interchangeable; strings are UTF-16 in memory; a chunk's bytes are copied at the write.
class KODB_API KoDbZsfFiler : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbZsfFiler);

public:
    ~KoDbZsfFiler() override;

    virtual Tarn::ErrorStatus filerStatus() const = 0;
    virtual KoDb::FilerType filerType() const = 0;
    virtual void setFilerStatus(Tarn::ErrorStatus status) = 0;
    /// Back to eOk (a memory filer keeps eOutOfMemory).
    virtual void resetFilerStatus();
    /// The format version of the data: 27 and 53 unless the filer says otherwise.
    virtual Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                         KoDb::MaintenanceReleaseVersion& maintenance) const;

    virtual Tarn::ErrorStatus readHardOwnershipId(KoDbHardOwnershipId* id) = 0;
    virtual Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id) = 0;
    virtual Tarn::ErrorStatus readSoftOwnershipId(KoDbSoftOwnershipId* id) = 0;
    virtual Tarn::ErrorStatus writeSoftOwnershipId(const KoDbSoftOwnershipId& id) = 0;
    virtual Tarn::ErrorStatus readHardPointerId(KoDbHardPointerId* id) = 0;
    virtual Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) = 0;
    virtual Tarn::ErrorStatus readSoftPointerId(KoDbSoftPointerId* id) = 0;
    virtual Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) = 0;

    virtual Tarn::ErrorStatus readInt8(std::int8_t* value) = 0;
    virtual Tarn::ErrorStatus writeInt8(std::int8_t value) = 0;
    virtual Tarn::ErrorStatus readString(KoString& value) = 0;
    /// The caller frees the string with free().
    virtual Tarn::ErrorStatus readString(char16_t** value) = 0;
    virtual Tarn::ErrorStatus writeString(const KoString& value) = 0;
    /// The bytes of a string of the versions that file strings in a code page (up to 25), as they stand, for a
    /// reader that decodes them itself. The caller frees them with free(); count excludes the terminating zero
    /// that follows. eNotApplicable, reading nothing, where strings are wide or the filer keeps no bytes.
    virtual Tarn::ErrorStatus readMultibyteString(char** bytes, std::uint16_t* count);
    virtual Tarn::ErrorStatus writeString(const char16_t* value) = 0;
    /// The chunk's buffer comes from malloc and belongs to the caller.
    virtual Tarn::ErrorStatus readBChunk(kds_binary* chunk) = 0;
    virtual Tarn::ErrorStatus writeBChunk(const kds_binary& chunk) = 0;
    virtual Tarn::ErrorStatus readKoDbHandle(KoDbHandle* handle) = 0;
    virtual Tarn::ErrorStatus writeKoDbHandle(const KoDbHandle& handle) = 0;
    virtual Tarn::ErrorStatus readInt32(std::int32_t* value) = 0;
    virtual Tarn::ErrorStatus writeInt32(std::int32_t value) = 0;
    virtual Tarn::ErrorStatus readInt16(std::int16_t* value) = 0;
    virtual Tarn::ErrorStatus writeInt16(std::int16_t value) = 0;
    virtual Tarn::ErrorStatus readUInt32(std::uint32_t* value) = 0;
    virtual Tarn::ErrorStatus writeUInt32(std::uint32_t value) = 0;
    virtual Tarn::ErrorStatus readUInt16(std::uint16_t* value) = 0;
    virtual Tarn::ErrorStatus writeUInt16(std::uint16_t value) = 0;
    virtual Tarn::ErrorStatus readUInt8(std::uint8_t* value) = 0;
    virtual Tarn::ErrorStatus writeUInt8(std::uint8_t value) = 0;
    /// A flag filed as an integer (any non-zero reads back as 1).
    virtual Tarn::ErrorStatus readBoolean(std::int32_t* value) = 0;
    virtual Tarn::ErrorStatus writeBoolean(std::int32_t value) = 0;
    /// A flag filed as one bit of the bit stream.
    virtual Tarn::ErrorStatus readBool(bool* value) = 0;
    virtual Tarn::ErrorStatus writeBool(bool value) = 0;
    virtual Tarn::ErrorStatus readDouble(double* value) = 0;
    virtual Tarn::ErrorStatus writeDouble(double value) = 0;
    virtual Tarn::ErrorStatus readPoint2d(KoGePoint2d* value) = 0;
    virtual Tarn::ErrorStatus writePoint2d(const KoGePoint2d& value) = 0;
    virtual Tarn::ErrorStatus readPoint3d(KoGePoint3d* value) = 0;
    virtual Tarn::ErrorStatus writePoint3d(const KoGePoint3d& value) = 0;
    virtual Tarn::ErrorStatus readVector2d(KoGeVector2d* value) = 0;
    virtual Tarn::ErrorStatus writeVector2d(const KoGeVector2d& value) = 0;
    virtual Tarn::ErrorStatus readVector3d(KoGeVector3d* value) = 0;
    virtual Tarn::ErrorStatus writeVector3d(const KoGeVector3d& value) = 0;
    virtual Tarn::ErrorStatus readScale3d(KoGeScale3d* value) = 0;
    virtual Tarn::ErrorStatus writeScale3d(const KoGeScale3d& value) = 0;
    /// Raw bytes; an entity writes raw bits into a file filer through these.
    virtual Tarn::ErrorStatus readBytes(void* bytes, std::uint32_t count) = 0;
    virtual Tarn::ErrorStatus writeBytes(const void* bytes, std::uint32_t count) = 0;

    /// Addresses, only for the filers that keep raw addresses (copy and undo filers); fatal on any other.
    virtual Tarn::ErrorStatus readAddress(void** address);
    virtual Tarn::ErrorStatus writeAddress(const void* address);

    /// Positions in bytes from the start (0), the current place (1) or the end (2).
    virtual Tarn::ErrorStatus seek(std::int64_t offset, std::int32_t method) = 0;
    virtual std::int64_t tell() const = 0;

    /// Reference collection of the clone and purge filers; the base has none.
    virtual Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue);
    virtual bool usesReferences() const;
    virtual KoDbAuditInfo* getAuditInfo() const;

    KoDbFilerController& controller() const { return *mController; }

    /// The filer types by name, so that filing code reads as what it asks.
    bool isFileFiler() const { return filerType() == KoDb::kFileFiler; }
    bool isUndoFiler() const { return filerType() == KoDb::kUndoFiler; }
    bool translatesIds() const { return filerType() == KoDb::kIdXlateFiler; }
    bool collectsOwnedIdsOnly() const { return filerType() == KoDb::kIdFiler; }

protected:
    KoDbZsfFiler();

private:
    KoDbFilerController* mController;
};

/// Whether a drawing-file filer keeps the whole of a name: false only for a file of a version before the
/// pre-release of 2010 whose code-page form of the name is longer than kZsfLongestMultibyteString, which the
/// save would cut, so that the name could meet another record's name when the file is read.
KODB_API bool kodbZsfFilerKeepsName(const KoDbZsfFiler& filer, const char16_t* name);
