// POSIX forms of the API server's socket calls: poll() and a pipe.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/socket_io.h"

namespace tf::platform {

namespace {

// poll() takes a negative timeout as "wait for ever", so -5 ms becomes 0, a single look. The upper
// end, 1 << 30 ms or about 12 days, keeps the value within an int.
int toPollTimeout(std::chrono::milliseconds wait) {
  return static_cast<int>(std::clamp<long long>(wait.count(), 0, 1 << 30));
}

}  // namespace

WakeSignal::WakeSignal() {
  int fds[2];
  // On failure both ends are -1, which the destructor skips and waitForSocket treats as no signal
  // to watch.
  if (::pipe(fds) != 0) fds[0] = fds[1] = -1;
  // Keeps the pipe's ends from staying open in programs that this process executes.
  for (int fd : fds)
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  readEnd_ = fds[0];
  writeEnd_ = fds[1];
}

WakeSignal::~WakeSignal() {
  for (int fd : {readEnd_, writeEnd_})
    if (fd >= 0) ::close(fd);
}

// The byte stays in the pipe until lower() reads it, so each wait that watches the signal sees it,
// including one that starts later.
void WakeSignal::raise() {
  char byte = 1;
  (void)!::write(writeEnd_, &byte, 1);
}

// Takes back one byte. The pipe is in blocking mode, so a call without a raise() before it would
// hang here.
void WakeSignal::lower() {
  char byte;
  (void)!::read(readEnd_, &byte, 1);
}

SocketWait waitForSocket(SocketHandle sock, bool forWriting, std::chrono::milliseconds limit,
                         const WakeSignal* wake) {
  int wakeFd = wake ? wake->watched() : -1;
  short events = forWriting ? POLLOUT : POLLIN;
  std::array<pollfd, 2> fds{pollfd{sock, events, 0}, pollfd{wakeFd, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds.data(), wakeFd < 0 ? 1 : 2, toPollTimeout(limit));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return SocketWait::timedOut;
    if (n < 0) return SocketWait::woken;
    // The socket wins when both are ready. An error or hang-up also sets revents and counts as
    // ready; the next send or receive then reports it.
    return fds[0].revents ? SocketWait::ready : SocketWait::woken;
  }
}

std::ptrdiff_t sendSome(SocketHandle sock, const char* data, size_t size) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error result; SIGPIPE would end the
    // process by default.
    ssize_t n = ::send(sock, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::ptrdiff_t receiveSome(SocketHandle sock, char* data, size_t size) {
  for (;;) {
    ssize_t n = ::recv(sock, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool receivedOnThisProcessor(SocketHandle sock) {
#if defined(__linux__) && defined(SO_INCOMING_CPU)
  int cpu = -1;
  socklen_t size = sizeof cpu;
  if (::getsockopt(sock, SOL_SOCKET, SO_INCOMING_CPU, &cpu, &size) != 0 || cpu < 0) return false;
  return cpu == ::sched_getcpu();
#else
  (void)sock;
  return false;
#endif
}

void endSending(SocketHandle sock) {
  ::shutdown(sock, SHUT_WR);
}

void closeConnection(SocketHandle sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace tf::platform
