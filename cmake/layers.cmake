# The layers of the tool, one static library each (trmx_<layer>, the sources
# of its folder), and the include rule that keeps them layers: a library sees
# the headers of its own folder and of the layers it links, nothing else.
#
# Every header is included by its folder ("link/serial_port.h"), so what a
# library may include is decided by which folders its include path shows. The
# source tree's root would show them all; instead each folder gets a root of
# its own in the build folder, holding only a link to that folder:
#   <build>/include-roots/link/link -> <source>/link
# and a library hands its root on to whoever links it. trmx_protocol, which
# links platform, link, res and toolkit, thus sees those and protocol/, and
# `#include "pages/..."` there ends in "No such file or directory". The
# ctest label `layers` (cmake/check_layer_includes.cmake) proves it for each
# library.

# The host's side of a layer is one file per host, named for what it needs:
# NAME_posix.cpp (any POSIX system), NAME_linux.cpp (Linux and its C library
# only), NAME_win32.cpp. A build takes the files of its own host.
if(WIN32)
  set(TRMX_OTHER_HOSTS "posix|linux")
else()
  set(TRMX_OTHER_HOSTS "win32")
endif()

# trmx_host_sources(VAR FOLDER): the .cpp files of FOLDER for this host.
function(trmx_host_sources var folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_(${TRMX_OTHER_HOSTS})\\.cpp$")
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# trmx_expose(TARGET FOLDER): TARGET and whoever links it include
# "FOLDER/..." -- and through TARGET nothing else of the source tree.
function(trmx_expose target folder)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# trmx_layer(LAYER [BELOW...]): the library of LAYER, linking the layers
# BELOW, each of which must have been declared before it (lower first).
set(TRMX_LAYERS)
function(trmx_layer layer)
  foreach(below ${ARGN})
    if(NOT below IN_LIST TRMX_LAYERS)
      message(FATAL_ERROR "layer ${layer} may only use the layers declared before it, not ${below}")
    endif()
  endforeach()
  trmx_host_sources(sources ${layer})
  add_library(trmx_${layer} STATIC ${sources})
  trmx_expose(trmx_${layer} ${layer})
  list(TRANSFORM ARGN PREPEND trmx_ OUTPUT_VARIABLE libraries)
  target_link_libraries(trmx_${layer} PUBLIC ${libraries})
  set(TRMX_LAYERS ${TRMX_LAYERS} ${layer} PARENT_SCOPE)
endfunction()
