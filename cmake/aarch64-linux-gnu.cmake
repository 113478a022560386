# 64-bit Arm Linux (g++-aarch64-linux-gnu, qemu-user); see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VORLIX_CROSS_TRIPLE aarch64-linux-gnu)
set(VORLIX_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
