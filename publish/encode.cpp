#include "publish/encode.h"

#include "platform/cp1253.h"

namespace corvane {

void AppendJsonString(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Runs of characters that need no escape go out in one piece: a band's data files hold some
  // hundreds of megabytes of such text.
  size_t run = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(utf8.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
    }
  }
  out.append(utf8.substr(run));
  out += '"';
}

std::string IsoDate(std::string_view yymmdd) {
  if (yymmdd.size() != 6) return std::string(yymmdd);
  return "20" + std::string(yymmdd.substr(0, 2)) + "-" + std::string(yymmdd.substr(2, 2)) + "-" +
         std::string(yymmdd.substr(4, 2));
}

void AppendCsvField(std::string& out, std::string_view text) {
  // A spreadsheet runs a cell that starts like a formula, quoted or not: a callsign or a file
  // name from the mail could call out to the network or a command. The quote makes it text.
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  // One pass with plain compares: find_first_of looks each byte up in the set, and a band's CSV
  // file holds millions of fields.
  bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  for (size_t i = 0; !quote && i < text.size(); ++i) {
    const char c = text[i];
    quote = c == ',' || c == '"' || c == '\r' || c == '\n';
  }
  if (!quote) {
    if (formula) out += '\'';
    out += text;
    return;
  }
  out += '"';
  if (formula) out += '\'';
  // Each quote doubled: the text between quotes goes out in one piece.
  for (size_t from = 0;;) {
    const size_t q = text.find('"', from);
    if (q == std::string_view::npos) {
      out.append(text.substr(from));
      break;
    }
    out.append(text.substr(from, q + 1 - from));
    out += '"';
    from = q + 1;
  }
  out += '"';
}

void JsonLine::Key(std::string_view key) {
  if (!first_) out_ += ", ";
  first_ = false;
  // Keys are the program's own names, which need no escape.
  out_ += '"';
  out_ += key;
  out_ += "\": ";
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view utf8) {
  Key(key);
  AppendJsonString(out_, utf8);
  return *this;
}

JsonLine& JsonLine::Number(std::string_view key, long long value) {
  Key(key);
  out_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::Bool(std::string_view key, bool value) {
  Key(key);
  out_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::Null(std::string_view key) {
  Key(key);
  out_ += "null";
  return *this;
}

JsonLine& JsonLine::Raw(std::string_view key, std::string_view json) {
  Key(key);
  out_ += json;
  return *this;
}

JsonRow& JsonRow::Text(std::string_view utf8) {
  Separate();
  AppendJsonString(out_, utf8);
  return *this;
}

JsonRow& JsonRow::Number(long long value) {
  Separate();
  out_ += std::to_string(value);
  return *this;
}

JsonRow& JsonRow::Bool(bool value) {
  Separate();
  out_ += value ? "true" : "false";
  return *this;
}

JsonRow& JsonRow::Null() {
  Separate();
  out_ += "null";
  return *this;
}

JsonRow& JsonRow::Raw(std::string_view json) {
  Separate();
  out_ += json;
  return *this;
}

void CsvLine::Separate() {
  if (!first_) out_ += ',';
  first_ = false;
}

CsvLine& CsvLine::Text(std::string_view text) {
  Separate();
  AppendCsvField(out_, text);
  return *this;
}

CsvLine& CsvLine::Number(long long value) {
  Separate();
  out_ += std::to_string(value);
  return *this;
}

}  // namespace corvane
