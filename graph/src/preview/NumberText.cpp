#include "NumberText.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace graph
{

namespace
{

// Exactly representable powers of ten: a 53-bit mantissa divided by one of them is rounded
// once, so the quotient equals the correctly rounded value strtod produces.
constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr long maxScale = 22;
constexpr long maxDigits = 19;
constexpr std::uint64_t exactMantissa = std::uint64_t(1) << 53;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Print files write a point as decimal mark whatever the user's locale; the program runs in
// that locale, so the C library must be told which one the numbers are in.
locale_t classicNumbers()
{
    static const locale_t classic = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return classic;
}

double slowPath(const char* s, const char** end)
{
    char* stop = nullptr;
    const locale_t classic = classicNumbers();
    const double v = classic ? strtod_l(s, &stop, classic) : std::strtod(s, &stop);
    if (end)
        *end = stop;
    return v;
}

} // namespace

double NumberText::toDouble(const char* s, const char** end)
{
    const char* p = s;
    while (isSpace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    const char* digits = p;
    std::uint64_t mantissa = 0;
    for (; isDigit(*p); ++p)
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    long count = p - digits;
    long scale = 0;
    if (*p == '.')
    {
        const char* fraction = ++p;
        for (; isDigit(*p); ++p)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        scale = p - fraction;
        count += scale;
    }
    const char next = *p;
    // Up to 19 digits cannot overflow; a mantissa of at most 2^53 is exact as a double.
    if (count <= 0 || count > maxDigits || mantissa > exactMantissa || scale > maxScale || next == 'e' ||
        next == 'E' || next == 'x' || next == 'X' || next == 'p' || next == 'P')
        return slowPath(s, end);
    if (end)
        *end = p;
    double v = static_cast<double>(mantissa);
    if (scale != 0)
        v /= powersOfTen[scale];
    return negative ? -v : v;
}

int NumberText::toInt(const char* s)
{
    errno = 0;
    const long v = std::strtol(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace graph
