# quorvel_add_test(<name> [CORE] SOURCES <files...> LIBRARIES <targets...>)
# One QTest executable per test file, registered with CTest and run offscreen. A test of
# pure logic says CORE: it then links only the platform core's helpers, never a widget.
function(quorvel_add_test name)
  cmake_parse_arguments(ARG "CORE" "" "SOURCES;LIBRARIES" ${ARGN})
  qt_add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_CORE)
    set(support quorvel_test_support_core)
  else()
    set(support quorvel_test_support)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} ${support} Qt6::Test quorvel_flags)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORVEL_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
    TIMEOUT 600)
endfunction()
