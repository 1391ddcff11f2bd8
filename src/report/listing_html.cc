// The HTML listing: the page's opening with its small style sheet, and each
// area's section built whole, every text converted from code page 437 and
// escaped.
#include "report/listing_html.h"

#include "report/listing_report.h"
#include "runtime/code_page.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kOpening[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>{}</title>\n"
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
    ".control { font-family: monospace, monospace; color: #555; }\n"
    "tr.missing td { color: #555; }\n"
    ".mark { font-weight: bold; color: #111; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>{}</h1>\n";
constexpr char kSeparator[] = "";
constexpr char kClosing[] = "</body>\n</html>\n";
constexpr char kColumnHeads[] =
    "<thead><tr><th>Filename</th><th>Size</th><th>Date</th><th>DL</th>"
    "<th>Uploaded By</th><th>Description</th></tr></thead>\n";
constexpr unsigned char kFirstPrinting = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr char kControlCaret = '^';  // ^@ for NUL, ^A for SOH, ..., ^? for DEL
constexpr unsigned char kCaretOffset = 0x40;
constexpr char kDeleteCaret = '?';
constexpr char kMissingMark[] = " <span class=\"mark\">(missing)</span>";

std::string Separator() { return kSeparator; }
std::string Closing() { return kClosing; }

// `text` with the characters HTML gives a meaning escaped.
std::string Escaped(const std::string& text) {
  std::string html;
  for (char c : text) {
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

// "Test BBS: file listing of 2027-01-02", or less when the title names less.
std::string TitleText(const ListingTitle& title) {
  std::string text =
      title.board_name.empty() ? "File listing" : title.board_name + ": file listing";
  if (!title.date.empty()) text += " of " + title.date;
  return Escaped(text);
}

std::string Opening(const ListingTitle& title) {
  const std::string text = TitleText(title);
  return FillIn(kOpening, {text, text});
}

// A control byte as every font can show it: ^A in a span of its own.
std::string ControlSpan(unsigned char byte) {
  const char shown = byte == kDelete ? kDeleteCaret : static_cast<char>(byte + kCaretOffset);
  return std::string("<span class=\"control\">") + kControlCaret + shown + "</span>";
}

// Puts `html` in as it stands, so callers must escape texts first. A null class gives a plain
// cell.
std::string Cell(const char* html_class, const std::string& html) {
  std::string open =
      html_class == nullptr ? "<td>" : std::string("<td class=\"") + html_class + "\">";
  return open + html + "</td>";
}

// A record's row; one whose file the size update did not find is marked, in
// words and not by colour alone.
std::string FileRow(const FileRecord& record, bool missing) {
  std::string row = missing ? "<tr class=\"missing\">" : "<tr>";
  row += Cell("name", HtmlText(FileName(record)) + (missing ? kMissingMark : ""));
  row += Cell("number", GroupedDigitsText(FileSize(record)));
  row += Cell("date", HtmlText(ShownDate(UploadDate(record))));
  row += Cell("number", GroupedDigitsText(TimesDownloaded(record)));
  row += Cell(nullptr, HtmlText(Uploader(record)));
  row += Cell(nullptr, HtmlText(Description(record)));
  return row + "</tr>\n";
}

}  // namespace

std::string HtmlText(const std::string& cp437) {
  // The control bytes become ^A in a span; every other run of bytes is
  // converted from code page 437 whole.
  std::string html;
  std::string run;
  for (char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrinting && byte != kDelete) {
      run += c;
      continue;
    }
    html += Escaped(Utf8FromCp437(run));
    run.clear();
    html += ControlSpan(byte);
  }
  return html + Escaped(Utf8FromCp437(run));
}

std::string HtmlAreaPart(const ListingArea& area) {
  std::string part = "<section>\n<h2>" + HtmlText(AreaTitle(area.area));
  part += "<span class=\"count\">Files: " + std::to_string(area.records.size()) + "</span></h2>\n";
  part += "<div class=\"scroll\">\n<table>\n";
  part += kColumnHeads;
  part += "<tbody>\n";
  for (size_t i = 0; i < area.records.size(); ++i) {
    const bool missing = area.found != nullptr && i < area.found->size() && !(*area.found)[i];
    part += FileRow(area.records[i], missing);
  }
  return part + "</tbody>\n</table>\n</div>\n</section>\n";
}

// The order is opening, area part, separator, closing. Three of the four functions have the same
// type, so the compiler would accept them exchanged.
const ListingWriter kHtmlWriter = {Opening, HtmlAreaPart, Separator, Closing};

}  // namespace kordelan
