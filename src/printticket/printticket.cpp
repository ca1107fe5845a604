// printticket: the ticket printer program of a Windows station. Prints the
// pick-up ticket image given as the one argument on the default printer,
// scaled to fill the printable area with its proportions kept, through
// GDI+ (which reads JPEG, PNG and BMP).
//
// Exit status: 0 printed (handed to the spooler); 2 wrong arguments; 3 no
// readable image at the path; 5 no default printer is set; 6 the printer
// refused the job. Each failure also says why on standard error.
#include <windows.h>
// clang-format off
#include <objidl.h>
#include <shellapi.h>
#include <winspool.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <string>

// GDI+'s headers use min and max unqualified, which NOMINMAX takes away.
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace {

constexpr int kPrinted = 0;
constexpr int kWrongArguments = 2;
constexpr int kNoImage = 3;
constexpr int kNoPrinter = 5;
constexpr int kPrintFailed = 6;

const char kUsage[] =
    "usage: printticket.exe TICKET_IMAGE\n"
    "Prints the ticket image on the default printer, scaled to the page.\n";

int failWith(int status, const std::string& message) {
  std::fprintf(stderr, "printticket: %s\n", message.c_str());
  return status;
}

std::string utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  return out;
}

int printImage(const std::wstring& path) {
  Gdiplus::Image image(path.c_str());
  if (image.GetLastStatus() != Gdiplus::Ok || image.GetWidth() == 0 || image.GetHeight() == 0)
    return failWith(kNoImage, "no readable ticket image at " + utf8(path));

  wchar_t printer[512];
  DWORD printerSize = 512;
  if (!GetDefaultPrinterW(printer, &printerSize))
    return failWith(kNoPrinter, "no default printer; set one in the Windows settings");

  HDC dc = CreateDCW(L"WINSPOOL", printer, nullptr, nullptr);
  if (!dc) return failWith(kPrintFailed, "cannot open the printer " + utf8(printer));
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = L"Tessaform ticket";
  bool printed = false;
  if (StartDocW(dc, &doc) > 0) {
    if (StartPage(dc) > 0) {
      {
        Gdiplus::Graphics page(dc);
        page.SetPageUnit(Gdiplus::UnitPixel);
        page.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        double width = GetDeviceCaps(dc, HORZRES);
        double height = GetDeviceCaps(dc, VERTRES);
        double scale = std::min(width / image.GetWidth(), height / image.GetHeight());
        printed = page.DrawImage(&image, 0.0f, 0.0f, static_cast<float>(image.GetWidth() * scale),
                                 static_cast<float>(image.GetHeight() * scale)) == Gdiplus::Ok;
      }
      printed = EndPage(dc) > 0 && printed;
    }
    if (printed)
      printed = EndDoc(dc) > 0;
    else
      AbortDoc(dc);
  }
  DeleteDC(dc);
  if (!printed) return failWith(kPrintFailed, "the printer " + utf8(printer) + " refused the job");
  return kPrinted;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return failWith(kWrongArguments, "cannot read the command line");
  std::wstring first = argc > 1 ? argv[1] : L"";
  std::wstring path = argc == 2 ? first : L"";
  LocalFree(argv);
  if (first == L"--help" || first == L"/?") {
    std::fputs(kUsage, stdout);
    return kPrinted;
  }
  if (path.empty()) {
    std::fputs(kUsage, stderr);
    return kWrongArguments;
  }
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
    return failWith(kPrintFailed, "GDI+ does not start");
  int status = printImage(path);
  Gdiplus::GdiplusShutdown(token);
  return status;
}
