/*
 * Works with handles of eight bytes, most significant byte first, and keeps a table that maps
 * handles of a file to handles of the database. Lookups start from a handle's last byte and follow
 * a chain of record indexes; add relies on translate to keep the file handles unique.
 */
#include <kodb/database/legacy/old_handles.h>
#include <kodb/foundation/strings/character_tests.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

int isnulhnd(const KoDbOldHandle handle)
{
    for (int i = 0; i < 8; ++i)
        if (handle[i] != 0)
            return 0;
    return 1;
}

void sethandle(KoDbOldHandle target, const KoDbOldHandle source)
{
    std::memcpy(target, source, 8);
}

// Byte 0 weighs most, so the first difference decides and the order is that of the handles as
// numbers.
int cmphandle(const KoDbOldHandle a, const KoDbOldHandle b)
{
    for (int i = 0; i < 8; ++i)
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    return 0;
}

// Fills the handle from the last digit leftwards, two digits to a byte: 1A3 puts 0xA3 in byte 7
// and 0x01 in byte 6. Empty text gives the null handle and success. More than 16 digits fail
// before the handle is touched, but a bad digit leaves it partly written.
int aschand(const char16_t* text, KoDbOldHandle handle)
{
    if (!text)
        return 0;
    while (*text == u' ')
        ++text;
    const std::u16string_view digits(text);
    if (digits.size() > 16)
        return 0;
    std::memset(handle, 0, 8);
    int position = 0; // digits from the right
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, ++position) {
        const char16_t c = *it;
        std::int32_t value = 0;
        if (!kodb::hexDigitValue(c, value))
            return 0;
        std::uint8_t& byte = handle[7 - position / 2];
        byte = static_cast<std::uint8_t>(byte | (position % 2 ? value << 4 : value));
    }
    return 1;
}

int str_to_ccode(const char16_t* text)
{
    if (!text)
        return -1;
    const std::u16string_view word(text);
    if (word == u"{")
        return 0;
    if (word == u"}")
        return 1;
    if (word == u"{POLY")
        return 2;
    return -1;
}

struct KoDbOldHandleTranslation::Table
{
    struct Record
    {
        std::array<std::uint8_t, 8> file;
        std::array<std::uint8_t, 8> database;
        std::uint64_t extra;
        // Index of the next record with the same last byte, or -1 at the end. An index stays right
        // when the vector grows and moves its contents.
        std::int64_t next;
    };
    std::array<std::int64_t, 256> heads;
    std::vector<Record> records;
};

KoDbOldHandleTranslation::KoDbOldHandleTranslation() : mTable(new Table)
{
    // 0 is the index of a real record, so an empty chain needs -1.
    mTable->heads.fill(-1);
}

KoDbOldHandleTranslation::~KoDbOldHandleTranslation()
{
    delete mTable;
}

namespace {

bool sameHandle(const std::array<std::uint8_t, 8>& a, const KoDbOldHandle b)
{
    return cmphandle(a.data(), b) == 0;
}

} // namespace

// The first mapping of a file handle stays: adding it again returns -1 and changes nothing.
int KoDbOldHandleTranslation::add(const KoDbOldHandle fileHandle, const KoDbOldHandle databaseHandle,
                                  std::uint64_t extra)
{
    KoDbOldHandle ignored;
    if (translate(fileHandle, ignored))
        return -1;
    Table::Record record{};
    std::memcpy(record.file.data(), fileHandle, 8);
    std::memcpy(record.database.data(), databaseHandle, 8);
    record.extra = extra;
    std::int64_t& head = mTable->heads[fileHandle[7]];
    record.next = head;
    // The size before push_back is the index that the new record gets.
    head = static_cast<std::int64_t>(mTable->records.size());
    mTable->records.push_back(record);
    return 0;
}

int KoDbOldHandleTranslation::translate(const KoDbOldHandle fileHandle, KoDbOldHandle databaseHandle) const
{
    for (std::int64_t at = mTable->heads[fileHandle[7]]; at >= 0; at = mTable->records[at].next) {
        const Table::Record& record = mTable->records[static_cast<std::size_t>(at)];
        if (sameHandle(record.file, fileHandle)) {
            std::memcpy(databaseHandle, record.database.data(), 8);
            return 1;
        }
    }
    return 0;
}

std::int64_t KoDbOldHandleTranslation::count() const
{
    return static_cast<std::int64_t>(mTable->records.size());
}
