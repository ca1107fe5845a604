// A download client that is not itself the bottleneck, for the event-file
// download: one GET over a plain loopback connection, the answer's body
// saved to a file as cp writes one (created, written whole, closed).
//
//   download_client PORT PATH OUT [recv|splice]
//
// recv    receives into a 4 MiB buffer and writes each piece to the file
//         (one copy out of the socket, one into the file's pages);
// splice  moves the body from the socket through a pipe into the file
//         without passing it through this program's memory.
//
// The receive buffer is left to the kernel's own sizing, which on loopback
// grows past what SO_RCVBUF may set. The answer must carry Content-Length
// (the station's download does); the program fails on anything else, on a
// short body or an answer other than 200. On success it prints, as curl's
// -w '%{time_starttransfer} %{time_total}' does, the seconds from the start
// of the request to the answer's first byte and to its end (the file
// closed), and exits with status 0.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "download_client: %s (%s)\n", what, std::strerror(errno));
  std::exit(1);
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The value of Content-Length in `head`, case-insensitive; -1 without one.
long long contentLength(std::string_view head) {
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return -1;
  return std::atoll(lower.c_str() + at + 17);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: download_client PORT PATH OUT [recv|splice]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string path = argv[2];
  const bool splicing = argc > 4 && std::string_view(argv[4]) == "splice";

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock < 0 || ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    fail("cannot connect");
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::send(sock, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size()))
    fail("cannot send the request");

  // The head, and whatever of the body came with it.
  std::vector<char> buffer(size_t{4} << 20);
  size_t have = 0, headEnd = 0;
  double firstByte = 0;
  for (;;) {
    ssize_t n = ::recv(sock, buffer.data() + have, buffer.size() - have, 0);
    if (n <= 0) fail("the answer ended in its head");
    if (have == 0) firstByte = seconds();
    have += static_cast<size_t>(n);
    std::string_view so_far(buffer.data(), have);
    auto end = so_far.find("\r\n\r\n");
    if (end != std::string_view::npos) {
      headEnd = end + 4;
      break;
    }
    if (have > 64 * 1024) fail("the answer's head is too long");
  }
  std::string_view head(buffer.data(), headEnd);
  if (!head.starts_with("HTTP/1.1 200")) fail("the answer is not 200");
  const long long length = contentLength(head);
  if (length < 0) fail("the answer has no Content-Length");

  int out = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) fail("cannot create the file");
  long long left = length - static_cast<long long>(have - headEnd);
  if (left < 0) fail("more bytes than Content-Length");
  if (!writeAll(out, buffer.data() + headEnd, have - headEnd)) fail("cannot write");

  if (splicing) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) fail("no pipe");
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
    while (left > 0) {
      ssize_t in = ::splice(sock, nullptr, pipeEnds[1], nullptr, static_cast<size_t>(left),
                            SPLICE_F_MOVE | SPLICE_F_MORE);
      if (in <= 0) fail("the body ended early");
      left -= in;
      while (in > 0) {
        ssize_t moved = ::splice(pipeEnds[0], nullptr, out, nullptr, static_cast<size_t>(in),
                                 SPLICE_F_MOVE | SPLICE_F_MORE);
        if (moved <= 0) fail("cannot write");
        in -= moved;
      }
    }
  } else {
    while (left > 0) {
      ssize_t n = ::recv(sock, buffer.data(), buffer.size(), 0);
      if (n <= 0) fail("the body ended early");
      if (n > left) fail("more bytes than Content-Length");
      if (!writeAll(out, buffer.data(), static_cast<size_t>(n))) fail("cannot write");
      left -= n;
    }
  }
  if (::close(out) != 0) fail("cannot close the file");
  ::close(sock);
  std::printf("%.6f %.6f", firstByte, seconds());
  return 0;
}
