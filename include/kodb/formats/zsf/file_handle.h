#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// An open drawing file of the binary format. The opener reads the first bytes, recognises the release that wrote
/// the file and chooses the layout behind the handle: the paged container of 2004 and later, or the plain stream
/// of releases 13 to 2000. A handle is closed through close, which also destroys it; after a successful read the
/// database that read it owns it and closes it when its input is closed.
class KODB_API KoZsfFileHandle
{
public:
    /// Open flags.
    enum OpenFlag : std::int32_t {
        kReadWrite = 0x1,            ///< open for reading and writing, else read only
        kShareReadOnly = 0x2,        ///< others may only read (also implied by kReadWrite)
        kOpenRejected = 0x4,         ///< also open a file that the header test rejects, with the rejecting status
        kForceShareAll = 0x8,        ///< others may read and write, whatever the other flags say
        kRefused = 0x10,             ///< never accepted: eInvalidInput
        kExternalReference = 0x1000, ///< the file is opened as an external reference's drawing
    };

    /// Opens by name. Null on failure; the status goes to status when one is given. With kOpenRejected a file
    /// whose header is refused is still opened and the refusing status reported (eBadZsfHeader, eObsoleteFileFormat,
    /// eUnsupportedFileFormat, eNotImplementedYet for a later release). Given a repair callback, a damaged file is
    /// repaired into a temporary copy, which is opened instead; that copy is handed out, with the status of its
    /// open, also when the status is a failure, and the caller owns it as any other handle.
    static KoZsfFileHandle* open(const char16_t* fileName, std::int32_t flags, Tarn::ErrorStatus* status,
                                 std::int32_t (*callback)(std::int32_t, std::int32_t, std::int32_t,
                                                          std::int32_t) = nullptr);
    static Tarn::ErrorStatus open(const char16_t* fileName, KoZsfFileHandle*& handle, std::int32_t flags);
    /// Closes the file, destroys the handle and sets the pointer to null. eFilerError when the close failed (data
    /// held back could not be written).
    static Tarn::ErrorStatus close(KoZsfFileHandle*& handle);
    /// Copies the whole file behind the handle into the target, which ends up holding exactly those bytes, then
    /// closes the handle, deletes the handle's own file and sets the pointer to null. The failing file operation's
    /// status when the copy fails; the handle is closed and its file kept then.
    static Tarn::ErrorStatus copyCloseAndDelete(KoZsfFileHandle*& handle, const char16_t* targetName);
    /// The number of drawing files open in the process, for reading or writing.
    static std::int32_t numberOfOpenZsfFiles();

    virtual ~KoZsfFileHandle();

    /// The format version and maintenance version found in the file (or given at creation).
    virtual Tarn::ErrorStatus getVersion(KoDb::KoDbZsfVersion& version, std::int32_t& maintenance) const = 0;
    /// The code page byte of the file header; -1 before it was read.
    virtual std::int32_t codePage() const = 0;
    /// The name the file was opened under.
    virtual const char16_t* fileName() const = 0;
    virtual bool isOpenForWrite() const = 0;
    /// Whether the header carries the mark of an incomplete save.
    virtual bool needsRecovery() const = 0;
    /// Whether the file is protected by a password or signed (paged layouts only).
    virtual bool hasSecurity() const = 0;
    /// 2 for the plain stream layout, 3 for the paged container.
    virtual std::int32_t layoutKind() const = 0;
    /// Whether the file's release and magic are fully supported.
    virtual bool isSupported() const = 0;
    /// Whether the handle was opened for an external reference's drawing.
    virtual bool isXrefFile() const = 0;
    /// The database the file belongs to after a read; null before.
    virtual KoDbDatabase* database() const = 0;
    /// A second handle on the same file, read only and letting others only read, that takes this one's version,
    /// maintenance version, code page and security words. Null with the status when the file does not open
    /// again; eNotImplementedYet for a drawing of release 12. The caller closes it as any other handle.
    virtual KoZsfFileHandle* openReadOnlyDuplicate(Tarn::ErrorStatus& status) const = 0;
    /// Makes the file a temporary one that stands for the named drawing: it is deleted when it is closed. A null
    /// name changes nothing.
    virtual void markTempFile(const char16_t* originalName) = 0;
    virtual bool isTempFile() const = 0;
    /// The name of the drawing that a temporary file stands for; empty when it is none.
    virtual const char16_t* tempOriginalName() const = 0;
    /// The first value of the file's sharing record; 255 when it has none or the record does not read.
    virtual std::uint32_t shareInfoVersion() = 0;
    /// Whether the file header's word at 0x1C (1 for a signed drawing) is set; only the paged layout has it.
    virtual bool hasHeaderWord1C() const = 0;
    /// The value read for the header word at 0x1C, 0 when it is not set; the stream layout and release 12 have
    /// none: value 0 and eNotImplementedYet.
    virtual Tarn::ErrorStatus getHeaderWord1CData(std::uint32_t& value) const = 0;
    /// Hands what the system still holds of the file's writes to the disk. A file open only for reading holds
    /// nothing: eOk. eFilerError when the system refuses.
    virtual Tarn::ErrorStatus flushBuffers() = 0;

protected:
    KoZsfFileHandle();
};
