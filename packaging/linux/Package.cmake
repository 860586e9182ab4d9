# The Debian package, built by CPack from the install rules: `cpack` in a built build folder
# (scripts/package.sh). The package installs under /usr whatever CMAKE_INSTALL_PREFIX says, so
# the folder the tests use can be packaged as it is.
set(DU_PACKAGE_MAINTAINER "VEK <device-updater@vek.example>" CACHE STRING
    "The package's Maintainer field: name and mail address of whoever publishes the package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME device-updater)
set(CPACK_PACKAGE_VENDOR VEK)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${DU_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write new firmware into USB HID devices in their update mode")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

# <name>_<version>_<architecture>.deb, the architecture being the build's (dpkg --print-architecture).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Device Updater writes a firmware image into a USB device that shows itself as
a HID device while it is in its update mode. Choose the image in the window;
the program finds the device the image is made for, shows its manufacturer,
product and firmware version, and writes the new firmware while a step text
and a progress bar follow the transfer. The window speaks English, Simplified
Chinese and Traditional Chinese.

The console program device-updater-cli shows what a firmware image holds,
lists and watches the devices and writes firmware into them, with NDJSON
output for scripts. A udev rule
lets the logged-in user open the known devices without root rights.")

# The linked libraries come from the binaries (dpkg-shlibdeps). JUCE opens the X libraries at
# run time, which dpkg-shlibdeps cannot see: the window needs libX11 and libXext, and uses the
# cursor, screen-layout and resize extensions when present. The font draws the Chinese texts,
# which would be boxes without one. zenity or kdialog give the native file chooser; without
# them JUCE shows its own. libsystemd is opened when an update starts (the sleep inhibitor).
# adduser makes the group the udev rule gives the devices to (postinst).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libx11-6, libxext6, libsystemd0, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog")

# The access group after installing; reload the udev rules after installing and after removing.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
