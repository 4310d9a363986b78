#include <kodb/database/resbuf/variant_conversion.h>

#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/platform/interop/variant.h>
#include <kodb/runtime/host/host_services.h>

#include <cstdlib>
#include <cstring>
#include <string>

using kodb::platform::Variant;
using kodb::platform::VariantType;

namespace {

constexpr std::int32_t kMaxChunk = 32767;

bool isIntegerType(VariantType type)
{
    switch (type) {
    case VariantType::int8:
    case VariantType::uint8:
    case VariantType::int16:
    case VariantType::uint16:
    case VariantType::int32:
    case VariantType::uint32:
    case VariantType::int64:
    case VariantType::uint64:
    case VariantType::integer:
    case VariantType::unsignedInteger:
    case VariantType::boolean: return true;
    default: return false;
    }
}

bool toDouble(const Variant& value, double& out)
{
    if (value.elementType() == VariantType::real64 || value.elementType() == VariantType::real32 ||
        value.elementType() == VariantType::date) {
        out = value.real;
        return true;
    }
    if (isIntegerType(value.elementType())) {
        out = static_cast<double>(value.integer);
        return true;
    }
    if (value.elementType() == VariantType::text) {
        const std::string narrow(value.text.begin(), value.text.end());
        char* stop = nullptr;
        out = std::strtod(narrow.c_str(), &stop);
        return stop && *stop == 0 && !narrow.empty();
    }
    return false;
}

bool toInteger(const Variant& value, std::int64_t& out)
{
    if (isIntegerType(value.elementType())) {
        out = value.integer;
        return true;
    }
    double real = 0;
    if (toDouble(value, real)) {
        out = static_cast<std::int64_t>(real);
        return true;
    }
    return false;
}

char16_t* copyText(const std::u16string& text)
{
    char16_t* copy = nullptr;
    return koutNewString(text.c_str(), copy) == Tarn::eOk ? copy : nullptr;
}

/// An entity name from an automation value: a handle text, one of the host's automation objects, or an object's 32-bit
/// number in the first of two integers. Two integers are never taken as the halves of an id: that would truncate it.
bool toEntityName(const Variant& value, KoDbDatabase* database, std::int64_t name[2])
{
    if (value.elementType() == VariantType::dispatch && !value.isArray()) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        KoDbObjectId id;
        if (!host || host->automationObjectId(value, id) != Tarn::eOk || id.isNull())
            return false;
        return kodbGetKdsName(name, id) == Tarn::eOk;
    }
    if (value.elementType() == VariantType::text && !value.isArray()) {
        if (!database)
            return false;
        KoDbObjectId id;
        (void)database->getKoDbObjectId(id, false, KoDbHandle(value.text.c_str()));
        if (id.isNull()) {
            name[0] = name[1] = 0;
            return true;
        }
        return kodbGetKdsName(name, id) == Tarn::eOk;
    }
    if (value.isArray() && value.elements.size() == 2 && isIntegerType(value.elementType())) {
        const KoDbObjectId id = koutGetObjectId64(static_cast<std::int32_t>(value.elements[0].integer));
        if (id.isMarker())
            return false;
        if (id.isNull()) {
            name[0] = name[1] = 0;
            return true;
        }
        return kodbGetKdsName(name, id) == Tarn::eOk;
    }
    return false;
}

std::int32_t fill(resbuf& node, std::int32_t code, const Variant& value, KoDbDatabase* database)
{
    const std::int32_t kind = code < 5000 ? kodbGroupCodeToType(static_cast<std::int16_t>(code)) : code;
    switch (kind) {
    case kKoDbTypeNone:
    case RTNONE:
    case RTVOID:
    case RTLB:
    case RTLE:
    case RTDOTE:
    case RTNIL:
    case RTT: return kHresultOk;
    case kKoDbTypeReal:
    case RTREAL:
    case RTANG:
    case RTORINT: return toDouble(value, node.resval.rreal) ? kHresultOk : kHresultInvalidArgument;
    case kKoDbTypeInt32:
    case RTLONG: {
        std::int64_t integer = 0;
        if (!toInteger(value, integer))
            return kHresultInvalidArgument;
        node.resval.rlong = static_cast<std::int32_t>(integer);
        return kHresultOk;
    }
    case kKoDbTypeInt16:
    case kKoDbTypeInt8:
    case RTSHORT: {
        std::int64_t integer = 0;
        if (!toInteger(value, integer))
            return kHresultInvalidArgument;
        node.resval.rint = static_cast<std::int16_t>(integer);
        return kHresultOk;
    }
    case kKoDbTypeText:
    case RTSTR:
    case RTDXF0: {
        if (value.isArray())
            return kHresultInvalidArgument;
        std::u16string text = value.text;
        if (value.elementType() != VariantType::text) {
            double real = 0;
            if (!toDouble(value, real))
                return kHresultInvalidArgument;
            const std::string digits = std::to_string(real);
            text.assign(digits.begin(), digits.end());
        }
        node.resval.rstring = copyText(text);
        return node.resval.rstring ? kHresultOk : kHresultOutOfMemory;
    }
    case kKoDbTypeBinaryChunk: {
        if (!value.isArray() || value.elements.empty() || value.elements.size() > kMaxChunk)
            return kHresultInvalidArgument;
        char* bytes = static_cast<char*>(std::malloc(value.elements.size()));
        if (!bytes)
            return kHresultOutOfMemory;
        for (std::size_t i = 0; i < value.elements.size(); ++i)
            bytes[i] = static_cast<char>(value.elements[i].integer);
        node.resval.rbinary.clen = static_cast<std::int16_t>(value.elements.size());
        node.resval.rbinary.buf = bytes;
        return kHresultOk;
    }
    case kKoDbTypePoint:
    case RTPOINT:
    case RT3DPOINT: {
        if (!value.isArray() || value.elements.size() < 2 || value.elements.size() > 3)
            return kHresultInvalidArgument;
        for (std::size_t i = 0; i < value.elements.size(); ++i)
            if (!toDouble(value.elements[i], node.resval.rpoint[i]))
                return kHresultInvalidArgument;
        return kHresultOk;
    }
    case kKoDbTypeHandle:
    case kKoDbTypeHardOwnershipId:
    case kKoDbTypeSoftOwnershipId:
    case kKoDbTypeHardPointerId:
    case kKoDbTypeSoftPointerId:
    case RTENAME:
    case RTPICKS: return toEntityName(value, database, node.resval.rlname) ? kHresultOk : kHresultInvalidArgument;
    default: node.restype = RTVOID; return kHresultOk;
    }
}

Variant element(const resbuf& node)
{
    const std::int32_t code = node.restype;
    const std::int32_t kind = code < 5000 ? kodbGroupCodeToType(node.restype) : code;
    switch (kind) {
    case kKoDbTypeNone:
    case RTNONE:
    case RTVOID:
    case RTLB:
    case RTLE:
    case RTDOTE:
    case RTNIL:
    case RTT: return Variant{};
    case kKoDbTypeReal:
    case RTREAL:
    case RTANG:
    case RTORINT: return Variant::ofReal(node.resval.rreal);
    case kKoDbTypeInt32:
    case RTLONG: return Variant::ofInt32(node.resval.rlong);
    case kKoDbTypeInt16:
    case kKoDbTypeInt8:
    case RTSHORT: return Variant::ofInt16(node.resval.rint);
    case kKoDbTypeText:
    case RTSTR:
    case RTDXF0: return Variant::ofText(node.resval.rstring ? node.resval.rstring : u"");
    case kKoDbTypeBinaryChunk: {
        const std::int16_t length = node.resval.rbinary.clen > 0 ? node.resval.rbinary.clen : 0;
        Variant bytes = Variant::arrayOf(VariantType::uint8, static_cast<std::size_t>(length));
        for (std::int16_t i = 0; i < length; ++i)
            bytes.elements[static_cast<std::size_t>(i)].integer = static_cast<std::uint8_t>(node.resval.rbinary.buf[i]);
        return bytes;
    }
    case kKoDbTypeHandle: {
        KoDbHandle handle;
        handle.copyFromOldType(reinterpret_cast<const std::uint8_t*>(node.resval.rlname));
        char16_t text[KoDbHandle::kTextCapacity];
        handle.getIntoAsciiBuffer(text);
        return Variant::ofText(text);
    }
    case kKoDbTypeHardOwnershipId:
    case kKoDbTypeSoftOwnershipId:
    case kKoDbTypeHardPointerId:
    case kKoDbTypeSoftPointerId:
    case RTENAME:
    case RTPICKS: {
        KoDbObjectId id;
        Variant pair = Variant::arrayOf(VariantType::int32, 2);
        if (kodbGetObjectId(id, node.resval.rlname) == Tarn::eOk)
            pair.elements[0].integer = koutGetObjectId32(id);
        return pair;
    }
    case RTPOINT: {
        Variant point = Variant::arrayOf(VariantType::real64, 2);
        point.elements[0].real = node.resval.rpoint[0];
        point.elements[1].real = node.resval.rpoint[1];
        return point;
    }
    case kKoDbTypePoint:
    case RT3DPOINT: {
        Variant point = Variant::arrayOf(VariantType::real64, 3);
        for (std::size_t i = 0; i < 3; ++i)
            point.elements[i].real = node.resval.rpoint[i];
        return point;
    }
    default: return Variant::ofError(static_cast<std::uint32_t>(kHresultInvalidArgument));
    }
}

} // namespace

std::int32_t VariantToResbuf(const Variant& codes, const Variant& values, resbuf*& chain, KoDbDatabase* database)
{
    if (!values.isArray() || !codes.isArray() || codes.elements.size() < values.elements.size())
        return kHresultInvalidArgument;
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    resbuf* head = nullptr;
    resbuf* last = nullptr;
    for (std::size_t i = 0; i < values.elements.size(); ++i) {
        const auto code = static_cast<std::int32_t>(codes.elements[i].integer);
        resbuf* node = koutNewRb(code);
        if (!node) {
            koutRelRb(head);
            return kHresultOutOfMemory;
        }
        (last ? last->rbnext : head) = node;
        last = node;
        const std::int32_t status = fill(*node, code, values.elements[i], database);
        if (status != kHresultOk) {
            koutRelRb(head);
            return status;
        }
    }
    chain = head;
    return kHresultOk;
}

std::int32_t ResbufToVariant(const resbuf* chain, Variant* types, Variant& values)
{
    if (!chain)
        return kHresultInvalidArgument;
    values = Variant::arrayOf(VariantType::variant, 0);
    if (types)
        *types = Variant::arrayOf(VariantType::int16, 0);
    for (const resbuf* node = chain; node; node = node->rbnext) {
        values.elements.push_back(element(*node));
        if (types)
            types->elements.push_back(Variant::ofInt16(node->restype));
    }
    return kHresultOk;
}

std::int32_t ValidateInputVariant(std::uint16_t elementType, const Variant& in, Variant& out)
{
    out = Variant{};
    Variant copy = in;
    copy.type = static_cast<std::uint16_t>(copy.type & ~kodb::platform::kVariantByReference);
    if (!copy.isArray() || (copy.type & kodb::platform::kVariantTypeMask) != elementType)
        return kHresultInvalidArgument;
    out = std::move(copy);
    return kHresultOk;
}

Tarn::ErrorStatus kodbFixKoDbEvalVariantType(std::int32_t& type)
{
    switch (type) {
    case RTNONE: type = KoDbEvalVariant::kNone; return Tarn::eOk;
    case RTREAL: type = KoDbEvalVariant::kReal; return Tarn::eOk;
    case RTPOINT: type = KoDbEvalVariant::kPoint2d; return Tarn::eOk;
    case RTSHORT: type = KoDbEvalVariant::kInt16; return Tarn::eOk;
    case RTSTR: type = KoDbEvalVariant::kText; return Tarn::eOk;
    case RTENAME: type = KoDbEvalVariant::kObjectId; return Tarn::eOk;
    case RT3DPOINT: type = KoDbEvalVariant::kPoint3d; return Tarn::eOk;
    case RTLONG: type = KoDbEvalVariant::kInt32; return Tarn::eOk;
    case KoDbEvalVariant::kNone:
    case KoDbEvalVariant::kText:
    case KoDbEvalVariant::kPoint2d:
    case KoDbEvalVariant::kPoint3d:
    case KoDbEvalVariant::kReal:
    case KoDbEvalVariant::kInt16:
    case KoDbEvalVariant::kObjectId: return Tarn::eOk;
    default: return Tarn::eInvalidInput;
    }
}
