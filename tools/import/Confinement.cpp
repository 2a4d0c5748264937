#include "tools/import/Confinement.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef MESHALON_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace meshalon_import {

namespace {

// The kernel's Landlock interface (include/uapi/linux/landlock.h), spelled out here: the
// headers this is built against may be older than the kernel it runs on, which takes the rights
// of each ABI up to its own. A larger attribute struct than the kernel knows is taken as long as
// what it does not know is zero.
struct RulesetAttributes {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet; // ABI 4
    std::uint64_t scoped;           // ABI 6
};

struct [[gnu::packed]] PathBeneathAttributes {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};

constexpr unsigned askForVersion = 1; // LANDLOCK_CREATE_RULESET_VERSION
constexpr int pathBeneathRule = 1;    // LANDLOCK_RULE_PATH_BENEATH
constexpr std::uint64_t readFile = 1u << 2;
constexpr std::uint64_t readDirectory = 1u << 3;

// Every file system right the ABI has, so that none is left unhandled, that is allowed: ABI 1's
// thirteen (executing, writing, reading, removing and making each kind of file), then moving or
// linking across folders (2), truncating (3) and ioctl on devices (5).
std::uint64_t fileSystemRights(long abi) {
    std::uint64_t rights = (std::uint64_t{1} << 13) - 1;
    if (abi >= 2)
        rights |= std::uint64_t{1} << 13;
    if (abi >= 3)
        rights |= std::uint64_t{1} << 14;
    if (abi >= 5)
        rights |= std::uint64_t{1} << 15;
    return rights;
}

bool inForce = false;

} // namespace

bool confineToFolder(const std::string& folder, bool allowOutside) {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, askForVersion);
    if (abi < 1)
        return false; // none (ENOSYS), or switched off (EOPNOTSUPP)
    // TCP bind and connect (4); abstract sockets and signals outside the process (6).
    const RulesetAttributes attributes{fileSystemRights(abi), abi >= 4 ? 3u : 0u,
                                       abi >= 6 ? 3u : 0u};
    const int ruleset =
        int(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0)
        return false;
    bool ready = true;
    const std::string readable = allowOutside ? "/" : folder;
    if (!readable.empty()) {
        const int beneath = ::open(readable.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const PathBeneathAttributes rule{readFile | readDirectory, beneath};
        ready = beneath >= 0 &&
                ::syscall(SYS_landlock_add_rule, ruleset, pathBeneathRule, &rule, 0) == 0;
        if (beneath >= 0)
            ::close(beneath);
    }
#ifdef MESHALON_SANITIZED
    // A sanitizer's report names the modules from the process's mappings, which it reads now,
    // while it still can; its frames stay unsymbolised, as no symbolizer can start inside.
    __sanitizer_sandbox_arguments sandbox{};
    __sanitizer_sandbox_on_notify(&sandbox);
#endif
    ready = ready && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
            ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    inForce = ready;
    return ready;
}

bool confined() {
    return inForce;
}

} // namespace meshalon_import
