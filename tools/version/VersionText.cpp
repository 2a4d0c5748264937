#include "tools/version/VersionText.h"

namespace version {

std::string text(const std::string& program) {
    return program + " (Meshalon) " + MESHALON_VERSION + "\n" + MESHALON_COPYRIGHT + "\n" +
           "License MIT: <https://opensource.org/licenses/MIT>\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace version
