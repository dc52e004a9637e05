# Helpers shared by the subsystem directories.

set(TAVRO_ROOT ${CMAKE_SOURCE_DIR})

# With Ninja, moc's dependency file lists only the headers of its last run,
# so a header that is new to the glob (say, from a pull) was not moc'ed in an
# existing build folder. When the file list changes, drop moc's time stamp so
# that it runs again.
function(tavro_rerun_moc_on_new_files TARGET FILES)
  string(SHA1 list_hash "${FILES}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_files.sha1)
  set(old_hash "")
  if(EXISTS ${stamp})
    file(READ ${stamp} old_hash)
  endif()
  if(NOT old_hash STREQUAL list_hash)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_autogen/timestamp)
    file(WRITE ${stamp} ${list_hash})
  endif()
endfunction()

# tavro_add_subsystem(NAME [DIRS dir...] [DEPS target...])
# Builds every .cpp under the listed directories (default: the current one,
# recursively) into the static library tavro_NAME. With no sources yet the
# target is an interface library, so that dependants can already name it.
function(tavro_add_subsystem NAME)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c ${dir}/*.h ${dir}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  set(has_cpp FALSE)
  foreach(f IN LISTS sources)
    if(f MATCHES "\\.(cpp|c)$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(tavro_${NAME} STATIC ${sources})
    set_target_properties(tavro_${NAME} PROPERTIES AUTOMOC ON AUTORCC ON)
    tavro_rerun_moc_on_new_files(tavro_${NAME} "${sources}")
    target_include_directories(tavro_${NAME} PUBLIC ${TAVRO_ROOT})
    target_link_libraries(tavro_${NAME} PUBLIC ${ARG_DEPS})
  else()
    add_library(tavro_${NAME} INTERFACE)
    target_include_directories(tavro_${NAME} INTERFACE ${TAVRO_ROOT})
    target_link_libraries(tavro_${NAME} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tavro_add_test_suite(NAME DEPS target... [ENVIRONMENT VAR=value...])
# One GoogleTest binary test_NAME from every .cpp in the current directory
# (recursively). Tests run with the offscreen Qt platform and know where the
# built target programs and the test data are.
function(tavro_add_test_suite NAME)
  cmake_parse_arguments(ARG "" "" "DEPS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${NAME} ${sources})
  set_target_properties(test_${NAME} PROPERTIES AUTOMOC ON)
  tavro_rerun_moc_on_new_files(test_${NAME} "${sources}")
  target_link_libraries(test_${NAME} PRIVATE ${ARG_DEPS} tavro_testsupport GTest::gtest GTest::gmock)
  add_dependencies(test_${NAME} tavro_test_programs)
  set(environment QT_QPA_PLATFORM=offscreen TAVRO_TEST_MODE=1 ${ARG_ENVIRONMENT})
  gtest_discover_tests(test_${NAME}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
endfunction()
