// Maps as inline SVG: the shared base map of Europe and the Maidenhead grid as two images under
// the marks a page draws. Positions come from one projection, the base map's own:
//   x = (lon + 15) * 10 * cos(52.5 degrees), y = (72 - lat) * 10
// over 15 W to 45 E and 33 N to 72 N.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::site {

inline constexpr double kMapWidth = 365.26;
inline constexpr double kMapHeight = 390;

struct MapPoint {
  double x = 0, y = 0;
};

// The centre of a six-character locator's sub-square on the map; false for a text that is no such
// locator, or a place outside the map.
bool Project(std::string_view locator, MapPoint& p);

// grid.svg: the Maidenhead fields and their squares, as a transparent image.
std::string GridSvg();
// The shared base map of coastlines and borders (basemap.svg), made once from Natural Earth's
// data and built into the program.
std::string_view BaseMapSvg();

// The part of the map a page shows: around its points, with a margin, never smaller than a few
// fields' worth, within the map.
struct MapBox {
  double x = 0, y = 0, width = kMapWidth, height = kMapHeight;
};
MapBox BoxAround(const std::vector<MapPoint>& points);

// An inline map of a box: its frame with the base map and the grid (files `root` leads to) and the
// labels of the fields in view, then
// the caller's marks, then EndMap.
void BeginMap(std::string& out, std::string_view root, std::string_view label, const MapBox& box);
void EndMap(std::string& out);
void AppendCoordinate(std::string& out, double v);
// A straight line from a to b, for a path's "d".
void AppendLine(std::string& path, const MapPoint& a, const MapPoint& b);
// A station's mark (a circle), with its callsign and locator as its title; `home` for the station
// a page is about. Marks and labels keep their size on the page whatever part of the map it shows.
void AppendMark(std::string& out, const MapPoint& p, std::string_view titleUtf8, const MapBox& box,
                bool home = false);
// The labels of squares ("KN05"), each at the north-west corner of the square that holds a
// locator: one group sets their look and size once for a map's hundreds of labels.
void BeginSquareLabels(std::string& out, const MapBox& box);
void AppendSquareLabel(std::string& out, std::string_view locator, const MapBox& box);
void EndSquareLabels(std::string& out);

}  // namespace corvane::site
