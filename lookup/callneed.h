#pragma once
// Whether a call's country is still needed on a band, in CW or in SSB, by the same status the
// entry form shows after the mode field (FINDWORKEDPREFIXMODEBAND, needed as is_needed says):
// the question a DX cluster's spot asks. A call whose prefix the database does not hold, or a
// log that is not open, needs nothing.
//
// It is asked while a form or a menu waits for a key, so it leaves everything of the lookups
// as it found it: the module state, the record-file layer's result flag and the positions of
// the indexes it reads (but for a reference index it had to open again, as another program had
// changed it: that one is left without a position).
#include <string_view>

namespace lookup {

bool needed_on_band(std::string_view call, std::string_view band);

}  // namespace lookup
