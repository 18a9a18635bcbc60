#pragma once
// TCP lines to other programs: a DX cluster's telnet port, a rig daemon. Every operation is
// bounded by a time the caller gives (the name lookup included), so a host that does not
// answer never holds up the program.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace platform {

struct Endpoint {
  std::string host;
  uint16_t port = 0;
};

// "HOST:PORT"; an IPv6 address stands in brackets ("[::1]:4532"). False when the host is
// empty or the port is not a number from 1 to 65535.
bool parse_endpoint(std::string_view text, Endpoint& endpoint);
// The endpoint as it was written.
std::string endpoint_text(const Endpoint& endpoint);

// An open connection; the unique_ptr's deleter closes it.
struct TcpLine;
struct TcpLineCloser {
  void operator()(TcpLine* line) const;
};
using TcpLinePtr = std::unique_ptr<TcpLine, TcpLineCloser>;

enum class TcpError {
  kNone,
  kNoAddress,  // the name could not be looked up (in time)
  kRefused,    // nobody listens there, or the host cannot be reached
  kTimedOut,   // the connection was not made in time
  kStopped,    // the caller asked to stop before it was made
};

struct TcpConnectResult {
  TcpLinePtr line;  // null unless error is kNone
  TcpError error = TcpError::kNone;
};

// Looks the host up and connects, trying each of its addresses, within timeout_ms in all;
// gives up at once with kStopped when `stop` is requested. A numeric address needs no lookup;
// a name is looked up beside the caller, who stops waiting for it when the time is up.
TcpConnectResult tcp_connect(const Endpoint& to, int timeout_ms, std::stop_token stop = {});

// Waits at most timeout_ms for received bytes and reads up to `max` of them. Returns the number
// read, 0 when none came in time, -1 when the other side has closed or the line failed.
int tcp_read(TcpLine& line, uint8_t* buffer, std::size_t max, int timeout_ms);

// Writes every byte within timeout_ms. False when the time ran out or the line failed; part of
// the bytes may then have gone.
bool tcp_write(TcpLine& line, std::string_view bytes, int timeout_ms);

}  // namespace platform
