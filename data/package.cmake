# `cpack -G DEB` in a build folder makes zun_VERSION_ARCH.deb of what
# `cmake --install` installs. dpkg-shlibdeps finds the libraries the programs
# link (Qt 6, libsndfile, and whatever else they come to need); the rest are
# what Qt loads at run time and the tools that register the desktop entry,
# the file type and the icon.
set(CPACK_PACKAGE_NAME zun)
set(CPACK_PACKAGE_VENDOR "the Zun developers")
set(CPACK_PACKAGE_CONTACT "the Zun developers <zun@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "modular software sound synthesizer")
set(CPACK_PACKAGE_DESCRIPTION
    "Zun computes a patch of signal modules (oscillators, envelopes, filters, score players, physical models)\n\
whose settings are expressions, sample by sample, into a sound file. It has a window to build patches\n\
and hear them (zun), a renderer for the command line (zun-render), a live player (zun-live) and an LV2\n\
instrument plugin (zun.lv2) that plays a patch inside a DAW.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY zun)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET zun_window)
  # The X11 platform and the image formats Qt loads as plugins.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
endif()
include(CPack)
