# Our own static libraries, with the allowed direction of links checked at
# configure time: a library may only link the ones listed for it here.
set(QJ_ALLOWED_platform "")
set(QJ_ALLOWED_baselib "platform")
set(QJ_ALLOWED_datastruct "baselib;platform")
set(QJ_ALLOWED_qjtables "datastruct;baselib;platform")
set(QJ_ALLOWED_graphicslib "datastruct;baselib;platform")
set(QJ_ALLOWED_qjcommon "graphicslib;datastruct;baselib;platform;qjtables")
set(QJ_ALLOWED_mmedialib "graphicslib;datastruct;baselib;platform;qjtables")
set(QJ_ALLOWED_gameclients "baselib;platform")
set(QJ_ALLOWED_bindings "qjcommon;graphicslib;datastruct;baselib;platform;qjtables")
set(QJ_ALLOWED_guilib "graphicslib;qjcommon;datastruct;baselib;platform")
set(QJ_ALLOWED_qjplayer "qjcommon;mmedialib;graphicslib;gameclients;bindings;guilib;qjtables;datastruct;baselib;platform")

# GCC 12 reports false maybe-uninitialized warnings inside std::basic_string at -O2 and above.
set(QJ_WARNINGS -Wall -Wextra -Werror
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-maybe-uninitialized>)

# qj_library(NAME SOURCES ... DEPS ... SYSTEM_DEPS ...)
function(qj_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
    foreach(dep IN LISTS ARG_DEPS)
        if(NOT dep IN_LIST QJ_ALLOWED_${name})
            message(FATAL_ERROR "Library '${name}' may not link '${dep}' (allowed: ${QJ_ALLOWED_${name}})")
        endif()
    endforeach()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${QJ_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
endfunction()

# qj_test(NAME SOURCES ... LIBS ... [TSAN_SOURCES ...] [SHARDS n] [NO_UNITY]): one GoogleTest
# executable. CTest runs it as n processes (GoogleTest's sharding, 4 unless given) instead of one
# per test: under the sanitizers a process start costs more than most tests. Suites named GL* run
# in one more process through the directory's test launcher (CMAKE_CROSSCOMPILING_EMULATOR), which
# gives them a display.
# SWEEP_SUITES (a GoogleTest filter of GL* suites) run apart from the other window suites, in
# SWEEP_SHARDS processes of their own named NAME.sweepN: long table-driven runs that CTest spreads
# over the machine's cores instead of lengthening one window run.
function(qj_test name)
    cmake_parse_arguments(ARG "NO_UNITY" "SHARDS;SERIAL_SUITES;SERIAL_LOCK;SWEEP_SUITES;SWEEP_SHARDS"
                          "SOURCES;LIBS;TSAN_SOURCES" ${ARGN})
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 4)
    endif()
    # The ThreadSanitizer tree runs only the threaded suites: a program that names the files holding
    # them is built from those alone there, which keeps a build from an empty compiler cache short.
    if(QJ_TSAN AND ARG_TSAN_SOURCES)
        set(ARG_SOURCES ${ARG_TSAN_SOURCES})
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_NO_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    endif()
    # In the sanitizer trees (Debug) a test program's own code is compiled without optimisation: it
    # only drives the libraries, which keep the tree's level, and halves the tree's compile time.
    target_compile_options(${name} PRIVATE ${QJ_WARNINGS} $<$<CONFIG:Debug>:-O0>)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
    # Mixing for the null device costs a test run a fifth of its time at OpenAL's usual settings.
    set(data "QJ_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;ALSOFT_CONF=${PROJECT_SOURCE_DIR}/tests/support/openal-tests.conf")
    # SERIAL_SUITES (a GoogleTest filter) run in one process of their own under the resource
    # lock SERIAL_LOCK (a fixed port, say), which the window run (GL* suites) takes too.
    set(excluded "GL*")
    if(ARG_SERIAL_SUITES)
        set(excluded "GL*:${ARG_SERIAL_SUITES}")
        add_test(NAME ${name}.serial COMMAND ${name} --gtest_filter=${ARG_SERIAL_SUITES} --gtest_brief=1)
        set_tests_properties(${name}.serial PROPERTIES ENVIRONMENT "${data}" RESOURCE_LOCK "${ARG_SERIAL_LOCK}")
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
        add_test(NAME ${name}.${shard} COMMAND ${name} --gtest_filter=-${excluded} --gtest_brief=1)
        set_tests_properties(${name}.${shard} PROPERTIES
            ENVIRONMENT "${data};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        # The launcher preloads it into window runs.
        add_dependencies(${name} qjkeeploaded)
        set(window_filter "GL*")
        if(ARG_SWEEP_SUITES)
            set(window_filter "GL*-${ARG_SWEEP_SUITES}")
            math(EXPR last_sweep "${ARG_SWEEP_SHARDS} - 1")
            foreach(shard RANGE ${last_sweep})
                add_test(NAME ${name}.sweep${shard} COMMAND ${name} --gtest_filter=${ARG_SWEEP_SUITES} --gtest_brief=1)
                # The longest runs start first, so that a fresh tree (no timings of an earlier run
                # for CTest to order by) does not end on one of them alone on a core. A shard takes
                # five to eight minutes on a quiet core and twice that on a loaded one: the time-out
                # guards against a hang, not a slow machine.
                # They keep the machine's cores busy at a lower priority: test.sh runs more tests
                # than cores, and the window runs beside them, which wait on real time and count
                # it, get a core when they need one. Under test.sh's resource file at most one
                # shard a core runs at once, and the other slots go to the rest of the suite.
                # No sweep looks at the pictures it draws: the software renderer skips texturing,
                # blending and depth for them (LP_PERF), a quarter of a shard's time, while every
                # drawing call of ours is still made with the values the sweep put in. Their
                # children note the memory of a load from the process's status counters
                # (QJ_TEST_PRIVATE_BYTES): the memory map's page walk is slow under the sanitizer.
                set_tests_properties(${name}.sweep${shard} PROPERTIES TIMEOUT 1500 COST 1000
                    RESOURCE_GROUPS "sweep:1"
                    ENVIRONMENT "${data};QJ_TEST_NICE=10;QJ_TEST_PRIVATE_BYTES=status;LP_PERF=no_tex,no_blend,no_depth,no_mipmap,no_linear,no_mip_linear;GTEST_TOTAL_SHARDS=${ARG_SWEEP_SHARDS};GTEST_SHARD_INDEX=${shard}")
            endforeach()
        endif()
        # The window suites play in real time: three runs keep each well inside the default time-out
        # on a slow machine, with a time-out of their own as the last guard.
        foreach(shard RANGE 2)
            add_test(NAME ${name}.window${shard} COMMAND ${name} --gtest_filter=${window_filter} --gtest_brief=1)
            set_tests_properties(${name}.window${shard} PROPERTIES TIMEOUT 900 COST 500
                ENVIRONMENT "${data};GTEST_TOTAL_SHARDS=3;GTEST_SHARD_INDEX=${shard}")
            if(ARG_SERIAL_LOCK)
                set_tests_properties(${name}.window${shard} PROPERTIES RESOURCE_LOCK "${ARG_SERIAL_LOCK}")
            endif()
        endforeach()
    endif()
endfunction()
