#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// Writes the database as an exchange file of the 2004 series (version 25) or the 2000 series (version 23),
/// without a preview. precision is the number of decimals of reals in a text file (0 to 16), or -1 for a binary
/// file; anything else is eInvalidInput. The file is written beside the target and renamed over it, so that a
/// failed write leaves the file that was there.
KODB_API Tarn::ErrorStatus kodbZtxOutAs2004(KoDbDatabase* database, const char16_t* fileName, std::int32_t precision);
KODB_API Tarn::ErrorStatus kodbZtxOutAs2000(KoDbDatabase* database, const char16_t* fileName, std::int32_t precision);
/// A release 12 exchange file: text with reals of `precision` decimals (0 to 16), or binary for -1. Entities of
/// classes that release lacks are written as what they explode into. eInvalidInput for no database or name.
KODB_API Tarn::ErrorStatus kodbZtxOutAsR12(KoDbDatabase* database, const char16_t* fileName, std::int32_t precision);
/// The same for any version of 18 and later that has a version name, with its maintenance release.
KODB_API Tarn::ErrorStatus kodbZtxOutAsVersion(KoDbDatabase* database, const char16_t* fileName, std::int32_t precision,
                                               KoDb::KoDbZsfVersion version,
                                               KoDb::MaintenanceReleaseVersion maintenance,
                                               bool saveThumbnailImage = false);

/// The preview that an exchange file carries, without reading the drawing: a block of `size` bytes that the caller
/// frees with std::free. eNoFileName for a null name, the opening's status, eNoThumbnailBitmap when there is none.
KODB_API Tarn::ErrorStatus kodbGetThumbnailBitmapFromZtxFile(const char16_t* fileName, void*& bitmap,
                                                             std::uint32_t& size);

/// The message of the last exchange read of this thread that failed: the file, the status by name and meaning,
/// and what went wrong and where, such as "The exchange file a.ztx cannot be read: eInvalidZtxCode (...). A group
/// code is no number on line 1". Empty after a read that succeeded.
KODB_API const char16_t* kodbLastZtxReadMessage();
