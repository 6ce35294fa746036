# The built interface as a C++ asset table (path, Brotli bytes, content
# type), generated once and linked into both the desktop host and the
# reference service. Included from the top level, after ui/.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

set(ASSETS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(HOST_DIR ${ASSETS_DIR}/..)

# Decoding, lookup and content types: what a server of the table needs.
add_library(tallyhold_asset_codec STATIC
  ${ASSETS_DIR}/asset_lookup.cpp ${ASSETS_DIR}/brotli.cpp ${ASSETS_DIR}/content_type.cpp)
target_include_directories(tallyhold_asset_codec PUBLIC ${HOST_DIR})
target_link_libraries(tallyhold_asset_codec PUBLIC PkgConfig::BROTLI)
target_compile_options(tallyhold_asset_codec PRIVATE -Wall -Wextra)

# Build-time generator: interface folder -> C++ asset table.
add_executable(make_asset_table ${HOST_DIR}/tools/make_asset_table.cpp)
target_link_libraries(make_asset_table PRIVATE tallyhold_asset_codec)

set(ASSET_TABLE_CPP ${CMAKE_BINARY_DIR}/generated/asset_table.cpp)
add_custom_command(
  OUTPUT ${ASSET_TABLE_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND make_asset_table ${TALLYHOLD_UI_DIST} ${ASSET_TABLE_CPP}
  DEPENDS make_asset_table ${TALLYHOLD_UI_STAMP} ui_dist
  COMMENT "Generating the asset table from the interface build"
  VERBATIM)
add_library(tallyhold_asset_table STATIC ${ASSET_TABLE_CPP})
target_include_directories(tallyhold_asset_table PUBLIC ${HOST_DIR})
