# Warnings are errors in the project's own code only.
function(orvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A library made of every source file directly in DIR (headers sit beside sources).
function(orvo_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  orvo_warnings(${name})
endfunction()

# Registers the tests of program NAME with ctest, each with a time limit
# and the variables that locate the build, the sources and the component's
# folder. ENV adds NAME=VALUE entries; LOCK names a resource that the
# program's tests hold one at a time.
function(orvo_discover_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LOCK" "ENV")
  set(environment
    ORVO_BUILD_DIR=${PROJECT_BINARY_DIR} ORVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    ORVO_COMPONENT_DIR=${ORVO_COMPONENT_DIR} ${arg_ENV})
  # gtest_discover_tests hands PROPERTIES through several list expansions; a
  # separator of the ENVIRONMENT list survives them only escaped this deep
  # (unescaped, every variable after the first is lost).
  string(REPLACE ";" "\\\\\\\\\\\\\\;" environment "${environment}")
  # The limit only catches a hung test: the instrumented build runs the
  # whole-transfer tests several times slower, more so on a busy machine.
  if(ORVO_SANITIZE)
    set(limit 1200)
  else()
    set(limit 300)
  endif()
  if(arg_LOCK)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT ${limit} ENVIRONMENT "${environment}" RESOURCE_LOCK ${arg_LOCK})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT ${limit} ENVIRONMENT "${environment}")
  endif()
endfunction()

# One GoogleTest program from every source file directly in DIR.
function(orvo_test name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  orvo_warnings(${name})
  orvo_discover_tests(${name})
endfunction()

# One test program of the forms from every source file directly in DIR: GoogleTest
# inside a QApplication on the offscreen platform, with QTest to drive controls.
function(orvo_qt_test name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE qt_test_main ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  orvo_warnings(${name})
  # A wizard locks the component's folder, which is the test program's own:
  # the program's tests take their turns.
  orvo_discover_tests(${name} ENV QT_QPA_PLATFORM=offscreen LOCK ${name})
endfunction()
