#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>

#include <kodb/foundation/basics/format_versions.h>

#include "database/filers/exchange/shared_group_codes.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "database/entities/facts/symbol_table_facts.h"
#include "database/objects/dictionary_facts.h"

using kodb::HeaderKey;
using kodb::HeaderType;
using kodb::HeaderValue;

namespace {

constexpr std::int16_t kVariableNameGroup = kodb::ztx::kVariableName;
constexpr std::int16_t kEndGroup = kodb::ztx::kRecordType;
// The value of the dimension variables that the older releases file beside the table's own.
constexpr std::int16_t kOlderDimensionVariableGroup = 70;

bool isFiled(const kodb::HeaderVariable& row)
{
    return (row.flags & kodb::kNotFiled) == 0;
}

void releaseItem(resbuf& item)
{
    const KoDbGroupCodeType type = kodbGroupCodeToType(item.restype);
    void* owned = nullptr;
    if (type == kKoDbTypeText)
        owned = item.resval.rstring;
    else if (type == kKoDbTypeBinaryChunk)
        owned = item.resval.rbinary.buf;
    if (owned)
        koutDelBuffer(owned);
    std::memset(&item.resval, 0, sizeof item.resval);
}

// One group read and released at the end of its scope.
struct Item
{
    resbuf value{};
    ~Item() { releaseItem(value); }
};

// The group of a variable's value in the header section. A dimension variable's row holds its property key,
// which is the group of style records; the header section uses the plain groups of its type, and the names of
// blocks, text styles and linetypes for the ids.
std::int16_t sectionCode(HeaderKey key, const kodb::HeaderVariable& row)
{
    if ((row.flags & kodb::kDimension) == 0)
        return row.code;
    switch (key) {
    case HeaderKey::kDimtxsty: return 7;
    case HeaderKey::kDimltype:
    case HeaderKey::kDimltex1:
    case HeaderKey::kDimltex2: return 6;
    default: break;
    }
    switch (row.type) {
    case HeaderType::kReal: return 40;
    case HeaderType::kString:
    case HeaderType::kObjectId: return 1;
    default: return 70;
    }
}

// An integer in the width that its group carries.
Tarn::ErrorStatus writeInteger(KoDbZtxFiler* filer, std::int16_t code, std::int32_t value)
{
    switch (kodbGroupCodeToType(code)) {
    case kKoDbTypeInt8: return filer->writeUInt8(code, static_cast<std::uint8_t>(value));
    case kKoDbTypeInt16: return filer->writeInt16(code, static_cast<std::int16_t>(value));
    default: return filer->writeInt32(code, value);
    }
}

// The origins and axes of the coordinate systems, which the exchange header keeps with every digit.
bool isFullPrecision(HeaderKey key)
{
    switch (key) {
    case HeaderKey::kUcsorg:
    case HeaderKey::kUcsxdir:
    case HeaderKey::kUcsydir:
    case HeaderKey::kUcsorgtop:
    case HeaderKey::kUcsorgbottom:
    case HeaderKey::kUcsorgleft:
    case HeaderKey::kUcsorgright:
    case HeaderKey::kUcsorgfront:
    case HeaderKey::kUcsorgback:
    case HeaderKey::kPucsorg:
    case HeaderKey::kPucsxdir:
    case HeaderKey::kPucsydir:
    case HeaderKey::kPucsorgtop:
    case HeaderKey::kPucsorgbottom:
    case HeaderKey::kPucsorgleft:
    case HeaderKey::kPucsorgright:
    case HeaderKey::kPucsorgfront:
    case HeaderKey::kPucsorgback: return true;
    default: return false;
    }
}

Tarn::ErrorStatus writeExchange(KoDbZtxFiler* filer, HeaderKey key, const HeaderValue& value)
{
    const kodb::HeaderVariable& row = kodb::headerVariable(key);
    const std::int16_t code = sectionCode(key, row);
    // A filer without a precision of its own writes every value its way.
    constexpr std::int32_t kFullPrecision = 16;
    const std::int32_t places = isFullPrecision(key) && filer->precision() >= 0 ? kFullPrecision : -1;
    switch (row.type) {
    case HeaderType::kReal: return filer->writeDouble(code, value.real[0]);
    case HeaderType::kPoint2d: return filer->writePoint2d(code, value.point2d());
    case HeaderType::kPoint3d: return filer->writePoint3d(code, value.point3d(), places);
    case HeaderType::kVector3d: return filer->writeVector3d(code, value.vector3d(), places);
    case HeaderType::kObjectId: return filer->writeObjectId(code, value.id);
    case HeaderType::kString: return filer->writeString(code, value.text.c_str());
    case HeaderType::kColor: return filer->writeInt16(code, static_cast<std::int16_t>(value.color.colorIndex()));
    case HeaderType::kDate: return filer->writeDouble(code, value.date().julianFraction());
    case HeaderType::kBool: return writeInteger(filer, code, value.integer != 0 ? 1 : 0);
    default: return writeInteger(filer, code, value.integer);
    }
}

/// The record or entry that a variable written by name names: in its symbol table, or in the dictionary of its
/// styles. Null when the database has none of that name.
KoDbObjectId recordNamed(KoDbDatabase* database, HeaderKey key, const char16_t* name)
{
    KoDbObjectId id;
    if (!database || !name || !*name)
        return id;
    KoDbObjectId container;
    bool table = true;
    switch (key) {
    case HeaderKey::kTextstyle: container = database->textStyleTableId(); break;
    case HeaderKey::kClayer: container = database->layerTableId(); break;
    case HeaderKey::kCeltype: container = database->linetypeTableId(); break;
    case HeaderKey::kDimstyle: container = database->dimStyleTableId(); break;
    case HeaderKey::kUcsbase:
    case HeaderKey::kUcsname:
    case HeaderKey::kUcsorthoref:
    case HeaderKey::kPucsbase:
    case HeaderKey::kPucsname:
    case HeaderKey::kPucsorthoref: container = database->UCSTableId(); break;
    case HeaderKey::kCmlstyle:
        container = database->mLStyleDictionaryId();
        table = false;
        break;
    case HeaderKey::kCtablestyle:
        container = database->tableStyleDictionaryId();
        table = false;
        break;
    default: return id;
    }
    if (table)
        (void)kodb::symbolRecordNamed(container, name, id);
    else
        (void)kodb::dictionaryEntryNamed(container, name, id);
    return id;
}

// The value of a variable from the group that carries it; false when the group is not of the variable's kind.
bool takeExchange(const kodb::HeaderVariable& row, HeaderKey key, KoDbDatabase* database, const resbuf& item,
                  HeaderValue& value)
{
    const KoDbGroupCodeType type = kodbGroupCodeToType(item.restype);
    switch (row.type) {
    case HeaderType::kReal:
        if (type != kKoDbTypeReal)
            return false;
        value.real[0] = item.resval.rreal;
        return true;
    case HeaderType::kDate: {
        if (type != kKoDbTypeReal)
            return false;
        KoDbDate date;
        date.setJulianFraction(item.resval.rreal);
        value = HeaderValue::ofDate(date);
        return true;
    }
    case HeaderType::kPoint2d:
    case HeaderType::kPoint3d:
    case HeaderType::kVector3d:
        if (type != kKoDbTypePoint)
            return false;
        value = HeaderValue::ofPoint(item.resval.rpoint[0], item.resval.rpoint[1],
                                     row.type == HeaderType::kPoint2d ? 0.0 : item.resval.rpoint[2]);
        return true;
    case HeaderType::kString:
        if (type != kKoDbTypeText)
            return false;
        value = HeaderValue::ofText(item.resval.rstring);
        return true;
    case HeaderType::kObjectId: {
        if (type == kKoDbTypeText) {
            value.id = recordNamed(database, key, item.resval.rstring);
            return !value.id.isNull();
        }
        if (type < kKoDbTypeHandle || type > kKoDbTypeSoftPointerId)
            return false;
        const auto number = static_cast<std::uint64_t>(item.resval.rlname[0]);
        value.id = KoDbObjectId::fromCheckedValue(number);
        return number == 0 || !value.id.isNull();
    }
    case HeaderType::kColor:
        if (type != kKoDbTypeInt16)
            return false;
        return value.color.setColorIndex(static_cast<std::uint16_t>(item.resval.rint)) == Tarn::eOk;
    default:
        if (type == kKoDbTypeInt16 || type == kKoDbTypeInt8)
            value.integer = item.resval.rint;
        else if (type == kKoDbTypeInt32)
            value.integer = item.resval.rlong;
        else
            return false;
        return true;
    }
}

} // namespace

Tarn::ErrorStatus KoDbHeader::ztxOut(KoDbZtxFiler* filer) const
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    // Releases before the 2000 series keep a few settings of the application in the header, and the older form
    // of two dimension settings; each stands where those releases put it.
    const bool older = static_cast<std::int32_t>(version) < KoDb::kZsf2000;
    const auto named = [filer](const char16_t* variable) {
        return filer->writeString(kVariableNameGroup, (std::u16string(u"$") + variable).c_str());
    };
    std::u16string name;
    std::optional<HeaderValue> scratch;
    for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i) {
        const auto key = static_cast<HeaderKey>(i);
        const kodb::HeaderVariable& row = kodb::headerVariable(key);
        if (isFiled(row) || older) {
            name = u"$";
            name += row.name;
            if (const Tarn::ErrorStatus status = filer->writeString(kVariableNameGroup, name.c_str());
                status != Tarn::eOk)
                return status;
            HeaderValue value = isFiled(row) ? mValues[i] : current(key, scratch);
            // The object snaps of those releases have twelve bits.
            if (key == HeaderKey::kOsmode)
                value.integer &= 0x0FFF;
            if (const Tarn::ErrorStatus status = writeExchange(filer, key, value); status != Tarn::eOk)
                return status;
        }
        Tarn::ErrorStatus status = Tarn::eOk;
        if (older && key == HeaderKey::kDimalttz) {
            if ((status = named(u"DIMFIT")) == Tarn::eOk)
                status = filer->writeInt16(kOlderDimensionVariableGroup, static_cast<std::int16_t>(dimfit()));
        } else if (older && key == HeaderKey::kDimupt) {
            if ((status = named(u"DIMUNIT")) == Tarn::eOk)
                status = filer->writeInt16(kOlderDimensionVariableGroup, static_cast<std::int16_t>(dimunit()));
        } else if (key == HeaderKey::kAttreq) {
            // The handle seed follows the attribute prompts; before the 2000 series it comes with the switch
            // that says that records have handles.
            if (older && (status = named(u"HANDLING")) == Tarn::eOk)
                status = filer->writeInt16(kodb::ztx::kHandlingValue, 1);
            if (status == Tarn::eOk && mDatabase && (status = named(u"HANDSEED")) == Tarn::eOk)
                status = filer->writeKoDbHandle(kodb::ztx::kHandleSeedValue, mDatabase->handseed());
        }
        if (status != Tarn::eOk)
            return status;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbHeader::ztxIn(KoDbZtxFiler* filer)
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus firstRefusal = Tarn::eOk;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    const bool older = static_cast<std::int32_t>(version) < KoDb::kZsf2000;
    Item current;
    bool have = filer->readResBuf(&current.value) == Tarn::eOk;
    while (have && current.value.restype != kEndGroup) {
        const bool isName = current.value.restype == kVariableNameGroup && current.value.resval.rstring &&
                            current.value.resval.rstring[0] == u'$';
        if (!isName) {
            releaseItem(current.value);
            have = filer->readResBuf(&current.value) == Tarn::eOk;
            continue;
        }
        const kodb::HdrMethodInfo* entry = kodbName2HdrMethod().lookupHdrMethod(current.value.resval.rstring + 1);
        // TDCREATE and TDUPDATE give the universal times in local time.
        const std::u16string_view variable(current.value.resval.rstring + 1);
        const bool localTime = variable == u"TDCREATE" || variable == u"TDUPDATE";
        // Files before the 2000 series keep the fit and the unit format of dimensions in their older forms.
        const bool olderFit = older && variable == u"DIMFIT";
        const bool olderUnit = older && variable == u"DIMUNIT";
        releaseItem(current.value);
        have = filer->readResBuf(&current.value) == Tarn::eOk;
        // A name followed by another name or the end has no value; the group read is the next round's.
        if (!have || current.value.restype == kVariableNameGroup || current.value.restype == kEndGroup)
            continue;
        if ((olderFit || olderUnit) && kodbGroupCodeToType(current.value.restype) == kKoDbTypeInt16) {
            const std::int32_t given = current.value.resval.rint;
            (void)(olderFit ? setDimfit(given) : setDimunit(given));
        }
        if (entry && isFiled(kodb::headerVariable(entry->key))) {
            const kodb::HeaderVariable& row = kodb::headerVariable(entry->key);
            HeaderValue value = mValues[static_cast<std::size_t>(entry->key)];
            // An id read by number must name an object of this database.
            const bool taken = takeExchange(row, entry->key, mDatabase, current.value, value);
            if (taken && localTime) {
                KoDbDate universal = value.date();
                universal.localToUniversal();
                value = HeaderValue::ofDate(universal);
            }
            // An exchange file's linetype scale of exactly 0 stands for the default scale.
            if (taken && entry->key == HeaderKey::kLtscale && value.real[0] == 0.0)
                value.real[0] = 1.0;
            if (taken && !(row.type == HeaderType::kObjectId && !value.id.isNull() && mDatabase &&
                           value.id.database() != mDatabase)) {
                const Tarn::ErrorStatus status = kodb::checkHeaderValue(entry->key, value);
                if (status == Tarn::eOk)
                    storeValue(entry->key, value);
                else if (firstRefusal == Tarn::eOk)
                    firstRefusal = status;
            }
        }
        releaseItem(current.value);
        have = filer->readResBuf(&current.value) == Tarn::eOk;
    }
    return firstRefusal;
}
