// The fatal path of the record-file layer: the failure becomes a value, the program's handler
// shows it, the hook runs once, the program ends. Nothing here draws or reads a key.
#include <cerrno>
#include <cstdio>

#include "logdb/taerror.h"
#include "platform/system.h"

namespace logdb {
namespace {

// Turns a failure code, file and record into a report and ends the program, or throws the failure
// to code that diverted it. fatal_error is where every path meets: report_held reaches it under a
// restored operation name, and os_code supplies codes from system errors. The handler, its exit
// code and the diversion are process-wide state, so a program installs its handler before the
// first operation that may fail.
struct CodeText {
  int code;
  std::string_view text;
};
constexpr CodeText kMessages[] = {
    {1000, "Record size is greater than MaxDataRecSize"},
    {1001, "Record size is too small"},
    {1002, "Key length is greater than MaxKeyLen"},
    {1003, "Data File created with different record size"},
    {1004, "Index File created with different key or page size"},
    {1005, "Not enough memory for page stack"},
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
};

struct Handler {
  FatalHandler report;
  int exit_code = 1;
};
// Built on first use, so it can be installed even during static initialization; until then the
// exit code is 1.
Handler& handler() {
  static Handler h;
  return h;
}

bool (*g_diverts)(std::string_view file) = nullptr;

}  // namespace

// Standard output is flushed first so that earlier output comes before the report. With a heading,
// each line is indented by two spaces.
void print_report(const FatalError& e, const std::string& heading) {
  std::fflush(stdout);
  if (!heading.empty()) std::fprintf(stderr, "%s\n", heading.c_str());
  const char* indent = heading.empty() ? "" : "  ";
  for (const std::string& line : report_lines(e, platform::local_now()))
    std::fprintf(stderr, "%s%s\n", indent, line.c_str());
  std::fflush(stderr);
}

namespace internal {

// Diversions nest: the innermost replaces the outer one, which returns on destruction, so they
// must end in reverse order.
FatalDiversion::FatalDiversion(bool (*diverts)(std::string_view file)) : saved_(g_diverts) { g_diverts = diverts; }
FatalDiversion::~FatalDiversion() { g_diverts = saved_; }

int os_code(int err, bool creating) {
  switch (err) {
    // When creating, a missing name can only mean a missing directory, hence 3 instead of 2.
    case ENOENT: return creating ? 3 : 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST: return kFileAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return 8;
    case EINVAL: return 12;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kDiskWriteError;
    default: return kDiskReadError;
  }
}

}  // namespace internal

std::string_view status_message(int code) {
  for (const auto& m : kMessages)
    if (m.code == code) return m.text;
  return {};
}

// An unknown code gives an empty text, so the report reads "Error 7", against "Error 100: Disk
// read error".
std::string FatalError::message() const {
  const std::string_view text = status_message(code);
  return text.empty() ? std::string() : ": " + std::string(text);
}

std::vector<std::string> report_lines(const FatalError& e, const platform::LocalTime& t) {
  char stamp[96];
  // Numbers are not padded: five past nine prints as 9:5:0.
  std::snprintf(stamp, sizeof stamp, "Turbo Access Fatal Error generated at  %d:%d:%d %d/%d/%d", t.hour,
                t.minute, t.second, t.month, t.day, t.year);
  std::vector<std::string> lines = {stamp, "", "Error " + std::to_string(e.code) + e.message(), ""};
  if (!e.file.empty()) {
    lines.push_back("File: " + e.file);
    lines.push_back("Record: " + std::to_string(e.record));
  }
  lines.push_back("");
  lines.push_back("Error occured in procedure/function " + e.operation);
  if (!e.called.empty()) lines.push_back("As a result from a call to " + e.called);
  return lines;
}

void set_fatal_handler(FatalHandler report, int exit_code) {
  handler() = {std::move(report), exit_code};
}

// fatal_error never returns, so a null operation does not reach OpScope.
void internal::report_held(const internal::HeldFailure& f) {
  if (f.operation == nullptr) fatal_error(f.code, f.file, f.record);
  internal::OpScope scope(f.operation);
  fatal_error(f.code, f.file, f.record);
}

void fatal_error(int code, std::string_view file, int32_t record) {
  const Handler& h = handler();
  if (INHANDLER) platform::exit_program(h.exit_code);  // a failure inside the hook itself
  // Thrown before TASTATUS, the handler or the hook is touched; unwinding then restores the
  // operation names.
  if (g_diverts != nullptr && g_diverts(file)) throw internal::DivertedFailure{code, std::string(file), record};
  TASTATUS = static_cast<uint16_t>(code);
  // USERPROC is added only for nested operations: GetRec inside FindKey reports both, GetRec alone
  // leaves `called` empty.
  FatalError e{code, std::string(file), record, ERRORPROC.str(),
               TAERRORLEVEL > 1 ? USERPROC.str() : std::string()};
  if (h.report) h.report(e); else print_report(e);  // no handler of the program's own
  if (TAERRORPROC) {
    // Set before the hook runs, so that a failure within it exits above instead of calling the
    // hook again.
    INHANDLER = true;
    TAERRORPROC();
  }
  platform::exit_program(h.exit_code);
}

}  // namespace logdb
