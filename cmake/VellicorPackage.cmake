# The Debian package (cpack -G DEB; scripts/package builds it from an
# optimised tree). It holds what the install rules place under the prefix the
# tree was configured with, so the paths compiled into the program and
# written into its launcher entry are the ones the package installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mosswick)
set(CPACK_PACKAGE_VENDOR Mosswick)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Daily report on new scholarly literature")
set(CPACK_PACKAGE_DESCRIPTION
    "Mosswick watches journals, topics, keywords or a research question, fetches new works from OpenAlex,\nhas a language model judge and summarise each paper against the researcher's profile, and\ndelivers a daily report as files, on a printer, to Notion and to Zotero.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Mosswick developers <dev@mosswick.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(VELLICOR_BUILD_NUMBER)
  set(CPACK_DEBIAN_PACKAGE_RELEASE "${VELLICOR_BUILD_NUMBER}")
endif()
# The shared libraries come from dpkg-shlibdeps; these are what the program
# needs without linking it: the web engine's renderer process, the fonts and
# encoding tables of Chinese text in reports and PDFs, and the certificates
# of every HTTPS service.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, fonts-noto-cjk, poppler-data, ca-certificates")
# Printing goes through the CUPS tools; secrets need a Secret Service keyring.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client, gnome-keyring")
# The private library lies in the package's own library folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_INSTALL_FULL_LIBDIR}")

include(CPack)
