# Tests that run inside the network lab (tests/lab/lab.sh).
#
# The lab's name prefix is fixed when the build is configured: ZELMORA_LAB from
# the environment, else "lab". Give every build tree that runs lab tests at the
# same time on one machine its own prefix.
if(NOT DEFINED ZELMORA_LAB)
    if(DEFINED ENV{ZELMORA_LAB} AND NOT "$ENV{ZELMORA_LAB}" STREQUAL "")
        set(_zelmora_lab_default "$ENV{ZELMORA_LAB}")
    else()
        set(_zelmora_lab_default "lab")
    endif()
    set(ZELMORA_LAB "${_zelmora_lab_default}" CACHE STRING "Name prefix of the test network lab's namespaces")
endif()
set(ZELMORA_LAB_DIR ${CMAKE_CURRENT_LIST_DIR}/../lab)
get_filename_component(ZELMORA_LAB_DIR ${ZELMORA_LAB_DIR} ABSOLUTE)

# zelmora_add_lab_test(<name> SOURCES <files...> [HOST <a|b|r1|r2|c|NONE>] [AS_NOBODY]
#                      [LIBS ...] [LABELS ...] [FIXTURES ...] [TIMEOUT <s>])
# Like zelmora_add_qtest, plus: label "lab", the "lab" fixture (the lab is up
# while it runs), LabSupport.h on the include path, ZELMORA_LAB in its
# environment, and the whole executable started inside lab host HOST (default
# "a", the console side; NONE runs it on the machine). AS_NOBODY runs it as
# uid 65534 there. Without root the program runs outside the lab and its lab
# cases skip.
function(zelmora_add_lab_test name)
    cmake_parse_arguments(L "AS_NOBODY" "HOST;TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
    if(NOT L_HOST)
        set(L_HOST a)
    endif()
    set(extra)
    if(L_TIMEOUT)
        list(APPEND extra TIMEOUT ${L_TIMEOUT})
    endif()
    zelmora_add_qtest(${name} SOURCES ${L_SOURCES} LIBS ${L_LIBS}
        LABELS lab ${L_LABELS} FIXTURES lab ${L_FIXTURES} ${extra})
    target_include_directories(${name} PRIVATE ${ZELMORA_LAB_DIR})
    target_compile_definitions(${name} PRIVATE ZELMORA_LAB_DIR="${ZELMORA_LAB_DIR}")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "ZELMORA_LAB=${ZELMORA_LAB}")
    if(NOT L_HOST STREQUAL "NONE")
        set(launcher ${ZELMORA_LAB_DIR}/lab-run.sh ${L_HOST})
        if(L_AS_NOBODY)
            list(APPEND launcher --nobody)
        endif()
        list(APPEND launcher --)
        # add_test() puts a target's CROSSCOMPILING_EMULATOR in front of its
        # command (CMake < 3.28 always does): the one hook that wraps a test
        # made by zelmora_add_qtest without changing that function.
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${launcher}")
    endif()
endfunction()
