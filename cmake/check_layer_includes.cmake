# A library's include context refuses the folders it must not use: run by
# ctest (label `layers`, tests/CMakeLists.txt) as
#   cmake -DCOMPILER=... -DFOLDER=protocol -DINCLUDES=<the library's include
#         directories> -DFORBIDDEN="pages;app;..." -DSOURCE_DIR=... -DWORK=...
#         -P check_layer_includes.cmake
# With the library's own include directories it compiles
#   - a source that asks whether a header of FOLDER itself can be included
#     (__has_include: without the library's definitions, some headers do not
#     compile): it must be, so that the refusals below are not just a
#     compiler that cannot run or include directories that did not arrive;
#   - for each folder of FORBIDDEN, a source that includes one of its
#     headers: must fail, and because that header was not found.
# The sources of FOLDER must not climb out of it either ("../pages/x.h" would
# reach the source tree's root through the link of the include root).
foreach(variable COMPILER FOLDER INCLUDES FORBIDDEN SOURCE_DIR WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_layer_includes: ${variable} not given")
  endif()
endforeach()

set(flags -std=c++20 -fsyntax-only -x c++)
foreach(directory ${INCLUDES})
  list(APPEND flags -I${directory})
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# The first header of a folder, as an include of the source tree names it.
function(first_header var folder)
  file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h)
  list(SORT headers)
  if(NOT headers)
    message(FATAL_ERROR "check_layer_includes: no header in ${folder}/")
  endif()
  list(GET headers 0 header)
  set(${var} ${header} PARENT_SCOPE)
endfunction()

# compile(NAME TEXT RESULT OUTPUT): the compiler's exit status and messages
# for the source TEXT. Written apart from the source tree, so that the
# probe's own folder shows no layer.
function(compile name text result output)
  string(MAKE_C_IDENTIFIER ${name} name)
  set(probe ${WORK}/${name}.cpp)
  file(WRITE ${probe} "${text}")
  execute_process(COMMAND ${COMPILER} ${flags} ${probe}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

set(failures)

first_header(own ${FOLDER})
compile(own "#if !__has_include(\"${own}\")\n#error ${own} not found\n#endif\n" status out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FOLDER}: its own header ${own} cannot be included in its include context "
                      "(${COMPILER} ${flags}):\n${out}")
endif()

foreach(folder ${FORBIDDEN})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    continue()
  endif()
  first_header(header ${folder})
  compile(${header} "#include \"${header}\"\n" status out)
  if(status EQUAL 0)
    list(APPEND failures "${FOLDER} can include ${header}")
  elseif(NOT (out MATCHES "${header}" AND out MATCHES "No such file|file not found"))
    list(APPEND failures "${FOLDER}: including ${header} failed otherwise than by not finding it:\n${out}")
  else()
    message(STATUS "${FOLDER} refuses ${header}")
  endif()
endforeach()

file(GLOB_RECURSE sources ${SOURCE_DIR}/${FOLDER}/*.h ${SOURCE_DIR}/${FOLDER}/*.cpp)
foreach(source ${sources})
  file(STRINGS ${source} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  foreach(line ${climbing})
    list(APPEND failures "${source}: ${line}")
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "includes that run up the layers:\n${text}")
endif()
