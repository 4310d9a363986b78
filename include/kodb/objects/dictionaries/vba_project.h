#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <vector>

/// The macro project of the host's macro environment, kept as one opaque block of bytes.
class KODB_API KoDbVbaProject : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbVbaProject);

public:
    KoDbVbaProject();
    ~KoDbVbaProject() override;

    const std::vector<std::uint8_t>& data() const { return mData; }
    Tarn::ErrorStatus setData(const std::uint8_t* bytes, std::uint32_t size);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    std::vector<std::uint8_t> mData;
};

namespace DbVba {

/// Asks the host to load the module that runs macro projects, while the module-load control allows it.
KODB_API void tryToLoadApp();

} // namespace DbVba
