# Desktop program (Qt 6 Widgets): the velmora_gui library, the velmora program,
# and the desktop integration that `cmake --install` puts in place.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(X11)

add_library(velmora_gui STATIC
  app/AboutDialog.cpp
  app/DialogUnits.cpp
  app/DropPaths.cpp
  app/KeyLockState.cpp
  app/MainFrame.cpp
  app/QtFileChooser.cpp
  app/QtMessageBox.cpp
  app/VelmoraApp.cpp
  intake/WaitDialog.cpp
  listview/CatalogItemDelegate.cpp
  listview/CatalogModel.cpp
  listview/VelmoraView.cpp
  res/Resources.cpp
)
set_target_properties(velmora_gui PROPERTIES AUTOMOC ON)
target_include_directories(velmora_gui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmora_gui PUBLIC velmora_core Qt6::Widgets)
if(X11_FOUND AND X11_Xkb_FOUND)
  # The keyboard's lock indicators for the CAP, NUM and SCRL panes.
  target_compile_definitions(velmora_gui PRIVATE VELMORA_HAVE_X11=1)
  target_link_libraries(velmora_gui PRIVATE X11::X11)
endif()

add_executable(velmora app/main.cpp)
target_link_libraries(velmora PRIVATE velmora_gui)
install(TARGETS velmora RUNTIME DESTINATION bin)

# Icons for the desktop's icon theme, drawn from the same pictures as the program's.
add_executable(velmora_xpm_to_png res/XpmToPng.cpp res/Resources.cpp)
target_include_directories(velmora_xpm_to_png PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmora_xpm_to_png PRIVATE Qt6::Gui)
set(VELMORA_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
add_custom_command(
  OUTPUT ${VELMORA_ICON_DIR}/velmora-16.png ${VELMORA_ICON_DIR}/velmora-32.png
         ${VELMORA_ICON_DIR}/application-x-velmora-32.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_ICON_DIR}
  COMMAND velmora_xpm_to_png ${VELMORA_ICON_DIR}/velmora-16.png ${VELMORA_ICON_DIR}/velmora-32.png
          ${VELMORA_ICON_DIR}/application-x-velmora-32.png
  DEPENDS velmora_xpm_to_png
  COMMENT "Drawing the desktop icons")
add_custom_target(velmora_icons ALL
  DEPENDS ${VELMORA_ICON_DIR}/velmora-16.png ${VELMORA_ICON_DIR}/velmora-32.png
          ${VELMORA_ICON_DIR}/application-x-velmora-32.png)

include(GNUInstallDirs)
install(FILES res/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/velmora-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME velmora.xml)
install(FILES ${VELMORA_ICON_DIR}/velmora-16.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/16x16/apps RENAME velmora.png)
install(FILES ${VELMORA_ICON_DIR}/velmora-32.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME velmora.png)
install(FILES ${VELMORA_ICON_DIR}/application-x-velmora-32.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/mimetypes
        RENAME application-x-velmora.png)

if(VELMORA_BENCH)
  include(${CMAKE_CURRENT_SOURCE_DIR}/bench_gui.cmake)
endif()
