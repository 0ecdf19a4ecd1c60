// The band a log names in its "PBAND=" line, read as loosely as logging programs write it.
#pragma once

#include <optional>
#include <string_view>

namespace corvane {

// The value of a "PBAND=" line (the key at the very start, in any case), trimmed; nullopt for
// every other line.
std::optional<std::string_view> PbandValue(std::string_view line);

// The band selector item (0 for 144 MHz ... 6 for 24200 MHz) of a "PBAND=" value, or kNoItem when
// it names none of the contest's bands. A frequency in kHz, MHz or GHz, with a decimal comma or
// point ("145 MHz", "1,3 GHz", "10368"; without a unit, below 100 is GHz), anywhere in the
// band's allocation, or a wavelength ("2m", "70 cm", "23cm", "13cm", "6cm", "3cm", "1.2cm").
// Text after the unit is ignored.
int BandItemOfPband(std::string_view value);

}  // namespace corvane
