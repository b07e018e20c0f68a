#pragma once

namespace vellicor {

// Thrown into an operation of the state that resumes after the state was
// released, so it ends without touching anything of the state. It is
// deliberately not a std::exception: operations catch std::exception at
// their boundary to show a banner, and that handler must not run then.
// Nothing catches it; the task that started the operation drops it.
struct StateReleased {};

} // namespace vellicor
