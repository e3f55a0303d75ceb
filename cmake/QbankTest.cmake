# qbank_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [SERVER] [SERVER_ONLY] [POOLER])
# One test executable per source file; GUI tests run offscreen and carry the
# label "gui". SERVER runs the same executable a second time as <name>@server
# with QBANK_TEST_ENGINE=server (the store on the throwaway PostgreSQL server
# of the run, label "server"); SERVER_ONLY runs it only so. POOLER runs it
# once more as <name>@pooler, on that server through its PgBouncer
# (transaction pooling; QBANK_TEST_POOLER=1).
# The sanitizer build (QBANK_SANITIZE) runs the libraries' and the logic's
# tests: a test of windows (GUI, or linking a widgets library) is declared
# but neither built by default nor run there.
function(qbank_add_test name)
  cmake_parse_arguments(ARG "GUI;SERVER;SERVER_ONLY;POOLER" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(NOT TARGET testpaths)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/testpaths.cpp.in ${CMAKE_BINARY_DIR}/testpaths.cpp @ONLY)
    add_library(testpaths STATIC ${CMAKE_BINARY_DIR}/testpaths.cpp)
    target_include_directories(testpaths PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(testpaths PUBLIC Qt6::Core)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} testpaths Qt6::Test)
  set(pch CORE)
  foreach(lib authoring practice platform)
    if(lib IN_LIST ARG_LIBS)
      set(pch WIDGETS)
    endif()
  endforeach()
  qbank_reuse_precompiled(${name} ${pch})
  if(QBANK_SANITIZE AND (ARG_GUI OR pch STREQUAL "WIDGETS"))
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  set(env "QT_QPA_PLATFORM=offscreen")
  set(runs)
  if(NOT ARG_SERVER_ONLY)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    list(APPEND runs ${name})
  endif()
  if(ARG_SERVER OR ARG_SERVER_ONLY)
    add_test(NAME ${name}@server COMMAND ${name})
    set_tests_properties(${name}@server PROPERTIES
      ENVIRONMENT "${env};QBANK_TEST_ENGINE=server"
      FIXTURES_REQUIRED test_server
      LABELS server)
    list(APPEND runs ${name}@server)
  endif()
  if(ARG_POOLER)
    add_test(NAME ${name}@pooler COMMAND ${name})
    set_tests_properties(${name}@pooler PROPERTIES
      ENVIRONMENT "${env};QBANK_TEST_ENGINE=server;QBANK_TEST_POOLER=1"
      FIXTURES_REQUIRED test_server
      LABELS server)
    list(APPEND runs ${name}@pooler)
  endif()
  if(ARG_GUI)
    foreach(run ${runs})
      set_property(TEST ${run} APPEND PROPERTY LABELS gui)
    endforeach()
  endif()
endfunction()
