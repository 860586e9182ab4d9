# The Windows program's libraries, included by the root CMakeLists.txt when it builds for
# Windows (the toolchain file beside this one). Sets what the Linux branch sets from
# pkg-config: DU_HIDAPI, DU_HIDAPI_INCLUDE_DIRS, DU_SODIUM and each layer's DU_KIT_LIBRARIES,
# DU_ENGINE_LIBRARIES and DU_GUI_LIBRARIES.

# Debian's JUCE is a package of the build machine: its modules and its prebuilt juceaide.
find_package(JUCE CONFIG REQUIRED PATHS /usr/lib/x86_64-linux-gnu/cmake NO_CMAKE_FIND_ROOT_PATH)

# Built by third-party.sh into the prefixes of DU_WINDOWS_DEPS.
find_package(hidapi CONFIG REQUIRED)
find_library(DU_LIBUSB_LIBRARY NAMES usb-1.0 REQUIRED)
find_path(DU_LIBUSB_INCLUDE_DIR libusb.h PATH_SUFFIXES libusb-1.0 REQUIRED)
# Debian's libz-mingw-w64-dev, its static library: the programs take no DLL, and JUCE's core
# asks for "z" by name, which -static resolves to the same library.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)   # the kit reads font files with it, as on Linux

add_library(du_libusb INTERFACE)
target_link_libraries(du_libusb INTERFACE ${DU_LIBUSB_LIBRARY})
target_include_directories(du_libusb SYSTEM INTERFACE ${DU_LIBUSB_INCLUDE_DIR})

# libsodium, static: its headers mark every function dllimport unless SODIUM_STATIC is defined.
find_library(DU_SODIUM_LIBRARY NAMES libsodium.a REQUIRED)
find_path(DU_SODIUM_INCLUDE_DIR sodium.h REQUIRED)
add_library(du_sodium STATIC IMPORTED)
set_target_properties(du_sodium PROPERTIES
    IMPORTED_LOCATION ${DU_SODIUM_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${DU_SODIUM_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
set(DU_SODIUM du_sodium)

get_target_property(DU_HIDAPI_INCLUDE_DIRS hidapi::include INTERFACE_INCLUDE_DIRECTORIES)
set(DU_HIDAPI hidapi::winapi)
# Windows libraries the program's own Windows forms call (JUCE's modules name theirs), by layer:
# the kit (USB, device notifications), the engine (the image digest), the GUI kit (fonts, images).
set(DU_KIT_LIBRARIES du_libusb setupapi cfgmgr32 hid)
set(DU_ENGINE_LIBRARIES bcrypt)
set(DU_GUI_LIBRARIES Freetype::Freetype PNG::PNG JPEG::JPEG ZLIB::ZLIB)

# One self-contained .exe per program: no MinGW runtime DLLs beside it.
add_link_options(-static)
