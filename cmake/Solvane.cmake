# Shared helpers for the project's CMake files.

# Warnings for our own code.
function(solvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A library made of every source file in the calling folder (recursively).
function(solvane_library target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS;INCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  if(NOT _sources)
    # A folder whose first source has not landed yet still builds.
    set(_placeholder "${CMAKE_CURRENT_BINARY_DIR}/${target}_placeholder.cpp")
    file(WRITE "${_placeholder}" "// empty\n")
    set(_sources "${_placeholder}")
  endif()
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDE_DIRS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  solvane_warnings(${target})
endfunction()

# A GoogleTest executable made of every test source in the calling folder (recursively),
# registered with ctest. Tests run from the build tree and find the shared test files
# through SOLVANE_TESTDATA_DIR.
function(solvane_test target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${target} ${_sources} ${CMAKE_SOURCE_DIR}/Tests/Support/CrashTrace.cpp
    ${CMAKE_SOURCE_DIR}/Tests/Support/PrivateTestHome.cpp
    ${CMAKE_SOURCE_DIR}/Tests/Support/EngineWorkAtEnd.cpp)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${target} PRIVATE
    SOLVANE_TESTDATA_DIR="${SOLVANE_TESTDATA_DIR}"
    SOLVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SOLVANE_BINARY_DIR="${CMAKE_BINARY_DIR}"
    SOLVANE_APP_BUNDLE="${SOLVANE_APP_BUNDLE}")
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support)
  solvane_warnings(${target})
  add_dependencies(${target} solvane_resources)
  # A ctest is named as GoogleTest names it: a table's row by the name its table gives it,
  # never by its printed parameter (a row GoogleTest cannot print shows as its raw bytes,
  # pointers and all, which change with every build).
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
endfunction()

# Properties for the tests of a solvane_test executable whose names match a regular
# expression (tests that share something, a resource lock say, or need a limit of their
# own). The tests are only known once the executable has listed them, so the properties are
# set by ctest, after the list; call this after solvane_test(target).
function(solvane_test_properties target regex)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  string(MD5 _key "${regex};${ARG_PROPERTIES}")
  set(_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties_${_key}.cmake")
  set(_properties "")
  foreach(_item IN LISTS ARG_PROPERTIES)
    string(APPEND _properties " [==[${_item}]==]")
  endforeach()
  file(WRITE "${_file}"
    "foreach(_test IN LISTS ${target}_TESTS)\n"
    "  if(_test MATCHES [==[${regex}]==])\n"
    "    set_tests_properties(\"\${_test}\" PROPERTIES${_properties})\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_file}")
endfunction()
