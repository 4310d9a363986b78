#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>

#include "database/filers/binary/memory_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/classes_section.h"

#include <cstdint>
#include <memory>
#include <vector>

class KoDbDatabase;
class KoDbObject;
class KoRxClass;
class KoDbStub;
class KoDbObjectId;

namespace kodb::zsf {

/// The bytes of one object as the objects area keeps them: its size in one or two 16-bit words, the bit stream
/// of its data, and a CRC-16 over both.
struct ObjectRecord
{
    std::vector<std::uint8_t> bytes;
    /// The drawing's number of the class last written into this record and the database it is of: a writer that
    /// keeps its record for many objects asks the class map once a run of objects of one class.
    const KoRxClass* numberedClass = nullptr;
    const KoDbDatabase* numberedIn = nullptr;
    std::int32_t classNumber = 0;
    /// The class of the last entity written and whether entities of it may carry recorded graphics.
    const KoRxClass* graphicsClass = nullptr;
    bool classCarriesGraphics = true;
    /// The filer the last object was written through, made as new again for the next: a writer that keeps its
    /// record for many objects makes one filer, with its first page and its lists, for all of them.
    std::unique_ptr<KoDbMemoryZsfFiler> filer;
};

/// Writes one object as a record for a format version. The references it files stay in the record's filer, in the
/// order filed, until its next write, so that the save can walk what the object owns. Built-in classes that an older
/// format numbers like module classes take their numbers from renumbering.
Tarn::ErrorStatus writeObjectRecord(const KoDbObject& object, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                    ObjectRecord& record, const ClassRenumbering* renumbering = nullptr);

/// Reads the record at a position of a file's objects area into a new object of the class its type names, and
/// puts the object on the stub, closed and unchanged. A damaged record leaves the stub as it was and gives a
/// status: eZsfCRCDoesNotMatch (while the host's preferences ask for checks), eBrokenHandle,
/// eZsfObjectImproperlyRead, eOutOfRange, eNotImplementedYet for a class that no module defines, or the
/// status of the class's own reading.
/// A record that carries another handle than its stub's is still read; handleMatched tells.
Tarn::ErrorStatus readObjectRecord(ZsfFileInt& file, KoDbDatabase& database, KoDbStub& stub, std::uint64_t position,
                                   KoDbObject*& object, bool& handleMatched);

/// Holds the host's settings for reading records on a file while it lives, so that a read of many records asks the
/// host once rather than once a record. A hold already in place is kept; so is no file.
class HeldReadSettings
{
public:
    explicit HeldReadSettings(ZsfFileInt* file);
    ~HeldReadSettings();
    HeldReadSettings(const HeldReadSettings&) = delete;
    HeldReadSettings& operator=(const HeldReadSettings&) = delete;

private:
    ZsfFileInt* mFile = nullptr;
    ZsfFileInt::RecordReadSettings mSettings;
};

/// The type number of the record at a position of the objects area, read from its first bits alone.
/// eZsfObjectImproperlyRead when the record is too short to hold one.
Tarn::ErrorStatus peekObjectType(ZsfFileInt& file, std::uint64_t position, std::uint16_t& type);

/// The class number and, unless typeOnly, the layer of the object of a stub, without making the object: one in
/// memory answers for itself (its number in the current format), one in the file is peeked from its record and
/// the references it filed. eNoInputFiler when the object is neither in memory nor in `file`;
/// eZsfObjectImproperlyRead for a damaged record; eInvalidLayer when the record names no layer.
Tarn::ErrorStatus peekTypeAndLayer(KoDbStub& stub, std::uint16_t& type, KoDbObjectId& layer, KoDbDatabase& database,
                                   ZsfFileInt* file, bool typeOnly);

/// The application under which an object read from a drawing of another code page keeps that code page.
inline constexpr const char16_t* kStringInfoApp = u"TarnStringInfo";
/// The Windows code page from which the texts of the file's records are converted as they are read; 0 when they
/// are in this system's own.
std::uint32_t convertedCodePage(const ZsfFileInt& file);

/// The size words of a record for a data size (at most 2^30 - 1 bytes): one word below 32768, else two.
void appendRecordSize(std::vector<std::uint8_t>& out, std::uint32_t size);

} // namespace kodb::zsf
