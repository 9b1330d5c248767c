#include "art_tools.h"
namespace picture_art {
Picture spacePicture() { return Picture{}; }
}
