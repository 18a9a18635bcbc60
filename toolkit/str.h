#pragma once
// Str<N>: the length-prefixed text of at most N characters that every record and screen field
// holds. Every assignment keeps at most N characters, comparisons are byte-wise on unsigned
// characters (a proper prefix is the smaller), and the on-disk image is N + 1 bytes: the length
// byte, then N character bytes (bytes past the length are written as zeros).
#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace toolkit {

template <std::size_t N>
class Str {
  static_assert(N >= 1 && N <= 255, "a text holds 1 to 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kPackedSize = N + 1;

  Str() = default;
  Str(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose, texts mix freely
  Str(const char* s) { assign(s); }       // NOLINT
  template <std::size_t M>
  Str(const Str<M>& other) {  // NOLINT
    assign(other.view());
  }

  Str& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  Str& operator=(const char* s) {
    assign(s);
    return *this;
  }
  template <std::size_t M>
  Str& operator=(const Str<M>& other) {
    assign(other.view());
    return *this;
  }

  void assign(std::string_view s) {
    len_ = static_cast<uint8_t>(std::min(s.size(), N));
    std::memmove(data_, s.data(), len_);
  }

  std::size_t size() const { return len_; }
  std::size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  void clear() { len_ = 0; }
  const char* data() const { return data_; }
  std::string_view view() const { return {data_, len_}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT

  // 0-based access, as C++ code reads; the Pascal-style 1-based positions of the system's
  // algorithms are translated where they are used.
  char operator[](std::size_t i) const { return data_[i]; }
  char& operator[](std::size_t i) { return data_[i]; }

  Str& operator+=(std::string_view s) {
    assign(std::string(view()) + std::string(s));
    return *this;
  }
  Str& operator+=(char c) {
    if (len_ < N) data_[len_++] = c;
    return *this;
  }

  // Packs to exactly N + 1 bytes at `out`.
  void pack(uint8_t* out) const {
    out[0] = len_;
    std::memcpy(out + 1, data_, len_);
    std::memset(out + 1 + len_, 0, N - len_);
  }
  // Reads an image of N + 1 bytes; a length byte above N is cut to N (a damaged record must
  // never read past its field).
  void unpack(const uint8_t* in) {
    len_ = std::min<uint8_t>(in[0], static_cast<uint8_t>(N));
    std::memcpy(data_, in + 1, N);  // the whole field, a copy of fixed size; only len_ bytes count
  }

 private:
  uint8_t len_ = 0;
  char data_[N] = {};
};

inline int compare_bytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares as unsigned
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <std::size_t N, std::size_t M>
bool operator==(const Str<N>& a, const Str<M>& b) {
  return a.view() == b.view();
}
template <std::size_t N>
bool operator==(const Str<N>& a, std::string_view b) {
  return a.view() == b;
}
template <std::size_t N>
bool operator==(const Str<N>& a, const char* b) {
  return a.view() == std::string_view(b);
}
template <std::size_t N, std::size_t M>
std::strong_ordering operator<=>(const Str<N>& a, const Str<M>& b) {
  return compare_bytes(a.view(), b.view()) <=> 0;
}
template <std::size_t N>
std::strong_ordering operator<=>(const Str<N>& a, std::string_view b) {
  return compare_bytes(a.view(), b) <=> 0;
}

}  // namespace toolkit
