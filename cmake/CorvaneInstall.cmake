# What `cmake --install` and the Debian package (cpack -G DEB) carry: every shared library and
# plug-in package of ours, the programs with links in <prefix>/bin, the help, the templates,
# the examples (their rules are in their folders) and the desktop files. A library added to
# the build is added here; the install test fails for a build/lib/*.so that is not installed.

cv_install_library(
  cvregistry
  cv32utilcore
  cv32util
  cv32treecore
  cv32tree
  cvmajor
  cvkernelcore
  cv32krnl
  cvcomponents
  cvboardsim
  pic18c658
  cvmcpicbase
  cvtracebase
  cvtrace
  cvsocketcanbase
  cvsocketcan
  cvmcpic
  wsplash
)
cv_install_program(cv32 cv32)
cv_install_program(cvreg cvreg)
cv_install_program(cvboardsim_tool cvboardsim)

# The desktop entry (starting <prefix>/bin/cv32 as installed), the MIME package, the icon and
# the automation service's activation file, named and written by cvdesktopfiles with the
# per-user installation's and registration's own texts.
install(CODE "
  execute_process(
    COMMAND \"$<TARGET_FILE:cvdesktopfiles>\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\"
            \"\${CMAKE_INSTALL_PREFIX}/bin/cv32\" \"${PROJECT_SOURCE_DIR}/shell/desktop/corvane.svg\"
    COMMAND_ERROR_IS_FATAL ANY)
")

# The Debian package: prefix /usr, named corvane_<version>_<arch>.deb, its dependencies
# computed by dpkg-shlibdeps (our own libraries are found in the program folder).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Corvane maintainers <corvane@trelso.se>")
set(CPACK_PACKAGE_VENDOR "TRELSO AB")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop tool for CAN buses")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules run with the final prefix and DESTDIR pointing at the staging folder, so
# that the desktop entry names /usr/bin/cv32 and not the staging copy.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CV_INSTALL_DIR})
set(CPACK_STRIP_FILES OFF)
include(CPack)
