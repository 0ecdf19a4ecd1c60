#pragma once

#include <cstdint>
#include <string_view>

namespace corvane {

// Great-circle distance in whole kilometres (rounded up) between the centres of two six-character
// locators' sub-squares; 1 for equal or unusable locators.
int32_t LocatorDistance(std::string_view locatorA, std::string_view locatorB);

// The centre of a six-character locator's sub-square in degrees (north and east positive), for a
// map; false for a text that is no such locator.
struct LatLon {
  double lat = 0, lon = 0;
};
bool LocatorCentre(std::string_view locator, LatLon& centre);

}  // namespace corvane
