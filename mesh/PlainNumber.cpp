#include "mesh/PlainNumber.h"

#include <charconv>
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
    // Out of range either way (an overflow, or digits that round to zero) is the toolkit's: it
    // reports no conversion there, which the loader reads as 0.
    double converted = 0;
    const std::from_chars_result result = std::from_chars(begin, end, converted);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = converted;
    return true;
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
