# Compiles one language's help into a CHM file. Run with cmake -P:
#   -DSRC_DIR=<help/en>  -DPROJECT_FILE=<vantor_enhelp.hhp>  -DSHOTS_DIR=<docs/screenshots>
#   -DSTAGE_DIR=<scratch folder>  -DOUT_FILE=<.../vantor_enhelp.chm>  -DCHARSET=<utf-8|windows-1251>
#   -DCHMCMD=<chmcmd>  [-DICONV=<iconv>]
# Screenshots that do not exist yet are left out of the pages (their paragraph is
# dropped) so a missing picture never breaks the build or shows as a broken image.
# Pages are kept in UTF-8 in the repository; a language whose help viewers expect
# its single-byte code page (Russian: windows-1251) is converted while staging.
cmake_minimum_required(VERSION 3.22)

foreach(v SRC_DIR PROJECT_FILE SHOTS_DIR STAGE_DIR OUT_FILE CHARSET CHMCMD)
    if(NOT DEFINED ${v})
        message(FATAL_ERROR "BuildHelp.cmake: ${v} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}/images")

file(GLOB sources LIST_DIRECTORIES false "${SRC_DIR}/*.html" "${SRC_DIR}/*.hhc" "${SRC_DIR}/*.hhk"
     "${SRC_DIR}/*.hhp" "${SRC_DIR}/*.css")
foreach(src IN LISTS sources)
    get_filename_component(name "${src}" NAME)
    file(READ "${src}" text)
    string(REGEX MATCHALL "images/[A-Za-z0-9_.-]+\\.png" refs "${text}")
    list(REMOVE_DUPLICATES refs)
    foreach(ref IN LISTS refs)
        string(REPLACE "images/" "" shot "${ref}")
        if(EXISTS "${SHOTS_DIR}/${shot}")
            file(COPY "${SHOTS_DIR}/${shot}" DESTINATION "${STAGE_DIR}/images")
        else()
            string(REPLACE "." "\\." pattern "${ref}")
            string(REGEX REPLACE "<p class=\"shot\"><img src=\"${pattern}\"[^>]*></p>\n?" "" text "${text}")
        endif()
    endforeach()
    if(NOT CHARSET STREQUAL "utf-8")
        string(REPLACE "charset=utf-8" "charset=${CHARSET}" text "${text}")
        file(WRITE "${STAGE_DIR}/${name}.utf8" "${text}")
        execute_process(COMMAND "${ICONV}" -f UTF-8 -t "${CHARSET}" "${STAGE_DIR}/${name}.utf8"
                        OUTPUT_FILE "${STAGE_DIR}/${name}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "cannot convert ${src} to ${CHARSET}")
        endif()
        file(REMOVE "${STAGE_DIR}/${name}.utf8")
    else()
        file(WRITE "${STAGE_DIR}/${name}" "${text}")
    endif()
endforeach()

get_filename_component(chm_name "${OUT_FILE}" NAME)
execute_process(COMMAND "${CHMCMD}" --verbosity 1 "${PROJECT_FILE}"
                WORKING_DIRECTORY "${STAGE_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS "${STAGE_DIR}/${chm_name}")
    message(FATAL_ERROR "chmcmd failed for ${PROJECT_FILE}:\n${out}")
endif()
# Beside, then rename: a half-written help file never replaces a good one.
get_filename_component(out_dir "${OUT_FILE}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
file(COPY_FILE "${STAGE_DIR}/${chm_name}" "${OUT_FILE}.part")
file(RENAME "${OUT_FILE}.part" "${OUT_FILE}")
