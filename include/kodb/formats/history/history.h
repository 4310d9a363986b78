#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// The history a drawing keeps of its saves and of the changes of its objects, written into its paged drawing
/// files (versions 25 and 27). Bit 0 of the control word keeps it; bits 0 to 2 together also make a mode: in
/// mode 3 a save switches the word to mode 5, and the next save labels the record that save left, starts a new
/// one and switches back to mode 1. Unlabeled saves after the third go on rewriting one record.

/// The control word; 0 for a null database.
KODB_API std::uint32_t kodbiGetSaveHistCtl(const KoDbDatabase* database);
/// Replaces the control word; a change of bit 0 makes the next save a full one.
KODB_API void kodbiSetSaveHistCtl(KoDbDatabase* database, std::uint32_t word);
/// Labels the next save's record, or not: a labeled record is kept, the next save starts another.
KODB_API void kodbiSetSaveIsLabeled(KoDbDatabase* database, bool labeled);
/// The text an application gave the next save, by its GUID (16 bytes); empty when none.
KODB_API Tarn::ErrorStatus kodbiGetSaveAppInfo(KoDbDatabase* database, const std::uint8_t (&guid)[16], char16_t* text,
                                               std::uint32_t length);
/// Gives the next save an application's text, by its GUID.
KODB_API Tarn::ErrorStatus kodbiSetSaveAppInfo(KoDbDatabase* database, const std::uint8_t (&guid)[16],
                                               const char16_t* text);
/// Drops the applications' texts; false for a null database.
KODB_API bool kodbResetAppInfo(KoDbDatabase* database);
/// Writes the drawing's history as text into the file (replacing it): the last save's applications, every
/// object with the node of its latest change record, then the whole history one value a line. eInvalidInput for
/// a null database or name; eNotApplicable when the drawing keeps no history.
KODB_API Tarn::ErrorStatus kodbiDumpSaveHistory(KoDbDatabase* database, const char16_t* fileName);
