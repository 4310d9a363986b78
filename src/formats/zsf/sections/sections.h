#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbZsfFiler;

namespace kodb::zsf {

/// The fixed markers of the sections framed by sentinels.
extern const std::uint8_t kHeaderSentinel[16];
extern const std::uint8_t kClassesSentinel[16];

/// Frames a section: the start sentinel, the byte count (32-bit), the data, a CRC-16 over count and data, and the
/// sentinel with every byte inverted.
std::vector<std::uint8_t> frameSection(const std::uint8_t (&sentinel)[16], const std::vector<std::uint8_t>& data);
/// The data of a framed section. eZsfSentinelDoesNotMatch for either sentinel, eZsfCRCDoesNotMatch for a wrong
/// check while checks are asked for, eEndOfFile when the count passes the section.
Tarn::ErrorStatus unframeSection(const std::uint8_t (&sentinel)[16], const std::vector<std::uint8_t>& section,
                                 bool checkCrc, std::vector<std::uint8_t>& data);

/// The header section of a database for a format version: the variables in a bit stream (from the 2007 format
/// on with their strings in a block of their own and their references behind), the save stamp, framed. The
/// header hands the references it filed to the filer it is written for, when one is given that takes
/// references: a file filer only the non-null ownership references, any other all of them.
Tarn::ErrorStatus writeHeaderSection(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                     std::vector<std::uint8_t>& section, KoDbZsfFiler* outer = nullptr);
/// Reads the header section into the database's header; the save stamp is read and checked when it is there.
Tarn::ErrorStatus readHeaderSection(KoDbDatabase& database, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                    const std::vector<std::uint8_t>& section, bool checkCrc);

/// The 16-byte key of the save stamp's cipher: the setting "SaveStampKey" (binary) of the key "Drawing Files"
/// of the user's settings when it holds 16 bytes, else the library's own.
void saveStampKey(std::uint8_t (&key)[16]);
/// Enciphers or deciphers the four stamp words as one cipher block.
void cipherStamp(std::uint16_t (&words)[4], bool encipher);

} // namespace kodb::zsf
