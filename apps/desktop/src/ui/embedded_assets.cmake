# The SVG assets compiled into orvix_desktop_lib as uncompressed Qt resources under ":/orvix/".
# The Lucide icons are fetched at build set-up from the pinned npm package (tools/make-lucide-icons
# checks its SHA-256); the hang-up handset and the mascot are ours and live beside this file.
set(_lucide_icons
  bell-ring captions check chevron-left chevron-right circle-dot copy download ellipsis house link
  log-in log-out mail panel-right pause play pencil phone trash-2 upload user users maximize-2 mic
  monitor app-window move-diagonal-2 mic-off minimize-2 monitor-off monitor-up moon phone-off plus
  settings user-plus video video-off x zap)
set(_assets_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded-assets)
set(_fetched)
foreach(name ${_lucide_icons})
  list(APPEND _fetched ${_assets_dir}/icons/${name}.svg)
endforeach()
add_custom_command(OUTPUT ${_fetched}
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-lucide-icons ${_assets_dir}/icons ${_lucide_icons}
  DEPENDS tools/make-lucide-icons
  COMMENT "Fetching the Lucide icons"
  VERBATIM)
set(_own_assets ${_assets_dir}/icons/phone-down.svg ${_assets_dir}/vorq.svg)
configure_file(src/ui/assets/phone-down.svg ${_assets_dir}/icons/phone-down.svg COPYONLY)
configure_file(src/ui/assets/vorq.svg ${_assets_dir}/vorq.svg COPYONLY)
set_source_files_properties(${_fetched} PROPERTIES GENERATED TRUE)
qt_add_resources(orvix_desktop_lib orvix_embedded_assets
  PREFIX "/orvix"
  BASE ${_assets_dir}
  FILES ${_fetched} ${_own_assets}
  OPTIONS --no-compress)
