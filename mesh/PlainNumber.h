#pragma once

// The numbers the loader reads straight from a mesh file's bytes: the plainest decimal forms, on
// which std::from_chars and the toolkit's locale-independent conversions agree to the bit. A
// field in any other form (white space, a '+', "inf", a number out of range, a very long one) is
// left to the toolkit.

// The fields of a line that make a record; later ones are ignored.
constexpr int fieldsUsed = 3;

// "-?D+(.D+)?([eE][+-]?D+)?", D a digit, at most 40 bytes and within a double's range, the value
// correctly rounded. False, with value untouched, for any other field.
bool readPlainNumber(const char* begin, const char* end, double& value);

// "-?D{1,9}", which always fits an int. False, with value untouched, for any other field.
bool readPlainNumber(const char* begin, const char* end, int& value);

// A line in the plainest form there is, read in one scan of its bytes: three fields in the forms
// above, separated by single commas, then a CR or not, then an LF or the end of the text; the
// numbers are those readPlainNumber gives. Returns where the next line starts, or nullptr for a
// line in any other form (numbers then unspecified), which the caller reads field by field.
const char* readPlainLine(const char* text, const char* end, double (&numbers)[fieldsUsed]);
const char* readPlainLine(const char* text, const char* end, int (&numbers)[fieldsUsed]);
