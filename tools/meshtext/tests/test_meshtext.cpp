/*
 * Checks the text that meshtext makes of coordinates and triangles, and the files it writes. The
 * single-number tests hold formatCoordinate to six significant digits and roundedCoordinate to the
 * double which that text reads back as. The stream and file tests then compare whole lines byte
 * for byte, line ends included. The locale test changes state shared by the whole process, so it
 * puts it back itself before it judges anything.
 */
#include "tools/meshtext/MeshText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <locale>
#include <random>
#include <sstream>

namespace {

struct FormatCase {
    double value;
    const char* text;
};

class FormatCoordinate : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatCoordinate, WritesShortestSixDigitForm) {
    EXPECT_EQ(meshtext::formatCoordinate(GetParam().value), GetParam().text);
}

// The cases sit at the turns of the notation: 0.0001 stays plain while 4.247364e-05 takes an
// exponent, and 123456.7 rounds to 123457 while 1234567 needs 1.23457e+06. Zero loses its minus
// sign, but -1e-9 keeps it.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatCoordinate,
    testing::Values(FormatCase{0.5, "0.5"}, FormatCase{-0.5, "-0.5"}, FormatCase{0.0, "0"},
                    FormatCase{-0.0, "0"}, FormatCase{-1e-9, "-1e-09"},
                    FormatCase{4.247364e-05, "4.24736e-05"}, FormatCase{0.0001, "0.0001"},
                    FormatCase{-0.27284351, "-0.272844"}, FormatCase{0.18552, "0.18552"},
                    FormatCase{1.0, "1"}, FormatCase{123456.7, "123457"},
                    FormatCase{1234567.0, "1.23457e+06"}, FormatCase{0.07817944, "0.0781794"}));

TEST(FormatCoordinate, IgnoresTheProcessLocale) {
    // A locale with a decimal comma must not leak into the files. tools/dev.sh test builds
    // de_DE.UTF-8; without it this test cannot say anything, so it fails.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is not installed (tools/dev.sh test makes it)";
    const std::locale previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    char printed[16];
    std::snprintf(printed, sizeof printed, "%g", 0.25);
    std::ostringstream out;
    out.imbue(std::locale());
    // The stream's own number comes out as 0,25, which proves that the points in the vertex line
    // after it are not owed to the stream's locale.
    out << 0.25 << ' ';

    const std::string formatted = meshtext::formatCoordinate(0.25);
    meshtext::writeVertices(out, {{0.25, -1.5, 1234567.0}});

    // Both locales go back before the assertions, because a failed ASSERT leaves the function at
    // once and later tests would run with the decimal comma.
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_STREQ(printed, "0,25") << "the locale does not use a decimal comma";
    EXPECT_EQ(formatted, "0.25");
    EXPECT_EQ(out.str(), "0,25 0.25,-1.5,1.23457e+06\n");
}

TEST(RoundedCoordinate, IsTheValueTheTextStandsFor) {
    EXPECT_EQ(meshtext::roundedCoordinate(0.1234564), 0.123456);
    EXPECT_EQ(meshtext::roundedCoordinate(-2.0000004e-12), -2e-12);
    // Comparing with 0.0 would not do, since -0.0 equals it; only the sign bit tells them apart.
    EXPECT_FALSE(std::signbit(meshtext::roundedCoordinate(-0.0)));
}

// Whatever way it is worked out, it is exactly what reading the written text gives: across the
// magnitudes, at powers of ten and halfway between six-digit decimals, and a step either side.
TEST(RoundedCoordinate, IsExactlyWhatTheTextReadsBackAs) {
    std::vector<double> values;
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 200'000; ++i)
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    // With e = 5 the factor is 1, so 999999.5 itself is tried: rounding it up to six digits
    // carries into the exponent and gives 1e+06.
    for (int e = -25; e <= 25; ++e)
        for (const double digits : {1.0, 999999.5, 100000.5, 123456.5, 999999.0, 314159.5})
            values.push_back(digits * std::pow(10.0, e - 5));
    // The count is taken once, before the loop appends to the same vector; asking for size() on
    // each turn would never end.
    for (std::size_t i = 0, count = values.size(); i < count; ++i) {
        values.push_back(std::nextafter(values[i], 0.0));
        values.push_back(std::nextafter(values[i], 1e300));
        values.push_back(-values[i]);
    }
    // 1e-320 and 5e-324 are subnormal, and 1.7e308 is close to the largest double.
    values.insert(values.end(), {0.5, -0.5, 1e-320, 5e-324, 1.7e308, 0.0, -0.0});
    for (const double value : values) {
        const std::string text = meshtext::formatCoordinate(value);
        double readBack = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), readBack);
        const double rounded = meshtext::roundedCoordinate(value);
        // The bytes are compared because == would let 0.0 pass for -0.0.
        ASSERT_EQ(std::memcmp(&readBack, &rounded, sizeof rounded), 0)
            << value << " is written " << text << ", read back as " << readBack << ", not as "
            << rounded;
    }
}

TEST(WriteVertices, UsesLfLineEnds) {
    std::ostringstream out;
    meshtext::writeVertices(out, {{-0.5, 0.5, 0.0}, {0.0781794, -0.5, -0.0282644}});
    EXPECT_EQ(out.str(), "-0.5,0.5,0\n0.0781794,-0.5,-0.0282644\n");
}

TEST(WriteTriangles, UsesCrLfLineEnds) {
    std::ostringstream out;
    meshtext::writeTriangles(out, {{0, 1, 2}, {7038, 7060, 7039}});
    EXPECT_EQ(out.str(), "0,1,2\r\n7038,7060,7039\r\n");
}

TEST(WriteFiles, KeepLineEndsAsWritten) {
    const std::string path = testing::TempDir() + "meshtext-triangles.txt";
    ASSERT_TRUE(meshtext::writeTrianglesFile(path, {{1, 0, 3}}));
    // Opened as binary so that reading cannot turn CR LF into LF and hide what was written.
    std::ifstream in(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(content, "1,0,3\r\n");
    std::remove(path.c_str());
}

TEST(WriteFiles, ReportAFolderThatDoesNotExist) {
    EXPECT_FALSE(meshtext::writeVerticesFile("/nonexistent-folder/v.txt", {{0, 0, 0}}));
}

} // namespace
