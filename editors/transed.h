#pragma once
// TRANSED: the editor of the prefix translation table, on the record-editor template.
#include "editors/record_kind.h"

namespace editors {

const RecordKind& translation_kind();

// The whole program; returns the exit code.
int transed_main();

}  // namespace editors
