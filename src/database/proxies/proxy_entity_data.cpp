/*
 * Files a 4 by 4 matrix as a database object of its own, in the binary and in the exchange format.
 * The binary form is sixteen doubles, row by row; in the exchange form each element has its own
 * group code, so elements may come in any order. Both readers fill a local matrix and store it
 * only after the whole read has succeeded, so a failed read leaves the old transform in place.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/proxies/proxy_entity_data.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"

KORX_CONS_DEFINE_MEMBERS(KoDbProxyEntityData, KoDbObject, .drawingVersion = KoDb::kZsfR13,
                         .ztxName = u"KODB_PROXY_ENTITY_DATA", .appName = u"Plexibase Classes")

namespace {

// An element's code is 41 + 4 * row + column, which makes 56 the code of row 3, column 3.
constexpr std::int16_t kFirstEntryCode = 41;
constexpr std::int16_t kLastEntryCode = 56;

} // namespace

KoDbProxyEntityData::KoDbProxyEntityData() = default;
KoDbProxyEntityData::~KoDbProxyEntityData() = default;

const KoGeMatrix3d& KoDbProxyEntityData::transform() const
{
    assertReadEnabled();
    return mTransform;
}

void KoDbProxyEntityData::setTransform(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    mTransform = transform;
}

Tarn::ErrorStatus KoDbProxyEntityData::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoGeMatrix3d read;
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 4; ++column)
            (void)filer->readDouble(&read(row, column));
    // The results of the single reads are dropped, so the filer's status decides here whether the
    // matrix is taken.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    mTransform = read;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbProxyEntityData::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 4; ++column)
            (void)filer->writeDouble(mTransform(row, column));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbProxyEntityData::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbProxyEntityData"))
        return Tarn::eBadZtxSequence;
    // An element whose group does not come keeps the value that the matrix was constructed with.
    KoGeMatrix3d read;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        // The foreign group goes back to the filer before the error is returned, so it is not lost
        // to the next read.
        if (item.restype < kFirstEntryCode || item.restype > kLastEntryCode) {
            (void)filer->pushBackItem();
            return Tarn::eInvalidZtxCode;
        }
        // Code 46 gives index 5, and so row 1, column 1.
        const int index = item.restype - kFirstEntryCode;
        read(static_cast<unsigned>(index / 4), static_cast<unsigned>(index % 4)) = item.resval.rreal;
    }
    // The loop ends on the first status that is not eOk; the end of the data is the normal one,
    // and others are passed on.
    if (status != Tarn::eEndOfFile)
        return status;
    mTransform = read;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbProxyEntityData::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbProxyEntityData");
    // An identity matrix is left out unless the filer wants default values. The subclass marker
    // above is written in both cases, because ztxInFields refuses a record without it.
    if (mTransform != KoGeMatrix3d::kIdentity || filer->includesDefaultValues())
        for (unsigned row = 0; row < 4; ++row)
            for (unsigned column = 0; column < 4; ++column)
                (void)filer->writeDouble(static_cast<std::int16_t>(kFirstEntryCode + 4 * row + column),
                                         mTransform(row, column));
    return filer->filerStatus();
}
