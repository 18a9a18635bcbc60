#pragma once
// A look-up that asks an index for a key and then for a shorter key below it (a call's band and
// mode, then the call's first entry) reads a leaf for each when the call's entries run over a
// leaf boundary. Leaves written in key order (a rebuilt or imported index) lie side by side in
// the file, and then both come in with one read instead of two. Leaves placed by the splits of
// interactive adds mostly do not, and are read one at a time as before.
#include <cstddef>
#include <string_view>

#include "logdb/taccess.h"

namespace logdb {

// FINDKEY of PROCKEY when a SEARCHKEY of `then` follows: where the two searches part for pages
// side by side in the file that neither the cache nor a kept copy holds, its descent reads both.
// OK, DATARECNUM, PROCKEY and the position come out as FINDKEY's.
template <std::size_t N>
void find_key_before_search(INDEXFILE& IDXF, int32_t& DATARECNUM, toolkit::Str<N>& PROCKEY, std::string_view then) {
  PROCKEY = keyops::cut(IDXF, PROCKEY.view());
  PROCKEY = keyops::find_key(IDXF, DATARECNUM, PROCKEY.view(), then).view();
}

}  // namespace logdb
