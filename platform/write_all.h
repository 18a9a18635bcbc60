#pragma once
// Internal to platform/: every byte to a file descriptor, past short writes and interruptions.
#include <string_view>

namespace platform {

// 0 when everything was written, else the errno of the write that failed.
int write_all(int fd, std::string_view bytes);

}  // namespace platform
