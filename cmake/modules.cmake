# Every folder of src/ is one library made of the .cpp files it holds, so a new
# source file needs no edit here.
function(dv_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp")
  add_library(dv_${name} STATIC ${srcs})
  target_include_directories(dv_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(dv_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# tests/<module>/*_test.cpp make one test program, <module>_tests, linked to
# the named libraries.
function(dv_test_module name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cpp")
  if(NOT srcs)
    return()
  endif()
  file(GLOB_RECURSE support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp")
  add_executable(${name}_tests ${srcs} ${support})
  target_include_directories(${name}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name}_tests PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    DV_REFERENCE_DIR="${DV_REFERENCE_DIR}"
    DV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    DV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
endfunction()
