// What a file's name says of it: a module by its format's extension (or the Amiga's
// "mod.NAME"), or an archive or compressed file that modules come in, by theirs. The module
// conventions among the latter: .mdz, .s3z and .xmz are zip archives of a MOD, S3M and XM,
// .mdgz a MOD compressed with gzip.
#pragma once

#include <string>

namespace modplay {

bool isModuleName(const std::string& name);
bool isArchiveName(const std::string& name);

// The name of the file that the compressed file `name` holds: without its compression's
// extension ("song.xm.gz" holds "song.xm"), and a MOD's for .mdgz ("song.mdgz": "song.mod").
std::string nameInsideCompressedFile(const std::string& name);

}  // namespace modplay
