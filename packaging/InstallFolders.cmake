# Which folders an install makes, so the uninstall target removes them again
# and nothing else. Included first: its install code runs before every file is
# installed and notes the destination folders missing then; the code added by
# divaro_record_install_folders() runs last and writes the ones that now exist
# beside the install manifest (install_folders.txt). A folder not listed here
# is never removed.
set(divaro_install_folders
  ${CMAKE_INSTALL_BINDIR}
  ${CMAKE_INSTALL_DATADIR}/applications
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  ${CMAKE_INSTALL_DATADIR}/metainfo
  ${CMAKE_INSTALL_MANDIR}/man1
  ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  ${CMAKE_INSTALL_DATADIR}/doc/divaro
  ${CMAKE_INSTALL_DATADIR}/divaro/translations)
foreach(size 16 22 24 32 48 64 128 256 512)
  list(APPEND divaro_install_folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

install(CODE "
  set(divaro_new_folders \"\")
  set(divaro_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  foreach(folder ${divaro_install_folders})
    set(path \"\${divaro_root}/\${folder}\")
    while(NOT IS_DIRECTORY \"\${path}\" AND NOT path STREQUAL divaro_root)
      list(APPEND divaro_new_folders \"\${path}\")
      get_filename_component(path \"\${path}\" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES divaro_new_folders)
")

function(divaro_record_install_folders)
  install(CODE "
    if(CMAKE_INSTALL_COMPONENT)
      set(divaro_record \"${CMAKE_BINARY_DIR}/install_folders_\${CMAKE_INSTALL_COMPONENT}.txt\")
    else()
      set(divaro_record \"${CMAKE_BINARY_DIR}/install_folders.txt\")
    endif()
    set(divaro_made \"\")
    foreach(folder IN LISTS divaro_new_folders)
      if(IS_DIRECTORY \"\${folder}\")
        string(APPEND divaro_made \"\${folder}\\n\")
      endif()
    endforeach()
    file(WRITE \"\${divaro_record}\" \"\${divaro_made}\")
  ")
endfunction()
