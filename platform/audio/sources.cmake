list(APPEND AUDIO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelMixer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FfmpegDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NullAudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseAudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RateConverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SdlAudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveAudioDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveAudioModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveFileDecoder.cpp
)
