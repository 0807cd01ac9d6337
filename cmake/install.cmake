# Where `cmake --install` (and so the Debian package) puts things: the three
# programs, their manual pages, the window's menu entry and icons, and the
# documentation under the package's name.
# The layout is Debian's (and the freedesktop.org menu's); a Windows build
# installs in its own way.
if(WIN32)
  return()
endif()
include(GNUInstallDirs)

# Debian's name for the package: no underscore allowed.
set(TRMX_PACKAGE_NAME tr-mx8qn-l-tool)
set(TRMX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TRMX_PACKAGE_NAME})
set(TRMX_PACKAGE_MAINTAINER "tr-mx8qn-l_tool team <tool@example.invalid>")
set(TRMX_INSTALL_STAGE ${PROJECT_BINARY_DIR}/install-files)

# Manual pages and the change log are installed compressed (gzip -n: no name
# or time inside, so the same source gives the same bytes).
set(trmx_compressed)
function(trmx_compress configured)
  add_custom_command(OUTPUT ${configured}.gz
                     COMMAND gzip -9 -n -f -k ${configured}
                     DEPENDS ${configured}
                     COMMENT "Compressing ${configured}" VERBATIM)
  set(trmx_compressed ${trmx_compressed} ${configured}.gz PARENT_SCOPE)
endfunction()

set(trmx_programs)
foreach(program tr-mx8qn-l_tool tr-mx8qn-l_cli tr-mx8qn-l_sim)
  if(TARGET ${program})
    list(APPEND trmx_programs ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    configure_file(man/${program}.1 ${TRMX_INSTALL_STAGE}/${program}.1 @ONLY)
    trmx_compress(${TRMX_INSTALL_STAGE}/${program}.1)
    install(FILES ${TRMX_INSTALL_STAGE}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

configure_file(packaging/changelog ${TRMX_INSTALL_STAGE}/changelog COPYONLY)
trmx_compress(${TRMX_INSTALL_STAGE}/changelog)
install(FILES ${TRMX_INSTALL_STAGE}/changelog.gz packaging/copyright README.md DESTINATION ${TRMX_DOC_DIR})
install(FILES sim/README.md DESTINATION ${TRMX_DOC_DIR} RENAME README.sim.md)

# The window in the desktop's menu, with icon 128 at the sizes a desktop asks for.
if(TARGET tr-mx8qn-l_tool)
  install(FILES packaging/tr-mx8qn-l_tool.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  foreach(size 32 48 64 128)
    install(FILES res/icons/tr-mx8qn-l_tool-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
            RENAME tr-mx8qn-l_tool.png)
  endforeach()
endif()

# Built with the programs; ./package builds it by name.
add_custom_target(trmx_install_files ALL DEPENDS ${trmx_compressed})
