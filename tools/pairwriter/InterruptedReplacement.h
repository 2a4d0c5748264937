#pragma once

#include "tools/pairwriter/ReplacementState.h"

namespace pairwriter {

// Before a new replacement in the folder (reached and locked): finishes one that an earlier
// writer took as far as its journal, provided each file the journal names holds what it says,
// and removes what one that stopped before its journal left behind. result.earlier says
// which; false, and the result says why, when it cannot.
bool finishOrUndoInterrupted(ReplacementState& state);

} // namespace pairwriter
