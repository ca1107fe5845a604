#include "http/message_buffer.h"

#include <algorithm>
#include <cstring>

#include "platform/socket_io.h"

namespace tf::http {

ssize_t SocketChannel::receive(char* data, size_t size) {
  return platform::receiveSome(sock_, data, size);
}

ssize_t SocketChannel::send(const char* data, size_t size) {
  return platform::sendSome(sock_, data, size);
}

void MessageBuffer::startMessage() {
  std::memmove(buffer_.data(), buffer_.data() + offset_, size_ - offset_);
  size_ -= offset_;
  offset_ = 0;
  headStart_ = 0;
  bodyStart_ = 0;
  headDone_ = false;
  scanner_.reset();
  chunks_.reset();
  chunked_ = false;
}

HeadScanner::State MessageBuffer::scanHead() {
  auto state = scanner_.scan(std::string_view(buffer_.data() + headStart_, size_ - headStart_));
  if (state == HeadScanner::State::kComplete) {
    headDone_ = true;
    bodyStart_ = headStart_ + scanner_.headSize();
    chunked_ = scanner_.framing() == BodyFraming::kChunked;
  }
  return state;
}

void MessageBuffer::skipHead() {
  headStart_ += scanner_.headSize();
  headDone_ = false;
  scanner_.reset();
}

ssize_t MessageBuffer::fill() {
  if (offset_ == size_ && headDone_) {
    // The parser took everything: the buffer starts over, all of it body.
    offset_ = size_ = bodyStart_ = 0;
  }
  if (size_ == buffer_.size()) {
    // The head scanner refuses a head before it outgrows this.
    const size_t most = headLimits_.headBytes + headStart_ + kBlock;
    buffer_.resize(std::min(most, std::max(kBlock, buffer_.size() * 2)));
    if (size_ == buffer_.size()) return -1;
  }
  ssize_t n = channel_.receive(buffer_.data() + size_, buffer_.size() - size_);
  if (n > 0) size_ += static_cast<size_t>(n);
  return n;
}

ssize_t MessageBuffer::take(char* ptr, size_t size) {
  const size_t n = std::min(size, size_ - offset_);
  std::memcpy(ptr, buffer_.data() + offset_, n);
  const size_t bodyFrom = std::max(offset_, bodyStart_);
  offset_ += n;
  if (headDone_ && offset_ > bodyFrom &&
      !observeBody(buffer_.data() + bodyFrom, offset_ - bodyFrom))
    return -1;
  return static_cast<ssize_t>(n);
}

ssize_t MessageBuffer::receiveBody(char* ptr, size_t size) {
  ssize_t n = channel_.receive(ptr, size);
  if (n > 0 && !observeBody(ptr, static_cast<size_t>(n))) return -1;
  return n;
}

bool MessageBuffer::observeBody(const char* data, size_t size) {
  if (!chunked_ || chunks_.done() || chunks_.take(data, size)) return true;
  framingBroken_ = true;
  return false;
}

bool BufferedStream::is_writable() const {
  return platform::waitForSocket(socket(), true, writeWait_) == platform::SocketWait::ready;
}

ssize_t BufferedStream::write(const char* ptr, size_t size) {
  if (out_.size() + size > kOutBlock && !flush()) return -1;
  if (size >= kOutBlock) return sendAll(ptr, size) ? static_cast<ssize_t>(size) : -1;
  out_.append(ptr, size);
  return static_cast<ssize_t>(size);
}

bool BufferedStream::flush() {
  bool sent = sendAll(out_.data(), out_.size());
  out_.clear();
  return sent;
}

bool BufferedStream::sendAll(const char* data, size_t size) {
  while (size > 0 && !sendFailed_) {
    ssize_t n = message_.channel().send(data, size);
    if (n <= 0) {
      sendFailed_ = true;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return !sendFailed_;
}

void BufferedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  if (!remote_.known) remote_.known = platform::peerAddress(socket(), remote_.ip, remote_.port);
  ip = remote_.ip;
  port = remote_.port;
}

void BufferedStream::get_local_ip_and_port(std::string& ip, int& port) const {
  if (!local_.known) local_.known = platform::localAddress(socket(), local_.ip, local_.port);
  ip = local_.ip;
  port = local_.port;
}

}  // namespace tf::http
