#include "runtime/classes/imp_class.h"
#include "runtime/classes/imp_dictionary.h"
#include "runtime/classes/runtime_state.h"
#include "runtime/host/fatal.h"
#include "runtime/modules/imp_dynamic_linker.h"
#include "runtime/modules/messages.h"

#include <kodb/platform/modules/module.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/modules/rx_gen_hand.h>
#include <kodb/runtime/modules/rx_procedural.h>

#include <memory>

bool KoRxImpDynamicLinker::unloadModule(const char16_t* name, bool asCmd)
{
    return unloadModuleEx(name, false, asCmd, false);
}

bool KoRxImpDynamicLinker::mayGoNow(const KoRxGenHand& record) const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    return record.busyCount() <= 0 && !(internal && internal->unloadMustWait());
}

bool KoRxImpDynamicLinker::unloadModuleEx(const char16_t* name, bool ignoreRefusal, bool asCmd, bool print)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    std::u16string local;
    if (!convertName(name, local))
        return false;
    bool addedExtension = false;
    std::u16string key = moduleKey(local.c_str(), &addedExtension);
    KoRxGenHand* record = recordByKey(key);
    if (!record && addedExtension) {
        key = moduleKey((local.substr(0, local.find(u'.')) + u".pbx").c_str());
        record = recordByKey(key);
    }
    if (!record) {
        if (print)
            kodb::printMessage(kodb::msg::moduleNotLoadedForUnload, key.c_str());
        return false;
    }
    if (record->isLocked()) {
        if (print)
            kodb::printMessage(kodb::msg::moduleLocked, key.c_str());
        return false;
    }
    if (!asCmd) {
        // A count of 0 means no program holds the module: nothing to let go of.
        if (record->apiCount() == 0)
            return false;
        if (record->apiRelease() != 0 || record->uiValue() == 1)
            return false;
        if (!mayGoNow(*record)) {
            record->apiAddRef();
            return false;
        }
    } else {
        if (!record->safeToUnloadFromUI()) {
            if (print)
                kodb::printMessage(kodb::msg::moduleHeldByProgram, key.c_str());
            return false;
        }
        if (!mayGoNow(*record))
            return false;
        record->uiRelease();
    }

    kodb::RuntimeState& state = kodb::runtimeState();
    ++state.unloadDepth;
    bool result = false;
    unloadRecord(*record, local.c_str(), asCmd, result, ignoreRefusal);
    if (internal && state.unloadDepth == 1) {
        const std::int32_t mode = internal->documentMode();
        bool anyNotAware = false;
        for (std::uint32_t id = 1; id <= mModules->highestId(); ++id)
            if (const KoRxGenHand* other = KoRxGenHand::cast(mModules->getAt(id)))
                anyNotAware = anyNotAware || !other->isMDIAware();
        if ((mode == 3 || mode == 2) && !anyNotAware)
            internal->setDocumentMode(mode == 3 ? 1 : 0, 1);
    }
    if (--state.unloadDepth == 0)
        clearDeletedClasses();
    return result;
}

void KoRxImpDynamicLinker::unloadRecord(KoRxGenHand& record, const char16_t* name, bool asCmd, bool& result,
                                        bool ignoreRefusal)
{
    const std::u16string fileName = record.FileName() ? record.FileName() : u"";
    notify(Receivers::all, &KoRxDLinkerReactor::rxAppWillBeUnloaded, fileName.c_str(), true);
    const bool agreed = sendAppMessage(name, KoRx::kUnload, nullptr, &record);
    if (!agreed && !ignoreRefusal) {
        if (asCmd)
            record.uiAddRef();
        else
            record.apiAddRef();
        notify(Receivers::all, &KoRxDLinkerReactor::rxAppUnloadAborted, fileName.c_str());
        result = false;
        return;
    }
    korx_releaseCmdObjects(&record);
    mFlags = 0;
    removeServicesOf(record);
    notify(Receivers::ordinary, &KoRxDLinkerReactor::rxAppUnloaded, fileName.c_str());
    notify(Receivers::monitors, &KoRxDLinkerReactor::rxAppUnloaded, fileName.c_str());
    mReleaseQueue.push_back(&record);
    if (kodb::runtimeState().unloadDepth == 1)
        releaseQueued();
    result = true;
}

void KoRxImpDynamicLinker::removeServicesOf(const KoRxGenHand& record)
{
    KoRxDictionary* registry = korxSysRegistry();
    KoRxDictionary* services = registry ? KoRxDictionary::cast(registry->getAt(u"ServiceDictionary")) : nullptr;
    if (!services)
        return;
    std::vector<std::u16string> doomed;
    std::unique_ptr<KoRxDictionaryIterator> walk(services->newIterator(KoRx::kDictCollated));
    for (; !walk->done(); walk->next()) {
        const KoRxService* service = KoRxService::cast(walk->object());
        const KoRxGenHand* provider = service ? KoRxGenHand::cast(service->getSysInfo()) : nullptr;
        if (provider && provider->getVal() == record.getVal())
            doomed.emplace_back(walk->key());
    }
    walk.reset();
    for (const std::u16string& key : doomed)
        delete services->remove(key.c_str());
}

// Libraries go only when the outermost unload ends, first queued first: a module that unloaded others from its
// unload message keeps them mapped until it has finished.
void KoRxImpDynamicLinker::releaseQueued()
{
    while (!mReleaseQueue.empty()) {
        KoRxGenHand* record = mReleaseQueue.front();
        mReleaseQueue.pop_front();
        if (!record) {
            kodb::hostPrint(ErrorString());
            continue;
        }
        const std::u16string key = moduleKey(record->FileName());
        if (mModules->getAt(key.c_str()) == record)
            (void)mModules->remove(key.c_str());
        else
            for (std::uint32_t id = 1; id <= mModules->highestId(); ++id)
                if (mModules->getAt(id) == record)
                    (void)mModules->remove(id);
        // The classes that the module defined go before its code does; those it left registered stop pointing
        // into it.
        clearDeletedClasses();
        if (KoRxDictionary* classes = korxSysClasses()) {
            std::unique_ptr<KoRxDictionaryIterator> walk(classes->newIterator(KoRx::kDictCollated));
            for (; !walk->done(); walk->next())
                if (KoRxImpClass* aClass = KoRxImpClass::cast(walk->object());
                    aClass && aClass->definingModule() == record)
                    aClass->forgetSlots();
        }
        if (std::unique_ptr<kodb::platform::Module> module = record->releaseModule())
            (void)module->unload();
        delete record;
        korx_clearRxCommand();
    }
}

void KoRxImpDynamicLinker::clearDeletedClasses()
{
    clearDeletedClassesArray();
}

void clearDeletedClassesArray()
{
    kodb::RuntimeState& state = kodb::runtimeState();
    const std::vector<KoRxClass*> deleted = std::move(state.deletedClasses);
    state.deletedClasses.clear();
    KoRxDictionary* classes = korxSysClasses();
    for (KoRxClass* aClass : deleted) {
        std::erase(state.newClasses, aClass);
        if (!classes)
            continue;
        try {
            const std::u16string name = aClass->name();
            delete classes->remove(name.c_str());
        } catch (...) {
            // A class whose removal fails stays; the unload goes on.
        }
    }
}

bool KoRxImpDynamicLinker::unloadApp(const char16_t* appName, bool asCmd)
{
    std::vector<std::u16string> keys;
    std::unique_ptr<KoRxDictionaryIterator> walk(mModules->newIterator(KoRx::kDictSorted));
    for (; !walk->done(); walk->next()) {
        const KoRxGenHand* record = KoRxGenHand::cast(walk->object());
        if (record && record->hasLogicalAppName(appName))
            keys.emplace_back(walk->key());
    }
    walk.reset();
    for (const std::u16string& key : keys)
        if (unloadModuleEx(key.c_str(), false, asCmd, false))
            return true;
    return false;
}

void KoRxImpDynamicLinker::unloadAllModules(bool force)
{
    gbKoRxShuttingDown = true;
    sendAllAppsMessage(KoRx::kShutDownNear);
    auto fileNames = [this] {
        std::vector<std::u16string> names;
        for (std::uint32_t id = 1; id <= mModules->highestId(); ++id)
            if (KoRxGenHand* record = KoRxGenHand::cast(mModules->getAt(id)))
                names.emplace_back(record->FileName() ? record->FileName() : u"");
        return names;
    };
    for (bool unloadedOne = true; unloadedOne;) {
        unloadedOne = false;
        for (const std::u16string& name : fileNames()) {
            if (KoRxGenHand* record = moduleHandlePtr(name.c_str()))
                record->setLocked(false);
            unloadedOne = unloadModuleEx(name.c_str(), force, true, false) || unloadedOne;
        }
    }
    for (const std::u16string& name : fileNames()) {
        if (KoRxGenHand* record = moduleHandlePtr(name.c_str())) {
            record->setLocked(false);
            record->setApiCount(1);
            record->uiRelease();
        }
        (void)unloadModuleEx(name.c_str(), force, false, false);
    }
    gbKoRxShuttingDown = false;
}
