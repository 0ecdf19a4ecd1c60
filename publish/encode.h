// Texts for the data files: JSON strings and CSV fields, and the UTF-8 that both need.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp1253.h"

namespace corvane {

// Appends the UTF-8 text as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view utf8);
// Appends one CSV text field (RFC 4180): quoted when it holds a comma, a quote, CR or LF, or
// starts or ends with a blank, quotes doubled inside; one that starts with "=", "+", "-", "@", a
// tab or CR gets a "'" in front, so that a spreadsheet takes it as text, never as a formula.
void AppendCsvField(std::string& out, std::string_view text);
// The contest date as the data files and the site give it: "230506" -> "2023-05-06" (any other
// text as it is).
std::string IsoDate(std::string_view yymmdd);

// One JSON object on one line, written member by member: {"a": 1, "b": "x"}. Keys are written as
// they are: the program's own names, with nothing to escape.
class JsonLine {
 public:
  explicit JsonLine(std::string& out) : out_(out) { out_ += '{'; }
  JsonLine& Text(std::string_view key, std::string_view utf8);
  JsonLine& Number(std::string_view key, long long value);
  JsonLine& Bool(std::string_view key, bool value);
  JsonLine& Null(std::string_view key);
  // A value already written as JSON.
  JsonLine& Raw(std::string_view key, std::string_view json);
  void End() { out_ += '}'; }

 private:
  void Key(std::string_view key);

  std::string& out_;
  bool first_ = true;
};

// One JSON array of values written in place, as a row of a table whose columns are named once.
class JsonRow {
 public:
  explicit JsonRow(std::string& out) : out_(out) { out_ += '['; }
  JsonRow& Text(std::string_view utf8);
  JsonRow& Number(long long value);
  JsonRow& Bool(bool value);
  JsonRow& Null();
  // A value already written as JSON.
  JsonRow& Raw(std::string_view json);
  void End() { out_ += ']'; }

 private:
  void Separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }

  std::string& out_;
  bool first_ = true;
};

// One CSV record, field by field, ended with CR LF.
class CsvLine {
 public:
  explicit CsvLine(std::string& out) : out_(out) {}
  CsvLine& Text(std::string_view text);
  CsvLine& Number(long long value);
  void End() { out_ += "\r\n"; }

 private:
  void Separate();

  std::string& out_;
  bool first_ = true;
};

}  // namespace corvane
