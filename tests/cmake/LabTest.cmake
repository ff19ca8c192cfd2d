# Tests that run inside the network lab (tests/lab/lab.sh).
#
# The lab's name prefix is fixed when the build is configured: ZELMORA_LAB from
# the environment (or -D, kept in the cache), else one of this build folder's own ("lab" and six hex
# digits of a hash of its path), so two build trees on one machine never share
# a lab. lab.sh records the build folder as the lab's owner and never removes
# a lab of another owner.
set(_zelmora_lab_help "Name prefix of the test network lab's namespaces (empty: derived from the build folder)")
if(NOT "$ENV{ZELMORA_LAB}" STREQUAL "")
    # The environment of a configure run wins (a re-run by the build keeps the cache).
    set(ZELMORA_LAB "$ENV{ZELMORA_LAB}" CACHE STRING "${_zelmora_lab_help}" FORCE)
elseif(NOT DEFINED ZELMORA_LAB)
    set(ZELMORA_LAB "" CACHE STRING "${_zelmora_lab_help}")
else()
    # A tree configured when "lab" was everybody's default takes its own now.
    get_property(_zelmora_lab_old_help CACHE ZELMORA_LAB PROPERTY HELPSTRING)
    if(ZELMORA_LAB STREQUAL "lab" AND _zelmora_lab_old_help STREQUAL "Name prefix of the test network lab's namespaces")
        set(ZELMORA_LAB "" CACHE STRING "${_zelmora_lab_help}" FORCE)
    endif()
endif()
if(ZELMORA_LAB STREQUAL "")
    string(SHA1 _zelmora_lab_hash "${PROJECT_BINARY_DIR}")
    string(SUBSTRING "${_zelmora_lab_hash}" 0 6 _zelmora_lab_hash)
    set(ZELMORA_LAB_PREFIX "lab${_zelmora_lab_hash}")
else()
    set(ZELMORA_LAB_PREFIX "${ZELMORA_LAB}")
endif()
if(NOT ZELMORA_LAB_PREFIX MATCHES "^[a-z][a-z0-9_]*$")
    message(FATAL_ERROR "ZELMORA_LAB must be lowercase letters, digits or '_', starting with a letter: ${ZELMORA_LAB_PREFIX}")
endif()
string(LENGTH "${ZELMORA_LAB_PREFIX}" _zelmora_lab_len)
# lab.sh takes up to 16 characters; the lab tests add one for labs of their own.
if(_zelmora_lab_len GREATER 15)
    message(FATAL_ERROR "ZELMORA_LAB must be at most 15 characters: ${ZELMORA_LAB_PREFIX}")
endif()
message(STATUS "Test network lab prefix: ${ZELMORA_LAB_PREFIX}")
# For scripts (lab.sh --build DIR): the prefix in use.
set(ZELMORA_LAB_PREFIX "${ZELMORA_LAB_PREFIX}" CACHE INTERNAL "")
# What lab.sh and the lab tests see: the prefix, and this tree as the owner.
set(ZELMORA_LAB_ENV "ZELMORA_LAB=${ZELMORA_LAB_PREFIX};ZELMORA_LAB_OWNER=${PROJECT_BINARY_DIR}")
set(ZELMORA_LAB_DIR ${CMAKE_CURRENT_LIST_DIR}/../lab)
get_filename_component(ZELMORA_LAB_DIR ${ZELMORA_LAB_DIR} ABSOLUTE)

# zelmora_add_lab_test(<name> SOURCES <files...> [HOST <a|b|r1|r2|c|NONE>] [AS_NOBODY]
#                      [COPY <targets...>] [LIBS ...] [LABELS ...] [FIXTURES ...] [TIMEOUT <s>])
# Like zelmora_add_qtest, plus: label "lab", the "lab" fixture (the lab is up
# while it runs), LabSupport.h on the include path, ZELMORA_LAB in its
# environment, and the whole executable started inside lab host HOST (default
# "a", the console side; NONE runs it on the machine). AS_NOBODY runs it as
# uid 65534 there, from a copy in a temporary folder of that user's (the build
# tree may sit in a private home); COPY names other programs of the build that
# such a test runs, copied beside it with their file capabilities
# (lab::runnerCopy() in LabSupport.h finds them). Without root the program runs
# outside the lab and its lab cases skip.
function(zelmora_add_lab_test name)
    cmake_parse_arguments(L "AS_NOBODY" "HOST;TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;COPY" ${ARGN})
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
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${ZELMORA_LAB_ENV})
    if(NOT L_HOST STREQUAL "NONE")
        set(launcher ${ZELMORA_LAB_DIR}/lab-run.sh ${L_HOST})
        if(L_AS_NOBODY)
            list(APPEND launcher --nobody)
            foreach(t IN LISTS L_COPY)
                # The emulator takes no generator expressions: the program's
                # path is its target's folder and name.
                get_target_property(t_dir ${t} BINARY_DIR)
                list(APPEND launcher --copy ${t_dir}/${t})
                add_dependencies(${name} ${t})
            endforeach()
        endif()
        list(APPEND launcher --)
        # add_test() puts a target's CROSSCOMPILING_EMULATOR in front of its
        # command (CMake < 3.28 always does): the one hook that wraps a test
        # made by zelmora_add_qtest without changing that function.
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${launcher}")
    endif()
endfunction()
