# The Debian package: cpack -G DEB in the build folder. The program keeps every run-time path
# relative to its working directory, so the launcher (packaging/tovosoft) starts it in a folder of
# the user's own that links to the installed databases and catalogue.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/tovosoft DESTINATION bin)
install(TARGETS TovoSoft RUNTIME DESTINATION lib/tovosoft)
install(TARGETS tovo-drive-sim RUNTIME DESTINATION bin)
if(TARGET tovoctl)
    install(TARGETS tovoctl RUNTIME DESTINATION bin)
endif()
install(DIRECTORY ${TOVO_RUN_DIR}/DBFiles DESTINATION share/tovosoft FILES_MATCHING PATTERN "*.db")
install(FILES ${TOVO_RUN_DIR}/zh_CN.qm DESTINATION share/tovosoft)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tovosoft.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/quanzhiliubianpin.png DESTINATION share/pixmaps RENAME tovosoft.png)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/resources/ICONS-LICENSE DESTINATION share/doc/tovosoft)
# The user guides link their pictures as images/<language>/…, so the pictures go beside them.
install(FILES ${CMAKE_SOURCE_DIR}/docs/guide.en.md ${CMAKE_SOURCE_DIR}/docs/guide.zh_CN.md DESTINATION share/doc/tovosoft)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/images DESTINATION share/doc/tovosoft FILES_MATCHING PATTERN "*.png")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovosoft)
set(CPACK_PACKAGE_VENDOR TovoSoft)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Commissioning tool for Tovo variable-frequency drives over Modbus RTU")
set(CPACK_PACKAGE_DESCRIPTION "Gathers the drives of an installation into a project, shows and edits their \
parameters online or offline, watches their status, and backs up and restores their parameters, over \
one serial line with Modbus RTU. Includes tovoctl, a command line for scripts (read, write, backup, restore, compare, \
monitor, bus scan), and \
tovo-drive-sim, a virtual drive on a pseudo-terminal.")
set(CPACK_PACKAGE_CONTACT "TovoSoft developers")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The libraries come from dpkg-shlibdeps; the database plugin, which Qt loads at run time, is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt${TOVO_QT}sql${TOVO_QT}-sqlite, libqt${TOVO_QT}charts${TOVO_QT}")
# Qt's own texts in Chinese (the program runs without them, in English) and a font for Chinese.
if(TOVO_QT STREQUAL "6")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
else()
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qttranslations5-l10n, fonts-wqy-microhei | fonts-noto-cjk")
endif()
include(CPack)
