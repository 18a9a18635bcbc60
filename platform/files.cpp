/*
 * Finds existing files whatever the case of their last path part, trying the exact spelling before
 * scanning the directory.
 */
#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

namespace platform {

std::string spelling_in(const std::string& dir, std::string_view name) {
  const std::string wanted(name);
  const std::string exact = (dir.empty() ? std::string(".") : dir) + "/" + wanted;
  if (::access(exact.c_str(), F_OK) == 0) return wanted;
  std::string found;
  if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      // With several entries differing only in case, the first one readdir returns wins.
      if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
        found = e->d_name;
        break;
      }
    }
    ::closedir(d);
  }
  return found;
}

std::string resolve_path(std::string_view path) {
  const std::string given(path);
  if (::access(given.c_str(), F_OK) == 0) return given;
  const std::size_t slash = given.rfind('/');
  // The slash stays in dir, so "/X" searches "/" and dir + found joins without adding one.
  const std::string dir = slash == std::string::npos ? "." : given.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
  const std::string found = spelling_in(dir, base);
  if (found.empty()) return given;
  return slash == std::string::npos ? found : dir + found;
}

}  // namespace platform
