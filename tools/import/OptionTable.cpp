/*
 * Matches a command line against a table of options and prints the same table as usage text. The
 * parser walks the arguments once, looks each option up by long name or letter and hands its value
 * to that option's take, which answers with a complaint or an empty string. The first complaint
 * ends the walk, so what earlier options took stays taken and the caller has to check the
 * complaint before using any of it.
 */
#include "tools/import/OptionTable.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace meshalon_import {

namespace {

// Where the help starts in the usage; a longer option puts its help on the next line.
constexpr std::size_t helpColumn = 23;

std::string quoted(const std::string& value) {
    return "\"" + value + "\"";
}

} // namespace

OptionTable::OptionTable(std::vector<Option> options)
    : options(std::move(options)) {}

// The pointer goes into the table's own vector, so it is good only while the table lives. Of two
// options with one name the first wins.
const OptionTable::Option* OptionTable::named(const std::string& name) const {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&name](const Option& option) { return option.name == name; });
    return found == options.end() ? nullptr : &*found;
}

const OptionTable::Option* OptionTable::lettered(char letter) const {
    const auto found = std::find_if(options.begin(), options.end(), [letter](const Option& option) {
        return option.letter == letter;
    });
    // An option without a letter holds 0, so a null character in a cluster would match it but for
    // the second test.
    return found == options.end() || letter == 0 ? nullptr : &*found;
}

OptionTable::Parsed OptionTable::parse(const std::vector<std::string>& arguments) const {
    Parsed parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size() && parsed.complaint.empty(); ++i) {
        const std::string& argument = arguments[i];
        // The size test leaves "-" and an empty argument as operands.
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            parsed.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The value that follows an option, if the command line has one.
        const auto nextValue = [&](const std::string& shown, std::string& value) {
            if (i + 1 == arguments.size()) {
                parsed.complaint = shown + " needs a value";
                return false;
            }
            // Moves the outer loop's index too, so that the value is not parsed again as an
            // argument. It may begin with a dash: "--up -y" gives "-y".
            value = arguments[++i];
            return true;
        };
        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
            // In "--up=z" the sign is at 4, so two characters are taken: "up". Without a sign,
            // npos - 2 is still far past the end and substr takes the whole rest.
            const Option* option = named(argument.substr(2, equals - 2));
            if (option == nullptr) {
                parsed.complaint = "unknown option " + argument;
                continue;
            }
            const std::string shown = "--" + option->name;
            std::string value;
            if (equals != std::string::npos) {
                // "--up=" gives an empty value, which goes to take as it is; the next argument is
                // not used instead.
                value = argument.substr(equals + 1);
                if (option->valueName.empty()) {
                    parsed.complaint = shown + " takes no value, not " + quoted(value);
                    continue;
                }
            } else if (!option->valueName.empty() && !nextValue(shown, value)) {
                continue;
            }
            parsed.complaint = option->take(value);
            continue;
        }
        // Letters without a value are taken one after another; the first that needs one uses up
        // the rest of the cluster and ends the loop.
        for (std::size_t at = 1; at < argument.size() && parsed.complaint.empty(); ++at) {
            const Option* option = lettered(argument[at]);
            const std::string shown = std::string("-") + argument[at];
            if (option == nullptr) {
                parsed.complaint = "unknown option " + shown +
                                   (argument.size() > 2 ? " in " + argument : std::string());
                break;
            }
            if (option->valueName.empty()) {
                parsed.complaint = option->take("");
                continue;
            }
            // If u needs a value, "-uz" gives "z" here, while "-u" gives nothing and the next
            // argument is used.
            std::string value = argument.substr(at + 1);
            if (value.empty() && !nextValue(shown, value))
                break;
            parsed.complaint = option->take(value);
            break;
        }
    }
    return parsed;
}

std::string OptionTable::usage() const {
    std::ostringstream text;
    for (const Option& option : options) {
        std::string names = "  ";
        if (option.letter != 0)
            names += std::string("-") + option.letter + ", ";
        names += "--" + option.name;
        if (!option.valueName.empty())
            names += " " + option.valueName;
        text << names;
        std::istringstream lines(option.help);
        std::string line;
        bool first = true;
        while (std::getline(lines, line)) {
            // At least one space must part names and help, so names of up to 22 characters share
            // the line: "  -h, --help" has 12 and gets 11 spaces.
            if (!first || names.size() + 1 > helpColumn)
                text << "\n" << std::string(helpColumn, ' ');
            else
                text << std::string(helpColumn - names.size(), ' ');
            text << line;
            first = false;
        }
        text << "\n";
    }
    return text.str();
}

} // namespace meshalon_import
