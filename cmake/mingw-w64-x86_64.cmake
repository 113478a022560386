# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
# The Qt-free parts alone:
#   cmake -S . -B build-win -G Ninja \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#       -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_BENCH=OFF
# With the window, against the static Qt for Windows that tools/cross-qt.sh
# builds (its prefix is the last line it prints), and the host's Qt tools:
#   cmake ... -DVORLIX_BUILD_GUI=ON -DVORLIX_WINDOWS_QT="$(tools/cross-qt.sh | tail -1)"
# Programs built here run on the build machine under wine (tools/wine-run.sh),
# which is how the sample cartridge is generated and the tests are run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORLIX_MINGW_PREFIX x86_64-w64-mingw32)
# The posix flavour of the compiler ships std::thread and std::mutex; the
# win32 one of this GCC does not.
find_program(CMAKE_CXX_COMPILER NAMES ${VORLIX_MINGW_PREFIX}-g++-posix ${VORLIX_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${VORLIX_MINGW_PREFIX}-gcc-posix ${VORLIX_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${VORLIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VORLIX_MINGW_PREFIX})
# Seen again by every check that compiles a test program.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORLIX_WINDOWS_QT)
if(VORLIX_WINDOWS_QT)
    list(APPEND CMAKE_FIND_ROOT_PATH ${VORLIX_WINDOWS_QT})
    list(APPEND CMAKE_PREFIX_PATH ${VORLIX_WINDOWS_QT})
    # moc, rcc and uic come from the build machine's Qt of the same version.
    set(QT_HOST_PATH /usr)
    file(GLOB VORLIX_HOST_QT_INFO /usr/lib/*/cmake/Qt6HostInfo /usr/lib/cmake/Qt6HostInfo)
    if(VORLIX_HOST_QT_INFO)
        list(GET VORLIX_HOST_QT_INFO 0 VORLIX_HOST_QT_INFO)
        get_filename_component(QT_HOST_PATH_CMAKE_DIR ${VORLIX_HOST_QT_INFO} DIRECTORY)
    endif()
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, so a program runs from any folder without the
# compiler's DLLs (libgcc, libstdc++, libwinpthread) beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

get_filename_component(VORLIX_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# A wine prefix of the build's own, so nothing of the user's wine is touched.
set(CMAKE_CROSSCOMPILING_EMULATOR "${VORLIX_SOURCE_ROOT}/tools/wine-run.sh;${CMAKE_BINARY_DIR}/wine")
