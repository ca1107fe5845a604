#include "util/text_pipe.h"

namespace tf {

TextPipe::TextPipe(size_t capacity, size_t blockSize)
    : capacity_(capacity), blockSize_(blockSize), buffer_(*this), stream_(&buffer_) {}

bool TextPipe::write(std::string_view piece) {
  pending_.append(piece);
  if (pending_.size() < blockSize_) {
    std::lock_guard lock(mutex_);
    return !stopped_;
  }
  return push();
}

bool TextPipe::push() {
  std::unique_lock lock(mutex_);
  // A block larger than the room left still goes when nothing waits.
  changed_.wait(lock,
                [&] { return stopped_ || queued_ == 0 || queued_ + pending_.size() <= capacity_; });
  if (stopped_) return false;
  queued_ += pending_.size();
  blocks_.push_back(std::move(pending_));
  pending_.clear();
  changed_.notify_all();
  return true;
}

void TextPipe::close() {
  if (!pending_.empty()) push();
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void TextPipe::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  blocks_.clear();
  queued_ = 0;
  changed_.notify_all();
}

TextPipe::Buffer::int_type TextPipe::Buffer::underflow() {
  {
    std::unique_lock lock(pipe_.mutex_);
    pipe_.changed_.wait(lock,
                        [&] { return pipe_.stopped_ || pipe_.closed_ || !pipe_.blocks_.empty(); });
    if (pipe_.stopped_ || pipe_.blocks_.empty()) return traits_type::eof();
    current_ = std::move(pipe_.blocks_.front());
    pipe_.blocks_.pop_front();
    pipe_.queued_ -= current_.size();
    pipe_.changed_.notify_all();
  }
  setg(current_.data(), current_.data(), current_.data() + current_.size());
  return traits_type::to_int_type(current_.front());
}

}  // namespace tf
