#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbDatabase;
struct SecurityParams;

namespace kodb::zsf {
class ZsfFileInt;
}

namespace kodb::security {

/// Proves the password of a protected drawing (the caller's, a cached one or one the host asks for) and makes
/// its streams readable; the database keeps the protection for its next save. Every failure but a cipher this
/// build lacks is eSecErrorDecryptingData.
Tarn::ErrorStatus openProtected(KoDbDatabase& database, kodb::zsf::ZsfFileInt& file, const char16_t* password);

/// Makes the next read try the caller's password upper-cased again; every read ends with it.
void resetPasswordCase();

/// Sets the save up to encrypt as the parameters ask, or as the database's protection does when they are null.
/// eSecErrorEncryptingData when parameters are refused or the file's layout cannot carry protection; the
/// database's protection is then unchanged.
Tarn::ErrorStatus beginProtectedSave(KoDbDatabase& database, kodb::zsf::ZsfFileInt& file, const SecurityParams* params);
/// Writes the security stream and the signature once every other stream is written; the file header is
/// written after it.
Tarn::ErrorStatus finishProtectedSave(KoDbDatabase& database, kodb::zsf::ZsfFileInt& file);
/// Lets go of what the save of the file was given.
void endProtectedSave(kodb::zsf::ZsfFileInt& file);

} // namespace kodb::security
