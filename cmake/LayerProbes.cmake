# The arrows the build draws, checked: each row includes a header from a
# library whose folder must not reach it, and must fail to find it; the
# allowed rows show that the probe itself compiles what it may.
#            name                    target whose include path is used  header
set(brisola_forbidden_includes
  winapi_framework       brisola_winapi        platform/framework/CString.h
  framework_fltk         brisola_framework     platform/fltk/FltkDisplay.h
  framework_mci          brisola_framework     platform/mci/Mci.h
  mci_framework          brisola_mci           platform/framework/CString.h
  mci_audio              brisola_mci           platform/audio/WaveAudioDevice.h
  audio_framework        brisola_audio_objects platform/framework/CString.h
  audio_fltk             brisola_audio_objects platform/fltk/FltkDisplay.h
  fltk_audio             brisola_fltk          platform/audio/AudioOutput.h
  fltk_mci               brisola_fltk          platform/mci/Mci.h
  res_framework          brisola_res           platform/framework/CString.h
  sample_audio           brisola_sample        platform/audio/WaveAudioDevice.h
  browser_fltk           brisola_browser       platform/fltk/FltkDisplay.h
  ui_fltk                brisola_ui            platform/fltk/FltkDisplay.h
  ui_audio               brisola_ui            platform/audio/AudioOutput.h
  app_fltk               brisola_app           platform/fltk/FltkSupport.h
  a11y_fltk              brisola_a11y          platform/fltk/FltkDisplay.h
  ui_a11y                brisola_ui            platform/a11y/AccessibleTree.h
  fltk_a11y              brisola_fltk          platform/a11y/AccessibleTree.h
  framework_session      brisola_framework     platform/session/PortalSaveDialog.h
  winapi_session         brisola_winapi        platform/session/GlibSleep.h
  session_a11y           brisola_session       platform/a11y/AccessibleTree.h
  session_fltk           brisola_session       platform/fltk/FltkDisplay.h
  ui_session             brisola_ui            platform/session/PortalSaveDialog.h
)
set(brisola_allowed_includes
  framework_winapi       brisola_framework     platform/winapi/WinTypes.h
  audio_mci              brisola_audio_objects platform/mci/WaveDevice.h
  fltk_framework         brisola_fltk          platform/framework/Display.h
  ui_framework           brisola_ui            platform/framework/CDialog.h
  a11y_winapi            brisola_a11y          platform/winapi/Window.h
  a11y_session           brisola_a11y          platform/session/GlibSleep.h
  session_framework      brisola_session       platform/framework/DesktopSaveDialog.h
)
foreach(kind forbidden allowed)
  set(rows ${brisola_${kind}_includes})
  list(LENGTH rows n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET rows ${i} name)
    list(GET rows ${j} target)
    list(GET rows ${k} header)
    if(kind STREQUAL "allowed")
      brisola_layer_probe(${kind}.${name} ${target} ${header} ALLOWED)
    else()
      brisola_layer_probe(${kind}.${name} ${target} ${header})
    endif()
  endforeach()
endforeach()
