#include <kodb/foundation/strings/code_page.h>

#include <mutex>

namespace {

constexpr char16_t kFirstUserDefined = u'\uE800';
constexpr int kUserDefinedCount = 256;

struct UserDefinedSlot
{
    std::uint16_t code = 0; // 0 while the slot is free
    std::uint32_t codePage = 0;
};

/// Slots are taken in order of first appearance and kept for the life of the process.
struct UserDefinedTable
{
    std::mutex lock;
    UserDefinedSlot slots[kUserDefinedCount];
};

// Thread rule: made on first use (once, as C++ makes function statics); every reader and writer holds its lock.
UserDefinedTable& table()
{
    static UserDefinedTable instance;
    return instance;
}

bool slotIndex(char16_t character, int& index)
{
    if (character < kFirstUserDefined || character >= kFirstUserDefined + kUserDefinedCount)
        return false;
    index = character - kFirstUserDefined;
    return true;
}

} // namespace

bool KoCodePage::UnicodeForUserDefinedDBCS(char16_t& out, std::uint16_t code, std::uint32_t codePage)
{
    UserDefinedTable& t = table();
    std::lock_guard guard(t.lock);
    for (int i = 0; i < kUserDefinedCount; ++i) {
        UserDefinedSlot& slot = t.slots[i];
        // The same code in two code pages is two characters.
        if (slot.code == code && slot.codePage == codePage) {
            out = static_cast<char16_t>(kFirstUserDefined + i);
            return true;
        }
        if (slot.code == 0) {
            if (code == 0)
                return false;
            slot.code = code;
            slot.codePage = codePage;
            out = static_cast<char16_t>(kFirstUserDefined + i);
            return true;
        }
    }
    return false;
}

bool KoCodePage::DBCSForUserDefinedUnicode(std::uint16_t& out, char16_t character)
{
    int index = 0;
    if (!slotIndex(character, index))
        return false;
    UserDefinedTable& t = table();
    std::lock_guard guard(t.lock);
    out = t.slots[index].code;
    return true;
}

bool KoCodePage::CodepageForUserDefinedUnicode(std::uint32_t& out, char16_t character)
{
    int index = 0;
    if (!slotIndex(character, index))
        return false;
    UserDefinedTable& t = table();
    std::lock_guard guard(t.lock);
    out = t.slots[index].codePage;
    return true;
}
