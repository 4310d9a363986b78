#include "runtime/host/language_module.h"

#include "runtime/host/fatal.h"
#include "runtime/host/messages.h"

#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/host/language.h>

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kodb {
namespace {

using ResourceString = const char16_t* (*)(std::int32_t);

struct LanguageModule
{
    platform::Module module;
    ResourceString text = nullptr;
};

// Messages are looked up on any thread, the library's own workers too, while loading and unloading are the engine's.
// Readers take the loaded module without a lock; a load or unload, and the first lookup's search for the default
// module, go one at a time under gLoading. A module that gives way is kept, not freed, until the unload: a
// text that a reader took from it stays valid, as the header promises, until then.
// Held by pointer: the library's teardown runs after the destructors of function statics may have run.
std::atomic<LanguageModule*> gLoaded{nullptr};
// The default module is looked for once: a missing one is not sought again at every message, which would search
// the file system each time. Loading or unloading a module explicitly lets it be sought again.
std::atomic<bool> gDefaultSought{false};

std::mutex& loadingLock()
{
    static auto* lock = new std::mutex; // never destroyed, like the modules it guards
    return *lock;
}

// The modules that a later load replaced, freed by the unload.
std::vector<LanguageModule*>& replaced()
{
    static auto* modules = new std::vector<LanguageModule*>;
    return *modules;
}

// Under the loading lock.
bool loadLocked(std::u16string_view name)
{
    auto candidate = std::make_unique<LanguageModule>();
    if (candidate->module.load(name) != platform::SystemError::success)
        return false;
    candidate->text = reinterpret_cast<ResourceString>(candidate->module.entry("kodbResourceString"));
    // A module without the marker string is not a language module.
    if (!candidate->text || !candidate->text(static_cast<std::int32_t>(msg::languageName)))
        return false;
    if (LanguageModule* before = gLoaded.exchange(candidate.release(), std::memory_order_acq_rel))
        replaced().push_back(before);
    gDefaultSought.store(false, std::memory_order_release);
    return true;
}

std::int32_t appendPiece(void* context, const char16_t* text, std::uint32_t count)
{
    static_cast<std::u16string*>(context)->append(text, count);
    return 0;
}

std::u16string formatted(MessageId id, va_list& args)
{
    std::u16string out;
    (void)_fmtout(appendPiece, &out, messageText(id), args);
    return out;
}

} // namespace

bool loadLanguageModule(std::u16string_view name)
{
    std::lock_guard guard(loadingLock());
    return loadLocked(name);
}

void unloadLanguageModule()
{
    std::lock_guard guard(loadingLock());
    delete gLoaded.exchange(nullptr, std::memory_order_acq_rel);
    for (LanguageModule* before : replaced())
        delete before;
    replaced().clear();
    gDefaultSought.store(false, std::memory_order_release);
}

const char16_t* messageText(MessageId id)
{
    LanguageModule* loaded = gLoaded.load(std::memory_order_acquire);
    if (!loaded) {
        // Threads that meet here search once: the first loads, the others wait for it and find what it loaded.
        std::lock_guard guard(loadingLock());
        if (!gLoaded.load(std::memory_order_acquire) && !gDefaultSought.load(std::memory_order_acquire)) {
            gDefaultSought.store(true, std::memory_order_release);
            (void)loadLocked(kDefaultLanguageModule);
        }
        loaded = gLoaded.load(std::memory_order_acquire);
    }
    const char16_t* text = loaded ? loaded->text(static_cast<std::int32_t>(id)) : nullptr;
    return text ? text : u"";
}

std::u16string formatMessage(MessageId id, ...)
{
    va_list args;
    va_start(args, id);
    std::u16string out = formatted(id, args);
    va_end(args);
    return out;
}

void printMessage(MessageId id, ...)
{
    va_list args;
    va_start(args, id);
    const std::u16string out = formatted(id, args);
    va_end(args);
    hostPrint(out);
}

} // namespace kodb

bool loadResourceString(KoString& text, std::uint32_t id)
{
    const char16_t* found = kodb::messageText(static_cast<kodb::MessageId>(id));
    text = found;
    return *found != 0;
}

const void* kodbResourceHandle()
{
    return kodb::gLoaded.load(std::memory_order_acquire);
}

void kodbFail(std::int32_t code)
{
    kodb::printMessage(kodb::msg::libraryFailure, code);
}
