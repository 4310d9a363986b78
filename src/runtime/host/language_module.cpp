#include "runtime/host/language_module.h"

#include "runtime/host/fatal.h"
#include "runtime/host/messages.h"

#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/host/language.h>

#include <cstdarg>
#include <memory>
#include <string>

namespace kodb {
namespace {

using ResourceString = const char16_t* (*)(std::int32_t);

struct LanguageModule
{
    platform::Module module;
    ResourceString text = nullptr;
};

// Held by pointer: the library's teardown runs after the destructors of function statics may have run.
LanguageModule* gLoaded = nullptr;
// The default module is looked for once: a missing one is not sought again at every message, which would search
// the file system each time. Loading or unloading a module explicitly lets it be sought again.
bool gDefaultSought = false;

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
    auto candidate = std::make_unique<LanguageModule>();
    if (candidate->module.load(name) != platform::SystemError::success)
        return false;
    candidate->text = reinterpret_cast<ResourceString>(candidate->module.entry("kodbResourceString"));
    // A module without the marker string is not a language module.
    if (!candidate->text || !candidate->text(static_cast<std::int32_t>(msg::languageName)))
        return false;
    delete gLoaded;
    gLoaded = candidate.release();
    gDefaultSought = false;
    return true;
}

bool hasLanguageModule()
{
    return gLoaded != nullptr;
}

void unloadLanguageModule()
{
    delete gLoaded;
    gLoaded = nullptr;
    gDefaultSought = false;
}

const char16_t* messageText(MessageId id)
{
    if (!gLoaded && !gDefaultSought) {
        gDefaultSought = true;
        (void)loadLanguageModule(kDefaultLanguageModule);
    }
    const char16_t* text = gLoaded ? gLoaded->text(static_cast<std::int32_t>(id)) : nullptr;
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
    return kodb::gLoaded;
}

void kodbFail(std::int32_t code)
{
    kodb::printMessage(kodb::msg::libraryFailure, code);
}
