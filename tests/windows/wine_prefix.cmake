# Fixtures of the Windows tests. ACTION=start boots the build tree's Wine prefix when it is new
# and starts a persistent wine server, so the test program does not pay for a server start of
# its own; ACTION=stop ends that server (and what runs under it).
#   cmake -DACTION=start|stop -DWINE=... -DWINESERVER=... -DPREFIX=... -P wine_prefix.cmake
# Every command writes to a log file: the server and the services Wine starts outlive the
# command, and would keep an output pipe of CTest open until they end.
foreach(required WINE WINESERVER PREFIX)
    if(NOT ${required})
        message(FATAL_ERROR "wine_prefix: ${required} is not set (is Wine installed?)")
    endif()
endforeach()

if(ACTION STREQUAL "stop")
    # Exit code 1: no server was running, which is the state wanted.
    execute_process(COMMAND ${WINESERVER} -k RESULT_VARIABLE stopped)
    if(NOT stopped EQUAL 0 AND NOT stopped EQUAL 1)
        message(FATAL_ERROR "wineserver -k failed (${stopped})")
    endif()
    return()
endif()

set(log "${PREFIX}-start.log")
file(WRITE "${log}" "")

function(run_logged what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result INPUT_FILE /dev/null
                    OUTPUT_FILE "${log}.step" ERROR_FILE "${log}.step")
    file(READ "${log}.step" output)
    file(APPEND "${log}" "$ ${ARGN}\n${output}")
    set(result ${result} PARENT_SCOPE)
    if(NOT result EQUAL 0 AND NOT (what STREQUAL "server" AND result EQUAL 2))
        message(FATAL_ERROR "${what} failed (${result}):\n${output}")
    endif()
endfunction()

# The server first, so that everything after it (wineboot included) uses this one.
file(MAKE_DIRECTORY "${PREFIX}")
# Exit code 2: a server for this prefix is already running, which is as good.
run_logged(server ${WINESERVER} -p)
if(NOT EXISTS "${PREFIX}/system.reg")
    message(STATUS "Booting a new Wine prefix in ${PREFIX}")
    run_logged(wineboot ${WINE} wineboot --init)
endif()
# Brings up the prefix's services once, before the test program.
run_logged(cmd ${WINE} cmd /c exit 0)
