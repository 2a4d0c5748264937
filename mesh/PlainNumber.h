#pragma once

// The numbers the loader reads straight from a mesh file's bytes: the plainest decimal forms, on
// which std::from_chars and the toolkit's locale-independent conversions agree to the bit. A
// field in any other form (white space, a '+', "inf", a number out of range, a very long one) is
// left to the toolkit.

// "-?D+(.D+)?([eE][+-]?D+)?", D a digit, at most 40 bytes and within a double's range, the value
// correctly rounded. False, with value untouched, for any other field.
bool readPlainNumber(const char* begin, const char* end, double& value);

// "-?D{1,9}", which always fits an int. False, with value untouched, for any other field.
bool readPlainNumber(const char* begin, const char* end, int& value);
