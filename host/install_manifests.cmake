# Run at install time: writes the browsers' native-messaging manifests, which name the host where
# it is being installed and the extensions allowed to start it, into each browser's system folder.
set(host_path "${CMAKE_INSTALL_PREFIX}/bin/velmora_host")

function(write_manifest file allowed_key allowed)
  string(JOIN "\",\n    \"" entries ${allowed})
  file(WRITE "${file}" "{\n  \"name\": \"${HOST_NAME}\",\n  \"description\": \"Velmora\",\n"
                       "  \"path\": \"${host_path}\",\n  \"type\": \"stdio\",\n"
                       "  \"${allowed_key}\": [\n    \"${entries}\"\n  ]\n}\n")
endfunction()

if(CHROMIUM_IDS)
  set(origins "")
  foreach(id IN LISTS CHROMIUM_IDS)
    list(APPEND origins "chrome-extension://${id}/")
  endforeach()
  write_manifest("${MANIFEST_OUTPUT}/chromium/${HOST_NAME}.json" allowed_origins "${origins}")
  foreach(dir IN LISTS CHROMIUM_DIRS)
    file(INSTALL "${MANIFEST_OUTPUT}/chromium/${HOST_NAME}.json" DESTINATION "${dir}")
  endforeach()
endif()

if(FIREFOX_ID)
  write_manifest("${MANIFEST_OUTPUT}/firefox/${HOST_NAME}.json" allowed_extensions "${FIREFOX_ID}")
  foreach(dir IN LISTS FIREFOX_DIRS)
    file(INSTALL "${MANIFEST_OUTPUT}/firefox/${HOST_NAME}.json" DESTINATION "${dir}")
  endforeach()
endif()
