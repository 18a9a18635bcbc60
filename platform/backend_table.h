#pragma once
// The active backend's functions. Internal to platform/: system.cpp starts with the headless
// table, terminal.cpp installs its own.
#include <cstdint>

namespace platform {

struct BackendTable {
  bool headless;
  void (*show)(const uint8_t* cells, int x, int y, bool cursor_visible);
  void (*bell)();
  bool (*key_pressed)();
  uint8_t (*read_key)();
  void (*delay)(int ms);
  void (*stop)();
  bool (*has_colours)();
};

BackendTable& backend();

}  // namespace platform
