/*
 * Turns a comma-separated country table into two maps, primary prefixes and aliases, from prefix
 * to entity number. Loading reads the whole file and parses it line by line; lookups pass through
 * the same key function as the parser, so both sides agree on case and length.
 */
#include "tools/dxcc.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace tools {

namespace {

constexpr std::size_t kPrefixLength = 5;  // as the prefix database holds them

std::string prefix_key(std::string_view p) {
  std::string k(p.substr(0, std::min(p.size(), kPrefixLength)));
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return k;
}

// Keeps empty parts, so field positions hold: "a,,b" gives three. The parts point into s and must
// not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = s.find(sep, from);
    parts.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

}  // namespace

// A primary prefix wins over an alias; 0 means not found, as the parser admits only positive
// numbers.
int DxccTable::entity(std::string_view prefix) const {
  const std::string k = prefix_key(prefix);
  if (auto it = primary.find(k); it != primary.end()) return it->second;
  if (auto it = alias.find(k); it != alias.end()) return it->second;
  return 0;
}

std::string cty_csv_path() {
  // A variable set to nothing gives an empty path, which load_cty_csv answers with no table.
  if (const char* env = std::getenv("TARVIN_CTY_CSV")) return env;
  return std::string(kDebianCtyCsv);
}

DxccTable parse_cty_csv(std::string_view text) {
  DxccTable t;
  for (std::string_view line : split(text, '\n')) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == ';')) line.remove_suffix(1);
    const auto f = split(line, ',');
    if (f.size() < 10 || f[0].empty() || f[0][0] == '*') continue;
    // A name with commas in it widens the line; the last eight fields stay where they are.
    const std::string_view num = f[f.size() - 8];
    int entity = 0;
    const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), entity);
    if (ec != std::errc() || end != num.data() + num.size() || entity <= 0) continue;
    t.primary.emplace(prefix_key(f[0]), entity);
    for (std::string_view a : split(f.back(), ' ')) {
      if (a.empty() || a[0] == '=') continue;
      // Drops any bracketed suffix: "AB1(5)[8]" becomes "AB1".
      a = a.substr(0, a.find_first_of("([<{~"));
      if (!a.empty()) t.alias.emplace(prefix_key(a), entity);
    }
  }
  return t;
}

std::optional<DxccTable> load_cty_csv(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return parse_cty_csv(text.str());
}

}  // namespace tools
