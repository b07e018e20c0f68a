/*
 * Maps an errno value to a short Chinese sentence, folding codes with the same meaning for a
 * reader into one text, such as EACCES with EPERM.
 */
#include "Zotero/ZoteroFileErrorDescription.h"

#include <cerrno>
#include <cstring>

namespace vellicor {

std::string zoteroFileErrorDescription(int errorNumber) {
    switch (errorNumber) {
    case ENOENT:
        return "文件或文件夹不存在。";
    case EACCES:
    case EPERM:
        return "没有访问权限。";
    case EROFS:
        return "所在磁盘为只读。";
    case ENOSPC:
    case EDQUOT:
        return "磁盘空间不足。";
    case EISDIR:
        return "路径指向的是文件夹，而不是文件。";
    case ENOTDIR:
        return "路径中的某一部分不是文件夹。";
    case ELOOP:
        return "路径指向符号链接，已拒绝写入。";
    case ENAMETOOLONG:
        return "文件名过长。";
    case EMFILE:
    case ENFILE:
        return "打开的文件过多。";
    case EIO:
        return "磁盘读写出错。";
    default: {
        // strerror is not thread-safe; this one is (glibc).
        const char* const text = strerrordesc_np(errorNumber);
        // The number stays in the text even when the system has no description for it: an unknown
        // 9999 gives "系统错误 9999。" without brackets.
        return "系统错误 " + std::to_string(errorNumber) + (text ? "（" + std::string(text) + "）。" : "。");
    }
    }
}

} // namespace vellicor
