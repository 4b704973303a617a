# Installation: the program with the files that belong next to it, found beside its own binary.
#   Linux:   <prefix>/lib/pellaro/   the program, HAND-M.CUR, drag.ico, Samples/, x/o.cjs.example
#            <prefix>/bin/pellaro    a relative link to it, so the program is on the PATH
#            <prefix>/share/applications/pellaro.desktop and share/icons/hicolor/.../pellaro.*
#   Windows: everything in <prefix>/ itself, a folder that can be moved as a whole.
if(WIN32)
  set(PELLARO_INSTALL_APPDIR "." CACHE STRING "Folder under the prefix for the program and its files")
else()
  set(PELLARO_INSTALL_APPDIR "lib/pellaro" CACHE STRING "Folder under the prefix for the program and its files")
endif()

set(_res ${CMAKE_SOURCE_DIR}/resources)
install(TARGETS pellaro RUNTIME DESTINATION ${PELLARO_INSTALL_APPDIR})
# Each side file is optional to the program, so a missing one is skipped here as well.
install(FILES ${_res}/HAND-M.CUR ${_res}/drag.ico DESTINATION ${PELLARO_INSTALL_APPDIR} OPTIONAL)
install(DIRECTORY ${_res}/Samples DESTINATION ${PELLARO_INSTALL_APPDIR} OPTIONAL)
install(FILES ${_res}/x/o.cjs.example DESTINATION ${PELLARO_INSTALL_APPDIR}/x OPTIONAL)

if(NOT WIN32)
  file(RELATIVE_PATH _target "/${CMAKE_INSTALL_BINDIR}" "/${PELLARO_INSTALL_APPDIR}/pellaro")
  install(CODE "
    set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${_bin}\")
    file(REMOVE \"\${_bin}/pellaro\")
    file(CREATE_LINK \"${_target}\" \"\${_bin}/pellaro\" SYMBOLIC)
    message(STATUS \"Installing: \${_bin}/pellaro -> ${_target}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pellaro\")
  ")
endif()

if(PELLARO_WITH_QT AND UNIX AND NOT APPLE)
  install(FILES ${_res}/pellaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_res}/pellaro.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
  install(FILES ${_res}/pellaro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
