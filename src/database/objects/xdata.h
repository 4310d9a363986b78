#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbAuditInfo;
class KoDbDatabase;
class KoDbObject;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGeMatrix3d;
class KoZoVData;
struct resbuf;

/// The packed form of a block of extended data: each item is its code less 1000 in one byte, then its value.
/// packedFixedValueBytes gives the size of a value by its code: 0 for the strings and chunks, whose size the value
/// gives, -1 for a code that a block cannot hold.
std::int32_t packedFixedValueBytes(std::int32_t code);
/// The bytes of the value behind the code byte at offset, or -1 for a code that a block cannot hold or data that
/// end before the value does. Strings are in the wide form, or in the multibyte form of older formats: a 16-bit
/// byte count, a code-page byte and the bytes.
std::int32_t packedValueSize(const std::uint8_t* data, std::int32_t length, std::int32_t offset, bool multibyte);

/// One application's extended data: packed items, each a code byte (group code minus 1000) and its value. Owned
/// by its set. In memory, 1000 is a UTF-16 string with a 16-bit count, 1002 one byte (0 "{", 1 "}", 2 "{POLY"),
/// 1003 the layer's handle, 1004 a length byte and at most 255 bytes, 1005 a handle, points three reals, reals one,
/// 1070 16 bits and 1071 32 bits. No other code is valid; a block stays below 32768 bytes.
struct XDataChain
{
    XDataChain* next = nullptr;
    KoZoVData* owner = nullptr;
    std::int32_t capacity = 0;
    std::uint16_t length = 0;
    /// The size of the block as the old release counts it, -1 while not counted.
    std::int32_t countedSize = -1;
    KoDbObjectId application;
    std::uint8_t* data = nullptr;

    ~XDataChain();
    /// Makes room for more bytes: eXdataSizeExceeded past the limit, eOutOfMemory. Answers the room.
    Tarn::ErrorStatus reserve(std::uint16_t count, std::uint8_t*& room);
    /// Appends one item in the raw form (ids and codes, not names). eInvalidInput refuses an item, leaving the
    /// block unchanged: a code outside the table, a null layer unless allowed, a chunk longer than 255 bytes.
    Tarn::ErrorStatus appendRaw(const resbuf& item, bool allowNullLayer = false);
    /// Checks the control codes of the 1002 items; a block with codes that are neither an opening nor a closing
    /// brace is reported for the object and, when fixing, given braces that balance. Answers a status of the walk.
    Tarn::ErrorStatus auditControlCodes(KoDbAuditInfo* info, const KoDbObject* object);
};

/// The extended data of an object: one block per registered application, in order. The set is bound to the
/// database whose registered-application and layer tables give its names; it owns its blocks.
///
/// Result-buffer chains come in two forms: the caller's, with names (1001 application name, 1002 the control
/// string, 1003 the layer name, 1005 the handle as text), and the raw form with references (the application's and
/// the layer's ids, the control code, the 8-byte handle).
class KoZoVData : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoZoVData);

public:
    /// The size limit of an object's extended data, counted as the old release counts it.
    static constexpr std::int32_t kMaxR12Size = 16383;

    KoZoVData() = default;
    explicit KoZoVData(KoDbDatabase* database) : mDatabase(database) {}
    KoZoVData(const KoZoVData& other);
    KoZoVData& operator=(const KoZoVData& other);
    ~KoZoVData() override;

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;

    /// Replaces the data of every application that the chain names; the others keep theirs. Fails without a change
    /// with eRegappIdNotFound, eBadZtxSequence, eInvalidInput, eXdataSizeExceeded (when checkSize and the set would
    /// exceed kMaxR12Size) or the binding's eWrongDatabase or eNoDatabase.
    Tarn::ErrorStatus setFromRbChain(const resbuf* chain, KoDbDatabase* database, KoDbObject* object, bool checkSize);
    /// The whole set in the caller's form; the caller releases it with koutRelRb.
    Tarn::ErrorStatus getRbChain(resbuf** chain) const;
    /// One application's chain: eNullObjectId, eRegappIdNotFound.
    Tarn::ErrorStatus getRbChain(KoDbObjectId application, resbuf** chain) const;
    /// A raw 1001 starts a block; any other raw item goes to the last block (eInvalidInput without one).
    Tarn::ErrorStatus appendRawResbuf(const resbuf& item);

    std::int32_t r12Size() const;
    bool isEmpty() const { return mFirst == nullptr; }
    void removeAll();
    Tarn::ErrorStatus copyWithExclusions(const KoZoVData& source, const KoArray<KoDbObjectId>& excluded);
    Tarn::ErrorStatus copyWithExclusion(const KoZoVData& source, KoDbObjectId excluded);

    /// Transforms points, directions, distances and scales; a direction that the matrix maps to zero length keeps
    /// its length unscaled.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);

    /// The audit of the set for its object: the control codes of every block, the registered applications, and
    /// the structure and values of the items, each finding reported and, when fixing, repaired. Answers the first
    /// failing status. Defined with the audit.
    virtual Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo, KoDbObject* object);

    /// Filing in both formats. Reading validates every item code and length and fails the object's read with a
    /// status on damaged data.
    /// Binary form: per block its 16-bit length, its application as a hard pointer and its bytes; a length of 0
    /// ends it. The reader is given the first length, which its caller read.
    virtual Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer, std::uint16_t firstLength);
    virtual Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;

    KoDbDatabase* database() const { return mDatabase; }
    /// Binds the set to the drawing that its object moved into; the copy that moves it translates its handles.
    void moveTo(KoDbDatabase* database) { mDatabase = database; }
    XDataChain* first() const { return mFirst; }
    XDataChain* blockOf(KoDbObjectId application) const;

private:
    Tarn::ErrorStatus bind(KoDbDatabase* database);
    /// Takes an application's block out of the set; null when it has none.
    XDataChain* detach(KoDbObjectId application);
    void link(XDataChain* block);
    /// Converts one item of the named form and appends it to the last block.
    Tarn::ErrorStatus appendNamed(const resbuf& item);
    /// A block that a read left without data goes.
    void dropEmptyLast();
    /// Appends a block's items in the named form to the chain; the application's own item when withName.
    Tarn::ErrorStatus appendNamedItems(const XDataChain& block, resbuf*& head, resbuf*& tail) const;

    KoDbDatabase* mDatabase = nullptr;
    XDataChain* mFirst = nullptr;
    XDataChain* mLast = nullptr;
};

namespace kodb {

/// The packed block of an object's extended data for one application, the application named in the database
/// whose table KoDbObject::xData reads: null when the name is not registered there or the object has no data for
/// it. Read in place, for callers that look at a few items and need no chain of their own.
const XDataChain* xDataBlockOf(const KoDbObject& object, const char16_t* appName);
/// The database whose registered applications name the object's extended data: the object's, its set's, or the
/// host's working one; null for none.
KoDbDatabase* xDataNamingDatabase(const KoDbObject& object);
/// The packed block of an application found already in that database; null when the object has none for it.
const XDataChain* xDataBlockOf(const KoDbObject& object, KoDbObjectId application);
/// The handle of a packed 1005 item, from the first byte of its value.
std::uint64_t packedHandleValue(const std::uint8_t* value);
/// Finds the next 1005 item of a packed block from `offset` on: true with its handle, `offset` past the item; false
/// at the end, at a damaged item or for a null block.
bool nextPackedHandle(const XDataChain* block, std::int32_t& offset, std::uint64_t& handle);

/// The registered application of a name in a database: eRegappIdNotFound when there is none (or the database
/// has no application table). Defined by the symbol tables.
Tarn::ErrorStatus findRegisteredApplication(KoDbDatabase* database, const char16_t* name, KoDbObjectId& id);
/// The live layer of a name in the database's layer table: eKeyNotFound when there is none, eNullObjectPointer
/// without database. Defined by the symbol tables.
Tarn::ErrorStatus getLayerIdByName(KoDbObjectId& id, const char16_t* name, const KoDbDatabase* database);
/// The registered application at a place of the database's table; null for none. Defined by the symbol tables.
KoDbObjectId registeredApplicationAtIndex(KoDbDatabase* database, std::int32_t index);

/// Where the structure check of a chain stands: the machine's state, the nesting level of the braces, and the item
/// before the current one. All zero at the start.
struct KoDbAuditResbufState
{
    int state = 0;
    int level = 0;
    resbuf* previous = nullptr;
};

/// The structure check of an extended-data chain in its named form: an application name first, braces that
/// open and close in turn. Each item that breaks it is reported for the object and counted; when the context
/// fixes errors, an application name met inside braces gets the closing braces it lacks (or, below the first
/// level, opening ones), and one met before any block is taken out. changed tells whether the chain changed.
/// eFSMError for an item the check cannot take.
Tarn::ErrorStatus checkXDataStructure(resbuf*& chain, KoDbAuditInfo* info, const KoDbObject* object, bool& changed);
/// Registers an application in the database (the host's working database when null) unless it is registered:
/// whether it is registered afterwards. Defined by the symbol tables.
bool registerApplication(KoDbDatabase* database, const char16_t* name);
/// A new copy (koutNewString) of the name of a symbol table record, read with the record open for read:
/// eWasErased for an erased record, eNotThatKindOfClass for another object, or the open's status.
Tarn::ErrorStatus symbolRecordName(KoDbObjectId id, char16_t*& name);
/// The application that stands in for the missing application of a block read from a file: the first live
/// "_APP<n>" made for this purpose, else a new one. The null id when the table cannot be changed.
KoDbObjectId replacementApplication(KoDbDatabase* database);
/// Un-erases an erased registered application, so that copied extended data never names an erased one.
void uneraseApplication(KoDbObjectId id);

} // namespace kodb

/// Sets the chain as the object's extended data of the application that its first item (1001) names, registering
/// that application first in the object's database, or in the host's working database for an object outside one,
/// unless it is registered there. eInvalidInput for a null object, a null chain or one that does not start with an
/// application name; otherwise the status of KoDbObject::setXData.
Tarn::ErrorStatus kodbApplyBagResult(KoDbObject* object, const resbuf* chain);

/// Transforms the geometric items of one block: 1011 points, 1012 and 1013 vectors (a direction keeps its length,
/// unless the matrix maps it to nothing), 1041 and 1042 by the cube root of the determinant. Answers the number of
/// items changed; a damaged block is left alone from the damage on.
std::int32_t transformXDataBlock(XDataChain& block, const KoGeMatrix3d& transform);
