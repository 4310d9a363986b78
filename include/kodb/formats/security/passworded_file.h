#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// Finds the password that opens a protected drawing: the caller's, then those that opened other drawings in this
/// process (the host's password cache), then the host's prompt, as long as the user answers with wrong ones.
class KODB_API KoDbPasswordedFile
{
public:
    static constexpr std::uint32_t kLongestPassword = 260;

    virtual ~KoDbPasswordedFile() = default;

    /// Tries the password (null to ask the user). options is a KoDbHostApplicationServices::PasswordOptions set:
    /// with kPasswordUpperCase the caller's password is tried upper-cased; every bit passes on to the host.
    /// eOk when a password opened the file; eNoKoDbHostApplication without a host; eInvalidInput for a password
    /// longer than 260 characters; eSecErrorDecryptingData when no password fitted, the caller's was wrong (the
    /// user is then not asked) or the user cancelled; any other status of a test.
    Tarn::ErrorStatus open(const char16_t* password, std::int32_t options);

    /// eOk when the password opens the file, eSecErrorDecryptingData when it does not, another status for other
    /// failures.
    virtual Tarn::ErrorStatus tryPassword(const char16_t* password) = 0;
    /// The name to show the user when asking for the password.
    virtual const char16_t* fileName() const = 0;
};
