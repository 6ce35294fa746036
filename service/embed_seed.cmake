# Writes the seed JSON into a C++ source file as a byte array.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Generated from seed/seed.json; do not edit.\n"
  "#include \"seed/seed_data.hpp\"\n"
  "namespace tallyhold::seed {\n"
  "namespace { constexpr unsigned char kBytes[] = {${bytes} 0x00}; }\n"
  "std::string_view seed_json() {\n"
  "  return {reinterpret_cast<const char*>(kBytes), sizeof(kBytes) - 1};\n"
  "}\n"
  "}  // namespace tallyhold::seed\n")
