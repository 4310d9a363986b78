#pragma once

#include <kodb/operations/composition/composition_manager.h>

class KoRxClass;

namespace kodb {

/// A composition reactor of the library whose decomposition of an object begins with a test of the object's
/// class. While every registered reactor is one of these, the object pass may leave an object unopened when no
/// reactor takes its class and opening it would change nothing.
class ClassFilteredCompositionReactor : public KoDbCompositionReactor
{
public:
    /// Whether decomposeObject may change or record an object of this class. It must answer true for every class
    /// whose objects decomposeObject does more than look at.
    virtual bool decomposesClass(KoRxClass* objectClass) const = 0;
};

} // namespace kodb
