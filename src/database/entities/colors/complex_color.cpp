#include <kodb/database/entities/complex_color.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "foundation/colors/entity_color_forwarders.h"
#include "foundation/strings/text_copy.h"

#include <string_view>

KORX_CONS_DEFINE_MEMBERS(KoCmComplexColor, KoZoVObject)

namespace {

constexpr std::int16_t kIndexGroup = 62;
constexpr std::u16string_view kDescription = u"Tarnkit Color Index";

} // namespace

KoCmComplexColor::~KoCmComplexColor() = default;

Tarn::ErrorStatus KoCmComplexColor::copyFrom(const KoRxObject* other)
{
    const KoCmComplexColor* source = cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    mReferences = source->mReferences;
    mColor = source->mColor;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoCmComplexColor::audit(KoDbAuditInfo*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoCmComplexColor::zsfInFields(KoDbZsfFiler* filer)
{
    (void)KoZoVObject::zsfInFields(filer);
    std::uint16_t index = 0;
    const Tarn::ErrorStatus status = filer->readUInt16(&index);
    if (status == Tarn::eOk)
        (void)mColor.setColorIndex(static_cast<std::int16_t>(index)); // an index of no meaning leaves the colour
    return status;
}

Tarn::ErrorStatus KoCmComplexColor::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)KoZoVObject::zsfOutFields(filer);
    return filer->writeUInt16(static_cast<std::uint16_t>(colorIndex()));
}

Tarn::ErrorStatus KoCmComplexColor::ztxInFields(KoDbZtxFiler* filer)
{
    resbuf item{};
    const Tarn::ErrorStatus status = filer->readResBuf(&item);
    if (status != Tarn::eOk)
        return status;
    if (item.restype != kIndexGroup)
        return Tarn::eInvalidZtxCode;
    (void)mColor.setColorIndex(item.resval.rint);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoCmComplexColor::ztxOutFields(KoDbZtxFiler* filer) const
{
    return filer->writeInt16(kIndexGroup, colorIndex());
}

KoCmComplexColor* KoCmComplexColor::incReference()
{
    ++mReferences;
    return this;
}

void KoCmComplexColor::decReference()
{
    --mReferences;
}

Tarn::ErrorStatus KoCmComplexColor::getDescription(char16_t*& text) const
{
    text = kodb::newTextCopy(kDescription);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoCmComplexColor::getExplanation(char16_t*& text) const
{
    text = kodb::newTextCopy(kDescription);
    return Tarn::eOk;
}

KODB_ENTITY_COLOR_FORWARDERS(KoCmComplexColor, mColor)

bool KoCmComplexColor::isByLayer() const
{
    return mColor.isByLayer() || (mColor.isByTCI() && mColor.colorIndex() == KoCmEntityColor::kACIbyLayer);
}

bool KoCmComplexColor::isByBlock() const
{
    return mColor.isByBlock() || (mColor.isByTCI() && mColor.colorIndex() == KoCmEntityColor::kACIbyBlock);
}

bool KoCmComplexColor::isForeground() const
{
    return mColor.isForeground() || (mColor.isByTCI() && mColor.colorIndex() == KoCmEntityColor::kACIforeground);
}

Tarn::ErrorStatus KoCmComplexColor::setColor(std::uint32_t color)
{
    return mColor.setColor(color);
}

std::int16_t KoCmComplexColor::colorIndex() const
{
    return mColor.colorIndex();
}

Tarn::ErrorStatus KoCmComplexColor::setColorIndex(std::int16_t index)
{
    if (index < 0 || index > KoCmEntityColor::kACIbyLayer)
        return Tarn::eOutOfRange;
    return mColor.setColorIndex(index);
}
