#include "xlsx/shared_strings.h"

#include "xlsx/ooxml_escape.h"
#include "xlsx/xml_part.h"

namespace tf::xlsx {

namespace {

constexpr size_t kMaxPoolBytes = size_t{1} << 30;
constexpr size_t kMaxTextBytes = size_t{32} << 20;

}  // namespace

class SharedStringsReader : public XmlPartReader {
 public:
  explicit SharedStringsReader(SharedStrings& strings) : strings_(strings) {}

  void onStart(std::string_view name, const char**) override {
    if (name == "si") {
      inItem_ = true;
      text_.clear();
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && inItem_ && phonetic_ == 0) {
      collecting_ = true;
    }
  }
  void onEnd(std::string_view name) override {
    if (name == "t") {
      collecting_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "si" && inItem_) {
      inItem_ = false;
      decodeOoxmlEscapes(text_);
      if (strings_.pool_.size() + text_.size() > kMaxPoolBytes)
        return fail("shared strings larger than 1 GB");
      strings_.pool_ += text_;
      strings_.ends_.push_back(static_cast<uint32_t>(strings_.pool_.size()));
    }
  }
  void onText(std::string_view text) override {
    if (!collecting_) return;
    if (text_.size() + text.size() > kMaxTextBytes)
      return fail("a shared string longer than " + std::to_string(kMaxTextBytes >> 20) + " MB");
    text_.append(text);
  }

 private:
  SharedStrings& strings_;
  std::string text_;
  bool inItem_ = false, collecting_ = false;
  int phonetic_ = 0;
};

Result<SharedStrings> SharedStrings::read(zip_t* archive, const std::string& part) {
  SharedStrings strings;
  SharedStringsReader reader(strings);
  TF_TRY(readXmlPart(archive, part, reader));
  strings.pool_.shrink_to_fit();
  strings.ends_.shrink_to_fit();
  return strings;
}

}  // namespace tf::xlsx
