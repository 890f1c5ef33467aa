#include "MemoryKeyValueStore.h"
