// The pieces every page of the results site is made of: escaped text, the page frame, numbers.
#pragma once

#include <string>
#include <string_view>

namespace corvane::site {

// Appends UTF-8 text with &, <, >, " and ' escaped: log text never becomes markup.
void AppendEscaped(std::string& out, std::string_view utf8);
std::string Escaped(std::string_view utf8);
void AppendNumber(std::string& out, long long value);

// The page's head and the opening of its body. `root` leads from the page to the site's folder
// ("" or "../"), where the style sheet and the script are.
void BeginPage(std::string& out, std::string_view lang, std::string_view title,
               std::string_view root);
// The script (which only sorts tables: every page reads without it) and the end of the page.
void EndPage(std::string& out, std::string_view root);

// The style sheet and the table script every page shares.
std::string_view StyleSheet();
std::string_view TableScript();

}  // namespace corvane::site
