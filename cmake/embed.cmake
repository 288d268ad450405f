# quillora_embed_blobs(TARGET <target> [RESOURCES <output variable>])
#
# Builds the blobs of cmake/blob_table.cmake into <target>:
#   generated/blob_ids.h     the enum BlobId and which ids are resources
#   linked_blobs.S           the linked bytes (the assembler's .incbin), each
#                            followed by one NUL so text reads as a C string
#   linked_blobs.cpp         linkedBlob(BlobId): the linked bytes by id
#   quillora.rc (Windows)    the ICON and RCDATA resources, the manifest and the
#                            version resource (cmake/version_info.rc.in);
#                            its path is put in the RESOURCES variable
# Linux links every blob; Windows links the scripts and carries the rest as
# resources of the executable.
include(${CMAKE_CURRENT_LIST_DIR}/blob_table.cmake)

function(quillora_embed_blobs)
  cmake_parse_arguments(ARG "" "TARGET;RESOURCES" "" ${ARGN})
  if(WIN32)
    set(asm ".section .rdata,\"dr\"\n")
    set(trailer "")
  else()
    set(asm ".section .rodata\n")
    set(trailer ".section .note.GNU-stack,\"\",@progbits\n")
  endif()
  set(enum "")
  set(resource_cases "")
  set(externs "")
  set(cases "")
  set(rc "#include <winuser.h>\n\n")
  set(linked_files "")
  set(resource_files "")
  list(LENGTH QUILLORA_BLOB_TABLE count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 4)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    math(EXPR l "${i} + 3")
    list(GET QUILLORA_BLOB_TABLE ${i} name)
    list(GET QUILLORA_BLOB_TABLE ${j} id)
    list(GET QUILLORA_BLOB_TABLE ${k} kind)
    list(GET QUILLORA_BLOB_TABLE ${l} file)
    if(file MATCHES "^generated/")
      # Made by the build: listed as a source, so its rule runs before the
      # linked bytes are assembled.
      set(file "${PROJECT_BINARY_DIR}/${file}")
      target_sources(${ARG_TARGET} PRIVATE "${file}")
    else()
      set(file "${PROJECT_SOURCE_DIR}/${file}")
    endif()
    string(APPEND enum "    ${name} = ${id},\n")
    if(NOT kind STREQUAL "script")
      string(APPEND resource_cases "    case ${name}:\n")
    endif()
    if(WIN32 AND kind STREQUAL "icon")
      string(APPEND rc "${id} ICON \"${file}\"\n")
      list(APPEND resource_files "${file}")
    elseif(WIN32 AND kind STREQUAL "data")
      string(APPEND rc "${id} RCDATA \"${file}\"\n")
      list(APPEND resource_files "${file}")
    else()
      list(APPEND linked_files "${file}")
      set(symbol "quillora_blob_${id}")
      string(APPEND asm ".global ${symbol}_start\n.global ${symbol}_end\n.balign 16\n${symbol}_start:\n.incbin \"${file}\"\n${symbol}_end:\n.byte 0\n")
      string(APPEND externs "extern \"C\" const unsigned char ${symbol}_start[];\nextern \"C\" const unsigned char ${symbol}_end[];\n")
      string(APPEND cases "    case ${name}: return {${symbol}_start, static_cast<std::size_t>(${symbol}_end - ${symbol}_start)};\n")
    endif()
  endforeach()
  string(APPEND asm "${trailer}")

  set(out "${PROJECT_BINARY_DIR}/generated")
  file(CONFIGURE OUTPUT "${out}/blob_ids.h" CONTENT "// Made by cmake/embed.cmake from cmake/blob_table.cmake.
#pragma once

enum BlobId : int {
${enum}};

// Resources are the blobs Windows carries as resources (icons, game data);
// scripts are not.
constexpr bool isResourceBlob(int id) {
    switch (id) {
${resource_cases}        return true;
    default:
        return false;
    }
}
" @ONLY)
  file(CONFIGURE OUTPUT "${out}/linked_blobs.cpp" CONTENT "// Made by cmake/embed.cmake from cmake/blob_table.cmake.
#include <cstddef>
#include <span>

#include \"blob_ids.h\"

${externs}
std::span<const unsigned char> linkedBlob(BlobId id) {
    switch (id) {
${cases}    default: return {};
    }
}
" @ONLY)
  file(CONFIGURE OUTPUT "${out}/linked_blobs.S" CONTENT "${asm}" @ONLY)
  set_source_files_properties("${out}/linked_blobs.S" PROPERTIES OBJECT_DEPENDS "${linked_files}")
  target_sources(${ARG_TARGET} PRIVATE "${out}/linked_blobs.S" "${out}/linked_blobs.cpp")
  if(WIN32)
    string(APPEND rc "\nCREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${PROJECT_SOURCE_DIR}/assets/quillora.manifest\"\n")
    # The version resource, its numbers from the project's version.
    file(READ "${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in" version_info)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in")
    string(APPEND rc "${version_info}")
    file(CONFIGURE OUTPUT "${out}/quillora.rc" CONTENT "${rc}" @ONLY)
    set_source_files_properties("${out}/quillora.rc" PROPERTIES
      OBJECT_DEPENDS "${resource_files};${PROJECT_SOURCE_DIR}/assets/quillora.manifest;${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in")
    set(${ARG_RESOURCES} "${out}/quillora.rc" PARENT_SCOPE)
  endif()
endfunction()
