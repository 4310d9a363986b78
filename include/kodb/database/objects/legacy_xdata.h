#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class AFILE;
class KoDbDatabase;
class KoDbGlobals;
class KoZoVData;
class KoZoVDataIterator;
struct resbuf;

/// One item of an object's extended data as older code reads and writes it: the group code less 1000 (127: no
/// item) and its value. A 1000 item's text and a 1004 item's bytes belong to the record, which frees them at its
/// next use.
struct KODB_API xd_rec
{
    std::uint8_t code = 127;
    std::uint8_t reserved[7] = {};
    union Value
    {
        std::int16_t integer;     ///< 1070; for 1001 the registered application's index
        std::int32_t longInteger; ///< 1071
        std::uint8_t control;     ///< 1002: 0 "{", 1 "}", 2 "{POLY"
        double real;              ///< 1040 to 1042
        double point[3];          ///< 1010 to 1013
        std::uint8_t handle[8];   ///< 1005
        std::uint64_t layer;      ///< 1003: the layer's id
        struct
        {
            std::uint64_t unused;
            char16_t* text;
        } string; ///< 1000
        struct
        {
            std::int16_t length;
            std::uint8_t unused[6];
            std::uint8_t* bytes;
        } chunk; ///< 1004
    } value{};
};

/// The handle through which older code reads an object's extended data item by item, or rebuilds it. It holds
/// a working copy of the data, made on first use.
struct KODB_API xd_handle
{
    enum Flag : std::int32_t {
        kNoData = 1,  ///< the object has no extended data: every read ends at once
        kChanged = 2, ///< the working copy was changed
    };
    KoZoVData* data = nullptr;
    KoDbObjectId object;
    KoZoVDataIterator* iterator = nullptr;
    std::int32_t flags = 0;
};

/// Starts a handle with a new, empty working copy bound to the host's working database and no object.
KODB_API void xd_open(xd_handle* handle);
/// Starts reading at the first item; 1 when there is something to read, 0 (and the working copy dropped) when not.
KODB_API int xd_nxti(xd_handle* handle, xd_rec* record);
/// The next item into the record; 1 when there was one, 0 at the end.
KODB_API int xd_nxt(xd_handle* handle, xd_rec* record);
/// Starts rebuilding: the working copy is emptied and counts as changed.
KODB_API void xd_apndi(xd_handle* handle, xd_rec* record);
/// Appends the record's item to the working copy; the record is emptied. eNullObjectId for a 1003 item without
/// layer; the append's refusal otherwise.
KODB_API Tarn::ErrorStatus xd_append(xd_handle* handle, xd_rec* record);
/// xd_append answering 1 for success and 0 for failure.
KODB_API int xd_apnd(xd_handle* handle, xd_rec* record);
/// Frees the working copy and the read position; the handle is empty.
KODB_API void xd_close(xd_handle* handle);
/// Removes every item of the handle's working copy (made first when there is none), leaves no read position and
/// marks the handle changed. A working copy that cannot be made is a fatal error.
KODB_API void xd_clear(xd_handle* handle);
/// The size of the working copy as the old release counts it; 0 for an object without extended data. A working
/// copy that cannot be made is a fatal error.
KODB_API std::int32_t xd_size(const xd_handle* handle);
KODB_API std::int32_t xd_logical_size(const xd_handle* handle);
/// Puts the read position on the first item of the block of the application "TARN" (the index is not used); 1
/// when there is such an item, 0 when the handle holds no data, the working database has no such application or
/// the block is missing or empty.
KODB_API int xd_seek_to_regapp(xd_handle* handle, std::int32_t unusedIndex);
/// Copies the source's data into the destination's, all but the block of "TARN" (the index is not used), and
/// marks the destination changed: 1, or 0 when either cannot be paged in, the application is missing or the copy
/// fails (the destination then stays unmarked).
KODB_API int xd_copy_except(xd_handle* source, xd_handle* destination, std::int32_t unusedIndex);
/// Frees the text or bytes that a record owns; the record then holds no item.
KODB_API void xd_cndfrerec(xd_rec* record);
/// Writes "{", "}" or "{POLY" for the control codes 0, 1 and 2 into the record's value; 1, or 0 for another code.
KODB_API int ccode_to_str(xd_rec* record);
/// Reads extended data in the old release's file form (size bytes of items) into the handle's working copy: a
/// code byte and its value each, 1 starting an application by its index. eFilerError for a stream that ends
/// early, eInvalidInput for an item the form does not know or one before any application, eRegappIdNotFound for
/// an application index that the working database does not have. The stream's checksum is started first unless
/// noCrcInit; `globals` is not used.
KODB_API Tarn::ErrorStatus xd_fromfile(xd_handle* handle, AFILE* file, std::int32_t size, std::int32_t unused,
                                       bool noCrcInit, KoDbGlobals* globals);

namespace xd_cpp {
/// Makes the handle's working copy when it has none, from its object's extended data. False for a null handle.
KODB_API bool pageInXData(xd_handle* handle);
/// Puts the read position on the first item of the working copy; false without one.
KODB_API bool initIterator(xd_handle* handle);
/// Whether the handle's object (if any) belongs to the host's working database.
KODB_API bool objectInCurZsf(const xd_handle* handle);
} // namespace xd_cpp

/// The size that the old release gives an extended-data chain (which may start with the sentinel -3): RTNORM
/// with the size, or RTERROR for a null argument or a chain that an object would refuse. The applications are
/// looked up in the database, the host's working one when none is given.
KODB_API std::int32_t kodbXdSize(const resbuf* chain, std::int32_t* size, KoDbDatabase* database = nullptr);
/// How many more bytes of extended data, counted as the old release does, the object of an entity name can take
/// (the limit is 16383): RTNORM with the room, -1 when the object does not open (an erased one does). RTERROR for
/// a null argument, and for a name that is not valid, which the host's internal services also hear of.
KODB_API std::int32_t kodbXdRoom(const std::int64_t name[2], std::int32_t* room);

/// The registered application that extended data read without one is given: the first "_APPn", from n = counter
/// on, that stands in for a missing application already, else a new record of the first free such name (the
/// host's text output hears of it). The counter moves past each name tried. The null id without a database or
/// an application table that opens for write.
KODB_API KoDbObjectId kodbGetReplacementRegApp(KoDbDatabase* database, std::int32_t& counter);
