# One library per layer folder: every .cpp directly in the folder except main.cpp.
# Tests: <folder>/tests/<x>_test.cpp becomes the GoogleTest program <name>_<x>_test.
#
#   add_layer(NAME vq_link DIR link QT Core DEPS vq_document)
#
# A layer with no sources yet becomes an INTERFACE library so dependants still configure.
# Test programs run through loopback-only.sh, in a network namespace that holds only
# loopback: no test can reach the head or UDP output address of another machine. Where no
# namespace can be made the script exits 77 and CTest reports the test as skipped.
set(LOOPBACK_ONLY "${CMAKE_CURRENT_LIST_DIR}/loopback-only.sh")
set(LOOPBACK_ONLY_SKIPPED 77)
function(run_on_loopback_only target)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${LOOPBACK_ONLY}")
endfunction()

function(add_layer)
  cmake_parse_arguments(L "" "NAME;DIR" "QT;DEPS;LIBS;TEST_LIBS" ${ARGN})
  get_filename_component(dir "${L_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB headers CONFIGURE_DEPENDS "${dir}/*.h")
  set(qt_libs)
  foreach(component IN LISTS L_QT)
    list(APPEND qt_libs Qt6::${component})
  endforeach()
  if(sources)
    add_library(${L_NAME} STATIC ${sources} ${headers})
    target_include_directories(${L_NAME} PUBLIC "${LAYER_INCLUDE_ROOT}")
    target_link_libraries(${L_NAME} PUBLIC ${qt_libs} ${L_DEPS} ${L_LIBS} Threads::Threads)
  else()
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE "${LAYER_INCLUDE_ROOT}")
    target_link_libraries(${L_NAME} INTERFACE ${qt_libs} ${L_DEPS} ${L_LIBS} Threads::Threads)
  endif()
  if(BUILD_TESTS)
    # tests/<x>_test.cpp: one GoogleTest program each, so one broken suite does not stop the others.
    # Any other tests/*.cpp is shared test support, linked into every program of the layer.
    file(GLOB test_sources CONFIGURE_DEPENDS "${dir}/tests/*_test.cpp")
    file(GLOB support_sources CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
    list(FILTER support_sources EXCLUDE REGEX "_test\\.cpp$")
    set(support_lib)
    if(support_sources AND test_sources)
      add_library(${L_NAME}_test_support STATIC ${support_sources})
      target_include_directories(${L_NAME}_test_support PUBLIC "${dir}/tests")
      target_link_libraries(${L_NAME}_test_support PUBLIC ${L_NAME} ${L_TEST_LIBS} GTest::gtest GTest::gmock)
      target_compile_definitions(${L_NAME}_test_support PUBLIC
        TEST_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" TEST_SOURCE_DIR="${dir}/tests")
      set(support_lib ${L_NAME}_test_support)
    endif()
    foreach(test_source IN LISTS test_sources)
      get_filename_component(stem "${test_source}" NAME_WE)
      set(exe ${L_NAME}_${stem})
      add_executable(${exe} ${test_source})
      target_include_directories(${exe} PRIVATE "${dir}/tests")
      target_link_libraries(${exe} PRIVATE ${L_NAME} ${support_lib} ${L_TEST_LIBS}
                            GTest::gtest GTest::gtest_main GTest::gmock)
      target_compile_definitions(${exe} PRIVATE
        TEST_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" TEST_SOURCE_DIR="${dir}/tests")
      run_on_loopback_only(${exe})
      gtest_discover_tests(${exe}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${L_NAME}" TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                   SKIP_RETURN_CODE ${LOOPBACK_ONLY_SKIPPED})
    endforeach()
  endif()
endfunction()

# A libFuzzer target; CTest runs it briefly (FUZZ_SECONDS, default 10) so ./test catches crashes.
#   add_fuzz_target(NAME fuzz_vqk_reader SOURCES vqk_reader_fuzz.cpp DEPS vq_document)
# fuzz/corpus/<NAME>/ holds the inputs earlier long runs kept (and past finds); the CTest run
# replays all of them before it fuzzes. New inputs go to the build tree, never to the sources.
set(FUZZ_SECONDS 10 CACHE STRING "How long CTest runs each fuzz target")
function(add_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_DEPS})
  if(BUILD_TESTS)
    set(scratch "${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-corpus")
    file(MAKE_DIRECTORY "${scratch}")
    set(corpus)
    if(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME}")
      set(corpus "${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME}")
    endif()
    add_test(NAME ${F_NAME}
             COMMAND ${F_NAME} -max_total_time=${FUZZ_SECONDS} -rss_limit_mb=2048 -print_final_stats=1
                     "${scratch}" ${corpus})
    set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 120)
  endif()
endfunction()
