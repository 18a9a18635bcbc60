#pragma once
// RESLOAD: adds the QSOs of a contest log to a log of the logger. Started without arguments it
// asks for the log, the result file and the QSL choice in a plain dialogue written line by line;
// with arguments it runs the same import for scripts and prints a summary.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace importer {

// The dialogue's answers and the import's count.
struct ResloadState {
  std::string FILENAME;  // the result file as it is looked for
  bool YESQSL = false;
  int32_t QSONUMBER = 0;
  void reset() { *this = ResloadState{}; }
};
inline ResloadState resload;

inline constexpr int kPageStackSize = 5;  // index pages in memory while importing
inline constexpr std::string_view kDefaultLogName = "RADIDEzi";

// The result file for a typed name: the name with ".RES" after it, unless it ends in ".RES"
// already (in any case). A name with an extension of its own that names an existing file (a
// Cabrillo log, say) is taken as it is.
std::string result_file_name(std::string_view typed);

// The texts of the dialogue, one line each ("" is a blank line).
const std::vector<std::string_view>& introduction_lines();
const std::vector<std::string_view>& result_file_question();
const std::vector<std::string_view>& qsl_choice_lines();
const std::vector<std::string_view>& warning_lines();

// The dialogue and the import on the console that is started already; returns the exit code.
int run_dialogue();

struct CommandLine {
  std::string log;
  std::string file;
  bool qsl = false;
  bool skip_duplicates = false;
};
// The import without the dialogue, the summary on standard output; returns the exit code.
int run_command_line(const CommandLine& c);

// The whole program; returns the exit code.
int resload_main(int argc, char** argv);

}  // namespace importer
