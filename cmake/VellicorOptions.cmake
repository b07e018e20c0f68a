# One INTERFACE target carries the language level, warnings and defines of
# every target the project builds.
add_library(vellicor_options INTERFACE)
target_compile_features(vellicor_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(vellicor_options INTERFACE -Wall -Wextra -Wpedantic)
if(VELLICOR_WERROR)
  target_compile_options(vellicor_options INTERFACE -Werror)
endif()
target_compile_definitions(vellicor_options INTERFACE
  VELLICOR_VERSION="${PROJECT_VERSION}"
  $<$<CONFIG:Debug>:VELLICOR_DEBUG=1>)

if(VELLICOR_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # GCC 12 reports false "maybe-uninitialized" warnings inside the standard
  # library (std::function, std::regex) when AddressSanitizer is on.
  target_compile_options(vellicor_options INTERFACE ${_san} -Wno-maybe-uninitialized)
  target_link_options(vellicor_options INTERFACE ${_san})
endif()

# Precompiled headers for the heavy headers every file uses (the JSON
# library, GoogleTest, the standard library). Off by default so a plain build
# shows missing includes; the test build turns it on together with unity
# builds (CMAKE_UNITY_BUILD), which is what keeps the sanitizer build cheap.
option(VELLICOR_PRECOMPILE_HEADERS "Precompile the heavy common headers" OFF)
set(VELLICOR_COMMON_PCH <nlohmann/json.hpp> <string> <string_view> <vector> <optional> <map> <memory>
    <functional> <chrono> <mutex> <algorithm> <stdexcept>)
set(VELLICOR_TEST_PCH ${VELLICOR_COMMON_PCH} <gtest/gtest.h> <gmock/gmock.h>)

# A unity build compiles each source as if it were a header of one combined
# file, so GCC's warning about header types with anonymous-namespace members
# fires on every source file that keeps its helpers private; it means nothing
# there.
if(CMAKE_UNITY_BUILD)
  target_compile_options(vellicor_options INTERFACE -Wno-subobject-linkage)
endif()

# A unity build lets a source use what an earlier source of its batch
# declares (a file-local helper, an include), so a file can compile only
# beside another. A day-to-day build has no unity batches, or batches in the
# sources' natural order, which catch a file that leans on a later one; the
# test build turns this on and batches every target's sources in reverse
# order, which catches a file that leans on an earlier one. Together they
# catch both at no extra cost.
option(VELLICOR_REVERSE_UNITY_ORDER "Batch every target's sources in reverse order" OFF)

# vellicor_unity_order(<list variable>): the sources in the order their unity
# batches take them.
macro(vellicor_unity_order sources)
  if(VELLICOR_REVERSE_UNITY_ORDER)
    list(REVERSE ${sources})
  endif()
endmacro()

# Each target that compiles the common headers itself pays for a whole
# translation unit; in a unity build that is a good part of a target's cost.
# So one target compiles them for every layer (vellicor_core_pch) and the
# test support library compiles them, with GoogleTest, for every test binary.
if(VELLICOR_PRECOMPILE_HEADERS)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/vellicor_core_pch.cpp" CONTENT "")
  add_library(vellicor_core_pch OBJECT "${CMAKE_BINARY_DIR}/vellicor_core_pch.cpp")
  set_target_properties(vellicor_core_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(vellicor_core_pch PRIVATE vellicor_options nlohmann_json::nlohmann_json)
  # Every layer gets -pthread from the platform libraries' pkg-config flags;
  # the header must be compiled with it, or GCC refuses to use it.
  target_compile_options(vellicor_core_pch PRIVATE -pthread)
  target_precompile_headers(vellicor_core_pch PRIVATE ${VELLICOR_COMMON_PCH})
endif()

# vellicor_precompile(<target> <headers>...): precompiles the headers for
# <target>. vellicor_precompile(<target> REUSE_FROM <other>): uses <other>'s.
function(vellicor_precompile target)
  if(VELLICOR_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} ${ARGN})
  endif()
endfunction()
