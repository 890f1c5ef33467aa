#pragma once

// A kit widget that reaches up into a view: the layering test must refuse it.
#include "ui/views/main/Hero.h"
