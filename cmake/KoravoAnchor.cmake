# A library folder may still be empty while its first files are being written; an empty source keeps
# the target valid until then.
function(koravo_ensure_sources var target)
  if(NOT ${var})
    set(_anchor ${CMAKE_CURRENT_BINARY_DIR}/${target}_anchor.cpp)
    file(WRITE ${_anchor} "// no sources yet\n")
    set(${var} ${_anchor} PARENT_SCOPE)
  endif()
endfunction()
