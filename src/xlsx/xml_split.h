// Finds, in XML text as it arrives, the content of the first element of a
// given name and the places where that content can be cut between two of
// its children, so that the pieces can be parsed apart (a sheet's rows on
// several threads).
//
// It reads only as much of the syntax as that needs: tags (with quoted
// attribute values), end tags, comments, CDATA sections, processing
// instructions and declarations, up to the end of the content's first child.
// From there on it looks only where a cut is wanted: for the end tag that
// child ended with ("</row>"), and, where none comes, for the element's own
// end tag. It checks nothing: every piece is parsed by a real parser
// afterwards, and a piece cut at a wrong place fails to parse there (text
// that looks like an end tag inside a comment, a CDATA section or a deeper
// element leaves it unbalanced). Not thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tf::xlsx {

class XmlContentSplitter {
 public:
  // `element`: the local name (without prefix) of the element whose content
  // is wanted, "sheetData".
  explicit XmlContentSplitter(std::string_view element) : element_(element) {}

  enum class Event {
    kContentStarts,  // at: just after the element's start tag
    kEmptyElement,   // at: just after its start tag, which closes it at once
    kChildEnds,      // at: just after a child element of the content ends
    kContentEnds,    // at: where the element's end tag starts
  };
  struct Found {
    Event event;
    size_t at;  // an offset into the text
  };

  // The next event in `text`, the whole text seen so far (or what is left of
  // it after drop()); none until more text comes. After kContentEnds or
  // kEmptyElement there are no more. No child's end before offset `from` is
  // wanted: those may be passed over unseen. `last`: no more text comes.
  std::optional<Found> next(std::string_view text, size_t from = 0, bool last = false);
  // The first `count` bytes of the text are gone: offsets shift down.
  void drop(size_t count);

 private:
  enum class State { kText, kMarkup, kTag, kEndTag, kComment, kCData, kInstruction, kDeclaration };
  enum class Phase { kBefore, kContent, kDone };

  // Ends the markup that starts at markupStart_ at `end` (just after it).
  std::optional<Found> endOfTag(std::string_view text, size_t end, bool endTag);
  bool isElement(std::string_view text) const;
  // The content after its first child: the next place to cut at or after
  // `from`, else the element's end tag.
  std::optional<Found> skipTo(std::string_view text, size_t from, bool last);

  const std::string element_;
  State state_ = State::kText;
  Phase phase_ = Phase::kBefore;
  size_t pos_ = 0;          // where the scan goes on
  size_t markupStart_ = 0;  // the '<' of the markup being read
  char quote_ = 0;          // the quote of the attribute value being read
  int depth_ = 0;           // elements open inside the content
  // Once the content's first child has ended with an end tag: that end tag
  // as written, and the start of the element's own end tag ("</sheetData").
  std::string childEnd_, elementEnd_;
  size_t endScanned_ = 0;  // where the search for elementEnd_ goes on
};

}  // namespace tf::xlsx
