#include "runtime/classes/imp_class.h"
#include "runtime/classes/imp_dictionary.h"
#include "runtime/classes/kernel_classes.h"
#include "runtime/classes/runtime_state.h"

#include <kodb/runtime/classes/rx_system.h>

KoRxDictionary* korxSysRegistry()
{
    return kodb::runtimeState().registry;
}

KoRxDictionary* korxSysClasses()
{
    return kodb::runtimeState().classes;
}

void korxInitSystem()
{
    kodb::RuntimeState& state = kodb::runtimeState();
    if (state.registry)
        return;
    state.registry = new KoRxImpDictionary(0, false, false, false);
    state.classes = new KoRxImpDictionary(200, true, true, false);
    (void)state.registry->setAt(u"ClassDictionary", state.classes);
    KoRxImpClass::initClassPETable();
    kodb::registerKernelClasses();
    korxBuildClassHierarchy();
    kodb::startKernelServices();
}

void korxKillSystem()
{
    kodb::RuntimeState& state = kodb::runtimeState();
    if (!state.registry)
        return;
    kodb::stopKernelServices();
    KoRxImpClass::removeClassPETable();
    KoRxImpClass::delClasses();
    delete state.registry;
    state.registry = nullptr;
}
