#pragma once
// File names as the old systems saw them: the same name whatever its case. A log copied from
// an old disk as RIVODOVU.DAT opens as Rivodovu.DAT; a new file gets the program's spelling.
#include <string>
#include <string_view>

namespace platform {

// The entry of directory `dir` that matches `name` without regard to case (an exact match
// first); "" when none does.
std::string spelling_in(const std::string& dir, std::string_view name);

// `path` with its last part as the directory spells it (in the directory part of `path`, or
// the current directory); `path` itself when no entry matches.
std::string resolve_path(std::string_view path);

}  // namespace platform
