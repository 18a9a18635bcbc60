#include "editors/log_location.h"

#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/files.h"

namespace editors {
namespace {

constexpr std::string_view kConfigName = "Tarvin.Cfg";
constexpr std::size_t kLongestLine = 512;  // far more than the nine fields take

std::string_view next_field(std::string_view& line) {
  const std::size_t comma = line.find(',');
  const std::string_view field = line.substr(0, comma);
  line.remove_prefix(comma == std::string_view::npos ? line.size() : comma + 1);
  return field;
}

// A log name is a file name in the log's folder; anything that could lead elsewhere is refused.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

LogLocation configured_log() {
  const std::string name = platform::resolve_path(kConfigName);
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return {kDefaultLogName, ""};
  // A FIFO or a device would hang the start or never end: only a regular file is read.
  if (!std::filesystem::is_regular_file(name, ec)) return {"", name + " is not a regular file"};
  std::ifstream in(name, std::ios::binary);
  if (!in) return {"", name + " cannot be read"};
  std::string text(kLongestLine, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::string_view line(text);
  line = line.substr(0, line.find_first_of("\r\n"));
  // The logger keeps 30 characters of the name.
  const std::string_view log_name = next_field(line).substr(0, 30);
  const std::string_view path = next_field(line);
  if (!plain_name(log_name))
    return {"", name + " names no usable log (\"" + std::string(log_name.substr(0, 30)) + "\")"};
  std::string base(path);
  if (!base.empty() && base.back() != '/') base += '/';
  return {base + std::string(log_name), ""};
}

}  // namespace editors
