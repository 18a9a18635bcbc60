/*
 * Writes a report straight to its descriptor and keeps the first failure: after one, write() sends
 * nothing more and close() skips the sync but still releases the descriptor.
 */
#include "platform/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/write_all.h"

namespace platform {

ReportFile::~ReportFile() {
  // Closes without a sync and reports nothing; close() does both.
  if (fd_ >= 0) ::close(fd_);
}

void ReportFile::fail(int err) {
  if (failure_.empty()) failure_ = name_ + ": " + std::strerror(err);
}

bool ReportFile::create(const std::string& name) {
  name_ = name;
  failure_.clear();
  fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd_ < 0) fail(errno);
  return fd_ >= 0;
}

bool ReportFile::write(std::string_view bytes) {
  if (fd_ < 0 || !failure_.empty()) return false;
  const int err = write_all(fd_, bytes);
  if (err != 0) fail(err);
  return err == 0;
}

bool ReportFile::line(std::string_view text) {
  std::string out(text);
  out += '\n';
  return write(out);
}

bool ReportFile::close() {
  // EINVAL from fsync() means the target, a pipe for example, cannot be synced, which does not
  // count as a failure.
  if (fd_ >= 0) {
    // A report the operator was told is written should be on the disk.
    if (failure_.empty() && ::fsync(fd_) != 0 && errno != EINVAL) fail(errno);
    if (::close(fd_) != 0) fail(errno);
    fd_ = -1;
  }
  return failure_.empty();
}

}  // namespace platform
