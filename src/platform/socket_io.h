// The socket calls of the API server whose spelling differs between systems:
// waiting for a socket with an optional wake-up signal, sending and
// receiving without signals, addresses, closing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tf::platform {

// A socket as the system hands it out (cpp-httplib's socket_t).
#ifdef _WIN32
using SocketHandle = std::uintptr_t;
#else
using SocketHandle = int;
#endif

// A level signal that waits on sockets can watch: readable after raise()
// until lower(). Each raise() must be matched by one lower(). Not copyable;
// raise() and lower() are called by one owner at a time.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  void raise();
  void lower();
  // The end that waits watch; invalid (all bits set) when it could not be made.
  SocketHandle watched() const { return readEnd_; }

 private:
  SocketHandle readEnd_;
  SocketHandle writeEnd_;
};

enum class SocketWait {
  ready,     // the socket is ready
  timedOut,  // the limit passed
  woken,     // the wake-up signal is raised (the socket not ready), or the wait failed
};

// Waits up to `limit` for the socket to become readable (or writable), or
// for `wake` to be raised when it is given.
SocketWait waitForSocket(SocketHandle sock, bool forWriting, std::chrono::milliseconds limit,
                         const WakeSignal* wake = nullptr);

// One send or receive, retried when a signal interrupts it; a closed peer
// never raises a signal. The count of bytes, 0 when the peer closed (receive),
// negative on failure.
std::ptrdiff_t sendSome(SocketHandle sock, const char* data, size_t size);
std::ptrdiff_t receiveSome(SocketHandle sock, char* data, size_t size);

// Whether the socket's last incoming bytes were taken in on the processor
// that runs the calling thread: on loopback, whether the client that sent
// them runs there too. False when the system cannot tell.
bool receivedOnThisProcessor(SocketHandle sock);

// The numeric address and port of the peer or of this end; false when the
// system cannot tell.
bool peerAddress(SocketHandle sock, std::string& ip, int& port);
bool localAddress(SocketHandle sock, std::string& ip, int& port);

// Sets the queue of connections not yet accepted as long as the system allows.
void listenWithLongestQueue(SocketHandle sock);

// Ends the sending direction: the peer reads the end of what was sent,
// while this end may still read.
void endSending(SocketHandle sock);

// Shuts the connection down both ways and closes the socket.
void closeConnection(SocketHandle sock);

}  // namespace tf::platform
