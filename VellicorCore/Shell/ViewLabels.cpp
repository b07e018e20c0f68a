/*
 * Maps each enumerator to a fixed display word, with one switch per enumeration, selected by
 * overload.
 */
#include "Shell/ViewLabels.h"

namespace vellicor {

QString viewLabel(OutputKind kind) {
    switch (kind) {
    case OutputKind::pdf:
        return QStringLiteral("PDF");
    case OutputKind::markdown:
        return QStringLiteral("Markdown");
    case OutputKind::printer:
        return QStringLiteral("打印机");
    case OutputKind::notion:
        return QStringLiteral("Notion");
    }
    // With no default case, compilers can warn about an enumerator left out above; a value outside
    // the enumeration yields a null QString.
    return {};
}

QString viewLabel(RunKind kind) {
    switch (kind) {
    case RunKind::fetch:
        return QStringLiteral("抓取");
    case RunKind::trackingImport:
        return QStringLiteral("主动追踪入库");
    case RunKind::digest:
        return QStringLiteral("摘要");
    case RunKind::deliver:
        return QStringLiteral("投递");
    }
    return {};
}

} // namespace vellicor
