#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/formatting/units_format.h>

#include <string>

// Reading distances as users type them: the inverse of the linear forms of qformat.

namespace {

constexpr double kInchesPerFoot = 12.0;

std::u16string trimmed(std::u16string_view text)
{
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(u' ');
    return std::u16string(text.substr(first, last - first + 1));
}

bool startsUnsigned(const std::u16string& text)
{
    return !text.empty() && ((text[0] >= u'0' && text[0] <= u'9') || text[0] == u'.');
}

/// A whole text that is an unsigned number: plain, with an exponent, a fraction or a mixed number.
bool readNumber(const std::u16string& text, double& value)
{
    if (!startsUnsigned(text))
        return false;
    double read = 0.0;
    if (scanrval(text.c_str(), &read, false) != static_cast<std::int32_t>(text.size()))
        return false;
    value = read;
    return true;
}

/// The inches after a feet mark: nothing, or a number with an optional inch mark, after an optional dash.
bool readInchesAfterFeet(std::u16string text, double& inches)
{
    text = trimmed(text);
    if (!text.empty() && text[0] == u'-')
        text = trimmed(std::u16string_view(text).substr(1));
    if (!text.empty() && text.back() == u'"')
        text = trimmed(std::u16string_view(text).substr(0, text.size() - 1));
    if (text.empty()) {
        inches = 0.0;
        return true;
    }
    return readNumber(text, inches);
}

} // namespace

bool kodb::readDistance(const char16_t* text, double* value)
{
    if (!text || !value)
        return false;
    std::u16string body = trimmed(text);
    double sign = 1.0;
    if (!body.empty() && (body[0] == u'-' || body[0] == u'+')) {
        sign = body[0] == u'-' ? -1.0 : 1.0;
        body = trimmed(std::u16string_view(body).substr(1));
    }
    double result = 0.0;
    const std::size_t feetMark = body.find(u'\'');
    if (feetMark != std::u16string::npos) {
        double feet = 0.0;
        double inches = 0.0;
        if (!readNumber(trimmed(std::u16string_view(body).substr(0, feetMark)), feet) ||
            !readInchesAfterFeet(body.substr(feetMark + 1), inches))
            return false;
        result = feet * kInchesPerFoot + inches;
    } else if (!body.empty() && body.back() == u'"') {
        if (!readNumber(trimmed(std::u16string_view(body).substr(0, body.size() - 1)), result))
            return false;
    } else if (!readNumber(body, result)) {
        return false;
    }
    *value = sign * result;
    return true;
}
