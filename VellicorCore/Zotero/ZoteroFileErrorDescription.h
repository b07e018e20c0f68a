#pragma once

#include <string>

namespace vellicor {

// A short Chinese sentence for a failed file-system call (an errno value),
// to follow a message that names the step: "没有访问权限。", "磁盘空间不足。"…
std::string zoteroFileErrorDescription(int errorNumber);

} // namespace vellicor
