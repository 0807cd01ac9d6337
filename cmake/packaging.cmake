# The Debian package: `cpack -G DEB` in the build folder, or ./package.
# One package holds all three programs: the simulated unit is small, needs
# nothing the others do not, and is what a service engineer tries the tool
# on (and trains with) before a unit is at hand.
if(WIN32)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TRMX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tr-mx8qn-l_tool team")
set(CPACK_PACKAGE_CONTACT ${TRMX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for the TR-MX8QN-L video processing unit")
set(CPACK_PACKAGE_DESCRIPTION [=[
Sets up and maintains a TR-MX8QN-L four-channel video processing unit over
its RS-232 line: 33 commands, and above all writing a new image into the
unit's flash piece by piece.

tr-mx8qn-l_tool is the window, tr-mx8qn-l_cli the console front end for
scripts and production lines (several units at once), tr-mx8qn-l_sim a
simulated unit on a pseudo-terminal for trying both without the hardware.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TRMX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the window's Japanese labels need
# a font with those glyphs (gui/dialog_units.cpp looks for these faces).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
