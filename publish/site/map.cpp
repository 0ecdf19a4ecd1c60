/*
 * Draws the site's maps as SVG text, with one linear projection from degrees to map units shared
 * by the grid, the field labels and the marks. A caller projects its locators, takes a box around
 * the points, opens the map with that box, adds lines, labels and marks, and closes it. The box is
 * cut out by the viewBox alone: coordinates stay those of the whole map, and sizes are fractions
 * of the box's width, so one box must serve a whole map.
 */
#include "publish/site/map.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "publish/site/html.h"
#include "rules/distance.h"
#include "rules/text.h"

namespace corvane::site {

namespace {

// The edges of the projection, in degrees. The image sizes in GridSvg and BeginMap, and kMapWidth
// and kMapHeight, are written out as numbers that follow from these and must change with them.
constexpr double kWest = -15, kEast = 45, kSouth = 33, kNorth = 72;
// Map units per degree of longitude, about 6.0876 against 10 per degree of latitude: 60 degrees
// give the width of 365.26, 39 degrees of latitude the height of 390.
const double kLonScale = 10 * std::cos(52.5 * 3.14159265358979323846 / 180);

// SVG's y grows downwards, so latitude is measured from the north edge: 46 N, 20 E becomes x
// 213.1, y 260.
MapPoint At(double lat, double lon) {
  return {(lon - kWest) * kLonScale, (kNorth - lat) * 10};
}

// In map units: 2 for a box 90 wide, about 8.1 for the whole map. The floor of 0.6 acts only below
// a width of 27.
double SquareLabelSize(const MapBox& box) {
  return std::max(0.6, box.width / 45);
}

}  // namespace

// Places on the edges count as inside. On false, p keeps what it held.
bool Project(std::string_view locator, MapPoint& p) {
  LatLon c;
  if (!LocatorCentre(locator, c)) return false;
  if (c.lon < kWest || c.lon > kEast || c.lat < kSouth || c.lat > kNorth) return false;
  p = At(c.lat, c.lon);
  return true;
}

void AppendCoordinate(std::string& out, double v) {
  // Tenths as an integer: a page holds thousands of these, and to_chars of a double costs more.
  long long tenths = std::llround(v * 10);
  // The sign is written apart from the digits because tenths / 10 loses it: -0.3 is -3 tenths,
  // whose whole part is 0. The test follows the rounding, so -0.04 comes out as "0.0" without a
  // minus.
  if (tenths < 0) {
    out += '-';
    tenths = -tenths;
  }
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, tenths / 10);
  out.append(text, r.ptr);
  out += '.';
  out += static_cast<char>('0' + tenths % 10);
}

// Both commands are absolute, so segments can be appended to one path in any order; each starts
// with its own move.
void AppendLine(std::string& path, const MapPoint& a, const MapPoint& b) {
  path += 'M';
  AppendCoordinate(path, a.x);
  path += ' ';
  AppendCoordinate(path, a.y);
  path += 'L';
  AppendCoordinate(path, b.x);
  path += ' ';
  AppendCoordinate(path, b.y);
}

std::string GridSvg() {
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 365.26 390\">\n"
      "<style>.sq{stroke:#8a8a8a;stroke-width:0.12;fill:none}"
      ".f{stroke:#555;stroke-width:0.5;fill:none}</style>\n<path class=\"sq\" d=\"";
  const auto line = [&](MapPoint a, MapPoint b) { AppendLine(out, a, b); };
  // Squares: 2 degrees of longitude by 1 of latitude; fields: 20 by 10.
  for (int lon = -14; lon < kEast; lon += 2) line(At(kSouth, lon), At(kNorth, lon));
  // Lines run strictly inside the map: its outer edges are not drawn, and the first meridian is 14
  // W, the first even degree past the edge at 15 W.
  for (int lat = 34; lat < kNorth; ++lat) line(At(lat, kWest), At(lat, kEast));
  out += "\"/>\n<path class=\"f\" d=\"";
  for (int lon = 0; lon < kEast; lon += 20) line(At(kSouth, lon), At(kNorth, lon));
  for (int lat = 40; lat < kNorth; lat += 10) line(At(lat, kWest), At(lat, kEast));
  out += "\"/>\n";
  out += "</svg>\n";
  return out;
}

MapBox BoxAround(const std::vector<MapPoint>& points) {
  if (points.empty()) return {};
  constexpr double kMargin = 15, kLeast = 90;
  // The extremes start inverted, so the first point sets all four; this relies on points that lie
  // within the map, as Project gives them.
  double x0 = kMapWidth, y0 = kMapHeight, x1 = 0, y1 = 0;
  for (const MapPoint& p : points) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  MapBox b;
  // A single point at x 100 gets the least width of 90, and x becomes (200 - 90) / 2 = 55. The cap
  // at the map's width keeps the upper bound of the clamp below from going negative.
  b.width = std::min(kMapWidth, std::max(kLeast, x1 - x0 + 2 * kMargin));
  b.height = std::min(kMapHeight, std::max(kLeast, y1 - y0 + 2 * kMargin));
  // Centred on the points, then pushed back inside the map: a lone point at x 5 would give -40,
  // which becomes 0.
  b.x = std::clamp((x0 + x1 - b.width) / 2, 0.0, kMapWidth - b.width);
  b.y = std::clamp((y0 + y1 - b.height) / 2, 0.0, kMapHeight - b.height);
  return b;
}

void BeginMap(std::string& out, std::string_view root, std::string_view label, const MapBox& box) {
  out += "<svg class=\"map\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"";
  AppendCoordinate(out, box.x);
  out += ' ';
  AppendCoordinate(out, box.y);
  out += ' ';
  AppendCoordinate(out, box.width);
  out += ' ';
  AppendCoordinate(out, box.height);
  out += "\" role=\"img\" aria-label=\"";
  AppendEscaped(out, label);
  out += "\">\n";
  // Both images are laid at full map size from the origin, so they line up with the projection
  // whatever box the viewBox shows.
  for (const char* image : {"basemap.svg", "grid.svg"}) {
    out += "<image href=\"";
    out += root;
    out += image;
    out += "\" x=\"0\" y=\"0\" width=\"365.26\" height=\"390\"/>\n";
  }
  // Field labels belong to the page, not the shared grid: each at the middle of the part of its
  // field that this box shows, so a zoomed map never cuts one off at its edge.
  const double boxWest = box.x / kLonScale + kWest,
               boxEast = (box.x + box.width) / kLonScale + kWest;
  // The inverse of At, turning the box's edges back into degrees.
  const double boxNorth = kNorth - box.y / 10, boxSouth = kNorth - (box.y + box.height) / 10;
  const double size = box.width / 14;
  // Starts at the fields' own corners, 20 W and 30 N, which lie outside the map, so that the
  // fields cut by its west and south edges get labels too.
  for (int lon = -20; lon < kEast; lon += 20)
    for (int lat = 30; lat < kNorth; lat += 10) {
      // The part of the field within the box. For a field out of view, a side comes out negative
      // and the size test below skips it.
      const double west = std::max<double>(lon, boxWest),
                   east = std::min<double>(lon + 20, boxEast);
      const double south = std::max<double>(lat, boxSouth),
                   north = std::min<double>(lat + 10, boxNorth);
      // Too little of the field in view to hold its label.
      if ((east - west) * kLonScale < size * 1.6 || (north - south) * 10 < size) continue;
      const MapPoint c = At((south + north) / 2, (west + east) / 2);
      out += "<text class=\"fl\" font-size=\"";
      AppendCoordinate(out, size);
      out += "\" x=\"";
      AppendCoordinate(out, c.x - size * 0.7);
      out += "\" y=\"";
      // SVG places text by its baseline, so it is lowered by about half a capital's height to
      // centre it.
      AppendCoordinate(out, c.y + size * 0.35);
      out += "\">";
      // Fields are lettered from 180 W and 90 S: 20 E gives 200 / 20 = 10, K, and 40 N gives 130 /
      // 10 = 13, N.
      out += static_cast<char>('A' + (lon + 180) / 20);
      out += static_cast<char>('A' + (lat + 90) / 10);
      out += "</text>\n";
    }
}

void EndMap(std::string& out) {
  out += "</svg>\n";
}

void AppendMark(std::string& out, const MapPoint& p, std::string_view titleUtf8, const MapBox& box,
                bool home) {
  out += home ? "<circle class=\"mark home\" r=\"" : "<circle class=\"mark\" r=\"";
  // In a box 90 wide, a radius of about 1.3 for the home station and 0.7 for others.
  AppendCoordinate(out, std::max(0.2, box.width / (home ? 70 : 130)));
  out += "\" cx=\"";
  AppendCoordinate(out, p.x);
  out += "\" cy=\"";
  AppendCoordinate(out, p.y);
  out += "\"><title>";
  AppendEscaped(out, titleUtf8);
  out += "</title></circle>\n";
}

void BeginSquareLabels(std::string& out, const MapBox& box) {
  out += "<g class=\"sq\" font-size=\"";
  AppendCoordinate(out, SquareLabelSize(box));
  out += "\">\n";
}

void EndSquareLabels(std::string& out) {
  out += "</g>\n";
}

void AppendSquareLabel(std::string& out, std::string_view locator, const MapBox& box) {
  LatLon c;
  if (!LocatorCentre(locator, c)) return;
  // The floor is taken on pairs of degrees so that western longitudes round west too: -2.96 gives
  // -4. For KN05MM, centred near 21.04 E, 45.52 N, the corner is 20 E, 46 N.
  const double west = std::floor(c.lon / 2) * 2, north = std::floor(c.lat) + 1;
  // The whole square must fit: one from 16 W to 14 W crosses the map's edge and gets no label,
  // though Project accepts places in its eastern half.
  if (west < kWest || west + 2 > kEast || north - 1 < kSouth || north > kNorth) return;
  const MapPoint p = At(north, west);
  const double size = SquareLabelSize(box);
  out += "<text x=\"";
  AppendCoordinate(out, p.x + size / 6);
  out += "\" y=\"";
  // One font size below the corner, as y is the baseline; the size must match the one
  // BeginSquareLabels set for the group.
  AppendCoordinate(out, p.y + size);
  out += "\">";
  out += UpperAscii(TrimView(locator).substr(0, 4));
  out += "</text>\n";
}

}  // namespace corvane::site
