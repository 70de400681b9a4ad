# tovo_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
# One QtTest executable per area. Every test runs headless (offscreen platform), with a fixed
# locale, and knows where the run directory and the source tree are.
function(tovo_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt::Test ${T_LIBS})
    target_compile_definitions(${name} PRIVATE
        TOVO_RUN_DIR="${TOVO_RUN_DIR}"
        TOVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    tovo_set_test_properties(${name} ${T_TIMEOUT} "${T_LABELS}" "")
endfunction()

# tovo_add_test_run(<test> <run> <VARIABLE=value>): one more run of a test's executable, named
# <test>_<run>, with a variable of its own in the environment.
function(tovo_add_test_run name run variable)
    get_test_property(${name} TIMEOUT timeout)
    get_test_property(${name} LABELS labels)
    add_test(NAME ${name}_${run} COMMAND ${name})
    tovo_set_test_properties(${name}_${run} ${timeout} "${labels};gateway" "${variable};")
endfunction()

function(tovo_set_test_properties name timeout labels extra_environment)
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${timeout}
        LABELS "${labels}"
        ENVIRONMENT "${extra_environment}QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;TOVO_RUN_DIR=${TOVO_RUN_DIR};TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/tsan.supp;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1 halt_on_error=1")
endfunction()
