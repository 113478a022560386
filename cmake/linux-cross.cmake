# Cross build for another Linux processor with Debian's cross compilers; the
# programs and tests run on the build machine under qemu-user. Included by
# the per-processor files, which set VORLIX_CROSS_TRIPLE (the compilers'
# prefix) and VORLIX_CROSS_QEMU (the emulator) first:
#   cmake -S . -B build-cross-aarch64 -G Ninja \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#       -DVORLIX_BUILD_GUI=OFF -DVORLIX_BUILD_BENCH=OFF
# GoogleTest is built from Debian's sources (package googletest), as for
# the Windows build.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_CXX_COMPILER NAMES ${VORLIX_CROSS_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${VORLIX_CROSS_TRIPLE}-gcc REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${VORLIX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator finds the target's C and C++ libraries under -L. A program
# that starts another one (the command-line tests) starts it the same way:
# without binfmt the build machine's kernel cannot run it by itself.
find_program(VORLIX_QEMU NAMES ${VORLIX_CROSS_QEMU} ${VORLIX_CROSS_QEMU}-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${VORLIX_QEMU};-L;/usr/${VORLIX_CROSS_TRIPLE}")
