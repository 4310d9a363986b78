// The filing of block elements.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/parametric/dynblocks/block_element.h>

#include "parametric/dynblocks/elements/element_imp.h"

Tarn::ErrorStatus KoDbBlockElement::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElement::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElement::ztxInFields(KoDbZtxFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElement::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}
