#include "tools/adif_read.h"

#include <cctype>

namespace tools {

namespace {

constexpr std::size_t kChunk = 1 << 20;
// A tag longer than this is no tag: the '<' was part of some text between fields.
constexpr std::size_t kMaxTag = 128;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool all_digits(const std::string& s) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

const std::string* AdifRecord::find(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return &v;
  return nullptr;
}

AdifReader::AdifReader(std::FILE* in) : in_(in) {}

bool AdifReader::fill(std::size_t need) {
  while (buf_.size() - pos_ < need && !eof_) {
    if (pos_ > 0) {
      buf_.erase(0, pos_);
      consumed_ += pos_;
      pos_ = 0;
    }
    const std::size_t old = buf_.size();
    buf_.resize(old + kChunk);
    const std::size_t n = std::fread(buf_.data() + old, 1, kChunk, in_);
    buf_.resize(old + n);
    if (n == 0) eof_ = true;
  }
  return buf_.size() - pos_ >= need;
}

int AdifReader::peek() {
  if (!fill(1)) return -1;
  return static_cast<unsigned char>(buf_[pos_]);
}

bool AdifReader::skip(uint64_t n) {
  while (n > 0) {
    if (!fill(1)) return false;
    const std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(n, buf_.size() - pos_));
    pos_ += step;
    n -= step;
  }
  return true;
}

// At a '<'. A tag is '<', a name, optionally ':' length (and ':' type), and '>'. When what
// follows is not a tag, only the '<' is consumed and nullopt returned.
std::optional<std::pair<std::string, std::string>> AdifReader::tag() {
  fill(kMaxTag);
  const std::size_t end = buf_.find('>', pos_ + 1);
  if (end == std::string::npos || end - pos_ > kMaxTag) {
    ++pos_;
    return std::nullopt;
  }
  const std::string inside = buf_.substr(pos_ + 1, end - pos_ - 1);
  if (inside.find('<') != std::string::npos || inside.empty()) {
    ++pos_;
    return std::nullopt;
  }
  pos_ = end + 1;
  const std::size_t colon = inside.find(':');
  if (colon == std::string::npos) return std::make_pair(upper(inside), std::string());
  std::string length = inside.substr(colon + 1);
  length = length.substr(0, length.find(':'));
  return std::make_pair(upper(inside.substr(0, colon)), length);
}

AdifReader::Next AdifReader::next(AdifRecord& record) {
  record = AdifRecord{};
  if (done_) return Next::kEnd;
  record.number = records_ + 1;
  while (true) {
    // Up to the next '<'; what lies between fields is passed over.
    int c = peek();
    while (c != -1 && c != '<') {
      const std::size_t lt = buf_.find('<', pos_);
      pos_ = lt == std::string::npos ? buf_.size() : lt;
      c = peek();
    }
    if (c == -1) {
      done_ = true;
      return record.fields.empty() ? Next::kEnd : Next::kUnended;
    }
    auto t = tag();
    if (!t) continue;
    auto& [name, length] = *t;
    if (length.empty()) {
      if (name == "EOR") {
        ++records_;
        return Next::kRecord;
      }
      if (name == "EOH") {
        // Fields before <EOH> were the header's.
        saw_header_ = true;
        record.fields.clear();
      }
      continue;  // any other tag without data says nothing
    }
    if (!all_digits(length)) continue;  // a malformed length: not a field
    const uint64_t n = std::stoull(length);
    const std::size_t kept = static_cast<std::size_t>(std::min<uint64_t>(n, kMaxKept));
    const bool whole = fill(kept);
    std::string data = buf_.substr(pos_, std::min(kept, buf_.size() - pos_));
    pos_ += data.size();
    if (!whole || !skip(n - kept)) {
      error_ = "record " + std::to_string(record.number) + ": field " + name + " declares " +
               std::to_string(n) + " bytes but the file ends before them";
      done_ = true;
      return Next::kTruncated;
    }
    record.fields.emplace_back(std::move(name), std::move(data));
  }
}

}  // namespace tools
