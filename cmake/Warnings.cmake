# Warnings for our own targets only.
function(zad_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  zad_autogen_tracks_sources(${target})
endfunction()

# Sources of a folder, found by pattern so that adding a file needs no edit here.
function(zad_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# Qt's moc step of a target reruns only when the files it saw last time change, so a header with Q_OBJECT
# that arrives in a later build is missed ("undefined reference to vtable"). When the target's list of sources
# changes (the globs above reconfigure the build when files come or go), the step's stamp is removed so that
# it runs again.
function(zad_autogen_tracks_sources target)
  get_target_property(_srcs ${target} SOURCES)
  string(REPLACE ";" "\n" _content "${_srcs}\n")
  set(_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  set(_old "")
  if(EXISTS "${_list}")
    file(READ "${_list}" _old)
  endif()
  if(NOT _old STREQUAL _content)
    file(WRITE "${_list}" "${_content}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()
