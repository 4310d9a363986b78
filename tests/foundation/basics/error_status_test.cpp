/*
 * Checks the ErrorStatus type and the texts that tarnErrorStatusText gives for its values. A value
 * with a text reads as its identifier, and another one reads as "Unknown error" with its number.
 * The texts for unknown values are kept in a limited store that later calls write over, so a
 * pointer to one is good only for a while.
 */
#include <kodb/foundation/basics/error_status.h>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

// Copies the text at once, so that later calls cannot change what a test compares.
std::u16string textOf(std::int32_t value)
{
    return tarnErrorStatusText(static_cast<Tarn::ErrorStatus>(value));
}

} // namespace

TEST(ErrorStatus, IsThirtyTwoBitsAndKeepsValuesWithoutNames)
{
    static_assert(sizeof(Tarn::ErrorStatus) == 4);
    static_assert(std::is_same_v<std::underlying_type_t<Tarn::ErrorStatus>, std::int32_t>);
    const auto status = static_cast<Tarn::ErrorStatus>(123456789);
    EXPECT_EQ(static_cast<std::int32_t>(status), 123456789);
}

TEST(ErrorStatus, NamesItsValues)
{
    const struct
    {
        std::int32_t value;
        const char16_t* name;
    } cases[] = {
        {0, u"eOk"},
        {18, u"eContainerNotEmpty"},
        {77, u"eRirLockFileFound"},
        {107, u"eWasNotErased"},
        {193, u"eFSMError"},
        {411, u"eUndoNoGroupBegin"},
        {503, u"eLoadFailed"},
        {527, u"eBackgroundPlotInProgress"},
        {660, u"eDataLinkOtherError"},
        {1202, u"eSecErrorCipherNotSupported"},
        {1301, u"eNoUnderlayHost"},
        {20000, u"eInetOk"},
        {20001, u"eInetInCache"},
        {20050, u"eInetUnknownError"},
        {20070, u"eVSAPIOnlyValues"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(c.value), c.name) << c.value;
    // Two enumerators share 20000, and the text given for it is eInetOk.
    EXPECT_EQ(Tarn::eInetBase, Tarn::eInetOk);
    EXPECT_EQ(Tarn::eVSAPIOnlyValues, 20070);
}

TEST(ErrorStatus, ValuesWithoutNamesReadAsUnknown)
{
    // Gaps beside named values, such as 19 after 18, are tried along with a negative number and
    // the largest one.
    for (std::int32_t value : {19, -1, 181, 570, 574, 581, 20072, 20076, 2147483647}) {
        const std::string expected = "Unknown error " + std::to_string(value);
        EXPECT_EQ(textOf(value), std::u16string(expected.begin(), expected.end())) << value;
    }
    // Having an enumerator does not guarantee a text: this one still reads as unknown.
    EXPECT_EQ(textOf(Tarn::eModelerCountLimit), u"Unknown error 20076");
}

TEST(ErrorStatus, UnknownTextsLastForSixteenMoreNames)
{
    const char16_t* first = tarnErrorStatusText(static_cast<Tarn::ErrorStatus>(100000));
    const std::u16string kept = first;
    // These 15 calls and the first make 16 texts kept at once. The next call, for 100016, takes
    // the oldest place, so the pointer in first then shows the new number.
    for (int i = 1; i < 16; ++i)
        (void)tarnErrorStatusText(static_cast<Tarn::ErrorStatus>(100000 + i));
    EXPECT_EQ(std::u16string(first), kept);
    (void)tarnErrorStatusText(static_cast<Tarn::ErrorStatus>(100016));
    EXPECT_EQ(std::u16string(first), u"Unknown error 100016");
}
