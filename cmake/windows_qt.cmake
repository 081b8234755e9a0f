# The window in the Windows build: Qt built for MinGW by scripts/build-qt-mingw, used with the
# host Qt's moc, rcc and uic. VEXMOOR_QT_MINGW_PREFIX names that Qt; left empty, the cache of this
# checkout's options is asked for. Without one the window is left out and the engine, the
# command-line runner and their tests still build; VEXMOOR_WINDOWS_WINDOW says which it was.

set(VEXMOOR_QT_MINGW_PREFIX "" CACHE PATH
    "Qt built for MinGW (scripts/build-qt-mingw prints it); empty: this checkout's cache, if built")

set(vexmoor_qt_prefix "${VEXMOOR_QT_MINGW_PREFIX}")
if(NOT vexmoor_qt_prefix)
    # Asked on every configure: the cache may have been built (or removed) since the last one.
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-qt-mingw --check
                    OUTPUT_VARIABLE vexmoor_qt_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_VARIABLE vexmoor_qt_check_error ERROR_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE vexmoor_qt_check_result)
    if(NOT vexmoor_qt_check_result EQUAL 0)
        set(vexmoor_qt_prefix "")
        if(vexmoor_qt_check_error)
            message(STATUS "${vexmoor_qt_check_error}")
        endif()
    endif()
elseif(NOT EXISTS "${vexmoor_qt_prefix}/lib/cmake/Qt6/Qt6Config.cmake")
    message(FATAL_ERROR "VEXMOOR_QT_MINGW_PREFIX=${vexmoor_qt_prefix} holds no Qt 6 for MinGW")
endif()

if(NOT vexmoor_qt_prefix)
    unset(VEXMOOR_QT_MINGW_DIR CACHE)
    set(VEXMOOR_WINDOWS_WINDOW OFF)
    message(STATUS "No Qt for MinGW: vexmoor-drive.exe is left out of this build "
                   "(scripts/build-qt-mingw builds that Qt, then configure again)")
    return()
endif()
set(VEXMOOR_WINDOWS_WINDOW ON)
# Cached for scripts/package-windows --build-dir, which packages this Qt's files.
set(VEXMOOR_QT_MINGW_DIR "${vexmoor_qt_prefix}" CACHE INTERNAL "The Qt for MinGW of this build")
message(STATUS "Qt for MinGW: ${VEXMOOR_QT_MINGW_DIR}")

# The host Qt's tools: Debian keeps their CMake packages under lib/<multiarch>/cmake.
file(GLOB vexmoor_host_info LIST_DIRECTORIES true /usr/lib/*/cmake/Qt6HostInfo)
if(NOT vexmoor_host_info)
    message(FATAL_ERROR "The host Qt's tools are missing (qt6-base-dev); they build the Windows window")
endif()
list(GET vexmoor_host_info 0 vexmoor_host_info)
get_filename_component(vexmoor_host_cmake_dir "${vexmoor_host_info}" DIRECTORY)
set(QT_HOST_PATH /usr CACHE PATH "Prefix of the host Qt whose tools (moc, rcc, uic) run here")
set(QT_HOST_PATH_CMAKE_DIR "${vexmoor_host_cmake_dir}" CACHE PATH
    "CMake packages of the host Qt")

list(APPEND CMAKE_PREFIX_PATH "${VEXMOOR_QT_MINGW_DIR}")
list(APPEND CMAKE_FIND_ROOT_PATH "${VEXMOOR_QT_MINGW_DIR}")
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# Qt's DLLs use the MinGW runtime as DLLs too; what links Qt takes the same ones so that one C++
# runtime lives in the process (they ship beside the program). Directory-scoped: call it from the
# CMakeLists.txt of such a program.
macro(vexmoor_use_shared_mingw_runtime)
    foreach(flag -static-libstdc++ -static-libgcc -static)
        string(REPLACE "${flag}" "" CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS}")
    endforeach()
endmacro()

# The MinGW runtime DLLs that Qt and the window load, found where Debian's toolchain keeps them.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE vexmoor_libstdcxx_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                OUTPUT_VARIABLE vexmoor_winpthread_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${vexmoor_winpthread_dll}")
    set(vexmoor_winpthread_dll /usr/${VEXMOOR_MINGW_PREFIX}/lib/libwinpthread-1.dll)
endif()
get_filename_component(vexmoor_gcc_runtime_dir "${vexmoor_libstdcxx_dll}" DIRECTORY)
get_filename_component(vexmoor_pthread_runtime_dir "${vexmoor_winpthread_dll}" DIRECTORY)
set(VEXMOOR_MINGW_RUNTIME_DIRS "${vexmoor_gcc_runtime_dir}" "${vexmoor_pthread_runtime_dir}")
