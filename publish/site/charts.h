// Bar charts as inline SVG, each with its figures as a table beside it, so that a screen reader
// (and a printout) has the numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::site {

struct Bar {
  std::string label;  // under the bar; also the table's first column
  long long value = 0;
};

// A figure: the title, the chart and the table of its figures; `labelName` and `valueName` head
// the table's columns.
void AppendBarChart(std::string& out, std::string_view title, std::string_view labelName,
                    std::string_view valueName, const std::vector<Bar>& bars);

}  // namespace corvane::site
