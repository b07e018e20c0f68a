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
  target_compile_options(vellicor_options INTERFACE ${_san} $<$<CONFIG:Debug>:-O1> -Wno-maybe-uninitialized)
  target_link_options(vellicor_options INTERFACE ${_san})
endif()
