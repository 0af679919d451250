// The version of Kiv, written only here: the version blocks of kiv.exe, bass.dll
// and kiv.dll, the build and the name of the download all take it from these lines.
#pragma once
#define KIV_VERSION_MAJOR 0
#define KIV_VERSION_MINOR 3
#define KIV_VERSION_PATCH 0
