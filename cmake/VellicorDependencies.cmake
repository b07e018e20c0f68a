# Every dependency comes from a Debian package that scripts/setup installs.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3.10 REQUIRED)

pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-png)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# The PDF reader's system-call filter.
pkg_check_modules(LIBSECCOMP REQUIRED IMPORTED_TARGET libseccomp)

# The application state runs on Qt's event loop; its operations are QCoro
# coroutines whose blocking calls run on a QThreadPool (QtConcurrent). The
# shell draws with Qt Widgets (icons from SVG) and talks to a running copy of
# the program over a local socket. The report reader is a web view.
find_package(Qt6 REQUIRED COMPONENTS Core Concurrent Gui Widgets Svg Network DBus Quick WebEngineWidgets)
find_package(QCoro6 REQUIRED COMPONENTS Core)

if(VELLICOR_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Test)
endif()

if(VELLICOR_BUILD_TESTS OR VELLICOR_BUILD_BENCH)
  # Debian's cpp-httplib is a compiled library; its pkg-config flags turn on
  # the OpenSSL support the loopback TLS server needs. Tests and benchmarks
  # serve recorded replies with it.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

if(VELLICOR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # The start benchmark waits for its window with Qt's test helpers.
  find_package(Qt6 REQUIRED COMPONENTS Test)
endif()
