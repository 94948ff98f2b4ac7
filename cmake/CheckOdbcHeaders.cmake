# Fails when an ODBC header reaches a source outside core/db, directly or
# through a header that includes one: unixODBC's headers define HWND, DWORD
# and the SQL_* macros, which would leak into every layer above.
# Run as: cmake -DSOURCE_DIR=<tree> -P CheckOdbcHeaders.cmake
#
# The tests' own ODBC client (tests/support/odbc_client.*) talks to the
# sandbox below the component on purpose, so it and its users are exempt.

cmake_minimum_required(VERSION 3.25)

set(odbc_system_header "#include[ \t]*<(sql|sqlext|sqltypes|sqlucode|odbcinst|odbcinstext)\\.h>")
set(exempt tests/support/odbc_client.h tests/support/odbc_client.cpp)

# Every source of the tree, build folders (those holding a CMakeCache.txt)
# left out.
file(GLOB top RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/*)
set(files)
foreach(entry IN LISTS top)
  if(entry MATCHES "^\\." OR EXISTS ${SOURCE_DIR}/${entry}/CMakeCache.txt OR NOT IS_DIRECTORY ${SOURCE_DIR}/${entry})
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${entry}/*.h ${SOURCE_DIR}/${entry}/*.cpp)
  list(APPEND files ${found})
endforeach()
list(REMOVE_ITEM files ${exempt})

foreach(file IN LISTS files)
  file(STRINGS ${SOURCE_DIR}/${file} includes_${file} REGEX "^[ \t]*#[ \t]*include")
endforeach()

# The headers that bring an ODBC header with them, to a fixed point.
set(bearing)
set(grown TRUE)
while(grown)
  set(grown FALSE)
  foreach(file IN LISTS files)
    if(NOT file MATCHES "\\.h$" OR file IN_LIST bearing)
      continue()
    endif()
    foreach(line IN LISTS includes_${file})
      string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
      if(line MATCHES "${odbc_system_header}" OR (quoted AND CMAKE_MATCH_1 IN_LIST bearing))
        list(APPEND bearing ${file})
        set(grown TRUE)
        break()
      endif()
    endforeach()
  endforeach()
endwhile()

set(offenders)
foreach(file IN LISTS files)
  if(file MATCHES "^core/db/")
    continue()
  endif()
  foreach(line IN LISTS includes_${file})
    string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
    if(line MATCHES "${odbc_system_header}" OR (quoted AND CMAKE_MATCH_1 IN_LIST bearing))
      list(APPEND offenders "${file}: ${line}")
    endif()
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " listing)
  message(FATAL_ERROR "ODBC headers outside core/db:\n  ${listing}")
endif()
list(LENGTH files count)
message(STATUS "${count} sources checked; ODBC headers stay inside core/db")
