// The HTML listing: the page's opening with its small style sheet, and each
// area's section built whole, every text converted from code page 437 and
// escaped.
#include "report/listing_html.h"

#include "report/listing_report.h"
#include "runtime/code_page.h"

namespace kordelan {

namespace {

constexpr char kOpening[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>File listing</title>\n"
    "<style>\n"
    "body { font-family: sans-serif; margin: 1em; color: #111; background: #fff; }\n"
    "h1 { font-size: 1.4em; }\n"
    "h2 { font-size: 1.1em; margin: 1.5em 0 0.5em; }\n"
    "h2 .count { font-weight: normal; color: #555; margin-left: 0.5em; }\n"
    ".scroll { overflow-x: auto; }\n"
    "table { border-collapse: collapse; min-width: 100%; }\n"
    "th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; text-align: left;"
    " vertical-align: top; }\n"
    "th { background: #eee; white-space: nowrap; }\n"
    "td.name, td.date { white-space: pre; font-family: monospace, monospace; }\n"
    "td.number { text-align: right; white-space: nowrap; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>File listing</h1>\n";
constexpr char kSeparator[] = "";
constexpr char kClosing[] = "</body>\n</html>\n";
constexpr char kColumnHeads[] =
    "<thead><tr><th>Filename</th><th>Size</th><th>Date</th><th>DL</th>"
    "<th>Uploaded By</th><th>Description</th></tr></thead>\n";
constexpr unsigned char kFirstPrinting = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr char32_t kControlPictures = 0x2400;  // U+2400 pictures NUL, U+2401 SOH, ...
constexpr char32_t kDeletePicture = 0x2421;

std::string Opening() { return kOpening; }
std::string Separator() { return kSeparator; }
std::string Closing() { return kClosing; }

// The UTF-8 bytes of a character from the basic plane at or above U+0800.
std::string ThreeByteUtf8(char32_t c) {
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

std::string Cell(const char* html_class, const std::string& html) {
  std::string open =
      html_class == nullptr ? "<td>" : std::string("<td class=\"") + html_class + "\">";
  return open + html + "</td>";
}

std::string FileRow(const FileRecord& record) {
  std::string row = "<tr>";
  row += Cell("name", HtmlText(FileName(record)));
  row += Cell("number", std::to_string(FileSize(record)));
  row += Cell("date", HtmlText(ShownDate(UploadDate(record))));
  row += Cell("number", std::to_string(TimesDownloaded(record)));
  row += Cell(nullptr, HtmlText(Uploader(record)));
  row += Cell(nullptr, HtmlText(Description(record)));
  return row + "</tr>\n";
}

}  // namespace

std::string HtmlText(const std::string& cp437) {
  // The control bytes become their pictures; every other run of bytes is
  // converted from code page 437 whole.
  std::string utf8;
  std::string run;
  for (char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrinting && byte != kDelete) {
      run += c;
      continue;
    }
    utf8 += Utf8FromCp437(run);
    run.clear();
    utf8 += ThreeByteUtf8(byte == kDelete ? kDeletePicture : kControlPictures + byte);
  }
  utf8 += Utf8FromCp437(run);
  std::string html;
  for (char c : utf8) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      default: html += c;
    }
  }
  return html;
}

std::string HtmlAreaPart(const ListingArea& area) {
  std::string part = "<section>\n<h2>" + HtmlText(AreaTitle(area.area));
  part += "<span class=\"count\">Files: " + std::to_string(area.records.size()) + "</span></h2>\n";
  part += "<div class=\"scroll\">\n<table>\n";
  part += kColumnHeads;
  part += "<tbody>\n";
  for (const FileRecord& record : area.records) part += FileRow(record);
  return part + "</tbody>\n</table>\n</div>\n</section>\n";
}

const ListingWriter kHtmlWriter = {Opening, HtmlAreaPart, Separator, Closing};

}  // namespace kordelan
