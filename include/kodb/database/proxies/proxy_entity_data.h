#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/export.h>

/// The product of the transforms applied to a proxy entity, kept in the entity's extension dictionary under
/// "TARN_PROXY_DATA": when the entity is an object of its real class again, the transform is applied to it.
class KODB_API KoDbProxyEntityData : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbProxyEntityData);

public:
    /// The key of the entry in the entity's extension dictionary.
    static constexpr const char16_t* kKey = u"TARN_PROXY_DATA";

    KoDbProxyEntityData();
    ~KoDbProxyEntityData() override;

    /// The identity until the first transform.
    const KoGeMatrix3d& transform() const;
    void setTransform(const KoGeMatrix3d& transform);

    /// Binary: the 16 entries in row order. Exchange: the subclass marker, then groups 41 to 56 in row order,
    /// the identity written only when the filer asks for default values; reading takes them in any order and
    /// refuses another code with eInvalidZtxCode.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoGeMatrix3d mTransform;
};
