# Helpers shared by every component's tests, benchmarks and fuzz targets.
if(KEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

set(KEL_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)

# kel_add_gtest(NAME SOURCES src... LIBS lib... [ENV VAR=value...])
# One test executable; every test in it is registered with CTest.
# Without KEL_BUILD_TESTS the target is only declared (never built or run),
# so that the calls that configure it still find it.
function(kel_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT KEL_BUILD_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(props "")
  if(T_ENV)
    set(props PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# kel_add_fuzz_target(NAME SOURCES src... LIBS lib... CORPUS dir)
# With KEL_FUZZ: a libFuzzer binary. Otherwise, with the tests: a replay
# binary run by CTest over every file of the corpus folder.
function(kel_add_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(KEL_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    set_property(GLOBAL APPEND PROPERTY KEL_FUZZ_TARGETS "${name}|${F_CORPUS}")
  elseif(KEL_BUILD_TESTS)
    add_executable(${name}_replay ${F_SOURCES} ${KEL_FUZZ_REPLAY_MAIN})
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    add_test(NAME ${name}_corpus COMMAND ${name}_replay ${F_CORPUS})
  endif()
endfunction()
