#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vellicor {

// How the CUPS command-line tools are run: their paths, what is set on top
// of the program's environment for them, and how long one run may take
// before it is stopped. A plain value; tests point it at fake tools or a
// private CUPS server.
struct PrintToolSettings {
    std::filesystem::path lpPath = "/usr/bin/lp";
    std::filesystem::path lpstatPath = "/usr/bin/lpstat";
    // "C" messages and output whatever the user's language, so the output
    // can be read and passed on as it is.
    std::vector<std::pair<std::string, std::string>> environment = {{"LC_ALL", "C"}, {"LANG", "C"}};
    std::chrono::milliseconds timeout{30'000};

    bool operator==(const PrintToolSettings&) const = default;
};

} // namespace vellicor
