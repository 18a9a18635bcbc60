#pragma once
// The active backend's functions and the signal plumbing the backends share. Internal to
// platform/: system.cpp starts with the headless table, terminal.cpp installs its own.
#include <cstdint>

namespace platform {

struct BackendTable {
  bool headless;
  void (*show)(const uint8_t* cells, int x, int y, bool cursor_visible);
  void (*bell)();
  bool (*key_pressed)();
  bool (*wait_key)(int ms);
  uint8_t (*read_key)();
  void (*delay)(int ms);
  void (*stop)();
  bool (*has_colours)();
};

BackendTable& backend();

// Makes a return from main (or std::exit) run the exit chain and restore the terminal.
void link_normal_exit();

// ---- signals --------------------------------------------------------------------------------
// A signal handler may do almost nothing safely, and the exit chain (closing data files) is far
// from that. So SIGTERM, SIGHUP and SIGINT only note the signal and write a byte to a pipe; the
// program acts on it at its next safe point: every key read, key poll and delay, which is where
// the programs spend their waiting. A blocked key read wakes on the pipe. Should the signal come
// a second time before a safe point was reached (a program busy for good), the handler restores
// the terminal with async-signal-safe calls only and ends the process at once.
// Idempotent; creates the wake pipe. Also ignores SIGPIPE, so that writing to a pipe whose
// reader has gone fails with EPIPE instead of ending the program.
void install_signal_handlers();
int signal_wake_fd();            // readable while a signal waits to be handled; -1 before install
void drain_signal_wake_fd();
// At a safe point: when a termination signal is pending, runs the exit chain, restores the
// terminal and ends the process by that signal. Returns when none is pending, or when the exit
// chain is already running (a hook waiting for a key must not start it again).
void handle_pending_signals();
// Ends the program as if `sig` had arrived (the terminal hung up). Returns only when the exit
// chain is already running.
void end_by_signal(int sig);
bool exit_chain_running();
bool take_resize_signal();  // SIGWINCH came since the last call

// The backend's last-resort restore, called from signal handlers: async-signal-safe only.
void set_emergency_restore(void (*restore)());
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: restore the terminal, then die as the signal would.
void install_crash_handlers();

}  // namespace platform
