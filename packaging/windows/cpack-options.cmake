# Per-generator settings, read by CPack for each generator it runs.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "quillora-${CPACK_PACKAGE_VERSION}-win64-portable")
endif()
