# The cross build for Windows finds CLI11 and GoogleTest in V4_WINDOWS_DEPS, which
# scripts/stage-windows-deps fills; configuring stages them there first when they are missing,
# so a fresh tree needs nothing but the packages scripts/bootstrap --windows installs.
if(NOT V4_WINDOWS_DEPS)
  set(V4_WINDOWS_DEPS ${PROJECT_BINARY_DIR}/windows-deps)
endif()
set(V4_WINDOWS_DEPS ${V4_WINDOWS_DEPS} CACHE PATH "Folder of the staged CLI11 and GoogleTest")

set(stage_arguments ${V4_WINDOWS_DEPS})
set(staged ${V4_WINDOWS_DEPS}/share/cmake/CLI11/CLI11Config.cmake
           ${V4_WINDOWS_DEPS}/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake)
if(V4_BUILD_TESTS)
  list(APPEND stage_arguments --googletest)
  list(APPEND staged ${V4_WINDOWS_DEPS}/googletest.staged)
endif()
foreach(file IN LISTS staged)
  if(NOT EXISTS ${file})
    message(STATUS "Staging CLI11 and GoogleTest for Windows in ${V4_WINDOWS_DEPS}")
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/stage-windows-deps ${stage_arguments}
                    RESULT_VARIABLE stage_result)
    if(NOT stage_result EQUAL 0)
      message(FATAL_ERROR "scripts/stage-windows-deps failed")
    endif()
    break()
  endif()
endforeach()
list(APPEND CMAKE_FIND_ROOT_PATH ${V4_WINDOWS_DEPS})

# Windows 10 and later; wide-character Win32 calls throughout.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
