# quillora_script_from_parts(LIST <list file> OUTPUT <script>)
#
# Makes <script> at build time by joining the files named in <list file>, one
# name a line relative to the list's folder, in that order (blank lines and
# lines starting with # are skipped; page/hook/assemble.mjs reads the list the
# same way). An edit to the list, to a file in it or to this file makes the
# script again; the script must stay ASCII, since it is embedded as text.
#
# Run with cmake -DLIST=<list file> -DOUTPUT=<script> -P this file, it does the
# joining itself.
set(QUILLORA_SCRIPT_PARTS_TOOL ${CMAKE_CURRENT_LIST_FILE})

function(quillora_read_script_parts list out)
  get_filename_component(folder ${list} DIRECTORY)
  file(STRINGS ${list} lines)
  set(parts "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    list(APPEND parts ${folder}/${line})
  endforeach()
  set(${out} ${parts} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quillora_read_script_parts(${LIST} parts)
  set(script "")
  foreach(part IN LISTS parts)
    file(READ ${part} text)
    if(text MATCHES "[^\t\n\r -~]")
      message(FATAL_ERROR "${part} holds a character outside ASCII")
    endif()
    string(APPEND script "${text}")
  endforeach()
  file(WRITE ${OUTPUT} "${script}")
  return()
endif()

function(quillora_script_from_parts)
  cmake_parse_arguments(ARG "" "LIST;OUTPUT" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_LIST})
  quillora_read_script_parts(${ARG_LIST} parts)
  file(RELATIVE_PATH name ${PROJECT_BINARY_DIR} ${ARG_OUTPUT})
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DLIST=${ARG_LIST} -DOUTPUT=${ARG_OUTPUT} -P ${QUILLORA_SCRIPT_PARTS_TOOL}
    DEPENDS ${ARG_LIST} ${parts} ${QUILLORA_SCRIPT_PARTS_TOOL}
    COMMENT "Joining ${name}"
    VERBATIM)
endfunction()
