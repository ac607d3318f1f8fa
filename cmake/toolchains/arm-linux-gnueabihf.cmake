# 32-bit ARM with hardware floating point: Debian's arm-linux-gnueabihf cross compiler
# (ARMv7-A, VFPv3-D16, Thumb-2 by default) with Debian bullseye's glibc 2.31.
set(SPOOLCRAFT_CROSS_TRIPLE arm-linux-gnueabihf)
set(SPOOLCRAFT_CROSS_PROCESSOR arm)
set(SPOOLCRAFT_CROSS_DEBIAN_ARCH armhf)
set(SPOOLCRAFT_CROSS_QEMU qemu-arm)
set(SPOOLCRAFT_CROSS_FLAGS "-mfloat-abi=hard")
include(${CMAKE_CURRENT_LIST_DIR}/BullseyeCross.cmake)

# A processor model with VFPv3-D16 and no Advanced SIMD: the playing tests run once more on it,
# so the plain path the plug-in chooses there is tested as shipped (SpoolcraftTesting.cmake).
set(SPOOLCRAFT_NO_NEON_CPU cortex-r5f)
