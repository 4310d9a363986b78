#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// An 8-byte handle of an old-release drawing, most significant byte first; all zero is the null handle.
using KoDbOldHandle = std::uint8_t[8];

/// 1 for the null handle, else 0.
KODB_API int isnulhnd(const KoDbOldHandle handle);
KODB_API void sethandle(KoDbOldHandle target, const KoDbOldHandle source);
/// Orders two handles byte by byte from the first: 1 when a comes after b, -1 when before, 0 when equal.
KODB_API int cmphandle(const KoDbOldHandle a, const KoDbOldHandle b);
/// Parses hexadecimal text (leading blanks skipped, either case) into a handle, right-aligned. 1 on success,
/// also for an empty text (the null handle); 0 for more than 16 digits or a character that is no digit.
KODB_API int aschand(const char16_t* text, KoDbOldHandle handle);

/// The code of an old block-structure text: 0 for "{", 1 for "}", 2 for "{POLY", -1 for any other.
KODB_API int str_to_ccode(const char16_t* text);

/// The translation of the handles of an old file into those given in the database, for one read. Lookups go by
/// the last byte of the file's handle, as the old table did.
class KODB_API KoDbOldHandleTranslation
{
public:
    KoDbOldHandleTranslation();
    ~KoDbOldHandleTranslation();
    KoDbOldHandleTranslation(const KoDbOldHandleTranslation&) = delete;
    KoDbOldHandleTranslation& operator=(const KoDbOldHandleTranslation&) = delete;

    /// -1 when the file's handle is there already, changing nothing; else 0.
    int add(const KoDbOldHandle fileHandle, const KoDbOldHandle databaseHandle, std::uint64_t extra = 0);
    /// 1 with the database's handle of the file's handle, 0 when it is not there.
    int translate(const KoDbOldHandle fileHandle, KoDbOldHandle databaseHandle) const;
    std::int64_t count() const;

private:
    struct Table;
    Table* mTable;
};
