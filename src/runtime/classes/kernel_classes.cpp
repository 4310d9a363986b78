#include "runtime/classes/kernel_classes.h"

#include "runtime/classes/imp_class.h"
#include "runtime/classes/imp_dictionary.h"

#include <kodb/runtime/classes/rx_text_string.h>

namespace kodb {

void registerKernelClasses()
{
    KoRxObject::rxInit();
    KoRxClass::rxInit();
    KoRxDictionary::rxInit();
    KoRxDictionaryIterator::rxInit();
    KoRxIterator::rxInit();
    KoRxTextString::rxInit();
    KoRxImpClass::rxInit();
    KoRxImpDictionary::rxInit();
    KoRxImpDictionaryIterator::rxInit();
    KoRxGenTypedDictionary::rxInit();
}

void startKernelServices() {}

void stopKernelServices() {}

} // namespace kodb
