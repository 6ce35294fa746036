# Cross-building for 64-bit Windows with Debian's mingw-w64. The POSIX thread
# model (the default win32 one has no std::thread or std::mutex), and a static
# runtime so the programs need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triplet x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_AR ${mingw_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triplet}-ranlib CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Libraries, headers and packages only from the mingw sysroot and the
# prefixes of the cross-built libraries (TALLYHOLD_WINDOWS_PREFIXES, from
# scripts/build-windows-deps.sh); programs from the build machine.
set(TALLYHOLD_WINDOWS_PREFIXES "" CACHE STRING "Prefixes of the cross-built libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${TALLYHOLD_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
