#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/collation.h>

#include <unicode/ucol.h>

#include <mutex>

namespace kodb::text {

namespace {

/// The two collators of the root order. ICU allows comparisons on one collator from several threads at once.
struct Collators
{
    UCollator* exact = nullptr;
    UCollator* ignoreCase = nullptr;

    Collators()
    {
        UErrorCode status = U_ZERO_ERROR;
        exact = ucol_open("", &status);
        if (U_FAILURE(status))
            exact = nullptr;
        status = U_ZERO_ERROR;
        ignoreCase = ucol_open("", &status);
        if (U_FAILURE(status))
            ignoreCase = nullptr;
        else
            ucol_setStrength(ignoreCase, UCOL_SECONDARY);
    }
    ~Collators()
    {
        if (exact)
            ucol_close(exact);
        if (ignoreCase)
            ucol_close(ignoreCase);
    }
};

const Collators& collators()
{
    static const Collators instance;
    return instance;
}

std::int32_t lengthOf(const char16_t* text)
{
    std::int32_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

int byUnits(const char16_t* left, std::int32_t leftLength, const char16_t* right, std::int32_t rightLength, bool fold)
{
    const std::int32_t common = leftLength < rightLength ? leftLength : rightLength;
    for (std::int32_t i = 0; i < common; ++i) {
        const char16_t a = fold ? toUpper(left[i]) : left[i];
        const char16_t b = fold ? toUpper(right[i]) : right[i];
        if (a != b)
            return a < b ? -1 : 1;
    }
    return leftLength == rightLength ? 0 : (leftLength < rightLength ? -1 : 1);
}

} // namespace

int collate(const char16_t* left, std::int32_t leftLength, const char16_t* right, std::int32_t rightLength,
            Collation how)
{
    if (!left)
        leftLength = 0;
    if (!right)
        rightLength = 0;
    const bool fold = how == Collation::IgnoreCase;
    const UCollator* collator = fold ? collators().ignoreCase : collators().exact;
    if (collator && leftLength > 0 && rightLength > 0) {
        const UCollationResult result = ucol_strcoll(collator, reinterpret_cast<const UChar*>(left), leftLength,
                                                     reinterpret_cast<const UChar*>(right), rightLength);
        if (result != UCOL_EQUAL)
            return result == UCOL_LESS ? -1 : 1;
    }
    return byUnits(left, leftLength, right, rightLength, fold);
}

int collate(const char16_t* left, const char16_t* right, Collation how)
{
    return collate(left, lengthOf(left), right, lengthOf(right), how);
}

} // namespace kodb::text
