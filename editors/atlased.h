#pragma once
// ATLASED: the editor of the prefix and country database. On the record-editor template, with
// the prefix kept in step in the translation table and in the log when it changes.
#include "editors/record_kind.h"

namespace editors {

// The prefix database's instance of the template.
const RecordKind& prefix_kind();

// The whole program; returns the exit code.
int atlased_main();

// What the last OPENDATABASE found (tests).
struct AtlasFiles {
  bool translations = false;  // PFXTrans.DAT and its index are open
  bool log = false;           // the log's data file, worked-prefix and QSL indexes are open
  std::string log_base;       // the log a rename moves
  std::string log_problem;    // why no log is open
};
const AtlasFiles& atlas_files();

}  // namespace editors
