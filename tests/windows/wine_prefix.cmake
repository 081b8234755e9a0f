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
                    OUTPUT_FILE "${log}.step" ERROR_FILE "${log}.step" TIMEOUT 300)
    file(READ "${log}.step" output)
    file(APPEND "${log}" "$ ${ARGN}\n${output}")
    set(result ${result} PARENT_SCOPE)
    if(NOT result EQUAL 0 AND NOT (what STREQUAL "server" AND result EQUAL 2))
        message(FATAL_ERROR "${what} failed (${result}):\n${output}")
    endif()
endfunction()

# A new prefix is booted under a server of its own, and the fixture waits until that server has
# ended: then every process the boot started (the service manager, the device and Plug and Play
# services, the desktop) has finished and the prefix is written out whole. Booted under the
# persistent server instead, the first start went on with a second boot and a second service
# manager still starting while the first test programs ran; a later start has none of that.
file(MAKE_DIRECTORY "${PREFIX}")
if(NOT EXISTS "${PREFIX}/system.reg")
    message(STATUS "Booting a new Wine prefix in ${PREFIX}")
    # A server left by an interrupted start would keep "wineserver -w" waiting for ever.
    execute_process(COMMAND ${WINESERVER} -k RESULT_VARIABLE ignored ERROR_QUIET)
    run_logged(wineboot ${WINE} wineboot --init)
    run_logged(settle ${WINESERVER} -w)
endif()
# Exit code 2: a server for this prefix is already running, which is as good.
run_logged(server ${WINESERVER} -p)
# The session's one boot: brings up the prefix's services before the first test program, and
# waits for them.
run_logged(cmd ${WINE} cmd /c exit 0)
