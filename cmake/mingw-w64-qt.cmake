# Cross build of the Qt program for 64-bit Windows on Linux: the core's mingw-w64 toolchain (posix
# threads, static runtime, Wine as the emulator) under the Windows Qt named by QTDIR, which
# scripts/lib/windows-qt.sh builds. Qt's own toolchain file adds its prefix to the search paths
# and takes moc, rcc and uic from the host's Qt of the same version.
if(NOT EXISTS "$ENV{QTDIR}/lib/cmake/Qt6/qt.toolchain.cmake")
  message(FATAL_ERROR "QTDIR ('$ENV{QTDIR}') names no Qt for Windows. Build one with "
    "'bash scripts/lib/windows-qt.sh' and set QTDIR to the folder it prints last.")
endif()
# What is shipped carries no symbols: about half the size of the statically linked program.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(QT_CHAINLOAD_TOOLCHAIN_FILE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-posix.cmake")
include("$ENV{QTDIR}/lib/cmake/Qt6/qt.toolchain.cmake")
