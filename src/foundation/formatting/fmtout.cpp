#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/formatting/units_format.h>

#include "foundation/formatting/fixed_text.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kScratch = 133;
constexpr int kPadPiece = 30;

/// The constant tables of the real-number digit generator.
struct RealTables
{
    double powers[9];      // 10^(2^k)
    double reciprocals[9]; // the smallest doubles above 1 / 10^(2^k) whose product with the power is at least 1
    int count = 0;
    int searchStart = 0;
    double rounding[17]; // 5 × 10^-k, biased so that a value just below a half rounds up
    int roundingLimit = 0;

    RealTables()
    {
        double power = 10.0;
        for (; count < 9; ++count) {
            const double reciprocal = 1.0 / power;
            // A power too large for a double gives the reciprocal 0 and ends the table early;
            // 64-bit doubles fill all nine entries, up to 10^256.
            if (reciprocal == 0.0)
                break;
            // The rounded quotient can lie just under the true reciprocal; raising it until the
            // product reaches 1 keeps an exact power of ten from normalizing to 9.99 and so on.
            double n = reciprocal;
            while (n * power < 1.0)
                n = std::nextafter(n, 1.0);
            powers[count] = power;
            reciprocals[count] = n;
            power *= power;
        }
        // With nine entries this is 3, the index of 10^8, where normalize starts for values
        // between 1e-8 and 1e8.
        searchStart = (count + 1) / 3;

        volatile double epsilon = 1.0;
        while (10.0 + epsilon != 10.0)
            epsilon = epsilon / 2.0;
        epsilon = epsilon / 2.0;
        const double bias = 3.0 * epsilon;
        if (epsilon == 0.0 || bias == 0.0)
            KODB_FATAL(u"FMTOUT 1");
        double step = epsilon;
        double half = 5.0;
        for (; roundingLimit < 17;) {
            double increment = half + bias;
            if (half <= bias) {
                double s = step;
                while (half + s == half)
                    s *= 10.0;
                increment = half + 10.0 * s;
            }
            if (increment + 1.0 < 1.0)
                KODB_FATAL(u"FMTOUT 2");
            rounding[roundingLimit++] = increment;
            step /= 10.0;
            if (1.0 + increment == 1.0)
                break;
            half /= 10.0;
        }
    }
};

const RealTables& tables()
{
    static const RealTables instance;
    return instance;
}

/// The kind of an argument, for taking arguments in position order.
enum class ArgKind : std::uint8_t { None, Int, Char, String, UInt, Double, Int64 };

struct Arg
{
    ArgKind kind = ArgKind::None;
    std::int64_t integer = 0;
    double real = 0.0;
    const char16_t* text = nullptr;
};

/// A text under construction in the conversion scratch.
struct Scratch
{
    char16_t text[kScratch + 8];
    int length = 0;

    void put(char16_t c)
    {
        // Characters beyond the limit are dropped, so the length never exceeds kScratch.
        if (length < kScratch)
            text[length++] = c;
    }
    void put(const char* ascii)
    {
        while (*ascii)
            put(static_cast<char16_t>(*ascii++));
    }
};

/// Normalizes a magnitude into [1, 10) and gives its decimal exponent; an infinity or a value that is no number
/// stays as it is, with the exponent 0, since no power of ten brings it there.
double normalize(double x, int& exponent)
{
    const RealTables& t = tables();
    exponent = 0;
    if (x == 0.0 || !std::isfinite(x))
        return x;
    if (x >= 10.0) {
        // Applies the powers from large to small, like the binary digits of the exponent: 12345
        // takes 10^4 once and becomes 1.2345 with the exponent 4. Mid-sized values start at 10^8
        // to skip powers that cannot apply.
        const int top = x < 1e8 ? t.searchStart : t.count - 1;
        for (int k = top; k >= 0; --k) {
            while (x >= t.powers[k]) {
                x *= t.reciprocals[k];
                exponent += 1 << k;
            }
        }
    } else if (x < 1.0) {
        const int top = x > 1e-8 ? t.searchStart : t.count - 1;
        for (int k = top; k >= 0; --k) {
            while (x < t.reciprocals[k]) {
                x *= t.powers[k];
                exponent -= 1 << k;
            }
        }
        // The loop for small values stops in the range from 0.1 up, so one more factor of ten is
        // due: 0.00123 becomes 0.123 with -2, then 1.23 with -3.
        if (x < 1.0) {
            x *= 10.0;
            exponent -= 1;
        }
    }
    return x;
}

/// Writes a real into the scratch in fixed (`exponentForm` false) or exponent notation. An infinity is written
/// "inf" after its sign and a value that is no number "nan", in either notation: they have no digits.
void formatReal(Scratch& out, double value, int precision, bool exponentForm, bool plus)
{
    if (std::isnan(value)) {
        out.put("nan");
        return;
    }
    if (std::isinf(value)) {
        if (value < 0.0)
            out.put(u'-');
        else if (plus && !exponentForm)
            out.put(u'+');
        out.put("inf");
        return;
    }
    const RealTables& t = tables();
    bool negative = value < 0.0;
    double x = negative ? -value : value;
    int e = 0;
    x = normalize(x, e);

    // The number of significant digits to keep; rounding[n] is half a unit of the last of them.
    // 123.456 with one decimal has e = 2 and n = 4, so 0.0005 is added to 1.23456 and the digits
    // 1235 come out as 123.5.
    const int n = exponentForm ? precision + 1 : precision + e + 1;
    double increment = 0.0;
    if (n >= 0) {
        if (n >= t.roundingLimit)
            increment = e < 1 ? 0.0 : t.rounding[t.roundingLimit - 1] * 0.5;
        else
            increment = t.rounding[n];
    }
    // -0.03 with one decimal normalizes to 3 and gets the increment 5; the digits shown are zero,
    // so the minus is dropped and 0.0 is written.
    if (increment > x)
        negative = false;
    x += increment;
    // Rounding can carry into a new digit: 9.99 with one decimal becomes 10.04, then 1.004 with e
    // = 1, and prints as 10.0.
    if (x >= 10.0) {
        x /= 10.0;
        ++e;
    }

    if (negative)
        out.put(u'-');
    else if (plus && !exponentForm)
        out.put(u'+');

    const int m = exponentForm ? 1 : e + 1;
    // A double carries about 16 decimal digits, so the decimals stop there even when the precision
    // asks for more: 1.5 gets at most 15 of them.
    int fraction = precision < 16 - m ? precision : 16 - m;
    if (fraction < 0)
        fraction = 0;
    int significant = 0;
    auto digit = [&]() {
        // Digits before the point cannot be left out, so places beyond the seventeenth are filled
        // with zeros.
        if (significant >= 17) {
            out.put(u'0');
            return;
        }
        int d = static_cast<int>(x);
        // Rounding in the repeated multiplication could push x to 10; the clamp keeps the
        // character a digit.
        if (d > 9)
            d = 9;
        out.put(static_cast<char16_t>(u'0' + d));
        x = (x - d) * 10.0;
        ++significant;
    };
    if (m >= 1) {
        for (int i = 0; i < m; ++i)
            digit();
        out.put(u'.');
        for (int i = 0; i < fraction; ++i)
            digit();
    } else {
        out.put(u'0');
        out.put(u'.');
        // Zeros between the point and the first digit, no more than the precision: 0.00123 with
        // four decimals has e = -3, writes two zeros and then the digits 1 and 2.
        const int zeros = -m < precision ? -m : precision;
        for (int i = 0; i < zeros; ++i)
            out.put(u'0');
        int rest = precision - zeros;
        if (rest > 16)
            rest = 16;
        for (int i = 0; i < rest; ++i)
            digit();
    }
    if (out.length > 0 && out.text[out.length - 1] == u'.')
        --out.length;
    if (exponentForm) {
        out.put(u'E');
        out.put(e < 0 ? u'-' : u'+');
        const int a = e < 0 ? -e : e;
        out.put(static_cast<char16_t>(u'0' + a / 100 % 10));
        out.put(static_cast<char16_t>(u'0' + a / 10 % 10));
        out.put(static_cast<char16_t>(u'0' + a % 10));
    }
}

// Builds the digits from the lowest up and writes them in reverse. A precision places a decimal
// point instead of setting a minimum digit count: 1234 with precision 2 gives 12.34, 5 gives 0.05,
// and precision 0 gives a trailing point.
void formatInteger(Scratch& out, std::uint64_t magnitude, bool negative, unsigned base, int precision,
                   bool precisionGiven)
{
    char16_t digits[80];
    int count = 0;
    do {
        const unsigned d = static_cast<unsigned>(magnitude % base);
        digits[count++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + d - 10);
        magnitude /= base;
    } while (magnitude != 0);
    if (precisionGiven) {
        if (precision > 60)
            precision = 60;
        while (count < precision + 1)
            digits[count++] = u'0';
    }
    if (negative)
        out.put(u'-');
    for (int i = count - 1; i >= 0; --i) {
        out.put(digits[i]);
        if (precisionGiven && i == precision)
            out.put(u'.');
    }
    if (precisionGiven && precision == 0 && out.text[out.length - 1] != u'.')
        out.put(u'.');
}

/// The engine's state over one call.
class Formatter
{
public:
    Formatter(KoFmtSink sink, void* context, va_list& args) : mSink(sink), mContext(context), mArgs(args) {}

    std::int32_t run(const char16_t* format);

private:
    bool send(const char16_t* text, std::uint32_t count)
    {
        // An empty piece never reaches the sink, which also covers the null text of a %s without a
        // string. A nonzero result from the sink ends the whole call with -1.
        if (count == 0)
            return true;
        if (mSink(mContext, text, count) != 0)
            return false;
        mCount += static_cast<std::int32_t>(count);
        return true;
    }

    bool pad(char16_t c, int count)
    {
        char16_t block[kPadPiece];
        for (char16_t& b : block)
            b = c;
        while (count > 0) {
            const int piece = count < kPadPiece ? count : kPadPiece;
            if (!send(block, static_cast<std::uint32_t>(piece)))
                return false;
            count -= piece;
        }
        return true;
    }

    // One conversion: its flags, width, precision and size as the format gives them.
    struct Spec
    {
        bool left = false;
        bool plus = false;
        bool zeros = false;
        int width = 0;
        bool precisionGiven = false;
        int precision = 0;
        bool wide = false; // a 64-bit integer
    };
    // What a conversion produced: the text (the scratch's or a string argument's) and whether it is a number,
    // which zero padding goes behind the sign of.
    struct Converted
    {
        // Borrowed, not owned: it points into the Scratch of the current conversion or into the
        // caller's string, so it must be sent before either goes.
        const char16_t* text = nullptr;
        int length = 0;
        bool numeric = true;
    };

    bool prepositional(const char16_t* format);
    bool namesPositions(const char16_t* format);
    void recordKind(int position, ArgKind kind);
    void recordConversion(const char16_t*& p, int& position);
    bool takePositionalArguments();
    Spec readSpec(const char16_t*& p);
    int readCount(const char16_t*& p);
    Converted convert(char16_t conversion, const char16_t*& p, const Spec& spec, Scratch& scratch);
    bool convertQ(char16_t conversion, const char16_t*& p, const Spec& spec, Scratch& scratch);
    bool emit(Converted out, const Spec& spec);
    std::int64_t takeInt();
    std::int64_t takeInt64();
    double takeDouble();
    const char16_t* takeString();
    int readPosition(const char16_t*& p);

    KoFmtSink mSink;
    void* mContext;
    va_list& mArgs;
    std::int32_t mCount = 0;
    bool mPositional = false;
    std::vector<Arg> mTable;
    // The 1-based argument that the next take reads in a positional format; a take does not move
    // it.
    int mPosition = 1;
};

// In a positional format the value comes from mTable, filled beforehand, and a position beyond the
// table gives 0; otherwise the next variadic argument is taken. The other take methods work the
// same way, with null for a string.
std::int64_t Formatter::takeInt()
{
    if (mPositional) {
        const std::size_t i = static_cast<std::size_t>(mPosition - 1);
        return i < mTable.size() ? mTable[i].integer : 0;
    }
    return va_arg(mArgs, std::int32_t);
}

std::int64_t Formatter::takeInt64()
{
    if (mPositional) {
        const std::size_t i = static_cast<std::size_t>(mPosition - 1);
        return i < mTable.size() ? mTable[i].integer : 0;
    }
    return va_arg(mArgs, std::int64_t);
}

double Formatter::takeDouble()
{
    if (mPositional) {
        const std::size_t i = static_cast<std::size_t>(mPosition - 1);
        return i < mTable.size() ? mTable[i].real : 0.0;
    }
    return va_arg(mArgs, double);
}

const char16_t* Formatter::takeString()
{
    if (mPositional) {
        const std::size_t i = static_cast<std::size_t>(mPosition - 1);
        return i < mTable.size() ? mTable[i].text : nullptr;
    }
    return va_arg(mArgs, const char16_t*);
}

/// Digits followed by "$" at p: the position, with p moved past them. 0 (p unchanged) otherwise.
int Formatter::readPosition(const char16_t*& p)
{
    // Digits without the $ may be a width, so p stays put and readSpec reads them again: %5d gives
    // 0 here, %2$d gives 2.
    const char16_t* q = p;
    int n = 0;
    while (*q >= u'0' && *q <= u'9' && n < 100000)
        n = n * 10 + (*q++ - u'0');
    if (q == p || *q != u'$')
        return 0;
    p = q + 1;
    return n;
}

/// Whether a conversion or a star of the format names a position.
bool Formatter::namesPositions(const char16_t* format)
{
    for (const char16_t* p = format; *p; ++p) {
        if ((*p == u'%' && p[1] != u'%') || *p == u'*') {
            const char16_t* q = p + 1;
            if (readPosition(q) > 0)
                return true;
        } else if (*p == u'%') {
            // Steps over the second percent sign, so that %%1$ is not taken for a position.
            ++p;
        }
    }
    return false;
}

/// Notes the kind of the argument at a position, growing the table to it.
void Formatter::recordKind(int position, ArgKind kind)
{
    if (position < 1)
        return;
    if (mTable.size() < static_cast<std::size_t>(position))
        mTable.resize(static_cast<std::size_t>(position));
    mTable[static_cast<std::size_t>(position - 1)].kind = kind;
}

/// Notes the kinds of the arguments of the conversion after the percent sign at p: its starred width and
/// precision, and its own value, at the position it names or else at the one after the last. p is left on the
/// conversion letter.
void Formatter::recordConversion(const char16_t*& p, int& position)
{
    if (const int n = readPosition(p))
        position = n;
    while (*p == u'-' || *p == u'+' || *p == u'0')
        ++p;
    for (int field = 0; field < 2; ++field) {
        if (*p == u'*') {
            ++p;
            recordKind(readPosition(p), ArgKind::Int);
        } else {
            while (*p >= u'0' && *p <= u'9')
                ++p;
        }
        if (field == 0 && *p == u'.')
            ++p;
        else
            break;
    }
    bool wide = false;
    if (*p == u'l' || *p == u'L' || *p == u'h')
        ++p;
    if (*p == u'I') {
        if (p[1] == u'6' && p[2] == u'4') {
            wide = true;
            p += 3;
        } else if (p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (std::strchr("diouxDIOUX", static_cast<char>(p[1] < 0x80 ? p[1] : 0)) && p[1]) {
            wide = true;
            ++p;
        }
    }
    switch (*p) {
    case u'd':
    case u'i':
    case u'D':
    case u'I': recordKind(position, wide ? ArgKind::Int64 : ArgKind::Int); break;
    case u'c': recordKind(position, ArgKind::Char); break;
    case u's': recordKind(position, ArgKind::String); break;
    case u'u':
    case u'x':
    case u'o':
    case u'b':
    case u'U':
    case u'X':
    case u'O':
    case u'B': recordKind(position, wide ? ArgKind::Int64 : ArgKind::UInt); break;
    case u'e':
    case u'f':
    case u'g':
    case u'G': recordKind(position, ArgKind::Double); break;
    case u'p': recordKind(position, ArgKind::Int64); break;
    case u'q':
    case u'Q':
        // The star for the mode stands behind the letter, so this reads ahead without moving p.
        if (p[1] == u'*') {
            const char16_t* q = p + 2;
            recordKind(readPosition(q), ArgKind::Int);
        }
        recordKind(position, ArgKind::Double);
        break;
    default: break;
    }
}

/// Takes every argument in position order, each as its kind; false where a position is skipped, since the
/// arguments after it cannot then be found.
bool Formatter::takePositionalArguments()
{
    // A va_list can only be read forward and each read needs the right type, so everything is
    // fetched once in position order before any text is written. Small integers and characters
    // arrive promoted to int, hence the shared 32-bit read.
    for (Arg& arg : mTable) {
        switch (arg.kind) {
        case ArgKind::Int:
        case ArgKind::Char:
        case ArgKind::UInt: arg.integer = va_arg(mArgs, std::int32_t); break;
        case ArgKind::Int64: arg.integer = va_arg(mArgs, std::int64_t); break;
        case ArgKind::Double: arg.real = va_arg(mArgs, double); break;
        case ArgKind::String: arg.text = va_arg(mArgs, const char16_t*); break;
        case ArgKind::None: return false;
        }
    }
    return true;
}

/// Finds whether the format names positions and, if so, takes every argument in position order.
bool Formatter::prepositional(const char16_t* format)
{
    mPositional = mPositional || namesPositions(format);
    if (!mPositional)
        return true;
    int position = 1;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%')
            continue;
        ++p;
        if (*p == u'%')
            continue;
        recordConversion(p, position);
        if (!*p)
            break;
    }
    return takePositionalArguments();
}

// The flags, width, precision and size of a conversion, after its percent sign and position.
Formatter::Spec Formatter::readSpec(const char16_t*& p)
{
    Spec spec;
    if (*p == u'-') {
        spec.left = true;
        if (*++p == u'+') {
            spec.plus = true;
            ++p;
        }
    } else if (*p == u'+') {
        spec.plus = true;
        if (*++p == u'-') {
            spec.left = true;
            ++p;
        }
    }
    if (*p == u'0') {
        spec.zeros = true;
        ++p;
    }
    spec.width = readCount(p);
    if (*p == u'.') {
        ++p;
        spec.precisionGiven = true;
        spec.precision = readCount(p);
    }
    // Counts from arguments are taken as unsigned; bound them to what a text can hold.
    if (spec.width < 0 || spec.width > 100000)
        spec.width = 0;
    // Out of range, a width counts as none while a precision becomes the upper bound, so a
    // negative starred precision acts like a very large one.
    if (spec.precision < 0 || spec.precision > 100000)
        spec.precision = 100000;

    if (*p == u'l' || *p == u'L' || *p == u'h')
        ++p;
    if (*p == u'I') {
        const char16_t next = p[1];
        if (next == u'6' && p[2] == u'4') {
            spec.wide = true;
            p += 3;
        } else if (next == u'3' && p[2] == u'2') {
            p += 3;
        } else if (next && next < 0x80 && std::strchr("diouxDIOUX", static_cast<char>(next))) {
            spec.wide = true;
            ++p;
        }
    }
    return spec;
}

// A width or precision: digits, or "*" for the next argument (or the one its position names).
int Formatter::readCount(const char16_t*& p)
{
    if (*p == u'*') {
        ++p;
        if (mPositional) {
            // A star may name its own position; the old one is restored so that the value still
            // comes from the conversion's position.
            const int saved = mPosition;
            if (const int n = readPosition(p))
                mPosition = n;
            const auto value = static_cast<int>(takeInt());
            mPosition = saved;
            return value;
        }
        return static_cast<int>(takeInt());
    }
    int n = 0;
    while (*p >= u'0' && *p <= u'9') {
        if (n < 100000)
            n = n * 10 + (*p - u'0');
        ++p;
    }
    return n;
}

// The conversion's text from its argument.
Formatter::Converted Formatter::convert(char16_t conversion, const char16_t*& p, const Spec& spec, Scratch& scratch)
{
    Converted out{scratch.text, 0, true};
    const bool precisionGiven = spec.precisionGiven;
    const int precision = spec.precision;
    auto integer = [&](bool isSigned, unsigned base) {
        const std::int64_t v = spec.wide ? takeInt64() : takeInt();
        const bool negative = isSigned && v < 0;
        // Negated as unsigned, since the lowest 64-bit value has no positive counterpart in the
        // signed type.
        const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        formatInteger(scratch, magnitude, negative, base, precision, precisionGiven);
    };
    switch (conversion) {
    case u'd':
    case u'i':
    case u'D':
    case u'I': integer(true, 10); break;
    case u'u':
    case u'U': integer(false, 10); break;
    case u'x':
    case u'X': integer(false, 16); break;
    case u'o':
    case u'O': integer(false, 8); break;
    case u'b':
    case u'B': integer(false, 2); break;
    case u'p': {
        const auto v = static_cast<std::uint64_t>(takeInt64());
        formatInteger(scratch, v, false, 16, 0, false);
        break;
    }
    case u'c':
        scratch.put(static_cast<char16_t>(takeInt() & 0xFFFF));
        out.numeric = false;
        break;
    case u's': {
        out.numeric = false;
        // A null string keeps length 0 and prints only its padding.
        out.text = takeString();
        if (out.text)
            while (out.text[out.length] && (!precisionGiven || out.length < precision))
                ++out.length;
        break;
    }
    case u'f': formatReal(scratch, takeDouble(), precisionGiven ? precision : 6, false, spec.plus); break;
    case u'e': formatReal(scratch, takeDouble(), precisionGiven ? precision : 6, true, false); break;
    case u'g':
    case u'G': {
        const double v = takeDouble();
        int e = 0;
        // Only the exponent matters here: 12345 has 4 and is written in fixed form, 123456 has 5
        // and becomes 1.234560E+005.
        normalize(v < 0 ? -v : v, e);
        formatReal(scratch, v, precisionGiven ? precision : 6, e >= 5 || e < -4, spec.plus);
        break;
    }
    case u'q':
    case u'Q': out.numeric = convertQ(conversion, p, spec, scratch); break;
    case 0: out.numeric = false; break;
    default:
        // An unknown letter stands for itself and takes no argument; this is also how %% writes
        // its percent sign.
        scratch.put(conversion);
        out.numeric = false;
        break;
    }
    if (out.text == scratch.text)
        out.length = scratch.length;
    return out;
}

// "%q": a real in the units of the mode that follows (a digit, or "*" for an argument); a "q" without one is
// written as it stands. A negative value that shows as zero loses its sign. False when nothing numeric came.
bool Formatter::convertQ(char16_t conversion, const char16_t*& p, const Spec& spec, Scratch& scratch)
{
    std::int32_t mode = 0;
    if (*p >= u'0' && *p <= u'9') {
        mode = *p++ - u'0';
    } else if (*p == u'*') {
        ++p;
        const int saved = mPosition;
        if (mPositional)
            if (const int n = readPosition(p))
                mPosition = n;
        // Without positions the mode is taken before the value, so the caller passes it first.
        mode = static_cast<std::int32_t>(takeInt()) & 0xFFFF;
        if (mPositional)
            mPosition = saved;
    } else {
        scratch.put(conversion);
        return false;
    }
    const double v = takeDouble();
    qformat(mode, scratch.text, kScratch, &v, 0, spec.precisionGiven ? spec.precision : 0);
    // qformat writes straight into the buffer, past put(), so the length has to be counted
    // afterwards.
    scratch.length = 0;
    while (scratch.length < kScratch && scratch.text[scratch.length])
        ++scratch.length;
    if (scratch.length > 0 && scratch.text[0] == u'-') {
        bool nonZero = false;
        // Stops at the E so that exponent digits do not make a zero mantissa look nonzero; -0.00
        // becomes 0.00.
        for (int i = 1; i < scratch.length && scratch.text[i] != u'E'; ++i)
            nonZero |= scratch.text[i] >= u'1' && scratch.text[i] <= u'9';
        if (!nonZero) {
            std::memmove(scratch.text, scratch.text + 1, sizeof(char16_t) * (scratch.length - 1));
            --scratch.length;
        }
    }
    return true;
}

// The text padded to the width: on the left with blanks, or zeros behind a number's sign, or on the right.
bool Formatter::emit(Converted out, const Spec& spec)
{
    const int padding = spec.width > out.length ? spec.width - out.length : 0;
    if (padding > 0 && !spec.left) {
        // The sign goes out before the zeros: -42 in a width of 6 gives -00042. With the left flag
        // the padding is blanks behind the text, zeros or not.
        if (spec.zeros && out.numeric && out.length > 0 && (out.text[0] == u'-' || out.text[0] == u'+')) {
            if (!send(out.text, 1) || !pad(u'0', padding))
                return false;
            ++out.text;
            --out.length;
        } else if (!pad(spec.zeros ? u'0' : u' ', padding)) {
            return false;
        }
    }
    if (!send(out.text, static_cast<std::uint32_t>(out.length)))
        return false;
    return !(padding > 0 && spec.left && !pad(u' ', padding));
}

std::int32_t Formatter::run(const char16_t* format)
{
    if (!format)
        return 0;
    (void)tables();
    // Has to come before any output: it fetches the arguments of a positional format, and fails
    // when a position is missing between others.
    if (!prepositional(format))
        return -1;

    const char16_t* p = format;
    while (*p) {
        const char16_t* literal = p;
        while (*p && *p != u'%')
            ++p;
        if (!send(literal, static_cast<std::uint32_t>(p - literal)))
            return -1;
        if (!*p)
            break;
        ++p; // the percent sign

        if (mPositional)
            if (const int n = readPosition(p))
                mPosition = n;
        const Spec spec = readSpec(p);
        const char16_t conversion = *p;
        if (conversion)
            ++p;
        Scratch scratch;
        if (!emit(convert(conversion, p, spec, scratch), spec))
            return -1;
    }
    return mCount;
}

} // namespace

std::u16string kodb::fixedText(double value, int precision)
{
    // A precision out of range is bounded as one taken from an argument is; no width, so nothing is padded.
    if (precision < 0 || precision > 100000)
        precision = 100000;
    // Calls the digit writer directly, with no sink or argument list; like any scratch text the
    // result is at most kScratch characters.
    Scratch scratch;
    formatReal(scratch, value, precision, false, false);
    return std::u16string(scratch.text, static_cast<std::size_t>(scratch.length));
}

// Returns the number of characters sent, or -1 on failure, when earlier pieces may already have
// reached the sink. The argument list is used up by reference and cannot be read again from the
// start.
std::int32_t _fmtout(KoFmtSink sink, void* context, const char16_t* format, va_list& args)
{
    Formatter formatter(sink, context, args);
    return formatter.run(format);
}

// The context is the address of the caller's write pointer, moved on with each piece. The text is
// terminated every time, so the buffer is a valid string even if the call stops midway. It must
// hold the whole output and its terminator.
std::int32_t alib_store(void* context, const char16_t* text, std::uint32_t count)
{
    auto*& next = *static_cast<char16_t**>(context);
    std::memcpy(next, text, count * sizeof(char16_t));
    next += count;
    *next = 0;
    return 0;
}

std::int32_t alib_store_s(void* context, const char16_t* text, std::uint32_t count)
{
    auto* store = static_cast<KoBoundedStore*>(context);
    // The remaining count includes the terminator's place. A piece that does not fit whole is
    // refused and the earlier pieces stay: with 5 left, four characters fit and leave 1, which
    // takes nothing more. Testing 0 first keeps the subtraction from wrapping.
    if (store->remain == 0 || count > store->remain - 1)
        return -1;
    std::memcpy(store->next, text, count * sizeof(char16_t));
    store->next += count;
    store->remain -= count;
    *store->next = 0;
    return 0;
}

std::int32_t avsprintf(char16_t* buffer, const char16_t* format, va_list& args)
{
    char16_t* next = buffer;
    *next = 0;
    return _fmtout(alib_store, &next, format, args);
}

std::int32_t asprintf(char16_t* buffer, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::int32_t count = avsprintf(buffer, format, args);
    va_end(args);
    return count;
}

std::int32_t koutSPrintf(char16_t* buffer, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::int32_t count = avsprintf(buffer, format, args);
    va_end(args);
    return count;
}

std::int32_t asprintf_s(char16_t* buffer, std::uint32_t size, const char16_t* format, ...)
{
    if (!buffer || size == 0)
        return -1;
    KoBoundedStore store{buffer, size};
    *buffer = 0;
    va_list args;
    va_start(args, format);
    const std::int32_t count = _fmtout(alib_store_s, &store, format, args);
    va_end(args);
    return count;
}

// Copies a text to the heap. With a slot, the slot owns the copy and its former text is
// overwritten or freed; without one the caller has to free the result. A null text just empties
// the slot.
char16_t* strsave(const char16_t* text, char16_t** slot)
{
    if (!text) {
        if (slot)
            cndfre(slot);
        return nullptr;
    }
    std::size_t length = 0;
    while (text[length])
        ++length;
    if (slot && *slot) {
        std::size_t held = 0;
        while ((*slot)[held])
            ++held;
        // The old block is reused when its text is at least as long as the new one, which proves
        // that it fits, and at most 16 characters longer, which limits the waste. For a new length
        // of 10 that means 10 to 26.
        if (held >= length && held <= length + 16) {
            // memmove, because the new text may lie inside the slot's own text.
            std::memmove(*slot, text, (length + 1) * sizeof(char16_t));
            return *slot;
        }
        cndfre(slot);
    }
    auto* copy = static_cast<char16_t*>(std::calloc(length + 1, sizeof(char16_t)));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text, length * sizeof(char16_t));
    if (slot)
        *slot = copy;
    return copy;
}

// Clears the slot after freeing, so a second call does nothing. The block must come from the C
// heap, as strsave's copies do.
void cndfre(char16_t** slot)
{
    if (slot && *slot) {
        std::free(*slot);
        *slot = nullptr;
    }
}

// Always terminates, so the target needs room for count + 1 characters. A null source or a count
// of 0 gives an empty text, and unlike strncpy the rest is not filled.
char16_t* astrncpy(char16_t* target, const char16_t* source, std::int32_t count)
{
    std::int32_t i = 0;
    if (source)
        for (; i < count && source[i]; ++i)
            target[i] = source[i];
    target[i] = 0;
    return target;
}

char16_t GetLastCharacter(const char16_t* text)
{
    if (!text || !*text)
        return 0;
    while (text[1])
        ++text;
    return *text;
}

// A negative radix asks for signed output: -5 with -10 gives -5, while -1 with 16 gives sixteen F
// digits. A refused radix or a buffer too small gives false with the output untouched.
bool longToString(std::int64_t value, char16_t* out, std::int32_t size, std::int32_t radix)
{
    const bool isSigned = radix < 0;
    const std::int32_t base = isSigned ? -radix : radix;
    if (!out || base < 2 || base > 35 || size <= 0)
        return false;
    const bool negative = isSigned && value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char16_t digits[66];
    int n = 0;
    do {
        const unsigned d = static_cast<unsigned>(magnitude % static_cast<unsigned>(base));
        digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + d - 10);
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude != 0);
    if (negative)
        digits[n++] = u'-';
    if (n + 1 > size)
        return false;
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = 0;
    return true;
}
