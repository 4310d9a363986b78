/*
 * Scans wide text, or characters delivered by a callback source, against a scanf-style format and
 * stores the results through a va_list. Scan walks the format and hands each conversion to
 * readInteger, readReal or a character loop, all of which see the input through one Reader that
 * holds a single character of lookahead. With a source, that lookahead has to be given back
 * through finish(), or the caller would lose a character. scanrval is built on top: it handles
 * signs, fractions and mixed numbers itself through scannat and leaves the other forms to asscanf.
 */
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
        // Set as soon as a character becomes the lookahead, even if no conversion ever takes it;
        // Scan::run uses this to tell a blank input from one that ended early.
        if (mCurrent >= 0 && !isBlank(mCurrent))
            mNonBlank = true;
    }

    /// Steps back over the character before the current one.
    void pushBack(std::int32_t previous)
    {
        if (mSource) {
            // Only the lookahead returns to the source; the previous character is held here as the
            // current one. A later finish() returns it too, so a source must accept two characters
            // back in a row, last read first.
            if (mCurrent >= 0)
                mSource->pushBack(mCurrent, mSource->context);
        } else if (mCurrent >= 0) {
            // The text pointer stands one past the current character, so one step back makes the
            // next advance() read that character again; at the end it never moved past the
            // terminator and needs no step.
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
    // Starts at -1 because the constructor's first advance() only loads the lookahead; after it
    // consumed() is 0 and from then on counts the characters before the current one.
    std::int32_t mConsumed = -1;
    bool mNonBlank = false;
};

// Gives the value of a digit, or -1 for anything that is not one in the base: '9' in base 8 gives
// -1, and so does the end of the input.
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

// Scales by ten to the exponent using its binary digits: for 5, binary 101, it applies 10 and 10^4
// and passes over 10^2. A negative exponent divides by the same factors instead of multiplying by
// fractions such as 0.1, which a double cannot hold exactly.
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
    // The leading zero decides the prefix. With base 0, 0x1F gives 31 and 017 gives 15; with base
    // 16 the 0x is optional and 012 gives 18.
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
                // In 0xg the x does not belong to the number, so it becomes the next character to
                // read and the result is 0.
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

// Gathers the digits as if there were no point and counts the places behind it in the exponent:
// 1.25 becomes 125 with -2, and one scaling at the end gives 1.25. Scaling once rounds fewer times
// than adding tenths and hundredths would. False when the field holds no digit.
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
            // Stops growing once past the limit, so a long run of exponent digits is consumed
            // without overflowing the int.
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

// Stands for no width given; it is still a real limit, so a %s without a width takes at most this
// many characters.
constexpr int kNoWidth = 65535;

// One conversion of a format: %[*][width][size]conversion.
struct Spec
{
    bool suppress = false;
    int width = kNoWidth;
    bool widthGiven = false;
    Size size = Size::None;
    char16_t conversion = 0;
};

// Reads the conversion that follows a '%'; the conversion is 0 where the format ends inside it.
Spec readSpec(const char16_t*& f)
{
    Spec spec;
    if (*f == u'*') {
        spec.suppress = true;
        ++f;
    }
    int width = 0;
    while (*f >= u'0' && *f <= u'9') {
        if (width < kNoWidth)
            width = width * 10 + (*f - u'0');
        spec.widthGiven = true;
        ++f;
    }
    if (spec.widthGiven && width != 0)
        spec.width = width;
    if (*f == u'l' || *f == u'L') {
        spec.size = Size::Long;
        ++f;
    } else if (*f == u'h') {
        spec.size = Size::Short;
        ++f;
    } else if (*f == u'I') {
        // I64 and I32 name their width; a bare I is the width of a pointer.
        const bool named = (f[1] == u'6' && f[2] == u'4') || (f[1] == u'3' && f[2] == u'2');
        spec.size = named && f[1] == u'3' ? Size::Int32 : Size::Int64;
        f += named ? 3 : 1;
    }
    spec.conversion = *f;
    if (*f)
        ++f;
    return spec;
}

// The base of an integer conversion (0 for %i, which reads the base from the digits' prefix) and whether a sign
// may lead; false for a conversion that is not an integer's.
bool integerBase(char16_t conversion, unsigned& base, bool& signAllowed)
{
    signAllowed = conversion != u'u';
    switch (conversion) {
    case u'd':
    case u'D':
    case u'u': base = 10; return true;
    case u'i': base = 0; return true;
    case u'o':
    case u'O': base = 8; return true;
    case u'x':
    case u'X': base = 16; return true;
    case u'b':
    case u'B': base = 2; return true;
    default: return false;
    }
}

// One scan of a text against a format, storing through the arguments; the count of values stored, or -1 when the
// input ended before anything but blanks was seen.
class Scan
{
public:
    Scan(Reader& in, va_list& args) : mIn(in), mArgs(args) {}

    std::int32_t run(const char16_t* format)
    {
        const char16_t* f = format;
        while (*f) {
            Step step = Step::next;
            // A blank in the format takes nothing from the input: literals and most conversions
            // skip input blanks themselves, so a blank before %c changes nothing.
            if (isBlank(*f)) {
                ++f;
            } else if (*f != u'%' || f[1] == u'%') {
                step = literal(f);
            } else {
                ++f;
                const Spec spec = readSpec(f);
                if (!spec.conversion)
                    break;
                step = convert(spec);
            }
            if (step == Step::stop)
                return mStored;
            // Blank input gives -1 for %d, while 12 against %d%d ends in the second conversion and
            // returns the 1 already stored.
            if (step == Step::ended)
                return mIn.sawNonBlank() ? mStored : -1;
        }
        return mStored;
    }

private:
    // What a step leaves the scan to do: go on, stop at a mismatch, or stop where the input ended.
    enum class Step { next, stop, ended };

    // A character of the format other than a conversion (%% stands for '%'), which the input must hold after its
    // blanks.
    Step literal(const char16_t*& f)
    {
        mIn.skipBlanks();
        const char16_t wanted = *f;
        f += *f == u'%' ? 2 : 1;
        if (mIn.current() != wanted)
            return mIn.current() < 0 ? Step::ended : Step::stop;
        mIn.advance();
        return Step::next;
    }

    Step convert(const Spec& spec)
    {
        // %c must be able to read a blank, and %n has to count up to the last conversion without
        // the blanks behind it.
        if (spec.conversion != u'c' && spec.conversion != u'n')
            mIn.skipBlanks();
        unsigned base = 0;
        bool signAllowed = true;
        if (integerBase(spec.conversion, base, signAllowed))
            return integer(spec, base, signAllowed);
        switch (spec.conversion) {
        case u'e':
        case u'f':
        case u'g':
        case u'E':
        case u'F':
        case u'G': return real(spec);
        case u'c': return characters(spec);
        case u's': return word(spec);
        // %n takes no input and is not added to the stored count, which scanrval relies on.
        case u'n': storeInteger(spec, mIn.consumed()); return Step::next;
        default: return Step::next;
        }
    }

    Step integer(const Spec& spec, unsigned base, bool signAllowed)
    {
        if (mIn.current() < 0)
            return Step::ended;
        std::int64_t value = 0;
        if (!readInteger(mIn, spec.width, base, signAllowed, value))
            return Step::stop;
        storeInteger(spec, value);
        count(spec);
        return Step::next;
    }

    // A float, or a double for %l and the capital conversions.
    Step real(const Spec& spec)
    {
        if (mIn.current() < 0)
            return Step::ended;
        double value = 0.0;
        if (!readReal(mIn, spec.width, value))
            return Step::stop;
        if (spec.suppress)
            return Step::next;
        // The pointer type must match what the caller passed: %f writes a float, %lf and %F a
        // double.
        const bool isDouble =
            spec.size == Size::Long || spec.conversion == u'E' || spec.conversion == u'F' || spec.conversion == u'G';
        if (isDouble)
            *va_arg(mArgs, double*) = value;
        else
            *va_arg(mArgs, float*) = static_cast<float>(value);
        count(spec);
        return Step::next;
    }

    // As many characters as the width (one without it), blanks included; no terminator.
    Step characters(const Spec& spec)
    {
        // The target must hold the full width. Fewer characters than asked still count as one
        // stored value; only an input already at its end fails.
        const int wanted = spec.widthGiven ? spec.width : 1;
        char16_t* out = spec.suppress ? nullptr : va_arg(mArgs, char16_t*);
        int taken = 0;
        while (taken < wanted && mIn.current() >= 0) {
            if (out)
                out[taken] = static_cast<char16_t>(mIn.current());
            mIn.advance();
            ++taken;
        }
        if (taken == 0)
            return Step::ended;
        count(spec);
        return Step::next;
    }

    // The characters up to a blank, at most the width, terminated.
    Step word(const Spec& spec)
    {
        // The target needs room for the width plus the terminator; without a width that bound is
        // kNoWidth characters.
        if (mIn.current() < 0)
            return Step::ended;
        char16_t* out = spec.suppress ? nullptr : va_arg(mArgs, char16_t*);
        int taken = 0;
        while (taken < spec.width && mIn.current() >= 0 && !isBlank(mIn.current())) {
            if (out)
                out[taken] = static_cast<char16_t>(mIn.current());
            mIn.advance();
            ++taken;
        }
        if (out)
            out[taken] = 0;
        count(spec);
        return Step::next;
    }

    // Writes 16, 32 or 64 bits by the size prefix and cuts the value to fit. %ld goes through the
    // default and writes 32 bits.
    void storeInteger(const Spec& spec, std::int64_t value)
    {
        if (spec.suppress)
            return;
        switch (spec.size) {
        case Size::Short: *va_arg(mArgs, std::int16_t*) = static_cast<std::int16_t>(value); break;
        case Size::Int64: *va_arg(mArgs, std::int64_t*) = value; break;
        default: *va_arg(mArgs, std::int32_t*) = static_cast<std::int32_t>(value); break;
        }
    }

    void count(const Spec& spec)
    {
        if (!spec.suppress)
            ++mStored;
    }

    Reader& mIn;
    va_list& mArgs;
    std::int32_t mStored = 0;
};

std::int32_t scan(Reader& in, const char16_t* format, va_list& args)
{
    return Scan(in, args).run(format);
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

// Reads a run of digits as a whole number and moves the cursor behind it. No digit gives -1 with
// the cursor unmoved, which callers test for because 0 is a valid result.
double scannat(const char16_t** cursor)
{
    const char16_t* p = *cursor;
    if (!(*p >= u'0' && *p <= u'9'))
        return -1.0;
    double value = 0.0;
    while (*p >= u'0' && *p <= u'9') {
        const double next = value * 10.0 + (*p - u'0');
        // A digit that would reach the limit is left unread; for the leading number scanrval then
        // finds a digit where it looks for a separator and turns to asscanf.
        if (next >= kAccumulatorLimit)
            break;
        value = next;
        ++p;
    }
    *cursor = p;
    return value;
}

// Returns how many characters the number took, sign included, or 0 on failure, with the result
// then untouched. 3/4 gives 0.75 and returns 3; 1-1/2 and 1 1/2 give 1.5 and return 5.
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
            // Below 1 covers both a missing denominator, read as -1, and a zero one, so the
            // division is defined.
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
            // Behind a whole number the fraction must be less than one: 1 3/2 is refused, though
            // 3/2 alone gives 1.5.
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
    // %n notes where the number ends and %c tries for one more character, so a count of 2 means
    // that something follows the number.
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
    // The scan began behind the sign, so that is added back: -2.5 consumes 3 characters there and
    // returns 4.
    return consumed + (p != text ? 1 : 0);
}
