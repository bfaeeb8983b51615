# Installs the build into an empty prefix and checks the tree holds exactly the program, its
# desktop entry and its icons, that the entry passes desktop-file-validate and names the
# installed program and icon, and that each icon has the size of its folder.
# Arguments: -DBUILD_DIR=<build tree> -DPREFIX=<empty folder to install into>
#            -DVALIDATE=<desktop-file-validate>
cmake_minimum_required(VERSION 3.22)
set(sizes 16 32 48 64 128 256)
set(expected bin/UlvoGyrafold share/applications/UlvoGyrafold.desktop)
foreach(size ${sizes})
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/UlvoGyrafold.png)
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " got "${installed}")
  string(REPLACE ";" "\n  " want "${expected}")
  message(FATAL_ERROR "installed:\n  ${got}\nexpected:\n  ${want}")
endif()

execute_process(COMMAND test -x "${PREFIX}/bin/UlvoGyrafold" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "bin/UlvoGyrafold is not executable")
endif()

set(entry "${PREFIX}/share/applications/UlvoGyrafold.desktop")
execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate (${rc}):\n${out}")
endif()
file(STRINGS "${entry}" lines)
foreach(line "Name=ULVO Content Driver" "Categories=AudioVideo;" "Exec=UlvoGyrafold" "Icon=UlvoGyrafold"
             "Type=Application")
  if(NOT line IN_LIST lines)
    message(FATAL_ERROR "the desktop entry lacks the line \"${line}\"")
  endif()
endforeach()

# A PNG's width and height are the two 32-bit big-endian numbers at byte 16.
foreach(size ${sizes})
  file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/UlvoGyrafold.png" head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 32 16 dimensions)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "the ${size}x${size} icon is no PNG")
  endif()
  string(SUBSTRING "${dimensions}" 0 8 w)
  string(SUBSTRING "${dimensions}" 8 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  if(NOT w EQUAL size OR NOT h EQUAL size)
    message(FATAL_ERROR "the ${size}x${size} icon is ${w}x${h}")
  endif()
endforeach()
