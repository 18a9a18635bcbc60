// The B-tree operations on an index that may be damaged.
//
// Each input builds an index with ADDKEY or bottom-up (key length, duplicates and page cache
// size chosen by the input, up to a few thousand entries, so up to three levels), closes it,
// damages bytes of the file as the input says, reopens it and runs a list of operations:
// ADDKEY, DELETEKEY, FINDKEY, SEARCHKEY, NEXTKEY, PREVKEY, CLEARKEY and a flush, close and
// reopen.
//
// Input layout:
//   byte 0      bit 0 duplicates; bits 1-2 key length 19, 5, 3 or 1; bit 3 a cache of 5 pages;
//               bit 4 (with duplicates) the index built bottom-up from the same entries
//   bytes 1-2   entries to build (little-endian, modulo 5001)
//   byte 3      seed of the built keys
//   byte 4      number of damaged bytes, then 4 bytes each: offset (3 bytes, modulo the file
//               length; from 0xF00000 on, the file is cut at offset - 0xF00000), new value
//   the rest    operations: code, ref (2 bytes), key length, key bytes
//
// On any input nothing may crash, hang, leak or trip a sanitizer; the fatal path is an allowed
// answer to damage. When the reopened index passes the checker, every result is compared with a
// model (an ordered set of key and record number, with the cursor rules of the record-file
// layer), and after the operations the checker must pass the file and read the model's entries.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support.h"
#include "logdb/bulkbuild.h"
#include "logdb/filecheck.h"
#include "logdb/taccess.h"
#include "toolkit/str.h"

namespace {

using namespace logdb;

constexpr char kIndexName[] = "FUZZ.IX";
constexpr int kKeyLengths[] = {19, 5, 3, 1};
constexpr int kMaxBuilt = 5000;
constexpr std::size_t kMaxOps = 2000;

using Entry = std::pair<std::string, int32_t>;  // std::string compares bytes as unsigned

struct Input {
  const uint8_t* p;
  std::size_t left;
  uint8_t byte() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  uint32_t bytes(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
    return v;
  }
};

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "btree fuzzer: %s\n", what.c_str());
  std::abort();
}

// The index as the operations must see it.
struct Model {
  bool dups = false;
  int keyl = 19;
  std::set<Entry> entries;
  std::optional<Entry> position;

  std::string cut(std::string_view key) const {
    return std::string(key.substr(0, static_cast<std::size_t>(keyl)));
  }
  std::set<Entry>::iterator first_with_key_at_least(const std::string& key) {
    return entries.lower_bound({key, INT32_MIN});
  }
};

std::string show(const std::string& key) {
  std::string s;
  for (unsigned char c : key) {
    char buf[8];
    std::snprintf(buf, sizeof buf, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
    s += buf;
  }
  return '"' + s + '"';
}

struct Harness {
  Model model;
  INDEXFILE idx;
  bool checking = false;  // results are compared with the model

  // The message is made only when the check fails: building it for every passing step would
  // cost more than the step.
  template <class Message>
  void expect(bool cond, Message&& what) {
    if (checking && !cond) fault(what());
  }

  // One step's result against the model's: the flag, the key and record number it returned.
  void expect_result(const char* op, const std::string& asked, bool ok, const std::string& key,
                     int32_t ref, bool want_ok, const std::string& want_key, int32_t want_ref) {
    expect(ok == want_ok && key == want_key && ref == want_ref, [&] {
      return std::string(op) + " " + show(asked) + ": OK " + std::to_string(ok) + " " + show(key) +
             " -> " + std::to_string(ref) + ", expected OK " + std::to_string(want_ok) + " " +
             show(want_key) + " -> " + std::to_string(want_ref);
    });
  }

  // ADDKEY, or DELETEKEY with `remove`: in a duplicates index the pair must be there (or not),
  // without duplicates the key; DELETEKEY returns the record number of the key it removed.
  void change(bool remove, int32_t ref, const std::string& raw) {
    toolkit::Str<22> key{std::string_view(raw)};
    int32_t r = ref;
    if (remove)
      DELETEKEY(idx, r, key);
    else
      ADDKEY(idx, ref, key);
    const std::string k = model.cut(raw);
    expect(key.str() == k, [] { return "the caller's key was not cut to the key length"; });
    auto it = model.dups ? model.entries.find({k, ref}) : model.first_with_key_at_least(k);
    const bool present = it != model.entries.end() && it->first == k;
    const int32_t want_ref = remove && present ? it->second : ref;
    expect_result(remove ? "DELETEKEY" : "ADDKEY", k, OK, key.str(), r, remove == present, k,
                  want_ref);
    if (remove && present) model.entries.erase(it);
    if (!remove && !present) model.entries.insert({k, ref});
    model.position.reset();
  }

  // FINDKEY, or SEARCHKEY with `search`.
  void find(bool search, int32_t ref, const std::string& raw) {
    toolkit::Str<22> key{std::string_view(raw)};
    int32_t r = ref;
    if (search)
      SEARCHKEY(idx, r, key);
    else
      FINDKEY(idx, r, key);
    const std::string k = model.cut(raw);
    auto it = model.first_with_key_at_least(k);
    const bool at_entry = it != model.entries.end();
    const bool found = at_entry && (search || it->first == k);
    if (found || (model.dups && at_entry)) {
      model.position = *it;  // on the entry, or moved on to the next one as NEXTKEY would
    } else if (!search && !model.dups && it != model.entries.begin()) {
      model.position = *std::prev(it);  // on the last smaller key, as if NEXTKEY had returned it
    } else {
      model.position.reset();
    }
    const bool moved = found || (!search && model.dups && at_entry);
    expect_result(search ? "SEARCHKEY" : "FINDKEY", k, OK, key.str(), r, found,
                  moved ? it->first : k, moved ? it->second : ref);
  }

  void step(bool forward) {
    TAKEYSTR key = "unchanged";
    int32_t r = -7;
    if (forward)
      NEXTKEY(idx, r, key);
    else
      PREVKEY(idx, r, key);
    auto& e = model.entries;
    std::set<Entry>::iterator it;
    if (forward) {
      it = model.position ? e.upper_bound(*model.position) : e.begin();
    } else if (!model.position) {
      it = e.empty() ? e.end() : std::prev(e.end());
    } else {
      it = e.lower_bound(*model.position);
      it = it == e.begin() ? e.end() : std::prev(it);
    }
    const bool want_ok = it != e.end();
    if (want_ok)
      model.position = *it;
    else
      model.position.reset();
    expect_result(forward ? "NEXTKEY" : "PREVKEY", "", OK, key.str(), r, want_ok,
                  want_ok ? it->first : "unchanged", want_ok ? it->second : -7);
  }

  void open() {
    OPENINDEX(idx, kIndexName, static_cast<uint8_t>(model.keyl),
              model.dups ? DUPLICATES : NODUPLICATES);
  }

  // Closes the index and, while checking, holds the file to the model.
  void close_and_compare(const char* when) {
    FLUSHINDEX(idx);
    CLOSEINDEX(idx);
    model.position.reset();
    if (!checking) return;
    std::vector<Problem> problems;
    auto checked = check_index_file(kIndexName, model.keyl, model.dups, problems);
    if (!checked || !checked->usable || !problems.empty()) {
      for (const Problem& p : problems) std::fprintf(stderr, "  %s\n", describe(p).c_str());
      fault(std::string("the index fails the check ") + when);
    }
    std::vector<IndexEntry> want;
    for (const Entry& e : model.entries) want.push_back({e.first, e.second});
    if (checked->entries != want)
      fault(std::string("the index holds other entries than the model ") + when);
  }
};

std::string built_key(uint32_t& state, int keyl) {
  // A small alphabet with bytes on both sides of 0x80 and NUL: shared beginnings, equal keys and
  // unsigned comparison all occur.
  static constexpr char kAlphabet[] = {'A', 'B', 'K', '\\', '0', '\0', '\x7f', '\x80', '\xff'};
  state = state * 1103515245u + 12345u;
  const int len = static_cast<int>((state >> 16) % static_cast<uint32_t>(keyl + 1));
  std::string k;
  for (int i = 0; i < len; ++i) {
    state = state * 1103515245u + 12345u;
    k += kAlphabet[(state >> 16) % sizeof kAlphabet];
  }
  return k;
}

// Changes the closed index file as the input says; true when anything was changed.
bool damage(Input& in) {
  const int n = in.byte();
  if (n == 0) return false;
  std::vector<uint8_t> file = fuzz::read_file(kIndexName);
  for (int i = 0; i < n && !file.empty(); ++i) {
    const uint32_t offset = in.bytes(3);
    const uint8_t value = in.byte();
    if (offset >= 0xF00000) {
      file.resize(std::min<std::size_t>(file.size(), offset - 0xF00000));
    } else {
      file[offset % file.size()] = value;
    }
  }
  fuzz::write_file(kIndexName, file);
  return true;
}

void run(Input& in, Harness& h) {
  const uint8_t flags = in.byte();
  h.model.dups = (flags & 1) != 0;
  h.model.keyl = kKeyLengths[(flags >> 1) & 3];
  INITTACCESS((flags & 8) != 0 ? 5 : PAGESTACKSIZE);  // the fatal handler stays
  const int built = static_cast<int>(in.bytes(2) % (kMaxBuilt + 1));
  uint32_t seed = in.byte();

  MAKEINDEX(h.idx, kIndexName, static_cast<uint8_t>(h.model.keyl),
            h.model.dups ? DUPLICATES : NODUPLICATES);
  h.checking = true;
  if (h.model.dups && (flags & 16) != 0) {
    // The same entries, built bottom-up as a rebuild makes an index.
    for (int i = 0; i < built; ++i) {
      const std::string k = built_key(seed, h.model.keyl);
      h.model.entries.insert({h.model.cut(k), static_cast<int32_t>(seed % 40000) + 1});
    }
    fill_index(h.idx, [&](const EntrySink& add) {
      for (const Entry& e : h.model.entries) add(e.first, e.second);
    });
  } else {
    for (int i = 0; i < built; ++i) {
      const std::string k = built_key(seed, h.model.keyl);
      h.change(false, h.model.dups ? static_cast<int32_t>(seed % 40000) + 1 : i + 1, k);
    }
  }
  FLUSHINDEX(h.idx);
  CLOSEINDEX(h.idx);

  const bool damaged = damage(in);
  std::vector<Problem> problems;
  auto checked = check_index_file(kIndexName, h.model.keyl, h.model.dups, problems);
  const bool sound = checked && checked->usable && problems.empty();
  if (!damaged) {
    // As built: the checker must pass it and read what was added.
    std::vector<IndexEntry> want;
    for (const Entry& e : h.model.entries) want.push_back({e.first, e.second});
    if (!sound || checked->entries != want) {
      for (const Problem& p : problems) std::fprintf(stderr, "  %s\n", describe(p).c_str());
      fault("the index as built fails the check or holds other entries than were added");
    }
  }
  h.checking = sound;
  if (h.checking) {
    h.model.entries.clear();
    for (const IndexEntry& e : checked->entries) h.model.entries.insert({e.key, e.ref});
  }
  h.open();
  if (!OK) return;  // damage cut the file to nothing that opens

  for (std::size_t n = 0; n < kMaxOps && in.left > 0; ++n) {
    const uint8_t code = in.byte();
    int32_t ref = static_cast<int32_t>(in.bytes(2)) + 1;
    if (code & 0x80) ref += 0x7FFF0000 - 65536;  // record numbers far apart, near the top
    const int len = in.byte() % (h.model.keyl + 4);
    std::string key;
    for (int i = 0; i < len; ++i) key += static_cast<char>(in.byte());
    switch (code % 8) {
      case 0: h.change(false, ref, key); break;
      case 1: h.change(true, ref, key); break;
      case 2: h.find(false, ref, key); break;
      case 3: h.find(true, ref, key); break;
      case 4: h.step(true); break;
      case 5: h.step(false); break;
      case 6:
        CLEARKEY(h.idx);
        h.model.position.reset();
        break;
      case 7:
        h.close_and_compare("after a reopen");
        h.open();
        break;
    }
  }
  h.close_and_compare("after the operations");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::clear_scratch_dir();
  fuzz::start_layer();
  Input in{data, size};
  Harness h;
  try {
    run(in, h);
  } catch (const fuzz::FatalReached& e) {
    if (h.checking) fault("a sound index took the fatal path, code " + std::to_string(e.code));
  }
  if (h.idx.DATAF.F >= 0) ::close(h.idx.DATAF.F);
  INITTACCESS();
  return 0;
}
