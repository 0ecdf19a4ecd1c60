/*
 * Supplies the pieces an HTML page is put together from: text escaping, number formatting, the
 * opening and closing markup, and the texts of a style sheet and a table-sorting script. A page is
 * one growing string: BeginPage opens it, the caller appends the body, and EndPage closes it.
 */
#include "publish/site/html.h"

#include <charconv>

namespace corvane::site {

// Copies the stretches between special characters whole, `run` marking where the uncopied text
// starts: "a<b" appends "a", then "&lt;", then "b". Going byte by byte is fine for UTF-8, whose
// multi-byte characters hold no ASCII bytes. Both quotes are replaced, so the result also fits
// inside an attribute value. `utf8` must not view `out` itself, which may reallocate as it grows.
void AppendEscaped(std::string& out, std::string_view utf8) {
  size_t run = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const char* entity = c == '&'    ? "&amp;"
                         : c == '<'  ? "&lt;"
                         : c == '>'  ? "&gt;"
                         : c == '"'  ? "&quot;"
                         : c == '\'' ? "&#39;"
                                     : nullptr;
    if (!entity) continue;
    out.append(utf8.substr(run, i - run));
    out += entity;
    run = i + 1;
  }
  out.append(utf8.substr(run));
}

std::string Escaped(std::string_view utf8) {
  std::string out;
  AppendEscaped(out, utf8);
  return out;
}

// The longest value, the lowest long long, takes 20 characters, so the buffer always suffices and
// the error code needs no check. No digit grouping is added: parseFloat in TableScript would stop
// at a comma.
void AppendNumber(std::string& out, long long value) {
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, value);
  out.append(text, r.ptr);
}

// `root` is joined directly to the file name, so it is empty or ends in a slash: "../" gives
// "../style.css". Only the title is escaped; `lang` and `root` go in as given.
void BeginPage(std::string& out, std::string_view lang, std::string_view title,
               std::string_view root) {
  out += "<!DOCTYPE html>\n<html lang=\"";
  out += lang;
  out +=
      "\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  AppendEscaped(out, title);
  // A script error marks the page (the browser test reads the mark); the page reads without it.
  out +=
      "</title>\n<script>window.onerror = function (m) { "
      "document.documentElement.setAttribute(\"data-script-error\", String(m)); };</script>\n"
      "<link rel=\"stylesheet\" href=\"";
  out += root;
  out += "style.css\">\n</head>\n<body>\n";
}

void EndPage(std::string& out, std::string_view root) {
  // Last in the body, so that a script which looks up its elements as soon as it runs, as
  // TableScript's does, finds them already parsed.
  out += "<script src=\"";
  out += root;
  out += "site.js\"></script>\n</body>\n</html>\n";
}

// The class names are shared with the markup: charts.cpp relies on chart, chart-row, bar, axis,
// scroll and n, so a rename is made in both places.
std::string_view StyleSheet() {
  return R"css(body { font-family: system-ui, sans-serif; margin: 0 auto; max-width: 72rem; padding: 0 1rem 2rem; color: #222; }
h1 { font-size: 1.6rem; margin: 1rem 0 0.3rem; }
h2 { font-size: 1.25rem; margin: 1.6rem 0 0.4rem; border-bottom: 1px solid #ccc; }
h3 { font-size: 1.05rem; margin: 1rem 0 0.3rem; }
nav { margin: 0.8rem 0; font-size: 0.95rem; }
nav a { margin-right: 0.8rem; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; margin: 0.3rem 0 1rem; font-size: 0.9rem; }
caption { text-align: left; font-weight: 600; padding: 0.2rem 0; }
th, td { padding: 0.15rem 0.6rem; border-bottom: 1px solid #e4e4e4; text-align: left; white-space: nowrap; }
td.n, th.n, table.n5 td:nth-child(n+5) { text-align: right; font-variant-numeric: tabular-nums; }
th { background: #f3f3f3; }
th[data-sort] { cursor: pointer; }
pre { background: #f7f7f7; padding: 0.6rem; overflow-x: auto; font-size: 0.85rem; }
figure { margin: 0.5rem 0 1.5rem; }
svg.map { width: 100%; max-width: 40rem; height: auto; border: 1px solid #bbb; }
svg.chart { width: 100%; max-width: 40rem; height: auto; }
.chart-row { display: flex; flex-wrap: wrap; gap: 1rem; align-items: flex-start; }
.mark { fill: #c0392b; stroke: #fff; stroke-width: 0.3; }
.mark.home { fill: #1f4e9c; }
.banner { padding: 0.5rem 0.8rem; margin: 0.8rem 0; border: 1px solid #c9a227; background: #fff6d6; }
.banner.warnings { border-color: #c0392b; background: #fdeceb; }
.banner h2 { margin-top: 0; border: 0; }
footer { margin-top: 2rem; font-size: 0.8rem; color: #666; }
.qso { stroke: #2e7d32; stroke-width: 1.2px; vector-effect: non-scaling-stroke; fill: none; opacity: 0.7; }
.qso.lost { stroke: #c0392b; stroke-dasharray: 4 3; }
.mark { vector-effect: non-scaling-stroke; }
.sq { fill: #555; }
.fl { font-weight: bold; fill: #555; opacity: 0.45; }
.bar { fill: #1f4e9c; }
.axis { font-size: 9px; fill: #333; }
dl { display: grid; grid-template-columns: max-content auto; gap: 0.1rem 1rem; }
dt { font-weight: 600; }
@media print {
  nav, script { display: none; }
  body { max-width: none; }
  .scroll { overflow: visible; }
  a { color: inherit; text-decoration: none; }
  h2 { break-after: avoid; }
  table, figure { break-inside: avoid; }
}
)css";
}

// The first click on a header sorts ascending and sets data-sort to "up"; the next finds "up",
// sorts descending and sets "down". Two cells compare as numbers only when both parse, else as
// text. A column's number is its th's place among all the table's th elements, so body rows must
// hold none ahead of the headers. appendChild moves the existing rows, it does not copy them.
std::string_view TableScript() {
  return R"js("use strict";
// Sorts a table by the column whose header is clicked; numbers as numbers.
document.querySelectorAll("table.sortable").forEach(function (table) {
  table.querySelectorAll("th").forEach(function (th, column) {
    th.setAttribute("data-sort", "");
    th.addEventListener("click", function () {
      var body = table.tBodies[0];
      if (!body) return;
      var rows = Array.prototype.slice.call(body.rows);
      var down = th.getAttribute("data-sort") !== "up";
      rows.sort(function (a, b) {
        var x = a.cells[column] ? a.cells[column].textContent : "";
        var y = b.cells[column] ? b.cells[column].textContent : "";
        var nx = parseFloat(x), ny = parseFloat(y);
        var c = !isNaN(nx) && !isNaN(ny) ? nx - ny : x.localeCompare(y);
        return down ? c : -c;
      });
      th.setAttribute("data-sort", down ? "up" : "down");
      rows.forEach(function (r) { body.appendChild(r); });
    });
  });
});
)js";
}

}  // namespace corvane::site
