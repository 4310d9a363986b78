/*
 * Hands the filing of an object's per-context data to the protocol extension of its class, for
 * writing and reading alike, once the fields before it went well.
 */
#include "objects/scales/context_data_filing.h"

#include <kodb/objects/scales/object_context_pe.h>

namespace kodb {

Tarn::ErrorStatus zsfOutContextData(const KoDbObject* object, KoDbZsfFiler* filer, Tarn::ErrorStatus common)
{
    if (common != Tarn::eOk)
        return common;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    return pe ? pe->zsfOutContextData(object, filer) : Tarn::eOk;
}

Tarn::ErrorStatus zsfInContextData(KoDbObject* object, KoDbZsfFiler* filer, ContextExtension extension,
                                   Tarn::ErrorStatus common)
{
    if (common != Tarn::eOk)
        return common;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    // Nothing is read from the filer here, which matches a writer that filed nothing for want of
    // an extension.
    if (!pe)
        return extension == ContextExtension::kRequired ? Tarn::eZsfObjectImproperlyRead : Tarn::eOk;
    return pe->zsfInContextData(object, filer);
}

} // namespace kodb
