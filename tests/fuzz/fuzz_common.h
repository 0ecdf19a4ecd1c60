// Shared by the fuzz targets: a private program folder with one band folder per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::fuzz {

// A fresh, empty program folder (the same path each call within one process), with Logs144/,
// _Res/ and out/.
std::string FreshProgramFolder();
// Splits fuzz input into log files at every "\n@@\n"; at most eight logs.
std::vector<std::string_view> SplitLogs(const uint8_t* data, size_t size);

}  // namespace corvane::fuzz
