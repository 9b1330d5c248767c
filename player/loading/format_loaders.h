// The format loaders. Each reads the headers of its format from the load's module file into
// the Module and the load context, and reports failure through the player's error number.
// Format detection picks one by the file's signature and name.
#pragma once

namespace player {

void loadXm();
void loadS3m();
void loadMod();
void loadMtm();
void load669();

}  // namespace player
