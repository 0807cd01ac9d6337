# The Windows programs' resources (res/<program>.rc, compiled by windres):
# icon 128, the application manifest and the version the file's properties
# show. The version is the project's; the holder and years of the copyright
# are those of packaging/copyright, which the Debian package, the zip and the
# MSI carry as well.
if(NOT WIN32)
  return()
endif()
enable_language(RC)

file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/copyright trmx_copyright REGEX "^Copyright: " LIMIT_COUNT 1)
if(NOT trmx_copyright MATCHES "^Copyright: ([0-9][0-9, -]*[0-9]) (.+)$")
  message(FATAL_ERROR "packaging/copyright: no \"Copyright: YEARS HOLDER\" line")
endif()
set(TRMX_COPYRIGHT_YEARS ${CMAKE_MATCH_1})
set(TRMX_COPYRIGHT_HOLDER ${CMAKE_MATCH_2})

set(trmx_resource_folder ${PROJECT_BINARY_DIR}/windows-resources)
configure_file(res/program_version.h.in ${trmx_resource_folder}/program_version.h @ONLY)

foreach(program tr-mx8qn-l_cli tr-mx8qn-l_tool)
  if(TARGET ${program})
    target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/res/${program}.rc)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/res/${program}.rc TARGET_DIRECTORY ${program} APPEND PROPERTY
                 OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/res/windows_program.rc ${PROJECT_SOURCE_DIR}/res/resource_numbers.h
                                ${PROJECT_SOURCE_DIR}/res/${program}.manifest ${PROJECT_SOURCE_DIR}/res/icons/tr-mx8qn-l_tool.ico
                                ${trmx_resource_folder}/program_version.h)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/res/${program}.rc TARGET_DIRECTORY ${program} APPEND PROPERTY
                 INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/res ${trmx_resource_folder})
  endif()
endforeach()

# What ./build-windows hands the installer's source (packaging/tr-mx8qn-l_tool.wxs)
# with wixl -D: one NAME=VALUE a line.
file(WRITE ${trmx_resource_folder}/installer-defines.txt
     "Version=${PROJECT_VERSION}\nManufacturer=${TRMX_COPYRIGHT_HOLDER}\n")
