#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class KoDbDatabase;
class KoDbHandle;
class KoGePoint2d;
class KoGePoint3d;
class KoGeScale3d;
class KoGeVector2d;
class KoGeVector3d;
class KoString;
struct kds_binary;
struct resbuf;

/// The longest text, in 16-bit units, that the reader of an exchange file keeps of one group; the rest of the
/// line is left out.
inline constexpr std::size_t kZtxLongestText = 2049;
/// The longest line, in bytes, that the reader of an exchange file in text form takes; the rest is left out.
inline constexpr std::size_t kZtxLongestLine = 2051;

/// The filer through which every persistent object writes and reads its fields in the group-code exchange
/// format: a field travels as one group, a signed 16-bit group code and one typed value. The same object code
/// serves exchange files (text and binary), entity lists handed out through the result-buffer interface, and
/// entity lists handed in to modify an object; filerType() tells them apart (0 files, 3 result buffers).
///
/// Writes answer the filer's status after the write. The read side is a cursor over groups: readResBuf takes the
/// next group, which stays the filer's, its text and bytes included, until the next read (a reader copies what
/// it keeps and frees nothing), pushBackItem gives it back to the next read (input filers hold one group back),
/// and the at...() questions answer false with an explanation in errorMessage(). Errors of the data are statuses
/// and messages, never fatal; once an error is recorded, later ones do not replace it. An operation that the
/// concrete filer does not support is a fatal error ("!dbfiler" and its number). The group codes 1010 to 1012
/// and 1071 are also ordinary fields of some objects, not only extended data.
class KODB_API KoDbZtxFiler : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbZtxFiler);

public:
    ~KoDbZtxFiler() override;

    /// Restarts reading; nonzero on success.
    virtual std::int32_t rewindFiler() = 0;
    virtual Tarn::ErrorStatus filerStatus() const = 0;
    virtual void resetFilerStatus() = 0;
    /// Records eBadZtxSequence, or the given status, with a message from a printf-style format.
    virtual void setError(const char16_t* format, ...);
    virtual void setError(Tarn::ErrorStatus status, const char16_t* format, ...);
    virtual const char16_t* errorMessage() const;

    virtual KoDb::FilerType filerType() const = 0;
    virtual KoDbDatabase* database() const = 0;
    /// The format version and maintenance release that the groups follow: 27 and 53 unless said otherwise.
    virtual Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                         KoDb::MaintenanceReleaseVersion& maintenance) const;
    /// The default number of decimal places of reals; -1 means the filer's own.
    virtual std::int32_t precision() const;
    virtual void setPrecision(std::int32_t places);

    virtual Tarn::ErrorStatus readResBuf(resbuf* item);
    /// Writes one result buffer by the data type of its group code.
    virtual Tarn::ErrorStatus writeResBuf(const resbuf& item);
    virtual Tarn::ErrorStatus writeObjectId(std::int16_t code, const KoDbObjectId& id) = 0;
    virtual Tarn::ErrorStatus writeInt8(std::int16_t code, std::int8_t value) = 0;
    virtual Tarn::ErrorStatus writeString(std::int16_t code, const KoString& value) = 0;
    virtual Tarn::ErrorStatus writeString(std::int16_t code, const char16_t* value) = 0;
    virtual Tarn::ErrorStatus writeBChunk(std::int16_t code, const kds_binary& chunk) = 0;
    virtual Tarn::ErrorStatus writeKoDbHandle(std::int16_t code, const KoDbHandle& handle) = 0;
    virtual Tarn::ErrorStatus writeInt32(std::int16_t code, std::int32_t value) = 0;
    virtual Tarn::ErrorStatus writeInt16(std::int16_t code, std::int16_t value) = 0;
    virtual Tarn::ErrorStatus writeUInt32(std::int16_t code, std::uint32_t value) = 0;
    virtual Tarn::ErrorStatus writeUInt16(std::int16_t code, std::uint16_t value) = 0;
    virtual Tarn::ErrorStatus writeUInt8(std::int16_t code, std::uint8_t value) = 0;
    virtual Tarn::ErrorStatus writeBoolean(std::int16_t code, std::int32_t value) = 0;
    virtual Tarn::ErrorStatus writeBool(std::int16_t code, bool value) = 0;
    virtual Tarn::ErrorStatus writeDouble(std::int16_t code, double value, std::int32_t precision = -1) = 0;
    virtual Tarn::ErrorStatus writePoint2d(std::int16_t code, const KoGePoint2d& value,
                                           std::int32_t precision = -1) = 0;
    virtual Tarn::ErrorStatus writePoint3d(std::int16_t code, const KoGePoint3d& value,
                                           std::int32_t precision = -1) = 0;
    virtual Tarn::ErrorStatus writeVector2d(std::int16_t code, const KoGeVector2d& value,
                                            std::int32_t precision = -1) = 0;
    virtual Tarn::ErrorStatus writeVector3d(std::int16_t code, const KoGeVector3d& value,
                                            std::int32_t precision = -1) = 0;
    virtual Tarn::ErrorStatus writeScale3d(std::int16_t code, const KoGeScale3d& value,
                                           std::int32_t precision = -1) = 0;
    /// Marks the start of the extended data of the object being written; writes nothing by default.
    virtual Tarn::ErrorStatus writeXDataStart();
    /// Whether the groups carry values equal to their defaults.
    virtual bool includesDefaultValues() const;

    /// The next read delivers the last group again.
    virtual Tarn::ErrorStatus pushBackItem();
    virtual bool atEOF();
    /// Whether the next group is the subclass marker (group 100) of the named class; consumes it when so.
    virtual bool atSubclassData(const char16_t* className);
    virtual bool atExtendedData();
    virtual bool atEndOfObject();
    /// Whether reads stop at subclass markers, object starts and extended data.
    virtual void haltAtClassBoundries(bool halt);
    virtual Tarn::ErrorStatus writeEmbeddedObjectStart();
    /// Has an object that the object being written owns, but names through a pointer group, written with the other
    /// owned objects; nothing by default.
    virtual void writeOwnedObjectLater(const KoDbObjectId& id);
    virtual bool atEmbeddedObjectStart();
    /// The elevation (group 38) and thickness (group 39) captured for the object being read.
    virtual double elevation() const;
    virtual double thickness() const;
    /// Whether the groups modify an object that exists already (entity modification through result buffers).
    virtual bool isModifyingExistingObject() const;

    KoDbFilerController& controller() const { return *mController; }

protected:
    KoDbZtxFiler();
    virtual void setVAError(Tarn::ErrorStatus status, const char16_t* format, std::va_list arguments);

private:
    KoDbFilerController* mController;
};

/// Gives a filer's controller the code page of the file that it reads (a code-page id), and marks whether it
/// differs from the current document's: two ids that stand for the same Windows code page do not differ.
KODB_API void setCodePageCheck(KoDbFilerController& controller, std::int32_t codePage);

/// A filer that only answers which version a file had, for the upgrades of objects read from older versions:
/// its writes answer eNotImplementedYet and write nothing.
class KODB_API KoDbZtxVersionFiler : public KoDbZtxFiler
{
public:
    KoDbZtxVersionFiler(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance);

    std::int32_t rewindFiler() override;
    Tarn::ErrorStatus filerStatus() const override;
    void resetFilerStatus() override;
    KoDb::FilerType filerType() const override;
    KoDbDatabase* database() const override;
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override;
    void setPrecision(std::int32_t places) override;

private:
    KoDb::KoDbZsfVersion mVersion;
    KoDb::MaintenanceReleaseVersion mMaintenance;

public:
#include <kodb/database/filers/ztx_write_overrides.inc>
};

/// Whether the reader of the file that a filer writes keeps the whole of a name: false only for a filer of an
/// exchange file whose written form of the name passes what the reader keeps of one group, so that the name could
/// meet another record's name or another key when the file is read.
KODB_API bool kodbZtxFilerKeepsName(const KoDbZtxFiler& filer, const char16_t* name);
