// The composition reactor of multi-line attributes: decomposed for every drawing file written, put back together
// after every read.

#include "operations/composition/multiline_attribute_composition.h"

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/text/attributes/attribute.h>

#include "operations/composition/class_filtered_reactor.h"
#include "text/attributes/attribute_imp.h"

namespace {

class MultilineCompositionReactor : public kodb::ClassFilteredCompositionReactor
{
public:
    bool decomposesClass(KoRxClass* objectClass) const override
    {
        return objectClass && (objectClass->isDerivedFrom(KoDbAttribute::desc()) ||
                               objectClass->isDerivedFrom(KoDbAttributeDefinition::desc()));
    }
    Tarn::ErrorStatus decomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet& set,
                                      KoArray<KoDbObjectId>&) override
    {
        KoDbImpAttribute* a = kodb::attributes::implementationOf(object);
        if (!a || !a->isMultiline() || object->isErased() || object->ownerId().isNull())
            return Tarn::eOk;
        if (kodb::attributes::decomposeForOlderFormat(*a) == Tarn::eOk)
            (void)set.add(object->objectId());
        return Tarn::eOk;
    }
    Tarn::ErrorStatus recomposeObject(KoDbDatabase*, KoDbObject* object, KoDbRecompositionSet&) override
    {
        if (KoDbImpAttribute* a = kodb::attributes::implementationOf(object))
            (void)kodb::attributes::recomposeMTextAttribute(*a);
        return Tarn::eOk;
    }
};

} // namespace

KoDbCompositionReactor* kodb::attributes::multilineCompositionReactor()
{
    // Never destroyed: the library's teardown, which runs after the destructors of statics, still names it.
    // Thread rule: made once, as C++ makes function statics, and registered as the library starts.
    static auto* const reactor = new MultilineCompositionReactor;
    return reactor;
}
