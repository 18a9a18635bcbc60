#pragma once
// Inside the record-file layer: a small hash table from (file, record or page number) to a
// value, for the look-ups on the way of every search (the page cache's slots, the kept copies of
// upper index pages). Open addressing with linear probing, at most a quarter full (it doubles
// before that), entries removed by shifting their successors back, so there are no tombstones
// and a miss ends at the first empty cell.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace logdb::internal {

template <typename V>
class KeyTable {
 public:
  static uint64_t key(int fd, int32_t n) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(fd)) << 32) | static_cast<uint32_t>(n);
  }

  // Empty, with room for `expected` entries before it first grows.
  void reset(std::size_t expected = 0) {
    std::size_t cap = 16;
    while (cap < expected * 4) cap <<= 1;
    cells_.assign(cap, Cell{});
    mask_ = cap - 1;
    size_ = 0;
  }

  V* find(uint64_t k) {
    if (cells_.empty()) return nullptr;
    for (std::size_t h = home(k);; h = (h + 1) & mask_) {
      Cell& c = cells_[h];
      if (c.key == k) return &c.value;
      if (c.key == kEmpty) return nullptr;
    }
  }

  // The key must not be in the table.
  void insert(uint64_t k, V v) {
    if ((size_ + 1) * 4 > cells_.size()) grow();
    std::size_t h = home(k);
    while (cells_[h].key != kEmpty) h = (h + 1) & mask_;
    cells_[h] = {k, std::move(v)};
    ++size_;
  }

  void erase(uint64_t k) {
    if (cells_.empty()) return;
    std::size_t h = home(k);
    while (cells_[h].key != k) {
      if (cells_[h].key == kEmpty) return;
      h = (h + 1) & mask_;
    }
    cells_[h] = Cell{};
    --size_;
    for (std::size_t j = (h + 1) & mask_; cells_[j].key != kEmpty; j = (j + 1) & mask_) {
      const std::size_t at = home(cells_[j].key);
      // The entry at j may move to the hole at h when its home is not cyclically in (h, j].
      const bool stays = h <= j ? (h < at && at <= j) : (h < at || at <= j);
      if (stays) continue;
      cells_[h] = std::move(cells_[j]);
      cells_[j] = Cell{};
      h = j;
    }
  }

  std::size_t size() const { return size_; }

 private:
  // No (file, number) key has every bit set: descriptors are never -1 here.
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  struct Cell {
    uint64_t key = kEmpty;
    V value = {};
  };

  std::size_t home(uint64_t k) const { return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> 40) & mask_; }

  void grow() {
    std::vector<Cell> old = std::move(cells_);
    reset(old.empty() ? 4 : old.size() / 2);
    for (Cell& c : old)
      if (c.key != kEmpty) insert(c.key, std::move(c.value));
  }

  std::vector<Cell> cells_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace logdb::internal
