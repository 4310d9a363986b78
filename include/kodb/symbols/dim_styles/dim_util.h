#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// Small services of the dimension code: the predefined arrowheads and the legacy DIMUNIT and DIMFIT values.
/// An arrowhead is a block of the block table; the null id is the default (closed filled) arrowhead.
struct KODB_API KoDmUtil
{
    /// DIMUNIT of older releases from DIMLUNIT and DIMFRAC, and back.
    static std::int32_t dimunit(std::int32_t lunit, std::int32_t frac);
    static std::int32_t dimfrac(std::int32_t unit);
    static std::int32_t dimlunit(std::int32_t unit);
    /// DIMFIT of older releases from DIMATFIT and DIMTMOVE, and back.
    static std::int32_t dimfit(std::int32_t atfit, std::int32_t tmove);
    static std::int32_t dimtmove(std::int32_t fit);
    static std::int32_t dimatfit(std::int32_t fit);

    /// The index of an arrowhead name in the table of predefined arrowheads: -1 for null, 0 for the empty name,
    /// 1 to 19 for a predefined one (by key, then by localized name), 20 for any other (a user block).
    static std::int32_t arrowIndex(const char16_t* name);
    /// The global name stored in drawings, without its leading "_" for a predefined arrowhead; the name itself
    /// for a user block.
    static const char16_t* globalArrowName(const char16_t* name);
    /// The localized name of a predefined arrowhead; the name itself for a user block.
    static const char16_t* arrowName(const char16_t* name);
    /// The same for the block of an id: the empty text when the id is not valid or its record cannot be read.
    /// The text stays valid until the next call on the same thread.
    static const char16_t* globalArrowName(KoDbObjectId id);
    static const char16_t* arrowName(KoDbObjectId id);
    /// Whether the name, upper-cased, is a predefined arrowhead's key, key without "_", or localized name.
    static bool isBuiltInArrow(const char16_t* name);
    /// Whether the name denotes an arrowhead that draws nothing along the dimension line; the part after a "|"
    /// or the last "$" of a reference's name decides.
    static bool isZeroLengthArrow(const char16_t* name);

    /// The block of a named arrowhead without making anything: eOk with the null id for a null or empty name and
    /// ".", eNoDatabase without a database (null: the working database), eKeyNotFound when there is none.
    static Tarn::ErrorStatus findArrowId(const char16_t* name, KoDbObjectId& id, KoDbDatabase* database = nullptr);
    /// As findArrowId, but a missing predefined arrowhead's block is made and an erased one unerased.
    static Tarn::ErrorStatus getArrowId(const char16_t* name, KoDbObjectId& id, KoDbDatabase* database = nullptr);
};

/// While one lives, the arrowhead lookups of one database remember the last five names they looked up (and what
/// they found), so that a run of dimensions does not walk the block table each time. Making or ending one empties
/// what is remembered.
class KODB_API KoDbArrowIdCacheEnabler
{
public:
    KoDbArrowIdCacheEnabler();
    ~KoDbArrowIdCacheEnabler();
    KoDbArrowIdCacheEnabler(const KoDbArrowIdCacheEnabler&) = delete;
    KoDbArrowIdCacheEnabler& operator=(const KoDbArrowIdCacheEnabler&) = delete;
};
