# cmake -DSQLITE3=<sqlite3> -DOUTPUT=<file.db> -DSOURCES=<a.sql|b.sql|...> -P build_db.cmake
# Feeds the SQL files, in order and as one transaction, to the sqlite3 shell. The database is
# built beside its final name and moved there only when every statement and check passed, so a
# broken source never leaves a half-built database in the run directory.
string(REPLACE "|" ";" SOURCES "${SOURCES}")
set(script "PRAGMA foreign_keys = ON;\nBEGIN;\n")
foreach(source IN LISTS SOURCES)
    file(READ "${source}" text)
    string(APPEND script "${text}\n")
endforeach()
string(APPEND script "COMMIT;\n")

set(partial "${OUTPUT}.partial")
file(REMOVE "${partial}" "${partial}.sql")
file(WRITE "${partial}.sql" "${script}")
execute_process(COMMAND "${SQLITE3}" -bail "${partial}"
    INPUT_FILE "${partial}.sql"
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
file(REMOVE "${partial}.sql")
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    file(REMOVE "${partial}")
    message(FATAL_ERROR "Building ${OUTPUT} failed (${result}): ${errors}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
