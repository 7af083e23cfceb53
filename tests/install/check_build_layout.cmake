cmake_minimum_required(VERSION 3.25)
# The MCP snippets name koravo-mcp beside the running koravo-voice: a build, like an installed copy, has
# the two executables side by side.
#   cmake -DVOICE=<koravo-voice> -DMCP=<koravo-mcp> -P check_build_layout.cmake
get_filename_component(voice_dir ${VOICE} DIRECTORY)
set(named ${voice_dir}/koravo-mcp)
if(NOT EXISTS ${named})
  message(FATAL_ERROR "the settings would name ${named}, which does not exist (the helper is ${MCP})")
endif()
file(REAL_PATH ${named} named_real)
file(REAL_PATH ${MCP} helper_real)
if(NOT named_real STREQUAL helper_real)
  message(FATAL_ERROR "${named} is not the helper built with the application (${MCP})")
endif()
