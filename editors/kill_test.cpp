// transed killed at a random moment while entries are being added, again and again: the next
// start repairs the files, and every entry whose Add had come back is there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <sstream>

#include "editors/editor_fixture.h"
#include "editors/record_editor.h"
#include "editors/transed.h"
#include "logdb/taccess.h"
#include "platform/console.h"
#include "platform/system.h"

namespace editors::testing {
namespace {

class KillTest : public EditorTest {};

// The child adds entries K<first>, K<first + 1>, ... until it is killed; after each Add has
// come back it writes the entry's name to "acked".
[[noreturn]] void add_until_killed(int first) {
  platform::start_headless();
  logdb::INITTACCESS();
  reset_editor();
  use_kind(translation_kind());
  SETUP();
  const int acked = ::open("acked", O_WRONLY | O_CREAT | O_APPEND, 0600);
  for (int i = first;; ++i) {
    std::string name = "K";  // appended, not joined with +: GCC 12 warns falsely on the join
    name += std::to_string(i);
    platform::push_keys(name + "\rG\r\x1b");
    ADD();
    const std::string line = name + "\n";
    if (::write(acked, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
  }
}

TEST_F(KillTest, EveryAcknowledgedAddSurvivesAKillAndTheNextStartRepairs) {
  std::mt19937 rng(16);
  int first = 0;
  for (int round = 0; round < 6; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) add_until_killed(first);
    // The kill falls at a random moment after the child's first Add of this round has come back,
    // so a slow (loaded or sanitized) start never leaves a round with nothing to look for.
    const std::size_t acked_before = read_file("acked").size();
    for (int waited = 0; read_file("acked").size() == acked_before && waited < 30000; ++waited)
      ::usleep(1000);
    ::usleep(static_cast<useconds_t>(rng() % 80000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The next start: the files open, a stale index is rebuilt before anything else is done.
    platform::reset_console();
    logdb::INITTACCESS();
    reset_editor();
    use_kind(translation_kind());
    std::string refusal;
    translation_kind().open_database(refusal);
    close_files();

    std::set<std::string> stored;
    for (const auto& t : translations()) stored.insert(t.INPREFIX.str());
    std::istringstream acked(read_file("acked"));
    int count = 0;
    for (std::string name; std::getline(acked, name); ++count) EXPECT_TRUE(stored.count(name)) << name;
    ASSERT_GT(count, 0) << "round " << round << " stored nothing";
    expect_check_passes();
    first += 100000;  // the next round's entries are told apart from this one's
  }
}

}  // namespace
}  // namespace editors::testing
