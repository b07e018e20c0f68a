#pragma once

#include "State/ModelConcern.h"
#include "State/ZoteroState.h"

namespace vellicor {

// Zotero: the workflow's targets, the pickers and the key being typed.
class ZoteroConcern final : public ModelConcern<ZoteroState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
