# The third-party libraries of the Windows build: static OpenSSL, libcurl, SQLite, utf8proc, expat and
# nlohmann-json's headers, made by scripts/build-windows-libs in a cache folder. CMAKE_PREFIX_PATH
# names that folder (and, for the window, a Qt built for MinGW); without it the cache of this
# checkout's options is asked for. The toolchain searches only below its find roots, so every
# prefix becomes one.

if(NOT CMAKE_PREFIX_PATH)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-windows-libs --check
                    OUTPUT_VARIABLE vexmoor_windows_libs OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE vexmoor_windows_libs_result)
    if(NOT vexmoor_windows_libs_result EQUAL 0)
        message(FATAL_ERROR "The Windows libraries are not built: run scripts/build-windows-libs "
                            "and pass the folder it prints as CMAKE_PREFIX_PATH.")
    endif()
    set(CMAKE_PREFIX_PATH ${vexmoor_windows_libs} CACHE STRING
        "Prefixes of the libraries built for Windows" FORCE)
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})

# Another cache folder (new versions, new options): what was found in the old one is looked for
# again, so the build never links a mix of the two.
if(DEFINED VEXMOOR_WINDOWS_PREFIXES_USED AND
   NOT VEXMOOR_WINDOWS_PREFIXES_USED STREQUAL "${CMAKE_PREFIX_PATH}")
    foreach(variable OPENSSL_INCLUDE_DIR OPENSSL_CRYPTO_LIBRARY OPENSSL_SSL_LIBRARY CURL_DIR
                     SQLite3_INCLUDE_DIR SQLite3_LIBRARY nlohmann_json_DIR
                     VEXMOOR_UTF8PROC_INCLUDE_DIR VEXMOOR_UTF8PROC_LIBRARY
                     VEXMOOR_EXPAT_INCLUDE_DIR VEXMOOR_EXPAT_LIBRARY)
        unset(${variable} CACHE)
    endforeach()
endif()
set(VEXMOOR_WINDOWS_PREFIXES_USED "${CMAKE_PREFIX_PATH}" CACHE INTERNAL "")

find_package(Threads REQUIRED)
set(OPENSSL_USE_STATIC_LIBS ON)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED CONFIG)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

find_path(VEXMOOR_UTF8PROC_INCLUDE_DIR utf8proc.h REQUIRED)
find_library(VEXMOOR_UTF8PROC_LIBRARY NAMES utf8proc REQUIRED)
add_library(vexmoor_utf8proc INTERFACE)
target_include_directories(vexmoor_utf8proc INTERFACE ${VEXMOOR_UTF8PROC_INCLUDE_DIR})
target_link_libraries(vexmoor_utf8proc INTERFACE ${VEXMOOR_UTF8PROC_LIBRARY})
# The library is static: its header must not ask for DLL imports.
target_compile_definitions(vexmoor_utf8proc INTERFACE UTF8PROC_STATIC)

find_path(VEXMOOR_EXPAT_INCLUDE_DIR expat.h REQUIRED)
find_library(VEXMOOR_EXPAT_LIBRARY NAMES expat libexpat REQUIRED)
add_library(EXPAT::EXPAT INTERFACE IMPORTED)
target_include_directories(EXPAT::EXPAT INTERFACE ${VEXMOOR_EXPAT_INCLUDE_DIR})
target_link_libraries(EXPAT::EXPAT INTERFACE ${VEXMOOR_EXPAT_LIBRARY})
# The library is static: its header must not ask for DLL imports.
target_compile_definitions(EXPAT::EXPAT INTERFACE XML_STATIC)
