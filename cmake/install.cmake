# Installation: the program with the files that belong next to it, found beside its own binary.
#   Linux:   <prefix>/lib/pellaro/   the program, HAND-M.CUR, drag.ico, Samples/, x/o.cjs.example
#            <prefix>/bin/pellaro    a relative link to it, so the program is on the PATH
#            <prefix>/share/applications/pellaro.desktop and share/icons/hicolor/.../pellaro.*
#   Windows: everything in <prefix>/ itself, a folder that can be moved as a whole, with the Qt
#            DLLs and plugins the program loads.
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

# On Windows the Qt DLLs go beside the program, with the plugins it loads from its own folder: the
# platform that puts its windows on the screen, the native style, and the reader of the .cur and
# .ico files its hand and drag cursors are drawn from. Qt and the program carry the C++ runtime
# inside, so nothing else is needed (the installer's test checks every DLL they ask for).
if(WIN32 AND PELLARO_WITH_QT)
  install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
          DESTINATION ${PELLARO_INSTALL_APPDIR})
  foreach(_plugin IN ITEMS QWindowsIntegrationPlugin QWindowsVistaStylePlugin QICOPlugin)
    if(NOT TARGET Qt6::${_plugin})  # a Qt without it (another style in later versions)
      continue()
    endif()
    get_target_property(_type Qt6::${_plugin} QT_PLUGIN_TYPE)
    install(FILES $<TARGET_FILE:Qt6::${_plugin}> DESTINATION ${PELLARO_INSTALL_APPDIR}/${_type})
  endforeach()
endif()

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
