// Checks that caller-supplied memory can be read before the library touches it, so a bad
// pointer gives a failed call instead of an access violation inside the player.
#pragma once
#include <stddef.h>

bool IsReadableRange(const void *p, size_t len);
// A zero-terminated string of at most maxChars characters, every byte of it readable.
bool IsReadableString(const void *p, bool wide, size_t maxChars);
// Every byte of the range committed and writable, so the library may fill it.
bool IsWritableRange(void *p, size_t len);
