#pragma once
// The little-endian numbers of the record files and the file header of record 0, in one place:
// every reader and writer of the formats (the layer, the record images, the checker, the tests)
// packs and unpacks them through these.
//
//   header (record 0)   offset  size  field
//                       0       4     FIRSTFREE   int32
//                       4       4     NUMBERFREE  int32
//                       8       4     INT1        int32
//                       12      2     ITEMSIZE    uint16
//                       14      L-14  filler      zeros
#include <cstdint>

namespace logdb::codec {

inline void put_i32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

inline int32_t get_i32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline constexpr int kHeaderBytes = 14;

struct FileHeader {
  int32_t first_free = -1;
  int32_t number_free = 0;
  int32_t int1 = 0;
  uint16_t item_size = 0;

  void pack(uint8_t* out) const {
    put_i32(out, first_free);
    put_i32(out + 4, number_free);
    put_i32(out + 8, int1);
    put_u16(out + 12, item_size);
  }
  static FileHeader unpack(const uint8_t* in) {
    return {get_i32(in), get_i32(in + 4), get_i32(in + 8), get_u16(in + 12)};
  }
};

}  // namespace logdb::codec
