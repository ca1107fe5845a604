#include "xlsx/xml_split.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tf::xlsx {

namespace {

// The characters that end a stretch of a tag: a quote opens an attribute
// value, '>' ends the tag.
constexpr auto kTagStop = [] {
  std::array<bool, 256> stop{};
  stop['"'] = stop['\''] = stop['>'] = true;
  return stop;
}();

bool isNameEnd(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

}  // namespace

void XmlContentSplitter::drop(size_t count) {
  pos_ -= std::min(pos_, count);
  markupStart_ -= std::min(markupStart_, count);
  endScanned_ -= std::min(endScanned_, count);
}

// Whether the markup at markupStart_ ("<name" or "</name") names the element.
bool XmlContentSplitter::isElement(std::string_view text) const {
  size_t start = markupStart_ + 1;
  if (start < text.size() && text[start] == '/') ++start;
  size_t end = start;
  while (end < text.size() && !isNameEnd(text[end])) ++end;
  std::string_view name = text.substr(start, end - start);
  if (auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name == element_;
}

std::optional<XmlContentSplitter::Found> XmlContentSplitter::endOfTag(std::string_view text,
                                                                      size_t end, bool endTag) {
  state_ = State::kText;
  pos_ = end;
  const bool closesItself = !endTag && text[end - 2] == '/';
  if (phase_ == Phase::kBefore) {
    if (endTag || !isElement(text)) return std::nullopt;
    phase_ = closesItself ? Phase::kDone : Phase::kContent;
    size_t nameEnd = markupStart_ + 1;
    while (nameEnd < end && !isNameEnd(text[nameEnd])) ++nameEnd;
    elementEnd_ = "</";
    elementEnd_.append(text.substr(markupStart_ + 1, nameEnd - markupStart_ - 1));
    return Found{closesItself ? Event::kEmptyElement : Event::kContentStarts, end};
  }
  if (closesItself)
    return depth_ == 0 ? std::optional(Found{Event::kChildEnds, end}) : std::nullopt;
  if (!endTag) {
    ++depth_;
    return std::nullopt;
  }
  if (--depth_ >= 0) {
    if (depth_ != 0) return std::nullopt;
    if (childEnd_.empty()) childEnd_ = text.substr(markupStart_, end - markupStart_);
    return Found{Event::kChildEnds, end};
  }
  phase_ = Phase::kDone;
  return Found{Event::kContentEnds, markupStart_};
}

std::optional<XmlContentSplitter::Found> XmlContentSplitter::skipTo(std::string_view text,
                                                                    size_t from, bool last) {
  auto find = [&](std::string_view needle, size_t start) {
    return start >= text.size() ? std::string_view::npos : text.find(needle, start);
  };
  // The first end tag like the first child's that ends at `from` or after.
  const size_t start = std::max(pos_, from > childEnd_.size() ? from - childEnd_.size() : 0);
  if (size_t at = find(childEnd_, start); at != std::string_view::npos) {
    pos_ = at + childEnd_.size();
    return Found{Event::kChildEnds, pos_};
  }
  pos_ = std::max(start, text.size() - std::min(text.size(), childEnd_.size() - 1));
  // None yet: the content may have ended. Looked for only once the text goes
  // past `from` or no more comes, so that the content is not read twice.
  if (!last && text.size() < from) return std::nullopt;
  for (size_t at = find(elementEnd_, endScanned_); at != std::string_view::npos;
       at = find(elementEnd_, at + 1)) {
    const size_t after = at + elementEnd_.size();
    if (after == text.size()) {
      endScanned_ = at;
      return std::nullopt;
    }
    if (isNameEnd(text[after]) && text[after] != '/') {
      phase_ = Phase::kDone;
      return Found{Event::kContentEnds, at};
    }
  }
  endScanned_ = text.size() - std::min(text.size(), elementEnd_.size());
  return std::nullopt;
}

std::optional<XmlContentSplitter::Found> XmlContentSplitter::next(std::string_view text,
                                                                  size_t from, bool last) {
  if (phase_ == Phase::kContent && !childEnd_.empty()) return skipTo(text, from, last);
  // Finds `terminator` from pos_ on; on a miss, the scan goes on where a
  // terminator cut by the end of the text could start.
  auto endOf = [&](std::string_view terminator) -> std::optional<size_t> {
    size_t at = text.find(terminator, pos_);
    if (at == std::string_view::npos) {
      pos_ = std::max(pos_, text.size() - std::min(text.size(), terminator.size() - 1));
      return std::nullopt;
    }
    return at + terminator.size();
  };
  while (phase_ != Phase::kDone && pos_ < text.size()) {
    switch (state_) {
      case State::kText: {
        const void* lt = std::memchr(text.data() + pos_, '<', text.size() - pos_);
        if (!lt) {
          pos_ = text.size();
          return std::nullopt;
        }
        markupStart_ = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
        pos_ = markupStart_ + 1;
        state_ = State::kMarkup;
        break;
      }
      case State::kMarkup: {
        std::string_view rest = text.substr(pos_);
        if (rest[0] == '/') {
          state_ = State::kEndTag;
        } else if (rest[0] == '?') {
          state_ = State::kInstruction;
        } else if (rest[0] == '!') {
          // "<!--", "<![CDATA[" or a declaration: told apart once enough has come.
          if (rest.size() < 3 || (rest[1] == '[' && rest.size() < 8)) return std::nullopt;
          if (rest.starts_with("!--")) {
            state_ = State::kComment;
            pos_ += 3;
          } else if (rest.starts_with("![CDATA[")) {
            state_ = State::kCData;
            pos_ += 8;
          } else {
            state_ = State::kDeclaration;
          }
        } else {
          state_ = State::kTag;
          quote_ = 0;
        }
        break;
      }
      case State::kTag: {
        // The tag ends at the first '>' outside a quoted attribute value.
        size_t at = pos_;
        for (;;) {
          if (quote_) {
            const void* close = std::memchr(text.data() + at, quote_, text.size() - at);
            if (!close) {
              pos_ = text.size();
              return std::nullopt;
            }
            at = static_cast<size_t>(static_cast<const char*>(close) - text.data()) + 1;
            quote_ = 0;
          }
          while (at < text.size() && !kTagStop[static_cast<unsigned char>(text[at])]) ++at;
          if (at == text.size()) {
            pos_ = at;
            return std::nullopt;
          }
          if (text[at] == '>') break;
          quote_ = text[at++];
        }
        if (auto found = endOfTag(text, at + 1, false)) return found;
        break;
      }
      case State::kEndTag: {
        const void* gt = std::memchr(text.data() + pos_, '>', text.size() - pos_);
        if (!gt) {
          pos_ = text.size();
          return std::nullopt;
        }
        const size_t end = static_cast<size_t>(static_cast<const char*>(gt) - text.data()) + 1;
        if (auto found = endOfTag(text, end, true)) return found;
        break;
      }
      case State::kComment:
      case State::kCData:
      case State::kInstruction:
      case State::kDeclaration: {
        const std::string_view terminator = state_ == State::kComment       ? "-->"
                                            : state_ == State::kCData       ? "]]>"
                                            : state_ == State::kInstruction ? "?>"
                                                                            : ">";
        auto end = endOf(terminator);
        if (!end) return std::nullopt;
        pos_ = *end;
        state_ = State::kText;
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace tf::xlsx
