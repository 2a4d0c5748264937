#pragma once

#include <functional>
#include <string>
#include <vector>

namespace meshalon_import {

// A program's options as one table, which drives the parsing of its command line, the
// options' part of its usage and the complaints about a wrong line, so that the three agree.
// The parsing is GNU's: options anywhere before "--", a long option's value after "=" or as the
// next argument, short options clustered ("-ab"), a short option's value the rest of its
// cluster or the next argument; "-" alone is an operand.
class OptionTable {
public:
    // Checks and keeps an option's value ("" for an option without one); returns what is wrong
    // with it, or nothing.
    using Take = std::function<std::string(const std::string& value)>;

    struct Option {
        std::string name;      // the long name, without "--"
        char letter = 0;       // the short name, or 0 for none
        std::string valueName; // as the usage shows the value; empty for an option without one
        std::string help;      // the usage's lines for it, "\n" between them
        Take take;
    };

    struct Parsed {
        std::vector<std::string> operands;
        std::string complaint; // about the first wrong argument, naming it as typed; or empty
    };

    explicit OptionTable(std::vector<Option> options);

    // Goes through the arguments (argv without the program) in order, giving each option's
    // value to its take, until the end or the first wrong one.
    Parsed parse(const std::vector<std::string>& arguments) const;

    // One entry per option, "  -h, --help" or "  --up AXIS", the help aligned beside it.
    std::string usage() const;

private:
    const Option* named(const std::string& name) const;
    const Option* lettered(char letter) const;

    std::vector<Option> options;
};

} // namespace meshalon_import
