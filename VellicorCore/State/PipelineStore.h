#pragma once

#include "State/PipelineStoreState.h"
#include "State/StateConcern.h"

namespace vellicor {

// The sub-store of the run-monitoring pages (dashboard, paper database,
// report history). It performs no work of its own: the reload, the run
// control and the loaders of the state fill it, and the pages change the
// tab, filters, search text, selections and columns. `AppModel`
// re-announces each of its changes. Its lists hold a year of reports and
// papers, which `update` copies and compares whole, so flags and small
// fields are changed through `updateInPlace` with `replaceIfChanged`.
// Main thread only.
class PipelineStore final : public StateConcern<PipelineStoreState> {
public:
    explicit PipelineStore(QObject* parent = nullptr)
        : StateConcern(PipelineStoreState{}, parent) {}
};

} // namespace vellicor
