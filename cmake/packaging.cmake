# Installers: `cpack -G DEB` on Linux (installs with `apt install ./pellaro_*.deb`), `cpack -G NSIS`
# for Windows (made from the MinGW build). Both pack what cmake/install.cmake installs.
set(CPACK_PACKAGE_NAME "pellaro")
set(CPACK_PACKAGE_VENDOR "Tarvello")
set(CPACK_PACKAGE_CONTACT "Tarvello <support@tarvello.invalid>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Copies one list of files onto many removable USB drives")
set(CPACK_PACKAGE_DESCRIPTION "Pellaro copies the same files onto dozens of USB sticks, several at once \
or one after another through a single slot, and names every stick that failed and why.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Pellaro")
set(CPACK_STRIP_FILES ON)

# Debian: the prefix is /usr; the libraries the program links are found by dpkg-shlibdeps, and the
# helpers it runs (udisks2 for ejecting, xdg-open for opening the log) are recommended.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see it: the plugins that put a window on the screen.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, xdg-utils")
if(NOT WIN32)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()

# Windows: an NSIS installer (makensis from Debian's nsis) that puts the program folder in
# Program Files, a Start-menu entry, and an uninstaller that takes it all away again. It installs
# silently with /S (and /D=FOLDER, last, for another folder).
# The installer is a 64-bit program, as the one it installs: a 32-bit one would be redirected to the
# 32-bit halves of the registry and of Program Files.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "Pellaro")
set(CPACK_NSIS_DISPLAY_NAME "Pellaro")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Pellaro")  # beside, never over, the settings key
set(CPACK_PACKAGE_EXECUTABLES "pellaro" "Pellaro")  # the Start-menu entry
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
set(CPACK_NSIS_INSTALLED_ICON_NAME "pellaro.exe")
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)

include(CPack)
