// A protected drawing's road through a read and a save, and the database's security parameters.

#include "formats/security/protection.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/formats/security/passworded_file.h>
#include <kodb/formats/security/security_params.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/dbmod_changes.h"
#include "formats/security/security_object.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/file_state.h"

#include <openssl/crypto.h>

namespace kodb::security {

namespace {

// Whether the next read tries the caller's password upper-cased; every read sets it back. Thread rule: each
// thread's own, as the caller asks for mixed case on the thread that then reads.
thread_local bool gUpperCasePasswords = true;

/// The password test of an opened drawing file.
class PasswordedZsfFile final : public KoDbPasswordedFile
{
public:
    explicit PasswordedZsfFile(kodb::zsf::ZsfFileInt& file) : mFile(file) {}

    Tarn::ErrorStatus tryPassword(const char16_t* password) override
    {
        if (!password)
            return Tarn::eSecErrorDecryptingData;
        std::shared_ptr<CipherSession> session;
        const Tarn::ErrorStatus status = testPassword(mFile, password, session);
        if (status == Tarn::eOk)
            mSession = std::move(session);
        // A damaged security stream tells no more than a wrong password would.
        if (status != Tarn::eOk && status != Tarn::eSecErrorCipherNotSupported)
            return Tarn::eSecErrorDecryptingData;
        return status;
    }

    const char16_t* fileName() const override { return mFile.fileName(); }

    std::shared_ptr<CipherSession> takeSession() { return std::move(mSession); }

private:
    kodb::zsf::ZsfFileInt& mFile;
    std::shared_ptr<CipherSession> mSession;
};

} // namespace

Tarn::ErrorStatus openProtected(KoDbDatabase& database, kodb::zsf::ZsfFileInt& file, const char16_t* password)
{
    std::int32_t options = 0;
    if (gUpperCasePasswords)
        options |= KoDbHostApplicationServices::kPasswordUpperCase;
    gUpperCasePasswords = true;
    if (file.isXrefFile())
        options |= KoDbHostApplicationServices::kPasswordFromFile;
    PasswordedZsfFile passworded(file);
    const Tarn::ErrorStatus status = passworded.open(password, options);
    if (status == Tarn::eSecErrorCipherNotSupported)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            host->missingCryptoProviderMsg();
    if (status != Tarn::eOk)
        return status;
    std::unique_ptr<KoZsfSecurity> security = KoZsfSecurity::fromFile(passworded.takeSession());
    if (!security)
        return Tarn::eSecErrorDecryptingData;
    bool propertiesEncrypted = false;
    if (file.decipherStreams(*security, propertiesEncrypted) != Tarn::eOk)
        return Tarn::eSecErrorDecryptingData;
    // A drawing whose properties were encrypted keeps them so at its next save.
    if (propertiesEncrypted)
        security->addFlags(SecurityParams::kEncryptProperties);
    kodb::zsf::fileStateOf(database).security = std::move(security);
    return Tarn::eOk;
}

void resetPasswordCase()
{
    gUpperCasePasswords = true;
}

Tarn::ErrorStatus beginProtectedSave(KoDbDatabase& database, kodb::zsf::ZsfFileInt& file, const SecurityParams* params)
{
    kodb::zsf::DrawingFileState& state = kodb::zsf::fileStateOf(database);
    file.setSecurityFlags(0);
    file.setHeaderWord1C(0);
    const bool paged = file.layoutKind() == 3;
    if (params) {
        // What cannot be protected is refused rather than written in clear.
        if (!paged)
            return Tarn::eSecErrorEncryptingData;
        std::unique_ptr<KoZsfSecurity> security = KoZsfSecurity::make(*params);
        if (!security)
            return Tarn::eSecErrorEncryptingData;
        state.security = std::move(security);
    } else if (!paged) {
        // A format without protection was chosen: the drawing is saved, and goes on, in clear.
        state.security.reset();
        return Tarn::eOk;
    }
    if (!state.security)
        return Tarn::eOk;
    if (!file.pagedContainer())
        return Tarn::eUserBreak;
    if (state.security->encrypts()) {
        if (const Tarn::ErrorStatus status = file.setStreamCipher(state.security.get()); status != Tarn::eOk)
            return status;
        file.setSecurityFlags(1);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus finishProtectedSave(KoDbDatabase& database, kodb::zsf::ZsfFileInt& file)
{
    kodb::zsf::DrawingFileState& state = kodb::zsf::fileStateOf(database);
    KoZsfSecurity* security = state.security.get();
    if (!security || file.layoutKind() != 3)
        return Tarn::eOk;
    if (security->encrypts())
        if (const Tarn::ErrorStatus status = writeSecurityStream(file, *security); status != Tarn::eOk)
            return status;
    file.setSecurityFlags(security->encrypts() ? 1 : 0);
    if (!security->signs())
        return Tarn::eOk;
    const Tarn::ErrorStatus signedStatus = signFile(file, *security);
    Tarn::ErrorStatus answer = signedStatus;
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices()) {
        bool unused = false;
        answer = host->signingComplete(signedStatus, nullptr, unused);
    }
    // The file says it is signed only when it is; a host may still let the save stand unsigned.
    if (answer == Tarn::eOk && signedStatus == Tarn::eOk)
        file.setHeaderWord1C(1);
    return answer;
}

void endProtectedSave(kodb::zsf::ZsfFileInt& file)
{
    (void)file.setStreamCipher(nullptr);
}

} // namespace kodb::security

bool KoDbDatabase::setSecurityParams(const SecurityParams* params, bool markModified)
{
    if (!params)
        return false;
    std::unique_ptr<kodb::security::KoZsfSecurity> security = kodb::security::KoZsfSecurity::make(*params);
    // A refused record leaves the protection there was.
    if (!security)
        return false;
    kodb::zsf::fileStateOf(*this).security = std::move(security);
    if (markModified)
        (void)kodb::changeDbmod(this, 1);
    return true;
}

SecurityParams* KoDbDatabase::cloneSecurityParams()
{
    kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(*this);
    if (!state || !state->security)
        return nullptr;
    return state->security->copyParams();
}

void KoDbDatabase::disposeSecurityParams(SecurityParams* params)
{
    if (!params)
        return;
    const char16_t* texts[] = {params->password,
                               params->providerName,
                               params->certificateSubject,
                               params->certificateIssuer,
                               params->certificateSerialNumber,
                               params->comment,
                               params->timeServer};
    for (const char16_t* text : texts)
        if (text) {
            // The password goes from memory as it goes from the record.
            std::u16string_view view(text);
            OPENSSL_cleanse(const_cast<char16_t*>(text), view.size() * sizeof(char16_t));
            delete[] text;
        }
    delete params;
}

void kodbUseMixedCasePswd()
{
    kodb::security::gUpperCasePasswords = false;
}
