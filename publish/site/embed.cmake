# Writes the base map into a C++ source as bytes, so that the program carries it: the site it
# writes needs no file beside the program.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUT}" "// Made from publish/site/basemap.svg by embed.cmake at build time.\n"
  "#include \"publish/site/map.h\"\n\n"
  "namespace corvane::site {\n\nnamespace {\n\nconstexpr char kBaseMap[] = {${bytes} 0};\n\n}  // namespace\n\n"
  "std::string_view BaseMapSvg() {\n  return {kBaseMap, sizeof kBaseMap - 1};\n}\n\n}  // namespace corvane::site\n")
