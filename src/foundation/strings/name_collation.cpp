#include <kodb/foundation/strings/name_collation.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/collation.h>

int kodb::compareNames(const char16_t* left, const char16_t* right)
{
    const bool leftEmpty = !left || !*left;
    const bool rightEmpty = !right || !*right;
    if (leftEmpty || rightEmpty)
        return leftEmpty == rightEmpty ? 0 : (leftEmpty ? -1 : 1);
    return text::collate(left, right, text::Collation::IgnoreCase);
}

// The collation orders names that differ beyond case apart, and its ties are broken by the units with case folded:
// two names are equal only when their folded units agree. Between ASCII units that agree so, the only differences
// left are those of case, which the comparison ignoring case does not weigh.
bool kodb::sameName(const char16_t* left, const char16_t* right)
{
    const char16_t* a = left ? left : u"";
    const char16_t* b = right ? right : u"";
    bool identical = true;
    bool ascii = true;
    for (std::size_t i = 0;; ++i) {
        const char16_t x = a[i];
        const char16_t y = b[i];
        if (x != y) {
            if (x == 0 || y == 0 || text::toUpper(x) != text::toUpper(y))
                return false;
            identical = false;
        }
        if (x == 0)
            break;
        if (x >= 0x80 || y >= 0x80)
            ascii = false;
    }
    return identical || ascii || compareNames(a, b) == 0;
}

std::uint64_t kodb::nameHash(const char16_t* name)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char16_t* at = name ? name : u""; *at; ++at) {
        hash ^= text::toUpper(*at);
        hash *= 1099511628211ull;
    }
    return hash;
}

int koutCompareStringLocale(const char16_t* left, const char16_t* right)
{
    if (!left || !right)
        return -1;
    KoStringBuf a(left);
    KoStringBuf b(right);
    return kodb::compareNames(a.kwszPtr(), b.kwszPtr());
}

int kodb::compareNameEntries(const char16_t* const* left, const char16_t* const* right)
{
    const int byName = compareNames(*left, *right);
    if (byName != 0)
        return byName;
    return left < right ? -1 : (left > right ? 1 : 0);
}

std::int32_t kodb::findSortedName(const char16_t* key, const void* index, std::int32_t count, SortedNameAt nameAt,
                                  bool countErased, bool insertionMode)
{
    if (count <= 0 || !nameAt)
        return -1;
    KoStringBuf buffer(key);
    const char16_t* sought = buffer.kwszPtr();
    std::int32_t low = 0;
    std::int32_t high = count - 1;
    std::int32_t mid = 0;
    int last = 0;
    bool found = false;
    while (low <= high) {
        mid = (low + high) / 2;
        bool erased = false;
        last = compareNames(sought, nameAt(index, mid, erased));
        if (last == 0) {
            found = true;
            break;
        }
        if (last < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    if (!found)
        return insertionMode ? (last < 0 ? mid : mid + 1) : -1;
    bool erased = false;
    if (insertionMode) {
        std::int32_t after = mid;
        while (after + 1 < count && compareNames(sought, nameAt(index, after + 1, erased)) == 0)
            ++after;
        return after + 1;
    }
    std::int32_t first = mid;
    while (first > 0 && compareNames(sought, nameAt(index, first - 1, erased)) == 0)
        --first;
    for (std::int32_t i = first; i < count; ++i) {
        if (compareNames(sought, nameAt(index, i, erased)) != 0)
            break;
        if (countErased || !erased)
            return i;
    }
    return -1;
}
