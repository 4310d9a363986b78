#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/symbols/views/ucs_plane.h>

#include <array>
#include <cstdint>

class KoDbDatabase;
class KoDbObject;
struct resbuf;

namespace kodb {

/// The data of the xrecord `key` of an object's extension dictionary, a new chain that the caller releases.
/// eNullObjectId without an extension dictionary, eKeyNotFound without the entry, or the failure of an open.
Tarn::ErrorStatus readSideRecord(const KoDbObject& owner, const char16_t* key, resbuf*& chain);

/// Replaces the data of the xrecord `key`, making the extension dictionary and the xrecord when they are missing.
/// The owner must be open for write. The dictionary and the xrecord are closed on every path.
Tarn::ErrorStatus writeSideRecord(KoDbObject& owner, const char16_t* key, const resbuf& chain);

/// Appends a new group to a chain under construction; null when memory is short.
resbuf* appendGroup(resbuf**& tail, short code);

/// The backgrounds that a view record or a viewport left, kept in its extension dictionary's xrecord
/// "CRVX_XREC_BACKGROUND_INFO": one of each kind (the drawable types 5, 6, 7 and 11, in that order; 340 to 343,
/// or 290 to 293 for an empty slot), the kind replaced last (70) and whether that switch was forced (71).
struct PreviousBackgrounds
{
    std::array<KoDbObjectId, 4> slots;
    std::int32_t type = 0;
    bool forced = false;

    /// The slot of a kind; -1 for a kind that has none.
    static int slotOfKind(std::int32_t kind);
    /// Takes the stored values; the values stay as they were without a record (eOk) or for a record out of order
    /// (eBadZtxSequence).
    Tarn::ErrorStatus load(const KoDbObject& owner);
    /// Writes the values; the owner must be open for write.
    Tarn::ErrorStatus save(KoDbObject& owner) const;
};

/// The drawable type of a background object, 0 when it does not open; the status of the open.
Tarn::ErrorStatus drawableTypeOf(KoDbObjectId background, std::int32_t& type);
/// Gives `owner` (open for write) the sun, open for write, in place of `stored`: eNullObjectPointer,
/// eNotOpenForWrite, eNotThatKindOfClass, eWrongObjectType for an object that is no "KoDbSun", eOk at once for the
/// same sun; a sun in no drawing joins the owner's (eNoDatabase without one); the old sun is erased when asked.
Tarn::ErrorStatus adoptSun(KoDbObject& owner, KoDbObjectId& stored, KoDbObjectId& sunId, KoDbObject* sun,
                           bool eraseOld);

/// Which of the six views looks along a direction, compared exactly with the axes of the top view's plane (of
/// paper space or model space); kNonOrthoView for any other direction.
KoDb::OrthographicView orthographicViewAlong(bool paperSpace, const KoGeVector3d& direction);

/// Takes a background out of the drawing's "TARN_BACKGROUND" dictionary, when the drawing has one; the object
/// itself stays.
void removeFromBackgroundDictionary(KoDbDatabase* database, KoDbObjectId background);

} // namespace kodb

namespace kodb {

class ChainBuilder;

/// Stores a built chain as a round-trip section of the object; nothing for an incomplete one.
void putRoundTripSection(KoDbObject& object, const char16_t* name, ChainBuilder& chain);
/// Stores an id as the one group 360 of a round-trip section of the object. The object of the id is first opened
/// for write, marked changed and closed; the id is stored also when it does not open. eNotApplicable,
/// storing nothing, for an id that has no name; eInvalidInput when the section cannot be stored.
Tarn::ErrorStatus putRoundTripObjectId(KoDbObject& object, const char16_t* name, KoDbObjectId id);
/// Appends copies of every group of a chain, which is freed; false for a null chain.
bool appendChain(ChainBuilder& builder, resbuf* chain);

} // namespace kodb
