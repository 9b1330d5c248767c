# The 8x16 console fonts the text screen is drawn with, in the order they are tried: Debian's
# console-setup (Lat15-VGA16) and kbd. The native programs look for them at run time; the web
# build packs the first one it finds.
set(SKV_CONSOLE_FONTS
    /usr/share/consolefonts/Lat15-VGA16.psf.gz
    /usr/share/kbd/consolefonts/default8x16.psf.gz
    /usr/share/consolefonts/Lat15-Fixed16.psf.gz)
# As one C string for the program, the paths separated by ';'.
string(REPLACE ";" "\\;" SKV_CONSOLE_FONTS_C "${SKV_CONSOLE_FONTS}")
