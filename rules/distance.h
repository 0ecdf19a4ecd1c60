#pragma once

#include <cstdint>
#include <string_view>

namespace corvane {

// Great-circle distance in whole kilometres (rounded up) between the centres of two six-character
// locators' sub-squares; 1 for equal or unusable locators.
int32_t LocatorDistance(std::string_view locatorA, std::string_view locatorB);

}  // namespace corvane
