#pragma once

// The window's way to `qs`, which the shell and main share with it.
#include "qtglue/QtStrings.h"
