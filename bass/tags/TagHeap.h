// Zero-filled heap blocks for the tag reader: the process heap in the DLL, the C heap in the
// native fuzz and test builds.
#pragma once
#include <stddef.h>

void *TagAlloc(size_t bytes);  // null when out of memory
void TagFree(void *block);     // null is allowed
