# 32-bit Arm Linux with hardware floating point (g++-arm-linux-gnueabihf,
# qemu-user); see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VORLIX_CROSS_TRIPLE arm-linux-gnueabihf)
set(VORLIX_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
