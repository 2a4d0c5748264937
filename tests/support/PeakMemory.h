#pragma once

// How far the resident memory of this process rose over a stretch of work, from the kernel's
// own counters (Linux). Qt-free, for the importer's tests as well.

#include <fstream>
#include <string>

class PeakMemory {
public:
    // Sets the peak to what is resident now, so that only the work that follows counts.
    PeakMemory()
        : resetWorked(resetPeak())
        , residentAtStart(kilobytes("VmRSS:")) {}

    // False where the kernel offers no reset or no counters; then there is nothing to check.
    bool measurable() const { return resetWorked && residentAtStart > 0; }

    long grownKilobytes() const { return kilobytes("VmHWM:") - residentAtStart; }

    // The sanitizer's allocator keeps freed blocks in quarantine instead of giving them back,
    // so there every buffer a growing line went through stays resident.
    static constexpr long allowedPerInputByte() {
#if defined(__SANITIZE_ADDRESS__)
        return 16;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        return 16;
#else
        return 4;
#endif
#else
        return 4;
#endif
    }

private:
    static bool resetPeak() {
        std::ofstream clearRefs("/proc/self/clear_refs");
        clearRefs << "5";
        clearRefs.flush();
        return bool(clearRefs);
    }

    // "VmRSS:" now, "VmHWM:" the peak since the last reset, in KiB.
    static long kilobytes(const std::string& field) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.compare(0, field.size(), field) == 0)
                return std::stol(line.substr(field.size()));
        }
        return -1;
    }

    bool resetWorked;
    long residentAtStart;
};
