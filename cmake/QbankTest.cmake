# qbank_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI])
# One test executable per source file; GUI tests run offscreen and carry the label "gui".
function(qbank_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    QBANK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QBANK_APP_DIR="${QBANK_APP_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(ARG_GUI)
    set_tests_properties(${name} PROPERTIES LABELS gui)
  endif()
endfunction()
