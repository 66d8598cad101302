# Run by `cmake --install`: writes the menu entry for the prefix being installed
# to. Its Exec names the installed program by its full path, as the prefix's bin/
# (/opt/pellomar-kit/bin, say) is seldom on PATH and a launcher refuses an entry
# whose program it cannot find there. Set before this runs: pellomar_entry_template
# (the entry with @PELLOMAR_ENTRY_EXEC@) and pellomar_entry_work (a folder to write in).
set(program "${CMAKE_INSTALL_PREFIX}/bin/pellomar-kit")
# Quoted, the path may hold spaces. A quote, backquote, dollar or backslash
# would need the entry's two layers of escapes, and a percent sign its field
# code escape, which GIO does not undo when it looks for the program before
# starting it: such a prefix is refused.
if(program MATCHES "[\"`$\\\\%]")
  message(FATAL_ERROR "The install prefix ${CMAKE_INSTALL_PREFIX} holds a character a menu entry cannot name: "
                      "one of \" ` $ \\ %. Choose another prefix.")
endif()
set(PELLOMAR_ENTRY_EXEC "\"${program}\"")
configure_file("${pellomar_entry_template}" "${pellomar_entry_work}/org.pellomar.Kit.desktop" @ONLY)
file(INSTALL "${pellomar_entry_work}/org.pellomar.Kit.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
