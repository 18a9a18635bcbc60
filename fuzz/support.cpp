/*
 * Sets up the fuzzer process, manages its scratch files and converts between one input and several
 * files. LLVMFuzzerInitialize rewrites the arguments while the caller's directory is still
 * current; enter_scratch_dir changes the directory later, and from then on relative names resolve
 * inside the scratch directory. start_layer and close_log_set_files act on the global handles of
 * logdb, so a process works on one log set at a time. unpack_files and expand turn an input into
 * file contents, compact and pack_files go the other way.
 */
#include "fuzz/support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "platform/console.h"
#include "platform/system.h"

namespace fuzz {
namespace {

// An empty path means that no scratch directory has been entered yet; entering and removing both
// test for that.
std::filesystem::path& scratch() {
  static std::filesystem::path dir;
  return dir;
}

void remove_scratch_dir() {
  if (scratch().empty()) return;
  // The error_code overloads keep a failed removal from throwing inside an exit handler, which
  // would terminate the process.
  std::error_code ec;
  std::filesystem::current_path("/", ec);
  std::filesystem::remove_all(scratch(), ec);
}

}  // namespace

void absolute_arguments(int* argc, char*** argv) {
  // The rewritten arguments and the new argument list live as long as the process.
  static std::vector<std::string> kept;
  static std::vector<char*> args;
  // args keeps pointers into these strings, so kept must not reallocate. At most argc - 1
  // rewritten arguments and one added prefix go in, which fits.
  kept.reserve(static_cast<std::size_t>(*argc) + 1);
  bool artifact_prefix = false;
  args.assign(*argv, *argv + *argc);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string_view flag;
    for (std::string_view f : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="})
      if (arg.substr(0, f.size()) == f) flag = f;
    artifact_prefix = artifact_prefix || flag == "-artifact_prefix=";
    // Other flags, such as -runs=100, pass unchanged. What is left is a bare path or one of the
    // three path flags: called from /home/u, "-dict=a.dict" has the path "a.dict" and becomes
    // "-dict=/home/u/a.dict".
    if (flag.empty() && !arg.empty() && arg[0] == '-') continue;
    const std::string_view path = arg.substr(flag.size());
    if (path.empty() || path[0] == '/') continue;
    kept.push_back(std::string(flag) + std::filesystem::absolute(std::string(path)).string());
    args[i] = kept.back().data();
  }
  // libFuzzer's own default, the current directory, named while it is still the caller's.
  if (!artifact_prefix) {
    // The closing slash matters because libFuzzer puts the artifact's file name directly after the
    // prefix.
    kept.push_back("-artifact_prefix=" + std::filesystem::current_path().string() + "/");
    args.push_back(kept.back().data());
  }
  *argc = static_cast<int>(args.size());
  // Added after argc is counted: argv ends in a null pointer that argc does not include.
  args.push_back(nullptr);
  *argv = args.data();
}

void enter_scratch_dir() {
  if (!scratch().empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarvin-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl holds the real directory name afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  scratch() = tmpl;
  std::filesystem::current_path(scratch());
  // Registered after scratch() has built its static path, so the handler runs before that path is
  // destroyed.
  std::atexit(remove_scratch_dir);
  platform::start_headless();
}

void clear_scratch_dir() {
  enter_scratch_dir();
  std::error_code ec;
  // Only the contents go; the directory itself stays, being the current directory of the process.
  for (const auto& e : std::filesystem::directory_iterator(scratch(), ec))
    std::filesystem::remove_all(e.path(), ec);
}

void start_layer() {
  platform::reset_console();
  platform::reset_exit_chain();
  logdb::INITTACCESS();
  // The throw abandons the layer's call midway and unwinds to the fuzzer's catch, so handles may
  // still be open then; close_log_set_files deals with them.
  logdb::set_fatal_handler([](const logdb::FatalError& e) { throw FatalReached{e.code}; }, 1);
  logdb::set_log_messages({[](std::string_view) {}, nullptr});
  logdb::reset_globvar();
}

void close_log_set_files() {
  using namespace logdb;
  for (DATAFILE* d : {&DATF, &DATFNOTES, &DATFPREFIX, &TRANSDATF}) {
    // A negative F means not open. Setting it to -1 keeps a second call from closing a descriptor
    // number that has since gone to another file.
    if (d->F >= 0) ::close(d->F);
    d->F = -1;
  }
  for (INDEXFILE* i : {&CALLINDEXFILE, &NOTEINDEXFILE, &QSLPRINTINDEXFILE, &WORKPREFIXINDEXFILE,
                       &DATETIMEINDEXFILE, &PREFIXINDEXFILE, &PREFIXTRANSINDEXFILE}) {
    if (i->DATAF.F >= 0) ::close(i->DATAF.F);
    i->DATAF.F = -1;
  }
  // The layer forgets the descriptors just closed, with their cached pages and mappings.
  logdb::INITTACCESS();
}

// Accepts any bytes. For example 01 00 10 00 02 00 41 42 gives selector 1, size 4096 and the two
// given bytes 41 42.
std::vector<FileImage> unpack_files(const uint8_t* data, std::size_t size) {
  std::vector<FileImage> files;
  std::size_t at = 0;
  while (at < size) {
    FileImage f;
    f.selector = data[at++];
    uint32_t fields[2] = {0, 0};
    const int widths[2] = {3, 2};
    // Reads the size, then the count; bytes missing at the end of the input count as zero.
    for (int k = 0; k < 2; ++k)
      for (int b = 0; b < widths[k] && at < size; ++b)
        fields[k] |= static_cast<uint32_t>(data[at++]) << (8 * b);
    const std::size_t given = std::min<std::size_t>(fields[1], size - at);
    f.bytes.assign(data + at, data + at + given);
    at += given;
    // Keeps size at or above the number of given bytes and at or below the limit: size 10 with 20
    // given bytes becomes 20, size 0xFFFFFF becomes 131072.
    f.size = std::min(std::max<uint32_t>(fields[0], static_cast<uint32_t>(given)), kMaxFileSize);
    if (f.bytes.size() > f.size) f.bytes.resize(f.size);
    files.push_back(std::move(f));
  }
  return files;
}

std::vector<uint8_t> pack_files(const std::vector<FileImage>& files) {
  std::vector<uint8_t> out;
  for (const FileImage& f : files) {
    out.push_back(f.selector);
    for (int b = 0; b < 3; ++b) out.push_back(static_cast<uint8_t>(f.size >> (8 * b)));
    // The count field has 16 bits, so callers keep the bytes within 65535; make_seeds checks this
    // before it packs.
    const std::size_t given = std::min<std::size_t>(f.bytes.size(), 0xFFFF);
    out.push_back(static_cast<uint8_t>(given));
    out.push_back(static_cast<uint8_t>(given >> 8));
    out.insert(out.end(), f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(given));
  }
  return out;
}

std::vector<uint8_t> expand(const FileImage& f) {
  std::vector<uint8_t> out = f.bytes;
  if (out.size() < f.size) out.resize(f.size, 0);
  return out;
}

FileImage compact(uint8_t selector, const std::vector<uint8_t>& file) {
  FileImage f;
  f.selector = selector;
  f.size = static_cast<uint32_t>(file.size());
  // Only the zeros at the end are dropped: 5 0 7 0 0 keeps 5 0 7 with size 5, and a file of zeros
  // keeps no bytes at all.
  std::size_t used = file.size();
  while (used > 0 && file[used - 1] == 0) --used;
  f.bytes.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(used));
  return f;
}

namespace {

// A data file of `records` and its index of their keys, made afresh and closed.
template <class Record, class KeyOf>
void make_keyed_file(logdb::DATAFILE& data, std::string_view data_name, logdb::INDEXFILE& index,
                     std::string_view index_name, const std::vector<Record>& records, KeyOf key_of) {
  if (records.empty()) return;
  logdb::MAKEFILE(data, data_name, Record::kSize);
  logdb::MAKEINDEX(index, index_name, logdb::kPrefixKeyLength, logdb::DUPLICATES);
  for (const Record& rec : records) {
    int32_t r = 0;
    // The record goes in first, because the key is then stored with the record number that ADDREC
    // puts in r.
    logdb::ADDREC(data, r, rec);
    auto key = key_of(rec);
    logdb::ADDKEY(index, r, key);
  }
  logdb::CLOSEFILE(data);
  logdb::CLOSEINDEX(index);
}

}  // namespace

void make_reference_files(const std::vector<logdb::PREFIXREC>& prefixes,
                          const std::vector<logdb::PREFIXTRANSREC>& translations) {
  using namespace logdb;
  make_keyed_file(DATFPREFIX, kPrefixDataName, PREFIXINDEXFILE, kPrefixIndexName, prefixes,
                  [](const PREFIXREC& p) { return prefix_key(p); });
  std::vector<PREFIXTRANSREC> keyed = translations;
  // Callers fill in only INPREFIX and OUTPREFIX; the code is derived here, in a copy, before the
  // records are written.
  for (PREFIXTRANSREC& t : keyed) t.PREFIXTRANSCODE = translation_key(t.INPREFIX.view());
  make_keyed_file(TRANSDATF, kTransDataName, PREFIXTRANSINDEXFILE, kTransIndexName, keyed,
                  [](const PREFIXTRANSREC& t) { return translation_key(t); });
}

void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string& name) {
  // Opened at the end so that tellg gives the size. A file that cannot be opened gives the same
  // empty result as an empty one, so pack_log_set tests for existence first.
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

}  // namespace fuzz

// Every fuzzer linked with this library starts here.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::absolute_arguments(argc, argv);
  return 0;
}
