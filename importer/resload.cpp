/*
 * Drives an import in two ways: a full-screen dialogue when no names and no import options are
 * given, a run without questions otherwise. resload_main chooses and sets up the platform; both
 * runs then reset the shared state, install the cleanup, name the log in RADIDEZIFILENAME, open
 * the file to import, open the log, call import_log with their own callbacks, close the log and
 * report. The file is opened before the log, so an unreadable one does not lead to a new, empty
 * log. The result is an exit code that main hands to exit_program.
 */
#include "importer/resload.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "appkit/screen_reports.h"
#include "importer/import.h"
#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "logger/config.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program_options.h"
#include "platform/system.h"
#include "toolkit/misctool.h"

namespace importer {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
// Also returned when -C cannot enter its directory or a log name given as an argument is refused;
// the dialogue returns 1 for a refused name.
constexpr int kExitUsage = 2;
constexpr int kProgressRow = 10;
constexpr std::size_t kTypedLineLength = 127;  // what the keyboard buffer of a line takes
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;

void complain(const std::string& message) { std::fprintf(stderr, "resload: %s\n", message.c_str()); }

void say_line(std::string_view text) {
  platform::write(text);
  platform::line_feed();
}
void say_lines(const std::vector<std::string_view>& lines) {
  for (std::string_view l : lines) say_line(l);
}

bool ends_in_res(std::string_view name) {
  // The length test must come first: size() - 4 would wrap around for a shorter name.
  return name.size() >= 4 && toolkit::UPCASESTR(name.substr(name.size() - 4)) == ".RES";
}

// Ctrl-C during the dialogue ends the program; nothing has been opened yet.
[[noreturn]] void give_up() {
  platform::set_parting_words("resload: stopped, nothing imported");
  platform::exit_program(kExitFailed);
}

// A line typed at the cursor with echo, ended by Enter; Backspace takes back the last character.
std::string read_typed_line() {
  std::string line;
  for (;;) {
    const uint8_t k = platform::read_key();
    if (k == kEnter) break;
    if (k == kCtrlC) give_up();
    if (k == kBackspace) {
      // Backspace on an empty line does nothing, so the cursor cannot move back over what stands
      // before it.
      if (!line.empty()) {
        line.pop_back();
        platform::write("\b \b");
      }
    } else if (k >= 32 && k < 127 && line.size() < kTypedLineLength) {
      // Printable ASCII only; other keys and anything past 127 characters are dropped without
      // echo, so the screen shows what the line holds.
      line += static_cast<char>(k);
      platform::write_char(k);
    }
  }
  platform::line_feed();
  return line;
}

// Keys without echo, folded to upper case, until one is Y or N.
bool read_yes_no() {
  // Other keys, Enter among them, are passed over: there is no default answer.
  for (;;) {
    const uint8_t k = toolkit::upcase(platform::read_key());
    if (k == kCtrlC) give_up();
    if (k == 'Y') return true;
    if (k == 'N') return false;
  }
}

// Looks for the data file alone, and must be asked before OPENDATABASE, which may create it.
bool log_exists() {
  const std::string name = platform::resolve_path(logdb::log_file_name(logdb::kDataExt));
  return ::access(name.c_str(), F_OK) == 0;
}

// Why the log name cannot name the log's files (the logger's own rule), or "".
std::string log_name_problem(std::string_view name) {
  const std::string fault = logger::log_name_fault(name);
  return fault.empty() ? "" : "the log name \"" + logger::printable_name(name) + "\" " + fault;
}

std::string cannot_open(const LogFile& f) { return "cannot open " + f.name() + ": " + f.error(); }
// After OPENDATABASE: false, with the files closed, when the log is not open for writing
// (another program has it, a file may not be written, or it could not be made).
bool log_opened() {
  if (logdb::open_refusal().empty() && logdb::is_open(logdb::DATF)) return true;
  // The exit hook runs the same function later, so it has to bear a second call.
  logdb::CLEANUPDATABASE();
  return false;
}
std::string why_not_opened() {
  // Read after log_opened has closed the files, so the refusal has to outlast CLEANUPDATABASE.
  if (!logdb::open_refusal().empty()) return logdb::open_refusal();
  return "the log " + logdb::RADIDEZIFILENAME.str() + " could not be opened or created";
}

// The record-file layer's hook and the exit chain both close the log.
void install_cleanup() {
  // Both runs call this before they name the log and open it, so the resets do not touch a log in
  // use.
  logdb::INITTACCESS(kPageStackSize);
  logdb::reset_globvar();
  logdb::TAERRORPROC = logdb::CLEANUPDATABASE;
  platform::add_exit_hook(logdb::CLEANUPDATABASE);
}

// Without the screen: a fatal error and the messages of opening the log on standard error.
void report_fatal_error(const logdb::FatalError& error) {
  logdb::print_report(error, "resload: record-file error, the import was stopped:");
}

// The stream is the caller's choice: standard output for --help, standard error after a wrong
// command line.
void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: resload\n"
               "       resload [-C DIR] LOG FILE [--qsl | --no-qsl] [--skip-duplicates]\n"
               "       resload --help | --version\n"
               "\n"
               "Adds the QSOs of a contest log to the Tarvin log LOG in the current directory\n"
               "(or DIR), with every index key; a new log name makes a new, empty log.\n"
               "\n"
               "Without arguments resload asks for the log, the result file and whether every\n"
               "imported QSO is to get a QSL label, then imports; a key pressed while it runs\n"
               "stops the import after the QSO being stored.\n"
               "\n"
               "With arguments it imports FILE without asking and prints a summary: QSOs stored,\n"
               "lines skipped with their numbers and reasons, QSOs the log held already.\n"
               "\n"
               "Into a log that holds no QSO the QSOs are stored first and the call-sign,\n"
               "date-time, worked-prefix and QSL indexes are built from them at the end; an\n"
               "import cut short before that leaves them to the next program that opens the\n"
               "log for writing, which builds them from the QSOs stored.\n"
               "  -C DIR             work in DIR\n"
               "  --qsl              every imported QSO gets a QSL label to print\n"
               "  --no-qsl           no QSL labels (the default)\n"
               "  --skip-duplicates  leave out a QSO the log holds already (same call, date,\n"
               "                     time, band and mode); without it such QSOs are stored again\n"
               "  -h, --help         this text\n"
               "  --version          the version\n"
               "\n"
               "FILE is a CT result file (.RES: date, time, band, call and report in fixed\n"
               "columns) or a Cabrillo 3.0 log (first line START-OF-LOG:, one QSO: line each).\n"
               "The exit code is 0 when the import ran, 1 when a file could not be read or\n"
               "written, 2 for wrong usage.\n");
}

}  // namespace

// Completes the name typed in the dialogue. CQ88WWSB becomes CQ88WWSB.RES, and a name ending in
// .res, in capitals or not, stays. log.cbr stays if such a file exists, else it becomes
// log.cbr.RES. An empty answer becomes .RES.
std::string result_file_name(std::string_view typed) {
  const std::string name(typed);
  if (ends_in_res(name)) return name;
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  // After a slash, a dot counts only if it stands in the last path part and is not that part's
  // first character. In a.b/log the dot is at 1 and the slash at 3, so .RES is added without
  // looking for the file.
  const bool own_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  if (own_extension && ::access(platform::resolve_path(name).c_str(), F_OK) == 0) return name;
  return name + ".RES";
}

const std::vector<std::string_view>& introduction_lines() {
  static const std::vector<std::string_view> k{
      "Ver Beta1, compatable with Tarvin ver Beta1 Only",
      "This program takes information from the CT Contest Logging program",
      "and adds it to an Tarvin Log.  Before you start the CT file",
      "must be in the ASCII format (<contestname>.RES file).  You can make",
      "the file by running CT's B2R routine.  This program is compatable",
      "with version 4.15 and later of the CT Logging Program.  Compatability",
      "with other versions is not assured.",
      "",
      "Enter the name of the Tarvin Log file.  If this is a new file name, files",
      "files will be created."};
  return k;
}

const std::vector<std::string_view>& result_file_question() {
  static const std::vector<std::string_view> k{"Enter name of .Res file to add to above RA Didezi files-to enter",
                                               "'CQ88WWSB.RES' type CQ88WWSB <CR>", ""};
  return k;
}

const std::vector<std::string_view>& qsl_choice_lines() {
  static const std::vector<std::string_view> k{
      "",
      "You have a choice to make relative to QSL labels.  You may elect",
      "to produce labels for every card that is not in your database",
      "as confirmed.  To do this you enter 'Y' when prompted.  If you",
      "produce labels that are not actually used the QSL should be",
      "eliminated from the Outstanding QSL Listing by selecting 'L' ",
      "under utilities in the main program",
      "",
      "Your other choice is to enter 'N' when prompted.  This means that",
      "QSL labels will not be printed automatically.  Instead you will be able",
      "find QSOs using the FIND function in the main program and entering ",
      "'Y' in the Send QSL field if you want a label printed.  ",
      "",
      "Make a choice now that fits your fancy:"};
  return k;
}

const std::vector<std::string_view>& warning_lines() {
  static const std::vector<std::string_view> k{"", "If you press any key this program will stop and you will have to",
                                               "start again from the beginning.  You may not want to do that!"};
  return k;
}

int run_dialogue() {
  resload.reset();
  appkit::install_screen_reports();
  install_cleanup();
  platform::set_output_area(1, 1, platform::kCols, platform::kRows);
  platform::clear_area();

  say_lines(introduction_lines());
  logdb::RADIDEZIFILENAME = read_typed_line();
  // Filled in before the check below, so the default name goes through the same rule.
  if (logdb::RADIDEZIFILENAME.empty()) logdb::RADIDEZIFILENAME = kDefaultLogName;
  if (const std::string problem = log_name_problem(logdb::RADIDEZIFILENAME.view()); !problem.empty()) {
    say_line(problem);
    // Said again as parting words, because the dialogue's screen is taken away at the end.
    platform::set_parting_words("resload: " + problem);
    return kExitFailed;
  }
  say_lines(result_file_question());
  resload.FILENAME = result_file_name(read_typed_line());
  say_lines(qsl_choice_lines());
  resload.YESQSL = read_yes_no();
  platform::clear_area();
  say_lines(warning_lines());

  LogFile file;
  if (!file.open(resload.FILENAME)) {
    say_line(cannot_open(file));
    platform::set_parting_words("resload: " + cannot_open(file));
    return kExitFailed;
  }
  logdb::OPENDATABASE();
  if (!log_opened()) {
    platform::set_parting_words("resload: " + why_not_opened());
    return kExitFailed;
  }

  ImportOptions options;
  options.qsl = resload.YESQSL;
  // Lives outside the callback because the last count is wanted again after the import.
  std::string last_count;
  // Captures last_count by reference, so options must not be used after this function returns.
  options.progress = [&](int32_t n) {
    resload.QSONUMBER = n;
    last_count = "Processing QSO Number " + std::to_string(n);
    platform::move_cursor(1, kProgressRow);
    platform::write(last_count);
  };
  // Carries out the warning shown above: a key pressed during the import ends it.
  options.stop = [] { return platform::key_pressed(); };
  options.building = [](int64_t done, int64_t total) {
    platform::move_cursor(1, kProgressRow + 1);
    platform::write("Building the indexes: " + std::to_string(done) + " of " + std::to_string(total) + " QSOs");
  };
  const ImportSummary summary = import_log(file, options);
  // Closed before the summary is put together, so nothing is reported while the log is still open.
  close_log_flushed();

  // The terminal gets its own screen back at the end: the count and the summary stay behind in
  // the shell's scrollback.
  std::string words = last_count.empty() ? "" : last_count + "\n";
  for (const std::string& l : summary_lines(summary, file.name(), logdb::RADIDEZIFILENAME.view(), false))
    words += l + "\n";
  // Takes off the last newline. words must hold something here: a count or at least one summary
  // line.
  words.pop_back();
  platform::set_parting_words(words);
  // Skipped lines or a stop by key do not make the run a failure; a read error does.
  return summary.read_error.empty() ? kExitOk : kExitFailed;
}

int run_command_line(const CommandLine& c) {
  resload.reset();
  // The handlers are in place before a file is opened, so errors while opening already go to
  // standard error.
  logdb::set_fatal_handler(report_fatal_error, kExitFailed);
  logdb::set_log_messages({[](std::string_view text) { complain(std::string(text)); }, nullptr});
  install_cleanup();
  platform::catch_termination_signals();
  logdb::RADIDEZIFILENAME = c.log;
  resload.FILENAME = c.file;
  resload.YESQSL = c.qsl;

  LogFile file;
  if (!file.open(resload.FILENAME)) {
    complain(cannot_open(file));
    return kExitFailed;
  }
  // Asked before the log is opened; afterwards a new log would look like an old one.
  const bool new_log = !log_exists();
  logdb::OPENDATABASE();
  if (!log_opened()) {
    if (logdb::open_refusal().empty()) complain(why_not_opened());  // a refusal was said already
    return kExitFailed;
  }

  // stop and building stay unset: there is no screen to draw on, and keys do not end this run.
  ImportOptions options;
  options.qsl = c.qsl;
  options.skip_duplicates = c.skip_duplicates;
  options.progress = [](int32_t n) {
    resload.QSONUMBER = n;
    platform::signal_safe_point();
  };
  const ImportSummary summary = import_log(file, options);
  close_log_flushed();

  if (new_log) std::printf("%s is a new log\n", logdb::RADIDEZIFILENAME.str().c_str());
  for (const std::string& l : summary_lines(summary, file.name(), logdb::RADIDEZIFILENAME.view(), c.skip_duplicates))
    std::printf("%s\n", l.c_str());
  // Written out here, so the summary does not depend on how exit_program ends the process.
  std::fflush(stdout);
  return summary.read_error.empty() ? kExitOk : kExitFailed;
}

// Arguments take effect from left to right. --help before a wrong option ends with 0, after it
// with 2; a second relative -C starts from the directory of the first.
int resload_main(int argc, char** argv) {
  CommandLine c;
  std::vector<std::string> words;
  bool qsl_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return kExitOk;
    }
    if (a == "--version") {
      platform::print_version("resload");
      return kExitOk;
    }
    if (a == "-C") {
      if (i + 1 >= argc) {
        complain("-C needs a directory");
        return kExitUsage;
      }
      if (::chdir(argv[++i]) != 0) {
        complain(std::string("cannot change to ") + argv[i] + ": " + std::strerror(errno));
        return kExitUsage;
      }
    } else if (a == "--qsl" || a == "--no-qsl") {
      // Giving the same option twice is accepted. With --qsl --no-qsl, c.qsl is true and the new
      // value false, so the pair is refused.
      if (qsl_given && c.qsl != (a == "--qsl")) {
        complain("--qsl and --no-qsl exclude each other");
        return kExitUsage;
      }
      qsl_given = true;
      c.qsl = a == "--qsl";
    } else if (a == "--skip-duplicates") {
      c.skip_duplicates = true;
    } else if (a.size() > 1 && a[0] == '-') {
      complain("unknown option " + a);
      usage(stderr);
      return kExitUsage;
    } else {
      // A lone "-" is too short for an option and counts as a name.
      words.push_back(a);
    }
  }

  // -C alone still leads to the dialogue. --qsl or --skip-duplicates without names does not: it
  // fails the count of two below.
  if (words.empty() && !qsl_given && !c.skip_duplicates) {
    platform::start_terminal();
    const int rc = run_dialogue();
    platform::stop_backend();
    return rc;
  }
  if (words.size() != 2) {
    complain("give the log and the file to import, or nothing for the dialogue");
    usage(stderr);
    return kExitUsage;
  }
  c.log = words[0];
  c.file = words[1];
  if (const std::string problem = log_name_problem(c.log); !problem.empty()) {
    complain(problem);
    return kExitUsage;
  }
  // Tested here because run_command_line puts the name into RADIDEZIFILENAME, which holds no more
  // than that.
  if (c.log.size() > logdb::RADIDEZIFILENAME.kCapacity) {
    complain("a log name has at most 30 characters");
    return kExitUsage;
  }
  platform::start_headless();
  return run_command_line(c);
}

}  // namespace importer
