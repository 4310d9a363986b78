#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbObject;
struct resbuf;

/// Values that an older format cannot hold, parked as named sections in an xrecord of the object's extension
/// dictionary (key "TARN_XREC_ROUNDTRIP") when the object is saved in that format, and taken back when such a file
/// is read. A section is a group 102 with its name and the groups that follow up to the next group 102; names
/// are compared exactly. The object must be open for write.
namespace KoXrecRoundTrip {

enum ErrorStatus : std::int32_t {
    eOk = 0,
    eNotThatKind = 1,     // the section is not exactly one value of the kind asked for
    eInvalidInput = 2,    // no name, or data that holds a group 102
    eCannotUpdate = 3,    // the dictionary or the xrecord could not be opened, made or read, or was empty
    eNoRoundTripData = 4, // no extension dictionary, or no round-trip xrecord in it
    eNullObject = 5,
    eNoSection = 6,
};

/// Stores `data` (a chain, copied) as the section `name`, replacing one of that name.
ErrorStatus putSection(const resbuf& data, KoDbObject* object, const char16_t* name);
/// Takes the section `name` out; its data (without the name) passes to the caller, who frees the chain. The
/// xrecord goes when its last section goes, and the dictionary with it when that leaves it empty.
ErrorStatus yankSection(resbuf*& data, KoDbObject* object, const char16_t* name);

/// A copy of the section `name`'s data, the section left in place; the caller frees the chain.
ErrorStatus readSection(resbuf*& data, KoDbObject* object, const char16_t* name);

ErrorStatus putSectionBinary(KoDbObject* object, const char16_t* name, const void* bytes, std::int32_t size);
/// The bytes (malloc'ed) pass to the caller.
ErrorStatus yankSectionBinary(KoDbObject* object, const char16_t* name, void*& bytes, std::int32_t& size);
ErrorStatus yankSectionInt32(KoDbObject* object, const char16_t* name, std::int32_t& value);
ErrorStatus yankSectionInt16(KoDbObject* object, const char16_t* name, std::int16_t& value);
ErrorStatus yankSectionInt8(KoDbObject* object, const char16_t* name, std::int8_t& value);
/// The text (malloc'ed) passes to the caller.
ErrorStatus yankSectionString(KoDbObject* object, const char16_t* name, char16_t*& value);
ErrorStatus yankSectionObjectId(KoDbObject* object, const char16_t* name, KoDbObjectId& value);

/// The groups of a named text in a round-trip section: the name, then the text in one piece or more.
enum NamedTextGroup : std::int16_t {
    kNameGroup = 1,
    kNamedTextGroup = 2,
};

/// The value (group 2) stored after the key (group 1, compared ignoring case) in the round-trip xrecord of the
/// object; the text (malloc'ed) passes to the caller. eInvalidInput, eNullObjectId without the xrecord,
/// eNullObjectPointer for an empty chain, eKeyNotFound, or the status of a failed open.
Tarn::ErrorStatus lookUpString(KoDbObjectId objectId, const char16_t* key, char16_t*& value);

} // namespace KoXrecRoundTrip

/// Takes out the section `name` that holds one object id under `group` and gives the id. eNotThatKind for a
/// section of anything else (taken out all the same); the other statuses as yankSection's.
KoXrecRoundTrip::ErrorStatus kodbYankIdSection(KoDbObject* object, const char16_t* name, KoDbObjectId& id,
                                               std::int16_t group);
