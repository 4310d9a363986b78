#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <string>

class KoDbMText;

namespace kodb {

// The contents of an MText whose "TEXT" field gives them: the stored contents are the cache of the field's text.

/// The contents, brought up to date from the field first when they are empty or still hold field codes.
const std::u16string& contentsFromField(const KoDbMText& mtext);
/// After new contents were stored: a field present takes them as its code (a field left without child fields is
/// dissolved into its text), contents with a field code become a new field, others lose the field. The status of
/// the field's update, else eOk. With `plain` the contents are known to hold no field code.
Tarn::ErrorStatus contentsToField(KoDbMText& mtext, bool plain = false);
/// The contents become the field's text read for the contents (or for converting); with `removeChildless`, a
/// field without child fields is then removed. eKeyNotFound without the field.
Tarn::ErrorStatus updateContentsFromField(KoDbMText& mtext, bool converting, bool removeChildless);

/// Before the MText is written to a file: the contents are brought up to date from the field, whose code is set
/// again as a text field without the MText hearing of it, and the field records the checksum of the contents
/// written ("KOFD_FIELDTEXT_CHECKSUM", with `preR18` also "KOFD_PRER18_FIELDTEXT_CHECKSUM"), in the system's code
/// page when `multibyte`.
void recordMTextFieldChecksum(const KoDbMText& mtext, bool multibyte, bool preR18);
/// The same for a file that holds `written` in place of the contents.
void recordMTextFieldChecksum(const KoDbMText& mtext, const std::u16string& written, bool multibyte, bool preR18);
/// After the MText was read from a file: contents whose checksum matches none that the field recorded, nor that
/// of the field's text, were edited by a program that does not know fields and become the field's code. The
/// recorded checksums are taken off the field. Whether the MText has a field that recorded one.
bool checkMTextFieldChecksum(KoDbMText& mtext, bool multibyte);

} // namespace kodb
