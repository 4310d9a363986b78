// Finding the password of a protected drawing: given, cached or asked for.

#include <kodb/formats/security/passworded_file.h>
#include <kodb/platform/text/characters.h>
#include <kodb/runtime/host/host_services.h>

#include "runtime/host/host_state.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string>

namespace {

// Passwords are wiped from the stack before it is given back.
struct WipedBuffer
{
    // The extra unit holds the terminator: as the array starts as zeros, a text of up to
    // kLongestPassword units copied in stays terminated.
    char16_t units[KoDbPasswordedFile::kLongestPassword + 1] = {};
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory about to die.
    ~WipedBuffer() { OPENSSL_cleanse(units, sizeof units); }
};

} // namespace

Tarn::ErrorStatus KoDbPasswordedFile::open(const char16_t* password, std::int32_t options)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host)
        return Tarn::eNoKoDbHostApplication;
    kodb::PasswordCache& cache = host->passwordCache();
    WipedBuffer given;
    if (password) {
        const std::u16string_view text(password);
        if (text.size() > kLongestPassword)
            return Tarn::eInvalidInput;
        text.copy(given.units, text.size());
        // KoZsfSecurity::make stores its password upper-cased, so "Abc1" has to be tried as "ABC1"
        // to match such a drawing.
        if (options & KoDbHostApplicationServices::kPasswordUpperCase)
            for (std::size_t i = 0; i < text.size(); ++i)
                given.units[i] = kodb::text::toUpper(given.units[i]);
        password = given.units;
    }
    Tarn::ErrorStatus status = tryPassword(password);
    // Only a wrong password is worth another try; a cipher the build lacks, for instance, would
    // refuse the next password too.
    if (status != Tarn::eSecErrorDecryptingData) {
        // What is remembered is the form that worked, upper-cased if the options asked for it.
        if (status == Tarn::eOk && password && *password)
            cache.remember(password);
        return status;
    }
    // An explicit empty password gets one try, with neither the cache nor the host consulted.
    if (password && !*password)
        return Tarn::eSecErrorDecryptingData;
    if (!cache.empty()) {
        cache.cursor = -1;
        for (std::size_t i = 0; i < cache.size(); ++i) {
            // A terminated copy for the test, wiped as it goes.
            WipedBuffer cached;
            const std::u16string_view text = cache.at(i);
            text.copy(cached.units, std::min<std::size_t>(text.size(), kLongestPassword));
            status = tryPassword(cached.units);
            if (status == Tarn::eOk) {
                host->usedPasswordFromCacheMsg(fileName());
                return Tarn::eOk;
            }
        }
        if (status != Tarn::eSecErrorDecryptingData)
            return status;
    }
    // Only a null password leads to the prompt; a given one that failed ends here, after the
    // cache.
    if (password)
        return Tarn::eSecErrorDecryptingData;
    WipedBuffer typed;
    status = Tarn::eSecErrorDecryptingData;
    // Asks again after each wrong password, until one is accepted, another error comes up or the
    // host declines.
    while (status == Tarn::eSecErrorDecryptingData) {
        typed.units[0] = 0;
        if (!host->getPassword(fileName(), options, typed.units, kLongestPassword))
            return Tarn::eSecErrorDecryptingData;
        // Ends the text within the buffer whatever the host wrote there.
        typed.units[kLongestPassword] = 0;
        status = tryPassword(typed.units);
    }
    if (status == Tarn::eOk && typed.units[0])
        cache.remember(typed.units);
    return status;
}
