# The Debian package (CPack's DEB generator): tools/package.sh builds it into
# build-package/quorvel_<version>_amd64.deb. The install rules live beside what they
# install (src/app, resources, packaging).

# The project's own address names its maintainer too.
string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" QUORVEL_HOMEPAGE_HOST "${QUORVEL_HOMEPAGE}")
set(QUORVEL_MAINTAINER "The Quorvel developers <maintainers@${QUORVEL_HOMEPAGE_HOST}>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvel developers")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quorvel is the counter program of an internet café, all in Chinese. One table\n"
    "shows every client machine; the operator starts timed and time-limited\n"
    "sessions, bills them under the café's tariff and checks them out with a record\n"
    "in the ledger. A history keeps every shift's collection with a log of actions.\n"
    "Operator accounts with rights, enciphered data files, printouts and skins.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVEL_HOMEPAGE})
# The libraries, from the binary itself; the fonts, Qt's Chinese texts, xdg-open (which
# opens the help page in the café's browser) and libsecret (QtKeychain's way to the desktop's
# secret store) by name, since the program only asks for them by name when it runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk, fonts-arphic-ukai, fonts-wqy-microhei, qt6-translations-l10n, xdg-utils, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
