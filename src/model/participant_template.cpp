#include "model/model.h"
#include "model/participant_import.h"
#include "model/record_access.h"
#include "util/console.h"
#include "util/strings.h"
#include "xlsx/writer.h"

namespace tf {

Result<std::string> CreateXlsx(const std::string& path, std::string_view language) {
  const Annotation titleAnnotation =
      language == "CHINESE" ? Annotation::kChinese : Annotation::kKey;
  std::vector<std::string_view> titles;
  std::vector<std::string_view> samples;
  for (const auto& f : ParticipantModel::table().fields) {
    std::string_view title = annotationOf(f, titleAnnotation);
    // A field without a title is skipped in both lists, so each sample stays under its own title.
    if (title.empty()) continue;
    titles.push_back(title);
    samples.push_back(f.sample);
  }
  console::line(bracketed(titles));
  console::line(bracketed(samples));

  // TF_TRY returns from this lambda, not from CreateXlsx, so a failed create, write or save
  // reaches the one check below.
  auto written = [&]() -> Result<void> {
    auto sheet = TF_TRY(xlsx::SheetWriter::create(path, "Sheet1"));
    TF_TRY(sheet.writeRow(titles));
    TF_TRY(sheet.writeRow(samples));
    return sheet.save();
  }();
  if (!written) {
    console::line("err2: " + written.error().message);
    return std::unexpected(written.error());
  }
  console::line("create xlsx success!!");
  return path;
}

}  // namespace tf
