# quillora_node_tests(PREFIX <prefix> [RUNNER <command...>]
#                     [SETUP <name> <command...>] [SKIP_RETURN_CODE <code>])
#
# Every *.test.mjs file of the calling folder becomes the CTest test
# <prefix>.<file name>, run in that folder by node's own test runner with the
# source, build and program paths in its environment. RUNNER replaces the
# plain node call (the file is appended to it). SETUP adds the test
# <prefix>.<name> running <command...> as a fixture every other test needs.
# SKIP_RETURN_CODE marks the exit code that means skipped, for the setup and
# for the tests. Nothing is added without node or when cross-building.
find_program(NODE_EXECUTABLE node)

function(quillora_node_tests)
  cmake_parse_arguments(ARG "" "PREFIX;SKIP_RETURN_CODE" "RUNNER;SETUP" ${ARGN})
  if(NOT NODE_EXECUTABLE OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(runner ${NODE_EXECUTABLE} --test --test-reporter=spec)
  if(ARG_RUNNER)
    set(runner ${ARG_RUNNER})
  endif()
  set(skip "")
  if(DEFINED ARG_SKIP_RETURN_CODE)
    set(skip SKIP_RETURN_CODE ${ARG_SKIP_RETURN_CODE})
  endif()

  set(fixture "")
  if(ARG_SETUP)
    list(POP_FRONT ARG_SETUP setup_name)
    set(fixture_name ${ARG_PREFIX}_${setup_name})
    add_test(NAME ${ARG_PREFIX}.${setup_name} COMMAND ${ARG_SETUP})
    set_tests_properties(${ARG_PREFIX}.${setup_name} PROPERTIES FIXTURES_SETUP ${fixture_name} ${skip} TIMEOUT 600)
    set(fixture FIXTURES_REQUIRED ${fixture_name})
  endif()

  file(GLOB test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.test.mjs)
  foreach(test_file ${test_files})
    get_filename_component(name ${test_file} NAME_WE)
    add_test(NAME ${ARG_PREFIX}.${name}
      COMMAND ${runner} ${test_file}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${ARG_PREFIX}.${name} PROPERTIES
      ENVIRONMENT "QUILLORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUILLORA_BUILD_DIR=${PROJECT_BINARY_DIR};QUILLORA_EXE=$<TARGET_FILE:quillora>"
      ${fixture} ${skip}
      TIMEOUT 600)
  endforeach()
endfunction()
