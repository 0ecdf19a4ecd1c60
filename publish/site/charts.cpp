/*
 * Appends one bar chart to the caller's string in document order: a first pass over the bars finds
 * the largest value for the scale, a second draws them in SVG, and a third writes the same figures
 * as table rows.
 */
#include "publish/site/charts.h"

#include <algorithm>

#include "publish/site/html.h"
#include "publish/site/map.h"

namespace corvane::site {

void AppendBarChart(std::string& out, std::string_view title, std::string_view labelName,
                    std::string_view valueName, const std::vector<Bar>& bars) {
  // The viewBox below repeats kWidth and kHeight as literal text, so they change together.
  constexpr double kWidth = 400, kHeight = 180, kLeft = 34, kBottom = 24, kTop = 8;
  // Starts at 1 so that no bars, or only zeros, cannot make the height's division one by zero.
  long long most = 1;
  for (const Bar& b : bars) most = std::max(most, b.value);
  out += "<figure>\n<figcaption>";
  AppendEscaped(out, title);
  out +=
      "</figcaption>\n<div class=\"chart-row\">\n<svg class=\"chart\" "
      "xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 180\" aria-hidden=\"true\">\n";
  const double slot = bars.empty() ? 0 : (kWidth - kLeft - 4) / static_cast<double>(bars.size());
  const double plot = kHeight - kBottom - kTop;
  // The scale: the largest value at the top, 0 at the bottom.
  for (const auto& [value, y] : {std::pair{most, kTop}, std::pair{0LL, kTop + plot}}) {
    out += "<text class=\"axis\" x=\"2\" y=\"";
    AppendCoordinate(out, y + 3);
    out += "\">";
    AppendNumber(out, value);
    out += "</text>\n";
  }
  // A label under every bar when they fit, else under every few.
  const size_t every = std::max<size_t>(1, static_cast<size_t>(22 / std::max(slot, 1.0)));
  for (size_t i = 0; i < bars.size(); ++i) {
    // SVG's y grows downwards: a value of 50 with a largest of 200 is 148 * 50 / 200 = 37 high and
    // starts at y = 119.
    const double h = plot * static_cast<double>(bars[i].value) / static_cast<double>(most);
    const double x = kLeft + slot * static_cast<double>(i);
    out += "<rect class=\"bar\" x=\"";
    AppendCoordinate(out, x + slot * 0.1);
    out += "\" y=\"";
    AppendCoordinate(out, kTop + plot - h);
    out += "\" width=\"";
    AppendCoordinate(out, slot * 0.8);
    out += "\" height=\"";
    AppendCoordinate(out, h);
    out += "\"/>\n";
    // With 40 bars a slot is 362 / 40 = 9.05 wide and 22 / 9.05 truncates to 2, so every second
    // bar gets a label.
    if (i % every != 0) continue;
    out += "<text class=\"axis\" x=\"";
    AppendCoordinate(out, x);
    out += "\" y=\"";
    AppendCoordinate(out, kHeight - 10);
    out += "\">";
    AppendEscaped(out, bars[i].label);
    out += "</text>\n";
  }
  out += "</svg>\n<div class=\"scroll\"><table>\n<thead><tr><th>";
  AppendEscaped(out, labelName);
  out += "</th><th class=\"n\">";
  AppendEscaped(out, valueName);
  out += "</th></tr></thead>\n<tbody>\n";
  for (const Bar& b : bars) {
    out += "<tr><td>";
    AppendEscaped(out, b.label);
    out += "</td><td class=\"n\">";
    AppendNumber(out, b.value);
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div>\n</div>\n</figure>\n";
}

}  // namespace corvane::site
