// Fuzz target: one arbitrary file through corvane-batch check-log, in text and in JSON. The JSON
// answer must always parse: a script reads it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app/batch/check_log.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const std::string file = fuzz::FreshProgramFolder() + "Logs144/LOG.EDI";
  testing::WriteBytes(file, std::string_view(reinterpret_cast<const char*>(data), size));
  for (const bool json : {false, true}) {
    batch::CheckLogOptions o;
    o.files = {file};
    o.json = json;
    if (size > 0 && (data[0] & 1)) o.date = "2023-05-06";
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    std::FILE* err = std::fopen("/dev/null", "w");
    const int status = batch::CheckLogs(o, out, err);
    std::fclose(out);
    std::fclose(err);
    if (status < 0 || status > 2) __builtin_trap();
    if (json && status != 2 && !nlohmann::json::accept(std::string(text, length))) __builtin_trap();
    std::free(text);
  }
  return 0;
}
