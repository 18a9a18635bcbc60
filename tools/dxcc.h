#pragma once
// DXCC entity numbers from the CSV form of the standard country file (cty.csv), which carries
// them beside each entity's primary prefix and its alias prefixes:
//
//   primary,name,entity,continent,CQ zone,ITU zone,latitude,longitude,UTC offset,aliases;
//
// The aliases are separated by blanks; '=' marks an exact call, and overrides in (), [], <>,
// {} and ~~ may follow an alias. A primary beginning with '*' counts for no DXCC award.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

struct DxccTable {
  std::map<std::string, int> primary;  // primary prefix (upper case, first 5 characters)
  std::map<std::string, int> alias;    // alias prefixes likewise; the first entity wins
  // The entity of a prefix the log stores: its primary prefix first, then an alias; 0 when none.
  int entity(std::string_view prefix) const;
};

// Where the country file is looked for: $TARVIN_CTY_CSV when set (empty: none), else the
// Debian package's file.
std::string cty_csv_path();
inline constexpr std::string_view kDebianCtyCsv = "/usr/share/hamradio-files/cty.csv";

DxccTable parse_cty_csv(std::string_view text);
// nullopt when the file cannot be read.
std::optional<DxccTable> load_cty_csv(const std::string& path);

}  // namespace tools
