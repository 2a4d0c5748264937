#include "mesh/PlainNumber.h"

#include "mesh/MeshFiles.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace {

// Longer fields are rare enough to leave to the toolkit, which then has no digit string of a
// length the two conversions were not checked against.
constexpr long longestPlainCoordinate = 40;
constexpr long mostIndexDigits = 9;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Past the digits from p on; false when there are none.
bool skipDigits(const char*& p, const char* end) {
    const char* const first = p;
    while (p != end && isDigit(*p))
        ++p;
    return p != first;
}

// std::from_chars over a field already known to be in the plain form.
bool convertPlainCoordinate(const char* begin, const char* end, double& value) {
    // Out of range either way (an overflow, or digits that round to zero) is the toolkit's: it
    // reports no conversion there, which the loader reads as 0.
    double converted = 0;
    const std::from_chars_result result = std::from_chars(begin, end, converted);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = converted;
    return true;
}

// The digits from p on, onto mantissa (which wraps past 19 digits); returns how many.
long takeDigits(const char*& p, const char* end, std::uint64_t& mantissa) {
    const char* const first = p;
    for (; p != end && isDigit(*p); ++p)
        mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    return long(p - first);
}

// Powers of ten that a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largestExactPower = 22;
constexpr std::uint64_t largestExactMantissa = std::uint64_t(1) << 53;
// Where arithmetic on doubles is done in doubles, one multiplication or division of two exact
// values rounds once, correctly, so the digits' value comes out as from_chars gives it.
constexpr bool roundsOnce = FLT_EVAL_METHOD == 0;

// A coordinate in the plain form from p on, its digits read once: returns past it, or nullptr.
// Up to 19 digits times a power of ten up to 22, where both are exact, it is one rounding;
// otherwise from_chars converts the same bytes.
const char* takeCoordinate(const char* p, const char* end, double& value) {
    const char* const begin = p;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t mantissa = 0;
    const long wholeDigits = takeDigits(p, end, mantissa);
    if (wholeDigits == 0)
        return nullptr;
    long fractionDigits = 0;
    if (p != end && *p == '.') {
        ++p;
        fractionDigits = takeDigits(p, end, mantissa);
        if (fractionDigits == 0)
            return nullptr;
    }
    long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        const char* const first = p;
        for (; p != end && isDigit(*p); ++p) {
            if (exponent <= 1000000) // far enough past any exact power
                exponent = exponent * 10 + (*p - '0');
        }
        if (p == first)
            return nullptr;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (p - begin > longestPlainCoordinate)
        return nullptr;
    const long power = exponent - fractionDigits;
    if (roundsOnce && wholeDigits + fractionDigits <= 19 && mantissa <= largestExactMantissa &&
        power >= -largestExactPower && power <= largestExactPower) {
        const auto digits = double(mantissa);
        const double magnitude =
            power < 0 ? digits / exactPowersOfTen[-power] : digits * exactPowersOfTen[power];
        value = negative ? -magnitude : magnitude;
        return p;
    }
    return convertPlainCoordinate(begin, p, value) ? p : nullptr;
}

// An index in the plain form from p on: returns past it, or nullptr.
const char* takeIndex(const char* p, const char* end, int& value) {
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    const char* const first = p;
    int magnitude = 0;
    for (; p != end && isDigit(*p); ++p) {
        if (p - first == mostIndexDigits)
            return nullptr;
        magnitude = magnitude * 10 + (*p - '0');
    }
    if (p == first)
        return nullptr;
    value = negative ? -magnitude : magnitude;
    return p;
}

template <typename Number, typename TakeField>
const char* takeLine(const char* p, const char* end, Number (&numbers)[fieldsUsed],
                     TakeField takeField) {
    for (int i = 0; i < fieldsUsed; ++i) {
        p = takeField(p, end, numbers[i]);
        if (!p)
            return nullptr;
        if (i + 1 < fieldsUsed) {
            if (p == end || *p != MeshFiles::separator)
                return nullptr;
            ++p;
        }
    }
    // The line ends as the text stream ends it: at an LF or the end, one CR before it dropped.
    if (p == end)
        return p;
    if (*p == '\n')
        return p + 1;
    if (*p == '\r' && (p + 1 == end || p[1] == '\n'))
        return p + 1 == end ? end : p + 2;
    return nullptr;
}

} // namespace

bool readPlainNumber(const char* begin, const char* end, double& value) {
    if (end - begin > longestPlainCoordinate)
        return false;
    const char* p = begin;
    if (p != end && *p == '-')
        ++p;
    if (!skipDigits(p, end))
        return false;
    if (p != end && *p == '.' && !skipDigits(++p, end))
        return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (!skipDigits(p, end))
            return false;
    }
    if (p != end)
        return false;
    return convertPlainCoordinate(begin, end, value);
}

bool readPlainNumber(const char* begin, const char* end, int& value) {
    const bool negative = begin != end && *begin == '-';
    const char* p = negative ? begin + 1 : begin;
    if (end == p || end - p > mostIndexDigits)
        return false;
    int magnitude = 0;
    for (; p != end; ++p) {
        if (!isDigit(*p))
            return false;
        magnitude = magnitude * 10 + (*p - '0');
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

const char* readPlainLine(const char* text, const char* end, double (&numbers)[fieldsUsed]) {
    return takeLine(text, end, numbers, takeCoordinate);
}

const char* readPlainLine(const char* text, const char* end, int (&numbers)[fieldsUsed]) {
    return takeLine(text, end, numbers, takeIndex);
}
