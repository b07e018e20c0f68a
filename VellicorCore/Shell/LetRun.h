#pragma once

#include <qcoro/qcorotask.h>

#include <utility>

namespace vellicor {

// Starts a state operation from a widget and lets it run on: widgets never
// await. What the operation does reaches the window through the state (its
// flags, banners and published values); the task frees itself when it ends,
// and the state's release ends it early. The one place a widget drops a task.
template <class Value>
void letRun(QCoro::Task<Value>&& task) {
    [[maybe_unused]] auto running = std::move(task);
}

} // namespace vellicor
