# The window thread's input hold (platform/ui/) uses Qt's private window-system API
# (QtGui/private, qpa), which has no stable interface: it changes between Qt's versions
# without notice. The code is written for Qt 6.4's, and the build takes no other Qt. The
# package depends on the exact Qt it was built against for the same reason (scripts/deb.sh).
# Run alone to check a version: cmake -DQt6_VERSION=6.5.0 -P cmake/qtprivateapi.cmake
set(PLEXA_QT_PRIVATE_API 6.4)
if(NOT Qt6_VERSION MATCHES "^([0-9]+\\.[0-9]+)\\." OR NOT CMAKE_MATCH_1 STREQUAL PLEXA_QT_PRIVATE_API)
  message(FATAL_ERROR
    "Plexa uses Qt's private window-system API, which changes between Qt's versions: the code is "
    "written for Qt ${PLEXA_QT_PRIVATE_API}, and this is Qt ${Qt6_VERSION}. Build it with Qt "
    "${PLEXA_QT_PRIVATE_API} (Debian 12's qt6-base-dev and qt6-base-private-dev), or port the "
    "files that include Qt's private headers to this Qt first and name its version in "
    "cmake/qtprivateapi.cmake.")
endif()
