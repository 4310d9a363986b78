#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>

#include <cstring>
#include <string>

using kodb::HeaderKey;
using kodb::HeaderType;
using kodb::HeaderValue;

namespace {

constexpr std::int16_t kVariableNameGroup = 9;
constexpr std::int16_t kEndGroup = 0;

bool isFiled(const kodb::HeaderVariable& row)
{
    return (row.flags & kodb::kNotFiled) == 0;
}

Tarn::ErrorStatus writeBinary(KoDbZsfFiler* filer, const kodb::HeaderVariable& row, const HeaderValue& value)
{
    switch (row.type) {
    case HeaderType::kBool: return filer->writeBool(value.integer != 0);
    case HeaderType::kByte: return filer->writeUInt8(static_cast<std::uint8_t>(value.integer));
    case HeaderType::kShort:
    case HeaderType::kShortInRegister: return filer->writeInt16(static_cast<std::int16_t>(value.integer));
    case HeaderType::kReal: return filer->writeDouble(value.real[0]);
    case HeaderType::kPoint2d: return filer->writePoint2d(value.point2d());
    case HeaderType::kPoint3d: return filer->writePoint3d(value.point3d());
    case HeaderType::kVector3d: return filer->writeVector3d(value.vector3d());
    case HeaderType::kObjectId: return filer->writeHardPointerId(KoDbHardPointerId(value.id));
    case HeaderType::kString: return filer->writeString(value.text.c_str());
    case HeaderType::kColor: return value.color.zsfOut(filer);
    case HeaderType::kDate:
        if (const Tarn::ErrorStatus status = filer->writeInt32(value.integer); status != Tarn::eOk)
            return status;
        return filer->writeInt32(value.milliseconds);
    default: return filer->writeInt32(value.integer);
    }
}

Tarn::ErrorStatus readBinary(KoDbZsfFiler* filer, const kodb::HeaderVariable& row, HeaderValue& value)
{
    switch (row.type) {
    case HeaderType::kBool: {
        bool on = false;
        const Tarn::ErrorStatus status = filer->readBool(&on);
        value.integer = on ? 1 : 0;
        return status;
    }
    case HeaderType::kByte: {
        std::uint8_t byte = 0;
        const Tarn::ErrorStatus status = filer->readUInt8(&byte);
        value.integer = byte;
        return status;
    }
    case HeaderType::kShort:
    case HeaderType::kShortInRegister: {
        std::int16_t word = 0;
        const Tarn::ErrorStatus status = filer->readInt16(&word);
        value.integer = word;
        return status;
    }
    case HeaderType::kReal: return filer->readDouble(&value.real[0]);
    case HeaderType::kPoint2d: {
        KoGePoint2d point;
        const Tarn::ErrorStatus status = filer->readPoint2d(&point);
        value = HeaderValue::ofPoint(point.x, point.y);
        return status;
    }
    case HeaderType::kPoint3d: {
        KoGePoint3d point;
        const Tarn::ErrorStatus status = filer->readPoint3d(&point);
        value = HeaderValue::ofPoint(point.x, point.y, point.z);
        return status;
    }
    case HeaderType::kVector3d: {
        KoGeVector3d vector;
        const Tarn::ErrorStatus status = filer->readVector3d(&vector);
        value = HeaderValue::ofPoint(vector.x, vector.y, vector.z);
        return status;
    }
    case HeaderType::kObjectId: {
        KoDbHardPointerId id;
        const Tarn::ErrorStatus status = filer->readHardPointerId(&id);
        value.id = id;
        return status;
    }
    case HeaderType::kString: {
        KoString text;
        const Tarn::ErrorStatus status = filer->readString(text);
        value.text = status == Tarn::eOk && text.kwszPtr() ? text.kwszPtr() : u"";
        return status;
    }
    case HeaderType::kColor: return value.color.zsfIn(filer);
    case HeaderType::kDate:
        if (const Tarn::ErrorStatus status = filer->readInt32(&value.integer); status != Tarn::eOk)
            return status;
        return filer->readInt32(&value.milliseconds);
    default: return filer->readInt32(&value.integer);
    }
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

Tarn::ErrorStatus writeExchange(KoDbZtxFiler* filer, const kodb::HeaderVariable& row, const HeaderValue& value)
{
    const std::int16_t code = row.code;
    switch (row.type) {
    case HeaderType::kBool: return filer->writeInt16(code, static_cast<std::int16_t>(value.integer != 0));
    case HeaderType::kByte: return filer->writeUInt8(code, static_cast<std::uint8_t>(value.integer));
    case HeaderType::kShort:
    case HeaderType::kShortInRegister: return filer->writeInt16(code, static_cast<std::int16_t>(value.integer));
    case HeaderType::kReal: return filer->writeDouble(code, value.real[0]);
    case HeaderType::kPoint2d: return filer->writePoint2d(code, value.point2d());
    case HeaderType::kPoint3d: return filer->writePoint3d(code, value.point3d());
    case HeaderType::kVector3d: return filer->writeVector3d(code, value.vector3d());
    case HeaderType::kObjectId: return filer->writeObjectId(code, value.id);
    case HeaderType::kString: return filer->writeString(code, value.text.c_str());
    case HeaderType::kColor: return filer->writeInt16(code, static_cast<std::int16_t>(value.color.colorIndex()));
    case HeaderType::kDate: return filer->writeDouble(code, value.date().julianFraction());
    default: return filer->writeInt32(code, value.integer);
    }
}

// The value of a variable from the group that carries it; false when the group is not of the variable's kind.
bool takeExchange(const kodb::HeaderVariable& row, const resbuf& item, HeaderValue& value)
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
        if (type == kKoDbTypeText)
            // TODO(symbols/tables): find the record that the name names in its table.
            return false;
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

Tarn::ErrorStatus KoDbHeader::zsfOut(KoDbZsfFiler* filer) const
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i) {
        const kodb::HeaderVariable& row = kodb::headerVariable(static_cast<HeaderKey>(i));
        if (!isFiled(row))
            continue;
        if (const Tarn::ErrorStatus status = writeBinary(filer, row, mValues[i]); status != Tarn::eOk)
            return status;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbHeader::zsfIn(KoDbZsfFiler* filer)
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i) {
        const auto key = static_cast<HeaderKey>(i);
        const kodb::HeaderVariable& row = kodb::headerVariable(key);
        if (!isFiled(row))
            continue;
        HeaderValue value = mValues[i];
        if (const Tarn::ErrorStatus status = readBinary(filer, row, value); status != Tarn::eOk)
            return status;
        storeValue(key, value);
    }
    mLastUpdate.getUniversalTime();
    // The filer keeps its first failure, so its status after the last variable reports any read that failed.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbHeader::ztxOut(KoDbZtxFiler* filer) const
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    std::u16string name;
    for (std::size_t i = 0; i < kodb::kHeaderVariableCount; ++i) {
        const kodb::HeaderVariable& row = kodb::headerVariable(static_cast<HeaderKey>(i));
        if (!isFiled(row))
            continue;
        name = u"$";
        name += row.name;
        if (const Tarn::ErrorStatus status = filer->writeString(kVariableNameGroup, name.c_str()); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = writeExchange(filer, row, mValues[i]); status != Tarn::eOk)
            return status;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbHeader::ztxIn(KoDbZtxFiler* filer)
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus firstRefusal = Tarn::eOk;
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
        releaseItem(current.value);
        have = filer->readResBuf(&current.value) == Tarn::eOk;
        // A name followed by another name or the end has no value; the group read is the next round's.
        if (!have || current.value.restype == kVariableNameGroup || current.value.restype == kEndGroup)
            continue;
        if (entry && isFiled(kodb::headerVariable(entry->key))) {
            const kodb::HeaderVariable& row = kodb::headerVariable(entry->key);
            HeaderValue value = mValues[static_cast<std::size_t>(entry->key)];
            // An id read by number must name an object of this database.
            if (takeExchange(row, current.value, value) && !(row.type == HeaderType::kObjectId && !value.id.isNull() &&
                                                             mDatabase && value.id.database() != mDatabase)) {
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
