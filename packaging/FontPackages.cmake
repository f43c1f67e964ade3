# The fonts the package recommends: names come in every script, and
# fontconfig finds a face for each letter among the fonts installed.
#   fonts-noto-core         the scripts of Unicode's common languages besides
#                           CJK: Latin, Greek, Cyrillic, Arabic, Hebrew,
#                           Armenian, Georgian, Ethiopic, Devanagari, Bengali,
#                           Gurmukhi, Gujarati, Oriya, Tamil, Telugu, Kannada,
#                           Malayalam, Sinhala, Thai, Lao, Khmer, Myanmar...
#   fonts-noto-cjk          Japanese, Chinese and Korean, each in its own forms
#   fonts-noto-color-emoji  emoji in colour
#   fonts-symbola           the symbol blocks, and the pictures of the
#                           control characters a name may hold
# The display tests draw with exactly these (tests/display/tests.cmake), and
# tools/install-deps installs them.
set(BRISOLA_RECOMMENDED_FONTS fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fonts-symbola)
