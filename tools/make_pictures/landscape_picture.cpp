#include "art_tools.h"
namespace picture_art {
Picture landscapePicture() { return Picture{}; }
}
