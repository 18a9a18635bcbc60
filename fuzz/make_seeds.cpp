// Builds the binary seeds of the fuzzers from readable texts:
//
//   make_seeds SEEDS CORPUS
//
// SEEDS/logset/NAME.txt  ->  CORPUS/logset/NAME   a log set made through the record-file layer
// SEEDS/btree.txt        ->  CORPUS/btree/NAME    one index fuzzer input per line
//
// Log set texts, one statement a line (# starts a comment):
//   qso CALL PREFIX YYMMDD HHMM BAND MODE SENT RCVD QSLSENT QSLRCVD [NOTE...]
//   many N BAND MODE          N QSOs with calls W1A, W1B, ... (for pages that split)
//   delete CALL               deletes the first QSO of CALL (its record goes on the free list)
//   prefix CODE ACTUAL COUNTRY LATITUDE LONGITUDE   (country with _ for blanks)
//   trans INPREFIX OUTPREFIX
//   lock TEXT...              the lock file's lines after the close (\n and \t as escapes),
//                             e.g. "tarvin 1\nopen" for a writer that was killed
//
// Index lines: NAME: [dups] [key=19|5|3|1] [cache5] [build=N] [seed=S] [damage=OFFSET:VALUE]...
// then operations: add:REF:KEY del:REF:KEY find:REF:KEY search:REF:KEY next prev clear reopen
// (keys may hold \xNN). btree_fuzz.cpp describes the bytes these become.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"

namespace {

namespace fs = std::filesystem;
using namespace logdb;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "make_seeds: %s\n", what.c_str());
  std::exit(1);
}

// The file order of the log set fuzzer's selectors.
const char* const kLogFiles[] = {
    "FUZZLOG.DAT", "FUZZLOG.NOT", "FUZZLOG.IXC", "FUZZLOG.IXN",  "FUZZLOG.IXQ",  "FUZZLOG.IXW",
    "FUZZLOG.ixt", "PFXlOG.DAT",  "PFXlog.IXC",  "PFXTrans.DAT", "PFXTrans.IXC", "FUZZLOG.LCK",
};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

PREFIXREC prefix_from(const std::vector<std::string>& w) {
  if (w.size() != 6) die("prefix needs CODE ACTUAL COUNTRY LATITUDE LONGITUDE");
  PREFIXREC p;
  p.PREFIXCODE = w[1];
  p.ACTUALPREFIX = w[2];
  std::string country = w[3];
  std::replace(country.begin(), country.end(), '_', ' ');
  p.COUNTRY = country;
  p.LATITUDE = w[4];
  p.LONGITUDE = w[5];
  return p;
}

PREFIXTRANSREC translation_from(const std::vector<std::string>& w) {
  if (w.size() != 3) die("trans needs INPREFIX OUTPREFIX");
  PREFIXTRANSREC t;
  t.INPREFIX = w[1];
  t.OUTPREFIX = w[2];
  return t;
}

QSOREC qso_from(const std::vector<std::string>& w) {
  if (w.size() < 11) die("qso needs CALL PREFIX YYMMDD HHMM BAND MODE SENT RCVD QSLSENT QSLRCVD");
  QSOREC q;
  q.CALL = w[1];
  q.QSOCODE = w[1];
  q.PREFIX = w[2];
  q.QSODATE = w[3];
  q.QSOTIME = w[4];
  q.BAND = w[5];
  q.MODE = w[6];
  q.RSTSENT = w[7];
  q.RSTRCVD = w[8];
  q.QSLSENT = w[9];
  q.QSLRCVD = w[10];
  return q;
}

// Runs the statements of one log set text in the current (empty) directory.
void build_log_set(const fs::path& text) {
  std::ifstream in(text);
  std::vector<std::vector<std::string>> statements;
  std::vector<PREFIXREC> prefixes;
  std::vector<PREFIXTRANSREC> translations;
  for (std::string line; std::getline(in, line);) {
    const auto w = words(line.substr(0, line.find('#')));
    if (w.empty()) continue;
    if (w[0] == "prefix")
      prefixes.push_back(prefix_from(w));
    else if (w[0] == "trans")
      translations.push_back(translation_from(w));
    else
      statements.push_back(w);
  }
  fuzz::make_reference_files(prefixes, translations);
  RADIDEZIFILENAME = "FUZZLOG";
  OPENDATABASE();
  std::map<std::string, std::vector<std::pair<int32_t, QSOREC>>> by_call;
  auto add = [&](const QSOREC& q, const std::string& note) {
    const int32_t r = add_qso(q).record;
    by_call[q.CALL.str()].push_back({r, q});
    if (!note.empty()) {
      NOTESREC n;
      n.NOTES = note;
      store_note(n, q);
    }
    FLUSHLOG();
  };
  for (const auto& w : statements) {
    if (w[0] == "qso") {
      std::string note;
      for (std::size_t i = 11; i < w.size(); ++i) note += (note.empty() ? "" : " ") + w[i];
      add(qso_from(w), note);
    } else if (w[0] == "many" && w.size() == 4) {
      const int n = std::stoi(w[1]);
      for (int i = 0; i < n; ++i) {
        std::string call = "W1";
        for (int v = i;; v = v / 26 - 1) {
          call.insert(call.begin() + 2, static_cast<char>('A' + v % 26));
          if (v < 26) break;
        }
        const std::string time = std::to_string(1000 + i % 60 + (i / 60) * 100);
        add(qso_from({"qso", call, "W", "890101", time, w[2], w[3], "599", "599", i % 3 ? "N" : "Y",
                      "N"}),
            "");
      }
    } else if (w[0] == "delete" && w.size() == 2) {
      auto& list = by_call[w[1]];
      if (list.empty()) die("delete: no QSO of " + w[1]);
      delete_qso(list.front().first, list.front().second);
      list.erase(list.begin());
      FLUSHLOG();
    } else if (w[0] == "lock") {
      continue;  // after the close
    } else {
      die("unknown statement: " + w[0]);
    }
  }
  CLEANUPDATABASE();
  // The lock file as a clean close leaves it, with a fixed holder so that the seed stays the
  // same from one build to the next.
  fuzz::write_file("FUZZLOG.LCK", {'t', 'a', 'r', 'v', 'i', 'n', ' ', '1', '\n', 'c', 'l', 'o', 's',
                                   'e', 'd', '\n'});
  for (const auto& w : statements) {
    if (w[0] != "lock") continue;
    std::string text;
    for (std::size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
        lines += text[++i] == 'n' ? '\n' : '\t';
      } else {
        lines += text[i];
      }
    }
    fuzz::write_file("FUZZLOG.LCK", std::vector<uint8_t>(lines.begin(), lines.end()));
  }
}

std::vector<uint8_t> pack_log_set() {
  std::vector<fuzz::FileImage> files;
  for (uint8_t s = 0; s < std::size(kLogFiles); ++s) {
    if (!fs::exists(kLogFiles[s])) continue;
    fuzz::FileImage f = fuzz::compact(s, fuzz::read_file(kLogFiles[s]));
    if (f.bytes.size() > 0xFFFF) die(std::string(kLogFiles[s]) + " is too large for a seed");
    files.push_back(std::move(f));
  }
  return fuzz::pack_files(files);
}

std::vector<uint8_t> index_input(const std::vector<std::string>& w) {
  uint8_t flags = 0;
  uint32_t build = 0, seed = 0;
  std::vector<std::pair<uint32_t, uint8_t>> damage;
  std::vector<uint8_t> ops;
  auto op = [&](int code, uint32_t ref, const std::string& key) {
    ops.push_back(static_cast<uint8_t>(code));
    ref = ref == 0 ? 0 : ref - 1;  // the fuzzer adds one
    ops.push_back(static_cast<uint8_t>(ref));
    ops.push_back(static_cast<uint8_t>(ref >> 8));
    ops.push_back(static_cast<uint8_t>(key.size()));
    ops.insert(ops.end(), key.begin(), key.end());
  };
  const std::map<std::string, int> keyed = {{"add", 0}, {"del", 1}, {"find", 2}, {"search", 3}};
  const std::map<std::string, int> plain = {{"next", 4}, {"prev", 5}, {"clear", 6}, {"reopen", 7}};
  const std::map<std::string, int> lengths = {{"19", 0}, {"5", 1}, {"3", 2}, {"1", 3}};
  for (std::size_t i = 1; i < w.size(); ++i) {
    const std::string& t = w[i];
    const auto eq = t.find('=');
    const std::string name = t.substr(0, eq),
                      value = eq == std::string::npos ? "" : t.substr(eq + 1);
    if (t == "dups")
      flags |= 1;
    else if (t == "cache5")
      flags |= 8;
    else if (name == "key" && lengths.count(value))
      flags |= static_cast<uint8_t>(lengths.at(value) << 1);
    else if (name == "build")
      build = static_cast<uint32_t>(std::stoul(value));
    else if (name == "seed")
      seed = static_cast<uint32_t>(std::stoul(value));
    else if (name == "damage") {
      const auto colon = value.find(':');
      damage.push_back({static_cast<uint32_t>(std::stoul(value.substr(0, colon), nullptr, 0)),
                        static_cast<uint8_t>(std::stoul(value.substr(colon + 1), nullptr, 0))});
    } else if (plain.count(t)) {
      op(plain.at(t), 0, "");
    } else {
      const auto c1 = t.find(':'), c2 = t.find(':', c1 + 1);
      if (c1 == std::string::npos || c2 == std::string::npos || !keyed.count(t.substr(0, c1)))
        die("unknown index token: " + t);
      op(keyed.at(t.substr(0, c1)),
         static_cast<uint32_t>(std::stoul(t.substr(c1 + 1, c2 - c1 - 1))),
         unescape(t.substr(c2 + 1)));
    }
  }
  std::vector<uint8_t> out = {flags, static_cast<uint8_t>(build), static_cast<uint8_t>(build >> 8),
                              static_cast<uint8_t>(seed), static_cast<uint8_t>(damage.size())};
  for (const auto& [offset, value] : damage) {
    for (int b = 0; b < 3; ++b) out.push_back(static_cast<uint8_t>(offset >> (8 * b)));
    out.push_back(value);
  }
  out.insert(out.end(), ops.begin(), ops.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) die("usage: make_seeds SEEDS CORPUS");
  const fs::path seeds = fs::absolute(argv[1]), corpus = fs::absolute(argv[2]);
  fs::create_directories(corpus / "logset");
  fs::create_directories(corpus / "btree");
  fuzz::enter_scratch_dir();

  std::vector<fs::path> texts;
  for (const auto& e : fs::directory_iterator(seeds / "logset"))
    if (e.path().extension() == ".txt") texts.push_back(e.path());
  std::sort(texts.begin(), texts.end());
  for (const fs::path& text : texts) {
    fuzz::clear_scratch_dir();
    fuzz::start_layer();
    build_log_set(text);
    fuzz::write_file((corpus / "logset" / text.stem()).string(), pack_log_set());
  }

  std::ifstream in(seeds / "btree.txt");
  for (std::string line; std::getline(in, line);) {
    const auto w = words(line.substr(0, line.find('#')));
    if (w.empty()) continue;
    if (w[0].back() != ':') die("an index line starts with NAME:");
    fuzz::write_file((corpus / "btree" / w[0].substr(0, w[0].size() - 1)).string(), index_input(w));
  }
  return 0;
}
