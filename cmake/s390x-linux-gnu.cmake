# 64-bit IBM Z Linux (g++-s390x-linux-gnu, qemu-user), the big-endian one of
# the cross builds; see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VORLIX_CROSS_TRIPLE s390x-linux-gnu)
set(VORLIX_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
