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

# Runs moc (AUTOMOC) for a target only when one of its files declares a
# meta-object class: each moc run reads the Qt headers again, and a target
# without such classes would pay that for nothing. (A class added to a target
# that had none needs cmake to run again: "undefined reference to vtable".)
# A class's own source includes its moc output ("moc_Name.cpp" at its end), so
# that the generated code is compiled in that source's batch instead of in a
# file of its own that parses the same headers once more.
function(tavro_automoc TARGET FILES)
  foreach(f IN LISTS FILES)
    if(f MATCHES "\\.(h|cpp)$")
      file(STRINGS ${f} hits REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)" LIMIT_COUNT 1)
      if(hits)
        set_target_properties(${TARGET} PROPERTIES AUTOMOC ON)
        tavro_rerun_moc_on_new_files(${TARGET} "${FILES}")
        return()
      endif()
    endif()
  endforeach()
endfunction()

# Unity builds: each library and test program compiles its sources in
# batches of sixteen, so that the headers they share are read once per batch
# (a cold build takes a third of the time). A file whose names clash with
# another's in a batch (a helper of the same name in an anonymous namespace,
# say: "redefinition of ...") is compiled on its own when it is listed here.
option(TAVRO_UNITY "Compile the sources of each target in batches" ON)
set(TAVRO_UNITY_APART
  mainwindow/MainWindowProgram.cpp
  mainwindow/MainWindowProject.cpp
  mainwindow/MainWindowShowCommands.cpp
  mainwindow/MainWindowSteps.cpp
  mainwindow/MainWindowSysVarReactions.cpp
  tests/commands/CommandTextTest.cpp
  tests/commands/ConsoleWindowTest.cpp
  tests/commands/ScriptHostTest.cpp
  tests/views/registers/RegistersDataModelTest.cpp
  tests/views/registers/SvdReaderTest.cpp
  views/graphs/PowerStore.cpp
  views/source/SourceWindowMenus.cpp)
function(tavro_unity_build TARGET SOURCES)
  if(NOT TAVRO_UNITY)
    return()
  endif()
  set_target_properties(${TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  foreach(f IN LISTS SOURCES)
    file(RELATIVE_PATH rel ${TAVRO_ROOT} ${f})
    if(rel IN_LIST TAVRO_UNITY_APART)
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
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
    set_target_properties(tavro_${NAME} PROPERTIES AUTORCC ON)
    tavro_automoc(tavro_${NAME} "${sources}")
    target_include_directories(tavro_${NAME} PUBLIC ${TAVRO_ROOT})
    target_link_libraries(tavro_${NAME} PUBLIC ${ARG_DEPS})
    tavro_unity_build(tavro_${NAME} "${sources}")
  else()
    add_library(tavro_${NAME} INTERFACE)
    target_include_directories(tavro_${NAME} INTERFACE ${TAVRO_ROOT})
    target_link_libraries(tavro_${NAME} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tavro_add_test_suite(NAME [CORE_ONLY] DEPS target... [ENVIRONMENT VAR=value])
# One GoogleTest binary test_NAME from every .cpp in the current directory
# (recursively). Tests run with the offscreen Qt platform and know where the
# built target programs and the test data are. CORE_ONLY suites, of code that
# needs no GUI library, run in a QCoreApplication instead of a QApplication.
function(tavro_add_test_suite NAME)
  cmake_parse_arguments(ARG "CORE_ONLY" "" "DEPS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources AND TAVRO_TEST_LIBRARY_SOURCES)
    list(REMOVE_ITEM sources ${TAVRO_TEST_LIBRARY_SOURCES})  # in tavro_probetest
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(test_${NAME} ${sources})
  tavro_automoc(test_${NAME} "${sources}")
  if(ARG_CORE_ONLY)
    set(test_main tavro_testmain_core)
  else()
    set(test_main tavro_testmain_gui)
  endif()
  target_link_libraries(test_${NAME} PRIVATE ${ARG_DEPS} tavro_testsupport ${test_main} GTest::gtest GTest::gmock)
  tavro_unity_build(test_${NAME} "${sources}")
  get_target_property(batched test_${NAME} UNITY_BUILD)
  if(batched AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A batch includes its sources as if they were headers: a test fixture
    # in an anonymous namespace is no fault there. Only gcc has the warning.
    target_compile_options(test_${NAME} PRIVATE -Wno-subobject-linkage)
  endif()
  # Test code is compiled for a fast build: no optimisation (the test bodies
  # mostly call into the libraries and wait). The libraries under test keep
  # the full optimisation of the build type.
  target_compile_options(test_${NAME} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O0>")
  add_dependencies(test_${NAME} tavro_test_programs)
  # gtest_discover_tests hands its properties on as one flat list, so the
  # ENVIRONMENT property can carry a single variable (a second one would be
  # read as a property name, and the timeout after it lost). The test main
  # chooses the offscreen platform itself; a suite may name one variable.
  list(LENGTH ARG_ENVIRONMENT environment_count)
  if(environment_count GREATER 1)
    message(FATAL_ERROR "tavro_add_test_suite(${NAME}): one ENVIRONMENT variable at most")
  endif()
  set(environment QT_QPA_PLATFORM=offscreen)
  if(ARG_ENVIRONMENT)
    set(environment ${ARG_ENVIRONMENT})
  endif()
  gtest_discover_tests(test_${NAME}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
endfunction()
