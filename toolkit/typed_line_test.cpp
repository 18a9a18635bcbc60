#include "toolkit/typed_line.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"

namespace toolkit {
namespace {

TEST(TypedLine, EchoesEditsWithBackspaceStopsAtTheLengthAndEndsOnEnter) {
  platform::start_headless();
  platform::reset_console();
  platform::move_cursor(3, 2);
  platform::push_keys("mylz\b\babx\xcb\x1b" "defghijklmnop\r");  // Left and Esc are ignored
  EXPECT_EQ(read_typed_line(8), "myabxdef");
  EXPECT_EQ(row_text(2, 1, 12), "  myabxdef  ");
  platform::push_keys("\b\r");
  EXPECT_EQ(read_typed_line(8), "");  // Backspace on nothing does nothing
}

}  // namespace
}  // namespace toolkit
