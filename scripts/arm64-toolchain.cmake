# Cross-building for arm64 with Debian's cross compiler and the arm64 libraries installed side
# by side with the native ones (multiarch); programs built here run under qemu-user, which is
# also how ctest and the test discovery run them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The arm64 .pc files, never the native ones; arch-independent ones (nlohmann-json) as well.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# The arm64 dynamic loader and libraries sit in the usual multiarch places, so qemu needs no
# separate root.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
