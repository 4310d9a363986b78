// The binary form of an evaluation value, shared by the expressions and the tables that store values.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point3d.h>

#include "parametric/evaluation/eval_expr_imp.h"

namespace kodb::evaluation {

Tarn::ErrorStatus writeValue(KoDbZsfFiler* filer, const KoDbEvalVariant& value)
{
    const std::int16_t type = value.type();
    (void)filer->writeInt16(type);
    switch (kodbGroupCodeToType(type)) {
    case kKoDbTypeReal: (void)filer->writeDouble(value.real()); break;
    case kKoDbTypeInt32: (void)filer->writeInt32(value.int32()); break;
    case kKoDbTypeInt16:
    case kKoDbTypeInt8: (void)filer->writeInt16(value.int16()); break;
    case kKoDbTypeText: (void)filer->writeString(value.text() ? value.text() : u""); break;
    case kKoDbTypePoint: (void)filer->writePoint3d(KoGePoint3d(value.x(), value.y(), value.z())); break;
    default: break;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus readValue(KoDbZsfFiler* filer, KoDbEvalVariant& value)
{
    std::int16_t type = KoDbEvalVariant::kNone;
    if (filer->readInt16(&type) != Tarn::eOk)
        return filer->filerStatus();
    value.clear();
    switch (kodbGroupCodeToType(type)) {
    case kKoDbTypeReal: {
        double real = 0.0;
        if (filer->readDouble(&real) == Tarn::eOk)
            value = real;
        break;
    }
    case kKoDbTypeInt32: {
        std::int32_t number = 0;
        if (filer->readInt32(&number) != Tarn::eOk)
            break;
        if (type == KoDbEvalVariant::kObjectId)
            value = KoDbObjectId();
        else
            value = number;
        break;
    }
    case kKoDbTypeInt16:
    case kKoDbTypeInt8: {
        std::int16_t number = 0;
        if (filer->readInt16(&number) == Tarn::eOk)
            value = number;
        break;
    }
    case kKoDbTypeText: {
        KoString text;
        if (filer->readString(text) == Tarn::eOk)
            value = text.kwszPtr() ? text.kwszPtr() : u"";
        break;
    }
    case kKoDbTypePoint: {
        KoGePoint3d point;
        if (filer->readPoint3d(&point) == Tarn::eOk)
            value = point;
        break;
    }
    default: break;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus readValue(KoDbZtxFiler* filer, KoDbEvalVariant& value)
{
    value.clear();
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus();
    switch (item.restype) {
    case KoDbEvalVariant::kText: value = item.resval.rstring ? item.resval.rstring : u""; break;
    case KoDbEvalVariant::kPoint3d:
        value = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        break;
    case KoDbEvalVariant::kReal: value = item.resval.rreal; break;
    case KoDbEvalVariant::kInt32: value = item.resval.rlong; break;
    default: break;
    }
    return filer->filerStatus();
}

} // namespace kodb::evaluation
