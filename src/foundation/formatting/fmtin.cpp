#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/platform/text/characters.h>

#include <cmath>

namespace {

constexpr double kAccumulatorLimit = 1.7976931348623158e307;
constexpr int kExponentLimit = 100000; // far beyond what a double can hold either way

bool isBlank(std::int32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

/// Reads a wide text or a source one character ahead; -1 stands for its end.
class Reader
{
public:
    explicit Reader(const char16_t* text) : mText(text) { advance(); }
    explicit Reader(const KoScanSource& source) : mSource(&source) { advance(); }

    /// Gives the character that ended the scan back to a source.
    void finish()
    {
        if (mSource && mCurrent >= 0)
            mSource->pushBack(mCurrent, mSource->context);
        mCurrent = -1;
    }

    std::int32_t current() const { return mCurrent; }
    std::int32_t consumed() const { return mConsumed; }
    bool sawNonBlank() const { return mNonBlank; }

    void advance()
    {
        if (mSource)
            mCurrent = mSource->next(mSource->context);
        else
            mCurrent = *mText ? static_cast<std::int32_t>(*mText++) : -1;
        ++mConsumed;
        if (mCurrent >= 0 && !isBlank(mCurrent))
            mNonBlank = true;
    }

    /// Steps back over the character before the current one.
    void pushBack(std::int32_t previous)
    {
        if (mSource) {
            if (mCurrent >= 0)
                mSource->pushBack(mCurrent, mSource->context);
        } else if (mCurrent >= 0) {
            --mText;
        }
        mCurrent = previous;
        --mConsumed;
    }

    void skipBlanks()
    {
        while (mCurrent >= 0 && isBlank(mCurrent))
            advance();
    }

private:
    const char16_t* mText = nullptr;
    const KoScanSource* mSource = nullptr;
    std::int32_t mCurrent = -1;
    std::int32_t mConsumed = -1;
    bool mNonBlank = false;
};

int digitIn(std::int32_t c, unsigned base)
{
    int d = -1;
    if (c >= u'0' && c <= u'9')
        d = c - u'0';
    else if (c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        d = c - u'A' + 10;
    return d >= 0 && static_cast<unsigned>(d) < base ? d : -1;
}

double applyExponent(double value, int exponent)
{
    const bool down = exponent < 0;
    unsigned magnitude = static_cast<unsigned>(down ? -exponent : exponent);
    double factor = 10.0;
    while (magnitude != 0) {
        if (magnitude & 1)
            value = down ? value / factor : value * factor;
        magnitude >>= 1;
        factor *= factor;
    }
    return value;
}

/// Reads an integer in `base` (0: by its prefix). False when no digit was read.
bool readInteger(Reader& in, int width, unsigned base, bool signAllowed, std::int64_t& out)
{
    bool negative = false;
    if (signAllowed && width >= 2 && (in.current() == u'+' || in.current() == u'-')) {
        const std::int32_t sign = in.current();
        in.advance();
        const unsigned probe = base == 0 ? 10 : base;
        if (digitIn(in.current(), probe) < 0) {
            in.pushBack(sign);
            return false;
        }
        negative = sign == u'-';
        --width;
    }
    if ((base == 0 || base == 16) && in.current() == u'0' && width >= 2) {
        in.advance();
        --width;
        if ((in.current() == u'x' || in.current() == u'X') && width >= 2) {
            const std::int32_t x = in.current();
            in.advance();
            if (digitIn(in.current(), 16) >= 0) {
                base = 16;
                --width;
            } else {
                in.pushBack(x);
                out = 0; // the zero alone is the number
                return true;
            }
        } else {
            if (base == 0)
                base = 8;
            std::uint64_t value = 0;
            while (width > 0 && digitIn(in.current(), base) >= 0) {
                value = value * base + static_cast<unsigned>(digitIn(in.current(), base));
                in.advance();
                --width;
            }
            out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
            return true;
        }
    }
    if (base == 0)
        base = 10;
    std::uint64_t value = 0;
    bool any = false;
    while (width > 0 && digitIn(in.current(), base) >= 0) {
        value = value * base + static_cast<unsigned>(digitIn(in.current(), base));
        in.advance();
        --width;
        any = true;
    }
    if (!any)
        return false;
    out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return true;
}

bool readReal(Reader& in, int width, double& out)
{
    bool negative = false;
    if (width > 0 && (in.current() == u'+' || in.current() == u'-')) {
        const std::int32_t sign = in.current();
        in.advance();
        if (!(in.current() >= u'0' && in.current() <= u'9') && in.current() != u'.') {
            in.pushBack(sign);
            return false;
        }
        negative = sign == u'-';
        --width;
    }
    double value = 0.0;
    int exponent = 0;
    bool point = false;
    bool any = false;
    while (width > 0) {
        const std::int32_t c = in.current();
        if (c == u'.' && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            any = true;
            if (value <= kAccumulatorLimit) {
                value = value * 10.0 + (c - u'0');
                if (point)
                    --exponent;
            } else if (!point && exponent < kExponentLimit) {
                ++exponent; // a digit too many for the accumulator still counts for the magnitude
            }
        } else {
            break;
        }
        in.advance();
        --width;
    }
    if (!any)
        return false;
    if (width > 0 && (in.current() == u'e' || in.current() == u'E')) {
        in.advance();
        --width;
        bool down = false;
        if (width > 0 && (in.current() == u'+' || in.current() == u'-')) {
            down = in.current() == u'-';
            in.advance();
            --width;
        }
        int written = 0;
        while (width > 0 && in.current() >= u'0' && in.current() <= u'9') {
            if (written < kExponentLimit)
                written = written * 10 + (in.current() - u'0');
            in.advance();
            --width;
        }
        exponent += down ? -written : written;
    }
    value = applyExponent(value, exponent);
    out = negative ? -value : value;
    return true;
}

enum class Size { None, Long, Short, Int32, Int64 };

} // namespace

namespace {

std::int32_t scan(Reader& in, const char16_t* format, va_list& args)
{
    std::int32_t stored = 0;
    const char16_t* f = format;
    auto ended = [&]() { return in.sawNonBlank() ? stored : -1; };

    while (*f) {
        if (isBlank(*f)) {
            ++f;
            continue;
        }
        if (*f != u'%' || f[1] == u'%') {
            in.skipBlanks();
            const char16_t literal = *f;
            f += *f == u'%' ? 2 : 1;
            if (in.current() != literal)
                return in.current() < 0 ? ended() : stored;
            in.advance();
            continue;
        }
        ++f;
        bool suppress = false;
        if (*f == u'*') {
            suppress = true;
            ++f;
        }
        int width = 0;
        bool widthGiven = false;
        while (*f >= u'0' && *f <= u'9') {
            if (width < 65535)
                width = width * 10 + (*f - u'0');
            widthGiven = true;
            ++f;
        }
        if (!widthGiven || width == 0)
            width = 65535;
        Size size = Size::None;
        if (*f == u'l' || *f == u'L') {
            size = Size::Long;
            ++f;
        } else if (*f == u'h') {
            size = Size::Short;
            ++f;
        } else if (*f == u'I') {
            if (f[1] == u'6' && f[2] == u'4') {
                size = Size::Int64;
                f += 3;
            } else if (f[1] == u'3' && f[2] == u'2') {
                size = Size::Int32;
                f += 3;
            } else {
                size = Size::Int64;
                ++f;
            }
        }
        const char16_t conversion = *f;
        if (!conversion)
            break;
        ++f;
        if (conversion != u'c' && conversion != u'n')
            in.skipBlanks();

        auto storeInteger = [&](std::int64_t value) {
            if (suppress)
                return;
            switch (size) {
            case Size::Short: *va_arg(args, std::int16_t*) = static_cast<std::int16_t>(value); break;
            case Size::Int64: *va_arg(args, std::int64_t*) = value; break;
            default: *va_arg(args, std::int32_t*) = static_cast<std::int32_t>(value); break;
            }
        };
        unsigned base = 0;
        bool signAllowed = true;
        switch (conversion) {
        case u'd':
        case u'D': base = 10; break;
        case u'u':
            base = 10;
            signAllowed = false;
            break;
        case u'i': base = 0; break;
        case u'o':
        case u'O': base = 8; break;
        case u'x':
        case u'X': base = 16; break;
        case u'b':
        case u'B': base = 2; break;
        default: base = 1; break; // not an integer conversion
        }
        if (base != 1) {
            if (in.current() < 0)
                return ended();
            std::int64_t value = 0;
            if (!readInteger(in, width, base, signAllowed, value))
                return stored;
            storeInteger(value);
            if (!suppress)
                ++stored;
            continue;
        }
        switch (conversion) {
        case u'e':
        case u'f':
        case u'g':
        case u'E':
        case u'F':
        case u'G': {
            if (in.current() < 0)
                return ended();
            double value = 0.0;
            if (!readReal(in, width, value))
                return stored;
            if (!suppress) {
                const bool isDouble =
                    size == Size::Long || conversion == u'E' || conversion == u'F' || conversion == u'G';
                if (isDouble)
                    *va_arg(args, double*) = value;
                else
                    *va_arg(args, float*) = static_cast<float>(value);
                ++stored;
            }
            break;
        }
        case u'c': {
            const int count = widthGiven ? width : 1;
            char16_t* out = suppress ? nullptr : va_arg(args, char16_t*);
            int taken = 0;
            while (taken < count && in.current() >= 0) {
                if (out)
                    out[taken] = static_cast<char16_t>(in.current());
                in.advance();
                ++taken;
            }
            if (taken == 0)
                return ended();
            if (!suppress)
                ++stored;
            break;
        }
        case u's': {
            if (in.current() < 0)
                return ended();
            char16_t* out = suppress ? nullptr : va_arg(args, char16_t*);
            int taken = 0;
            while (taken < width && in.current() >= 0 && !isBlank(in.current())) {
                if (out)
                    out[taken] = static_cast<char16_t>(in.current());
                in.advance();
                ++taken;
            }
            if (out)
                out[taken] = 0;
            if (!suppress)
                ++stored;
            break;
        }
        case u'n': storeInteger(in.consumed()); break;
        default: break;
        }
    }
    return stored;
}

} // namespace

std::int32_t _fmtin(const char16_t* text, const char16_t* format, va_list& args)
{
    if (!text || !format)
        return -1;
    Reader in(text);
    return scan(in, format, args);
}

std::int32_t _fmtin(const KoScanSource& source, const char16_t* format, va_list& args)
{
    if (!format || !source.next || !source.pushBack)
        return -1;
    Reader in(source);
    const std::int32_t stored = scan(in, format, args);
    in.finish();
    return stored;
}

std::int32_t asscanf(const char16_t* text, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::int32_t stored = _fmtin(text, format, args);
    va_end(args);
    return stored;
}

double scannat(const char16_t** cursor)
{
    const char16_t* p = *cursor;
    if (!(*p >= u'0' && *p <= u'9'))
        return -1.0;
    double value = 0.0;
    while (*p >= u'0' && *p <= u'9') {
        const double next = value * 10.0 + (*p - u'0');
        if (next >= kAccumulatorLimit)
            break;
        value = next;
        ++p;
    }
    *cursor = p;
    return value;
}

std::int32_t scanrval(const char16_t* text, double* result, bool allowTrailing)
{
    if (!text || !result)
        return 0;
    const char16_t* p = text;
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
        if (*p == u'+' || *p == u'-')
            return 0;
    }
    const char16_t* numberStart = p;
    const char16_t* q = p;
    const double whole = scannat(&q);
    if (whole >= 0.0 && (*q == u'/' || *q == u'-' || *q == u' ')) {
        double value = 0.0;
        if (*q == u'/') {
            ++q;
            const double denominator = scannat(&q);
            if (denominator < 1.0)
                return 0;
            value = whole / denominator;
        } else {
            ++q;
            const double numerator = scannat(&q);
            if (numerator < 0.0 || *q != u'/')
                return 0;
            ++q;
            const double denominator = scannat(&q);
            if (denominator < 1.0 || denominator <= numerator)
                return 0;
            value = whole + numerator / denominator;
        }
        if (*q && !allowTrailing)
            return 0;
        *result = negative ? -value : value;
        return static_cast<std::int32_t>(q - text);
    }
    // A blank after the sign would let the scanner skip it; the number must follow the sign at once.
    if (p != text && !((*p >= u'0' && *p <= u'9') || *p == u'.'))
        return 0;
    double value = 0.0;
    std::int32_t consumed = 0;
    char16_t after = 0;
    const std::int32_t read = asscanf(numberStart, u"%le%n%c", &value, &consumed, &after);
    if (read < 1 || (read == 2 && !allowTrailing))
        return 0;
    // The scanner skips blanks before the number; they are not part of it.
    std::int32_t leading = 0;
    while (isBlank(numberStart[leading]))
        ++leading;
    if (leading != 0)
        return 0;
    *result = negative ? -value : value;
    return consumed + (p != text ? 1 : 0);
}
