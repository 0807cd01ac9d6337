# trmx_json: nlohmann-json (header-only, Debian's nlohmann-json3-dev) for
# the records a run writes (cli/presenters/job_records.cpp), the flash job's journal
# (jobs/resume_journal.cpp) and the tests that read them back.
#
# The cross build for Windows takes the same headers from the build host's
# /usr/include/nlohmann, which is plain C++. Its compiler must not see the
# rest of /usr/include (the host's C library), so it gets an include root
# of its own holding only a link to that folder:
#   <build>/include-roots/nlohmann/nlohmann -> /usr/include/nlohmann
if(TARGET trmx_json)
  return()
endif()
add_library(trmx_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  find_path(TRMX_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TRMX_NLOHMANN_JSON_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found in /usr/include: install nlohmann-json3-dev (scripts/ensure-packages)")
  endif()
  set(trmx_json_root ${PROJECT_BINARY_DIR}/include-roots/nlohmann)
  file(MAKE_DIRECTORY ${trmx_json_root})
  file(CREATE_LINK ${TRMX_NLOHMANN_JSON_DIR}/nlohmann ${trmx_json_root}/nlohmann SYMBOLIC)
  # SYSTEM: our warning flags judge our code, not the library's.
  target_include_directories(trmx_json SYSTEM INTERFACE ${trmx_json_root})
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  target_link_libraries(trmx_json INTERFACE nlohmann_json::nlohmann_json)
endif()
