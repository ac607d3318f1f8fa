# 64-bit ARM: Debian's aarch64-linux-gnu cross compiler with Debian bullseye's glibc 2.31.
set(SPOOLCRAFT_CROSS_TRIPLE aarch64-linux-gnu)
set(SPOOLCRAFT_CROSS_PROCESSOR aarch64)
set(SPOOLCRAFT_CROSS_DEBIAN_ARCH arm64)
set(SPOOLCRAFT_CROSS_QEMU qemu-aarch64)
set(SPOOLCRAFT_CROSS_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/BullseyeCross.cmake)
