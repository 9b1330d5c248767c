// make_music OUTPUT.XM: composes the show's music and writes it as an XM module.
#include "music.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_music OUTPUT.XM\n");
        return 2;
    }
    make_music::Composition c = make_music::compose();
    if (!xm_writer::writeXmFile(c.song, argv[1])) {
        std::fprintf(stderr, "make_music: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
