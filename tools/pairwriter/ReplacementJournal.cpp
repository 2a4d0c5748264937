/*
 * Turns a journal into text and back, and recognises the names that belong to one. text() puts one
 * line per entry between a fixed first and last line; parse() refuses a text that departs from
 * that form, so a damaged file gives nothing rather than part of a list. load() reads a bounded
 * amount from a regular file and hands it to parse(). prefixBeside is the single source of the
 * temporary names' prefix, which keeps the names made and the names recognised in step.
 */
#include "tools/pairwriter/ReplacementJournal.h"

#include "tools/meshtext/MeshText.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pairwriter {

namespace {

constexpr const char* firstLine = "meshalon pair replacement 1";
// Shows that the text is whole: without this line parse gives nothing, however good the entries
// before it are.
constexpr const char* lastLine = "end";

// The names mkstemp makes from a pattern: six letters or digits in place of the X's.
bool isUniqueNameOf(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

bool isPairName(const std::string& name) {
    return name == meshtext::vertexFileName || name == meshtext::indexFileName;
}

// The whole text as a number, digits only.
bool readNumber(const std::string& text, int base, std::uint64_t& value) {
    // For an unsigned value from_chars takes no sign, leading blank or "0x", and reports overflow
    // as an error. Comparing ptr with the end refuses trailing characters: "12a" fails in base 10
    // but is 298 in base 16.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// "new-" keeps the names apart from anything a person might call a file beside the pair.
std::string prefixBeside(const std::string& finalName) {
    // A name that starts with a dot gets no second one: "face-index.txt" gives
    // ".face-index.txt.new-", while the journal's own name only gains the ending.
    return (finalName[0] == '.' ? "" : ".") + finalName + ".new-";
}

} // namespace

std::string ReplacementJournal::text() const {
    std::string text = std::string(firstLine) + "\n";
    for (const Entry& entry : entries) {
        // At their longest the numbers take 40 bytes: two blanks, 20 decimal and 16 hexadecimal
        // digits, the newline and the closing null. A size of 12 with a checksum of 255 gives " 12
        // 00000000000000ff"; parse insists on the 16 digits.
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, " %" PRIu64 " %016" PRIx64 "\n", entry.size,
                      entry.checksum);
        text += "rename " + entry.temporaryName + " " + entry.finalName + numbers;
    }
    return text + lastLine + "\n";
}

std::optional<ReplacementJournal> ReplacementJournal::parse(const std::string& text) {
    if (text.size() > largestText)
        return std::nullopt;
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != firstLine)
        return std::nullopt;
    ReplacementJournal journal;
    while (std::getline(lines, line)) {
        // Nothing may follow the last line except its own newline. A journal without entries is
        // accepted.
        if (line == lastLine)
            return lines.peek() == std::istringstream::traits_type::eof()
                       ? std::optional<ReplacementJournal>(journal)
                       : std::nullopt;
        std::istringstream fields(line);
        std::string word;
        Entry entry;
        std::string size;
        std::string checksum;
        // eof() holds only when the checksum ran to the end of the line, so a sixth field or a
        // trailing blank is refused. The temporary name must match the final name beside it, and
        // neither can contain a slash, so an entry cannot reach outside the folder.
        if (!(fields >> word >> entry.temporaryName >> entry.finalName >> size >> checksum) ||
            word != "rename" || !fields.eof() || !isPairName(entry.finalName) ||
            !isUniqueNameOf(entry.temporaryName, prefixBeside(entry.finalName)) ||
            !readNumber(size, 10, entry.size) || checksum.size() != 16 ||
            !readNumber(checksum, 16, entry.checksum))
            return std::nullopt;
        // There are two possible final names, so refusing a repeat also limits a journal to two
        // entries.
        for (const Entry& earlier : journal.entries)
            if (earlier.finalName == entry.finalName)
                return std::nullopt;
        journal.entries.push_back(entry);
    }
    return std::nullopt; // cut short
}

std::optional<ReplacementJournal> ReplacementJournal::load(const std::string& path,
                                                           std::string& problem) {
    const auto notOurs = [&problem] {
        problem = "is not a journal this program can finish";
        return std::nullopt;
    };
    // Not blocking: a FIFO in its place must not hold the writer up.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        problem = std::string("cannot read: ") + std::strerror(errno);
        return std::nullopt;
    }
    // Zeroed, so that after a failed fstat the mode is not that of a regular file and the result
    // is notOurs().
    struct stat status = {};
    // One byte over the limit, so that a file of 1025 bytes or more can be told from one of
    // exactly 1024.
    std::string text(largestText + 1, '\0');
    std::size_t size = 0;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
        std::uint64_t(status.st_size) <= largestText) {
        // Up to one byte more than a journal may hold, in case it grew since.
        for (ssize_t got;
             size < text.size() && (got = ::read(file, &text[size], text.size() - size)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                // The message is made before close, which may change errno.
                problem = std::string("cannot read: ") + std::strerror(errno);
                ::close(file);
                return std::nullopt;
            }
            size += std::size_t(got);
        }
    } else if (S_ISREG(status.st_mode)) {
        // Too large by its reported size: nothing is read, and the full buffer size makes the
        // check below refuse it.
        size = text.size();
    }
    ::close(file);
    if (!S_ISREG(status.st_mode))
        return notOurs();
    if (size > largestText) {
        problem = "is larger than any journal this program writes (" + std::to_string(largestText) +
                  " bytes at most), so it is not one it can finish";
        return std::nullopt;
    }
    text.resize(size);
    if (std::optional<ReplacementJournal> journal = parse(text))
        return journal;
    return notOurs();
}

std::string ReplacementJournal::temporaryPattern(const std::string& finalName) {
    return prefixBeside(finalName) + "XXXXXX";
}

bool ReplacementJournal::isLeftover(const std::string& name) {
    for (const std::string& prefix :
         {prefixBeside(meshtext::vertexFileName), prefixBeside(meshtext::indexFileName),
          prefixBeside(fileName)})
        if (isUniqueNameOf(name, prefix))
            return true;
    return false;
}

} // namespace pairwriter
