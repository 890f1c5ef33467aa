#pragma once

// A view model that reaches past the domain into the core: the layering test must refuse it.
#include "core/Shell.h"
