#include "runtime/classes/kernel_classes.h"

#include "runtime/classes/imp_class.h"
#include "runtime/classes/imp_dictionary.h"
#include "runtime/classes/imp_set.h"
#include "runtime/classes/protocol_reactors.h"
#include "runtime/classes/runtime_state.h"
#include "runtime/modules/imp_dynamic_linker.h"
#include "runtime/modules/managed_host.h"

#include <kodb/runtime/classes/rx_event.h>
#include <kodb/runtime/classes/rx_kernel.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/classes/rx_text_string.h>
#include <kodb/runtime/modules/rx_app_registry.h>
#include <kodb/runtime/modules/rx_gen_hand.h>

namespace kodb {

KoRxKernel* newKoRxKernel();

namespace {

struct KernelServices
{
    KoRxGenTypedDictionary* services = nullptr;
    KoRxKernel* kernel = nullptr;
    KoRxImpDynamicLinker* linker = nullptr;
    KoRxImpProtocolReactorManagerFactory* reactorManagers = nullptr;
};

// Thread rule: made and emptied as the class system starts and ends; read by any thread between.
KernelServices& kernelServices()
{
    static KernelServices services;
    return services;
}

} // namespace

// The order of the class system's own classes is fixed; a child may come before its parent, since classes meet
// their parents only when the hierarchy is built.
void registerKernelClasses()
{
    KoRxObject::rxInit();
    KoRxClass::rxInit();
    KoRxDictionary::rxInit();
    KoRxDictionaryIterator::rxInit();
    KoRxDLinkerReactor::rxInit();
    KoRxDynamicLinker::rxInit();
    KoRxIterator::rxInit();
    KoRxKernel::rxInit();
    KoRxService::rxInit();
    KoRxSet::rxInit();
    KoRxTextString::rxInit();
    KoRxImpClass::rxInit();
    KoRxImpDictionary::rxInit();
    KoRxImpDictionaryIterator::rxInit();
    KoRxImpDynamicLinker::rxInit();
    KoRxImpSet::rxInit();
    KoRxImpSetIterator::rxInit();
    KoRxGenHand::rxInit();
    KoRxGenLinkedList::rxInit();
    KoRxGenLinkedListIterator::rxInit();
    KoRxGenTableEntry::rxInit();
    KoRxGenTypedDictionary::rxInit();
    KoRxGenTypedSet::rxInit();
    KoRxEvent::rxInit();
    KoRxEventReactor::rxInit();
    KoRxProtocolReactor::rxInit();
    KoRxProtocolReactorIterator::rxInit();
    KoRxProtocolReactorList::rxInit();
    KoRxProtocolReactorListIterator::rxInit();
    KoRxProtocolReactorManager::rxInit();
    KoRxProtocolReactorManagerFactory::rxInit();
}

void startKernelServices()
{
    RuntimeState& state = runtimeState();
    KernelServices& kernel = kernelServices();
    kernel.linker = new KoRxImpDynamicLinker;
    (void)state.registry->setAt(u"DynamicLinker", kernel.linker);
    kernel.services = new KoRxGenTypedDictionary(KoRxService::desc());
    (void)state.registry->setAt(u"ServiceDictionary", kernel.services);
    kernel.kernel = newKoRxKernel();
    (void)kernel.linker->registerService(u"KernelServices", kernel.kernel);
    kernel.reactorManagers = new KoRxImpProtocolReactorManagerFactory;
    (void)kernel.linker->registerService(u"ProtocolReactorManager", kernel.reactorManagers);
}

void stopKernelServices()
{
    RuntimeState& state = runtimeState();
    KernelServices& kernel = kernelServices();
    if (kernel.linker)
        kernel.linker->unloadAllModules(true);
    resetTarnAppRegistryImp();
    joinManagedBinding();
    if (kernel.services) {
        // The services belong to their providers; only the dictionary's hold on them ends here.
        while (kernel.services->numEntries() > 0) {
            std::unique_ptr<KoRxDictionaryIterator> first(kernel.services->newIterator(KoRx::kDictCollated));
            (void)kernel.services->remove(first->id());
        }
        (void)state.registry->remove(u"ServiceDictionary");
        delete kernel.services;
    }
    delete kernel.kernel;
    if (kernel.linker)
        (void)state.registry->remove(u"DynamicLinker");
    delete kernel.linker;
    delete kernel.reactorManagers;
    kernel = KernelServices{};
}

} // namespace kodb
