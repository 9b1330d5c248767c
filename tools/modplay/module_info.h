// The description of a loaded Module that `modplay --info` prints, and the English text of
// the player's error numbers.
#pragma once

#include "player/loading/module.h"

#include <cstdint>
#include <string>

namespace modplay {

std::string errorText(const player::PlayerError& error);

// Everything the load produced: format, channels, orders, converted patterns, instruments,
// samples and the sample storage.
std::string describeModule();

// "error N: text", and the load message when there is one.
std::string describeFailure(const player::PlayerError& error);

}  // namespace modplay
